// Grades for the grading tests and benchmarks: the reset record, a basic-only
// grade, a heavy grade with every module active, random records built only
// through the grading operations, and the byte-wise match of two records.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <cstring>
#include <memory>
#include <random>

namespace grade08_samples {

inline bool sameRecord(const grade08_params &a, const grade08_params &b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

std::unique_ptr<grade08_params> resetGrade();
// Exposure, white balance, contrast and saturation.
std::unique_ptr<grade08_params> basicGrade();
// Every module active: basic values, eight fixed and four custom bands, Bezier
// tone curves with strengths, soft clip, all six cross curves, an edited 12 x 12
// web and both edited grids.
std::unique_ptr<grade08_params> heavyGrade();
// A record from a random sequence of edits.
std::unique_ptr<grade08_params> randomGrade(std::mt19937 &rng);

} // namespace grade08_samples
