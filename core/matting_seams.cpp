// Placeholders: see matting_seams.h for what each one stands for.
#include "core/matting_seams.h"

#include <obs-module.h>

#include <initializer_list>
#include <new>

namespace r417::seam {

// ---- Foreground grade: no grade yet; the effect sees an inactive one. --------
struct ForegroundGrade {
	int unused = 0;
};

ForegroundGrade *gradeCreate()
{
	// Gives null rather than throwing when memory runs out. That does no harm here: gradeBind
	// never touches the object and gradeDestroy accepts null.
	return new (std::nothrow) ForegroundGrade;
}

void gradeDestroy(ForegroundGrade *grade)
{
	delete grade;
}

void gradeUpdate(ForegroundGrade *, obs_data_t *) {}

void gradeBind(ForegroundGrade *, gs_effect_t *effect)
{
	// The lookup gives null for an effect that lacks the parameter, and the set is then skipped,
	// so effects without a grade can be bound too.
	if (gs_eparam_t *active = gs_effect_get_param_by_name(effect, "grade08_active"))
		gs_effect_set_bool(active, false);
	// The table is cleared along with the flag, so no earlier texture is referenced through this
	// parameter.
	if (gs_eparam_t *lut = gs_effect_get_param_by_name(effect, "grade08_lut"))
		gs_effect_set_texture(lut, nullptr);
}

// Writes no defaults, so no grade key appears in the settings from here.
void gradeDefaults(obs_data_t *) {}

void gradeProperties(obs_properties_t *, obs_source_t *) {}

// ---- Composition: composition08. -------------------------------------------------
Composition *compositionCreate(obs_source_t *filter)
{
	return composition08_create(filter);
}

void compositionDestroy(Composition *composition)
{
	// Ends the lifetime begun by compositionCreate; the object belongs to composition08 and must
	// not be deleted directly.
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

bool compositionNeedsUngraded(Composition *composition)
{
	return composition08_needs_ungraded(composition);
}

gs_texture_t *compositionRender(Composition *composition, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
				uint32_t height)
{
	// Textures and sizes are passed on unchecked, and the result is returned without taking a
	// reference to it.
	return composition08_render(composition, final, ungraded, width, height);
}

// ---- Safety regions: none; the effect is told that regions are off. ---------
struct SafetyRegions {
	int unused = 0;
};

SafetyRegions *regionsCreate()
{
	// Null on allocation failure, as in gradeCreate; regionsBind works the same with or without an
	// object.
	return new (std::nothrow) SafetyRegions;
}

void regionsDestroy(SafetyRegions *regions)
{
	delete regions;
}

void regionsUpdate(SafetyRegions *, obs_data_t *) {}

void regionsDefaults(obs_data_t *) {}

void regionsProperties(obs_properties_t *, obs_source_t *) {}

void regionsBind(SafetyRegions *, gs_effect_t *effect, uint32_t, uint32_t)
{
	// The switches and the count are all written as integers. libobs stores a bool parameter as an
	// int as well, so 0 also reads as false if the effect declares one of them bool.
	for (const char *name : {"region13_keep_original", "region08_invert", "gkey09_count", "region08_enabled"})
		if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, name))
			gs_effect_set_int(param, 0);
}

// ---- Matting settings panel: not built yet. -----------------------------------
void openMattingSettings(obs_source_t *) {}

// The open call above creates no panel, so there is none to close for any filter.
void closeMattingSettings(obs_source_t *) {}

} // namespace r417::seam
