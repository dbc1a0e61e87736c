// The editing scene as every entry point of the scene-background manager sees
// it for the length of one call, and the rules that find the camera, its group
// and its backgrounds in it. Internal to the manager; UI thread.
#pragma once

#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_model.h"

#include <obs.h>

#include <string>
#include <vector>

struct scene_bg08_context {
	struct entry {
		r417::SceneItemRef item;
		obs_sceneitem_t *group = nullptr; // the group item whose scene holds the item; null at the top level
	};
	r417::SourceRef scene; // the editing scene
	std::string scene_uuid;
	std::vector<entry> items;       // every item with a reference of its own, groups walked depth first
	obs_source_t *camera = nullptr; // borrowed from the caller
	std::string camera_uuid;
	obs_sceneitem_t *camera_item = nullptr; // the camera's first item, or null
	obs_sceneitem_t *group_item = nullptr;  // the group holding camera_item, null at the top level
};

// Builds the context of the editing scene for the camera (null: no camera).
scene_bg08_context scene_bg08_find_camera_item(obs_source_t *camera);
// The camera sits in a group whose "scene_background08_camera" is the camera's id.
bool scene_bg08_in_camera_group(const scene_bg08_context &ctx);
// The group item's source and the scene inside it; null unless in the camera group.
obs_source_t *scene_bg08_group_source(const scene_bg08_context &ctx);
obs_scene_t *scene_bg08_camera_scene(const scene_bg08_context &ctx);
// In its own group: every colour, image or video item but the camera's.
// Otherwise: the unbroken run of image and video items right below the camera.
// Bottom first; empty without a camera item.
std::vector<obs_sceneitem_t *> scene_bg08_background_items(const scene_bg08_context &ctx);
// Of `backgrounds`: the first selected, else (ungrouped) the first, else the
// remembered one, else the first; null when there are none.
obs_sceneitem_t *scene_bg08_current_background(const scene_bg08_context &ctx,
					       const std::vector<obs_sceneitem_t *> &backgrounds);
// Selects `item` alone among `backgrounds` and remembers its key in the group.
void scene_bg08_select_item(const scene_bg08_context &ctx, const std::vector<obs_sceneitem_t *> &backgrounds,
			    obs_sceneitem_t *item);
// The background item named by `ref`, or null.
obs_sceneitem_t *scene_bg08_find_background(const scene_bg08_context &ctx, const scene_bg08_item_ref &ref);
// The reference of an item of the editing scene.
scene_bg08_item_ref scene_bg08_ref_of(const scene_bg08_context &ctx, obs_sceneitem_t *item);

// "file" of an image's settings, else "local_file"; empty where absent.
std::string scene_bg08_path_from(int kind, obs_data_t *settings);
// The item's "scene_background08_fit", 0 where absent.
int scene_bg08_item_fit(obs_sceneitem_t *item);

// Private settings helpers.
std::string scene_bg08_private_string(obs_source_t *source, const char *key);
void scene_bg08_set_private_string(obs_source_t *source, const char *key, const std::string &value);
