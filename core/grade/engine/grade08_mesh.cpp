/*
 * Edits and evaluates a web of control nodes in the unit disc, where the angle is hue and the
 * distance from the centre is saturation, and converts RGB to and from the colour models. An edit
 * stores and locks nodes, then re-solves their spokes so that unlocked nodes follow the locked
 * ones. Resizing captures the old web in an evaluator, resets the record and samples the old warp
 * at the new rest positions. The warp interpolates the evaluator's node displacements and adds
 * them to the colour's point in the disc.
 */
#include "core/grade/engine/grade08_mesh.h"

#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_evaluator.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace grade08_math;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kRestRadius = 0.55f;

// The upper limits give at most 24 x 24 = 576 nodes, the size of the mesh array.
bool countsValid(int hue, int sat)
{
	return hue >= 1 && hue <= 24 && sat >= 1 && sat <= 24;
}

struct NodeValue {
	float x, y, luma;
};

// Writes position and luma only; the node's radius and lock stay as they were.
void storeNode(grade08_mesh_node &n, NodeValue v)
{
	n.x = v.x;
	n.y = v.y;
	n.luma = v.luma;
	grade08_mesh_node_sanitize(&n);
}

// Pulls a point outside the unit disc onto its edge, staying inside by the test
// itself, so that doing it again changes nothing.
void intoUnitDisc(float &x, float &y)
{
	if (x * x + y * y > 1.f) {
		const double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
		x = static_cast<float>(x / length);
		y = static_cast<float>(y / length);
		// Rounding to float can leave the squared length just above 1, so both coordinates shrink
		// by a tiny step until the test passes, at most eight times.
		for (int k = 0; k < 8 && x * x + y * y > 1.f; ++k) {
			x *= 0.99999994f;
			y *= 0.99999994f;
		}
	}
}

float clampedSaturation(float s)
{
	return std::isfinite(s) ? clamp01(s) : 0.f;
}

} // namespace

namespace grade08_mesh {

// In model 2 an 8-spoke web starts at 15 degrees and a 16-spoke web at -7.5. With spacings of 45
// and 22.5 degrees, each spoke of the smaller web is also a spoke of the larger one.
float spokeOffset(int model, int spokes)
{
	if (model != 2)
		return 0.f;
	if (spokes == 8)
		return 1.f / 24.f;
	if (spokes == 16)
		return -1.f / 48.f;
	return 0.f;
}

// Narrower than countsValid, which also accepts counts such as the 4 rings of the legacy web.
bool admittedCount(int n)
{
	return n == 6 || n == 8 || n == 12 || n == 16 || n == 24;
}

} // namespace grade08_mesh

int grade08_mesh_node_count(const grade08_params *p)
{
	if (!p || !countsValid(p->mesh_hue, p->mesh_sat))
		return 0;
	return p->mesh_hue * p->mesh_sat;
}

void grade08_mesh_node_home(const grade08_params *p, int i, float *x, float *y)
{
	float hx = 0.f, hy = 0.f;
	if (p && i >= 0 && i < grade08_mesh_node_count(p)) {
		const int spoke = i % p->mesh_hue, ring = i / p->mesh_hue;
		const float turn = static_cast<float>(spoke) / static_cast<float>(p->mesh_hue) +
				   grade08_mesh::spokeOffset(p->mesh_model, p->mesh_hue);
		const float angle = kTwoPi * turn;
		// Ring 0 lies one step out, not at the centre, and the last ring lies on the rim. In a 6 x
		// 6 web node 13 is spoke 1, ring 2: a sixth of a turn at distance 0.5.
		const float distance = static_cast<float>(ring + 1) / static_cast<float>(p->mesh_sat);
		hx = std::cos(angle) * distance;
		hy = std::sin(angle) * distance;
		// Outer-ring homes can land an ulp outside the disc; the reader clamps nodes
		// into it, so homes are clamped the same and an unedited web reads back as written.
		intoUnitDisc(hx, hy);
	}
	if (x)
		*x = hx;
	if (y)
		*y = hy;
}

void grade08_mesh_rest_nodes(grade08_params *p)
{
	if (!p)
		return;
	// The counts must be valid before the loop below, which would otherwise place no nodes.
	if (grade08_mesh_node_count(p) == 0) {
		p->mesh_hue = 6;
		p->mesh_sat = 6;
	}
	std::memset(p->mesh, 0, sizeof(p->mesh));
	const int n = grade08_mesh_node_count(p);
	for (int i = 0; i < n; ++i) {
		grade08_mesh_node &node = p->mesh[i];
		grade08_mesh_node_home(p, i, &node.x, &node.y);
		node.radius = kRestRadius;
		node.luma = 1.f;
		// The locked rim gives each spoke an anchor, so re-solving an untouched spoke spreads its
		// inner nodes evenly from centre to rim, as at rest.
		node.locked = i / p->mesh_hue == p->mesh_sat - 1;
	}
}

void grade08_mesh_reset(grade08_params *p)
{
	if (!p)
		return;
	// The model has to be set first because the rest angles depend on it.
	p->mesh_model = 2;
	grade08_mesh_rest_nodes(p);
}

void grade08_mesh_node_sanitize(grade08_mesh_node *n)
{
	if (!n)
		return;
	// Each coordinate is limited before the length is taken, so huge values cannot overflow the
	// square. This can turn the direction: (2, 0.5) becomes (1, 0.5) and then about (0.894,
	// 0.447).
	float x = std::isfinite(n->x) ? clampf(n->x, -1.f, 1.f) : 0.f;
	float y = std::isfinite(n->y) ? clampf(n->y, -1.f, 1.f) : 0.f;
	intoUnitDisc(x, y);
	n->x = x;
	n->y = y;
	n->luma = std::isfinite(n->luma) ? clampf(n->luma, 0.f, 4.f) : 1.f;
}

void grade08_mesh_relax_spoke(grade08_params *p, int spoke)
{
	// A null record counts as having no nodes, so this test covers it too.
	const int count = grade08_mesh_node_count(p);
	if (count == 0 || spoke < 0 || spoke >= p->mesh_hue)
		return;
	const int hue = p->mesh_hue, ringCount = p->mesh_sat;
	// Rings are numbered from 1 here; 0 stands for the disc's centre, which has no stored node.
	auto node = [&](int ring) -> grade08_mesh_node & {
		return p->mesh[(ring - 1) * hue + spoke];
	};
	// The centre acts as a locked node at the origin with luma 1, so the first span starts there.
	NodeValue anchor{0.f, 0.f, 1.f};
	NodeValue step{0.f, 0.f, 0.f};
	int anchorRing = 0;
	bool locked = false;
	for (int q = 1; q <= ringCount; ++q) {
		const grade08_mesh_node &n = node(q);
		if (!n.locked)
			continue;
		const NodeValue target{n.x, n.y, n.luma};
		const int span = q - anchorRing;
		// Nodes between two anchors are spaced evenly on a straight line. If ring 3 is the first
		// locked one, at x = 0.6, rings 1 and 2 get 0.2 and 0.4.
		for (int m = 1; m < span; ++m) {
			const float f = static_cast<float>(m) / static_cast<float>(span);
			storeNode(node(anchorRing + m),
				  {anchor.x + (target.x - anchor.x) * f, anchor.y + (target.y - anchor.y) * f,
				   anchor.luma + (target.luma - anchor.luma) * f});
		}
		const float rings = static_cast<float>(span);
		step = {(target.x - anchor.x) / rings, (target.y - anchor.y) / rings,
			(target.luma - anchor.luma) / rings};
		anchor = target;
		anchorRing = q;
		locked = true;
	}
	if (locked) {
		// Beyond the last lock the spoke continues with the step of its last span. With only ring
		// 2 locked at x = 0.4 the step is 0.2, so ring 5 reaches 1.0, and ring 6, at 1.2, is
		// pulled back to 1.0.
		for (int q = anchorRing + 1; q <= ringCount; ++q) {
			const float m = static_cast<float>(q - anchorRing);
			storeNode(node(q), {anchor.x + m * step.x, anchor.y + m * step.y, anchor.luma + m * step.luma});
		}
		return;
	}
	// With nothing locked there is no shape to follow, so the spoke returns to rest.
	for (int q = 1; q <= ringCount; ++q) {
		grade08_mesh_node &n = node(q);
		grade08_mesh_node_home(p, (q - 1) * hue + spoke, &n.x, &n.y);
		n.luma = 1.f;
	}
}

void grade08_mesh_relax(grade08_params *p)
{
	if (!p || grade08_mesh_node_count(p) == 0 || p->mesh_model == 0 || p->mesh_hue <= 0)
		return;
	for (int spoke = 0; spoke < p->mesh_hue; ++spoke)
		grade08_mesh_relax_spoke(p, spoke);
}

bool grade08_mesh_set_node(grade08_params *p, int i, float x, float y)
{
	if (!p || i < 0 || i >= grade08_mesh_node_count(p) || !std::isfinite(x) || !std::isfinite(y))
		return false;
	grade08_mesh_node &n = p->mesh[i];
	n.x = x;
	n.y = y;
	n.locked = 1;
	// A finite point outside the disc is moved into it rather than refused.
	grade08_mesh_node_sanitize(&n);
	if (p->mesh_model != 0)
		grade08_mesh_relax_spoke(p, i % p->mesh_hue);
	return true;
}

bool grade08_mesh_set_nodes(grade08_params *p, const int *idx, const float *xs, const float *ys, int n)
{
	if (!p || !idx || !xs || !ys || n < 1)
		return false;
	const int count = grade08_mesh_node_count(p);
	bool touched[24] = {};
	bool applied = false;
	for (int k = 0; k < n; ++k) {
		const int i = idx[k];
		// Bad entries are skipped and the rest still apply; a repeated index keeps its last
		// position. Invalid web counts give count = 0, so each entry is skipped before the
		// remainder by mesh_hue is taken.
		if (i < 0 || i >= count || !std::isfinite(xs[k]) || !std::isfinite(ys[k]))
			continue;
		grade08_mesh_node &node = p->mesh[i];
		node.x = xs[k];
		node.y = ys[k];
		node.locked = 1;
		grade08_mesh_node_sanitize(&node);
		touched[i % p->mesh_hue] = true;
		applied = true;
	}
	// Solving waits until all nodes are placed, so each spoke sees all its new locks at once.
	if (applied && p->mesh_model != 0 && p->mesh_hue >= 1)
		for (int spoke = 0; spoke < p->mesh_hue; ++spoke)
			if (touched[spoke])
				grade08_mesh_relax_spoke(p, spoke);
	return applied;
}

bool grade08_mesh_resize(grade08_params *p, int hue, int sat)
{
	if (!p || !grade08_mesh::admittedCount(hue) || !grade08_mesh::admittedCount(sat))
		return false;
	// Equal counts are still accepted for a model 0 web, which this converts to model 2.
	if (hue == p->mesh_hue && sat == p->mesh_sat && p->mesh_model != 0)
		return false;
	// The evaluator must be created before the reset below erases the old web. If that fails, the
	// record is left unchanged.
	std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)> old(grade08_evaluator_create(p),
									      grade08_evaluator_free);
	if (!old)
		return false;
	p->mesh_hue = hue;
	p->mesh_sat = sat;
	grade08_mesh_reset(p);
	if (!old->mesh_edited)
		return true;
	const float offset = grade08_mesh::spokeOffset(p->mesh_model, hue);
	const int count = grade08_mesh_node_count(p);
	for (int i = 0; i < count; ++i) {
		const int spoke = i % hue, ring = i / hue;
		float h = 0.f, s = 0.f, m = 1.f;
		grade08_mesh_warp(old.get(), offset + static_cast<float>(spoke) / static_cast<float>(hue),
				  static_cast<float>(ring + 1) / static_cast<float>(sat), &h, &s, &m);
		grade08_mesh_node &n = p->mesh[i];
		n.x = std::cos(kTwoPi * h) * s;
		n.y = std::sin(kTwoPi * h) * s;
		n.luma = m;
		// Each sampled node is locked, because a later re-solve of its spoke would otherwise
		// replace the sampled bending with straight spans.
		n.locked = 1;
		grade08_mesh_node_sanitize(&n);
	}
	return true;
}

void grade08_mesh_warp(const grade08_evaluator *e, float h, float s, float *h_out, float *s_out, float *luma_out)
{
	float rh = std::isfinite(h) ? h - grade08_math::floorf(h) : 0.f;
	// A tiny negative hue such as -1e-9 rounds to exactly 1 after the subtraction and has to
	// become 0.
	if (rh >= 1.f)
		rh = 0.f;
	const float rs = clampedSaturation(s);
	float oh = rh, os = rs, om = 1.f;
	// Near-grey colours have no useful angle, so they pass through with their hue and saturation
	// kept and a luma factor of 1.
	if (e && (e->mesh_edited || e->legacy_web) && e->mesh_nodes > 0 && rs > 1e-7f) {
		const float angle = kTwoPi * rh;
		const float px = std::cos(angle) * rs;
		const float py = std::sin(angle) * rs;
		float dx = 0.f, dy = 0.f, dl = 0.f;
		if (e->params.mesh_model == 0) {
			// The centre acts as an extra node that never moves: it adds weight but no
			// displacement, holding weakly saturated colours in place. At rs = 0.275, cw is 0.5
			// and the weight about 3.3.
			const float centre = 1.f - rs / 0.55f;
			const float cw = centre > 0.f ? centre : 0.f;
			float weight = cw * cw / maxf(rs * rs, 1e-10f);
			float sx = 0.f, sy = 0.f, sl = 0.f;
			bool exact = false;
			for (int i = 0; i < e->mesh_nodes; ++i) {
				const float ex = px - e->rest_x[i], ey = py - e->rest_y[i];
				const float d2 = ex * ex + ey * ey;
				// On top of a node the weight would divide by almost zero, so that node's
				// displacement is taken as it is.
				if (d2 < 1e-10f) {
					dx = e->delta_x[i];
					dy = e->delta_y[i];
					dl = e->delta_luma[i];
					exact = true;
					break;
				}
				const float reach = maxf(0.15f, e->params.mesh[i].radius);
				const float f = 1.f - std::sqrt(d2) / reach;
				const float fw = f > 0.f ? f : 0.f;
				const float w = fw * fw / d2;
				weight += w;
				sx += w * e->delta_x[i];
				sy += w * e->delta_y[i];
				sl += w * e->delta_luma[i];
			}
			// A point beyond the reach of all nodes and of the centre has no weight and stays
			// where it is.
			if (!exact && weight > 1e-12f) {
				dx = sx / weight;
				dy = sy / weight;
				dl = sl / weight;
			}
		} else {
			const int hue = e->params.mesh_hue, rings = e->params.mesh_sat;
			const float fx =
				static_cast<float>(hue) * (e->params.mesh_model == 2 ? rh - e->mesh_offset : rh);
			const float fy = static_cast<float>(rings) * rs;
			const float flx = grade08_math::floorf(fx);
			int i0 = static_cast<int>(flx) % hue;
			// The remainder keeps the sign of a negative position. With 8 spokes, an offset of
			// 1/24 and hue 0, fx is -0.33, so i0 goes from -1 to 7 and tx is 0.67: between the
			// last spoke and the first.
			if (i0 < 0)
				i0 += hue;
			const int i1 = (i0 + 1) % hue;
			const float tx = fx - flx;
			int q0 = static_cast<int>(grade08_math::floorf(fy));
			float ty = fy - static_cast<float>(q0);
			// Full saturation falls on the last ring, which has no ring beyond it, so the
			// outermost cell is used at its far edge.
			if (q0 >= rings) {
				ty = 1.f;
				q0 = rings - 1;
			}
			auto corner = [&](int spoke, int q, float *cx, float *cy, float *cl) {
				// The centre is not stored and never moves, so in the innermost cell both lower
				// corners are zero.
				if (q == 0) {
					*cx = *cy = *cl = 0.f;
					return;
				}
				const int k = (q - 1) * hue + spoke;
				*cx = e->delta_x[k];
				*cy = e->delta_y[k];
				*cl = e->delta_luma[k];
			};
			float ax, ay, al, bx, by, bl, cx, cy, cl, qx, qy, ql;
			corner(i0, q0, &ax, &ay, &al);
			corner(i1, q0, &bx, &by, &bl);
			corner(i0, q0 + 1, &cx, &cy, &cl);
			corner(i1, q0 + 1, &qx, &qy, &ql);
			const float w00 = (1.f - tx) * (1.f - ty), w10 = tx * (1.f - ty), w01 = (1.f - tx) * ty,
				    w11 = tx * ty;
			dx = w00 * ax + w10 * bx + w01 * cx + w11 * qx;
			dy = w00 * ay + w10 * by + w01 * cy + w11 * qy;
			dl = w00 * al + w10 * bl + w01 * cl + w11 * ql;
		}
		// Displacing in x and y rather than in hue and saturation lets a colour cross the centre
		// without a jump in the arithmetic.
		const float qx = px + dx, qy = py + dy;
		oh = wrap(std::atan2(qy, qx) / kTwoPi);
		os = clamp01(std::sqrt(qx * qx + qy * qy));
		om = clampf(1.f + dl, 0.f, 4.f);
	}
	if (h_out)
		*h_out = oh;
	if (s_out)
		*s_out = os;
	if (luma_out)
		*luma_out = om;
}

void grade08_rgb_to_model(int space, const float rgb[3], float *h, float *s, float *l)
{
	float c[3];
	for (int k = 0; k < 3; ++k)
		c[k] = rgb && std::isfinite(rgb[k]) ? clamp01(rgb[k]) : 0.f;
	float hh = 0.f, hs = 0.f, hv = 0.f;
	grade08_color::rgbToHsv(c, &hh, &hs, &hv);
	const float mx = hv;
	const float mn = minf(c[0], minf(c[1], c[2]));
	float sat = hs, third = hv;
	switch (space) {
	case 1: {
		const float light = (mx + mn) * 0.5f;
		// Black and white would divide by zero, so they get saturation 0. For (0.8, 0.4, 0.4)
		// light is 0.6 and sat is 0.4 / 0.8 = 0.5.
		sat = light > 0.f && light < 1.f ? (mx - mn) / (1.f - std::fabs(2.f * light - 1.f)) : 0.f;
		third = light;
		break;
	}
	case 2: {
		float pure[3];
		grade08_color::hsvToRgb(hh, 1.f, 1.f, pure);
		const float yc = grade08_color::luma(pure);
		const float y = grade08_color::luma(c);
		// The largest spread between channels that this hue allows at luma y: the first term is
		// where the lowest channel reaches 0, the second where the highest reaches 1.
		const float limit = minf(y / yc, (1.f - y) / (1.f - yc));
		sat = limit > 1e-8f ? (mx - mn) / limit : 0.f;
		third = y;
		break;
	}
	case 3:
		third = std::sqrt(0.299f * c[0] * c[0] + 0.587f * c[1] * c[1] + 0.114f * c[2] * c[2]);
		break;
	default:
		break;
	}
	if (h)
		*h = hh;
	if (s)
		*s = clampedSaturation(sat);
	if (l)
		*l = third;
}

void grade08_model_to_rgb(int space, float h, float s, float l, float rgb[3])
{
	if (!rgb)
		return;
	if (!std::isfinite(h))
		h = 0.f;
	s = std::isfinite(s) ? clamp01(s) : 0.f;
	l = std::isfinite(l) ? clamp01(l) : 0.f;
	switch (space) {
	case 1: {
		// Inverse of the HSL case above: s = 0.5 and l = 0.6 give v = 0.8 and an HSV saturation of
		// 0.5, so the channels again span 0.4 to 0.8.
		const float v = l + s * minf(l, 1.f - l);
		grade08_color::hsvToRgb(h, v > 0.f ? 2.f * (1.f - l / v) : 0.f, v, rgb);
		break;
	}
	case 2: {
		float pure[3];
		grade08_color::hsvToRgb(h, 1.f, 1.f, pure);
		const float yc = grade08_color::luma(pure);
		const float g = minf(l / yc, (1.f - l) / (1.f - yc)) * s;
		for (int k = 0; k < 3; ++k)
			rgb[k] = l + (pure[k] - yc) * g;
		break;
	}
	case 3: {
		float c[3];
		grade08_color::hsvToRgb(h, s, 1.f, c);
		const float pb = std::sqrt(0.299f * c[0] * c[0] + 0.587f * c[1] * c[1] + 0.114f * c[2] * c[2]);
		// Scaling a colour scales this brightness equally, so one factor reaches l. It can push
		// channels past 1, where the final clamp cuts them: full blue has pb of about 0.34, so l =
		// 0.5 asks for 1.48.
		const float k = pb > 1e-8f ? l / pb : 0.f;
		for (int j = 0; j < 3; ++j)
			rgb[j] = c[j] * k;
		break;
	}
	default:
		grade08_color::hsvToRgb(h, s, l, rgb);
		break;
	}
	for (int k = 0; k < 3; ++k)
		rgb[k] = clamp01(rgb[k]);
}
