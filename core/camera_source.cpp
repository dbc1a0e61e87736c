/*
 * Builds the libobs description of the o_camera08 source type and fetches a camera's private
 * sources for outside callers. makeInfo gathers the callbacks into kCameraSourceInfo during static
 * initialisation; libobs passes them the instance that create returned, until destroy frees it.
 * camera08_query_sources does not touch that instance: it checks the source's type id and then
 * asks through the source's proc handler.
 */
#include "core/camera_source.h"

#include <cstring>

namespace r417 {
namespace {

struct camera08_instance {
	obs_source_t *source;
};

const char *camera08_get_name(void *)
{
	return "Orvane摄像头";
}

void *camera08_create(obs_data_t *, obs_source_t *source)
{
	// bzalloc pairs with the bfree in camera08_destroy. The source pointer is borrowed: no
	// reference is taken here and none is released there.
	auto *camera = static_cast<camera08_instance *>(bzalloc(sizeof(camera08_instance)));
	camera->source = source;
	return camera;
}

void camera08_destroy(void *data)
{
	bfree(data);
}

uint32_t camera08_get_width(void *)
{
	return 0;
}

uint32_t camera08_get_height(void *)
{
	return 0;
}

void camera08_get_defaults(obs_data_t *) {}

obs_properties_t *camera08_get_properties(void *)
{
	return obs_properties_create();
}

void camera08_update(void *, obs_data_t *) {}

void camera08_video_render(void *, gs_effect_t *) {}

void camera08_enum_sources(void *, obs_source_enum_proc_t, void *) {}

void camera08_save(void *, obs_data_t *) {}

bool camera08_audio_render(void *, uint64_t *, struct obs_source_audio_mix *, uint32_t, size_t, size_t)
{
	return false;
}

enum gs_color_space camera08_get_color_space(void *, size_t, const enum gs_color_space *)
{
	return GS_CS_SRGB;
}

obs_source_info makeInfo()
{
	obs_source_info info{};
	info.id = kCameraSourceId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_COMPOSITE |
			    OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_SRGB;
	info.icon_type = OBS_ICON_TYPE_CAMERA;
	info.get_name = camera08_get_name;
	info.create = camera08_create;
	info.destroy = camera08_destroy;
	info.get_width = camera08_get_width;
	info.get_height = camera08_get_height;
	info.get_defaults = camera08_get_defaults;
	info.get_properties = camera08_get_properties;
	info.update = camera08_update;
	info.video_render = camera08_video_render;
	info.enum_active_sources = camera08_enum_sources;
	info.enum_all_sources = camera08_enum_sources;
	info.save = camera08_save;
	info.audio_render = camera08_audio_render;
	info.video_get_color_space = camera08_get_color_space;
	return info;
}

} // namespace

const obs_source_info kCameraSourceInfo = makeInfo();

} // namespace r417

bool camera08_query_sources(obs_source_t *camera, obs_source_t **input, obs_source_t **filter)
{
	// Both outputs are cleared before the first check, so a caller that gets false finds null
	// there and not an old pointer.
	if (input)
		*input = nullptr;
	if (filter)
		*filter = nullptr;
	if (!camera || obs_source_removed(camera) || std::strcmp(obs_source_get_id(camera), r417::kCameraSourceId) != 0)
		return false;
	proc_handler_t *procs = obs_source_get_proc_handler(camera);
	calldata_t data;
	calldata_init(&data);
	const bool ok = procs && proc_handler_call(procs, "orv08_sources", &data);
	// The call data is read only after a successful call; otherwise both pointers stay null.
	// calldata_free frees the parameter block alone, so the two references outlive it and must be
	// handed on or released below.
	obs_source_t *gotInput = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "input")) : nullptr;
	obs_source_t *gotFilter = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "filter")) : nullptr;
	calldata_free(&data);
	if (input)
		*input = gotInput;
	else
		obs_source_release(gotInput);
	if (filter)
		*filter = gotFilter;
	else
		obs_source_release(gotFilter);
	return ok;
}
