// The matting filter's and the grade-only filter's property sheets, and what
// they read of a filter instance (the data pointer the host hands its
// callbacks; every call accepts null).
#pragma once

#include <obs-module.h>

#include <cstdint>

namespace r417 {

obs_properties_t *matting_get_properties(void *data);
obs_properties_t *grade_only_get_properties(void *data);

obs_source_t *matting_instance_source(void *data);
int64_t matting_instance_key_colour(void *data);
int32_t matting_instance_picker_status(void *data);

} // namespace r417
