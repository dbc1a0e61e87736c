/*
 * Runs arrays of floats through one tone curve, or through two in a row, either value by value or
 * in groups of four AVX2 lanes. applyCurves and applyCurve check their arguments and choose the
 * path; the vector loops pass the last zero to three values to the scalar loops. Within a group,
 * toneStep gets the curve's value from bezierValue or smoothValue and mixes it with the input by
 * the curve's strength. Bezier curves first find the segment, then solve for the parameter t at x,
 * then evaluate y at t. The order of the arithmetic and of the min and max operands affects the
 * resulting bits, so it has to be kept.
 */
#include "core/grade/engine/grade08_tone_vector.h"

#include "core/grade/engine/grade08_evaluator.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define GRADE08_TONE_X86 1
#include <immintrin.h>
#endif

using grade08_prepared::Curve;

namespace {

void scalarCurves(const Curve &first, const Curve &second, const float *in, float *out, size_t n)
{
	for (size_t i = 0; i < n; ++i)
		out[i] = grade08_prepared::toneStep(second, grade08_prepared::toneStep(first, in[i]));
}

void scalarCurve(const Curve &c, const float *in, float *out, size_t n)
{
	for (size_t i = 0; i < n; ++i)
		out[i] = grade08_prepared::toneStep(c, in[i]);
}

#if GRADE08_TONE_X86

// Lets single functions use AVX2 in a file built for a plainer target, so they may run only after
// cpuHasAvx2 has returned true. Adding fma here could let the compiler fuse a multiply with an
// add, which rounds once instead of twice and can change the last bit.
#define GRADE08_AVX2 __attribute__((target("avx2")))

using grade08_math::FastSegment;
using grade08_math::Segment;

// The number of equal intervals of t that this many halvings of 0..1 lead to: 3 halvings would
// give 8 intervals of 0.125. kStep is a power of two, so a grid position times kStep is exact in a
// double.
constexpr int kGrid = 1 << grade08_math::kBisectionSteps;
constexpr double kStep = 1.0 / kGrid;

// Lane masks for the bit patterns 0..15 of four lanes.
alignas(16) constexpr int32_t kLaneMask[16][4] = {
	{0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},  {-1, 0, -1, 0},
	{0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1}, {-1, -1, 0, -1},
	{0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1},
};

// Bit 0 stands for lane 0, so bits = 5 selects lanes 0 and 2. bits must be 0..15 because it
// indexes the table directly, and the aligned load relies on the table's alignas(16).
GRADE08_AVX2 inline __m128i laneMask(int bits)
{
	return _mm_load_si128(reinterpret_cast<const __m128i *>(kLaneMask[bits]));
}

GRADE08_AVX2 inline void toArray(__m128i v, int32_t out[4])
{
	_mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
}

// One field of each lane's element: loaded lane by lane, which is faster than the
// gather instructions on the processors measured.
template<typename T, typename Field> GRADE08_AVX2 inline __m256d pickDouble(const T *items, const int32_t i[4], Field f)
{
	// The set intrinsics take the highest lane first, hence the order 3, 2, 1, 0.
	return _mm256_set_pd(f(items[i[3]]), f(items[i[2]]), f(items[i[1]]), f(items[i[0]]));
}

template<typename T, typename Field> GRADE08_AVX2 inline __m128 pickFloat(const T *items, const int32_t i[4], Field f)
{
	return _mm_set_ps(f(items[i[3]]), f(items[i[2]]), f(items[i[1]]), f(items[i[0]]));
}

// Entry node + step of a table of the inverse in each lane's segment, as doubles.
using NodeTable = float[grade08_math::kInverseSize + 1];
GRADE08_AVX2 inline __m256d pickNode(const FastSegment *fast, const int32_t seg[4], const int32_t node[4],
				     NodeTable FastSegment::*table, int step)
{
	// Reads entry node + step, so with step 1 a node may be at most kInverseSize - 1.
	return _mm256_cvtps_pd(_mm_set_ps((fast[seg[3]].*table)[node[3] + step], (fast[seg[2]].*table)[node[2] + step],
					  (fast[seg[1]].*table)[node[1] + step],
					  (fast[seg[0]].*table)[node[0] + step]));
}

GRADE08_AVX2 inline __m128 pickFloat(const float *values, __m128i index)
{
	int32_t i[4];
	toArray(index, i);
	return _mm_set_ps(values[i[3]], values[i[2]], values[i[1]], values[i[0]]);
}

GRADE08_AVX2 inline __m256d bezierX(__m256d a, __m256d b, __m256d c, __m256d d, __m256d t)
{
	// Horner form ((a t + b) t + c) t + d; expanding the powers would round differently.
	return _mm256_add_pd(
		_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(a, t), b), t), c), t), d);
}

GRADE08_AVX2 inline __m128 clamp01(__m128 v)
{
	// The min and max instructions return their second operand when either one is NaN. With v in
	// second place a NaN passes through unchanged; swapping the operands would turn it into a
	// bound.
	return _mm_min_ps(_mm_set1_ps(1.f), _mm_max_ps(_mm_setzero_ps(), v));
}

GRADE08_AVX2 inline __m128 lerp(__m128 a, __m128 b, __m128 t)
{
	return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

// grade08_math::solveFast for the lanes in `active` (x inside segment `segment`).
GRADE08_AVX2 __m128 solveFast(const Curve &c, __m128i segment, __m128 x, int active)
{
	// Works in three steps: a cubic through the inverse table estimates t, one Newton step refines
	// it, and a short walk over the t grid settles on the interval that holds x. The result is
	// that interval's midpoint, so the estimate only has to land near the right interval.
	const FastSegment *fast = c.fast;
	int32_t seg[4];
	toArray(segment, seg);
	const __m256d a = pickDouble(fast, seg, [](const FastSegment &f) { return f.bx.a; });
	const __m256d b = pickDouble(fast, seg, [](const FastSegment &f) { return f.bx.b; });
	const __m256d cc = pickDouble(fast, seg, [](const FastSegment &f) { return f.bx.c; });
	const __m256d d = pickDouble(fast, seg, [](const FastSegment &f) { return f.bx.d; });
	const __m256d x0 = pickDouble(fast, seg, [](const FastSegment &f) { return f.x0; });
	const __m256d scale = pickDouble(fast, seg, [](const FastSegment &f) { return f.scale; });
	const __m256d width = pickDouble(fast, seg, [](const FastSegment &f) { return f.cellWidth; });
	// One bit per lane whose segment is not monotone; these lanes skip the walk and go to the
	// scalar solve.
	int flat = 0;
	for (int lane = 0; lane < 4; ++lane)
		flat |= fast[seg[lane]].monotone ? 0 : 1 << lane;

	const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0),
		      three = _mm256_set1_pd(3.0);
	const __m256d target = _mm256_cvtps_pd(x);
	// u is the position of x counted in table cells. With x0 = 0.2 and scale = 10, x = 0.45 gives
	// u = 2.5, so k = 2 and r = 0.5, given a table of at least three cells.
	__m256d u = _mm256_mul_pd(_mm256_sub_pd(target, x0), scale);
	u = _mm256_max_pd(zero, u);
	u = _mm256_min_pd(_mm256_set1_pd(grade08_math::kInverseSize), u);
	__m128i k = _mm256_cvttpd_epi32(u);
	// At the right end u equals kInverseSize. Capping k one lower keeps node + 1 inside the table,
	// and r becomes 1, which selects the last node.
	k = _mm_min_epi32(k, _mm_set1_epi32(grade08_math::kInverseSize - 1));
	// A NaN converts to the smallest integer, which this raises to 0, so the table reads stay in
	// range for such lanes too.
	k = _mm_max_epi32(k, _mm_setzero_si128()); // lanes outside `active` may hold anything

	const __m256d r = _mm256_sub_pd(u, _mm256_cvtepi32_pd(k));
	const __m256d r2 = _mm256_mul_pd(r, r);
	const __m256d r3 = _mm256_mul_pd(r2, r);
	int32_t node[4];
	toArray(k, node);
	const __m256d t0 = pickNode(fast, seg, node, &FastSegment::t, 0);
	const __m256d t1 = pickNode(fast, seg, node, &FastSegment::t, 1);
	const __m256d d0 = pickNode(fast, seg, node, &FastSegment::dtdx, 0);
	const __m256d d1 = pickNode(fast, seg, node, &FastSegment::dtdx, 1);

	// (2 r3 - 3 r2 + 1) t0 + (r3 - 2 r2 + r) w d0 + (3 r2 - 2 r3) t1 + (r3 - r2) w d1
	const __m256d h00 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(two, r3), _mm256_mul_pd(three, r2)), one);
	const __m256d h10 = _mm256_add_pd(_mm256_sub_pd(r3, _mm256_mul_pd(two, r2)), r);
	const __m256d h01 = _mm256_sub_pd(_mm256_mul_pd(three, r2), _mm256_mul_pd(two, r3));
	const __m256d h11 = _mm256_sub_pd(r3, r2);
	__m256d t = _mm256_mul_pd(h00, t0);
	// d0 and d1 are slopes per unit of x; the cell width turns them into slopes per unit of r, the
	// variable of the cubic.
	t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_mul_pd(h10, width), d0));
	t = _mm256_add_pd(t, _mm256_mul_pd(h01, t1));
	t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_mul_pd(h11, width), d1));
	// One Newton step with the interpolated inverse slope.
	const __m256d slope = _mm256_add_pd(d0, _mm256_mul_pd(_mm256_sub_pd(d1, d0), r));
	// Multiplies the error in x by dt/dx instead of dividing by dx/dt, so a small derivative
	// causes no division by zero.
	t = _mm256_sub_pd(t, _mm256_mul_pd(_mm256_sub_pd(bezierX(a, b, cc, d, t), target), slope));
	t = _mm256_max_pd(zero, t);
	t = _mm256_min_pd(one, t);
	__m128i m = _mm256_cvttpd_epi32(_mm256_mul_pd(t, _mm256_set1_pd(static_cast<double>(kGrid))));
	m = _mm_max_epi32(m, _mm_setzero_si128());
	// t = 1 would give kGrid, one past the last interval.
	m = _mm_min_epi32(m, _mm_set1_epi32(kGrid - 1));

	// The grid interval whose ends straddle x, checked with the bisection's comparisons.
	const __m256d step = _mm256_set1_pd(kStep);
	const __m128i first = _mm_setzero_si128(), last = _mm_set1_epi32(kGrid - 1);
	int pending = active & ~flat;
	__m128i found = _mm_setzero_si128();
	for (int n = 0; n < 8 && pending; ++n) {
		const __m256d md = _mm256_cvtepi32_pd(m);
		const __m256d below = bezierX(a, b, cc, d, _mm256_mul_pd(md, step));
		const __m256d above = bezierX(a, b, cc, d, _mm256_mul_pd(_mm256_add_pd(md, one), step));
		// A lane has settled when x lies above the interval's left end and not above its right
		// end, so an x exactly on a grid point belongs to the interval on its left. The first
		// interval has no lower test and the last no upper test, which keeps unsettled lanes from
		// walking off the grid.
		const int loOk = _mm256_movemask_pd(_mm256_cmp_pd(target, below, _CMP_GT_OQ)) |
				 _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, first)));
		const int hiOk = (~_mm256_movemask_pd(_mm256_cmp_pd(target, above, _CMP_GT_OQ)) & 0xF) |
				 _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, last)));
		const int done = loOk & hiOk & pending;
		// Stores m only for lanes that settle in this round; earlier answers stay as they are.
		found = _mm_blendv_epi8(found, m, laneMask(done));
		pending &= ~done;
		// Lanes that fail the lower test step down and the others step up. Settled lanes keep
		// moving as well, but found already holds their answer and their pending bit is gone.
		const __m128i move = _mm_blendv_epi8(_mm_set1_epi32(-1), _mm_set1_epi32(1), laneMask(loOk));
		m = _mm_add_epi32(m, move);
	}
	// The midpoint (2 found + 1) * kStep / 2: on a grid of 8 intervals, interval 5 gives 11 / 16 =
	// 0.6875.
	const __m256d mid = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(two, _mm256_cvtepi32_pd(found)), one),
					  _mm256_set1_pd(0.5 * kStep));
	__m128 result = _mm256_cvtpd_ps(mid);

	// Segments too flat for the estimate, and lanes that did not settle: the scalar solve.
	const int rest = (active & flat) | pending;
	if (rest) {
		alignas(16) float values[4], xs[4];
		_mm_store_ps(values, result);
		_mm_store_ps(xs, x);
		for (int lane = 0; lane < 4; ++lane)
			if (rest & (1 << lane))
				values[lane] = grade08_math::solveFast(fast[seg[lane]], xs[lane]);
		result = _mm_load_ps(values);
	}
	// Lanes outside `active` hold the midpoint of interval 0 here; the blends in bezierValue and
	// toneStep replace them.
	return result;
}

// grade08_math::bezierY of segment `segment` at t.
GRADE08_AVX2 __m128 bezierY(const Curve &c, __m128i segment, __m128 t)
{
	int32_t seg[4];
	toArray(segment, seg);
	const __m128 y0 = pickFloat(c.segment, seg, [](const Segment &s) { return s.y[0]; });
	const __m128 y1 = pickFloat(c.segment, seg, [](const Segment &s) { return s.y[1]; });
	const __m128 y2 = pickFloat(c.segment, seg, [](const Segment &s) { return s.y[2]; });
	const __m128 y3 = pickFloat(c.segment, seg, [](const Segment &s) { return s.y[3]; });
	// Three rounds of linear interpolation between the four control values (de Casteljau).
	const __m128 p = lerp(y0, y1, t), q = lerp(y1, y2, t), s = lerp(y2, y3, t);
	return clamp01(lerp(lerp(p, q, t), lerp(q, s, t), t));
}

// grade08_math::openSegment: the number of inner points below x.
GRADE08_AVX2 __m128i openSegment(const Curve &c, __m128 x)
{
	// A true comparison is -1 as an integer, so subtracting it adds one. With inner points 0.25,
	// 0.5 and 0.75, x = 0.6 gives 2; x = 0.5 gives 1, since a point equal to x does not count. The
	// count is a segment index only while c.x ascends.
	__m128i i = _mm_setzero_si128();
	for (int k = 1; k + 1 < c.count; ++k)
		i = _mm_sub_epi32(i, _mm_castps_si128(_mm_cmp_ps(_mm_set1_ps(c.x[k]), x, _CMP_LT_OQ)));
	return i;
}

GRADE08_AVX2 __m128 bezierValue(const Curve &c, __m128 x, __m128 finite)
{
	const __m128 xc = clamp01(x);
	const __m128 atFirst = _mm_cmp_ps(xc, _mm_set1_ps(c.x[0]), _CMP_LE_OQ);
	const __m128 atLast = _mm_cmp_ps(xc, _mm_set1_ps(c.x[c.count - 1]), _CMP_GE_OQ);
	// Finite lanes strictly between the end points. If there are none, the whole solve is skipped.
	const int inner = _mm_movemask_ps(_mm_andnot_ps(_mm_or_ps(atFirst, atLast), finite));
	__m128 value = xc;
	if (inner) {
		const __m128i segment = openSegment(c, xc);
		value = bezierY(c, segment, solveFast(c, segment, xc, inner));
	}
	value = _mm_blendv_ps(value, _mm_set1_ps(c.y[c.count - 1]), atLast);
	// Blended last, so a lane for which both end tests hold takes the first point's y.
	return _mm_blendv_ps(value, _mm_set1_ps(c.y[0]), atFirst);
}

GRADE08_AVX2 __m128 smoothValue(const Curve &c, __m128 x)
{
	const __m128 atFirst = _mm_cmp_ps(x, _mm_set1_ps(c.x[0]), _CMP_LE_OQ);
	const __m128 atLast = _mm_cmp_ps(x, _mm_set1_ps(c.x[c.count - 1]), _CMP_GE_OQ);
	const __m128i i = openSegment(c, x);
	const __m128 h = pickFloat(c.span, i);
	const __m128 y0 = pickFloat(c.y, i);
	// Shifting the base pointer by one reads the segment's right end with the same index.
	const __m128 y1 = pickFloat(c.y + 1, i);
	// These slopes enter the cubic without a width factor, so they must already be scaled by the
	// span, unlike d0 and d1 in solveFast.
	const __m128 hm0 = pickFloat(c.spanSlope0, i);
	const __m128 hm1 = pickFloat(c.spanSlope1, i);
	// Points that coincide make h zero and t infinite or NaN; the blend on h <= 1e-5 below
	// replaces such lanes with y0.
	const __m128 t = _mm_div_ps(_mm_sub_ps(x, pickFloat(c.x, i)), h);
	const __m128 two = _mm_set1_ps(2.f), three = _mm_set1_ps(3.f);
	const __m128 t2 = _mm_mul_ps(t, t);
	const __m128 t3 = _mm_mul_ps(t2, t);
	// grade08_math::hermite
	const __m128 h00 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, t3), _mm_mul_ps(three, t2)), _mm_set1_ps(1.f));
	const __m128 h10 = _mm_add_ps(_mm_sub_ps(t3, _mm_mul_ps(two, t2)), t);
	const __m128 h01 = _mm_sub_ps(_mm_mul_ps(three, t2), _mm_mul_ps(two, t3));
	const __m128 h11 = _mm_sub_ps(t3, t2);
	__m128 y = _mm_add_ps(_mm_mul_ps(h00, y0), _mm_mul_ps(h10, hm0));
	y = _mm_add_ps(y, _mm_mul_ps(h01, y1));
	y = _mm_add_ps(y, _mm_mul_ps(h11, hm1));
	__m128 value = clamp01(y);
	value = _mm_blendv_ps(value, y0, _mm_cmp_ps(h, _mm_set1_ps(1e-5f), _CMP_LE_OQ));
	value = _mm_blendv_ps(value, _mm_set1_ps(c.y[c.count - 1]), atLast);
	return _mm_blendv_ps(value, _mm_set1_ps(c.y[0]), atFirst);
}

// grade08_prepared::toneStep of four values.
GRADE08_AVX2 __m128 toneStep(const Curve &c, __m128 v)
{
	// For an active curve of another mode, v - v is 0 when v is finite but NaN when it is
	// infinite, so this is not the same as returning v.
	if (!c.active || (c.mode != grade08_prepared::kBezier && c.mode != grade08_prepared::kSmooth))
		return c.active ? _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(v, v), _mm_set1_ps(c.strength))) : v;
	const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.f), v);
	// The magnitude has its sign bit cleared, so one ordered comparison rejects both infinities
	// and NaN.
	const __m128 finite = _mm_cmp_ps(magnitude, _mm_set1_ps(__builtin_inff()), _CMP_LT_OQ);
	__m128 value = c.mode == grade08_prepared::kBezier ? bezierValue(c, v, finite) : smoothValue(c, v);
	value = _mm_blendv_ps(v, value, finite);
	return _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(value, v), _mm_set1_ps(c.strength)));
}

GRADE08_AVX2 void vectorCurves(const Curve &first, const Curve &second, const float *in, float *out, size_t n)
{
	size_t i = 0;
	// Four inputs are loaded before four outputs are stored, which lets in and out be one array.
	// With n = 10 the loop handles 0..7 and the scalar call the last two.
	for (; i + 4 <= n; i += 4)
		_mm_storeu_ps(out + i, toneStep(second, toneStep(first, _mm_loadu_ps(in + i))));
	scalarCurves(first, second, in + i, out + i, n - i);
}

GRADE08_AVX2 void vectorCurve(const Curve &c, const float *in, float *out, size_t n)
{
	size_t i = 0;
	for (; i + 4 <= n; i += 4)
		_mm_storeu_ps(out + i, toneStep(c, _mm_loadu_ps(in + i)));
	scalarCurve(c, in + i, out + i, n - i);
}

#endif

} // namespace

namespace grade08_tone_vector {

bool cpuHasAvx2()
{
#if GRADE08_TONE_X86
	// The static is initialised once, even with several threads calling, and later calls just read
	// it.
	static const bool has = [] {
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx2") != 0;
	}();
	return has;
#else
	return false;
#endif
}

void applyCurves(const grade08_evaluator *e, int channel, const float *in, float *out, size_t n, bool vector)
{
	// Bad arguments leave out untouched.
	if (!e || channel < 0 || channel > 2 || !in || !out)
		return;
	const Curve &first = e->tone[0];
	const Curve &second = e->tone[channel + 1];
#if GRADE08_TONE_X86
	if (vector && cpuHasAvx2()) {
		vectorCurves(first, second, in, out, n);
		return;
	}
#endif
	(void)vector;
	scalarCurves(first, second, in, out, n);
}

void applyCurve(const grade08_evaluator *e, int curve, const float *in, float *out, size_t n, bool vector)
{
	if (!e || curve < 0 || curve >= GRADE08_TONE_CURVES || !in || !out)
		return;
	const Curve &c = e->tone[curve];
#if GRADE08_TONE_X86
	if (vector && cpuHasAvx2()) {
		vectorCurve(c, in, out, n);
		return;
	}
#endif
	(void)vector;
	scalarCurve(c, in, out, n);
}

} // namespace grade08_tone_vector
