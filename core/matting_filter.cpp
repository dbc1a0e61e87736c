/*
 * Defines two video filter types on one pass-through implementation. Both records come from the
 * same builder and differ in id, name callback and property callback. Each instance keeps a
 * borrowed handle to its own source, through which rendering and the color-space query reach the
 * next source in the chain. Settings are ignored and both property sheets are empty, so frames go
 * on unaltered.
 */
#include "core/matting_filter.h"

#include <cstring>

namespace r417 {
namespace {

struct direct_filter_instance {
	obs_source_t *source;
	bool grade_only;
};

const char *matting_get_name(void *)
{
	return obs_module_text("Filter.Name");
}

const char *grade_only_get_name(void *)
{
	return "前景 / 背景独立调色 08（曲线 / 蜘蛛网）";
}

void *filter_create(obs_data_t *, obs_source_t *source)
{
	// bzalloc runs no constructor and filter_destroy returns the block with bfree, so the struct
	// must stay free of members that need construction or destruction.
	auto *filter = static_cast<direct_filter_instance *>(bzalloc(sizeof(direct_filter_instance)));
	filter->source = source;
	filter->grade_only = std::strcmp(obs_source_get_id(source), kGradeOnlyFilterId) == 0;
	return filter;
}

void filter_destroy(void *data)
{
	bfree(data);
}

void filter_get_defaults(obs_data_t *) {}

obs_properties_t *matting_get_properties(void *)
{
	return obs_properties_create();
}

obs_properties_t *grade_only_get_properties(void *)
{
	return obs_properties_create();
}

void filter_update(void *, obs_data_t *) {}

void filter_video_render(void *data, gs_effect_t *)
{
	auto *filter = static_cast<direct_filter_instance *>(data);
	// The skip call draws the filter's target in its place; returning without it would leave this
	// filter's output blank.
	if (filter)
		obs_source_skip_video_filter(filter->source);
}

enum gs_color_space filter_get_color_space(void *data, size_t count, const enum gs_color_space *preferred)
{
	auto *filter = static_cast<direct_filter_instance *>(data);
	obs_source_t *target = filter ? obs_filter_get_target(filter->source) : nullptr;
	if (target)
		return obs_source_get_color_space(target, count, preferred);
	// The count is tested first so that an empty list is not read; without a target the host's
	// first preference is echoed back.
	return count > 0 ? preferred[0] : GS_CS_SRGB;
}

obs_source_info makeInfo(const char *id, const char *(*getName)(void *),
			 obs_properties_t *(*getProperties)(void *))
{
	obs_source_info info{};
	info.id = id;
	info.type = OBS_SOURCE_TYPE_FILTER;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
	info.get_name = getName;
	info.create = filter_create;
	info.destroy = filter_destroy;
	info.get_defaults = filter_get_defaults;
	info.get_properties = getProperties;
	info.update = filter_update;
	info.video_render = filter_video_render;
	info.video_get_color_space = filter_get_color_space;
	return info;
}

} // namespace

const obs_source_info kMattingFilterInfo = makeInfo(kMattingFilterId, matting_get_name, matting_get_properties);
// The extern declarations in the header give these const records external linkage. They are filled
// during static initialisation, so another file's static initialiser must not read them.
const obs_source_info kGradeOnlyFilterInfo =
	makeInfo(kGradeOnlyFilterId, grade_only_get_name, grade_only_get_properties);

} // namespace r417
