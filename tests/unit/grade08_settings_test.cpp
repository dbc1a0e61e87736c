/*
 * Checks how grade records travel to and from the host's settings objects, and the property group
 * that shows them. Most tests build a settings object by hand or with the writer, read it into a
 * record filled with garbage, and compare the result with an expected record or with single
 * values. The round trips demand equality of every byte, so the writer and the reader must agree
 * on clamping, defaults and unused slots. Other tests feed the reader bad numbers, lists of the
 * wrong length and older web layouts, and pin down which fallback applies to each.
 */
#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_properties.h"
#include "core/grade/grade08_settings.h"
#include "core/host/obs_holders.h"
#include "tests/support/grade08_sample_grades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

using r417::DataArrayRef;
using r417::DataRef;

namespace {

// Serves as the expected record, so the struct is first value-initialised by make_unique and then
// reset, without a garbage fill.
std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

// The fill pattern makes a field or padding byte that the reader does not write differ from the
// expected record. In calls such as *read(...), the temporary owner keeps the record alive until
// the full expression ends, so the reference can be passed on but not stored.
std::unique_ptr<grade08_params> read(obs_data_t *settings)
{
	auto p = std::make_unique<grade08_params>();
	std::memset(p.get(), 0x5A, sizeof(*p));
	grade08_params_read(settings, p.get());
	return p;
}

// Where two records first differ, by field, for failure messages.
std::string firstDifference(const grade08_params &a, const grade08_params &b)
{
	const auto *x = reinterpret_cast<const unsigned char *>(&a);
	const auto *y = reinterpret_cast<const unsigned char *>(&b);
	size_t i = 0;
	// Runs over raw bytes, padding included, so "none" means that memcmp would report equality
	// too.
	while (i < sizeof(a) && x[i] == y[i])
		++i;
	if (i == sizeof(a))
		return "none";
	struct Field {
		const char *name;
		size_t offset;
	};
	// The entries must stay in the order of their offsets, because the loop below keeps the last
	// entry that starts at or before the differing byte. A difference four bytes into the hue
	// values reads "hue +4". Members without an entry are reported under the entry before them,
	// with a larger offset.
	const Field fields[] = {
		{"basics", 0},
		{"hue", offsetof(grade08_params, hue)},
		{"sat", offsetof(grade08_params, sat)},
		{"lum", offsetof(grade08_params, lum)},
		{"custom", offsetof(grade08_params, hsl_custom_count)},
		{"curve", offsetof(grade08_params, curve)},
		{"curve_intensity", offsetof(grade08_params, curve_intensity)},
		{"soft_clip", offsetof(grade08_params, soft_clip)},
		{"secondary", offsetof(grade08_params, secondary)},
		{"mesh counts", offsetof(grade08_params, mesh_hue)},
		{"mesh", offsetof(grade08_params, mesh)},
		{"cl counts", offsetof(grade08_params, cl_cols)},
		{"cl_grid", offsetof(grade08_params, cl_grid)},
	};
	const Field *hit = &fields[0];
	for (const Field &f : fields)
		if (f.offset <= i)
			hit = &f;
	return std::string(hit->name) + " +" + std::to_string(i - hit->offset);
}

// Stores x and y only, so the reader sees points without handles. The array and the settings
// object take references of their own to what is put into them, which is why the local holders can
// end with their scope.
DataRef pointArray(obs_data_t *settings, const char *key, std::initializer_list<grade08_point> points)
{
	DataArrayRef array(obs_data_array_create());
	for (const grade08_point &p : points) {
		DataRef obj(obs_data_create());
		obs_data_set_double(obj.get(), "x", p.x);
		obs_data_set_double(obj.get(), "y", p.y);
		obs_data_array_push_back(array.get(), obj.get());
	}
	obs_data_set_array(settings, key, array.get());
	return DataRef(obs_data_get_obj(settings, key));
}

// Puts count nodes at the same place (x, 0). Radius, luma and the lock are left out on purpose, so
// tests can see what the reader fills in for them.
void nodeArray(obs_data_t *settings, const char *key, size_t count, double x)
{
	DataArrayRef array(obs_data_array_create());
	for (size_t i = 0; i < count; ++i) {
		DataRef obj(obs_data_create());
		obs_data_set_double(obj.get(), "x", x);
		obs_data_set_double(obj.get(), "y", 0.0);
		obs_data_array_push_back(array.get(), obj.get());
	}
	obs_data_set_array(settings, key, array.get());
}

} // namespace

TEST(Grade08Settings, EmptyOrDefaultSettingsReadAsTheResetRecord)
{
	auto reset = resetRecord();
	DataRef empty(obs_data_create());
	EXPECT_EQ(firstDifference(*read(empty.get()), *reset), "none");
	DataRef defaults(obs_data_create());
	// Defaults are registered beside the stored values, not as stored values; the has_user_value
	// check below holds that apart. The web layout rules need the distinction, since they treat a
	// stored count or model differently from a default one.
	grade08_params_defaults(defaults.get());
	EXPECT_EQ(firstDifference(*read(defaults.get()), *reset), "none");
	EXPECT_TRUE(obs_data_get_bool(defaults.get(), "grade08_enabled"));
	EXPECT_EQ(obs_data_get_int(defaults.get(), "grade08_mesh_model"), 2);
	EXPECT_EQ(obs_data_get_double(defaults.get(), "grade08_curve_intensity3"), 1.0);
	EXPECT_FALSE(obs_data_has_user_value(defaults.get(), "grade08_enabled"));
	// Null settings are valid input too and give the reset record.
	EXPECT_EQ(firstDifference(*read(nullptr), *reset), "none");
}

TEST(Grade08Settings, KeyFormat)
{
	char key[64];
	grade08_param_key(key, sizeof(key), "soft_clip_high_soft", 2);
	EXPECT_STREQ(key, "grade08_soft_clip_high_soft2");
	char tiny[10];
	// Ten bytes hold nine characters and the terminator, so "grade08_cl_grid1" is cut to
	// "grade08_c". The index at the end is lost, so a buffer that is too short can give the same
	// key for different fields.
	grade08_param_key(tiny, sizeof(tiny), "cl_grid", 1);
	EXPECT_STREQ(tiny, "grade08_c");
}

// Records made by the grading operations survive a write and a read byte for byte,
// also after a JSON round trip through the host's settings text.
TEST(Grade08Settings, WriteReadRoundTripOfEditedRecords)
{
	// The fixed seed makes the sequence of grades repeatable, so a trial number in a failure
	// message leads back to the same record.
	std::mt19937 rng(2024);
	for (int trial = 0; trial < 120; ++trial) {
		auto p = grade08_samples::randomGrade(rng);
		DataRef settings(obs_data_create());
		grade08_params_defaults(settings.get());
		grade08_params_write(settings.get(), p.get());
		auto back = read(settings.get());
		// Compares bytes, so the samples have to be in the form the reader produces: a value
		// outside its range would be clamped on the way back and differ.
		ASSERT_EQ(firstDifference(*p, *back), "none") << "trial " << trial;
		// The numbers pass through decimal text here. They must come back close enough for each
		// one to round to the same float as before.
		DataRef reparsed(obs_data_create_from_json(obs_data_get_json(settings.get())));
		ASSERT_TRUE(reparsed);
		ASSERT_EQ(firstDifference(*p, *read(reparsed.get())), "none") << "trial " << trial << " after JSON";
	}
}

// Unedited webs of every model and size read back byte for byte: rest nodes on
// the outer ring lie where the reader's clamp to the unit disc leaves them.
TEST(Grade08Settings, RestWebsReadBackUnchanged)
{
	struct Web {
		int model, hue, sat;
	};
	const Web webs[] = {{0, 12, 4},  {1, 6, 6}, {1, 8, 8}, {1, 12, 12}, {1, 16, 16}, {1, 16, 6},
			    {1, 24, 24}, {2, 6, 6}, {2, 8, 8}, {2, 16, 16}, {2, 24, 12}};
	for (const Web &w : webs) {
		auto p = resetRecord();
		// Model and counts are set before the rest nodes are computed, because the node positions
		// depend on them. Without that call the record would still hold the 36 nodes of the reset
		// web.
		p->mesh_model = w.model;
		p->mesh_hue = w.hue;
		p->mesh_sat = w.sat;
		grade08_mesh_rest_nodes(p.get());
		DataRef settings(obs_data_create());
		grade08_params_defaults(settings.get());
		grade08_params_write(settings.get(), p.get());
		EXPECT_EQ(firstDifference(*p, *read(settings.get())), "none")
			<< "model " << w.model << ", " << w.hue << " x " << w.sat;
		// Relaxing a web that is already at rest must also give nodes the reader leaves alone. The
		// write goes to the same settings object and replaces the arrays stored by the first one.
		grade08_mesh_relax(p.get());
		grade08_params_write(settings.get(), p.get());
		EXPECT_EQ(firstDifference(*p, *read(settings.get())), "none")
			<< "relaxed, model " << w.model << ", " << w.hue << " x " << w.sat;
	}
}

TEST(Grade08Settings, WrittenKeys)
{
	auto p = resetRecord();
	grade08_curve_insert_point(&p->curve[2], 0.4f, 0.6f, false);
	grade08_curve_set_bezier(&p->curve[2], true, false);
	p->hsl_custom_count = 2; // a duplicate pair: written normalised
	p->hsl_custom_center[0] = 0.3f;
	// The centres are 0.01 apart, which counts as the same band. The writer keeps one of them, so
	// the stored list has one entry although the record says two.
	p->hsl_custom_center[1] = 0.31f;
	DataRef s(obs_data_create());
	grade08_params_write(s.get(), p.get());
	// The reset web, 6 x 6 with model 2, is stored as version 3. The same settings object is
	// written again at the end with the 12 x 4 web of model 0, and the number must then drop to 2.
	EXPECT_EQ(obs_data_get_int(s.get(), "grade08_mesh_version"), 3);
	EXPECT_TRUE(obs_data_has_user_value(s.get(), "grade08_exposure"));
	EXPECT_TRUE(obs_data_get_bool(s.get(), "grade08_curve2_bezier"));
	EXPECT_FALSE(obs_data_get_bool(s.get(), "grade08_curve0_bezier"));
	DataArrayRef curve(obs_data_get_array(s.get(), "grade08_curve2"));
	// Two default points and the inserted one. The inserted point has the middle x, so item 1
	// below is the one with handles.
	ASSERT_EQ(obs_data_array_count(curve.get()), 3u);
	DataRef mid(obs_data_array_item(curve.get(), 1));
	EXPECT_TRUE(obs_data_has_user_value(mid.get(), "out_x"));
	DataArrayRef plain(obs_data_get_array(s.get(), "grade08_curve0"));
	DataRef first(obs_data_array_item(plain.get(), 0));
	// Curve 0 is not Bezier, so its points are stored without handle values.
	EXPECT_FALSE(obs_data_has_user_value(first.get(), "in_x"));
	DataArrayRef bands(obs_data_get_array(s.get(), "grade08_hsl_custom"));
	EXPECT_EQ(obs_data_array_count(bands.get()), 1u);
	DataArrayRef mesh(obs_data_get_array(s.get(), "grade08_mesh"));
	EXPECT_EQ(obs_data_array_count(mesh.get()), 36u);
	DataArrayRef grid(obs_data_get_array(s.get(), "grade08_cl_grid1"));
	EXPECT_EQ(obs_data_array_count(grid.get()), 36u);
	DataArrayRef hueCurve(obs_data_get_array(s.get(), "grade08_secondary0"));
	// An empty curve is stored as an array with no items, not left out, so it can be told from a
	// missing key.
	ASSERT_TRUE(hueCurve);
	EXPECT_EQ(obs_data_array_count(hueCurve.get()), 0u);

	p->mesh_hue = 12;
	p->mesh_sat = 4;
	p->mesh_model = 0;
	grade08_mesh_rest_nodes(p.get());
	grade08_params_write(s.get(), p.get());
	EXPECT_EQ(obs_data_get_int(s.get(), "grade08_mesh_version"), 2);
}

TEST(Grade08Settings, ValuesAreClampedAndFallBackOneByOne)
{
	// Each value is handled on its own. Finite numbers outside the range go to the nearest limit:
	// exposure 9 becomes 5 and hue -75 becomes -60. A NaN has no nearest limit and gives the
	// default, so tint becomes 0 and the strength of curve 1 becomes 1, while the strength -1 of
	// curve 2 becomes 0.
	DataRef s(obs_data_create());
	obs_data_set_double(s.get(), "grade08_exposure", 9.0);
	obs_data_set_double(s.get(), "grade08_tint", NAN);
	obs_data_set_double(s.get(), "grade08_hue3", -75.0);
	obs_data_set_double(s.get(), "grade08_curve_intensity1", NAN);
	obs_data_set_double(s.get(), "grade08_curve_intensity2", -1.0);
	// The limits are stored in the wrong order. The low one stands and the high one is raised to
	// it, from 0.2 to 0.6, so the range never turns around.
	obs_data_set_double(s.get(), "grade08_soft_clip_low0", 0.6);
	obs_data_set_double(s.get(), "grade08_soft_clip_high0", 0.2);
	obs_data_set_double(s.get(), "grade08_soft_clip_high1", NAN);
	obs_data_set_double(s.get(), "grade08_cl_angle", 1e9);
	// A choice, not an amount: an unknown number goes back to 0 instead of to the nearest valid
	// choice. The -1 further down does the same.
	obs_data_set_int(s.get(), "grade08_mesh_space", 7);
	obs_data_set_bool(s.get(), "grade08_hsl_enabled", false);
	auto p = read(s.get());
	EXPECT_EQ(p->exposure, 5.f);
	EXPECT_EQ(p->tint, 0.f);
	EXPECT_EQ(p->hue[3], -60.f);
	EXPECT_EQ(p->curve_intensity[1], 1.f);
	EXPECT_EQ(p->curve_intensity[2], 0.f);
	EXPECT_FLOAT_EQ(p->soft_clip[0].high, 0.6f);
	EXPECT_EQ(p->soft_clip[1].high, 1.f);
	EXPECT_EQ(p->cl_angle, 3600.f);
	EXPECT_EQ(p->mesh_space, 0);
	EXPECT_FALSE(p->hsl_enabled);
	EXPECT_TRUE(p->curves_enabled);
	obs_data_set_int(s.get(), "grade08_mesh_space", -1);
	// 10 x 8 is not an admitted grid size, so both counts return to 6; neither is moved to a
	// nearby size.
	obs_data_set_int(s.get(), "grade08_cl_cols", 10);
	obs_data_set_int(s.get(), "grade08_cl_rows", 8);
	p = read(s.get());
	EXPECT_EQ(p->mesh_space, 0);
	EXPECT_EQ(p->cl_cols, 6);
	EXPECT_EQ(p->cl_rows, 6);
}

TEST(Grade08Settings, InvalidToneCurvesAreIgnoredWhole)
{
	// In order: a single point, an x beyond 1, two points only 0.003 apart in x, a y that is not a
	// number, and x values that run backwards. One bad point rejects the whole list, since
	// dropping just that point would leave a curve of another shape.
	const std::vector<std::vector<grade08_point>> bad = {
		{{0.5f, 0.5f}},
		{{0.f, 0.f}, {1.2f, 1.f}},
		{{0.f, 0.f}, {0.5f, 0.5f}, {0.503f, 0.6f}, {1.f, 1.f}},
		{{0.f, 0.f}, {0.5f, NAN}, {1.f, 1.f}},
		{{0.6f, 0.f}, {0.2f, 1.f}},
	};
	for (size_t k = 0; k < bad.size(); ++k) {
		DataRef s(obs_data_create());
		DataArrayRef array(obs_data_array_create());
		for (const grade08_point &pt : bad[k]) {
			DataRef obj(obs_data_create());
			obs_data_set_double(obj.get(), "x", pt.x);
			obs_data_set_double(obj.get(), "y", pt.y);
			obs_data_array_push_back(array.get(), obj.get());
		}
		obs_data_set_array(s.get(), "grade08_curve0", array.get());
		auto p = read(s.get());
		EXPECT_EQ(p->curve[0].count, 2) << k;
		// The count alone would not do. The second and the last list hold two points themselves,
		// but would leave x at 1.2 or 0.2 here; only the default curve ends at 1.
		EXPECT_EQ(p->curve[0].point[1].x, 1.f) << k;
	}
	// Thirteen points.
	DataRef s(obs_data_create());
	DataArrayRef array(obs_data_array_create());
	// The points are evenly spaced on the diagonal and valid one by one, so the number of points
	// is the only reason to refuse the list.
	for (int k = 0; k < 13; ++k) {
		DataRef obj(obs_data_create());
		obs_data_set_double(obj.get(), "x", k / 12.0);
		obs_data_set_double(obj.get(), "y", k / 12.0);
		obs_data_array_push_back(array.get(), obj.get());
	}
	obs_data_set_array(s.get(), "grade08_curve3", array.get());
	EXPECT_EQ(read(s.get())->curve[3].count, 2);

	// A valid one is taken, with y clamped.
	DataRef good(obs_data_create());
	// The heights -0.5 and 1.5 are brought to 0 and 1. The x values have to be valid as they
	// stand, because a bad x refuses the curve.
	pointArray(good.get(), "grade08_curve1", {{0.f, -0.5f}, {0.4f, 0.3f}, {1.f, 1.5f}});
	auto p = read(good.get());
	ASSERT_EQ(p->curve[1].count, 3);
	EXPECT_EQ(p->curve[1].point[0].y, 0.f);
	EXPECT_EQ(p->curve[1].point[2].y, 1.f);
}

TEST(Grade08Settings, ClosedHueCurves)
{
	struct Case {
		std::vector<grade08_point> points;
		std::vector<grade08_point> expected;
	};
	// The hue axis is a circle, so x = 0 and x = 1 are the same place. A list that has both ends
	// loses its last point, and the height at 0 wins: 0.7 stays and 0.2 goes. A closed curve that
	// is flat at 0.5 does nothing and becomes empty. In the wrap case the distance across the seam
	// is 0.002 + (1 - 0.998) = 0.004.
	const Case cases[] = {
		{{{0.f, 0.5f}, {1.f, 0.5f}}, {}},
		{{{0.f, 0.7f}, {1.f, 0.2f}}, {{0.f, 0.7f}}},
		{{{0.f, 0.3f}, {0.5f, 0.6f}, {1.f, 0.3f}}, {{0.f, 0.3f}, {0.5f, 0.6f}}},
		{{{0.f, 0.3f}, {0.5f, 0.6f}, {1.f, 0.9f}}, {{0.f, 0.3f}, {0.5f, 0.6f}}},
		{{{0.2f, 0.3f}, {0.6f, 0.8f}}, {{0.2f, 0.3f}, {0.6f, 0.8f}}},
		{{{0.002f, 0.3f}, {0.998f, 0.6f}}, {}}, // wrap gap below 0.005: ignored, empty default
		{{{0.1f, 0.3f}, {1.f, 0.6f}}, {}},      // not closed, yet x reaches 1: ignored
	};
	for (size_t k = 0; k < std::size(cases); ++k) {
		DataRef s(obs_data_create());
		DataArrayRef array(obs_data_array_create());
		for (const grade08_point &pt : cases[k].points) {
			DataRef obj(obs_data_create());
			obs_data_set_double(obj.get(), "x", pt.x);
			obs_data_set_double(obj.get(), "y", pt.y);
			obs_data_array_push_back(array.get(), obj.get());
		}
		obs_data_set_array(s.get(), "grade08_secondary1", array.get());
		auto p = read(s.get());
		const grade08_curve &c = p->secondary[1];
		// Stops the test on a wrong count, because the loop below uses it to index the expected
		// points.
		ASSERT_EQ(c.count, static_cast<int>(cases[k].expected.size())) << k;
		for (int i = 0; i < c.count; ++i) {
			EXPECT_FLOAT_EQ(c.point[i].x, cases[k].expected[i].x) << k;
			EXPECT_FLOAT_EQ(c.point[i].y, cases[k].expected[i].y) << k;
		}
	}

	// A closed two-point Bezier curve that bends only through its handles is
	// sampled into eight points that follow it.
	DataRef s(obs_data_create());
	DataArrayRef array(obs_data_array_create());
	// Each row holds in_x, in_y, out_x and out_y of one point. Both points lie at height 0.5, so
	// only the handles at 0.9 lift the curve. Dropping the closing point as in the plain case
	// would leave a single point and lose the bend.
	const double handles[2][4] = {{0.0, 0.5, 0.3, 0.9}, {0.7, 0.9, 1.0, 0.5}};
	for (int k = 0; k < 2; ++k) {
		DataRef obj(obs_data_create());
		obs_data_set_double(obj.get(), "x", k);
		obs_data_set_double(obj.get(), "y", 0.5);
		obs_data_set_double(obj.get(), "in_x", handles[k][0]);
		obs_data_set_double(obj.get(), "in_y", handles[k][1]);
		obs_data_set_double(obj.get(), "out_x", handles[k][2]);
		obs_data_set_double(obj.get(), "out_y", handles[k][3]);
		obs_data_array_push_back(array.get(), obj.get());
	}
	obs_data_set_array(s.get(), "grade08_secondary2", array.get());
	obs_data_set_bool(s.get(), "grade08_secondary2_bezier", true);
	auto p = read(s.get());
	const grade08_curve &c = p->secondary[2];
	ASSERT_EQ(c.count, 8);
	EXPECT_TRUE(c.bezier);
	EXPECT_FLOAT_EQ(c.point[4].x, 0.5f);
	// Halfway along, the cubic has x = (0 + 3 * 0.3 + 3 * 0.7 + 1) / 8 = 0.5 and y = (0.5 + 3 *
	// 0.9 + 3 * 0.9 + 0.5) / 8 = 0.8, well above the flat 0.5. Sample 4 of eight sits at that x.
	EXPECT_GT(c.point[4].y, 0.6f);
	// Sample 2 lies at 2/8 = 0.25, so evaluating the curve there must return the height of the
	// sample itself.
	EXPECT_NEAR(grade08_cross_curve_eval(&c, 0.25f, true), c.point[2].y, 1e-5f);
}

TEST(Grade08Settings, StoredHandlesAreBroughtIntoTheirSegments)
{
	for (bool periodic : {false, true}) {
		const char *key = periodic ? "grade08_secondary0" : "grade08_curve0";
		DataRef s(obs_data_create());
		DataArrayRef array(obs_data_array_create());
		// The periodic points stay away from 0 and 1, so the list is not taken for a closed curve
		// and keeps its three points. The tone curve spans the full range instead.
		const double points[3][2] = {{periodic ? 0.2 : 0.0, 0.4}, {0.5, 0.6}, {periodic ? 0.8 : 1.0, 0.5}};
		for (const auto &pt : points) {
			DataRef obj(obs_data_create());
			obs_data_set_double(obj.get(), "x", pt[0]);
			obs_data_set_double(obj.get(), "y", pt[1]);
			obs_data_set_double(obj.get(), "in_x", 0.95); // far outside its segment
			obs_data_set_double(obj.get(), "in_y", 2.0);
			obs_data_set_double(obj.get(), "out_x", 0.05);
			obs_data_set_double(obj.get(), "out_y", NAN);
			obs_data_array_push_back(array.get(), obj.get());
		}
		obs_data_set_array(s.get(), key, array.get());
		obs_data_set_bool(s.get(), (std::string(key) + "_bezier").c_str(), true);
		auto p = read(s.get());
		const grade08_curve &c = periodic ? p->secondary[0] : p->curve[0];
		ASSERT_EQ(c.count, 3) << periodic;
		ASSERT_TRUE(c.bezier);
		// Three points on a circle bound three segments, the last running from 0.8 over the seam
		// to 0.2. An open curve has two.
		const int segments = periodic ? 3 : 2;
		for (int i = 0; i < segments; ++i) {
			const int j = (i + 1) % 3;
			// The wrapping segment is measured on an unrolled axis, from 0.8 to 0.2 + 1 = 1.2. Its
			// handles may be stored on either side of the seam, so they are moved onto the same
			// axis before the comparison.
			const float start = c.point[i].x, end = j == 0 ? c.point[0].x + 1.f : c.point[j].x;
			const float out = periodic ? grade08_math::unwrapAbove(c.out_handle[i].x, start)
						   : c.out_handle[i].x;
			const float in = periodic ? grade08_math::unwrapAbove(c.in_handle[j].x, start)
						  : c.in_handle[j].x;
			// The order start, out handle, in handle, end keeps x from running backwards along the
			// segment, so the curve has one height for each x.
			EXPECT_GE(out, start) << periodic << " segment " << i;
			EXPECT_LE(out, in) << periodic << " segment " << i;
			// The small allowance covers float rounding when a handle is moved across the seam.
			EXPECT_LE(in, end + 1e-6f) << periodic << " segment " << i;
			EXPECT_LE(c.in_handle[j].y, 1.f);
		}
		// Reading is stable: written back and read again it stays the same.
		DataRef again(obs_data_create());
		grade08_params_write(again.get(), p.get());
		EXPECT_EQ(firstDifference(*p, *read(again.get())), "none") << periodic;
	}
}

TEST(Grade08Settings, WebLayouts)
{
	// A 48-node web without stored counts is the legacy 12 x 4 web, and survives.
	DataRef legacy(obs_data_create());
	// The defaults are present on purpose. They name model 2, and the reader must still recognise
	// the old layout from the stored nodes and not let the defaults decide.
	grade08_params_defaults(legacy.get());
	nodeArray(legacy.get(), "grade08_mesh", 48, 0.25);
	auto p = read(legacy.get());
	EXPECT_EQ(p->mesh_hue, 12);
	EXPECT_EQ(p->mesh_sat, 4);
	EXPECT_EQ(p->mesh_model, 0);
	EXPECT_EQ(p->mesh[47].x, 0.25f);
	// The stored nodes have no radius, so the legacy web supplies 0.55.
	EXPECT_EQ(p->mesh[47].radius, 0.55f);
	// The link is on in a reset record but off for a legacy web.
	EXPECT_FALSE(p->mesh_link);
	EXPECT_FALSE(grade08_params_is_identity(p.get()));
	DataRef rewritten(obs_data_create());
	grade08_params_write(rewritten.get(), p.get());
	EXPECT_EQ(firstDifference(*p, *read(rewritten.get())), "none");

	// Stored counts 12 x 4 with model 0 are legacy too; with model 2 they are not.
	DataRef counted(obs_data_create());
	obs_data_set_int(counted.get(), "grade08_mesh_hue", 12);
	obs_data_set_int(counted.get(), "grade08_mesh_sat", 4);
	obs_data_set_int(counted.get(), "grade08_mesh_model", 0);
	EXPECT_EQ(read(counted.get())->mesh_model, 0);
	obs_data_set_int(counted.get(), "grade08_mesh_model", 2);
	EXPECT_EQ(read(counted.get())->mesh_model, 2);
	// Counts without a stored model are model 1; a fresh object model 2.
	obs_data_set_int(counted.get(), "grade08_mesh_hue", 8);
	obs_data_set_int(counted.get(), "grade08_mesh_sat", 8);
	// Takes away the stored model while the stored counts remain. No defaults were registered on
	// this object, so the reader has only the counts to go by.
	obs_data_unset_user_value(counted.get(), "grade08_mesh_model");
	p = read(counted.get());
	EXPECT_EQ(p->mesh_model, 1);
	EXPECT_EQ(p->mesh_hue, 8);

	// A node array of the wrong length is ignored whole.
	DataRef wrong(obs_data_create());
	obs_data_set_int(wrong.get(), "grade08_mesh_hue", 6);
	obs_data_set_int(wrong.get(), "grade08_mesh_sat", 6);
	// One node short of 6 x 6 = 36. Taking the 35 nodes would leave the last one without data, so
	// the web stays at rest.
	nodeArray(wrong.get(), "grade08_mesh", 35, 0.25);
	p = read(wrong.get());
	auto reset = resetRecord();
	EXPECT_EQ(std::memcmp(p->mesh, reset->mesh, sizeof(p->mesh)), 0);
	// Counts that are not admitted fall back to 6 x 6.
	obs_data_set_int(wrong.get(), "grade08_mesh_hue", 7);
	EXPECT_EQ(read(wrong.get())->mesh_hue, 6);

	// Node values are clamped and sanitised; a missing value keeps the rest value.
	DataRef nodes(obs_data_create());
	DataArrayRef array(obs_data_array_create());
	// No counts are stored, so the 36 objects fit the 6 x 6 fallback. Only node 0 has values; the
	// other objects are empty and must take the rest values.
	for (int i = 0; i < 36; ++i) {
		DataRef obj(obs_data_create());
		if (i == 0) {
			obs_data_set_double(obj.get(), "x", 5.0);
			obs_data_set_double(obj.get(), "y", 5.0);
			obs_data_set_double(obj.get(), "radius", 9.0);
			obs_data_set_double(obj.get(), "luma", NAN);
			obs_data_set_bool(obj.get(), "locked", true);
		}
		obs_data_array_push_back(array.get(), obj.get());
	}
	obs_data_set_array(nodes.get(), "grade08_mesh", array.get());
	p = read(nodes.get());
	EXPECT_EQ(p->mesh_model, 1);
	// The point (5, 5) is pulled straight towards the centre until it meets the unit circle: 5 /
	// sqrt(50) = sqrt(0.5), about 0.7071, on both axes.
	EXPECT_NEAR(p->mesh[0].x, std::sqrt(0.5f), 1e-6f);
	// The length must not exceed 1 even after rounding, or the next read would clamp the node
	// again and a round trip would change it.
	EXPECT_LE(p->mesh[0].x * p->mesh[0].x + p->mesh[0].y * p->mesh[0].y, 1.f);
	EXPECT_EQ(p->mesh[0].radius, 2.f);
	EXPECT_EQ(p->mesh[0].luma, 1.f);
	EXPECT_TRUE(p->mesh[0].locked);
	float rx, ry;
	grade08_mesh_node_home(p.get(), 1, &rx, &ry);
	EXPECT_EQ(p->mesh[1].x, rx);
	EXPECT_FALSE(p->mesh[1].locked);
	// This object stores no lock. The node is locked because the rest layout locks it, unlike node
	// 1.
	EXPECT_TRUE(p->mesh[35].locked);
}

TEST(Grade08Settings, GridsAndCustomBands)
{
	DataRef s(obs_data_create());
	// 8 x 4 gives 32 nodes, so the first list below fits and the second is one short. Each grid is
	// judged by itself: grid 0 is taken with x clamped from 1.5 to 1, while grid 1 stays at rest.
	obs_data_set_int(s.get(), "grade08_cl_cols", 8);
	obs_data_set_int(s.get(), "grade08_cl_rows", 4);
	nodeArray(s.get(), "grade08_cl_grid0", 32, 1.5);
	nodeArray(s.get(), "grade08_cl_grid1", 31, 0.5);
	DataArrayRef bands(obs_data_array_create());
	const double centres[] = {0.3, 0.31, NAN, -0.25, 0.6, 0.65, 0.7, 0.75, 0.8, 0.1};
	for (double c : centres) {
		DataRef obj(obs_data_create());
		obs_data_set_double(obj.get(), "center", c);
		obs_data_set_double(obj.get(), "hue", 90.0);
		obs_data_array_push_back(bands.get(), obj.get());
	}
	DataRef noCentre(obs_data_create());
	// Inserted in front, the empty object uses up one of the first eight places. The reader
	// therefore gets as far as 0.7, and the last three centres are not looked at.
	obs_data_array_insert(bands.get(), 0, noCentre.get());
	obs_data_set_array(s.get(), "grade08_hsl_custom", bands.get());
	auto p = read(s.get());
	EXPECT_EQ(p->cl_cols, 8);
	EXPECT_EQ(p->cl_rows, 4);
	EXPECT_EQ(p->cl_grid[0][3].x, 1.f);
	EXPECT_EQ(p->cl_grid[0][3].y, 0.f);
	EXPECT_TRUE(p->cl_grid[0][31].locked);
	float rx, ry;
	grade08_cl_node_home(p.get(), 3, &rx, &ry);
	EXPECT_EQ(p->cl_grid[1][3].x, rx); // wrong length: at rest
	// Of the first eight objects: one without a centre, 0.31 beside 0.3 and a NaN drop out.
	ASSERT_EQ(p->hsl_custom_count, 5);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[0], 0.3f);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[1], 0.75f);
	EXPECT_FLOAT_EQ(p->hsl_custom_center[4], 0.7f);
	// Slot 8 belongs to the first custom band; its stored 90 is clamped to 60.
	EXPECT_EQ(p->hue[8], 60.f);
}

TEST(Grade08Settings, PropertyGroup)
{
	r417::PropertiesRef sheet(obs_properties_create());
	grade08_properties(sheet.get(), nullptr);
	obs_property_t *group = obs_properties_get(sheet.get(), "grade08_group");
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(obs_property_get_type(group), OBS_PROPERTY_GROUP);
	EXPECT_EQ(obs_property_group_type(group), OBS_GROUP_NORMAL);
	EXPECT_STREQ(obs_property_description(group), "08 · 前景调色");
	obs_properties_t *content = obs_property_group_content(group);
	obs_property_t *toggle = obs_properties_get(content, "grade08_enabled");
	ASSERT_NE(toggle, nullptr);
	EXPECT_EQ(obs_property_get_type(toggle), OBS_PROPERTY_BOOL);
	EXPECT_STREQ(obs_property_description(toggle), "启用前景调色");
	obs_property_t *button = obs_properties_get(content, "grade08_editor");
	ASSERT_NE(button, nullptr);
	EXPECT_EQ(obs_property_get_type(button), OBS_PROPERTY_BUTTON);
	// Without a filter (and while the editor refuses) the click reports no change.
	EXPECT_FALSE(grade08_editor_clicked(sheet.get(), button, nullptr));

	// A second group of the same name is refused without leaking.
	grade08_properties(sheet.get(), nullptr);
	// A null sheet must simply return.
	grade08_properties(nullptr, nullptr);
}
