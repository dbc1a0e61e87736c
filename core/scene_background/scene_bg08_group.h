// The camera-and-background group in the scene being edited: migration of a
// camera's in-filter background into the group, adding, replacing and removing
// backgrounds, and their placement. UI thread. Operations with an error text
// write a message for the user into it (when not null) and return false on
// failure.
#pragma once

#include "core/scene_background/scene_bg08_model.h"

#include <obs.h>

#include <string>

// Makes sure the camera sits in its group and the filter's own background and
// grades have been moved there; safe to call again.
bool scene_bg08_migrate_camera(obs_source_t *camera, obs_source_t *filter, std::string *error);
// Migrates, then adds an image (kind 2) or video (kind 3) background at the
// bottom of the group and selects it; `out` (may be null) names the new item.
bool scene_bg08_add_background(obs_source_t *camera, obs_source_t *filter, int kind, const std::string &path,
			       scene_bg08_item_ref *out, std::string *error);
// Points a background at a new file; a new source of the other media kind
// takes the old item's place, placement, settings and grade.
bool scene_bg08_replace_background(obs_source_t *camera, const scene_bg08_item_ref &ref, int kind,
				   const std::string &path, std::string *error);
// Removes the background's scene item (its source and grade filter stay);
// false when it is not found.
bool scene_bg08_remove_background(obs_source_t *camera, const scene_bg08_item_ref &ref);

// Places a background item over `size_source`'s size (the base video size when
// it has none), or over `reference`'s transform and bounds when given: bounds
// scale-outer for fit 1 (cover), else scale-inner, centred.
void scene_bg08_apply_fit(obs_sceneitem_t *item, obs_source_t *size_source, int fit, obs_sceneitem_t *reference);
// A new public, muted image (2) or video (3) source for `path`, named from
// `base_name`; null for another kind or an empty path.
obs_source_t *scene_bg08_create_media_source(int kind, const std::string &path, const std::string &base_name);
// The base name, else the base name with " 2", " 3", … : the first that no
// source has.
std::string scene_bg08_unique_source_name(const std::string &base_name);
// More than one scene item, over all scenes and their groups, shows the source with this id.
bool scene_bg08_source_shared(const std::string &source_uuid);
// The number of such items.
int scene_bg08_source_use_count(obs_source_t *source);
