// The host's camera capture source that the composite camera wraps, per platform.
#pragma once

namespace r417 {

struct CameraPlatform {
	const char *inputId;   // source type of the camera capture
	const char *deviceKey; // its setting (and property list) naming the device
};

#ifdef _WIN32
constexpr CameraPlatform kCameraPlatform{"dshow_input", "video_device_id"};
#else
constexpr CameraPlatform kCameraPlatform{"v4l2_input", "device_id"};
#endif

} // namespace r417
