/*
 * Decides which one background of the camera's group depth processing may use, and gives a message
 * when there is none. The result is filled in stages: the sources, then the key and name, and
 * `selected` only after the checks have passed. An early return therefore leaves `selected` unset.
 * A hidden background is still handed over, but with `active` false.
 */
#include "core/scene_background/scene_bg08_depth.h"

#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_group.h"
#include "core/scene_background/scene_bg08_keys.h"

scene_bg08_depth_selection scene_bg08_select_for_depth(obs_source_t *camera)
{
	scene_bg08_depth_selection out;
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	obs_source_t *group = scene_bg08_group_source(ctx);
	if (!group) {
		out.message = "请先选择当前摄像头的背景素材";
		return out;
	}

	const std::vector<obs_sceneitem_t *> backgrounds = scene_bg08_background_items(ctx);
	int selectedCount = 0;
	obs_sceneitem_t *lastSelected = nullptr;
	for (obs_sceneitem_t *item : backgrounds) {
		out.sources.push_back(scene_bg08_share_ref(obs_sceneitem_get_source(item)));
		if (obs_sceneitem_selected(item)) {
			++selectedCount;
			lastSelected = item;
		}
	}
	out.sources.push_back(scene_bg08_share_ref(group));

	if (selectedCount > 1) {
		out.message = "请选择一个背景，景深不同时处理多个图层";
		// Built from the scene id, so the key stays the same whichever items make up the multiple
		// selection.
		out.key = "multiple:" + ctx.scene_uuid;
		return out;
	}
	obs_sceneitem_t *chosen = lastSelected;
	// With nothing selected the remembered background is used. Unlike
	// scene_bg08_current_background, there is no fall back to the first one.
	if (!chosen) {
		const std::string remembered = scene_bg08_private_string(group, scene_bg08::kSelectedKey);
		for (obs_sceneitem_t *item : backgrounds)
			if (!chosen && scene_bg08_item_key(scene_bg08_ref_of(ctx, item)) == remembered)
				chosen = item;
		if (!chosen) {
			out.message = "请选择一个背景图片或视频";
			return out;
		}
	}

	obs_source_t *source = obs_sceneitem_get_source(chosen);
	out.key = scene_bg08_item_key(scene_bg08_ref_of(ctx, chosen));
	const char *name = obs_source_get_name(source);
	out.name = name ? name : "";
	// Only an explicit single selection is remembered, and only when it differs, so repeated calls
	// do not rewrite the setting.
	if (selectedCount == 1 && scene_bg08_private_string(group, scene_bg08::kSelectedKey) != out.key)
		scene_bg08_set_private_string(group, scene_bg08::kSelectedKey, out.key);

	const int kind = scene_bg08_source_kind(source);
	if (kind != SCENE_BG08_KIND_IMAGE && kind != SCENE_BG08_KIND_VIDEO) {
		out.message = "景深仅处理选中的背景图片或视频";
		return out;
	}
	// A count of 1 passes; from 2 on, processing the source would alter the other places that show
	// it.
	if (scene_bg08_source_use_count(source) >= 2) {
		out.message = "此背景源被多处共用，请先复制为独立源以免影响其他图层";
		return out;
	}
	if (obs_source_removed(source)) {
		out.message = "选中的背景已移除";
		return out;
	}
	out.selected = scene_bg08_share_ref(source);
	// Hiding either the item or its group pauses depth.
	out.active = obs_sceneitem_visible(chosen) && obs_sceneitem_visible(ctx.group_item);
	if (!out.active)
		out.message = "所选背景已隐藏，景深暂停";
	return out;
}
