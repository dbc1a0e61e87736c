/*
 * Builds a snapshot of a camera's backgrounds in the edited scene, for callers to read. The scene
 * context supplies the items; their sources and the grade filters go into one list, and the
 * settings of that whole list are fetched in a single batch. The batch is then split by index: its
 * front part fills the background entries, the rest becomes the settings of the grade targets. The
 * small helpers for kind, path, fit and item key can also be called on their own.
 */
#include "core/scene_background/scene_bg08_model.h"

#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_keys.h"
#include "core/scene_background/scene_bg08_targets.h"
#include "core/host/source_settings_txn.h"

#include <obs-frontend-api.h>

#include <cstring>

using r417::DataRef;
using r417::SourceRef;

namespace {

constexpr const char *kNoCameraMessage = "当前场景中没有此摄像头";

std::string stringOf(calldata_t *data, const char *name)
{
	const char *value = calldata_string(data, name);
	return value ? value : "";
}

// Takes over the caller's reference: the last copy of the pointer releases the object, so the
// caller must not release it as well.
std::shared_ptr<obs_data_t> shareData(obs_data_t *owned)
{
	return owned ? std::shared_ptr<obs_data_t>(owned, obs_data_release) : nullptr;
}

} // namespace

obs_source_t *scene_bg08_editing_scene()
{
	if (obs_frontend_preview_program_mode_active())
		return obs_frontend_get_current_preview_scene();
	return obs_frontend_get_current_scene();
}

// Matches whole ids, so a type not listed here counts as OTHER, as does a null source.
int scene_bg08_source_kind(obs_source_t *source)
{
	const char *id = source ? obs_source_get_unversioned_id(source) : nullptr;
	if (!id)
		return SCENE_BG08_KIND_OTHER;
	if (std::strcmp(id, "color_source") == 0 || std::strcmp(id, "color_source_v3") == 0)
		return SCENE_BG08_KIND_COLOR;
	if (std::strcmp(id, "image_source") == 0)
		return SCENE_BG08_KIND_IMAGE;
	if (std::strcmp(id, "ffmpeg_source") == 0)
		return SCENE_BG08_KIND_VIDEO;
	return SCENE_BG08_KIND_OTHER;
}

// The item id keeps two items of one source in the same scene apart: items 4 and 7 get keys that
// differ only in the middle part.
std::string scene_bg08_item_key(const scene_bg08_item_ref &ref)
{
	return ref.scene_uuid + ":" + std::to_string(ref.item_id) + ":" + ref.source_uuid;
}

// A colour source takes the "local_file" branch too; it has no such setting, and OBS then returns
// an empty string.
std::string scene_bg08_path_from(int kind, obs_data_t *settings)
{
	const char *value =
		settings ? obs_data_get_string(settings, kind == SCENE_BG08_KIND_IMAGE ? "file" : "local_file")
			 : nullptr;
	return value ? value : "";
}

// The fit is stored on the scene item, not on its source, so two items of one source can differ.
// No item or no stored value gives 0.
int scene_bg08_item_fit(obs_sceneitem_t *item)
{
	DataRef priv(item ? obs_sceneitem_get_private_settings(item) : nullptr);
	return priv ? int(obs_data_get_int(priv.get(), scene_bg08::kFitKey)) : 0;
}

std::string scene_bg08_background_path(obs_source_t *source)
{
	if (!source)
		return {};
	DataRef settings(source_settings_exchange(source, nullptr, true));
	return scene_bg08_path_from(scene_bg08_source_kind(source), settings.get());
}

// The struct keyword is required wherever the type is meant, because this function has the same
// name and hides it.
struct scene_bg08_image_load_state scene_bg08_image_load_state(obs_source_t *source)
{
	struct scene_bg08_image_load_state out;
	proc_handler_t *procs = source ? obs_source_get_proc_handler(source) : nullptr;
	if (!procs)
		return out;
	calldata_t data;
	calldata_init(&data);
	// The call fails on a source without this procedure, and a missing "supported" reads as false;
	// either way `out` keeps its defaults.
	if (proc_handler_call(procs, "get_ov_image_load_state", &data) && calldata_bool(&data, "supported")) {
		out.supported = true;
		out.state = int32_t(calldata_int(&data, "state"));
		out.generation = calldata_int(&data, "generation");
		// The texts are copied because calldata_string points into `data`, which is freed before
		// the return.
		out.requested_file = stringOf(&data, "requested_file");
		out.committed_file = stringOf(&data, "committed_file");
		out.error = stringOf(&data, "error");
	}
	calldata_free(&data);
	return out;
}

scene_bg08_model scene_bg08_build_model(obs_source_t *camera, obs_source_t *filter,
					const scene_bg08_snapshots_fn &snapshotsOf)
{
	scene_bg08_model model;
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	model.scene_uuid = ctx.scene_uuid;
	model.in_group = scene_bg08_in_camera_group(ctx);
	obs_source_t *group = scene_bg08_group_source(ctx);
	if (group)
		model.group_uuid = compat::sourceUuid(group);

	const std::vector<obs_sceneitem_t *> backgrounds = scene_bg08_background_items(ctx);
	obs_sceneitem_t *current = scene_bg08_current_background(ctx, backgrounds);
	// Later checks overwrite earlier ones: a selected group beats the camera, and a selected
	// background, tested in the loop below, beats both. With camera and background selected
	// together the result is 1.
	if (ctx.camera_item && obs_sceneitem_selected(ctx.camera_item))
		model.selected_target = 0;
	if (group && obs_sceneitem_selected(ctx.group_item))
		model.selected_target = 2;

	// One graphics task reads the backgrounds and the grade filters found.
	std::vector<obs_source_t *> sources;
	// Backgrounds go first so that snapshots[i] belongs to backgrounds[i]. Targets are appended
	// and their places noted in targetIndex: two backgrounds and no background filter give 2, -1
	// and 3.
	for (obs_sceneitem_t *item : backgrounds)
		sources.push_back(obs_sceneitem_get_source(item));
	// These hold the filter references while `sources` carries only bare pointers to them.
	SourceRef backgroundFilter, overallFilter;
	int targetIndex[3] = {-1, -1, -1};
	if (filter && ctx.camera_item) {
		targetIndex[0] = int(sources.size());
		sources.push_back(filter);
		if (group && current) {
			backgroundFilter.reset(scene_bg08_ensure_grade_filter(
				obs_sceneitem_get_source(current),
				scene_bg08_background_owner(obs_sceneitem_get_source(current)), false, nullptr));
			if (backgroundFilter) {
				targetIndex[1] = int(sources.size());
				sources.push_back(backgroundFilter.get());
			}
		}
		if (group) {
			overallFilter.reset(scene_bg08_ensure_grade_filter(
				group, scene_bg08_overall_owner(ctx.camera_uuid), false, nullptr));
			if (overallFilter) {
				targetIndex[2] = int(sources.size());
				sources.push_back(overallFilter.get());
			}
		}
	}
	std::vector<obs_data_t *> snapshots;
	if (!sources.empty())
		snapshots = snapshotsOf ? snapshotsOf(sources) : source_settings_snapshot_all(sources);
	// A caller's function may return a list of another length. Surplus objects are released, a
	// shortfall is padded and nulls become empty objects, so the loops below can index and read
	// without checks: with 4 sources and 3 snapshots the fourth reads as empty settings.
	for (size_t i = sources.size(); i < snapshots.size(); ++i)
		obs_data_release(snapshots[i]);
	snapshots.resize(sources.size(), nullptr);
	for (obs_data_t *&snapshot : snapshots)
		if (!snapshot)
			snapshot = obs_data_create();

	std::string currentPath;
	for (size_t i = 0; i < backgrounds.size(); ++i) {
		obs_sceneitem_t *item = backgrounds[i];
		obs_source_t *source = obs_sceneitem_get_source(item);
		scene_bg08_background_entry entry;
		entry.ref = scene_bg08_ref_of(ctx, item);
		const char *name = obs_source_get_name(source);
		entry.name = name ? name : "";
		entry.kind = scene_bg08_source_kind(source);
		entry.path = scene_bg08_path_from(entry.kind, snapshots[i]);
		entry.looping = obs_data_get_bool(snapshots[i], "looping");
		entry.visible = obs_sceneitem_visible(item);
		entry.current = item == current;
		entry.fit = scene_bg08_item_fit(item);
		if (entry.kind == SCENE_BG08_KIND_IMAGE)
			entry.image_load_state = scene_bg08_image_load_state(source);
		if (item == current)
			currentPath = entry.path;
		if (obs_sceneitem_selected(item))
			model.selected_target = 1;
		model.backgrounds.push_back(std::move(entry));
		// Ends the background part of the batch only; the target snapshots lie behind it and pass
		// to shareData below.
		obs_data_release(snapshots[i]);
	}

	if (targetIndex[0] >= 0)
		model.targets[0] = scene_bg08_foreground_target(ctx, filter);
	// Has to follow the loop, which finds currentPath. release() gives up the reference because
	// the target record takes it over.
	if (targetIndex[1] >= 0)
		model.targets[1] =
			scene_bg08_background_target_of(ctx, current, backgroundFilter.release(), currentPath);
	if (targetIndex[2] >= 0)
		model.targets[2] = scene_bg08_overall_target_of(ctx, overallFilter.release());
	for (int t = 0; t < 3; ++t)
		if (targetIndex[t] >= 0)
			model.target_settings[t] = shareData(snapshots[size_t(targetIndex[t])]);

	model.current = scene_bg08_ref_of(ctx, current);
	// Made of ids alone, so a new file path on the same item leaves the key as it was.
	model.change_key = model.scene_uuid + ":" + model.group_uuid + ":" + scene_bg08_item_key(model.current);
	if (!ctx.camera_item)
		model.message = kNoCameraMessage;
	return model;
}

scene_bg08_scene_model scene_bg08_build_scene_model(obs_source_t *camera)
{
	// The return keeps only the base part of the model. With a null filter no grade filter is
	// looked up, but the backgrounds' settings are still read for path and looping.
	return scene_bg08_build_model(camera, nullptr);
}
