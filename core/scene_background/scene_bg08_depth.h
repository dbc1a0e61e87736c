// The one background of a camera's camera-and-background group that the depth
// of field blurs, and what to tell the user when there is no usable choice.
// UI thread.
#pragma once

#include <obs.h>

#include <memory>
#include <string>
#include <vector>

struct scene_bg08_depth_selection {
	std::shared_ptr<obs_source_t> selected;             // set only when the choice passed every check
	std::vector<std::shared_ptr<obs_source_t>> sources; // the group's backgrounds, bottom first, then the group
	std::string key;                                    // item key of the choice, or "multiple:" and the scene id
	std::string name;                                   // the chosen source's name
	std::string message;                                // empty when the choice is usable and visible
	bool active = false;                                // the choice and the group are both visible
};

// Never creates or changes scene items; when exactly one background is
// selected in the scene it becomes the group's remembered selection.
scene_bg08_depth_selection scene_bg08_select_for_depth(obs_source_t *camera);
