// The composite camera source o_camera08.
#pragma once

#include <obs-module.h>

namespace r417 {

extern const obs_source_info kCameraSourceInfo;
constexpr const char *kCameraSourceId = "o_camera08";

} // namespace r417
