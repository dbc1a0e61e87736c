// How the raster workers create and destroy their GPU textures. The host's
// functions by default; tests hand in their own to follow the upload logic
// without a graphics device.
#pragma once

#include <obs.h>

#include <cstdint>

namespace r417 {

struct raster_texture_ops {
	// A one-level texture of width x height float texels (rows from the top), or null.
	gs_texture_t *(*create)(uint32_t width, uint32_t height, gs_color_format format, const float *data);
	void (*destroy)(gs_texture_t *texture);
};

// gs_texture_create / gs_texture_destroy; call them on the graphics thread.
const raster_texture_ops *raster_texture_host_ops();

// Destroys the non-null textures inside the host's graphics context and nulls them.
void raster_texture_release(const raster_texture_ops *ops, gs_texture_t **textures, int count);

} // namespace r417
