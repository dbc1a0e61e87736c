/*
 * Looks up the effect's parameters once, sets them for a pass and draws that pass into a render
 * target. matting_stage_params_load fills a table of handles, and matting_stage_bind writes
 * settings and textures through it. matting_stage_draw sets up blending and target, then calls
 * back to its caller to bind before it draws. The effect and graphics calls need the OBS graphics
 * context to be current.
 */
#include "core/filter/matting_stage.h"

#include "core/host/gs_scoped.h"

namespace r417 {
namespace {

// Entry i names the parameter kept in params->p[i], so this order must match the indices that
// matting_stage_bind uses; swapping two names would send values to the wrong parameters.
const char *const kParamNames[kMattingParamCount] = {
	"image",
	"clean_plate",
	"stage_initial",
	"stage_payload",
	"stage_hint",
	"pixel_size",
	"preview_mode",
	"low_threshold",
	"high_threshold",
	"desaturate_enabled",
	"output_gain",
	"output_saturation",
	"use_key_color",
	"key_color",
	"key_similarity",
	"key_softness",
	"despill_strength",
	"edge_adjustment",
	"core_stability_enabled",
	"output_image",
};

} // namespace

bool matting_stage_params_load(gs_effect_t *effect, MattingStageParams *params)
{
	if (!effect || !params)
		return false;
	bool ok = true;
	// Goes on after a missing name so that every slot is written, with null for the missing ones.
	// The setters below skip null handles.
	for (int p = 0; p < kMattingParamCount; ++p) {
		params->p[p] = gs_effect_get_param_by_name(effect, kParamNames[p]);
		ok = ok && params->p[p];
	}
	return ok;
}

namespace {

void setTexture(gs_eparam_t *p, gs_texture_t *t)
{
	if (p)
		gs_effect_set_texture(p, t);
}
void setInt(gs_eparam_t *p, int v)
{
	if (p)
		gs_effect_set_int(p, v);
}
void setFloat(gs_eparam_t *p, float v)
{
	if (p)
		gs_effect_set_float(p, v);
}

} // namespace

void matting_stage_bind(const MattingStageParams &params, const MattingSettings &s, const MattingStageInputs &in)
{
	gs_eparam_t *const *p = params.p;
	setTexture(p[pImage], in.image);
	setTexture(p[pCleanPlate], in.clean_plate);
	setTexture(p[pStageInitial], in.initial);
	setTexture(p[pStagePayload], in.payload);
	setTexture(p[pStageHint], in.hint);
	if (p[pPixelSize]) {
		vec2 pixel;
		// The size of one pixel in texture coordinates: 1920 x 1080 gives about 0.00052 and
		// 0.00093. Width and height must not be zero.
		vec2_set(&pixel, 1.0f / float(in.width), 1.0f / float(in.height));
		gs_effect_set_vec2(p[pPixelSize], &pixel);
	}
	setInt(p[pPreviewMode], s.preview_mode);
	setFloat(p[pLow], s.low);
	setFloat(p[pHigh], s.high);
	setInt(p[pDesaturate], s.desaturate ? 1 : 0);
	setFloat(p[pGain], s.gain);
	setFloat(p[pSaturation], s.saturation);
	// Comes from the stage inputs and not from background_mode, so the caller decides whether the
	// key colour applies to this draw.
	setInt(p[pUseKeyColor], in.use_key_color ? 1 : 0);
	if (p[pKeyColor]) {
		vec4 key;
		vec4_set(&key, s.key_rgba[0], s.key_rgba[1], s.key_rgba[2], s.key_rgba[3]);
		gs_effect_set_vec4(p[pKeyColor], &key);
	}
	setFloat(p[pSimilarity], s.similarity);
	setFloat(p[pSoftness], s.softness);
	setFloat(p[pDespill], s.despill);
	setFloat(p[pEdgeAdjust], s.edge_adjust);
	setInt(p[pCoreStability], s.core_stability ? 1 : 0);
}

bool matting_stage_draw(gs_effect_t *effect, gs_texrender_t *target, const char *technique, gs_texture_t *input,
			uint32_t width, uint32_t height, MattingStageBindFn bind, void *context)
{
	gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_ZERO);
	bool drawn = false;
	{
		// No clear: the passes of every stage together cover every pixel, each
		// replacing what was there (blend one, zero).
		gfx::ScopedTarget scope(target, width, height, gfx::TargetClear::kKeep);
		if (!scope.ok())
			return false;
		// Runs once the target is active and right before the sprite is drawn, so the values it
		// sets are the ones this pass uses.
		if (bind)
			bind(context);
		drawn = gfx::drawSprite(effect, technique, input, width, height);
	}
	// The target's scope has closed by now, so the texture is asked for only after rendering into
	// it has ended.
	return drawn && gs_texrender_get_texture(target) != nullptr;
}

} // namespace r417
