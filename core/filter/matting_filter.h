// The matting filter and the grade-only filter: one implementation, two types.
#pragma once

#include <obs-module.h>

#include <cstdint>

namespace r417 {

extern const obs_source_info kMattingFilterInfo;   // r417_direct_filter_isolated_candidate
extern const obs_source_info kGradeOnlyFilterInfo; // r417_grade08_only

constexpr const char *kMattingFilterId = "r417_direct_filter_isolated_candidate";
constexpr const char *kGradeOnlyFilterId = "r417_grade08_only";

// What a filter instance has done so far, for diagnostics and tests.
struct MattingFilterStats {
	bool ready = false;
	uint64_t initial_draws = 0;
	uint64_t payload_draws = 0;
	uint64_t hint_draws = 0;
	uint64_t final_draws = 0;
	uint64_t frames_presented = 0;
	int32_t grade08_only = -1;  // last value set, −1 before the first draw
	int32_t use_key_color = -1; // last value set
	uint64_t plate_loads = 0;   // clean-plate loads started
	int32_t picker_status = 0;
	int64_t key_color = 0;
	float low = 0, high = 0;
	uint32_t capture_format = 0; // gs_color_format of the last capture's intermediate
};

// False when the source is not one of the two filter types or has no instance.
bool mattingFilterStats(obs_source_t *filter, MattingFilterStats *out);

} // namespace r417

// obs_source_update for the module's own writers. libobs merges a patch into
// the live settings on the calling thread and reads them for a video source's
// update at its next tick, on the graphics thread, without a lock; a merge
// that resizes a value frees what that read may be walking. For a matting or
// grade-only filter the merge waits while its update reads; other sources are
// updated as they are. Null source is ignored.
void direct_filter_merge_settings(obs_source_t *source, obs_data_t *patch);

// Marks the filter as a composite camera's own: the camera moves it between its
// inputs and closes its editors when it ends, so taking it out of a source
// leaves them open. Null or another type is ignored.
void direct_filter_mark_camera_owned(obs_source_t *filter);

// Writes the matting defaults of the reset back into the filter's settings;
// null is ignored.
void direct_filter_reset_defaults(obs_source_t *filter);
// The filter's CleanPlateStatus; 0 for a null instance. `instance` is the
// filter's data pointer (obs_obj_get_data).
int32_t direct_filter_plate_status(void *instance);
