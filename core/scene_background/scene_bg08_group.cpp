/*
 * Moves a camera's in-filter background and grades into a scene group and manages the backgrounds
 * that live there. Adding a background runs the migration first; a flag in the group's private
 * settings makes later runs skip the move and only supply missing grade filters. Operations look
 * up the camera's context anew, and again after migration may have regrouped items. Scene items
 * are borrowed from their scene, while new sources and settings sit in holders that release them
 * on early returns.
 */
#include "core/scene_background/scene_bg08_group.h"

#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_keys.h"
#include "core/scene_background/scene_bg08_targets.h"
#include "core/scene_background/scene_bg08_walk.h"
#include "core/host/source_settings_txn.h"

#include <algorithm>
#include <cmath>

using r417::DataRef;
using r417::SourceRef;

namespace {

constexpr const char *kNoCamera = "当前场景中没有可用摄像头";
constexpr const char *kCameraShared =
	"此摄像头被多个场景或场景项共用，无法仅在当前场景迁移其效果。请先使用独立摄像头来源。";
constexpr const char *kOtherGroup = "摄像头已属于其他分组，请先移出该分组";
constexpr const char *kNoGroup = "无法建立摄像头背景分组";
constexpr const char *kNoOverallFilter = "无法创建整体调色滤镜";
constexpr const char *kNoColour = "无法迁移纯色背景，请保留原效果并检查OBS颜色源组件";
constexpr const char *kNoColourItem = "无法将纯色背景加入场景";
constexpr const char *kMoveFailed = "原背景迁移失败";
constexpr const char *kNoBackgroundFilter = "无法创建背景调色滤镜";
constexpr const char *kNeedMedia = "请选择图片或视频";
constexpr const char *kNoMedia = "无法创建背景媒体源";
constexpr const char *kNoItem = "无法添加背景到场景";
constexpr const char *kGone = "背景已从当前场景移除";
constexpr const char *kNoReplacement = "无法创建替换媒体";

// Always returns false, so a caller can set the message and leave in one statement.
bool fail(std::string *error, const char *message)
{
	if (error)
		*error = message;
	return false;
}

bool isMediaKind(int kind)
{
	return kind == SCENE_BG08_KIND_IMAGE || kind == SCENE_BG08_KIND_VIDEO;
}

// The source's size, or the base video size when it reports none.
void sizeOf(obs_source_t *source, uint32_t &width, uint32_t &height)
{
	width = source ? obs_source_get_width(source) : 0;
	height = source ? obs_source_get_height(source) : 0;
	obs_video_info ovi;
	// One missing dimension replaces both: a source reporting 640x0 gets the whole base size, not
	// a mix. Without video info the reported values stay, zeros included.
	if ((width == 0 || height == 0) && obs_get_video_info(&ovi)) {
		width = ovi.base_width;
		height = ovi.base_height;
	}
}

// A file the host's loaders must not be given: a FIFO or a device holds or
// never ends the thread that opens it (the host's image source loads on the UI
// thread when it is created), an image too large stalls it and takes
// gigabytes. A missing file is the host's to report, as for any source.
bool refusedMedia(int kind, const std::string &path, const char *what)
{
	uint32_t width = 0, height = 0;
	// An image is also checked for its dimensions, which the warning below prints; a video is
	// checked only as a file.
	const r417::FileGate gate = kind == SCENE_BG08_KIND_IMAGE ? r417::imageFileGate(path, &width, &height)
								  : r417::fileGate(path);
	if (gate == r417::FileGate::kImageTooLarge)
		r417_log_filter(LOG_WARNING, "scene background: %s not opened (%s, %ux%u): %s", what,
				r417::fileGateReason(gate), width, height, path.c_str());
	else if (gate == r417::FileGate::kNotRegular)
		r417_log_filter(LOG_WARNING, "scene background: %s not opened (%s): %s", what,
				r417::fileGateReason(gate), path.c_str());
	return gate == r417::FileGate::kNotRegular || gate == r417::FileGate::kImageTooLarge;
}

// Passed unchanged through the nested enumeration, so items inside groups add to the same count.
struct UseCount {
	obs_source_t *target;
	int count;
};

bool countUses(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
	auto *uses = static_cast<UseCount *>(param);
	if (obs_sceneitem_get_source(item) == uses->target)
		++uses->count;
	// Enumerating a scene does not descend into its groups, so their inner scenes are visited
	// here.
	if (obs_sceneitem_is_group(item))
		obs_scene_enum_items(obs_sceneitem_group_get_scene(item), countUses, param);
	return true;
}

// Adds the source to the group's scene as its bottom item, placed over the camera.
obs_sceneitem_t *addAtBottom(const scene_bg08_context &ctx, obs_scene_t *scene, obs_source_t *source, int fit)
{
	// The scene owns the new item; the returned pointer is borrowed and must not be released.
	obs_sceneitem_t *item = obs_scene_add(scene, source);
	if (!item)
		return nullptr;
	obs_sceneitem_set_order(item, OBS_ORDER_MOVE_BOTTOM);
	scene_bg08_apply_fit(item, ctx.camera, fit, ctx.camera_item);
	return item;
}

bool createGroup(const scene_bg08_context &ctx, std::string *error)
{
	// The filter sits on the camera source, so changing it would show in every place that uses the
	// camera. Two items in one scene are already too many.
	if (scene_bg08_source_use_count(ctx.camera) > 1)
		return fail(error, kCameraShared);
	// The caller comes here only when the camera is not in its own group, so a group found now is
	// a different one.
	if (ctx.group_item)
		return fail(error, kOtherGroup);
	std::vector<obs_sceneitem_t *> members = scene_bg08_background_items(ctx);
	// Members are given bottom first, so the camera goes last to be drawn above the backgrounds.
	members.push_back(ctx.camera_item);
	const std::string name = scene_bg08_unique_source_name(scene_bg08::kGroupName);
	obs_sceneitem_t *group = obs_scene_insert_group2(obs_sceneitem_get_scene(ctx.camera_item), name.c_str(),
							 members.data(), members.size(), true);
	if (!group)
		return fail(error, kNoGroup);
	// Ties the group to this camera. The caller must look the context up again, since `ctx` still
	// describes the camera outside the group.
	scene_bg08_set_private_string(obs_sceneitem_get_source(group), scene_bg08::kCameraKey, ctx.camera_uuid);
	return true;
}

// What migration reads on the graphics thread, in one task: the filter's
// settings and the paths of the group's backgrounds.
struct MigrationRead {
	source_settings_txn filter;
	const std::vector<obs_sceneitem_t *> *backgrounds = nullptr;
	std::vector<std::string> paths;
};

// The UI thread waits for this task, so the borrowed list and items stay valid while it runs. One
// path is pushed for every background, even an empty one, to keep the two lists aligned.
void readForMigration(void *param)
{
	auto *read = static_cast<MigrationRead *>(param);
	source_settings_txn_run(read->filter);
	for (obs_sceneitem_t *item : *read->backgrounds) {
		obs_source_t *source = obs_sceneitem_get_source(item);
		DataRef settings(obs_source_get_settings(source));
		read->paths.push_back(scene_bg08_path_from(scene_bg08_source_kind(source), settings.get()));
	}
}

// Moves the filter's own background into the group; `moved` is the item that
// now stands for it (null when there was nothing to move). `paths` belong to
// `backgrounds` index for index.
bool moveFilterBackground(const scene_bg08_context &ctx, obs_data_t *settings, const std::vector<std::string> &paths,
			  std::vector<obs_sceneitem_t *> &backgrounds, obs_sceneitem_t *&moved, std::string *error)
{
	obs_scene_t *scene = scene_bg08_camera_scene(ctx);
	long long kind = obs_data_get_int(settings, "background08_kind");
	// An unknown kind, say 7, becomes 0 and then counts as nothing to move.
	if (kind < 0 || kind > 3)
		kind = 0;
	const bool enabled = obs_data_get_bool(settings, "composition08_enabled");
	if (kind == SCENE_BG08_KIND_COLOR) {
		// A switched-off colour is not moved at all, whereas a switched-off image or video is
		// moved and hidden.
		if (!enabled)
			return true;
		// A colour source has no size of its own, so it is given the camera's.
		uint32_t width = 0, height = 0;
		sizeOf(ctx.camera, width, height);
		DataRef colourSettings(obs_data_create());
		obs_data_set_int(colourSettings.get(), "color", obs_data_get_int(settings, "background08_color"));
		obs_data_set_int(colourSettings.get(), "width", width);
		obs_data_set_int(colourSettings.get(), "height", height);
		const std::string name = scene_bg08_unique_source_name(scene_bg08::kColourName);
		SourceRef colour(obs_source_create("color_source_v3", name.c_str(), colourSettings.get(), nullptr));
		if (!colour)
			return fail(error, kNoColour);
		obs_sceneitem_t *item = addAtBottom(ctx, scene, colour.get(), 0);
		if (!item)
			return fail(error, kNoColourItem);
		// Appending lets the caller give the item a grade filter, and `moved` tells it which one
		// inherits the old background grade. `paths` does not grow with the list.
		backgrounds.push_back(item);
		moved = item;
		return true;
	}
	if (!isMediaKind(int(kind)))
		return true;
	const char *file = obs_data_get_string(settings, "background08_file");
	if (!file || !*file)
		return true;

	// A background that already shows the same kind and file stands in for the filter's own, so no
	// second copy is added.
	for (size_t i = 0; i < paths.size(); ++i) {
		if (scene_bg08_source_kind(obs_sceneitem_get_source(backgrounds[i])) == kind && paths[i] == file) {
			moved = backgrounds[i];
			return true;
		}
	}

	// What the filter refused to open stays in its settings, unmoved.
	if (refusedMedia(int(kind), file, "the filter's background"))
		return true;
	SourceRef media(scene_bg08_create_media_source(int(kind), file, scene_bg08::kMediaName));
	obs_sceneitem_t *item =
		media ? addAtBottom(ctx, scene, media.get(), int(obs_data_get_int(settings, "background08_fit")))
		      : nullptr;
	// Covers both a source that could not be made and one the scene did not take.
	if (!item)
		return fail(error, kMoveFailed);
	// The item's visibility takes over the role of the filter's composition switch.
	obs_sceneitem_set_visible(item, enabled);
	backgrounds.push_back(item);
	moved = item;
	return true;
}

// The grade of a filter as a template: its user values only, so that every
// value the user never set keeps following the grade's defaults.
DataRef userSettings(obs_source_t *source)
{
	source_settings_txn txn;
	txn.source = source;
	txn.want_raw_snapshot = true;
	source_settings_txn_submit(txn);
	return DataRef(txn.raw_snapshot);
}

void copyPlacement(obs_sceneitem_t *from, obs_sceneitem_t *to)
{
	obs_transform_info info;
	compat::sceneItemInfo(from, &info);
	compat::setSceneItemInfo(to, &info);
	// Crop is not part of the transform info, so it is copied separately.
	obs_sceneitem_crop crop;
	obs_sceneitem_get_crop(from, &crop);
	obs_sceneitem_set_crop(to, &crop);
	obs_sceneitem_set_visible(to, obs_sceneitem_visible(from));
	obs_sceneitem_set_locked(to, obs_sceneitem_locked(from));
	// A new item starts on top. With old at 0 and camera at 1, the new item moves from 2 to 0 and
	// pushes the old one to 1; once the old one is removed, the order is as before.
	obs_sceneitem_set_order_position(to, obs_sceneitem_get_order_position(from));
	// Carries over the stored fit, among other private values.
	DataRef fromPrivate(obs_sceneitem_get_private_settings(from));
	DataRef toPrivate(obs_sceneitem_get_private_settings(to));
	if (fromPrivate && toPrivate)
		obs_data_apply(toPrivate.get(), fromPrivate.get());
}

} // namespace

std::string scene_bg08_unique_source_name(const std::string &base_name)
{
	// A name is free only at the moment of asking, so callers create their source or group
	// straight afterwards.
	for (int n = 1;; ++n) {
		const std::string name = n == 1 ? base_name : base_name + " " + std::to_string(n);
		SourceRef taken(obs_get_source_by_name(name.c_str()));
		if (!taken)
			return name;
	}
}

int scene_bg08_source_use_count(obs_source_t *source)
{
	if (!source)
		return 0;
	// Inside an active walk the uses it has already gathered are counted, which saves enumerating
	// all scenes for each question.
	const scene_bg08_walk *walked = scene_bg08_walk_scope::current();
	if (walked && walked->scene) {
		int count = 0;
		for (const r417::SceneItemRef &item : walked->uses)
			count += obs_sceneitem_get_source(item.get()) == source;
		return count;
	}
	// Groups are scenes to the host's scene list too: count them through the
	// scenes that hold them, so no item is counted twice.
	std::vector<SourceRef> scenes;
	// References are collected first, so the scenes stay alive while their items are enumerated
	// afterwards.
	obs_enum_scenes(
		[](void *param, obs_source_t *scene) {
			if (!obs_source_is_group(scene))
				static_cast<std::vector<SourceRef> *>(param)->emplace_back(obs_source_get_ref(scene));
			return true;
		},
		&scenes);
	UseCount uses{source, 0};
	for (const SourceRef &scene : scenes)
		obs_scene_enum_items(obs_scene_from_source(scene.get()), countUses, &uses);
	return uses.count;
}

bool scene_bg08_source_shared(const std::string &source_uuid)
{
	// An id that no source has gives null, which counts as zero uses and so as not shared.
	SourceRef source(compat::sourceByUuid(source_uuid.c_str()));
	return scene_bg08_source_use_count(source.get()) > 1;
}

void scene_bg08_apply_fit(obs_sceneitem_t *item, obs_source_t *size_source, int fit, obs_sceneitem_t *reference)
{
	if (!item)
		return;
	uint32_t width = 0, height = 0;
	sizeOf(size_source, width, height);
	vec2 bounds;
	vec2_set(&bounds, float(width), float(height));
	if (reference) {
		// The whole transform is copied first because it includes bounds; copied later, it would
		// overwrite the fit set below.
		obs_transform_info info;
		compat::sceneItemInfo(reference, &info);
		compat::setSceneItemInfo(item, &info);
		// Reference bounds are cut to whole units of at least 1: 640.7 by 0 becomes 640 by 1. A
		// reference without a bounds type leaves the size taken from `size_source`.
		if (info.bounds_type != OBS_BOUNDS_NONE)
			vec2_set(&bounds, std::trunc(std::max(1.0f, info.bounds.x)),
				 std::trunc(std::max(1.0f, info.bounds.y)));
	}
	obs_sceneitem_set_bounds(item, &bounds);
	obs_sceneitem_set_bounds_type(item, fit == 1 ? OBS_BOUNDS_SCALE_OUTER : OBS_BOUNDS_SCALE_INNER);
	obs_sceneitem_set_bounds_alignment(item, 0);
	DataRef priv(obs_sceneitem_get_private_settings(item));
	// Any fit other than 1 is stored as 0, matching the bounds type chosen above.
	if (priv)
		obs_data_set_int(priv.get(), scene_bg08::kFitKey, fit == 1 ? 1 : 0);
}

obs_source_t *scene_bg08_create_media_source(int kind, const std::string &path, const std::string &base_name)
{
	// The file is checked before anything is created, because creating an image source already
	// loads it.
	if (!isMediaKind(kind) || path.empty() || refusedMedia(kind, path, "background media"))
		return nullptr;
	DataRef settings(obs_data_create());
	const char *id = "image_source";
	if (kind == SCENE_BG08_KIND_IMAGE) {
		obs_data_set_string(settings.get(), "file", path.c_str());
		obs_data_set_bool(settings.get(), "ov_image_async29", true);
	} else {
		id = "ffmpeg_source";
		obs_data_set_bool(settings.get(), "is_local_file", true);
		obs_data_set_string(settings.get(), "local_file", path.c_str());
		// The video loops, does not start over when it becomes active again, and does not go blank
		// at its end.
		obs_data_set_bool(settings.get(), "looping", true);
		obs_data_set_bool(settings.get(), "restart_on_activate", false);
		obs_data_set_bool(settings.get(), "clear_on_media_end", false);
	}
	const std::string name = scene_bg08_unique_source_name(base_name);
	obs_source_t *source = obs_source_create(id, name.c_str(), settings.get(), nullptr);
	// Keeps a video's own sound out of the mix. The caller owns the returned reference.
	if (source)
		obs_source_set_muted(source, true);
	return source;
}

bool scene_bg08_migrate_camera(obs_source_t *camera, obs_source_t *filter, std::string *error)
{
	scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	if (!ctx.camera_item || !filter)
		return fail(error, kNoCamera);
	if (!scene_bg08_in_camera_group(ctx)) {
		if (!createGroup(ctx, error))
			return false;
		// Grouping moved the camera item, so the context is read again and the result confirmed
		// before going on.
		ctx = scene_bg08_find_camera_item(camera);
		if (!scene_bg08_in_camera_group(ctx))
			return fail(error, kNoGroup);
	}
	obs_source_t *group = scene_bg08_group_source(ctx);
	DataRef groupPrivate(obs_source_get_private_settings(group));
	// Decides whether this is a first run. Later runs pass no templates and move nothing, so
	// grades and backgrounds edited since then are not overwritten.
	const bool migrated = obs_data_get_bool(groupPrivate.get(), scene_bg08::kMigratedKey);

	// Effective values decide what moves; templates carry user values only.
	std::vector<obs_sceneitem_t *> backgrounds = scene_bg08_background_items(ctx);
	const std::vector<obs_sceneitem_t *> none;
	MigrationRead read;
	read.filter.source = filter;
	read.filter.want_snapshot = true;
	read.filter.with_defaults = true;
	read.filter.want_raw_snapshot = true;
	// Later runs have no use for the paths, so an empty list is read.
	read.backgrounds = migrated ? &none : &backgrounds;
	// Blocks until the read is done; the snapshots and paths are filled only after this returns.
	compat::runGraphicsTaskWait(readForMigration, &read);
	DataRef settings(read.filter.snapshot);
	DataRef userValues(read.filter.raw_snapshot);

	// The template matters only if the filter has to be created; a filter already on the group
	// keeps its values.
	DataRef overallTemplate(migrated ? nullptr : obs_data_get_obj(userValues.get(), "overall_grade08"));
	SourceRef overall(scene_bg08_ensure_grade_filter(group, scene_bg08_overall_owner(ctx.camera_uuid), true,
							 overallTemplate.get()));
	if (!overall)
		return fail(error, kNoOverallFilter);
	// On a first run the overall filter stays off until the camera's filter has been marked as
	// linked to the scene below. A run that fails in between leaves it off.
	if (!migrated)
		obs_source_set_enabled(overall.get(), false);

	obs_sceneitem_t *moved = nullptr;
	if (!migrated && !moveFilterBackground(ctx, settings.get(), read.paths, backgrounds, moved, error))
		return false;

	DataRef backgroundTemplate(migrated ? nullptr : obs_data_get_obj(userValues.get(), "background_grade08"));
	// Every background gets a grade filter, but only the moved one starts from the filter's old
	// background grade.
	for (obs_sceneitem_t *item : backgrounds) {
		obs_source_t *source = obs_sceneitem_get_source(item);
		SourceRef grade(scene_bg08_ensure_grade_filter(source, scene_bg08_background_owner(source), true,
							       item == moved ? backgroundTemplate.get() : nullptr));
		if (!grade)
			return fail(error, kNoBackgroundFilter);
	}
	if (moved)
		scene_bg08_select_item(ctx, backgrounds, moved);
	// Set only after the move and all grade filters have succeeded, so a failed run is treated as
	// a first run next time.
	obs_data_set_bool(groupPrivate.get(), scene_bg08::kMigratedKey, true);

	// Only the one key: writing the whole snapshot back would turn every
	// default into a user value.
	DataRef patch(obs_data_create());
	obs_data_set_bool(patch.get(), "composition08_scene_linked", true);
	source_settings_exchange(filter, patch.get(), false);
	if (!migrated)
		obs_source_set_enabled(overall.get(), true);
	return true;
}

bool scene_bg08_add_background(obs_source_t *camera, obs_source_t *filter, int kind, const std::string &path,
			       scene_bg08_item_ref *out, std::string *error)
{
	// Checked before migrating, so a bad request does not regroup the scene.
	if (!isMediaKind(kind) || path.empty())
		return fail(error, kNeedMedia);
	if (!scene_bg08_migrate_camera(camera, filter, error))
		return false;
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	obs_scene_t *scene = scene_bg08_camera_scene(ctx);
	if (!scene)
		return fail(error, kNoItem);
	SourceRef media(scene_bg08_create_media_source(kind, path, scene_bg08::kMediaName));
	if (!media)
		return fail(error, kNoMedia);
	// The grade filter goes on before the source enters the scene. If either step fails, the new
	// source is released and no item is left behind.
	SourceRef grade(
		scene_bg08_ensure_grade_filter(media.get(), scene_bg08_background_owner(media.get()), true, nullptr));
	if (!grade)
		return fail(error, kNoBackgroundFilter);
	obs_sceneitem_t *item = addAtBottom(ctx, scene, media.get(), 0);
	if (!item)
		return fail(error, kNoItem);
	std::vector<obs_sceneitem_t *> backgrounds = scene_bg08_background_items(ctx);
	backgrounds.push_back(item);
	scene_bg08_select_item(ctx, backgrounds, item);
	if (out)
		*out = scene_bg08_ref_of(ctx, item);
	return true;
}

bool scene_bg08_replace_background(obs_source_t *camera, const scene_bg08_item_ref &ref, int kind,
				   const std::string &path, std::string *error)
{
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	obs_sceneitem_t *item = scene_bg08_find_background(ctx, ref);
	if (!item || !scene_bg08_in_camera_group(ctx))
		return fail(error, kGone);
	if (!isMediaKind(kind) || path.empty())
		return fail(error, kNeedMedia);
	std::vector<obs_sceneitem_t *> backgrounds = scene_bg08_background_items(ctx);
	obs_source_t *old = obs_sceneitem_get_source(item);
	const int oldKind = scene_bg08_source_kind(old);

	// A source cannot change its type, so going from image to video needs a new source and item.
	// Every step that can fail comes before the old item is removed, so a failure leaves that item
	// in place.
	if (oldKind != kind) {
		const char *oldName = obs_source_get_name(old);
		SourceRef media(scene_bg08_create_media_source(
			kind, path, std::string(oldName ? oldName : "") + scene_bg08::kReplaceSuffix));
		if (!media)
			return fail(error, kNoReplacement);
		SourceRef oldGrade(
			scene_bg08_ensure_grade_filter(old, scene_bg08_background_owner(old), false, nullptr));
		// Without an old grade filter the template is null and the new grade starts from defaults.
		DataRef gradeTemplate = oldGrade ? userSettings(oldGrade.get()) : DataRef();
		SourceRef grade(scene_bg08_ensure_grade_filter(media.get(), scene_bg08_background_owner(media.get()),
							       true, gradeTemplate.get()));
		if (!grade)
			return fail(error, kNoBackgroundFilter);
		obs_sceneitem_t *replacement = obs_scene_add(obs_sceneitem_get_scene(item), media.get());
		if (!replacement)
			return fail(error, kNoItem);
		// Placement is read from the old item, so this has to happen before its removal.
		copyPlacement(item, replacement);
		backgrounds.push_back(replacement);
		// The selection moves first, so it does not point at an item that is about to go.
		scene_bg08_select_item(ctx, backgrounds, replacement);
		obs_sceneitem_remove(item);
		return true;
	}

	// Choosing the file a video already plays only selects it, leaving its settings and playback
	// alone. An image goes on and is set again.
	if (kind == SCENE_BG08_KIND_VIDEO && scene_bg08_background_path(old) == path) {
		scene_bg08_select_item(ctx, backgrounds, item);
		return true;
	}
	// This path changes an existing source without going through the creation function, so it
	// needs the file check itself.
	if (refusedMedia(kind, path, "background media"))
		return fail(error, kNoReplacement);
	// Only the file keys are sent, so the source's other settings stay. The change reaches every
	// scene item that shows this source.
	DataRef patch(obs_data_create());
	if (kind == SCENE_BG08_KIND_IMAGE) {
		obs_data_set_string(patch.get(), "file", path.c_str());
		obs_data_set_bool(patch.get(), "ov_image_async29", true);
	} else {
		obs_data_set_string(patch.get(), "local_file", path.c_str());
	}
	source_settings_exchange(old, patch.get(), false);
	scene_bg08_select_item(ctx, backgrounds, item);
	return true;
}

bool scene_bg08_remove_background(obs_source_t *camera, const scene_bg08_item_ref &ref)
{
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	obs_sceneitem_t *item = scene_bg08_find_background(ctx, ref);
	if (!item)
		return false;
	// The item pointer is borrowed from the scene and must not be used after this.
	obs_sceneitem_remove(item);
	return true;
}
