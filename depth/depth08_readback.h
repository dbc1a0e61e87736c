// GPU read-back of a texture into the small RGBA images the depth worker gets.
#pragma once

#include "depth/depth08_runtime.h"

#include <obs.h>

#include <cstdint>

// Long side of a read-back image at most.
constexpr uint32_t kDepth08ReadbackMaxSide = 320;

// A render target and a stage surface kept between read-backs; `width` and
// `height` are the size the stage surface was made for.
struct DepthReadback08 {
	gs_texrender_t *target = nullptr;
	gs_stagesurf_t *stage = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
};

// Graphics context. Scales the width × height texture to at most
// kDepth08ReadbackMaxSide on its long side and copies it into a tightly
// packed RGBA8 frame stamped with the read-back time; an empty frame on any
// failure.
DepthFrame08 depth08_readback_rgba(DepthReadback08 &ctx, gs_texture_t *texture, uint32_t width, uint32_t height);
// Graphics context. Destroys the target and stage surface.
void depth08_readback_release(DepthReadback08 &ctx);
