/*
 * Keeps the custom hue bands packed and at least a merge distance apart, and turns fixed and
 * custom bands into one hue, saturation and lightness offset per colour. Both kinds share the hue,
 * sat and lum arrays: fixed bands come first, and custom slot j sits at GRADE08_FIXED_BANDS + j.
 * Picking a colour leads to a hue and then to the add step, which normalises the list before
 * searching it, so an add can renumber existing custom bands. The offsets are computed without
 * changing the record.
 */
#include "core/grade/engine/grade08_hsl.h"

#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_curve_math.h"

#include <cmath>

using namespace grade08_math;

namespace {

constexpr float kMergeDistance = 1.f / 60.f; // custom bands closer than this are one band
constexpr float kCustomReach = 1.f / 12.f;   // a custom band reaches 30 degrees to each side

float clampedValue(float v, float limit)
{
	return std::isfinite(v) ? clampf(v, -limit, limit) : 0.f;
}

int customCount(const grade08_params *p)
{
	// The stored count is clamped at each read, so loops over it stay inside the arrays: -3 reads
	// as 0 and 20 as 8.
	return p->hsl_custom_count < 0
		       ? 0
		       : (p->hsl_custom_count > GRADE08_CUSTOM_BANDS ? GRADE08_CUSTOM_BANDS : p->hsl_custom_count);
}

void clearCustomSlot(grade08_params *p, int j)
{
	p->hsl_custom_center[j] = 0.f;
	p->hue[GRADE08_FIXED_BANDS + j] = 0.f;
	p->sat[GRADE08_FIXED_BANDS + j] = 0.f;
	p->lum[GRADE08_FIXED_BANDS + j] = 0.f;
}

} // namespace

const float grade08_fixed_band_center[GRADE08_FIXED_BANDS] = {0.f,  1.f / 12.f, 1.f / 6.f, 1.f / 3.f,
							      0.5f, 7.f / 12.f, 0.75f,     5.f / 6.f};

int grade08_hsl_band_count(const grade08_params *p)
{
	if (!p)
		return 0;
	return GRADE08_FIXED_BANDS + customCount(p);
}

float grade08_hsl_band_center(const grade08_params *p, int i)
{
	if (!p || i < 0 || i >= grade08_hsl_band_count(p))
		return 0.f;
	if (i < GRADE08_FIXED_BANDS)
		return grade08_fixed_band_center[i];
	return wrap(p->hsl_custom_center[i - GRADE08_FIXED_BANDS]);
}

void grade08_hsl_normalize_custom(grade08_params *p)
{
	if (!p)
		return;
	const int n = customCount(p);
	// kept is the next slot to write and never passes j, so the list is compacted in place without
	// overwriting unread bands.
	int kept = 0;
	for (int j = 0; j < n; ++j) {
		const float centre = p->hsl_custom_center[j];
		if (!std::isfinite(centre))
			continue;
		const float c = wrap(centre);
		bool near = false;
		// Only bands already kept are compared. Centres 0.10, 0.11 and 0.12 leave 0.10 and 0.12:
		// the middle one is 0.01 from the first and is dropped, while 0.12 is 0.02 from it.
		for (int k = 0; k < kept && !near; ++k)
			near = periodicDistance(c, p->hsl_custom_center[k]) <= kMergeDistance;
		if (near)
			continue;
		const int from = GRADE08_FIXED_BANDS + j, to = GRADE08_FIXED_BANDS + kept;
		const float hue = clampedValue(p->hue[from], 60.f);
		const float sat = clampedValue(p->sat[from], 100.f);
		const float lum = clampedValue(p->lum[from], 100.f);
		p->hsl_custom_center[kept] = c;
		p->hue[to] = hue;
		p->sat[to] = sat;
		p->lum[to] = lum;
		++kept;
	}
	p->hsl_custom_count = kept;
	// Stale values in unused slots would make two records with the same bands differ in a bytewise
	// comparison.
	for (int j = kept; j < GRADE08_CUSTOM_BANDS; ++j)
		clearCustomSlot(p, j);
}

int grade08_hsl_add_band(grade08_params *p, float hue)
{
	if (!p || !std::isfinite(hue))
		return -1;
	grade08_hsl_normalize_custom(p);
	const float h = wrap(hue);
	int best = -1;
	float bestDistance = 0.f;
	for (int j = 0; j < p->hsl_custom_count; ++j) {
		const float d = periodicDistance(h, p->hsl_custom_center[j]);
		// The nearest band wins, and on equal distances the later one.
		if (d <= kMergeDistance && (best < 0 || d <= bestDistance)) {
			best = j;
			bestDistance = d;
		}
	}
	if (best >= 0)
		return GRADE08_FIXED_BANDS + best;
	// A full list refuses only a new hue, since a match has already been returned.
	if (p->hsl_custom_count >= GRADE08_CUSTOM_BANDS)
		return -1;
	const int j = p->hsl_custom_count++;
	clearCustomSlot(p, j);
	p->hsl_custom_center[j] = h;
	return GRADE08_FIXED_BANDS + j;
}

bool grade08_hsl_remove_band(grade08_params *p, int i)
{
	if (!p || i < GRADE08_FIXED_BANDS || i >= grade08_hsl_band_count(p))
		return false;
	const int n = customCount(p);
	// With three custom bands, removing index 9 moves slot 2 into slot 1, then clears slot 2. For
	// the last band the loop does nothing.
	for (int j = i - GRADE08_FIXED_BANDS; j + 1 < n; ++j) {
		p->hsl_custom_center[j] = p->hsl_custom_center[j + 1];
		p->hue[GRADE08_FIXED_BANDS + j] = p->hue[GRADE08_FIXED_BANDS + j + 1];
		p->sat[GRADE08_FIXED_BANDS + j] = p->sat[GRADE08_FIXED_BANDS + j + 1];
		p->lum[GRADE08_FIXED_BANDS + j] = p->lum[GRADE08_FIXED_BANDS + j + 1];
	}
	p->hsl_custom_count = n - 1;
	clearCustomSlot(p, n - 1);
	return true;
}

int grade08_hsl_band_from_color(grade08_params *p, const float rgb[3])
{
	if (!p || !rgb)
		return -1;
	for (int c = 0; c < 3; ++c)
		if (!std::isfinite(rgb[c]))
			return -1;
	const float basics[] = {p->exposure, p->temperature, p->tint, p->contrast, p->saturation};
	for (float v : basics)
		if (!std::isfinite(v))
			return -1;
	float graded[3];
	grade08_color::basicSteps(grade08_color::basicGains(p), rgb, graded);
	float h = 0.f, s = 0.f, v = 0.f;
	grade08_color::rgbToHsv(graded, &h, &s, &v);
	// A nearly grey colour has no steady hue to attach a band to.
	if (!std::isfinite(h) || !std::isfinite(s) || s < 0.01f)
		return -1;
	return grade08_hsl_add_band(p, h);
}

namespace grade08_hsl {

void bandOffsets(const grade08_params *p, bool custom, float h, float *dh, float *ds, float *dl)
{
	h = wrap(h);
	float oh = 0.f, os = 0.f, ol = 0.f;
	if (p->hsl_enabled) {
		// The first band whose upper neighbour is not below h, counted without branches.
		int b = 0;
		for (int k = 1; k < GRADE08_FIXED_BANDS; ++k)
			b += !(h <= grade08_fixed_band_center[k]);
		const float c0 = grade08_fixed_band_center[b];
		// Above the last centre the upper neighbour is band 0, placed at 1. For h = 0.9, b is 7, j
		// is 0 and the position between them is (0.9 - 5/6) / (1/6) = 0.4.
		const float c1 = b + 1 < GRADE08_FIXED_BANDS ? grade08_fixed_band_center[b + 1] : 1.f;
		const float w = smoothstep((h - c0) / (c1 - c0));
		const int j = (b + 1) % GRADE08_FIXED_BANDS;
		oh = ((1.f - w) * p->hue[b] + w * p->hue[j]) / 360.f;
		os = ((1.f - w) * p->sat[b] + w * p->sat[j]) / 100.f;
		ol = ((1.f - w) * p->lum[b] + w * p->lum[j]) / 100.f;
	}
	if (custom) {
		const int n = customCount(p);
		for (int k = 0; k < n; ++k) {
			const int band = GRADE08_FIXED_BANDS + k;
			if (p->hue[band] == 0.f && p->sat[band] == 0.f && p->lum[band] == 0.f)
				continue;
			// Custom weights are not normalised, so overlapping bands add up, on top of the fixed
			// ones. A colour 15 degrees from a centre gets w = 0.5.
			const float w = clamp01(1.f - unitDistance(h, p->hsl_custom_center[k]) / kCustomReach);
			const float ws = smoothstep(w);
			// A band out of reach (ws = 0) adds zeros.
			oh += ws * p->hue[band] / 360.f;
			os += ws * p->sat[band] / 100.f;
			ol += ws * p->lum[band] / 100.f;
		}
	}
	*dh = oh;
	*ds = os;
	*dl = ol;
}

} // namespace grade08_hsl
