// Colour functions shared by every grading stage: sRGB transfer, luma, HSV, and
// the basic steps of the grade (exposure and white balance, contrast, saturation).
#pragma once

#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_params.h"

#include <cmath>

namespace grade08_color {

inline float srgbDecode(float v)
{
	return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

inline float srgbEncode(float v)
{
	return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

inline float luma(float r, float g, float b)
{
	return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

inline float luma(const float rgb[3])
{
	return luma(rgb[0], rgb[1], rgb[2]);
}

inline void rgbToHsv(const float rgb[3], float *h, float *s, float *v)
{
	const float r = rgb[0], g = rgb[1], b = rgb[2];
	const float mx = grade08_math::maxf(r, grade08_math::maxf(g, b));
	const float mn = grade08_math::minf(r, grade08_math::minf(g, b));
	const float c = mx - mn;
	*v = mx;
	*s = mx > 0.f ? c / mx : 0.f;
	// The sector of the largest channel, chosen without branches.
	const bool red = mx == r, green = !red && mx == g;
	const float numerator = red ? g - b : (green ? b - r : r - g);
	const float offset = red ? 0.f : (green ? 2.f : 4.f);
	const float hue = grade08_math::wrap((numerator / c + offset) / 6.f);
	*h = c >= 1e-8f ? hue : 0.f;
}

inline void hsvToRgb(float h, float s, float v, float rgb[3])
{
	if (!std::isfinite(h))
		h = 0.f;
	const float h6 = 6.f * (h - grade08_math::floorf(h));
	const float ip = grade08_math::floorf(h6);
	const float f = h6 - ip;
	int sector = static_cast<int>(ip) % 6;
	if (sector < 0)
		sector += 6;
	// v, t, p, q picked per sector from a table rather than by branches.
	const float values[4] = {v, v * (1.f - (1.f - f) * s), v * (1.f - s), v * (1.f - f * s)};
	static constexpr unsigned char kPick[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
	rgb[0] = values[kPick[sector][0]];
	rgb[1] = values[kPick[sector][1]];
	rgb[2] = values[kPick[sector][2]];
}

// Gains of the basic module, worked out once per record.
struct BasicGains {
	bool linear;      // exposure, temperature or tint is not 0
	float exposure;   // 2^exposure
	float balance[3]; // 2^(temperature/100), 2^(-tint/100), 2^(-temperature/100)
	float contrast;   // 2^(contrast/50)
	float saturation; // 1 + saturation/100
};

inline BasicGains basicGains(const grade08_params *p)
{
	auto value = [](float v) {
		return std::isfinite(v) ? v : 0.f;
	};
	const float exposure = value(p->exposure), temperature = value(p->temperature), tint = value(p->tint);
	BasicGains g;
	g.linear = p->exposure != 0.f || p->temperature != 0.f || p->tint != 0.f;
	g.exposure = std::exp2(exposure);
	g.balance[0] = std::exp2(temperature / 100.f);
	g.balance[1] = std::exp2(-tint / 100.f);
	g.balance[2] = std::exp2(-temperature / 100.f);
	g.contrast = std::exp2(value(p->contrast) / 50.f);
	g.saturation = 1.f + value(p->saturation) / 100.f;
	return g;
}

// Steps 1 to 3 for one channel: non-finite to 0, exposure and white balance in
// linear light, contrast.
inline float basicChannel(const BasicGains &g, int channel, float v)
{
	if (!std::isfinite(v))
		v = 0.f;
	if (g.linear) {
		float lin = srgbDecode(v) * g.exposure * g.balance[channel];
		v = srgbEncode(lin > 0.f ? lin : 0.f);
	}
	return grade08_math::clamp01((v - 0.5f) * g.contrast + 0.5f);
}

// Step 4: saturation around the luma; every channel ends in 0..1.
inline void basicSaturation(const BasicGains &g, float rgb[3])
{
	const float y = luma(rgb);
	for (int c = 0; c < 3; ++c)
		rgb[c] = grade08_math::clamp01((rgb[c] - y) * g.saturation + y);
}

inline void basicSteps(const BasicGains &g, const float in[3], float out[3])
{
	for (int c = 0; c < 3; ++c)
		out[c] = basicChannel(g, c, in[c]);
	basicSaturation(g, out);
}

} // namespace grade08_color
