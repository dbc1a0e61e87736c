/*
 * Edits and evaluates the point curves of a grading record, in open form (sorted points, flat
 * beyond the ends) and periodic form (x wraps around 0..1). Evaluation finds the segment holding
 * x, then blends it as a monotone Hermite piece or, when the curve's bezier flag is set, solves
 * the Bezier for its parameter. Edits work in place on the caller's record and keep points sorted,
 * since the segment search counts on that order. In Bezier mode, inserting splits a segment, and
 * changed handles go back through the segment rule. The exported functions check count and index
 * before the helpers touch the arrays.
 */
#include "core/grade/engine/grade08_curves.h"

#include "core/grade/engine/grade08_curve_math.h"

#include <cmath>
#include <cstring>

using namespace grade08_math;

namespace {

constexpr int kMax = GRADE08_CURVE_POINTS;

// The null test comes first, so callers can pass a null curve; after success, count can serve as
// an array bound.
bool validCount(const grade08_curve *c, int lo)
{
	return c && c->count >= lo && c->count <= kMax;
}

void clearHandles(grade08_curve *c)
{
	std::memset(c->in_handle, 0, sizeof(c->in_handle));
	std::memset(c->out_handle, 0, sizeof(c->out_handle));
}

// Opens slot `at` by moving the later points and handles up one place.
void openSlot(grade08_curve *c, int at)
{
	// Runs from the end down so that each entry is copied before it is overwritten: with 3 points
	// and at = 1, 2 goes to 3, then 1 to 2. The caller makes sure there is a free slot and then
	// fills `at`, which still holds its old values.
	for (int k = c->count; k > at; --k) {
		c->point[k] = c->point[k - 1];
		c->in_handle[k] = c->in_handle[k - 1];
		c->out_handle[k] = c->out_handle[k - 1];
	}
	++c->count;
}

// Closes slot `at`; the freed last slot is zeroed.
void closeSlot(grade08_curve *c, int at)
{
	for (int k = at; k + 1 < c->count; ++k) {
		c->point[k] = c->point[k + 1];
		c->in_handle[k] = c->in_handle[k + 1];
		c->out_handle[k] = c->out_handle[k + 1];
	}
	--c->count;
	c->point[c->count] = {0.f, 0.f};
	c->in_handle[c->count] = {0.f, 0.f};
	c->out_handle[c->count] = {0.f, 0.f};
}

// Stores a segment's handles back (periodic: wrapped into 0..1).
void storeSegment(grade08_curve *c, int i, const Segment &s, bool periodic)
{
	// A segment owns the out handle of its first point and the in handle of its second, so storing
	// one segment leaves the handles of the others alone. On the wrapping segment an x of 1.05 is
	// stored as 0.05.
	const int j = periodic ? (i + 1) % c->count : i + 1;
	c->out_handle[i] = {periodic ? wrap(s.x[1]) : s.x[1], s.y[1]};
	c->in_handle[j] = {periodic ? wrap(s.x[2]) : s.x[2], s.y[2]};
}

// Every segment's handles through the segment rule (periodic: re-wrapped first).
void normalizeHandles(grade08_curve *c, bool periodic)
{
	if (!c->bezier || c->count < (periodic ? 1 : 2))
		return;
	if (periodic) {
		for (int k = 0; k < c->count; ++k) {
			c->in_handle[k].x = wrap(c->in_handle[k].x);
			c->out_handle[k].x = wrap(c->out_handle[k].x);
		}
	}
	// A periodic curve has one segment more than an open one, from the last point back to the
	// first. With a single point that segment runs from the point to itself, one turn later.
	const int segments = periodic ? c->count : c->count - 1;
	for (int i = 0; i < segments; ++i)
		storeSegment(c, i, segment(c, i, periodic), periodic);
}

// The segment that holds wrapped x on a periodic curve of 2+ points; *xs is x in
// that segment's coordinates (x + 1 on the wrapping segment before the first point).
int periodicSegment(const grade08_curve *c, float xw, float *xs)
{
	*xs = xw < c->point[0].x ? xw + 1.f : xw;
	// With points at 0.2 and 0.8, x = 0.1 falls in segment 1, which spans 0.8 to 1.2, so *xs is
	// 1.1; x = 0.9 falls in the same segment and stays 0.9.
	return grade08_math::periodicSegment([c](int k) { return c->point[k].x; }, c->count, xw);
}

float periodicEval(const grade08_curve *c, float x)
{
	const int n = c->count;
	float xs = 0.f;
	const int i = periodicSegment(c, wrap(x), &xs);
	if (c->bezier)
		return bezierEval(segment(c, i, true), xs);
	const int j = (i + 1) % n;
	const float h = forwardGap(c->point[i].x, c->point[j].x);
	// Written as a negation so that a NaN gap also ends in the neutral 0.5 instead of reaching the
	// division.
	if (!(h > 0.f))
		return 0.5f;
	const float t = (xs - c->point[i].x) / h;
	return hermite(c->point[i].y, h * smoothSlope(c, i, true), c->point[j].y, h * smoothSlope(c, j, true), t);
}

// Derives Bezier handles from the smooth curve (the curve is in smooth mode).
void deriveHandles(grade08_curve *c, bool periodic)
{
	const int n = c->count;
	float slope[kMax];
	for (int i = 0; i < n; ++i)
		slope[i] = smoothSlope(c, i, periodic);
	for (int i = 0; i < n; ++i) {
		const grade08_point p = c->point[i];
		// Handles sit a third of the gap away from the point, which makes x(t) linear, so the
		// Bezier follows the Hermite curve it replaces, apart from the clamping of y. A side
		// without a neighbour keeps length 0 and its handle lies on the point.
		float hl = 0.f, hr = 0.f;
		if (periodic) {
			if (n >= 2) {
				hl = forwardGap(c->point[(i + n - 1) % n].x, p.x) / 3.f;
				hr = forwardGap(p.x, c->point[(i + 1) % n].x) / 3.f;
			}
		} else {
			if (i > 0)
				hl = (p.x - c->point[i - 1].x) / 3.f;
			if (i + 1 < n)
				hr = (c->point[i + 1].x - p.x) / 3.f;
		}
		float inX = p.x - hl, outX = p.x + hr;
		if (periodic) {
			inX = wrap(inX);
			outX = wrap(outX);
		}
		c->in_handle[i] = {inX, clamp01(p.y - hl * slope[i])};
		c->out_handle[i] = {outX, clamp01(p.y + hr * slope[i])};
	}
}

// Splits segment i at parameter t: the earlier point's out handle, the new point
// with its two handles, and the later point's in handle.
struct SplitPoints {
	grade08_point earlierOut, newIn, newPoint, newOut, laterIn;
};

// De Casteljau subdivision: the two halves together trace the same curve as s. With x at 0, 0.2,
// 0.4, 0.6 and t = 0.5, the new point lands at 0.3, its handles at 0.2 and 0.4, and the outer
// handles at 0.1 and 0.5.
SplitPoints splitSegment(const Segment &s, float t)
{
	auto at = [&](int k) {
		return grade08_point{s.x[k], s.y[k]};
	};
	auto mix = [t](grade08_point a, grade08_point b) {
		return grade08_point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
	};
	grade08_point q0 = mix(at(0), at(1)), q1 = mix(at(1), at(2)), q2 = mix(at(2), at(3));
	grade08_point r0 = mix(q0, q1), r1 = mix(q1, q2);
	grade08_point sp = mix(r0, r1);
	sp.y = clamp01(sp.y);
	return {q0, r0, sp, r1, q2};
}

int insertPeriodic(grade08_curve *c, float x, float y)
{
	const float xw = wrap(x);
	const int n = c->count;
	// Refuses an x too close to an existing point, measured around the circle: 0.999 and 0.001 are
	// 0.002 apart.
	for (int k = 0; k < n; ++k)
		if (periodicDistance(xw, c->point[k].x) < kMinGap)
			return -1;
	int at = 0;
	while (at < n && c->point[at].x < xw)
		++at;
	grade08_point np{xw, clamp01(y)};
	grade08_point npIn{0.f, 0.f}, npOut{0.f, 0.f};
	if (c->bezier && n >= 2) {
		float xs = 0.f;
		const int i = periodicSegment(c, xw, &xs);
		const int j = (i + 1) % n;
		const Segment s = segment(c, i, true);
		const SplitPoints sp = splitSegment(s, solveT(bezierX(s), xs));
		// Written before openSlot, while i and j still index the neighbours of the new point.
		c->out_handle[i] = {wrap(sp.earlierOut.x), sp.earlierOut.y};
		c->in_handle[j] = {wrap(sp.laterIn.x), sp.laterIn.y};
		// The point first goes onto the existing curve, where the split handles fit it; the move
		// below then carries point and handles to the requested y together.
		np.y = sp.newPoint.y;
		npIn = {wrap(sp.newIn.x), sp.newIn.y};
		npOut = {wrap(sp.newOut.x), sp.newOut.y};
	}
	openSlot(c, at);
	c->point[at] = np;
	c->in_handle[at] = npIn;
	c->out_handle[at] = npOut;
	// With fewer than two points there was no segment to split. Clearing the flag makes the
	// set_bezier call derive handles for all points instead of keeping the present ones.
	if (c->bezier && n < 2) {
		c->bezier = 0;
		grade08_curve_set_bezier(c, true, true);
	}
	grade08_curve_move_point(c, at, xw, y, true);
	// The move takes the point out and sorts it in again, so its index is looked up by position.
	// The tolerance is far below kMinGap, so no other point can match.
	for (int k = 0; k < c->count; ++k)
		if (periodicDistance(c->point[k].x, xw) < 1e-6f)
			return k;
	return at;
}

int insertOpen(grade08_curve *c, float x, float y)
{
	const int n = c->count;
	if (n < 2)
		return -1;
	int j = -1;
	for (int k = 1; k < n; ++k) {
		// Both neighbours must keep their minimum distance: between points at 0.2 and 0.3, x may
		// run from 0.205 to 0.295. An x outside the end points finds no segment and the insert
		// fails.
		if (c->point[k - 1].x + kMinGap <= x && x <= c->point[k].x - kMinGap) {
			j = k;
			break;
		}
	}
	if (j < 0)
		return -1;
	grade08_point np{x, clamp01(y)};
	grade08_point npIn{0.f, 0.f}, npOut{0.f, 0.f};
	if (c->bezier) {
		const Segment s = segment(c, j - 1, false);
		const SplitPoints sp = splitSegment(s, solveT(bezierX(s), x));
		c->out_handle[j - 1] = sp.earlierOut;
		c->in_handle[j] = sp.laterIn;
		np.y = sp.newPoint.y;
		npIn = sp.newIn;
		npOut = sp.newOut;
	}
	openSlot(c, j);
	c->point[j] = np;
	c->in_handle[j] = npIn;
	c->out_handle[j] = npOut;
	// An open move cannot reorder points, so j remains the index of the new point.
	grade08_curve_move_point(c, j, x, y, false);
	return j;
}

bool movePeriodic(grade08_curve *c, int i, float x, float y)
{
	const int n = c->count;
	const float xw = wrap(x);
	for (int k = 0; k < n; ++k)
		if (k != i && periodicDistance(xw, c->point[k].x) < kMinGap)
			return false;
	// The shift takes the short way round: from 0.95 to 0.05 is +0.1, not -0.9.
	float dx = xw - c->point[i].x;
	if (dx > 0.5f)
		dx -= 1.f;
	else if (dx < -0.5f)
		dx += 1.f;
	const float yc = clamp01(y);
	const float dy = yc - c->point[i].y;
	// Copied now because closeSlot overwrites this slot.
	grade08_point in = c->in_handle[i], out = c->out_handle[i];
	if (c->bezier) {
		in = {wrap(in.x + dx), clamp01(in.y + dy)};
		out = {wrap(out.x + dx), clamp01(out.y + dy)};
	}
	// Taking the point out and inserting it by x keeps the array sorted when it passes a neighbour
	// or the seam. After a successful move, index i may therefore hold a different point.
	closeSlot(c, i);
	int at = 0;
	while (at < c->count && c->point[at].x < xw)
		++at;
	openSlot(c, at);
	c->point[at] = {xw, yc};
	c->in_handle[at] = in;
	c->out_handle[at] = out;
	normalizeHandles(c, true);
	return true;
}

bool moveOpen(grade08_curve *c, int i, float x, float y)
{
	const int n = c->count;
	if (n < 2)
		return false;
	// An open point stays between its neighbours and is clamped there rather than refused; the end
	// points may travel as far as 0 and 1.
	const float lo = i == 0 ? 0.f : c->point[i - 1].x + kMinGap;
	const float hi = i == n - 1 ? 1.f : c->point[i + 1].x - kMinGap;
	float nx = x < lo ? lo : x;
	// If the neighbours leave no room, hi is below lo and lo wins: between 0.3 and 0.306, the
	// point goes to 0.305.
	if (nx > hi)
		nx = hi < lo ? lo : hi;
	const float ny = clamp01(y);
	// Taken from the clamped position, so the handles shift by what the point really moved.
	const float dx = nx - c->point[i].x;
	const float dy = ny - c->point[i].y;
	c->point[i] = {nx, ny};
	if (c->bezier) {
		c->in_handle[i] = {clamp01(c->in_handle[i].x + dx), clamp01(c->in_handle[i].y + dy)};
		c->out_handle[i] = {clamp01(c->out_handle[i].x + dx), clamp01(c->out_handle[i].y + dy)};
		normalizeHandles(c, false);
	}
	return true;
}

} // namespace

float grade08_curve_eval(const grade08_curve *c, float x)
{
	// An unusable curve or input acts as the identity.
	if (!validCount(c, 2) || !std::isfinite(x))
		return x;
	const int n = c->count;
	const grade08_point *p = c->point;
	if (c->bezier) {
		const float xc = clamp01(x);
		// Outside the end points the curve is flat. These returns also leave x strictly between
		// the ends, as openSegment requires.
		if (xc <= p[0].x)
			return p[0].y;
		if (xc >= p[n - 1].x)
			return p[n - 1].y;
		const int i = openSegment([p](int k) { return p[k].x; }, n, xc);
		return bezierEval(segment(c, i, false), xc);
	}
	if (x <= p[0].x)
		return p[0].y;
	if (x >= p[n - 1].x)
		return p[n - 1].y;
	const int i = openSegment([p](int k) { return p[k].x; }, n, x);
	const float h = p[i + 1].x - p[i].x;
	// Avoids dividing by a vanishing gap.
	if (h <= 1e-5f)
		return p[i].y;
	const float t = (x - p[i].x) / h;
	return hermite(p[i].y, h * smoothSlope(c, i, false), p[i + 1].y, h * smoothSlope(c, i + 1, false), t);
}

float grade08_cross_curve_eval(const grade08_curve *c, float x, bool periodic)
{
	// The neutral result here is 0.5, not x. The count is checked at this point because
	// periodicEval indexes the points without a check of its own.
	if (!c || !std::isfinite(x) || c->count < 0 || c->count > kMax)
		return 0.5f;
	if (!periodic)
		return c->count >= 2 ? grade08_curve_eval(c, clamp01(x)) : 0.5f;
	if (c->count == 0)
		return 0.5f;
	if (c->count == 1)
		return std::isfinite(c->point[0].y) ? clamp01(c->point[0].y) : 0.5f;
	return periodicEval(c, x);
}

float grade08_curve_apply(const grade08_curve *c, float x, float strength)
{
	// A non-finite strength counts as full strength. With x = 0.4, a curve value of 0.6 and
	// strength 0.5, the result is 0.5.
	const float s = std::isfinite(strength) ? clamp01(strength) : 1.f;
	if (s == 0.f)
		return x;
	return x + (grade08_curve_eval(c, x) - x) * s;
}

int grade08_curve_insert_point(grade08_curve *c, float x, float y, bool periodic)
{
	// A full curve is refused here, which guarantees openSlot its free place.
	if (!c || c->count < 0 || c->count >= kMax || !std::isfinite(x) || !std::isfinite(y))
		return -1;
	return periodic ? insertPeriodic(c, x, y) : insertOpen(c, x, y);
}

bool grade08_curve_move_point(grade08_curve *c, int i, float x, float y, bool periodic)
{
	if (!validCount(c, 1) || i < 0 || i >= c->count || !std::isfinite(x) || !std::isfinite(y))
		return false;
	return periodic ? movePeriodic(c, i, x, y) : moveOpen(c, i, x, y);
}

bool grade08_curve_move_handle(grade08_curve *c, int i, bool in, float x, float y, bool periodic)
{
	if (!validCount(c, 2) || !c->bezier || i < 0 || i >= c->count || !std::isfinite(x) || !std::isfinite(y))
		return false;
	const int n = c->count;
	const float hy = clamp01(y);
	if (!periodic) {
		// The first point has no segment before it and the last none after it, so those handles
		// cannot be moved.
		if ((in && i == 0) || (!in && i == n - 1))
			return false;
		const int seg = in ? i - 1 : i;
		const float lo = c->point[seg].x, hi = c->point[seg + 1].x;
		const grade08_point h{clampf(x, lo, hi), hy};
		if (in)
			c->in_handle[i] = h;
		else
			c->out_handle[i] = h;
		// Rereading the segment resolves crossed handles: an out handle at 0.6 and an in handle at
		// 0.4 both end at 0.5, so moving one handle can shift the other.
		storeSegment(c, seg, segment(c, seg, false), false);
		return true;
	}
	const int seg = in ? (i + n - 1) % n : i;
	const int end = (seg + 1) % n;
	const float lo = c->point[seg].x;
	const float hi = end == 0 ? c->point[0].x + 1.f : c->point[end].x;
	// The clamp works in unwrapped coordinates. On a segment from 0.8 to 1.2, x = 0.1 becomes 1.1
	// and is stored as 0.1, while x = 0.5 becomes 1.5, is clamped to 1.2 and is stored as 0.2.
	float hx = unwrapAbove(wrap(x), lo);
	hx = wrap(clampf(hx, lo, hi));
	if (in)
		c->in_handle[i] = {hx, hy};
	else
		c->out_handle[i] = {hx, hy};
	storeSegment(c, seg, segment(c, seg, true), true);
	return true;
}

bool grade08_curve_remove_point(grade08_curve *c, int i, bool periodic)
{
	if (!c || i < 0)
		return false;
	if (!periodic) {
		// An open curve keeps its two end points; a periodic one may be emptied completely.
		if (c->count < 3 || c->count > kMax || i < 1 || i > c->count - 2)
			return false;
		// The joined segment spans both old ones, so neighbouring handles that were in range
		// remain in range.
		closeSlot(c, i);
		return true;
	}
	if (c->count < 1 || c->count > kMax || i >= c->count)
		return false;
	closeSlot(c, i);
	if (c->bezier) {
		if (c->count == 1) {
			c->in_handle[0] = c->point[0];
			c->out_handle[0] = c->point[0];
		}
		normalizeHandles(c, true);
	}
	return true;
}

void grade08_curve_set_bezier(grade08_curve *c, bool on, bool periodic)
{
	if (!c || c->count < 0 || c->count > kMax || (!periodic && c->count < 2))
		return;
	// Switching off discards the handles; switching on again derives new ones from the smooth
	// curve. Switching on a curve already in Bezier mode keeps its handles.
	if (!on) {
		c->bezier = 0;
		clearHandles(c);
		return;
	}
	if (!c->bezier) {
		deriveHandles(c, periodic);
		c->bezier = 1;
	}
	if (periodic)
		normalizeHandles(c, true);
}

bool grade08_curve_is_neutral(const grade08_curve *c, bool cross, bool periodic)
{
	if (!c || c->count < 0 || c->count > kMax)
		return true;
	const int n = c->count;
	const grade08_point *p = c->point;
	if (!periodic) {
		if (n < 2)
			return true;
		// Because the curve is flat beyond its ends, a first point at (0.1, 0.1) would lift 0.05
		// to 0.1, so lying on the diagonal is not enough.
		if (!cross && (p[0].x != 0.f || p[n - 1].x != 1.f))
			return false;
		for (int k = 0; k < n; ++k)
			if (p[k].y != (cross ? 0.5f : p[k].x))
				return false;
		if (c->bezier) {
			auto near = [cross](grade08_point h) {
				return std::fabs(h.y - (cross ? 0.5f : h.x)) <= 1e-6f;
			};
			// The first in handle and the last out handle belong to no segment and are skipped.
			for (int k = 1; k < n; ++k)
				if (!near(c->in_handle[k]))
					return false;
			for (int k = 0; k + 1 < n; ++k)
				if (!near(c->out_handle[k]))
					return false;
		}
		return true;
	}
	for (int k = 0; k < n; ++k) {
		if (p[k].y != 0.5f)
			return false;
		// A single point evaluates to a constant, so its handles do not count.
		if (c->bezier && n > 1 && (c->in_handle[k].y != 0.5f || c->out_handle[k].y != 0.5f))
			return false;
	}
	return true;
}

void grade08_curves_reset(grade08_params *p)
{
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k) {
		grade08_curve &c = p->curve[k];
		// Zeroing also clears the bezier flag, and the smooth curve through (0, 0) and (1, 1) has
		// slope 1, which is the identity.
		std::memset(&c, 0, sizeof(c));
		c.count = 2;
		c.point[0] = {0.f, 0.f};
		c.point[1] = {1.f, 1.f};
		p->curve_intensity[k] = 1.f;
	}
	grade08_soft_clip_reset(p);
}

void grade08_soft_clip_reset(grade08_params *p)
{
	for (grade08_soft_clip &s : p->soft_clip)
		s = {0.f, 1.f, 0.f, 0.f};
	p->soft_clip_link = 1;
}

bool grade08_soft_clip_active(const grade08_soft_clip *s)
{
	return s && softClipValues(s).active;
}

float grade08_soft_clip_apply(const grade08_soft_clip *s, float v)
{
	// An inactive clip returns v untouched, even outside 0..1 or non-finite.
	return s ? softClip(softClipValues(s), v) : v;
}
