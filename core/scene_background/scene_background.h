// The scene-background manager: a camera's camera-and-background group in the
// scene being edited, its backgrounds with their private grade filters, the
// grade targets, the background chosen for depth and the prewarm worker.
#pragma once

#include "core/scene_background/scene_bg08_controls.h"
#include "core/scene_background/scene_bg08_depth.h"
#include "core/scene_background/scene_bg08_grade.h"
#include "core/scene_background/scene_bg08_group.h"
#include "core/scene_background/scene_bg08_model.h"
#include "core/scene_background/scene_bg08_worker.h"
