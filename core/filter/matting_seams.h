// What the matting filter calls in parts of the module that are built apart
// from it: the foreground grade, the composition, the safety regions and the
// matting settings panel. Each function here is a placeholder with the
// smallest behaviour the filter needs until the real part lands; swapping one
// in means forwarding the matching function below to it:
//   foreground grade  -> grade08_lut_worker_create / _update / grade08_lut_bind /
//                        _destroy, grade08_params_defaults, grade08_properties
//   composition       -> composition08_create / _update / _defaults / _tick /
//                        composition08_needs_ungraded / composition08_render / _destroy
//   safety regions    -> safety_region_create / _update / _defaults /
//                        safety_region_properties / safety_region_bind / _destroy
//   settings panel    -> openMattingSettingsFor / closeMattingSettingsFor
#pragma once

#include "core/composition/composition08.h"

#include <obs.h>

struct grade08_lut_worker;
namespace r417 {
struct safety_region_state;
}

namespace r417::seam {

using ForegroundGrade = ::grade08_lut_worker;
ForegroundGrade *gradeCreate();
void gradeDestroy(ForegroundGrade *grade);
void gradeUpdate(ForegroundGrade *grade, obs_data_t *settings);
// Sets "grade08_active" and "grade08_lut" (when the effect has them).
void gradeBind(ForegroundGrade *grade, gs_effect_t *effect);
void gradeDefaults(obs_data_t *settings);
// Appends the grading property group for the filter (null without a source).
void gradeProperties(obs_properties_t *parent, obs_source_t *filter);

using Composition = composition08_state;
Composition *compositionCreate(obs_source_t *filter);
void compositionDestroy(Composition *composition);
void compositionUpdate(Composition *composition, obs_data_t *settings);
void compositionDefaults(obs_data_t *settings);
bool compositionNeedsUngraded(Composition *composition);
// The filter's video_tick: host sources of the composition are made and let go here.
void compositionTick(Composition *composition);
// The texture to present for this frame.
gs_texture_t *compositionRender(Composition *composition, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
				uint32_t height);

using SafetyRegions = safety_region_state;
SafetyRegions *regionsCreate();
void regionsDestroy(SafetyRegions *regions);
void regionsUpdate(SafetyRegions *regions, obs_data_t *settings);
void regionsDefaults(obs_data_t *settings);
void regionsProperties(obs_properties_t *parent, obs_source_t *filter);
// Sets the region and extra key-colour parameters for a frame of this size.
void regionsBind(SafetyRegions *regions, gs_effect_t *effect, uint32_t width, uint32_t height);

void openMattingSettings(obs_source_t *filter);
void closeMattingSettings(obs_source_t *filter);

} // namespace r417::seam
