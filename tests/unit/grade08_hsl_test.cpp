/*
 * Checks the hue bands of a grade: eight fixed ones and up to eight custom ones behind them in the
 * same index space, so custom band j keeps its offsets at index 8 + j of the hue, sat and lum
 * arrays. Hues and centres are in turns, while the stored hue offsets are in degrees. The first
 * tests cover the bookkeeping of custom bands: adding, merging, normalising, removing and picking
 * from a colour. The last two measure what the bands do to a colour, through the band function
 * itself or the whole colour evaluation.
 */
#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

// ASSERT macros need a void function; a failure ends this helper but not the test that called it.
void addBands(grade08_params *p, std::initializer_list<float> centres)
{
	for (float c : centres)
		ASSERT_GE(grade08_hsl_add_band(p, c), 0) << c;
}

// Hue (turns) of a colour after stage A of the grade.
float gradedHue(const grade08_params &p, float hue)
{
	// Saturation 0.8 and value 0.7 keep the input away from grey and from white, so its hue is
	// well defined.
	float rgb[3], out[3];
	grade08_color::hsvToRgb(hue, 0.8f, 0.7f, rgb);
	grade08_eval_color(&p, rgb, out);
	float h, s, v;
	grade08_color::rgbToHsv(out, &h, &s, &v);
	return h;
}

float hueShiftDegrees(const grade08_params &p, float hue)
{
	float d = gradedHue(p, hue) - hue;
	// Dropping the nearest whole turn leaves the shorter way round: from 0.98 to 0.02 the
	// difference is -0.96, which becomes 0.04 turn, or 14.4 degrees.
	d -= std::round(d);
	return d * 360.f;
}

} // namespace

TEST(Grade08Hsl, CountAndCentres)
{
	auto p = resetRecord();
	EXPECT_EQ(grade08_hsl_band_count(nullptr), 0);
	// A count outside 0..8 is read as the nearer limit: -3 gives 8 + 0 bands and 12 gives 8 + 8.
	p->hsl_custom_count = -3;
	EXPECT_EQ(grade08_hsl_band_count(p.get()), 8);
	p->hsl_custom_count = 12;
	EXPECT_EQ(grade08_hsl_band_count(p.get()), 16);
	p->hsl_custom_count = 1;
	p->hsl_custom_center[0] = 1.25f;
	EXPECT_FLOAT_EQ(grade08_hsl_band_center(p.get(), 8), 0.25f);
	EXPECT_FLOAT_EQ(grade08_hsl_band_center(p.get(), 3), 1.f / 3.f);
	// An index without a band yields 0, which is also a legal centre, so the result alone does not
	// reveal a bad index.
	EXPECT_EQ(grade08_hsl_band_center(p.get(), 9), 0.f);
	EXPECT_EQ(grade08_hsl_band_center(p.get(), -1), 0.f);
}

TEST(Grade08Hsl, AddMergesNearbyBandsAndWraps)
{
	auto p = resetRecord();
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 0.3f), 8);
	// 0.305 is 1.8 degrees from band 8 and 1.3 wraps to 0.3, so both return that band. 0.36 is
	// 21.6 degrees away and gets a new one.
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 0.305f), 8);
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 1.3f), 8);
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 0.36f), 9);
	EXPECT_EQ(grade08_hsl_add_band(p.get(), NAN), -1);
	EXPECT_EQ(grade08_hsl_add_band(nullptr, 0.5f), -1);
	EXPECT_EQ(p->hsl_custom_count, 2);

	addBands(p.get(), {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f});
	ASSERT_EQ(p->hsl_custom_count, 8);
	const grade08_params before = *p;
	// All eight custom slots are taken and no centre is near 0.1, so the call must fail and leave
	// the record untouched.
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 0.1f), -1);
	EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(before)), 0);
	EXPECT_EQ(grade08_hsl_add_band(p.get(), 0.702f), 12); // still finds an existing band

	// Equally near two bands (1/64 turn from each): the later one wins.
	auto q = resetRecord();
	// These centres are exact binary fractions, so the tie is a true one and not decided by
	// rounding.
	EXPECT_EQ(grade08_hsl_add_band(q.get(), 0.25f), 8);
	EXPECT_EQ(grade08_hsl_add_band(q.get(), 0.28125f), 9);
	EXPECT_EQ(grade08_hsl_add_band(q.get(), 0.265625f), 9);
}

TEST(Grade08Hsl, NormalisationDropsDuplicatesAndBadCentres)
{
	auto p = resetRecord();
	p->hsl_custom_count = 4;
	// 0.005 is only 0.01 turn from 0.995 across the wrap and counts as its duplicate; NaN is
	// dropped and 2.4 wraps to 0.4. The survivors keep their own offsets, so hue 40 moves from
	// slot 11 to slot 9.
	const float centres[] = {0.995f, NAN, 0.005f, 2.4f};
	for (int j = 0; j < 4; ++j) {
		p->hsl_custom_center[j] = centres[j];
		p->hue[8 + j] = 10.f * (j + 1);
	}
	p->sat[11] = 500.f;
	p->lum[11] = NAN;
	grade08_hsl_normalize_custom(p.get());
	ASSERT_EQ(p->hsl_custom_count, 2);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[0], 0.995f);
	EXPECT_EQ(p->hue[8], 10.f);
	EXPECT_NEAR(p->hsl_custom_center[1], 0.4f, 1e-5f);
	EXPECT_EQ(p->hue[9], 40.f);
	EXPECT_EQ(p->sat[9], 100.f);
	EXPECT_EQ(p->lum[9], 0.f);
	for (int j = 2; j < 8; ++j) {
		EXPECT_EQ(p->hsl_custom_center[j], 0.f);
		EXPECT_EQ(p->hue[8 + j], 0.f);
	}
}

TEST(Grade08Hsl, RemoveShiftsLaterBands)
{
	auto p = resetRecord();
	// The bands get indices 8, 9 and 10. Removing 8 must move centres and offsets down together
	// and clear the last slot.
	addBands(p.get(), {0.1f, 0.4f, 0.7f});
	p->hue[9] = 20.f;
	p->sat[10] = -30.f;
	EXPECT_FALSE(grade08_hsl_remove_band(p.get(), 3));
	EXPECT_FALSE(grade08_hsl_remove_band(p.get(), 11));
	ASSERT_TRUE(grade08_hsl_remove_band(p.get(), 8));
	EXPECT_EQ(p->hsl_custom_count, 2);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[0], 0.4f);
	EXPECT_EQ(p->hue[8], 20.f);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[1], 0.7f);
	EXPECT_EQ(p->sat[9], -30.f);
	EXPECT_EQ(p->hsl_custom_center[2], 0.f);
	EXPECT_EQ(p->sat[10], 0.f);
}

TEST(Grade08Hsl, BandFromPickedColour)
{
	auto p = resetRecord();
	const float orange[] = {1.f, 0.5f, 0.f};
	const int band = grade08_hsl_band_from_color(p.get(), orange);
	ASSERT_EQ(band, 8);
	EXPECT_NEAR(p->hsl_custom_center[0], 30.f / 360.f, 1e-4f);
	const float grey[] = {0.4f, 0.4f, 0.4f};
	EXPECT_EQ(grade08_hsl_band_from_color(p.get(), grey), -1);
	const float bad[] = {0.4f, NAN, 0.4f};
	EXPECT_EQ(grade08_hsl_band_from_color(p.get(), bad), -1);
	EXPECT_EQ(grade08_hsl_band_from_color(p.get(), nullptr), -1);
	// The record's basics turn the colour grey first.
	p->saturation = -100.f;
	const float blue[] = {0.1f, 0.2f, 0.9f};
	EXPECT_EQ(grade08_hsl_band_from_color(p.get(), blue), -1);
	p->saturation = 0.f;
	p->exposure = INFINITY;
	EXPECT_EQ(grade08_hsl_band_from_color(p.get(), blue), -1);
	EXPECT_EQ(p->hsl_custom_count, 1);
}

TEST(Grade08Hsl, FixedBandsBlendBetweenNeighbours)
{
	auto p = resetRecord();
	p->hue[1] = 10.f;
	p->hue[2] = 20.f;
	p->hue[7] = -12.f;
	p->hue[0] = 6.f;
	float dh, ds, dl;
	grade08_hsl::bandOffsets(p.get(), false, 0.125f, &dh, &ds, &dl);
	EXPECT_NEAR(dh * 360.f, 15.f, 1e-4f);
	grade08_hsl::bandOffsets(p.get(), false, 1.f / 12.f, &dh, &ds, &dl);
	EXPECT_NEAR(dh * 360.f, 10.f, 1e-4f);
	// Above 300 degrees band 7 blends with band 0.
	grade08_hsl::bandOffsets(p.get(), false, 0.95f, &dh, &ds, &dl);
	// Here t is 0.7 and w is 0.49 * 1.6 = 0.784, so the expected shift is 0.216 * -12 + 0.784 * 6,
	// about 2.11 degrees.
	const float t = (0.95f - 5.f / 6.f) / (1.f / 6.f);
	const float w = t * t * (3.f - 2.f * t);
	EXPECT_NEAR(dh * 360.f, (1.f - w) * -12.f + w * 6.f, 1e-4f);

	// Through the whole stage: a colour at 45 degrees moves by 15 degrees.
	EXPECT_NEAR(hueShiftDegrees(*p, 0.125f), 15.f, 0.05f);
}

TEST(Grade08Hsl, CustomBandsAddWithinThirtyDegrees)
{
	auto p = resetRecord();
	const int band = grade08_hsl_add_band(p.get(), 0.25f);
	p->hue[band] = 30.f;
	EXPECT_NEAR(hueShiftDegrees(*p, 0.25f), 30.f, 0.05f);
	// 0.30 is 18 degrees from the centre, leaving t = 1 - 18/30 = 0.4 and a smooth weight of 0.16
	// * 2.2 = 0.352. At 0.35 the distance is 36 degrees, beyond the band's reach.
	EXPECT_NEAR(hueShiftDegrees(*p, 0.30f), 30.f * 0.352f, 0.05f);
	EXPECT_NEAR(hueShiftDegrees(*p, 0.35f), 0.f, 0.05f);
	// A grey is left alone by hue rules.
	float grey[] = {0.5f, 0.5f, 0.5f}, out[3];
	grade08_eval_color(p.get(), grey, out);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(out[c], 0.5f, 1e-6f);
}
