/*
 * Begins render targets, runs sprite draws and sets effect parameters by name. A target's
 * constructor records whether the begin succeeded, and its destructor ends the target only then,
 * so callers check ok() before drawing.
 */
#include "core/host/gs_scoped.h"

namespace r417::gfx {

ScopedTarget::ScopedTarget(gs_texrender_t *target, uint32_t width, uint32_t height, float orthoWidth, float orthoHeight,
			   TargetClear clear, gs_color_space space)
	: target_(target)
{
	if (!target)
		return;
	// A texrender that has already been rendered refuses to begin again until it is reset.
	gs_texrender_reset(target);
	if (!gs_texrender_begin_with_color_space(target, width, height, space))
		return;
	// Set only after a successful begin, so a failed one is never paired with an end.
	began_ = true;
	if (clear == TargetClear::kClear) {
		vec4 transparent;
		vec4_zero(&transparent);
		gs_clear(GS_CLEAR_COLOR, &transparent, 0.0f, 0);
	}
	gs_ortho(0.0f, orthoWidth, 0.0f, orthoHeight, -100.0f, 100.0f);
}

bool drawSprite(gs_effect_t *effect, const char *technique, gs_texture_t *image, uint32_t width, uint32_t height)
{
	bool drawn = false;
	// gs_effect_loop opens each pass and closes the technique on the call that returns false;
	// leaving the loop early would keep the technique active.
	while (gs_effect_loop(effect, technique)) {
		gs_draw_sprite(image, 0, width, height);
		drawn = true;
	}
	return drawn;
}

void setBool(gs_effect_t *effect, const char *name, bool value)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name))
		gs_effect_set_bool(p, value);
}

void setInt(gs_effect_t *effect, const char *name, int value)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name))
		gs_effect_set_int(p, value);
}

void setFloat(gs_effect_t *effect, const char *name, float value)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name))
		gs_effect_set_float(p, value);
}

void setVec2(gs_effect_t *effect, const char *name, float x, float y)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name)) {
		vec2 v;
		vec2_set(&v, x, y);
		gs_effect_set_vec2(p, &v);
	}
}

void setVec4(gs_effect_t *effect, const char *name, float x, float y, float z, float w)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name)) {
		vec4 v;
		vec4_set(&v, x, y, z, w);
		gs_effect_set_vec4(p, &v);
	}
}

void setTexture(gs_effect_t *effect, const char *name, gs_texture_t *texture)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, name))
		gs_effect_set_texture(p, texture);
}

} // namespace r417::gfx
