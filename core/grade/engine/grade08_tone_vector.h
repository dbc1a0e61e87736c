// The tone curves of stage D for many values of one channel: the master curve,
// then the channel's own curve, each with its strength (the soft clip is not
// part of it). With AVX2 (checked at run time) four values go through a curve at
// a time; the results equal the scalar grade08_prepared::toneStep chain bit for
// bit, since both do the same IEEE operations in the same order.
#pragma once

#include <cstddef>

struct grade08_evaluator;

namespace grade08_tone_vector {

// The CPU and the operating system support AVX2 (false on other architectures).
bool cpuHasAvx2();

// out[i] = toneStep(channel curve, toneStep(master, in[i])) for channel 0..2 of a
// prepared evaluator; vector: use AVX2 when the CPU has it. `in` and `out` may be
// the same array.
void applyCurves(const grade08_evaluator *e, int channel, const float *in, float *out, size_t n, bool vector);

// One curve on its own (tone curve 0..3), for the tests.
void applyCurve(const grade08_evaluator *e, int curve, const float *in, float *out, size_t n, bool vector);

} // namespace grade08_tone_vector
