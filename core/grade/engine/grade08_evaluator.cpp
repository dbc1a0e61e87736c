/*
 * Turns a grade record into tables, flags and ready-to-solve curves, then runs single colours
 * through the stages. grade08_evaluator_prepare must run first, because the stages rely on its
 * flags and only read the evaluator. A full grade passes one RGB triple through stageA, the cross
 * curves, the web, the grids and stageD, each stage seeing the result of the one before. The eval
 * and probe calls run only a leading part of that path, so they report the colour as a given curve
 * or the warper meets it.
 */
#include "core/grade/engine/grade08_evaluator.h"

#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace grade08_math;
using grade08_prepared::Curve;

namespace {

float bezierValue(const Curve &c, int i, float x)
{
	return bezierY(c.segment[i], solveFast(c.fast[i], x));
}

float clampStrength(float s)
{
	// A strength that is not finite counts as full strength, not as off.
	return std::isfinite(s) ? clamp01(s) : 1.f;
}

// Stage A steps 1-3 for one channel, from the lattice table when the input is k / 32.
float basicChannel(const grade08_evaluator *e, int channel, float v)
{
	const float scaled = v * 32.f;
	// The range test must precede the cast: a NaN fails it, and converting a NaN or a huge float
	// to int is undefined.
	if (scaled >= 0.f && scaled <= 32.f) {
		const int k = static_cast<int>(scaled);
		// Only exact hits use the table. An input of 0.25 scales to 8 and reads entry 8; 0.3
		// scales to about 9.6, truncates to 9, does not match and is computed.
		if (static_cast<float>(k) == scaled)
			return e->basic_lattice[channel][k];
	}
	return grade08_color::basicChannel(e->gains, channel, v);
}

bool anyEdited(const float *dx, const float *dy, const float *dl, int n)
{
	// Positions get a tolerance for rounding in the rest positions, while luma must match exactly.
	// The negated test makes a NaN luma offset count as edited.
	for (int i = 0; i < n; ++i)
		if (std::fabs(dx[i]) > 1e-6f || std::fabs(dy[i]) > 1e-6f || !(dl[i] == 0.f))
			return true;
	return false;
}

float crossStep(const Curve &c, float x)
{
	return c.active ? grade08_prepared::crossValue(c, x) : 0.5f;
}

} // namespace

namespace grade08_prepared {

void prepareCurve(Curve &c, const grade08_curve *curve, bool periodic)
{
	std::memset(&c, 0, sizeof(c));
	c.periodic = periodic;
	c.mode = kPass;
	const int n = curve->count;
	// One point is enough for a periodic curve, since it wraps onto itself; an open curve needs
	// two. A rejected curve stays zeroed with count 0 and mode kPass.
	if (n < (periodic ? 1 : 2) || n > GRADE08_CURVE_POINTS)
		return;
	c.count = n;
	for (int k = 0; k < n; ++k) {
		c.x[k] = curve->point[k].x;
		c.y[k] = curve->point[k].y;
	}
	if (periodic && n == 1) {
		c.mode = kConstant;
		c.y[0] = std::isfinite(c.y[0]) ? clamp01(c.y[0]) : 0.5f;
		return;
	}
	// A periodic curve has one more segment, from the last point back to the first: with 4 points,
	// segment 3 joins point 3 to point (3 + 1) % 4 = 0.
	const int segments = periodic ? n : n - 1;
	if (curve->bezier) {
		c.mode = kBezier;
		for (int i = 0; i < segments; ++i) {
			c.segment[i] = segment(curve, i, periodic);
			c.fast[i] = prepareFast(c.segment[i]);
		}
		return;
	}
	c.mode = kSmooth;
	for (int i = 0; i < segments; ++i) {
		const int j = periodic ? (i + 1) % n : i + 1;
		const float h = periodic ? forwardGap(c.x[i], c.x[j]) : c.x[j] - c.x[i];
		c.span[i] = h;
		// Slopes are stored times the span because hermite runs over 0..1 within the segment, not
		// over x.
		c.spanSlope0[i] = h * smoothSlope(curve, i, periodic);
		c.spanSlope1[i] = h * smoothSlope(curve, j, periodic);
	}
}

float toneValue(const Curve &c, float x)
{
	if (c.mode == kPass || c.mode == kConstant || !std::isfinite(x))
		return x;
	const int n = c.count;
	if (c.mode == kBezier) {
		const float xc = clamp01(x);
		if (xc <= c.x[0])
			return c.y[0];
		if (xc >= c.x[n - 1])
			return c.y[n - 1];
		return bezierValue(c, openSegment([&c](int k) { return c.x[k]; }, n, xc), xc);
	}
	if (x <= c.x[0])
		return c.y[0];
	if (x >= c.x[n - 1])
		return c.y[n - 1];
	const int i = openSegment([&c](int k) { return c.x[k]; }, n, x);
	const float h = c.span[i];
	// A segment this narrow is treated as a step and gives its left point's value, which avoids
	// dividing by a span near zero.
	if (h <= 1e-5f)
		return c.y[i];
	return hermite(c.y[i], c.spanSlope0[i], c.y[i + 1], c.spanSlope1[i], (x - c.x[i]) / h);
}

float crossValue(const Curve &c, float x)
{
	if (!std::isfinite(x) || c.mode == kPass)
		return 0.5f;
	// kPass has already returned 0.5 above; toneValue would hand back x itself, which is no
	// neutral factor.
	if (!c.periodic)
		return toneValue(c, clamp01(x));
	if (c.mode == kConstant)
		return c.y[0];
	const int n = c.count;
	const float xw = wrap(x);
	// An x before the first point belongs to the wrapping segment, so it is moved up one turn.
	// With points at 0.2 and 0.8, x = 0.1 becomes 1.1 in segment 1, whose span is 0.4, and lies
	// (1.1 - 0.8) / 0.4 = 0.75 of the way along.
	const float xs = xw < c.x[0] ? xw + 1.f : xw;
	const int i = periodicSegment([&c](int k) { return c.x[k]; }, n, xw);
	if (c.mode == kBezier)
		return bezierValue(c, i, xs);
	const float h = c.span[i];
	if (!(h > 0.f))
		return 0.5f;
	return hermite(c.y[i], c.spanSlope0[i], c.y[(i + 1) % n], c.spanSlope1[i], (xs - c.x[i]) / h);
}

float toneStep(const Curve &c, float v)
{
	return c.active ? v + (toneValue(c, v) - v) * c.strength : v;
}

void stageA(const grade08_evaluator *e, const float in[3], float out[3])
{
	float c[3];
	for (int k = 0; k < 3; ++k)
		c[k] = basicChannel(e, k, in[k]);
	stageAFromBasic(e, c, out);
}

void stageAFromBasic(const grade08_evaluator *e, const float basic[3], float out[3])
{
	float c[3] = {basic[0], basic[1], basic[2]};
	grade08_color::basicSaturation(e->gains, c);

	float h = 0.f, s = 0.f, v = 0.f;
	grade08_color::rgbToHsv(c, &h, &s, &v);
	const float mx = v;
	const float mn = minf(c[0], minf(c[1], c[2]));
	const float light = (mx + mn) * 0.5f;
	// The test on light keeps the divisor above zero, which it would reach at black and at white.
	const float sat = light > 0.f && light < 1.f ? (mx - mn) / (1.f - std::fabs(2.f * light - 1.f)) : 0.f;

	float dh = 0.f, ds = 0.f, dl = 0.f;
	if (e->hsl_active)
		grade08_hsl::bandOffsets(&e->params, e->hsl_custom_active, h, &dh, &ds, &dl);
	const float h2 = h + dh;
	// The shift scales with saturation, so greys stay put, and with the room left towards white or
	// black. With light 0.75, sat 1 and dl 0.5 the result is 0.75 + 0.5 * 0.25 = 0.875.
	const float l2 = clamp01(light + dl * sat * (dl >= 0.f ? 1.f - light : light));
	const float s2 = clamp01((1.f + ds) * sat);
	// From here lightness and its saturation are converted back to HSV: l2 = 0.5 with s2 = 1 gives
	// v2 = 1 and an HSV saturation of 2 * (1 - 0.5 / 1) = 1.
	const float v2 = l2 + s2 * minf(l2, 1.f - l2);
	// Black has no saturation to recover, and l2 / v2 would divide by zero.
	if (v2 <= 0.f)
		grade08_color::hsvToRgb(h2, 0.f, v2, out);
	else
		grade08_color::hsvToRgb(h2, 2.f * (1.f - l2 / v2), v2, out);
}

void stageB(const grade08_evaluator *e, float rgb[3])
{
	float h = 0.f, s = 0.f, v = 0.f;
	grade08_color::rgbToHsv(rgb, &h, &s, &v);
	const float y = grade08_color::luma(rgb);
	// All six curves read the incoming colour, so none sees another's change and their order does
	// not matter.
	const float c0 = crossStep(e->cross[0], h);
	const float c1 = crossStep(e->cross[1], h);
	const float c2 = crossStep(e->cross[2], h);
	const float c3 = crossStep(e->cross[3], y);
	const float c4 = crossStep(e->cross[4], s);
	const float c5 = crossStep(e->cross[5], s);
	// Hue means little near grey, so the hue shift and the hue-driven gain fade out below a
	// saturation of 0.05; at 0.025 they act at half weight. c1 needs no fade because it multiplies
	// the saturation itself.
	const float w = smoothstep(clamp01(s / 0.05f));
	const float h2 = h + (c0 - 0.5f) * w;
	// Doubling turns the neutral 0.5 into a factor of 1. With s = 0.4, c1 = 0.75 and the other two
	// neutral, s2 is 0.4 * 1.5 = 0.6.
	const float s2 = clamp01(s * (2.f * c1) * (2.f * c3) * (2.f * c4));
	const float g = (1.f + (2.f * c2 - 1.f) * w) * (2.f * c5);
	grade08_color::hsvToRgb(h2, s2, v, rgb);
	for (int k = 0; k < 3; ++k)
		rgb[k] = clamp01(rgb[k] * g);
}

void stageWeb(const grade08_evaluator *e, float rgb[3])
{
	const int space = e->params.mesh_space;
	float h = 0.f, s = 0.f, l = 0.f;
	grade08_rgb_to_model(space, rgb, &h, &s, &l);
	// A colour without saturation has no usable hue and leaves untouched, luma factor included;
	// the negated test also stops a NaN.
	if (!(s > 1e-7f))
		return;
	float h2 = h, s2 = s, m = 1.f;
	grade08_mesh_warp(e, h, s, &h2, &s2, &m);
	grade08_model_to_rgb(space, h2, s2, l * m, rgb);
}

void stageGrid(const grade08_evaluator *e, float rgb[3])
{
	const grade08_grid::Axes axes{e->cl_cos, e->cl_sin, e->cl_extent_u, e->cl_extent_v};
	float u = 0.f, v = 0.f, y = 0.f;
	grade08_grid::fromRgb(axes, rgb, &u, &v, &y);
	const int cols = e->params.cl_cols, rows = e->params.cl_rows;
	// Gives what grade08_cl_warp gives for the same layer, but reads the node offsets from the
	// prepared tables.
	auto warp = [&](int layer, float a, float b, float *ao, float *bo) {
		a = std::isfinite(a) ? clamp01(a) : 0.5f;
		b = std::isfinite(b) ? clamp01(b) : 0.5f;
		const float *dx = e->grid_dx[layer], *dy = e->grid_dy[layer];
		grade08_grid::warpCell(
			cols, rows, a, b,
			[&](int i, float *ox, float *oy) {
				*ox = dx[i];
				*oy = dy[i];
			},
			ao, bo);
	};
	// The outputs start as the inputs, so a layer that is not edited adds no shift below.
	float u2 = u, y0 = y, v2 = v, y1 = y;
	if (e->grid_edited[0])
		warp(0, u, y, &u2, &y0);
	if (e->grid_edited[1])
		warp(1, v, y, &v2, &y1);
	// Both layers read the same y and their luma shifts add up: y = 0.5, y0 = 0.6 and y1 = 0.45
	// give 0.55.
	grade08_grid::toRgb(axes, u2, v2, clamp01(y0 + y1 - y), rgb);
}

// The colour stages between the basic one and the tone curves: cross curves,
// web and grid, each when active.
inline void middleStages(const grade08_evaluator *e, float rgb[3])
{
	if (e->cross_active)
		stageB(e, rgb);
	if (e->web_active)
		stageWeb(e, rgb);
	if (e->grid_active)
		stageGrid(e, rgb);
}

void stageD(const grade08_evaluator *e, float rgb[3])
{
	// Each step for all three channels before the next, so that the three
	// independent curve solves overlap.
	float v[3];
	// Curve 0 is the master and comes first; curves 1 to 3 then act on its result, one per
	// channel.
	for (int k = 0; k < 3; ++k)
		v[k] = toneStep(e->tone[0], rgb[k]);
	for (int k = 0; k < 3; ++k)
		v[k] = toneStep(e->tone[k + 1], v[k]);
	for (int k = 0; k < 3; ++k)
		rgb[k] = softClip(e->clip[k], v[k]);
}

} // namespace grade08_prepared

using namespace grade08_prepared;

void grade08_evaluator_prepare(grade08_evaluator *e, const grade08_params *p)
{
	if (!e || !p)
		return;
	// Clearing everything first lets the code below only ever raise the stage flags.
	std::memset(e, 0, sizeof(*e));
	e->params = *p;
	grade08_params &q = e->params;
	grade08_hsl_normalize_custom(&q);
	// A NaN differs from 0, so left in place it would switch the HSL step on and spread into the
	// colours.
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		if (!std::isfinite(q.hue[b]))
			q.hue[b] = 0.f;
		if (!std::isfinite(q.sat[b]))
			q.sat[b] = 0.f;
		if (!std::isfinite(q.lum[b]))
			q.lum[b] = 0.f;
	}

	e->mesh_nodes = grade08_mesh_node_count(&q);
	e->gains = grade08_color::basicGains(&q);
	e->exposure_gain = e->gains.exposure;
	for (int k = 0; k < 3; ++k)
		e->white_balance[k] = e->gains.balance[k];
	e->contrast_gain = e->gains.contrast;
	// The table is filled by the same function that handles other inputs, so both paths agree; it
	// needs the gains computed above.
	for (int k = 0; k < 3; ++k)
		for (int i = 0; i <= 32; ++i)
			e->basic_lattice[k][i] = grade08_color::basicChannel(e->gains, k, static_cast<float>(i) / 32.f);

	for (int i = 0; i < e->mesh_nodes; ++i) {
		grade08_mesh_node_home(&q, i, &e->rest_x[i], &e->rest_y[i]);
		e->delta_x[i] = q.mesh[i].x - e->rest_x[i];
		e->delta_y[i] = q.mesh[i].y - e->rest_y[i];
		e->delta_luma[i] = q.mesh[i].luma - 1.f;
	}
	e->mesh_edited = anyEdited(e->delta_x, e->delta_y, e->delta_luma, e->mesh_nodes);
	e->legacy_web = q.mesh_model == 0 && q.mesh_hue == 12 && q.mesh_sat == 4;
	e->mesh_offset = grade08_mesh::spokeOffset(q.mesh_model, q.mesh_hue);

	if (q.hsl_enabled) {
		for (int b = 0; b < GRADE08_FIXED_BANDS; ++b)
			if (q.hue[b] != 0.f || q.sat[b] != 0.f || q.lum[b] != 0.f)
				e->hsl_active = 1;
		for (int j = 0; j < q.hsl_custom_count; ++j) {
			const int b = GRADE08_FIXED_BANDS + j;
			if (q.hue[b] != 0.f || q.sat[b] != 0.f || q.lum[b] != 0.f)
				e->hsl_active = e->hsl_custom_active = 1;
		}
	}

	for (int k = 0; k < GRADE08_TONE_CURVES; ++k) {
		prepareCurve(e->tone[k], &q.curve[k], false);
		e->tone[k].strength = clampStrength(q.curve_intensity[k]);
		// The per-curve flags ignore curves_enabled, which gates only tone_active and cross_active
		// below. Code that calls toneStep directly has to test the switch itself, as the probe
		// does.
		e->tone[k].active = e->tone[k].strength > 0.f && !grade08_curve_is_neutral(&q.curve[k], false, false);
	}
	for (int k = 0; k < GRADE08_CROSS_CURVES; ++k) {
		const bool periodic = k < GRADE08_PERIODIC_CROSS_CURVES;
		prepareCurve(e->cross[k], &q.secondary[k], periodic);
		e->cross[k].active = !grade08_curve_is_neutral(&q.secondary[k], true, periodic);
	}
	for (int k = 0; k < 3; ++k)
		e->clip[k] = softClipValues(&q.soft_clip[k]);
	if (q.curves_enabled) {
		for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
			if (e->tone[k].active)
				e->tone_active = 1;
		for (int k = 0; k < 3; ++k)
			if (e->clip[k].active)
				e->tone_active = 1;
		for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
			if (e->cross[k].active)
				e->cross_active = 1;
	}

	for (int layer = 0; layer < 2; ++layer) {
		e->grid_edited[layer] = grade08_grid::layerEdited(&q, layer);
		const int n = grade08_cl_node_count(&q);
		for (int i = 0; i < n; ++i) {
			float rx, ry;
			grade08_cl_node_home(&q, i, &rx, &ry);
			e->grid_dx[layer][i] = q.cl_grid[layer][i].x - rx;
			e->grid_dy[layer][i] = q.cl_grid[layer][i].y - ry;
		}
	}
	const grade08_grid::Axes axes = grade08_grid::axes(q.cl_angle);
	e->cl_cos = axes.cos;
	e->cl_sin = axes.sin;
	e->cl_extent_u = axes.extentU;
	e->cl_extent_v = axes.extentV;

	// A web of model 0 with 12 x 4 nodes runs even with its nodes at rest. The grids need both
	// mesh_enabled and cl_enabled.
	e->web_active = q.mesh_enabled && (e->mesh_edited || e->legacy_web) && e->mesh_nodes > 0;
	e->grid_active = q.mesh_enabled && q.cl_enabled && (e->grid_edited[0] || e->grid_edited[1]);

	const bool basicsZero = q.exposure == 0.f && q.temperature == 0.f && q.tint == 0.f && q.contrast == 0.f &&
				q.saturation == 0.f;
	// Only moved nodes count here: a 12 x 4 web at rest does not lift the bypass on its own,
	// though it runs once something else does.
	const bool warperIdle = !q.mesh_enabled ||
				(!e->mesh_edited && (!q.cl_enabled || (!e->grid_edited[0] && !e->grid_edited[1])));
	e->bypass = !q.enabled || (basicsZero && !e->hsl_active && !e->tone_active && !e->cross_active && warperIdle);
}

grade08_evaluator *grade08_evaluator_create(const grade08_params *p)
{
	if (!p)
		return nullptr;
	auto *e = new (std::nothrow) grade08_evaluator;
	if (e)
		grade08_evaluator_prepare(e, p);
	return e;
}

void grade08_evaluator_free(grade08_evaluator *e)
{
	delete e;
}

void grade08_grade_color_prepared(const grade08_evaluator *e, const float in[3], float out[3])
{
	if (!in || !out)
		return;
	if (!e || e->bypass) {
		out[0] = in[0];
		out[1] = in[1];
		out[2] = in[2];
		return;
	}
	// Work goes through a local copy and out is written last, so in and out may be the same array.
	float c[3];
	stageA(e, in, c);
	middleStages(e, c);
	if (e->tone_active)
		stageD(e, c);
	out[0] = c[0];
	out[1] = c[1];
	out[2] = c[2];
}

bool grade08_eval_color_prepared(const grade08_evaluator *e, const float in[3], float out[3])
{
	if (!e || !in || !out)
		return false;
	float c[3] = {in[0], in[1], in[2]};
	if (!e->bypass) {
		stageA(e, in, c);
		if (e->cross_active)
			stageB(e, c);
	}
	out[0] = c[0];
	out[1] = c[1];
	out[2] = c[2];
	return true;
}

bool grade08_eval_color(const grade08_params *p, const float in[3], float out[3])
{
	if (!p || !in || !out)
		return false;
	// A whole evaluator is built and freed for one colour; callers with many colours should
	// prepare once and use the prepared form.
	grade08_evaluator *e = grade08_evaluator_create(p);
	if (!e)
		return false;
	const bool ok = grade08_eval_color_prepared(e, in, out);
	grade08_evaluator_free(e);
	return ok;
}

bool grade08_probe_prepared(const grade08_evaluator *e, const float in[3], int stage, int channel, float *value)
{
	// The channel matters for stage 0 alone, so the other stages accept any value.
	if (!e || !in || !value || stage < 0 || stage > 6 || (stage == 0 && (channel < 0 || channel > 3)))
		return false;
	float c[3] = {in[0], in[1], in[2]};
	if (!e->bypass)
		stageA(e, in, c);
	// Cross curves are probed on the colour after stage A, the one stageB reads: hue for stages 1
	// to 3, luma for 4, saturation for 5 and 6.
	if (stage >= 1) {
		float h = 0.f, s = 0.f, v = 0.f;
		grade08_color::rgbToHsv(c, &h, &s, &v);
		*value = stage <= 3 ? h : (stage == 4 ? grade08_color::luma(c) : s);
		return true;
	}
	if (!e->bypass)
		middleStages(e, c);
	// Luma is reported before the master curve, while channels 1 to 3 go through it below.
	if (channel == 0) {
		*value = grade08_color::luma(c);
		return true;
	}
	float v = c[channel - 1];
	if (e->params.enabled && e->params.curves_enabled && !e->bypass)
		v = toneStep(e->tone[0], v);
	*value = v;
	return true;
}

bool grade08_probe(const grade08_params *p, const float in[3], int stage, int channel, float *value)
{
	if (!p)
		return false;
	grade08_evaluator *e = grade08_evaluator_create(p);
	if (!e)
		return false;
	const bool ok = grade08_probe_prepared(e, in, stage, channel, value);
	grade08_evaluator_free(e);
	return ok;
}
