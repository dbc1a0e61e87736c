/*
 * Takes a snapshot of the scene being edited and works out from it which item is the camera, which
 * group holds it and which items are its backgrounds. The snapshot comes from the walk of the
 * current scope when that covers the same scene, otherwise from a walk made here. Items are kept
 * bottom to top, an order the background rules depend on. Item pointers handed out are borrowed
 * from the context's references, so the context must outlive their use.
 */
#include "core/scene_background/scene_bg08_context.h"

#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_keys.h"
#include "core/scene_background/scene_bg08_walk.h"

using r417::DataRef;
using r417::SceneItemRef;

namespace {

// Collects the items first, so that walk() descends into groups only after the enumeration has
// ended.
std::vector<SceneItemRef> itemsOf(obs_scene_t *scene)
{
	std::vector<SceneItemRef> items;
	if (!scene)
		return items;
	obs_scene_enum_items(
		scene,
		[](obs_scene_t *, obs_sceneitem_t *item, void *param) {
			// The enumeration only lends the item; the holder needs a reference of its own to give
			// back.
			obs_sceneitem_addref(item);
			static_cast<std::vector<SceneItemRef> *>(param)->emplace_back(item);
			return true;
		},
		&items);
	return items;
}

// Bottom to top, each group's own items right after the group item.
void walk(scene_bg08_context &ctx, obs_scene_t *scene, obs_sceneitem_t *group)
{
	for (SceneItemRef &ref : itemsOf(scene)) {
		// Taken before the reference is moved into the context, because ref is empty afterwards.
		obs_sceneitem_t *item = ref.get();
		ctx.items.push_back({std::move(ref), group});
		// The first match wins, so a camera placed twice in the scene keeps the item met first.
		if (!ctx.camera_item && obs_sceneitem_get_source(item) == ctx.camera) {
			ctx.camera_item = item;
			ctx.group_item = group;
		}
		if (obs_sceneitem_is_group(item))
			walk(ctx, obs_sceneitem_group_get_scene(item), item);
	}
}

} // namespace

scene_bg08_context scene_bg08_find_camera_item(obs_source_t *camera)
{
	scene_bg08_context ctx;
	ctx.camera = camera;
	ctx.scene.reset(scene_bg08_editing_scene());
	ctx.scene_uuid = compat::sourceUuid(ctx.scene.get());
	ctx.camera_uuid = compat::sourceUuid(camera);
	if (!camera || !ctx.scene)
		return ctx;
	// A walk of another scene is ignored. Copied entries take their own references, so the context
	// does not depend on the scope staying alive.
	const scene_bg08_walk *walked = scene_bg08_walk_scope::current();
	if (!walked || walked->scene.get() != ctx.scene.get()) {
		walk(ctx, obs_scene_from_source(ctx.scene.get()), nullptr);
		return ctx;
	}
	for (const scene_bg08_context::entry &e : walked->items) {
		obs_sceneitem_addref(e.item.get());
		ctx.items.push_back({SceneItemRef(e.item.get()), e.group});
		if (!ctx.camera_item && obs_sceneitem_get_source(e.item.get()) == camera) {
			ctx.camera_item = e.item.get();
			ctx.group_item = e.group;
		}
	}
	return ctx;
}

bool scene_bg08_in_camera_group(const scene_bg08_context &ctx)
{
	// The empty check matters: a group without the key yields an empty string, which would equal
	// an empty camera id.
	if (!ctx.group_item || ctx.camera_uuid.empty())
		return false;
	return scene_bg08_private_string(obs_sceneitem_get_source(ctx.group_item), scene_bg08::kCameraKey) ==
	       ctx.camera_uuid;
}

obs_source_t *scene_bg08_group_source(const scene_bg08_context &ctx)
{
	return scene_bg08_in_camera_group(ctx) ? obs_sceneitem_get_source(ctx.group_item) : nullptr;
}

obs_scene_t *scene_bg08_camera_scene(const scene_bg08_context &ctx)
{
	return scene_bg08_in_camera_group(ctx) ? obs_sceneitem_group_get_scene(ctx.group_item) : nullptr;
}

// Example outside the camera's own group, bottom to top: image A, a colour, image B, video C,
// camera. The colour clears A from the list and the loop stops at the camera, leaving B and C.
std::vector<obs_sceneitem_t *> scene_bg08_background_items(const scene_bg08_context &ctx)
{
	std::vector<obs_sceneitem_t *> out;
	if (!ctx.camera_item)
		return out;
	const bool own = scene_bg08_in_camera_group(ctx);
	for (const scene_bg08_context::entry &e : ctx.items) {
		if (e.group != ctx.group_item)
			continue;
		obs_sceneitem_t *item = e.item.get();
		const int kind = scene_bg08_source_kind(obs_sceneitem_get_source(item));
		// In the camera's own group position does not matter, so backgrounds above the camera
		// count too.
		if (own) {
			if (item != ctx.camera_item && kind != SCENE_BG08_KIND_OTHER)
				out.push_back(item);
			continue;
		}
		if (item == ctx.camera_item)
			break;
		if (kind == SCENE_BG08_KIND_IMAGE || kind == SCENE_BG08_KIND_VIDEO)
			out.push_back(item);
		else
			out.clear();
	}
	return out;
}

obs_sceneitem_t *scene_bg08_current_background(const scene_bg08_context &ctx,
					       const std::vector<obs_sceneitem_t *> &backgrounds)
{
	for (obs_sceneitem_t *item : backgrounds)
		if (obs_sceneitem_selected(item))
			return item;
	if (backgrounds.empty())
		return nullptr;
	obs_source_t *group = scene_bg08_group_source(ctx);
	if (!group)
		return backgrounds.front();
	const std::string remembered = scene_bg08_private_string(group, scene_bg08::kSelectedKey);
	for (obs_sceneitem_t *item : backgrounds)
		if (scene_bg08_item_key(scene_bg08_ref_of(ctx, item)) == remembered)
			return item;
	// Reached when the remembered key is empty or matches none of the current backgrounds.
	return backgrounds.front();
}

void scene_bg08_select_item(const scene_bg08_context &ctx, const std::vector<obs_sceneitem_t *> &backgrounds,
			    obs_sceneitem_t *item)
{
	// Only the listed backgrounds change; the selection of the camera and other items stays.
	for (obs_sceneitem_t *background : backgrounds)
		obs_sceneitem_select(background, background == item);
	if (obs_source_t *group = scene_bg08_group_source(ctx))
		scene_bg08_set_private_string(group, scene_bg08::kSelectedKey,
					      scene_bg08_item_key(scene_bg08_ref_of(ctx, item)));
}

obs_sceneitem_t *scene_bg08_find_background(const scene_bg08_context &ctx, const scene_bg08_item_ref &ref)
{
	// Item ids are unique only within one scene, so the scene, the id and the source must all
	// agree.
	if (ref.scene_uuid != ctx.scene_uuid)
		return nullptr;
	for (obs_sceneitem_t *item : scene_bg08_background_items(ctx)) {
		if (obs_sceneitem_get_id(item) == ref.item_id &&
		    compat::sourceUuid(obs_sceneitem_get_source(item)) == ref.source_uuid)
			return item;
	}
	return nullptr;
}

scene_bg08_item_ref scene_bg08_ref_of(const scene_bg08_context &ctx, obs_sceneitem_t *item)
{
	scene_bg08_item_ref ref;
	if (!item)
		return ref;
	ref.scene_uuid = ctx.scene_uuid;
	ref.source_uuid = compat::sourceUuid(obs_sceneitem_get_source(item));
	ref.item_id = obs_sceneitem_get_id(item);
	return ref;
}

std::string scene_bg08_private_string(obs_source_t *source, const char *key)
{
	DataRef priv(source ? obs_source_get_private_settings(source) : nullptr);
	const char *value = priv ? obs_data_get_string(priv.get(), key) : nullptr;
	// The text belongs to the settings object, so it is copied out before priv releases its
	// reference.
	return value ? value : "";
}

void scene_bg08_set_private_string(obs_source_t *source, const char *key, const std::string &value)
{
	DataRef priv(source ? obs_source_get_private_settings(source) : nullptr);
	// The host hands out the source's own private settings object, so this write takes effect
	// without an update call.
	if (priv)
		obs_data_set_string(priv.get(), key, value.c_str());
}
