/*
 * Plain arithmetic on caller-owned pixels and numbers, with no shared state. A normalised point
 * becomes a clamped pixel, and the block around it is averaged; bad input yields a refusal or a
 * neutral value.
 */
#include "grade/grade_sampling.h"

#include <algorithm>
#include <cmath>

namespace gradeSampling {

bool frameSizeAccepted(uint32_t width, uint32_t height)
{
	return width >= 1 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

int pixelIndex(double t, int size)
{
	if (size < 1 || !std::isfinite(t))
		return 0;
	// The first clamp keeps the product small for huge t without changing the result. For t = 0.5
	// and size 1920, 959.5 rounds to 960.
	const double scaled = std::round(double(size - 1) * std::clamp(t, -1.0, 2.0));
	return int(std::clamp(scaled, 0.0, double(size - 1)));
}

bool averageAt(const uint8_t *rgba, int width, int height, int stride, double x, double y, float rgb[3])
{
	if (!rgba || !rgb || width < 1 || height < 1 || stride < width * 4 || !std::isfinite(x) || !std::isfinite(y))
		return false;
	const int cx = pixelIndex(x, width);
	const int cy = pixelIndex(y, height);
	double weight = 0.0, r = 0.0, g = 0.0, b = 0.0;
	for (int py = std::max(cy - 1, 0); py <= std::min(cy + 1, height - 1); ++py) {
		const uint8_t *row = rgba + size_t(py) * size_t(stride);
		for (int px = std::max(cx - 1, 0); px <= std::min(cx + 1, width - 1); ++px) {
			const uint8_t *p = row + size_t(px) * 4;
			if (p[3] < kMinSampleAlpha)
				continue;
			const double a = p[3] / 255.0;
			weight += a;
			r += a * p[0] / 255.0;
			g += a * p[1] / 255.0;
			b += a * p[2] / 255.0;
		}
	}
	if (weight <= 0.0)
		return false;
	// Dividing by the summed alpha gives a true mean: opaque red beside blue of alpha 51 weighs
	// 1.2, so red is 0.83 and blue 0.17.
	rgb[0] = float(r / weight);
	rgb[1] = float(g / weight);
	rgb[2] = float(b / weight);
	return true;
}

double zoomStep(double z, bool in)
{
	const double from = (std::isfinite(z) && z > 0.0) ? z : 1.0;
	return in ? from * kZoomStep : from / kZoomStep;
}

int zoomPercent(double z)
{
	if (!std::isfinite(z) || z <= 0.0)
		return 0;
	// The cap keeps the result at 100000000 or less, which fits an int.
	return int(std::lround(std::min(z, 1e6) * 100.0));
}

} // namespace gradeSampling
