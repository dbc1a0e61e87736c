// The lookup table of one of the composition's grades (background, pending
// background, overall). Update takes the grade's settings object from any
// thread; bind runs on the graphics thread before each "Grade" draw and never
// waits.
#pragma once

#include <obs.h>

namespace r417 {

struct composition08_lut;

// Null when it cannot be allocated.
composition08_lut *composition08_lut_create();
// Null does nothing.
void composition08_lut_destroy(composition08_lut *lut);
void composition08_lut_update(composition08_lut *lut, obs_data_t *grade_settings);
// Sets "grade08_active" and "grade08_lut" when the effect has them; a null
// table binds an inactive grade.
void composition08_lut_bind(composition08_lut *lut, gs_effect_t *effect);

} // namespace r417
