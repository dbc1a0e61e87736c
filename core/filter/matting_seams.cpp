// Placeholders: see matting_seams.h for what each one stands for.
#include "core/filter/matting_seams.h"

#include "core/host/effect_vec4_array.h"
#include "core/grade/grade08_lut_worker.h"
#include "core/grade/grade08_properties.h"
#include "core/grade/grade08_settings.h"
#include "core/regions/safety_region_settings.h"
#include "core/regions/safety_region_state.h"
#include "workspace/matting_settings_registry.h"

#include <obs-module.h>

#include <initializer_list>
#include <new>

namespace r417::seam {

// ---- Foreground grade: the lookup-table worker. --------------------------------
ForegroundGrade *gradeCreate()
{
	// The handle returned here is what the update and bind calls below take, and it has to end in
	// gradeDestroy.
	return grade08_lut_worker_create();
}

void gradeDestroy(ForegroundGrade *grade)
{
	grade08_lut_worker_destroy(grade);
}

void gradeUpdate(ForegroundGrade *grade, obs_data_t *settings)
{
	grade08_lut_worker_update(grade, settings);
}

// Binding is separate from gradeUpdate: the settings go to the worker there, while the effect's
// parameters are set here, so this belongs before the draw that uses the effect.
void gradeBind(ForegroundGrade *grade, gs_effect_t *effect)
{
	grade08_lut_bind(grade, effect);
}

void gradeDefaults(obs_data_t *settings)
{
	grade08_params_defaults(settings);
}

// Reaches the same grade08_properties that both property sheets call directly, so a change to that
// group shows in all of them.
void gradeProperties(obs_properties_t *parent, obs_source_t *filter)
{
	grade08_properties(parent, filter);
}

// ---- Composition: composition08. -------------------------------------------------
Composition *compositionCreate(obs_source_t *filter)
{
	return composition08_create(filter);
}

void compositionDestroy(Composition *composition)
{
	composition08_destroy(composition);
}

void compositionUpdate(Composition *composition, obs_data_t *settings)
{
	composition08_update(composition, settings);
}

void compositionDefaults(obs_data_t *settings)
{
	composition08_defaults(settings);
}

// Concerns the ungraded texture that compositionRender takes beside the final one, so it is worth
// asking before the textures for a frame are drawn.
bool compositionNeedsUngraded(Composition *composition)
{
	return composition08_needs_ungraded(composition);
}

void compositionTick(Composition *composition)
{
	composition08_tick(composition);
}

// The texture returned, not necessarily the final one passed in, is what should be presented.
gs_texture_t *compositionRender(Composition *composition, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
				uint32_t height)
{
	return composition08_render(composition, final, ungraded, width, height);
}

// ---- Safety regions and key regions. ------------------------------------------
namespace {
// The effect declares its float4 arrays one element per parameter (see
// effect_vec4_array.h); the raw blocks go through that binder.
void setVec4Block(gs_effect_t *effect, const char *name, const void *data, size_t size)
{
	// The size is in bytes and one float4 takes 16, so a block of 128 bytes sets 8 elements. The
	// division rounds down: 40 bytes would set 2 elements and leave the last 8 bytes out. The data
	// must be tightly packed floats.
	effectSetVec4Array(effect, name, static_cast<const float *>(data), size / (4 * sizeof(float)));
}
} // namespace

SafetyRegions *regionsCreate()
{
	return safety_region_create();
}

void regionsDestroy(SafetyRegions *regions)
{
	safety_region_destroy(regions);
}

void regionsUpdate(SafetyRegions *regions, obs_data_t *settings)
{
	safety_region_update(regions, settings);
}

void regionsDefaults(obs_data_t *settings)
{
	safety_region_defaults(settings);
}

void regionsProperties(obs_properties_t *parent, obs_source_t *filter)
{
	safety_region_properties(parent, filter);
}

void regionsBind(SafetyRegions *regions, gs_effect_t *effect, uint32_t width, uint32_t height)
{
	// Passing setVec4Block as a callback leaves the choice of blocks and parameter names to the
	// region code, while the way they are uploaded stays here.
	safety_region_bind(regions, effect, width, height, setVec4Block);
}

// ---- Matting settings panel. ----------------------------------------------------
void openMattingSettings(obs_source_t *filter)
{
	// The same call as the open button of the property sheet makes, so both routes lead to one
	// panel.
	openMattingSettingsFor(filter);
}

void closeMattingSettings(obs_source_t *filter)
{
	closeMattingSettingsFor(filter);
}

} // namespace r417::seam
