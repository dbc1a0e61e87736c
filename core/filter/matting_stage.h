// One stage draw of the matting effect ("Initial", "Payload", "Hint",
// "Final"): its parameters, looked up once per effect, the values the filter
// binds before each stage, and the draw into the stage's target. The filter,
// the benchmarks and the tests draw stages through these.
#pragma once

#include "core/filter/matting_settings.h"

#include <obs.h>

#include <cstdint>

namespace r417 {

// The matting effect's parameters, in lookup order.
enum MattingParam {
	pImage = 0,
	pCleanPlate,
	pStageInitial,
	pStagePayload,
	pStageHint,
	pPixelSize,
	pPreviewMode,
	pLow,
	pHigh,
	pDesaturate,
	pGain,
	pSaturation,
	pUseKeyColor,
	pKeyColor,
	pSimilarity,
	pSoftness,
	pDespill,
	pEdgeAdjust,
	pCoreStability,
	pOutputImage,
	kMattingParamCount
};

struct MattingStageParams {
	gs_eparam_t *p[kMattingParamCount] = {};
};

// Looks every parameter up; false when the effect lacks any (the found ones
// are kept).
bool matting_stage_params_load(gs_effect_t *effect, MattingStageParams *params);

// The textures and the frame a stage reads.
struct MattingStageInputs {
	gs_texture_t *image = nullptr;       // the captured input
	gs_texture_t *clean_plate = nullptr; // the plate chosen for this frame
	gs_texture_t *initial = nullptr;
	gs_texture_t *payload = nullptr;
	gs_texture_t *hint = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	bool use_key_color = false;
};

// Sets the stage parameters from the frame's matting values (those the
// effect has).
void matting_stage_bind(const MattingStageParams &params, const MattingSettings &settings,
			const MattingStageInputs &inputs);

// Binds the parameters of one stage draw; runs with the target begun.
using MattingStageBindFn = void (*)(void *context);

// Draws the technique over width x height of `input` into target, without
// blending and without a clear (a stage's passes replace every pixel); bind
// (when given) runs once the target has begun. False when the target could not
// begin or the technique drew nothing.
bool matting_stage_draw(gs_effect_t *effect, gs_texrender_t *target, const char *technique, gs_texture_t *input,
			uint32_t width, uint32_t height, MattingStageBindFn bind = nullptr, void *context = nullptr);

} // namespace r417
