// The matting filter and the grade-only filter: one implementation, two types.
#pragma once

#include <obs-module.h>

namespace r417 {

extern const obs_source_info kMattingFilterInfo;   // r417_direct_filter_isolated_candidate
extern const obs_source_info kGradeOnlyFilterInfo; // r417_grade08_only

constexpr const char *kMattingFilterId = "r417_direct_filter_isolated_candidate";
constexpr const char *kGradeOnlyFilterId = "r417_grade08_only";

} // namespace r417
