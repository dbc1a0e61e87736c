// The composite camera source o_camera08.
#pragma once

#include <obs-module.h>

namespace r417 {

extern const obs_source_info kCameraSourceInfo;
constexpr const char *kCameraSourceId = "o_camera08";

// Names of the camera's private sources.
constexpr const char *kCameraFilterName = "Orvane · 内置抠像调色";
constexpr const char *kCameraInputName = "Orvane · 摄像头输入";
constexpr const char *kVideoInputName = "Orvane · 视频输入";

} // namespace r417

// The camera's private input and matting filter, as new references the caller
// releases; an out pointer may be null (that reference is released at once).
// False for a null or removed source, a source of another type, or when the
// camera's "orv08_sources" proc does not answer.
bool camera08_query_sources(obs_source_t *camera, obs_source_t **input, obs_source_t **filter);

// The camera a matting filter works for, as a new reference: the composite
// camera whose own filter it is, else the public source it is attached to;
// null when there is none.
obs_source_t *camera08_camera_of_filter(obs_source_t *filter);

namespace r417 {

// Copies one audio frame (AUDIO_OUTPUT_FRAMES samples per channel) of every
// mix selected in `mixers` and every channel below `channels`, wherever both
// buffers exist.
void camera08_copy_audio(const obs_source_audio_mix &from, obs_source_audio_mix *to, uint32_t mixers, size_t channels);

} // namespace r417
