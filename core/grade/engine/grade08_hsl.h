// HSL bands: eight fixed bands at fixed hue centres and up to eight custom bands
// (numbered 8 + j) that the user adds at any hue, and how they shift a colour.
#pragma once

#include "core/grade/engine/grade08_params.h"

// 8 + min(hsl_custom_count, 8); 8 for a negative count; 0 for null.
int grade08_hsl_band_count(const grade08_params *p);
// Centre of band i in turns; 0 for null or an index out of range.
float grade08_hsl_band_center(const grade08_params *p, int i);
// The custom band at that hue (an existing one within 1/60 turn, else a new one), or -1.
int grade08_hsl_add_band(grade08_params *p, float hue);
// Removes custom band i; false for a fixed band or an invalid index.
bool grade08_hsl_remove_band(grade08_params *p, int i);
// The custom band for a picked colour, after the record's basic steps; -1 for a
// grey or invalid colour.
int grade08_hsl_band_from_color(grade08_params *p, const float rgb[3]);
// Drops custom bands with a non-finite centre or within 1/60 turn of an earlier
// one, wraps centres, clamps values and zeroes the unused slots.
void grade08_hsl_normalize_custom(grade08_params *p);

namespace grade08_hsl {

// Offsets of hue (turns), saturation and lightness (fractions) for a colour of
// hue h: the fixed bands (when hsl_enabled), plus the custom bands (when `custom`;
// their centres must be normalised, as in a prepared evaluator).
void bandOffsets(const grade08_params *p, bool custom, float h, float *dh, float *ds, float *dl);

} // namespace grade08_hsl
