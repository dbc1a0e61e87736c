// Arithmetic shared by the curve operations and the prepared evaluator. Both go
// through these functions with the same operands, so a prepared curve evaluates
// bit for bit like the record it was prepared from.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <cmath>
#include <cstdint>

namespace grade08_math {

constexpr float kMinGap = 0.005f;   // smallest x distance between neighbouring points
constexpr int kBisectionSteps = 23; // parameter search on a Bezier segment

inline bool finite(float v)
{
	return std::isfinite(v);
}

// lo <= hi; NaN passes through unchanged, callers replace it where the rules say
// so. Written so that it compiles to min/max instructions rather than branches.
inline float clampf(float v, float lo, float hi)
{
	const float a = lo > v ? lo : v;
	return hi < a ? hi : a;
}

// Plain comparisons; with a NaN operand the first operand is returned.
inline float minf(float a, float b)
{
	return b < a ? b : a;
}

inline float maxf(float a, float b)
{
	return b > a ? b : a;
}

inline float clamp01(float v)
{
	return clampf(v, 0.f, 1.f);
}

// std::floor, bit for bit (also -0, NaN and infinities), without the long
// sequence the compiler emits for it on plain x86-64.
inline float floorf(float x)
{
	if (!(std::fabs(x) < 8388608.f)) // already integral, or NaN
		return x;
	const float t = static_cast<float>(static_cast<int32_t>(x));
	const float f = t > x ? t - 1.f : t;
	return x == 0.f ? x : f;
}

// Into [0, 1); 0 for a non-finite x.
inline float wrap(float x)
{
	if (!std::isfinite(x))
		return 0.f;
	float w = x - floorf(x);
	if (w < 0.f)
		w += 1.f;
	if (w >= 1.f)
		w = 0.f;
	return w;
}

// Both already in [0, 1): the same value as periodicDistance, without wrapping.
inline float unitDistance(float a, float b)
{
	float d = std::fabs(a - b);
	return d < 1.f - d ? d : 1.f - d;
}

inline float periodicDistance(float a, float b)
{
	return unitDistance(wrap(a), wrap(b));
}

// Forward gap from a to b in turns: b - a, plus 1 when that is <= 0.
inline float forwardGap(float a, float b)
{
	float g = b - a;
	if (g <= 0.f)
		g += 1.f;
	return g;
}

inline float lerp(float a, float b, float t)
{
	return a + (b - a) * t;
}

inline float smoothstep(float t)
{
	return t * t * (3.f - 2.f * t);
}

// ---- Segment search ------------------------------------------------------------

// The segment of an open curve of n sorted points that holds x (x_0 < x < x_last):
// the first whose end is not below x, found by counting the inner points below x.
template<typename PointX> inline int openSegment(PointX xAt, int n, float x)
{
	int i = 0;
	for (int k = 1; k + 1 < n; ++k)
		i += xAt(k) < x;
	return i;
}

// The segment of a periodic curve of n >= 2 sorted points that holds wrapped x:
// the wrapping segment n - 1 before the first point, else the first segment
// whose end is not below x, or the wrapping one when there is none.
template<typename PointX> inline int periodicSegment(PointX xAt, int n, float xw)
{
	int i = 0;
	for (int k = 1; k < n; ++k)
		i += xAt(k) < xw;
	return xw < xAt(0) ? n - 1 : i;
}

// ---- Smooth curves (monotone piecewise cubic Hermite) ------------------------

inline float secant(float x0, float y0, float x1, float y1)
{
	float h = x1 - x0;
	return h > 0.f ? (y1 - y0) / h : 0.f;
}

inline float harmonicSlope(float h0, float h1, float d0, float d1)
{
	if (d0 * d1 <= 0.f)
		return 0.f;
	return 3.f * (h0 + h1) / ((2.f * h1 + h0) / d0 + (2.f * h0 + h1) / d1);
}

// Slope of the smooth curve at point i.
inline float smoothSlope(const grade08_curve *c, int i, bool periodic)
{
	const int n = c->count;
	if (n < 2)
		return 0.f;
	const grade08_point *p = c->point;
	if (!periodic) {
		if (i == 0)
			return secant(p[0].x, p[0].y, p[1].x, p[1].y);
		if (i == n - 1)
			return secant(p[n - 2].x, p[n - 2].y, p[n - 1].x, p[n - 1].y);
		float h0 = p[i].x - p[i - 1].x;
		float h1 = p[i + 1].x - p[i].x;
		return harmonicSlope(h0, h1, secant(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y),
				     secant(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y));
	}
	const int prev = (i + n - 1) % n;
	const int next = (i + 1) % n;
	float h0 = forwardGap(p[prev].x, p[i].x);
	float h1 = forwardGap(p[i].x, p[next].x);
	return harmonicSlope(h0, h1, (p[i].y - p[prev].y) / h0, (p[next].y - p[i].y) / h1);
}

// One Hermite segment at t, with the slopes already multiplied by the span.
inline float hermite(float y0, float hm0, float y1, float hm1, float t)
{
	float t2 = t * t;
	float t3 = t2 * t;
	float y = (2.f * t3 - 3.f * t2 + 1.f) * y0 + (t3 - 2.f * t2 + t) * hm0 + (3.f * t2 - 2.f * t3) * y1 +
		  (t3 - t2) * hm1;
	return clamp01(y);
}

// ---- Bezier segments -----------------------------------------------------------

struct Segment {
	float x[4];
	float y[4];
};

// v + 1 as often as it lies below base (finite values only).
inline float unwrapAbove(float v, float base)
{
	if (!std::isfinite(v))
		return v;
	for (int k = 0; k < 64 && v < base; ++k)
		v += 1.f;
	return v;
}

// The control points of the segment from point i to the next point, with the
// handles put into their legal range (segment rule).
inline Segment segment(const grade08_curve *c, int i, bool periodic)
{
	const int n = c->count;
	int j = i + 1;
	bool wraps = false;
	if (periodic) {
		j = (i + 1) % n;
		wraps = j == 0;
	}
	Segment s;
	s.x[0] = c->point[i].x;
	s.y[0] = c->point[i].y;
	s.x[3] = wraps ? c->point[j].x + 1.f : c->point[j].x;
	s.y[3] = c->point[j].y;
	float x1 = c->out_handle[i].x, y1 = c->out_handle[i].y;
	float x2 = c->in_handle[j].x, y2 = c->in_handle[j].y;
	if (periodic) {
		x1 = unwrapAbove(x1, s.x[0]);
		x2 = unwrapAbove(x2, s.x[0]);
	}
	x1 = std::isfinite(x1) ? clampf(x1, s.x[0], s.x[3]) : s.x[0];
	x2 = std::isfinite(x2) ? clampf(x2, s.x[0], s.x[3]) : s.x[3];
	if (x1 > x2) {
		float m = (x1 + x2) * 0.5f;
		x1 = m;
		x2 = m;
	}
	s.x[1] = x1;
	s.x[2] = x2;
	s.y[1] = std::isfinite(y1) ? clamp01(y1) : s.y[0];
	s.y[2] = std::isfinite(y2) ? clamp01(y2) : s.y[3];
	return s;
}

// Power form of a segment's x(t), in double precision, evaluated by Horner's rule.
struct BezierX {
	double a, b, c, d;
	double operator()(double t) const { return ((a * t + b) * t + c) * t + d; }
	double slope(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

inline BezierX bezierX(const Segment &s)
{
	const double x0 = s.x[0], x1 = s.x[1], x2 = s.x[2], x3 = s.x[3];
	return {x3 - 3.0 * x2 + 3.0 * x1 - x0, 3.0 * (x2 - 2.0 * x1 + x0), 3.0 * (x1 - x0), x0};
}

// The parameter t with x(t) = x: bisection on 0..1, the midpoint replacing lo when
// x > x(mid), else hi; the result is the final midpoint. Every midpoint is a
// multiple of 2^-23, exact in float.
inline float solveT(const BezierX &bx, float x)
{
	const double target = x;
	float lo = 0.f, hi = 1.f;
	for (int k = 0; k < kBisectionSteps; ++k) {
		const float mid = (lo + hi) * 0.5f;
		if (target > bx(mid))
			lo = mid;
		else
			hi = mid;
	}
	return (lo + hi) * 0.5f;
}

// A segment prepared for many solves. When x(t) is known to rise between any two
// neighbouring midpoints by far more than its rounding error, the bisection's
// comparisons are monotone and its result is the one grid interval whose ends
// straddle x. That interval is estimated from a table of the inverse t(x) and then
// checked with the bisection's own comparisons, so the
// result is solveT's bit for bit. Other segments (a handle on its own point
// flattens x(t)) are bisected.
constexpr int kInverseSize = 32;

struct FastSegment {
	BezierX bx;
	double x0;
	double scale;     // kInverseSize / (x3 - x0)
	double cellWidth; // (x3 - x0) / kInverseSize
	int32_t monotone;
	int32_t pad_;
	float t[kInverseSize + 1];    // t at the table nodes x0 + k * cellWidth
	float dtdx[kInverseSize + 1]; // 1 / x'(t) there
};

inline FastSegment prepareFast(const Segment &s)
{
	FastSegment f{};
	f.bx = bezierX(s);
	const double a = static_cast<double>(s.x[1]) - s.x[0];
	const double c = static_cast<double>(s.x[2]) - s.x[1];
	const double z = static_cast<double>(s.x[3]) - s.x[2];
	// Smallest slope of x(t) on 0..1: dx/dt = 3 (a (1-t)^2 + 2 c (1-t) t + z t^2).
	double least = a < z ? a : z;
	const double curvature = a - 2.0 * c + z;
	if (curvature > 0.0) {
		const double tv = (a - c) / curvature;
		if (tv > 0.0 && tv < 1.0) {
			const double v = (a * z - c * c) / curvature;
			least = v < least ? v : least;
		}
	}
	f.monotone = 3.0 * least >= 1e-4;
	if (!f.monotone)
		return f;
	f.x0 = s.x[0];
	const double span = static_cast<double>(s.x[3]) - s.x[0];
	f.scale = kInverseSize / span;
	f.cellWidth = span / kInverseSize;
	double t = 0.0;
	for (int k = 0; k <= kInverseSize; ++k) {
		const double target = f.x0 + f.cellWidth * k;
		double lo = t, hi = 1.0;
		for (int n = 0; n < 64; ++n) {
			const double value = f.bx(t) - target;
			if (value < 0.0)
				lo = t;
			else
				hi = t;
			const double next = t - value / f.bx.slope(t);
			if (std::fabs(next - t) < 1e-14) {
				t = next;
				break;
			}
			t = next > lo && next < hi ? next : 0.5 * (lo + hi);
			if (hi - lo < 1e-14)
				break;
		}
		f.t[k] = static_cast<float>(t);
		f.dtdx[k] = static_cast<float>(1.0 / f.bx.slope(t));
	}
	return f;
}

inline float solveFast(const FastSegment &f, float x)
{
	if (!f.monotone)
		return solveT(f.bx, x);
	constexpr int kGrid = 1 << kBisectionSteps;
	constexpr double kStep = 1.0 / kGrid;
	const double target = x;
	double u = (target - f.x0) * f.scale;
	u = 0.0 > u ? 0.0 : u;
	u = kInverseSize < u ? kInverseSize : u;
	int k = static_cast<int>(u);
	k = k < kInverseSize ? k : kInverseSize - 1;
	// Cubic Hermite estimate of t(x) in the cell.
	const double r = u - k, r2 = r * r, r3 = r2 * r;
	const double w = f.cellWidth;
	const double t0 = f.t[k], t1 = f.t[k + 1], d0 = f.dtdx[k], d1 = f.dtdx[k + 1];
	double t = (2.0 * r3 - 3.0 * r2 + 1.0) * t0 + (r3 - 2.0 * r2 + r) * w * d0 + (3.0 * r2 - 2.0 * r3) * t1 +
		   (r3 - r2) * w * d1;
	t -= (f.bx(t) - target) * (d0 + (d1 - d0) * r);
	t = 0.0 > t ? 0.0 : t;
	t = 1.0 < t ? 1.0 : t;
	int m = static_cast<int>(t * kGrid);
	m = m < 0 ? 0 : (m > kGrid - 1 ? kGrid - 1 : m);
	for (int n = 0; n < 8; ++n) {
		const bool loOk = m == 0 || target > f.bx(m * kStep);
		const bool hiOk = m == kGrid - 1 || !(target > f.bx((m + 1) * kStep));
		if (loOk && hiOk)
			return static_cast<float>((2.0 * m + 1.0) * (0.5 * kStep));
		m += loOk ? 1 : -1;
	}
	return solveT(f.bx, x);
}

// y(t) by de Casteljau, clamped to 0..1.
inline float bezierY(const Segment &s, float t)
{
	float a = lerp(s.y[0], s.y[1], t);
	float b = lerp(s.y[1], s.y[2], t);
	float c = lerp(s.y[2], s.y[3], t);
	float d = lerp(a, b, t);
	float e = lerp(b, c, t);
	return clamp01(lerp(d, e, t));
}

inline float bezierEval(const Segment &s, float x)
{
	return bezierY(s, solveT(bezierX(s), x));
}

// ---- Soft clip -----------------------------------------------------------------

struct SoftClip {
	bool active;
	float low, high, lowSoft, highSoft;
};

inline SoftClip softClipValues(const grade08_soft_clip *s)
{
	auto take = [](float v, float fallback) {
		return std::isfinite(v) ? clamp01(v) : fallback;
	};
	SoftClip k;
	k.low = take(s->low, 0.f);
	k.high = take(s->high, 1.f);
	k.lowSoft = take(s->low_soft, 0.f);
	k.highSoft = take(s->high_soft, 0.f);
	k.active = k.low > 0.f || k.high < 1.f || k.lowSoft > 0.f || k.highSoft > 0.f;
	return k;
}

inline float softClip(const SoftClip &k, float v)
{
	if (!k.active)
		return v;
	if (!std::isfinite(v))
		v = 0.f;
	const float hi = k.low > k.high ? k.low : k.high;
	const float range = hi - k.low;
	if (range <= 0.f)
		return k.low;
	const float kl = k.lowSoft * range / 2.f;
	const float kh = k.highSoft * range / 2.f;
	if (kl > 0.f) {
		if (v < k.low + kl) {
			float t = v - (k.low - kl);
			v = t <= 0.f ? k.low : k.low + t * t / (4.f * kl);
		}
	} else if (k.low > 0.f && v < k.low) {
		v = k.low;
	}
	if (kh > 0.f) {
		if (v > hi - kh) {
			float u = hi + kh - v;
			return u <= 0.f ? hi : hi - u * u / (4.f * kh);
		}
	} else if (hi < 1.f && v > hi) {
		v = hi;
	}
	return v;
}

} // namespace grade08_math
