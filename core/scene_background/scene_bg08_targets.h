// Grade targets made from a context already built, so that the model can
// resolve them without looking at the scene again. Internal to the manager.
#pragma once

#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_grade.h"

#include <string>

// The owner texts of the overall filter and of a background's filter.
std::string scene_bg08_overall_owner(const std::string &camera_uuid);
std::string scene_bg08_background_owner(obs_source_t *background);

// Target 0: the matting filter and the camera; empty without a camera item.
scene_bg08_grade_target scene_bg08_foreground_target(const scene_bg08_context &ctx, obs_source_t *filter);
// Target 1 for `item`, whose grade filter is `grade_filter` (a reference the
// record takes over; null gives an empty record) and whose source's path is `path`.
scene_bg08_grade_target scene_bg08_background_target_of(const scene_bg08_context &ctx, obs_sceneitem_t *item,
							obs_source_t *grade_filter, const std::string &path);
// Target 2: the group item with its overall filter (a reference taken over).
scene_bg08_grade_target scene_bg08_overall_target_of(const scene_bg08_context &ctx, obs_source_t *overall_filter);
