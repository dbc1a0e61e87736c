// A grade in a host settings object, under the keys that begin with "grade08_":
// registering the defaults, reading (forgiving: every value clamped, a missing or
// non-finite value falls back on its own, a malformed array is ignored whole) and
// writing (every key the reader reads, so a record made by the grading operations
// reads back byte for byte).
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <obs.h>

#include <cstddef>

void grade08_params_defaults(obs_data_t *settings);
// Resets `out`, then fills it from the settings; never fails.
void grade08_params_read(obs_data_t *settings, grade08_params *out);
// Writes every key as a user value, from a copy of `p` with its custom bands normalised.
void grade08_params_write(obs_data_t *settings, const grade08_params *p);
// One curve and its "<key>_bezier" flag; an invalid stored curve leaves `curve` untouched.
void grade08_curve_read(obs_data_t *settings, const char *key, grade08_curve *curve, bool periodic);
void grade08_curve_write(obs_data_t *settings, const char *key, const grade08_curve *curve, bool periodic);
// "grade08_<base><index>" into buf.
void grade08_param_key(char *buf, size_t size, const char *base, int index);
