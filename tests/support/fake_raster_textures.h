// Stand-in GPU textures for the raster workers: each "texture" keeps its size,
// format and a copy of its texels, so tests can follow uploads without a device.
#pragma once

#include "core/regions/raster_texture.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace testenv {

struct FakeTexture {
	uint32_t width = 0, height = 0;
	gs_color_format format = GS_UNKNOWN;
	std::vector<float> texels;
};

class FakeRasterTextures {
public:
	static const r417::raster_texture_ops *ops()
	{
		static const r417::raster_texture_ops table = {create, destroy};
		return &table;
	}
	static const FakeTexture *get(gs_texture_t *t) { return reinterpret_cast<const FakeTexture *>(t); }
	static size_t live()
	{
		std::lock_guard<std::mutex> lock(mutex());
		return textures().size();
	}

private:
	static gs_texture_t *create(uint32_t width, uint32_t height, gs_color_format format, const float *data)
	{
		auto *t = new FakeTexture;
		t->width = width;
		t->height = height;
		t->format = format;
		const size_t channels = format == GS_RGBA32F ? 4 : 1;
		t->texels.assign(data, data + size_t(width) * height * channels);
		std::lock_guard<std::mutex> lock(mutex());
		textures().insert(t);
		return reinterpret_cast<gs_texture_t *>(t);
	}
	static void destroy(gs_texture_t *texture)
	{
		auto *t = reinterpret_cast<FakeTexture *>(texture);
		{
			std::lock_guard<std::mutex> lock(mutex());
			textures().erase(t);
		}
		delete t;
	}
	static std::mutex &mutex()
	{
		static std::mutex m;
		return m;
	}
	static std::set<FakeTexture *> &textures()
	{
		static std::set<FakeTexture *> s;
		return s;
	}
};

} // namespace testenv
