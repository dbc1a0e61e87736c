/*
 * Shrinks a texture on the GPU, stages the small copy, maps it and packs its rows into a frame.
 * The render target and stage surface live in the caller's context and are reused until the size
 * changes or the context is released.
 */
#include "depth/depth08_readback.h"

#include "core/host/gs_scoped.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DepthFrame08 depth08_readback_rgba(DepthReadback08 &ctx, gs_texture_t *texture, uint32_t width, uint32_t height)
{
	DepthFrame08 frame;
	if (!texture || width == 0 || height == 0)
		return frame;
	// The scale never exceeds 1, so small textures keep their size. 1920 × 1080 becomes 320 × 180,
	// and 4000 × 4 becomes 320 × 1, because a side that rounds down to 0 is raised to 1.
	const float scale = std::min(float(kDepth08ReadbackMaxSide) / float(std::max(width, height)), 1.0f);
	const uint32_t rw = std::max(1u, uint32_t(std::floor(float(width) * scale)));
	const uint32_t rh = std::max(1u, uint32_t(std::floor(float(height) * scale)));

	if (!ctx.target)
		ctx.target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	if (!ctx.target)
		return frame;
	// A stage surface has a fixed size and must be made anew for another one; the render target
	// takes its size when drawing begins.
	if (ctx.stage && (ctx.width != rw || ctx.height != rh)) {
		gs_stagesurface_destroy(ctx.stage);
		ctx.stage = nullptr;
	}
	if (!ctx.stage)
		ctx.stage = gs_stagesurface_create(rw, rh, GS_RGBA);
	if (!ctx.stage)
		return frame;
	ctx.width = rw;
	ctx.height = rh;

	{
		// One and zero copy the source as it is, alpha included, instead of blending it over old
		// content.
		r417::gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_ZERO);
		r417::gfx::ScopedSrgbOff srgb;
		r417::gfx::ScopedTarget target(ctx.target, rw, rh, float(rw), float(rh), r417::gfx::TargetClear::kKeep);
		if (!target.ok())
			return frame;
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		r417::gfx::setTexture(effect, "image", texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(texture, 0, rw, rh);
	}

	gs_stage_texture(ctx.stage, gs_texrender_get_texture(ctx.target));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (!gs_stagesurface_map(ctx.stage, &data, &linesize))
		return frame;
	if (!data || linesize < rw * 4) {
		gs_stagesurface_unmap(ctx.stage);
		return frame;
	}
	frame.data.resize(qsizetype(rw) * rh * 4);
	char *out = frame.data.data();
	// Mapped rows may be padded (linesize above rw * 4), so each row is copied alone.
	for (uint32_t y = 0; y < rh; ++y)
		std::memcpy(out + size_t(y) * rw * 4, data + size_t(y) * linesize, size_t(rw) * 4);
	gs_stagesurface_unmap(ctx.stage);
	frame.width = int(rw);
	frame.height = int(rh);
	frame.stamp = depth08_now_ms();
	return frame;
}

// The cleared pointers and sizes let the next read-back create everything again.
void depth08_readback_release(DepthReadback08 &ctx)
{
	gs_texrender_destroy(ctx.target);
	gs_stagesurface_destroy(ctx.stage);
	ctx.target = nullptr;
	ctx.stage = nullptr;
	ctx.width = 0;
	ctx.height = 0;
}
