// Tone and cross curves: evaluation, point and handle editing, the neutral tests,
// the per-channel soft clip and the resets of the curves module.
//
// Tone curves map a channel value to a new value; cross curves map hue, luma or
// saturation to a factor whose neutral value is 0.5. Periodic curves (the three
// hue-driven cross curves) take x in turns and wrap from the last point to the
// first + 1. A curve is smooth (monotone cubic through its points) or Bezier
// (cubic segments with a handle on each side of each point). In smooth mode a
// curve's handles carry no meaning and are kept zero, so that a curve reads back
// from the settings byte for byte as it was written.
//
// Every editing operation validates its input and either does its whole job or
// changes nothing and reports failure.
#pragma once

#include "core/grade/engine/grade08_params.h"

// Tone curve value at x; a count outside 2..12 or a non-finite x returns x.
float grade08_curve_eval(const grade08_curve *c, float x);
// Cross curve value at x; 0.5 for a null curve, a non-finite x, a count outside
// 0..12 or too few points.
float grade08_cross_curve_eval(const grade08_curve *c, float x, bool periodic);
// x + (curve(x) - x) * strength, strength clamped to 0..1 (not finite: 1).
float grade08_curve_apply(const grade08_curve *c, float x, float strength);

// Index of the new point, or -1 (full curve, non-finite input, too close to a point).
int grade08_curve_insert_point(grade08_curve *c, float x, float y, bool periodic);
bool grade08_curve_move_point(grade08_curve *c, int i, float x, float y, bool periodic);
// Moves the in (true) or out handle of point i; Bezier mode only.
bool grade08_curve_move_handle(grade08_curve *c, int i, bool in, float x, float y, bool periodic);
bool grade08_curve_remove_point(grade08_curve *c, int i, bool periodic);
// Switching on from smooth mode derives the handles from the smooth curve.
void grade08_curve_set_bezier(grade08_curve *c, bool on, bool periodic);
// The curve changes nothing: the identity for a tone curve, 0.5 everywhere for a cross curve.
bool grade08_curve_is_neutral(const grade08_curve *c, bool cross, bool periodic);

// Tone curves to (0, 0)-(1, 1), strengths 1, soft clip reset; cross curves untouched.
void grade08_curves_reset(grade08_params *p);
// Soft clips to low 0, high 1, no softness; soft_clip_link on.
void grade08_soft_clip_reset(grade08_params *p);
bool grade08_soft_clip_active(const grade08_soft_clip *s);
float grade08_soft_clip_apply(const grade08_soft_clip *s, float v);
