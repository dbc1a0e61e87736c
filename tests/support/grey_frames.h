// An async video source of the tests, "r417_test_grey_frames": a flat grey
// (encoded 0.5) frame of its "format" (VIDEO_FORMAT_I420 or the 10-bit
// VIDEO_FORMAT_I010), "width" and "height" every tick, full range BT.709, as a
// camera sends frames.
#pragma once

#include "tests/support/obs_harness.h"

namespace testenv {

void registerGreyFramesSource();

// The largest distance of the pixel's red, green and blue from level; 256
// when the pixel is not opaque.
int greyDistance(const Image &image, uint32_t x, uint32_t y, int level);

} // namespace testenv
