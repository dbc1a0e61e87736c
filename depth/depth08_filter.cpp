#include "depth/depth_services.h"

#include "core/filter/filter_pass_through.h"
#include "core/host/obs_holders.h"

#include <obs-module.h>

obs_source_info orv_depth08;

namespace {

struct depth08_instance {
	obs_source_t *source;
};

const char *depth08_filter_get_name(void *)
{
	return "Orvane · 景深镜头（实验版）";
}

void *depth08_filter_create(obs_data_t *, obs_source_t *source)
{
	auto *slot = static_cast<depth08_instance *>(bzalloc(sizeof(depth08_instance)));
	slot->source = source;
	return slot;
}

void depth08_filter_destroy(void *data)
{
	bfree(data);
}

void depth08_filter_get_defaults(obs_data_t *settings)
{
	r417::DataRef lens(obs_data_create());
	obs_data_set_default_obj(settings, "lens", lens.get());
}

void depth08_filter_update(void *, obs_data_t *) {}

void depth08_filter_video_tick(void *, float) {}

void depth08_filter_video_render(void *data, gs_effect_t *)
{
	auto *slot = static_cast<depth08_instance *>(data);
	if (slot)
		r417::filterPassThrough(slot->source);
}

struct Depth08Registration {
	Depth08Registration()
	{
		orv_depth08.id = "orv_depth08";
		orv_depth08.type = OBS_SOURCE_TYPE_FILTER;
		orv_depth08.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
		orv_depth08.get_name = depth08_filter_get_name;
		orv_depth08.create = depth08_filter_create;
		orv_depth08.destroy = depth08_filter_destroy;
		orv_depth08.get_defaults = depth08_filter_get_defaults;
		orv_depth08.update = depth08_filter_update;
		orv_depth08.video_tick = depth08_filter_video_tick;
		orv_depth08.video_render = depth08_filter_video_render;
	}
};
const Depth08Registration g_registration;

} // namespace
