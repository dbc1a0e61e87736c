/*
 * Moves a grade between an obs_data_t settings object and a grade08_params record. Reading starts
 * from a reset record and overwrites it piece by piece: single numbers are clamped or replaced by
 * a fallback, while a curve with a bad point or a node array of the wrong length is passed over as
 * a whole. Counts are read before the nodes, because they decide how long a node array must be.
 * Writing goes through a copy with normalized custom bands and stores the counts next to the
 * arrays, so that the reader finds matching lengths.
 */
#include "core/grade/grade08_settings.h"

#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/host/obs_holders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using grade08_math::clamp01;
using r417::DataArrayRef;
using r417::DataRef;

namespace {

// Neighbouring points of a stored curve must be this far apart; a hair below the
// setters' own gap, so that every curve they produce reads back.
constexpr double kReadGap = 0.005 - 1e-6;

// obs_data getters return 0 or false for a key that is not there, so absence has to be asked for
// separately.
bool present(obs_data_t *data, const char *key)
{
	return obs_data_has_user_value(data, key) || obs_data_has_default_value(data, key);
}

// A missing switch counts as on, even in a settings object that never went through
// grade08_params_defaults.
bool readSwitch(obs_data_t *data, const char *key)
{
	return present(data, key) ? obs_data_get_bool(data, key) : true;
}

// Clamped to lo..hi; a non-finite value gives `fallback`.
float readClamped(obs_data_t *data, const char *key, double lo, double hi, float fallback)
{
	// A missing key reads as 0.0 and is clamped like any other value. That suits fields that rest
	// at 0; where the resting value differs, readPresentClamped is needed.
	const double v = obs_data_get_double(data, key);
	// Must come before the clamp: NaN fails both comparisons below and would pass through
	// unchanged.
	if (!std::isfinite(v))
		return fallback;
	return static_cast<float>(v < lo ? lo : (v > hi ? hi : v));
}

// As readClamped, but a missing value (no user value, no default) also gives `fallback`.
float readPresentClamped(obs_data_t *data, const char *key, double lo, double hi, float fallback)
{
	return present(data, key) ? readClamped(data, key, lo, hi, fallback) : fallback;
}

// An object member that is really there (objects in arrays carry no defaults).
bool member(obs_data_t *obj, const char *key)
{
	return obs_data_has_user_value(obj, key);
}

// Builds a numbered key in a temporary: Key("hue", 3) reads as "grade08_hue3". The buffer lives
// until the end of the full expression, so pass it straight to a call and never keep the pointer.
struct Key {
	char text[64];
	Key(const char *base, int index) { grade08_param_key(text, sizeof(text), base, index); }
	operator const char *() const { return text; }
};

// A missing array counts 0 items, so the length tests and loops of the callers need no null check
// of their own. item() may still return an empty holder, which callers test before use.
struct Array {
	DataArrayRef ref;
	size_t count = 0;
	Array(obs_data_t *data, const char *key) : ref(obs_data_get_array(data, key))
	{
		count = ref ? obs_data_array_count(ref.get()) : 0;
	}
	DataRef item(size_t i) const { return DataRef(obs_data_array_item(ref.get(), i)); }
};

// ---- Curves ----------------------------------------------------------------------

void setHandlesOnPoint(grade08_curve &c, int i)
{
	c.in_handle[i] = c.point[i];
	c.out_handle[i] = c.point[i];
}

// Tells whether the curve has one height throughout, within 1e-6. Points alone don't settle it for
// a Bezier curve, whose handles can bend a segment between two equal points.
bool flatCurve(const grade08_curve &c)
{
	const float y = c.point[0].y;
	auto same = [y](float v) {
		return std::fabs(v - y) <= 1e-6f;
	};
	for (int k = 0; k < c.count; ++k)
		if (!same(c.point[k].y))
			return false;
	if (c.bezier) {
		// The first point's in handle and the last point's out handle shape no segment of an open
		// curve, so both are left out of the test.
		for (int k = 0; k + 1 < c.count; ++k)
			if (!same(c.out_handle[k].y))
				return false;
		for (int k = 1; k < c.count; ++k)
			if (!same(c.in_handle[k].y))
				return false;
	}
	return true;
}

// Handles of a periodic Bezier curve wrapped into 0..1 and through the segment rule.
void normalizePeriodic(grade08_curve &c)
{
	if (!c.bezier || c.count < 1)
		return;
	grade08_curve_set_bezier(&c, true, true);
}

// A closed periodic curve (first point at 0, last at 1, same height) as an open one.
void cleanUpClosed(grade08_curve &c)
{
	if (flatCurve(c)) {
		const float y = c.point[0].y;
		const bool bezier = c.bezier;
		std::memset(&c, 0, sizeof(c));
		// A flat curve at 0.5 becomes the empty curve. Any other height needs a single point: a
		// curve at 0.7 throughout becomes (0, 0.7).
		if (std::fabs(y - 0.5f) > 1e-6f) {
			c.count = 1;
			c.point[0] = {0.f, y};
			c.bezier = bezier;
			if (bezier)
				setHandlesOnPoint(c, 0);
		}
		return;
	}
	if (c.count > 2) {
		const int last = c.count - 1;
		// The last point is the first one seen a period later. Points at 0, 0.4 and 1 become 0 and
		// 0.4, and the handle that led into 1 now leads into 0 across the seam.
		c.in_handle[0] = c.in_handle[last];
		// The vacated slot is zeroed because grade08_lut_worker_update_params compares whole
		// records with memcmp; leftovers would make equal grades look different.
		c.point[last] = {0.f, 0.f};
		c.in_handle[last] = {0.f, 0.f};
		c.out_handle[last] = {0.f, 0.f};
		c.count = last;
		normalizePeriodic(c);
		return;
	}
	// Two points differ from flat only through their handles: sample the segment.
	grade08_curve sampled;
	std::memset(&sampled, 0, sizeof(sampled));
	sampled.count = 8;
	// Samples at 0, 0.125 and so on up to 0.875; x 1 is left out because it would repeat the point
	// at 0. `c` must stay intact until all eight are taken.
	for (int k = 0; k < 8; ++k) {
		const float x = static_cast<float>(k) / 8.f;
		sampled.point[k] = {x, grade08_curve_eval(&c, x)};
	}
	grade08_curve_set_bezier(&sampled, true, true);
	c = sampled;
}

void writeNumber(obs_data_t *data, const char *key, float v)
{
	obs_data_set_double(data, key, static_cast<double>(v));
}

// ---- Web and grids ------------------------------------------------------------

bool acceptedMeshCounts(long long hue, long long sat)
{
	// Each count is checked on its own, so 12 x 8 is accepted; 4 is admitted only in the pair 12 x
	// 4, so 8 x 4 is not.
	auto admitted = [](long long n) {
		return n == 6 || n == 8 || n == 12 || n == 16 || n == 24;
	};
	return (admitted(hue) && admitted(sat)) || (hue == 12 && sat == 4);
}

// Settles size and model first, then lays out the resting nodes, then puts the stored nodes over
// them. Whatever is missing or rejected therefore keeps its resting value.
void readMesh(obs_data_t *settings, grade08_params *p)
{
	const Array nodes(settings, "grade08_mesh");
	// Defaults must not count here: grade08_params_defaults puts 6 under both keys, which would
	// hide that a node array was stored without its counts.
	const bool userCounts = obs_data_has_user_value(settings, "grade08_mesh_hue") &&
				obs_data_has_user_value(settings, "grade08_mesh_sat");
	bool legacyByLength = false;
	int hue = 6, sat = 6;
	// Without stored counts the length alone decides: 48 nodes are taken as 12 x 4.
	if (!userCounts && nodes.count == 48) {
		legacyByLength = true;
		hue = 12;
		sat = 4;
	} else {
		const long long h = obs_data_get_int(settings, "grade08_mesh_hue");
		const long long s = obs_data_get_int(settings, "grade08_mesh_sat");
		// If the pair is not accepted, the mesh stays at 6 x 6.
		if (acceptedMeshCounts(h, s)) {
			hue = static_cast<int>(h);
			sat = static_cast<int>(s);
		}
	}
	const long long m = obs_data_has_user_value(settings, "grade08_mesh_model")
				    ? obs_data_get_int(settings, "grade08_mesh_model")
				    : 1;
	// Model 0 is possible only at 12 x 4, recognised by length or stored as 0 beside its counts;
	// at another size a stored 0 becomes 1. A stored 2 is kept except for a mesh recognised by
	// length. Without a stored model, m is 1: stored counts or nodes then give model 1, and
	// settings with neither give model 2.
	int model;
	if (hue == 12 && sat == 4 && (legacyByLength || (userCounts && m == 0)))
		model = 0;
	else if (m == 2)
		model = 2;
	else if (userCounts || nodes.count != 0)
		model = 1;
	else
		model = 2;

	p->mesh_hue = hue;
	p->mesh_sat = sat;
	p->mesh_model = model;
	// Needs the counts and the model set above, and must run before the node loop, which uses each
	// node's present values as its fallback.
	grade08_mesh_rest_nodes(p);
	// The default of true is passed over on purpose of the user-value test: without a stored
	// switch, 8 x 8 is linked and 12 x 8 is not.
	p->mesh_link = obs_data_has_user_value(settings, "grade08_mesh_link")
			       ? obs_data_get_bool(settings, "grade08_mesh_link")
			       : hue == sat;
	const long long space = obs_data_get_int(settings, "grade08_mesh_space");
	p->mesh_space = space >= 0 && space <= 3 ? static_cast<int>(space) : 0;

	const int count = grade08_mesh_node_count(p);
	// An array of another length cannot be matched to the nodes, so the entire mesh stays at rest.
	if (nodes.count != static_cast<size_t>(count))
		return;
	for (int i = 0; i < count; ++i) {
		DataRef obj = nodes.item(static_cast<size_t>(i));
		if (!obj)
			continue;
		grade08_mesh_node &n = p->mesh[i];
		// A missing or non-finite coordinate keeps this node's own resting value, as there is no
		// single fallback that fits every node.
		auto coordinate = [&](const char *key, float rest) {
			const double v = obs_data_get_double(obj.get(), key);
			if (!member(obj.get(), key) || !std::isfinite(v))
				return rest;
			return static_cast<float>(v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v));
		};
		n.x = coordinate("x", n.x);
		n.y = coordinate("y", n.y);
		n.radius = member(obj.get(), "radius") ? readClamped(obj.get(), "radius", 0.15, 2.0, 0.55f) : 0.55f;
		n.luma = member(obj.get(), "luma") ? readClamped(obj.get(), "luma", 0.0, 4.0, 1.f) : 1.f;
		if (member(obj.get(), "locked"))
			n.locked = obs_data_get_bool(obj.get(), "locked");
		// Comes last, when all fields of the node are in place.
		grade08_mesh_node_sanitize(&n);
	}
}

void readGrids(obs_data_t *settings, grade08_params *p)
{
	const long long cols = obs_data_get_int(settings, "grade08_cl_cols");
	const long long rows = obs_data_get_int(settings, "grade08_cl_rows");
	// The range test comes before the casts: 4294967302 would turn into 6 as a 32-bit int and look
	// like a valid count.
	const bool taken = cols >= 4 && cols <= 24 && rows >= 4 && rows <= 24 &&
			   grade08_grid::admittedCount(static_cast<int>(cols)) &&
			   grade08_grid::admittedCount(static_cast<int>(rows));
	// One rejected count discards both, so the grid falls back to 6 x 6 and never mixes a stored
	// count with a fallback.
	p->cl_cols = taken ? static_cast<int>(cols) : 6;
	p->cl_rows = taken ? static_cast<int>(rows) : 6;
	grade08_cl_reset(p);
	p->cl_enabled = readSwitch(settings, "grade08_cl_enabled");
	p->cl_link = readSwitch(settings, "grade08_cl_link");
	p->cl_angle = readClamped(settings, "grade08_cl_angle", -3600.0, 3600.0, 0.f);
	const int count = grade08_cl_node_count(p);
	for (int layer = 0; layer < 2; ++layer) {
		const Array nodes(settings, Key("cl_grid", layer));
		// Each layer is judged by itself: one with a missing or wrongly sized array keeps its
		// reset nodes while the other is still read.
		if (nodes.count != static_cast<size_t>(count))
			continue;
		for (int i = 0; i < count; ++i) {
			DataRef obj = nodes.item(static_cast<size_t>(i));
			if (!obj)
				continue;
			grade08_grid_node &n = p->cl_grid[layer][i];
			auto coordinate = [&](const char *key, float rest) {
				const double v = obs_data_get_double(obj.get(), key);
				if (!member(obj.get(), key) || !std::isfinite(v))
					return rest;
				return static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
			};
			n.x = coordinate("x", n.x);
			n.y = coordinate("y", n.y);
			if (member(obj.get(), "locked"))
				n.locked = obs_data_get_bool(obj.get(), "locked");
		}
	}
}

void readCustomBands(obs_data_t *settings, grade08_params *p)
{
	const Array bands(settings, "grade08_hsl_custom");
	int count = 0;
	// `i` walks the stored entries, `count` the accepted ones. If the second of three has no
	// centre, the first and third land in slots 0 and 1; the skipped entry still uses up one of
	// the places looked at.
	for (size_t i = 0; i < bands.count && i < GRADE08_CUSTOM_BANDS; ++i) {
		DataRef obj = bands.item(i);
		if (!obj || !member(obj.get(), "center"))
			continue;
		const double c = obs_data_get_double(obj.get(), "center");
		if (!std::isfinite(c))
			continue;
		// Custom bands share the hue, sat and lum arrays with the fixed bands and follow directly
		// after them.
		const int band = GRADE08_FIXED_BANDS + count;
		// Brings the centre into one period: 1.25 gives 0.25 and -0.25 gives 0.75. The subtraction
		// is done in double, and the cast can still round a value just below 1 up to 1.0f before
		// wrap sees it.
		p->hsl_custom_center[count] = grade08_math::wrap(static_cast<float>(c - std::floor(c)));
		p->hue[band] = readClamped(obj.get(), "hue", -60.0, 60.0, 0.f);
		p->sat[band] = readClamped(obj.get(), "sat", -100.0, 100.0, 0.f);
		p->lum[band] = readClamped(obj.get(), "lum", -100.0, 100.0, 0.f);
		++count;
	}
	p->hsl_custom_count = count;
	grade08_hsl_normalize_custom(p);
}

} // namespace

// With base "curve" and index 2 the result is "grade08_curve2". snprintf cuts a text that is too
// long and still terminates it.
void grade08_param_key(char *buf, size_t size, const char *base, int index)
{
	if (!buf || size == 0)
		return;
	std::snprintf(buf, size, "grade08_%s%d", base ? base : "", index);
}

void grade08_params_defaults(obs_data_t *settings)
{
	if (!settings)
		return;
	// Curves, nodes and custom bands get no default: without a stored array the reader works from
	// the reset record.
	for (const char *key :
	     {"grade08_enabled", "grade08_hsl_enabled", "grade08_curves_enabled", "grade08_mesh_enabled",
	      "grade08_soft_clip_link", "grade08_mesh_link", "grade08_cl_enabled", "grade08_cl_link"})
		obs_data_set_default_bool(settings, key, true);
	for (const char *key : {"grade08_exposure", "grade08_temperature", "grade08_tint", "grade08_contrast",
				"grade08_saturation", "grade08_cl_angle"})
		obs_data_set_default_double(settings, key, 0.0);
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		obs_data_set_default_double(settings, Key("hue", b), 0.0);
		obs_data_set_default_double(settings, Key("sat", b), 0.0);
		obs_data_set_default_double(settings, Key("lum", b), 0.0);
	}
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		obs_data_set_default_double(settings, Key("curve_intensity", k), 1.0);
	// Only the high ends need a default; low, low_soft and high_soft rest at 0, which a missing
	// key gives anyway.
	for (int k = 0; k < 3; ++k)
		obs_data_set_default_double(settings, Key("soft_clip_high", k), 1.0);
	obs_data_set_default_int(settings, "grade08_mesh_hue", 6);
	obs_data_set_default_int(settings, "grade08_mesh_sat", 6);
	obs_data_set_default_int(settings, "grade08_mesh_model", 2);
	obs_data_set_default_int(settings, "grade08_mesh_space", 0);
	obs_data_set_default_int(settings, "grade08_cl_cols", 6);
	obs_data_set_default_int(settings, "grade08_cl_rows", 6);
}

// Works in a scratch curve and assigns it at the very end, so a curve that breaks a rule leaves
// the caller's curve as it was. A missing array does the same for an ordinary curve, but makes a
// periodic one empty.
void grade08_curve_read(obs_data_t *settings, const char *key, grade08_curve *curve, bool periodic)
{
	if (!settings || !key || !curve)
		return;
	const Array points(settings, key);
	const size_t n = points.count;
	// An ordinary curve needs two points to span a segment, while a periodic one may have one or
	// none.
	if (n > static_cast<size_t>(GRADE08_CURVE_POINTS) || (!periodic && n < 2))
		return;
	grade08_curve scratch;
	std::memset(&scratch, 0, sizeof(scratch));
	for (size_t k = 0; k < n; ++k) {
		DataRef obj = points.item(k);
		if (!obj)
			return;
		const double x = obs_data_get_double(obj.get(), "x");
		const double y = obs_data_get_double(obj.get(), "y");
		if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0 || x > 1.0)
			return;
		// Also rejects points out of order. After 0.5, a point at 0.504 is too close and the whole
		// curve is refused. The previous x has been rounded to float and this one has not; the
		// slack in kReadGap covers that difference.
		if (k > 0 && !(x - static_cast<double>(scratch.point[k - 1].x) >= kReadGap))
			return;
		scratch.point[k] = {static_cast<float>(x), static_cast<float>(y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y))};
	}
	const int count = static_cast<int>(n);
	const bool closed = periodic && count >= 2 && scratch.point[0].x == 0.f && scratch.point[count - 1].x == 1.f;
	if (periodic && !closed && count >= 1) {
		// On a periodic curve x 1 is the same place as x 0, so a point there is allowed only in
		// the closed form.
		if (!(scratch.point[count - 1].x < 1.f))
			return;
		// The gap rule across the seam: with the last point at 0.998 and the first at 0.001 the
		// distance is 0.003, which is too small.
		if (count >= 2 && !(1.0 - scratch.point[count - 1].x + scratch.point[0].x >= kReadGap))
			return;
	}
	scratch.count = count;
	// Both ends are the same point of the period, so the first height wins and no step is left at
	// the seam.
	if (closed)
		scratch.point[count - 1].y = scratch.point[0].y;

	char bezierKey[96];
	std::snprintf(bezierKey, sizeof(bezierKey), "%s_bezier", key);
	if (obs_data_get_bool(settings, bezierKey) && (count >= 2 || periodic)) {
		// Runs before the stored handles are read, so a point without a complete in or out pair
		// keeps what this call gave it.
		grade08_curve_set_bezier(&scratch, true, periodic && !closed);
		for (int k = 0; k < count; ++k) {
			DataRef obj = points.item(static_cast<size_t>(k));
			auto take = [&](const char *kx, const char *ky, grade08_point &h) {
				// A handle needs both coordinates stored. If one of them is not finite, only that
				// coordinate keeps its earlier value.
				if (!member(obj.get(), kx) || !member(obj.get(), ky))
					return;
				const double hx = obs_data_get_double(obj.get(), kx);
				const double hy = obs_data_get_double(obj.get(), ky);
				if (std::isfinite(hx))
					h.x = clamp01(static_cast<float>(hx));
				if (std::isfinite(hy))
					h.y = clamp01(static_cast<float>(hy));
			};
			take("in_x", "in_y", scratch.in_handle[k]);
			take("out_x", "out_y", scratch.out_handle[k]);
		}
		if (!periodic || closed) {
			// Every segment's handles into their legal range, as on an open curve.
			for (int i = 0; i + 1 < count; ++i) {
				// Entries 1 and 2 of a segment are its inner control points: the out handle of
				// point i and the in handle of point i + 1.
				const grade08_math::Segment s = grade08_math::segment(&scratch, i, false);
				scratch.out_handle[i] = {s.x[1], s.y[1]};
				scratch.in_handle[i + 1] = {s.x[2], s.y[2]};
			}
		}
	}
	// Has to wait until the handles are final, since the closed form is converted by moving or
	// sampling them.
	if (closed)
		cleanUpClosed(scratch);
	else if (periodic)
		normalizePeriodic(scratch);
	*curve = scratch;
}

void grade08_curve_write(obs_data_t *settings, const char *key, const grade08_curve *curve, bool periodic)
{
	if (!settings || !key || !curve)
		return;
	char bezierKey[96];
	std::snprintf(bezierKey, sizeof(bezierKey), "%s_bezier", key);
	obs_data_set_bool(settings, bezierKey, curve->bezier != 0);
	DataArrayRef points(obs_data_array_create());
	const int n = curve->count;
	// A count outside the range stores an empty array, which replaces an older curve under the
	// same key. Reading that back leaves an ordinary curve at its reset state and a periodic one
	// empty.
	if (n >= (periodic ? 0 : 2) && n <= GRADE08_CURVE_POINTS) {
		for (int k = 0; k < n; ++k) {
			DataRef obj(obs_data_create());
			writeNumber(obj.get(), "x", curve->point[k].x);
			writeNumber(obj.get(), "y", curve->point[k].y);
			if (curve->bezier) {
				writeNumber(obj.get(), "in_x", curve->in_handle[k].x);
				writeNumber(obj.get(), "in_y", curve->in_handle[k].y);
				writeNumber(obj.get(), "out_x", curve->out_handle[k].x);
				writeNumber(obj.get(), "out_y", curve->out_handle[k].y);
			}
			// The array takes its own reference to the object, so the local holder can let go at
			// the end of each pass.
			obs_data_array_push_back(points.get(), obj.get());
		}
	}
	obs_data_set_array(settings, key, points.get());
}

void grade08_params_read(obs_data_t *settings, grade08_params *out)
{
	if (!out)
		return;
	// Comes before the null test, so the caller gets a usable neutral record even without
	// settings.
	grade08_params_reset(out);
	if (!settings)
		return;
	out->enabled = readSwitch(settings, "grade08_enabled");
	out->hsl_enabled = readSwitch(settings, "grade08_hsl_enabled");
	out->curves_enabled = readSwitch(settings, "grade08_curves_enabled");
	out->mesh_enabled = readSwitch(settings, "grade08_mesh_enabled");
	out->exposure = readClamped(settings, "grade08_exposure", -5.0, 5.0, 0.f);
	out->temperature = readClamped(settings, "grade08_temperature", -100.0, 100.0, 0.f);
	out->tint = readClamped(settings, "grade08_tint", -100.0, 100.0, 0.f);
	out->contrast = readClamped(settings, "grade08_contrast", -100.0, 100.0, 0.f);
	out->saturation = readClamped(settings, "grade08_saturation", -100.0, 100.0, 0.f);
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		out->hue[b] = readClamped(settings, Key("hue", b), -60.0, 60.0, 0.f);
		out->sat[b] = readClamped(settings, Key("sat", b), -100.0, 100.0, 0.f);
		out->lum[b] = readClamped(settings, Key("lum", b), -100.0, 100.0, 0.f);
	}
	readCustomBands(settings, out);

	out->soft_clip_link = readSwitch(settings, "grade08_soft_clip_link");
	// Goes through the presence test because a missing intensity means full strength; reading it
	// as 0 would switch the curve off.
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		out->curve_intensity[k] = readPresentClamped(settings, Key("curve_intensity", k), 0.0, 1.0, 1.f);
	for (int k = 0; k < 3; ++k) {
		grade08_soft_clip &s = out->soft_clip[k];
		s.low = readClamped(settings, Key("soft_clip_low", k), 0.0, 1.0, 0.f);
		// The low end is the lower bound here, so it has to be read first: low 0.4 with a stored
		// high of 0.2 gives high 0.4.
		s.high = readPresentClamped(settings, Key("soft_clip_high", k), s.low, 1.0, 1.f);
		s.low_soft = readClamped(settings, Key("soft_clip_low_soft", k), 0.0, 1.0, 0.f);
		s.high_soft = readClamped(settings, Key("soft_clip_high_soft", k), 0.0, 1.0, 0.f);
	}
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		grade08_curve_read(settings, Key("curve", k), &out->curve[k], false);
	// Periodic curves come first in the array. grade08_params_write uses the same index test, and
	// the two must agree, since the flag decides which point counts are valid.
	for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
		grade08_curve_read(settings, Key("secondary", k), &out->secondary[k],
				   k < GRADE08_PERIODIC_CROSS_CURVES);

	readMesh(settings, out);
	readGrids(settings, out);
}

void grade08_params_write(obs_data_t *settings, const grade08_params *p)
{
	if (!settings || !p)
		return;
	// Normalizing changes the bands, so it is done on a copy and the caller's record stays as it
	// is. If the copy cannot be allocated, nothing is written and the old settings remain
	// complete.
	std::unique_ptr<grade08_params> copy(new (std::nothrow) grade08_params(*p));
	if (!copy)
		return;
	grade08_params &q = *copy;
	grade08_hsl_normalize_custom(&q);

	obs_data_set_bool(settings, "grade08_enabled", q.enabled != 0);
	obs_data_set_bool(settings, "grade08_hsl_enabled", q.hsl_enabled != 0);
	obs_data_set_bool(settings, "grade08_curves_enabled", q.curves_enabled != 0);
	obs_data_set_bool(settings, "grade08_mesh_enabled", q.mesh_enabled != 0);
	writeNumber(settings, "grade08_exposure", q.exposure);
	writeNumber(settings, "grade08_temperature", q.temperature);
	writeNumber(settings, "grade08_tint", q.tint);
	writeNumber(settings, "grade08_contrast", q.contrast);
	writeNumber(settings, "grade08_saturation", q.saturation);
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		writeNumber(settings, Key("hue", b), q.hue[b]);
		writeNumber(settings, Key("sat", b), q.sat[b]);
		writeNumber(settings, Key("lum", b), q.lum[b]);
	}
	{
		DataArrayRef bands(obs_data_array_create());
		for (int j = 0; j < q.hsl_custom_count; ++j) {
			DataRef obj(obs_data_create());
			writeNumber(obj.get(), "center", q.hsl_custom_center[j]);
			writeNumber(obj.get(), "hue", q.hue[GRADE08_FIXED_BANDS + j]);
			writeNumber(obj.get(), "sat", q.sat[GRADE08_FIXED_BANDS + j]);
			writeNumber(obj.get(), "lum", q.lum[GRADE08_FIXED_BANDS + j]);
			obs_data_array_push_back(bands.get(), obj.get());
		}
		obs_data_set_array(settings, "grade08_hsl_custom", bands.get());
	}
	obs_data_set_bool(settings, "grade08_soft_clip_link", q.soft_clip_link != 0);
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		writeNumber(settings, Key("curve_intensity", k), q.curve_intensity[k]);
	for (int k = 0; k < 3; ++k) {
		writeNumber(settings, Key("soft_clip_low", k), q.soft_clip[k].low);
		writeNumber(settings, Key("soft_clip_high", k), q.soft_clip[k].high);
		writeNumber(settings, Key("soft_clip_low_soft", k), q.soft_clip[k].low_soft);
		writeNumber(settings, Key("soft_clip_high_soft", k), q.soft_clip[k].high_soft);
	}
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		grade08_curve_write(settings, Key("curve", k), &q.curve[k], false);
	for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
		grade08_curve_write(settings, Key("secondary", k), &q.secondary[k], k < GRADE08_PERIODIC_CROSS_CURVES);

	obs_data_set_bool(settings, "grade08_cl_enabled", q.cl_enabled != 0);
	obs_data_set_bool(settings, "grade08_cl_link", q.cl_link != 0);
	obs_data_set_int(settings, "grade08_cl_cols", q.cl_cols);
	obs_data_set_int(settings, "grade08_cl_rows", q.cl_rows);
	writeNumber(settings, "grade08_cl_angle", q.cl_angle);
	// Taken from the same record as the stored columns and rows, so the array length passes the
	// check in readGrids.
	const int gridNodes = grade08_cl_node_count(&q);
	for (int layer = 0; layer < 2; ++layer) {
		DataArrayRef nodes(obs_data_array_create());
		for (int i = 0; i < gridNodes; ++i) {
			const grade08_grid_node &n = q.cl_grid[layer][i];
			DataRef obj(obs_data_create());
			writeNumber(obj.get(), "x", n.x);
			writeNumber(obj.get(), "y", n.y);
			obs_data_set_bool(obj.get(), "locked", n.locked != 0);
			obs_data_array_push_back(nodes.get(), obj.get());
		}
		obs_data_set_array(settings, Key("cl_grid", layer), nodes.get());
	}

	obs_data_set_int(settings, "grade08_mesh_version", q.mesh_model == 2 ? 3 : 2);
	// Written even at 6 x 6: as user values the counts tell readMesh to follow them and the stored
	// model instead of judging by array length.
	obs_data_set_int(settings, "grade08_mesh_hue", q.mesh_hue);
	obs_data_set_int(settings, "grade08_mesh_sat", q.mesh_sat);
	obs_data_set_int(settings, "grade08_mesh_model", q.mesh_model);
	obs_data_set_int(settings, "grade08_mesh_space", q.mesh_space);
	obs_data_set_bool(settings, "grade08_mesh_link", q.mesh_link != 0);
	{
		DataArrayRef nodes(obs_data_array_create());
		const int meshNodes = grade08_mesh_node_count(&q);
		// Nodes at rest are written too, because readMesh matches nodes by position and refuses an
		// incomplete array.
		for (int i = 0; i < meshNodes; ++i) {
			const grade08_mesh_node &n = q.mesh[i];
			DataRef obj(obs_data_create());
			writeNumber(obj.get(), "x", n.x);
			writeNumber(obj.get(), "y", n.y);
			writeNumber(obj.get(), "radius", n.radius);
			writeNumber(obj.get(), "luma", n.luma);
			obs_data_set_bool(obj.get(), "locked", n.locked != 0);
			obs_data_array_push_back(nodes.get(), obj.get());
		}
		obs_data_set_array(settings, "grade08_mesh", nodes.get());
	}
}
