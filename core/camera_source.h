// The composite camera source o_camera08.
#pragma once

#include <obs-module.h>

namespace r417 {

extern const obs_source_info kCameraSourceInfo;
constexpr const char *kCameraSourceId = "o_camera08";

} // namespace r417

// The camera's private input and matting filter, as new references the caller
// releases; an out pointer may be null (that reference is released at once).
// False for a null or removed source, a source of another type, or when the
// camera's "orv08_sources" proc does not answer.
bool camera08_query_sources(obs_source_t *camera, obs_source_t **input, obs_source_t **filter);

namespace r417 {

} // namespace r417
