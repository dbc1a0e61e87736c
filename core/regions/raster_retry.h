// Retry timing shared by the raster workers: a failed job is posted again no
// earlier than half a second later.
#pragma once

#include <chrono>
#include <cstdint>

namespace r417 {

constexpr int64_t kRasterRetryDelayNs = 500000000;

inline int64_t steadyNowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		       std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

} // namespace r417
