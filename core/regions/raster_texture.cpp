#include "core/regions/raster_texture.h"

namespace r417 {
namespace {

gs_texture_t *hostCreate(uint32_t width, uint32_t height, gs_color_format format, const float *data)
{
	const uint8_t *levels[1] = {reinterpret_cast<const uint8_t *>(data)};
	return gs_texture_create(width, height, format, 1, levels, 0);
}

void hostDestroy(gs_texture_t *texture)
{
	gs_texture_destroy(texture);
}

const raster_texture_ops kHostOps = {hostCreate, hostDestroy};

} // namespace

const raster_texture_ops *raster_texture_host_ops()
{
	return &kHostOps;
}

void raster_texture_release(const raster_texture_ops *ops, gs_texture_t **textures, int count)
{
	bool any = false;
	for (int i = 0; i < count; ++i)
		any = any || textures[i];
	if (!any || !ops)
		return;
	// Without a running host there is no graphics context to enter (and no host
	// texture can exist).
	const bool host = obs_initialized();
	if (host)
		obs_enter_graphics();
	for (int i = 0; i < count; ++i) {
		if (textures[i])
			ops->destroy(textures[i]);
		textures[i] = nullptr;
	}
	if (host)
		obs_leave_graphics();
}

} // namespace r417
