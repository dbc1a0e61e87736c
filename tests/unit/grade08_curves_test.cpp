/*
 * Pins down the curve maths of the grade engine: evaluation, point and handle edits, soft clip and
 * the Bezier solver. A curve is a plain struct that edits change in place, reporting an index or a
 * success flag. The periodic argument separates hue curves, whose x wraps at 1, from open curves,
 * whose points stay between their neighbours. Points come first, then grade08_curve_set_bezier
 * derives handles from them, and after that handles can be moved. Several tests compare whole
 * structs byte by byte, so unused slots have to stay zeroed.
 */
#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

// Takes the points as they are, with no sorting and no spacing check, so callers list them by
// rising x. Handles stay zero even with bezier set; grade08_curve_set_bezier is what derives them.
grade08_curve makeCurve(std::initializer_list<grade08_point> points, bool bezier = false)
{
	grade08_curve c;
	// Clears padding, unused points and handles as well, which the byte comparison in sameBytes
	// depends on.
	std::memset(&c, 0, sizeof(c));
	for (const grade08_point &p : points)
		c.point[c.count++] = p;
	c.bezier = bezier;
	return c;
}

grade08_curve identityCurve()
{
	return makeCurve({{0.f, 0.f}, {1.f, 1.f}});
}

// Stricter than comparing values: leftovers in unused slots count as a difference, and so does -0
// against 0.
bool sameBytes(const grade08_curve &a, const grade08_curve &b)
{
	return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A Bezier tone curve with some handles dragged away from their derived places.
grade08_curve bentBezier()
{
	grade08_curve c = identityCurve();
	// The two inserts become points 1 and 2. The curve must be Bezier before the handle moves,
	// because a smooth curve refuses them. The out handle of point 1 and the in handle of point 2
	// then bend the middle segment 0.3 .. 0.7.
	grade08_curve_insert_point(&c, 0.3f, 0.2f, false);
	grade08_curve_insert_point(&c, 0.7f, 0.85f, false);
	grade08_curve_set_bezier(&c, true, false);
	EXPECT_TRUE(grade08_curve_move_handle(&c, 1, false, 0.45f, 0.1f, false));
	EXPECT_TRUE(grade08_curve_move_handle(&c, 2, true, 0.5f, 0.95f, false));
	return c;
}

} // namespace

TEST(Grade08Curves, InvalidCountsAndIdentity)
{
	const grade08_curve id = identityCurve();
	for (float x : {0.f, 0.1f, 0.33f, 0.5f, 0.999f, 1.f})
		EXPECT_NEAR(grade08_curve_eval(&id, x), x, 1e-6f) << x;
	grade08_curve one = makeCurve({{0.5f, 0.9f}});
	grade08_curve many = identityCurve();
	// One more than the 12 points a curve holds, so evaluation has to return x without walking the
	// points.
	many.count = 13;
	EXPECT_EQ(grade08_curve_eval(&one, 0.25f), 0.25f);
	EXPECT_EQ(grade08_curve_eval(&many, 0.25f), 0.25f);
	EXPECT_EQ(grade08_curve_apply(&one, 0.25f, 1.f), 0.25f);
	// A tone curve hands NaN on, while a cross curve answers a non-finite x with its neutral 0.5.
	EXPECT_TRUE(std::isnan(grade08_curve_eval(&id, NAN)));

	// Cross curves: 0.5 for null, non-finite x, bad counts or too few points.
	EXPECT_EQ(grade08_cross_curve_eval(nullptr, 0.3f, true), 0.5f);
	EXPECT_EQ(grade08_cross_curve_eval(&id, INFINITY, false), 0.5f);
	EXPECT_EQ(grade08_cross_curve_eval(&many, 0.3f, true), 0.5f);
	// One point is too few for an open curve; a periodic curve accepts it and is constant, as
	// RemoveRules shows.
	EXPECT_EQ(grade08_cross_curve_eval(&one, 0.3f, false), 0.5f);
}

TEST(Grade08Curves, StrengthBlendsTowardsTheCurve)
{
	grade08_curve c = identityCurve();
	grade08_curve_insert_point(&c, 0.5f, 0.8f, false);
	const float full = grade08_curve_eval(&c, 0.5f);
	// Strength 0 must give the input back exactly. Halfway, with the curve at 0.8, the result is
	// 0.5 + 0.3 × 0.5 = 0.65. Strengths above 1 count as 1, and so does NaN.
	EXPECT_EQ(grade08_curve_apply(&c, 0.5f, 0.f), 0.5f);
	EXPECT_NEAR(grade08_curve_apply(&c, 0.5f, 0.5f), 0.5f + (full - 0.5f) * 0.5f, 1e-6f);
	EXPECT_NEAR(grade08_curve_apply(&c, 0.5f, 7.f), full, 1e-6f);
	EXPECT_NEAR(grade08_curve_apply(&c, 0.5f, NAN), full, 1e-6f);
}

TEST(Grade08Curves, SmoothCurvesAreMonotoneWithoutOvershoot)
{
	grade08_curve c = identityCurve();
	ASSERT_EQ(grade08_curve_insert_point(&c, 0.5f, 0.8f, false), 1);
	float prev = -1.f;
	for (int k = 0; k <= 2000; ++k) {
		const float y = grade08_curve_eval(&c, k / 2000.f);
		EXPECT_GE(y, prev);
		EXPECT_LE(y, 1.f);
		prev = y;
	}

	// Random monotone data: the interpolant never leaves the range of its
	// neighbouring points and never turns.
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> unit(0.f, 1.f);
	for (int trial = 0; trial < 200; ++trial) {
		// Gives 2 to 12 points, the full range for an open curve; the factor 10.99 keeps it at 12
		// even if the random number rounds up to 1.
		const int n = 2 + static_cast<int>(unit(rng) * 10.99f);
		grade08_curve m = makeCurve({});
		std::vector<float> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
		for (int k = 0; k < n; ++k) {
			// Each x stays within 0.2 .. 0.8 of its own slot of width 1 / n. The points are
			// therefore sorted and at least 0.4 / n apart, about 0.033 with 12 points.
			xs[k] = (k + 0.2f + 0.6f * unit(rng)) / n;
			ys[k] = unit(rng);
		}
		// Sorted heights on rising x make the data monotone, without which the checks below would
		// not hold.
		std::sort(ys.begin(), ys.end());
		for (int k = 0; k < n; ++k)
			m.point[m.count++] = {xs[k], ys[k]};
		float last = -1.f;
		for (int s = 0; s <= 1000; ++s) {
			const float x = s / 1000.f;
			const float y = grade08_curve_eval(&m, x);
			ASSERT_GE(y, last - 1e-6f) << "trial " << trial << " x " << x;
			// Finds the segment that holds x; the bound on seg keeps seg + 1 a valid index.
			int seg = 0;
			while (seg + 2 < n && x > xs[seg + 1])
				++seg;
			// Before the first and after the last point there are no two neighbours to bound y, so
			// just the rising order is checked there.
			if (x > xs[0] && x < xs[n - 1]) {
				ASSERT_GE(y, ys[seg] - 1e-6f);
				ASSERT_LE(y, ys[seg + 1] + 1e-6f);
			}
			last = y;
		}
	}
}

TEST(Grade08Curves, PeakPointGetsAFlatSlope)
{
	grade08_curve c = makeCurve({{0.f, 0.2f}, {0.5f, 0.9f}, {1.f, 0.3f}});
	// The slopes on the two sides are 1.4 and -1.2. With opposite signs the point is a peak, and
	// any slope other than 0 would carry the curve above 0.9 beside it.
	EXPECT_EQ(grade08_math::smoothSlope(&c, 1, false), 0.f);
	EXPECT_LE(grade08_curve_eval(&c, 0.45f), 0.9f);
	EXPECT_LE(grade08_curve_eval(&c, 0.55f), 0.9f);
	EXPECT_NEAR(grade08_curve_eval(&c, 0.5f), 0.9f, 1e-6f);
	// Two-point periodic curves are flat at both points.
	grade08_curve p = makeCurve({{0.2f, 0.3f}, {0.6f, 0.7f}});
	// From 0.3 the curve climbs to 0.7 and comes back down across the wrap, so one point is a
	// trough and the other a peak.
	EXPECT_EQ(grade08_math::smoothSlope(&p, 0, true), 0.f);
	EXPECT_EQ(grade08_math::smoothSlope(&p, 1, true), 0.f);
}

TEST(Grade08Curves, InsertRules)
{
	struct Case {
		const char *name;
		grade08_curve curve;
		float x;
		bool periodic;
		// Index that the new point gets, or -1 for a refusal.
		int expected;
	};
	// The refused points lie 0.002 or 0.003 from a neighbour; across the wrap, 0.998 to 1.001 is
	// 0.003. An open curve takes no point outside its ends. A hue x of 1.2 becomes 0.2, sorts
	// before 0.5 and so gets index 0.
	const Case cases[] = {
		{"too close to a tone point", makeCurve({{0.f, 0.f}, {0.5f, 0.5f}, {1.f, 1.f}}), 0.502f, false, -1},
		{"too close to the last point", identityCurve(), 0.998f, false, -1},
		{"before the first point", makeCurve({{0.2f, 0.f}, {1.f, 1.f}}), 0.1f, false, -1},
		{"between two points", identityCurve(), 0.4f, false, 1},
		{"too close to a hue point", makeCurve({{0.5f, 0.5f}}), 0.502f, true, -1},
		{"close across the wrap", makeCurve({{0.998f, 0.5f}}), 0.001f, true, -1},
		{"hue wraps", makeCurve({{0.5f, 0.5f}}), 1.2f, true, 0},
		{"into an empty hue curve", makeCurve({}), 0.3f, true, 0},
		{"not finite", identityCurve(), NAN, false, -1},
	};
	for (const Case &c : cases) {
		grade08_curve curve = c.curve;
		const grade08_curve before = curve;
		const int index = grade08_curve_insert_point(&curve, c.x, 0.6f, c.periodic);
		EXPECT_EQ(index, c.expected) << c.name;
		if (index < 0)
			EXPECT_TRUE(sameBytes(curve, before)) << c.name;
		else
			EXPECT_EQ(curve.count, before.count + 1) << c.name;
	}
	grade08_curve hue = makeCurve({{0.5f, 0.5f}});
	const int i = grade08_curve_insert_point(&hue, 1.2f, 0.6f, true);
	EXPECT_NEAR(hue.point[i].x, 0.2f, 1e-6f);
	EXPECT_LT(hue.point[0].x, hue.point[1].x);

	grade08_curve full = identityCurve();
	// Ten points at k / 11 between the two ends fill the curve to 12.
	for (int k = 1; k <= 10; ++k)
		ASSERT_GE(grade08_curve_insert_point(&full, k / 11.f, 0.5f, false), 0);
	EXPECT_EQ(full.count, 12);
	// 0.96 is about 0.05 from 10 / 11 and 0.04 from the end, so this refusal comes from the full
	// curve and not from the spacing.
	EXPECT_EQ(grade08_curve_insert_point(&full, 0.96f, 0.5f, false), -1);
	EXPECT_EQ(grade08_curve_insert_point(nullptr, 0.5f, 0.5f, false), -1);
}

TEST(Grade08Curves, BezierSplitKeepsTheShape)
{
	for (bool periodic : {false, true}) {
		grade08_curve c = bentBezier();
		if (periodic) {
			// Dragged handles make the segments uneven, including the one that crosses the wrap
			// from 0.8 to 1.1.
			c = makeCurve({{0.1f, 0.3f}, {0.45f, 0.8f}, {0.8f, 0.4f}});
			grade08_curve_set_bezier(&c, true, true);
			ASSERT_TRUE(grade08_curve_move_handle(&c, 1, false, 0.7f, 0.2f, true));
			ASSERT_TRUE(grade08_curve_move_handle(&c, 2, false, 0.95f, 0.9f, true));
		}
		const grade08_curve before = c;
		auto value = [&](const grade08_curve &k, float x) {
			return periodic ? grade08_cross_curve_eval(&k, x, true) : grade08_curve_eval(&k, x);
		};
		// 0.55 splits the middle segment of either curve. On the hue curve, 0.92 and 0.03 both
		// fall in the wrapping segment, one on each side of the seam; 0.03 is left out for the
		// tone curve.
		for (float x : {0.55f, 0.92f, 0.03f}) {
			if (!periodic && x < 0.1f)
				continue;
			grade08_curve split = before;
			// The new point has to lie on the curve, since a split can keep the shape at that
			// height alone.
			const float height = value(before, x);
			const int i = grade08_curve_insert_point(&split, x, height, periodic);
			ASSERT_GE(i, 0) << x;
			ASSERT_EQ(split.count, before.count + 1);
			for (int s = 0; s <= 400; ++s) {
				const float at = s / 400.f;
				EXPECT_NEAR(value(split, at), value(before, at), 2e-4f)
					<< "periodic " << periodic << " split " << x << " at " << at;
			}
		}
	}
}

TEST(Grade08Curves, MovePoints)
{
	// Periodic: across the wrap the point re-sorts and its handles follow by +0.1.
	grade08_curve c = makeCurve({{0.3f, 0.5f}, {0.6f, 0.4f}, {0.95f, 0.7f}});
	grade08_curve_set_bezier(&c, true, true);
	// Copied before the move, because the re-sort puts point 2 at index 0 and shifts the old
	// points 0 and 1 up by one.
	const grade08_point in = c.in_handle[2], out = c.out_handle[2];
	ASSERT_TRUE(grade08_curve_move_point(&c, 2, 0.05f, 0.7f, true));
	EXPECT_NEAR(c.point[0].x, 0.05f, 1e-6f);
	EXPECT_NEAR(c.in_handle[0].x, grade08_math::wrap(in.x + 0.1f), 1e-5f);
	EXPECT_NEAR(c.out_handle[0].x, grade08_math::wrap(out.x + 0.1f), 1e-5f);
	EXPECT_NEAR(c.point[1].x, 0.3f, 1e-6f);

	// Open curves keep their order: x stays between the neighbours.
	grade08_curve t = makeCurve({{0.f, 0.f}, {0.4f, 0.5f}, {1.f, 1.f}});
	// x = 2 stops at 0.995, which is 0.005 short of the next point, and y = 3 stops at 1.
	ASSERT_TRUE(grade08_curve_move_point(&t, 1, 2.f, 3.f, false));
	EXPECT_NEAR(t.point[1].x, 0.995f, 1e-6f);
	EXPECT_EQ(t.point[1].y, 1.f);
	ASSERT_TRUE(grade08_curve_move_point(&t, 0, -1.f, 0.2f, false));
	EXPECT_EQ(t.point[0].x, 0.f);

	const grade08_curve before = t;
	EXPECT_FALSE(grade08_curve_move_point(&t, 3, 0.5f, 0.5f, false));
	EXPECT_FALSE(grade08_curve_move_point(&t, 1, NAN, 0.5f, false));
	grade08_curve crowded = makeCurve({{0.2f, 0.5f}, {0.6f, 0.5f}});
	// 0.603 is 0.003 from the other point. A periodic move that lands this close is refused,
	// whereas the open curve above was held back at its limit.
	EXPECT_FALSE(grade08_curve_move_point(&crowded, 0, 0.603f, 0.5f, true));
	EXPECT_TRUE(sameBytes(t, before));
}

TEST(Grade08Curves, HandlesStayInsideTheirSegment)
{
	grade08_curve c = bentBezier();
	// On an open curve the first point has no segment before it and the last none after it, so
	// these two handles cannot be moved.
	EXPECT_FALSE(grade08_curve_move_handle(&c, 0, true, 0.1f, 0.1f, false));
	EXPECT_FALSE(grade08_curve_move_handle(&c, c.count - 1, false, 0.9f, 0.9f, false));
	// Clamped to the segment 0.3 .. 0.7; beyond the next point's in handle (0.5)
	// both handles of the segment meet at their mean.
	ASSERT_TRUE(grade08_curve_move_handle(&c, 1, false, 5.f, -2.f, false));
	EXPECT_FLOAT_EQ(c.out_handle[1].x, 0.6f);
	EXPECT_FLOAT_EQ(c.in_handle[2].x, 0.6f);
	EXPECT_EQ(c.out_handle[1].y, 0.f);
	ASSERT_TRUE(grade08_curve_move_handle(&c, 1, false, 0.35f, 0.3f, false));
	EXPECT_FLOAT_EQ(c.out_handle[1].x, 0.35f);
	// Pulling the out handle back does not undo the push: the in handle stays at 0.6.
	EXPECT_FLOAT_EQ(c.in_handle[2].x, 0.6f);
	grade08_curve smooth = identityCurve();
	EXPECT_FALSE(grade08_curve_move_handle(&smooth, 0, false, 0.2f, 0.2f, false));

	// Periodic: the last point's out handle reaches across the wrap, and stays
	// inside the wrapping segment 0.8 .. 1.2, before the first point's in handle.
	grade08_curve h = makeCurve({{0.2f, 0.5f}, {0.8f, 0.6f}});
	grade08_curve_set_bezier(&h, true, true);
	// x = 0 counts as 1.0 inside 0.8 .. 1.2 and is stored wrapped, as 0.
	ASSERT_TRUE(grade08_curve_move_handle(&h, 1, false, 0.f, 0.4f, true));
	EXPECT_NEAR(h.out_handle[1].x, 0.f, 1e-6f);
	EXPECT_EQ(h.out_handle[1].y, 0.4f);
	for (float x : {0.5f, 0.15f, 0.9f}) {
		ASSERT_TRUE(grade08_curve_move_handle(&h, 1, false, x, 0.4f, true));
		// Stored handles lie in 0 .. 1, so both are lifted to 0.8 or above before comparing; 0.15
		// becomes 1.15. Without this a handle past the seam would seem to lie before its point.
		const float out = grade08_math::unwrapAbove(h.out_handle[1].x, 0.8f);
		const float in = grade08_math::unwrapAbove(h.in_handle[0].x, 0.8f);
		EXPECT_GE(out, 0.8f) << x;
		EXPECT_LE(out, in + 1e-6f) << x;
		EXPECT_LE(in, 1.2f + 1e-6f) << x;
	}
}

TEST(Grade08Curves, RemoveRules)
{
	grade08_curve tone = makeCurve({{0.f, 0.f}, {0.5f, 0.6f}, {1.f, 1.f}});
	// The ends of an open curve are fixed; just the points between them can go.
	EXPECT_FALSE(grade08_curve_remove_point(&tone, 0, false));
	EXPECT_FALSE(grade08_curve_remove_point(&tone, 2, false));
	ASSERT_TRUE(grade08_curve_remove_point(&tone, 1, false));
	EXPECT_EQ(tone.count, 2);
	// The freed slot is zeroed, so the curve stays byte-equal to one that never had the point.
	EXPECT_EQ(tone.point[2].x, 0.f);
	EXPECT_FALSE(grade08_curve_remove_point(&tone, 1, false));

	grade08_curve hue = makeCurve({{0.3f, 0.7f}});
	// A single hue point gives its own height, 0.7, at each x.
	for (float x : {0.f, 0.3f, 0.9f})
		EXPECT_NEAR(grade08_cross_curve_eval(&hue, x, true), 0.7f, 1e-6f);
	ASSERT_TRUE(grade08_curve_remove_point(&hue, 0, true));
	EXPECT_EQ(hue.count, 0);
	EXPECT_EQ(grade08_cross_curve_eval(&hue, 0.3f, true), 0.5f);
	EXPECT_TRUE(grade08_curve_is_neutral(&hue, true, true));
	EXPECT_FALSE(grade08_curve_remove_point(&hue, 0, true));
}

TEST(Grade08Curves, PeriodicCurvesWrap)
{
	grade08_curve c = makeCurve({{0.1f, 0.3f}, {0.5f, 0.8f}, {0.85f, 0.4f}});
	// The first pass checks the smooth curve, the second the same points with derived handles.
	for (bool bezier : {false, true}) {
		if (bezier)
			grade08_curve_set_bezier(&c, true, true);
		for (float x : {0.f, 0.05f, 0.1f, 0.3f, 0.9f, 0.99f}) {
			const float y = grade08_cross_curve_eval(&c, x, true);
			EXPECT_NEAR(grade08_cross_curve_eval(&c, x + 1.f, true), y, 1e-5f);
			EXPECT_NEAR(grade08_cross_curve_eval(&c, x - 3.f, true), y, 1e-5f);
		}
		// Continuous across the seam between the last and the first point.
		EXPECT_NEAR(grade08_cross_curve_eval(&c, 0.99999f, true), grade08_cross_curve_eval(&c, 0.f, true),
			    1e-3f);
		EXPECT_NEAR(grade08_cross_curve_eval(&c, 0.1f, true), 0.3f, 1e-5f);
	}
}

TEST(Grade08Curves, SetBezierDerivesHandlesFromTheSmoothCurve)
{
	grade08_curve c = makeCurve({{0.f, 0.1f}, {0.3f, 0.4f}, {1.f, 0.9f}});
	grade08_curve smooth = c;
	grade08_curve_set_bezier(&c, true, false);
	ASSERT_TRUE(c.bezier);
	// Handles sit a third of the segment from their points: 0.3 / 3 = 0.1 after the first and 0.3
	// - 0.1 = 0.2 before the second.
	EXPECT_NEAR(c.out_handle[0].x, 0.1f, 1e-6f);
	EXPECT_NEAR(c.in_handle[1].x, 0.2f, 1e-6f);
	EXPECT_EQ(c.in_handle[0].x, 0.f);
	for (int s = 0; s <= 50; ++s)
		EXPECT_NEAR(grade08_curve_eval(&c, s / 50.f), grade08_curve_eval(&smooth, s / 50.f), 0.02f);
	// Back to smooth: handles carry no meaning and are cleared.
	grade08_curve_set_bezier(&c, false, false);
	EXPECT_TRUE(sameBytes(c, smooth));
	grade08_curve single = makeCurve({{0.5f, 0.5f}});
	// With one point there is no segment to shape, so the open curve stays smooth.
	grade08_curve_set_bezier(&single, true, false);
	EXPECT_FALSE(single.bezier);
}

TEST(Grade08Curves, NeutralTests)
{
	EXPECT_TRUE(grade08_curve_is_neutral(nullptr, false, false));
	grade08_curve id = identityCurve();
	EXPECT_TRUE(grade08_curve_is_neutral(&id, false, false));
	// A point on the diagonal leaves the curve an identity, and derived handles do too; it takes
	// the handle at (0.5, 0.6) to end that.
	grade08_curve_insert_point(&id, 0.4f, 0.4f, false);
	EXPECT_TRUE(grade08_curve_is_neutral(&id, false, false));
	grade08_curve_set_bezier(&id, true, false);
	EXPECT_TRUE(grade08_curve_is_neutral(&id, false, false));
	grade08_curve_move_handle(&id, 1, false, 0.5f, 0.6f, false);
	EXPECT_FALSE(grade08_curve_is_neutral(&id, false, false));
	// Both points lie on the diagonal, but the curve starts at 0.1 and not at 0, so it does not
	// count as neutral.
	grade08_curve shifted = makeCurve({{0.1f, 0.1f}, {1.f, 1.f}});
	EXPECT_FALSE(grade08_curve_is_neutral(&shifted, false, false));
	grade08_curve flat = makeCurve({{0.f, 0.5f}, {1.f, 0.5f}});
	// The second argument switches the neutral shape from the diagonal to a level 0.5.
	EXPECT_TRUE(grade08_curve_is_neutral(&flat, true, false));
	grade08_curve hue = makeCurve({{0.2f, 0.5f}, {0.7f, 0.5f}});
	EXPECT_TRUE(grade08_curve_is_neutral(&hue, true, true));
	hue.point[1].y = 0.51f;
	EXPECT_FALSE(grade08_curve_is_neutral(&hue, true, true));
}

TEST(Grade08Curves, SoftClip)
{
	grade08_params p;
	grade08_params_reset(&p);
	EXPECT_FALSE(grade08_soft_clip_active(&p.soft_clip[0]));
	// An inactive clip lets 1.7 through instead of cutting it at 1.
	EXPECT_EQ(grade08_soft_clip_apply(&p.soft_clip[0], 1.7f), 1.7f);
	const grade08_soft_clip hard{0.1f, 0.9f, 0.f, 0.f};
	EXPECT_TRUE(grade08_soft_clip_active(&hard));
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&hard, 0.05f), 0.1f);
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&hard, 0.95f), 0.9f);
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&hard, 0.5f), 0.5f);
	// NaN comes out as the low limit, so it does not reach the output.
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&hard, NAN), 0.1f);
	// With high 0.8 and softness 0.5 the values stay unchanged up to 0.6, bend through 0.75 at 0.8
	// and reach the limit at 1.0, where they stay. This replaces the hard corner at 0.8.
	const grade08_soft_clip knee{0.f, 0.8f, 0.f, 0.5f};
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&knee, 0.6f), 0.6f);
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&knee, 0.3f), 0.3f);
	EXPECT_NEAR(grade08_soft_clip_apply(&knee, 0.8f), 0.75f, 1e-6f);
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&knee, 1.f), 0.8f);
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&knee, 1.5f), 0.8f);
	// With high below low, the low limit wins: 0.9 becomes 0.7.
	const grade08_soft_clip inverted{0.7f, 0.4f, 0.f, 0.f};
	EXPECT_FLOAT_EQ(grade08_soft_clip_apply(&inverted, 0.9f), 0.7f);

	p.soft_clip[2] = knee;
	p.soft_clip_link = 0;
	grade08_soft_clip_reset(&p);
	EXPECT_EQ(p.soft_clip[2].high, 1.f);
	EXPECT_EQ(p.soft_clip[2].high_soft, 0.f);
	EXPECT_TRUE(p.soft_clip_link);
}

TEST(Grade08Curves, FloorAndWrapHelpers)
{
	// The values take in both zeros, the largest floats with a fraction (8388607.5) and 3e9, which
	// does not fit a 32-bit int.
	for (float x : {0.f, -0.f, 0.5f, -0.5f, -1.f, 1.f, 2.75f, -2.75f, -1e-9f, 8388607.5f, -8388607.5f, 3e9f, -3e9f,
			INFINITY, -INFINITY}) {
		// Compared by bytes, because == would take -0 and 0 for the same.
		const float a = grade08_math::floorf(x), b = std::floor(x);
		EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << x;
	}
	EXPECT_TRUE(std::isnan(grade08_math::floorf(NAN)));
	EXPECT_EQ(grade08_math::wrap(-1e-9f), 0.f); // x - floor(x) rounds to 1 here
	EXPECT_FLOAT_EQ(grade08_math::wrap(-0.25f), 0.75f);
	EXPECT_EQ(grade08_math::wrap(NAN), 0.f);
	// Measured the short way across the seam: 0.005 on either side, not 0.99.
	EXPECT_NEAR(grade08_math::periodicDistance(0.995f, 0.005f), 0.01f, 1e-6f);
	// NaN differs from itself, so this holds only if clampf lets NaN through.
	EXPECT_EQ(grade08_math::clampf(NAN, 0.f, 1.f) != grade08_math::clampf(NAN, 0.f, 1.f), true);
	EXPECT_EQ(grade08_math::clampf(-2.f, 0.f, 1.f), 0.f);
	EXPECT_EQ(grade08_math::clampf(2.f, 0.f, 1.f), 1.f);
}

// The prepared solver gives the bisection's result bit for bit, also for
// segments whose x(t) flattens (a handle on its own point).
TEST(Grade08Curves, FastBezierSolveMatchesBisection)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> unit(0.f, 1.f);
	int fastSegments = 0;
	for (int trial = 0; trial < 60; ++trial) {
		grade08_math::Segment s;
		// Built so that x[0] ≤ x[1] ≤ x[2] ≤ x[3], which keeps x(t) from turning back and leaves a
		// root to find for each x in the segment.
		s.x[0] = 0.5f * unit(rng);
		s.x[3] = s.x[0] + 0.01f + 0.5f * unit(rng);
		// Each fifth trial puts the first handle on the start point and each seventh puts the
		// second on the end point; trials 0 and 35 do both.
		s.x[1] = s.x[0] + (s.x[3] - s.x[0]) * (trial % 5 == 0 ? 0.f : unit(rng));
		s.x[2] = s.x[1] + (s.x[3] - s.x[1]) * (trial % 7 == 0 ? 1.f : unit(rng));
		for (float &y : s.y)
			y = unit(rng);
		const grade08_math::FastSegment f = grade08_math::prepareFast(s);
		fastSegments += f.monotone;
		for (int k = 0; k < 3000; ++k) {
			float x = s.x[0] + (s.x[3] - s.x[0]) * unit(rng);
			// Random samples would hardly hit the ends exactly, so each hundredth sample takes
			// one: k = 0 the start, k = 100 the end.
			if (k % 100 == 0)
				x = k % 200 == 0 ? s.x[0] : s.x[3];
			// Exact equality is intended. Both solvers work from the same f.bx, so a difference
			// comes from the solving itself.
			ASSERT_EQ(grade08_math::solveFast(f, x), grade08_math::solveT(f.bx, x))
				<< "trial " << trial << " x " << x;
		}
	}
	// Keeps the test from passing without enough segments marked monotone: more than 20 of the 60
	// must be.
	EXPECT_GT(fastSegments, 20);
}
