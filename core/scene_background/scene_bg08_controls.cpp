/*
 * Carries out single edits on one background. Each call resolves the reference through find(),
 * which builds a new context, and checks what it needs before touching anything. Fit, visibility
 * and selection belong to the scene item, while colour, looping and media commands act on the
 * source and so show wherever that source is used.
 */
#include "core/scene_background/scene_bg08_controls.h"

#include "core/host/media_command.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_group.h"
#include "core/scene_background/scene_bg08_targets.h"
#include "core/host/source_settings_txn.h"

using r417::DataRef;
using r417::SourceRef;

namespace {

// The background's item in a fresh context, with the context kept alive for the call.
struct Found {
	scene_bg08_context ctx;
	obs_sceneitem_t *item = nullptr;
	obs_source_t *source() const { return item ? obs_sceneitem_get_source(item) : nullptr; }
	int kind() const { return scene_bg08_source_kind(source()); }
};

Found find(obs_source_t *camera, const scene_bg08_item_ref &ref)
{
	Found found{scene_bg08_find_camera_item(camera)};
	found.item = scene_bg08_find_background(found.ctx, ref);
	return found;
}

} // namespace

bool scene_bg08_select_background(obs_source_t *camera, const scene_bg08_item_ref &ref)
{
	const Found found = find(camera, ref);
	if (!found.item || !scene_bg08_in_camera_group(found.ctx))
		return false;
	// The grade filter comes before the selection, so a failure here leaves the selection and the
	// remembered key as they were.
	SourceRef grade(scene_bg08_ensure_grade_filter(found.source(), scene_bg08_background_owner(found.source()),
						       true, nullptr));
	if (!grade)
		return false;
	// The list and the item come from the same context, so they can be matched by pointer.
	scene_bg08_select_item(found.ctx, scene_bg08_background_items(found.ctx), found.item);
	return true;
}

bool scene_bg08_set_color(obs_source_t *camera, const scene_bg08_item_ref &ref, uint32_t color)
{
	const Found found = find(camera, ref);
	if (!found.item || found.kind() != SCENE_BG08_KIND_COLOR)
		return false;
	DataRef patch(obs_data_create());
	obs_data_set_int(patch.get(), "color", color);
	source_settings_exchange(found.source(), patch.get(), false);
	return true;
}

bool scene_bg08_set_fit(obs_source_t *camera, const scene_bg08_item_ref &ref, int fit)
{
	const Found found = find(camera, ref);
	if (!found.item)
		return false;
	scene_bg08_apply_fit(found.item, camera, fit, nullptr);
	return true;
}

bool scene_bg08_set_looping(obs_source_t *camera, const scene_bg08_item_ref &ref, bool looping)
{
	const Found found = find(camera, ref);
	if (!found.item || found.kind() != SCENE_BG08_KIND_VIDEO)
		return false;
	// The first exchange passes nothing in and asks for the settings back; the second hands over
	// that object with the flag changed, so the other values travel along.
	DataRef settings(source_settings_exchange(found.source(), nullptr, true));
	obs_data_set_bool(settings.get(), "looping", looping);
	source_settings_exchange(found.source(), settings.get(), false);
	return true;
}

bool scene_bg08_set_visible(obs_source_t *camera, const scene_bg08_item_ref &ref, bool visible)
{
	const Found found = find(camera, ref);
	if (!found.item)
		return false;
	// Affects the background's own item only. scene_bg08_select_for_depth also needs the group
	// item to be visible before it reports the background as active.
	obs_sceneitem_set_visible(found.item, visible);
	return true;
}

bool scene_bg08_media_control(obs_source_t *camera, const scene_bg08_item_ref &ref, int action, int64_t time_ms)
{
	// Tested before find(), so an action such as 4 is refused without walking the scene.
	if (action < 0 || action > 3)
		return false;
	const Found found = find(camera, ref);
	if (!found.item || found.kind() != SCENE_BG08_KIND_VIDEO)
		return false;
	// The result is that of the command itself, so finding the video is not enough for true.
	return r417::mediaCommand(found.source(), action, time_ms);
}

bool scene_bg08_media_status(obs_source_t *camera, const scene_bg08_item_ref &ref, int64_t *time_ms,
			     int64_t *duration_ms, int32_t *state)
{
	const Found found = find(camera, ref);
	if (!found.item)
		return false;
	obs_source_t *source = found.source();
	// Each value is optional, so a caller can ask for the state alone.
	if (time_ms)
		*time_ms = obs_source_media_get_time(source);
	if (duration_ms)
		*duration_ms = obs_source_media_get_duration(source);
	if (state)
		*state = int32_t(obs_source_media_get_state(source));
	return true;
}
