/*
 * Finds, adopts or makes the grade-only filters on backgrounds and on the group, and turns a
 * target number or background entry into a filter, graded source and identity key. The resolving
 * calls look filters up with `create` false, so asking for a target adds nothing to a chain. A
 * filter found by the lookup comes back as a new reference, which the background and overall
 * target builders take over, while the foreground builder only borrows the matting filter and
 * takes its own reference.
 */
#include "core/scene_background/scene_bg08_grade.h"

#include "core/filter/matting_filter.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_keys.h"
#include "core/scene_background/scene_bg08_targets.h"

#include <cstring>

using r417::DataRef;
using r417::SourceRef;

namespace {

// The size test must come first: for a text shorter than the suffix, the subtraction would wrap
// around.
bool endsWith(const std::string &text, const char *suffix)
{
	const size_t n = std::strlen(suffix);
	return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// One enumeration can fill both fields, so whoever runs the search has to return or release each
// of them. `owner` is borrowed and must outlive the enumeration.
struct FilterSearch {
	const std::string *owner;
	obs_source_t *exact = nullptr; // new references
	obs_source_t *copied = nullptr;
};

// The enumeration only lends `filter` for the duration of the call, hence the references taken
// here.
void searchFilter(obs_source_t *, obs_source_t *filter, void *param)
{
	auto *search = static_cast<FilterSearch *>(param);
	const char *id = obs_source_get_id(filter);
	if (!id || std::strcmp(id, r417::kGradeOnlyFilterId) != 0)
		return;
	const std::string owner = scene_bg08_private_string(filter, scene_bg08::kGradeOwnerKey);
	// With owner "A:background" and a chain holding "B:background" then "A:background", the first
	// becomes `copied` and the second `exact`. A second filter with the wanted owner matches
	// neither branch and is ignored. An owner ending in ":overall" never counts as a copy.
	if (!search->exact && owner == *search->owner)
		search->exact = obs_source_get_ref(filter);
	else if (!search->copied && owner != *search->owner && endsWith(owner, scene_bg08::kBackgroundSuffix))
		search->copied = obs_source_get_ref(filter);
}

obs_source_t *createGradeFilter(obs_source_t *source, const std::string &owner, obs_data_t *template_settings)
{
	// The template is applied to a fresh object, so the caller's data is not changed.
	DataRef settings(obs_data_create());
	if (template_settings)
		obs_data_apply(settings.get(), template_settings);
	// These values are written after the template so that they win over whatever it carries,
	// including a nested overall grade.
	obs_data_set_bool(settings.get(), "composition08_enabled", false);
	obs_data_set_int(settings.get(), "background08_kind", 0);
	obs_data_set_bool(settings.get(), "composition08_scene_linked", false);
	DataRef empty(obs_data_create());
	obs_data_set_obj(settings.get(), "overall_grade08", empty.get());

	SourceRef filter(
		obs_source_create_private(r417::kGradeOnlyFilterId, scene_bg08::kGradeFilterName, settings.get()));
	// A host without the grade-only type hands out a placeholder that is no filter.
	if (!filter || obs_source_get_type(filter.get()) != OBS_SOURCE_TYPE_FILTER)
		return nullptr;
	// The owner goes on before the filter joins the chain, so a search of the chain never meets it
	// without one.
	scene_bg08_set_private_string(filter.get(), scene_bg08::kGradeOwnerKey, owner);
	obs_source_filter_add(source, filter.get());
	// Adding a filter reports no result, so the parent shows whether the host accepted it. If not,
	// `filter` drops the new source on return.
	if (obs_filter_get_parent(filter.get()) != source)
		return nullptr;
	// The chain holds its own reference; the creation reference passes to the caller.
	return filter.release();
}

} // namespace

std::shared_ptr<obs_source_t> scene_bg08_share(obs_source_t *owned)
{
	// A null pointer gives an empty holder, so the deleter never runs for it.
	return owned ? std::shared_ptr<obs_source_t>(owned, obs_source_release) : nullptr;
}

std::shared_ptr<obs_source_t> scene_bg08_share_ref(obs_source_t *borrowed)
{
	return scene_bg08_share(borrowed ? obs_source_get_ref(borrowed) : nullptr);
}

std::string scene_bg08_overall_owner(const std::string &camera_uuid)
{
	return camera_uuid + scene_bg08::kOverallSuffix;
}

std::string scene_bg08_background_owner(obs_source_t *background)
{
	// The owner is built from the source, not the scene item, so two items showing one source
	// share its grade filter.
	return compat::sourceUuid(background) + scene_bg08::kBackgroundSuffix;
}

obs_source_t *scene_bg08_ensure_grade_filter(obs_source_t *source, const std::string &owner, bool create,
					     obs_data_t *template_settings)
{
	if (!source || owner.empty())
		return nullptr;
	FilterSearch search{&owner};
	obs_source_enum_filters(source, searchFilter, &search);
	// Held at once so that the copy's reference is released on every path that does not adopt it.
	SourceRef copied(search.copied);
	if (search.exact)
		return search.exact;
	// A lookup without `create` leaves a copied filter's owner as it is and reports nothing.
	if (!create)
		return nullptr;
	// A host duplicate of a background carries the original's grade filter:
	// adopt it (it holds the copied grade) rather than grading twice.
	if (copied && endsWith(owner, scene_bg08::kBackgroundSuffix)) {
		// Once rewritten, the filter is an exact match for the next call. `template_settings`
		// plays no part in adoption.
		scene_bg08_set_private_string(copied.get(), scene_bg08::kGradeOwnerKey, owner);
		r417_log_filter(LOG_INFO, "scene background: grade filter of '%s' adopted from its copy source",
				obs_source_get_name(source));
		return copied.release();
	}
	return createGradeFilter(source, owner, template_settings);
}

scene_bg08_grade_target scene_bg08_foreground_target(const scene_bg08_context &ctx, obs_source_t *filter)
{
	scene_bg08_grade_target target;
	if (!ctx.camera_item || !filter)
		return target;
	target.filter = scene_bg08_share_ref(filter);
	target.target_source = scene_bg08_share_ref(ctx.camera);
	target.identity_key = compat::sourceUuid(filter);
	return target;
}

scene_bg08_grade_target scene_bg08_background_target_of(const scene_bg08_context &ctx, obs_sceneitem_t *item,
							obs_source_t *grade_filter, const std::string &path)
{
	scene_bg08_grade_target target;
	// Ownership is taken before the checks, so the caller's reference is released even when `item`
	// is null.
	target.filter = scene_bg08_share(grade_filter);
	if (!item || !target.filter) {
		target.filter.reset();
		return target;
	}
	obs_source_t *source = obs_sceneitem_get_source(item);
	target.target_source = scene_bg08_share_ref(source);
	// The path comes last in the key: pointing a video at another file changes the key although
	// item, source and filter stay the same.
	target.identity_key = scene_bg08_item_key(scene_bg08_ref_of(ctx, item)) + ":" +
			      compat::sourceUuid(grade_filter) + ":" + std::to_string(scene_bg08_source_kind(source)) +
			      ":" + path;
	return target;
}

scene_bg08_grade_target scene_bg08_overall_target_of(const scene_bg08_context &ctx, obs_source_t *overall_filter)
{
	scene_bg08_grade_target target;
	target.filter = scene_bg08_share(overall_filter);
	obs_source_t *group = scene_bg08_group_source(ctx);
	if (!group || !target.filter) {
		target.filter.reset();
		return target;
	}
	target.target_source = scene_bg08_share_ref(group);
	target.identity_key =
		scene_bg08_item_key(scene_bg08_ref_of(ctx, ctx.group_item)) + ":" + compat::sourceUuid(overall_filter);
	return target;
}

namespace {

scene_bg08_grade_target backgroundTarget(const scene_bg08_context &ctx, obs_sceneitem_t *item)
{
	obs_source_t *source = item ? obs_sceneitem_get_source(item) : nullptr;
	if (!source || obs_source_removed(source))
		return {};
	// A background without a grade filter yields an empty target here; the filter is not made on
	// demand.
	obs_source_t *filter =
		scene_bg08_ensure_grade_filter(source, scene_bg08_background_owner(source), false, nullptr);
	if (!filter)
		return {};
	return scene_bg08_background_target_of(ctx, item, filter, scene_bg08_background_path(source));
}

} // namespace

scene_bg08_grade_target scene_bg08_resolve_grade_target(obs_source_t *camera, obs_source_t *filter, int target)
{
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	// The foreground needs only the camera item and its filter, so it resolves before any group
	// exists. The other targets need the group and do not use `filter`.
	if (target == 0)
		return scene_bg08_foreground_target(ctx, filter);
	obs_source_t *group = scene_bg08_group_source(ctx);
	if (!group)
		return {};
	if (target == 2)
		return scene_bg08_overall_target_of(
			ctx, scene_bg08_ensure_grade_filter(group, scene_bg08_overall_owner(ctx.camera_uuid), false,
							    nullptr));
	return backgroundTarget(ctx, scene_bg08_current_background(ctx, scene_bg08_background_items(ctx)));
}

scene_bg08_grade_target scene_bg08_resolve_background_target(obs_source_t *camera, obs_source_t *,
							     const scene_bg08_background_entry &entry)
{
	const scene_bg08_context ctx = scene_bg08_find_camera_item(camera);
	if (!scene_bg08_in_camera_group(ctx))
		return {};
	return backgroundTarget(ctx, scene_bg08_find_background(ctx, entry.ref));
}
