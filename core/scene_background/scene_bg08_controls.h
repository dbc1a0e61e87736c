// Small operations on one background of a camera's camera-and-background
// group, addressed by its item reference. Each looks at the editing scene
// afresh and returns false, changing nothing, when the reference names no
// background there (for example one made while another scene was edited) or
// the background is of the wrong kind. UI thread.
#pragma once

#include "core/scene_background/scene_bg08_model.h"

#include <obs.h>

#include <cstdint>

// Selects the background alone and remembers it in the group; its grade
// filter is made when missing. False unless the camera is in its group.
bool scene_bg08_select_background(obs_source_t *camera, const scene_bg08_item_ref &ref);
// A colour background's "color" (0xAABBGGRR).
bool scene_bg08_set_color(obs_source_t *camera, const scene_bg08_item_ref &ref, uint32_t color);
// Bounds over the camera's size (or the base video size), scale-outer for 1,
// scale-inner otherwise, centred; position, scale and rotation stay.
bool scene_bg08_set_fit(obs_source_t *camera, const scene_bg08_item_ref &ref, int fit);
bool scene_bg08_set_looping(obs_source_t *camera, const scene_bg08_item_ref &ref, bool looping);
bool scene_bg08_set_visible(obs_source_t *camera, const scene_bg08_item_ref &ref, bool visible);
// A video background: 0 restart, 1 pause, 2 play, 3 seek to time_ms (negative: 0).
bool scene_bg08_media_control(obs_source_t *camera, const scene_bg08_item_ref &ref, int action, int64_t time_ms);
// Fills each non-null out value from the host's media calls on the
// background's source (any kind); untouched when it is not found.
bool scene_bg08_media_status(obs_source_t *camera, const scene_bg08_item_ref &ref, int64_t *time_ms,
			     int64_t *duration_ms, int32_t *state);
