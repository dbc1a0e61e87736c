// Graphics-thread helpers: scoped blend, sRGB and render-target state, and
// effect parameter setters that skip a parameter the effect does not have.
#pragma once

#include <obs.h>

#include <cstdint>

namespace r417::gfx {

// Pushes the blend state and sets a blend function; pops it on leaving.
class ScopedBlend {
public:
	ScopedBlend(gs_blend_type src, gs_blend_type dst)
	{
		gs_blend_state_push();
		gs_blend_function(src, dst);
	}
	~ScopedBlend() { gs_blend_state_pop(); }
	ScopedBlend(const ScopedBlend &) = delete;
	ScopedBlend &operator=(const ScopedBlend &) = delete;
};

// Turns linear sRGB and the framebuffer's sRGB encoding off; puts both back
// on leaving or at restore(), whichever comes first.
class ScopedSrgbOff {
public:
	ScopedSrgbOff() : linear_(gs_get_linear_srgb()), framebuffer_(gs_framebuffer_srgb_enabled())
	{
		gs_set_linear_srgb(false);
		gs_enable_framebuffer_srgb(false);
	}
	~ScopedSrgbOff() { restore(); }
	void restore()
	{
		if (restored_)
			return;
		restored_ = true;
		gs_enable_framebuffer_srgb(framebuffer_);
		gs_set_linear_srgb(linear_);
	}
	ScopedSrgbOff(const ScopedSrgbOff &) = delete;
	ScopedSrgbOff &operator=(const ScopedSrgbOff &) = delete;

private:
	bool linear_;
	bool framebuffer_;
	bool restored_ = false;
};

// Whether a target begun by ScopedTarget is cleared first. A draw that
// replaces every pixel (blend one, zero over the whole target) needs no clear.
enum class TargetClear { kClear, kKeep };

// Resets the target and begins it at width x height in `space`, cleared to
// transparent black (unless kKeep) under an orthographic projection of
// orthoWidth x orthoHeight (the target's size unless given); ends it on
// leaving. Drawing goes ahead only when ok().
class ScopedTarget {
public:
	ScopedTarget(gs_texrender_t *target, uint32_t width, uint32_t height, TargetClear clear = TargetClear::kClear)
		: ScopedTarget(target, width, height, float(width), float(height), clear)
	{
	}
	ScopedTarget(gs_texrender_t *target, uint32_t width, uint32_t height, float orthoWidth, float orthoHeight,
		     TargetClear clear = TargetClear::kClear, gs_color_space space = GS_CS_SRGB);
	~ScopedTarget()
	{
		if (began_)
			gs_texrender_end(target_);
	}
	bool ok() const { return began_; }
	ScopedTarget(const ScopedTarget &) = delete;
	ScopedTarget &operator=(const ScopedTarget &) = delete;

private:
	gs_texrender_t *target_;
	bool began_ = false;
};

// Runs the technique over a width x height sprite of `image` (null: the
// effect samples its own inputs); true when a pass ran.
bool drawSprite(gs_effect_t *effect, const char *technique, gs_texture_t *image, uint32_t width, uint32_t height);

// Each sets the named parameter when the effect has it and does nothing otherwise.
void setBool(gs_effect_t *effect, const char *name, bool value);
void setInt(gs_effect_t *effect, const char *name, int value);
void setFloat(gs_effect_t *effect, const char *name, float value);
void setVec2(gs_effect_t *effect, const char *name, float x, float y);
void setVec4(gs_effect_t *effect, const char *name, float x, float y, float z, float w);
void setTexture(gs_effect_t *effect, const char *name, gs_texture_t *texture);

} // namespace r417::gfx
