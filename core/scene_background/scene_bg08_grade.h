// Grade targets of a camera and the private grade-only filters that hold the
// background and overall grades once the camera lives in its
// camera-and-background group. UI thread.
#pragma once

#include <obs.h>

#include <memory>
#include <string>

struct scene_bg08_background_entry;

// What one grade target resolves to now; all empty when it does not exist.
struct scene_bg08_grade_target {
	std::shared_ptr<obs_source_t> filter;        // holds the grade: the matting filter or a grade-only filter
	std::shared_ptr<obs_source_t> target_source; // the graded source: camera, background or group
	std::string identity_key;                    // changes with the target's item, source, filter, kind or file
};

// The first grade-only filter of `source` (chain order) whose owner text is
// `owner`, as a new reference. None and `create`: a grade filter that a host
// duplicate copied from another background (owner "<other id>:background") is
// adopted and its owner rewritten; otherwise a new private filter is made from
// `template_settings` (may be null) with its composition switched off and
// added to the source. Null when nothing was found or made.
obs_source_t *scene_bg08_ensure_grade_filter(obs_source_t *source, const std::string &owner, bool create,
					     obs_data_t *template_settings);

// Target 0 foreground, 2 overall, anything else the current background; never
// creates a filter.
scene_bg08_grade_target scene_bg08_resolve_grade_target(obs_source_t *camera, obs_source_t *filter, int target);
// The grade target of one background of the model; `filter` is not used.
scene_bg08_grade_target scene_bg08_resolve_background_target(obs_source_t *camera, obs_source_t *filter,
							     const scene_bg08_background_entry &entry);

// A shared holder that releases the source with its last copy; takes over
// `owned` (a reference the caller had).
std::shared_ptr<obs_source_t> scene_bg08_share(obs_source_t *owned);
// The same with a reference of its own to a borrowed source.
std::shared_ptr<obs_source_t> scene_bg08_share_ref(obs_source_t *borrowed);
