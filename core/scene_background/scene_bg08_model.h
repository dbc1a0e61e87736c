// The read-only model of a camera's backgrounds in the scene being edited: the
// camera-and-background group, its background items, the current background
// and the three grade targets. UI thread; the settings of the whole model are
// read in one graphics task.
#pragma once

#include "core/scene_background/scene_bg08_grade.h"

#include <obs.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Kinds of background source, by unversioned type id; the matting filter's
// "background08_kind" uses the same numbers.
enum scene_bg08_source_kind : int {
	SCENE_BG08_KIND_OTHER = 0,
	SCENE_BG08_KIND_COLOR = 1, // "color_source", "color_source_v3"
	SCENE_BG08_KIND_IMAGE = 2, // "image_source"
	SCENE_BG08_KIND_VIDEO = 3, // "ffmpeg_source"
};

// Names one scene item between calls (items are never held across calls).
struct scene_bg08_item_ref {
	std::string scene_uuid;  // the editing scene (top level, also for items in a group)
	std::string source_uuid; // the item's source
	int64_t item_id = -1;
};

// What the host's image source says about its asynchronous file load; empty
// with `supported` false for a host image source without that report.
struct scene_bg08_image_load_state {
	bool supported = false;
	int32_t state = 0;
	int64_t generation = 0;
	std::string requested_file;
	std::string committed_file;
	std::string error;
};

struct scene_bg08_background_entry {
	scene_bg08_item_ref ref;
	std::string name;
	std::string path; // "file" of an image, "local_file" of a video, empty for a colour
	int kind = SCENE_BG08_KIND_OTHER;
	bool visible = false;
	bool current = false;
	bool looping = false;
	int fit = 0;
	scene_bg08_image_load_state image_load_state; // image backgrounds only
};

// The scene part of the model.
struct scene_bg08_scene_model {
	bool in_group = false;        // the camera sits in its own camera-and-background group
	int32_t selected_target = -1; // −1 nothing relevant, 0 the camera, 1 a background, 2 the group
	std::string scene_uuid;
	std::string group_uuid;
	std::string change_key; // scene uuid ":" group uuid ":" key of `current`
	std::string message;    // "当前场景中没有此摄像头" when the camera has no item here
	std::vector<scene_bg08_background_entry> backgrounds; // scene order, bottom first
	scene_bg08_item_ref current;
};

struct scene_bg08_model : scene_bg08_scene_model {
	std::array<scene_bg08_grade_target, 3> targets; // 0 foreground, 1 background, 2 overall
	// Settings with defaults of each target's grade filter; null where there is none.
	std::array<std::shared_ptr<obs_data_t>, 3> target_settings;
};

// The studio-mode preview scene while studio mode is on, else the current
// scene; a new reference, or null.
obs_source_t *scene_bg08_editing_scene();
int scene_bg08_source_kind(obs_source_t *source);
// scene uuid ":" item id ":" source uuid; ":-1:" for the empty reference.
std::string scene_bg08_item_key(const scene_bg08_item_ref &ref);
// "file" of an image source, else "local_file" (empty for a colour source),
// read with defaults through a settings transaction.
std::string scene_bg08_background_path(obs_source_t *source);
struct scene_bg08_image_load_state scene_bg08_image_load_state(obs_source_t *source);

// Settings with defaults of each source, index for index, as new objects the
// model releases; source_settings_snapshot_all unless a caller has them already.
using scene_bg08_snapshots_fn = std::function<std::vector<obs_data_t *>(const std::vector<obs_source_t *> &sources)>;

// `filter` is the camera's matting filter, or null for a model without grade targets.
scene_bg08_model scene_bg08_build_model(obs_source_t *camera, obs_source_t *filter,
					const scene_bg08_snapshots_fn &snapshots = nullptr);
scene_bg08_scene_model scene_bg08_build_scene_model(obs_source_t *camera);
