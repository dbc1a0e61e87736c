// The fast table builds against the plain path, bit for bit: a table of grades
// built whole in every configuration, drags of every stage through one builder
// (the cache restarting at the stage that changed), and the vector tone curves
// against the scalar ones on the inputs where they could part.
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/engine/grade08_tone_vector.h"
#include "core/grade/grade08_lut_builder.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/grade/grade08_lut_worker.h"
#include "tests/support/grade08_sample_grades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using grade08_samples::heavyGrade;
using Stage = grade08_lut_stage;

namespace {

// The reference result for the tests below. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<float> plainTable(const grade08_params &p)
{
	std::vector<float> t(GRADE08_LUT_FLOATS);
	EXPECT_TRUE(grade08_lut_build_plain(&p, t.data()));
	return t;
}

// Empty when equal bit for bit, else where the first texel differs.
std::string difference(const std::vector<float> &want, const std::vector<float> &got)
{
	// Comparing bytes tells 0.f from -0.f and lets identical NaNs match. The scan below must use
	// the same test, or it could find no difference and run past the end.
	if (std::memcmp(want.data(), got.data(), want.size() * sizeof(float)) == 0)
		return {};
	size_t i = 0;
	while (std::memcmp(&want[i], &got[i], sizeof(float)) == 0)
		++i;
	// A texel has four floats, and red runs fastest, then blue, then green, with 33 steps each.
	// Float 4493 is texel 1123 = 1 + 33 + 1089, so it reports r1 b1 g1, channel 1.
	const size_t texel = i / 4;
	return "texel r" + std::to_string(texel % 33) + " b" + std::to_string(texel / 33 % 33) + " g" +
	       std::to_string(texel / 1089) + " channel " + std::to_string(i % 4) + ": want " +
	       std::to_string(want[i]) + ", got " + std::to_string(got[i]);
}

const char *stageName(Stage s)
{
	// Indexed by the stage's numeric value, so the order here must match that of the enum.
	static const char *names[] = {"basic", "hsl", "cross", "web", "grid", "curves", "none"};
	return names[static_cast<int>(s)];
}

struct Config {
	const char *name;
	bool pool;
	bool vector;
};
// The scalar entry runs without the pool, so between them the three cover plain code, vector code,
// and vector code shared among helper threads.
const Config kConfigs[] = {{"scalar", false, false}, {"vector", false, true}, {"helpers", true, true}};

grade08_lut_builder_options options(const Config &c)
{
	// Only the pool and vector choices are set. The cache keeps its default, and the drag test
	// relies on that being on.
	grade08_lut_builder_options o;
	o.pool = c.pool ? &grade08_lut_pool::shared() : nullptr;
	o.vector = c.vector;
	return o;
}

struct NamedGrade {
	std::string name;
	std::unique_ptr<grade08_params> p;
};

std::vector<NamedGrade> gradeTable()
{
	std::vector<NamedGrade> grades;
	grades.push_back({"identity", grade08_samples::resetGrade()});
	grades.push_back({"basic", grade08_samples::basicGrade()});
	grades.push_back({"heavy", heavyGrade()});
	for (int space = 0; space < 4; ++space) {
		auto p = heavyGrade();
		p->mesh_space = space;
		grades.push_back({"heavy model " + std::to_string(space), std::move(p)});
	}
	{
		auto p = heavyGrade();
		for (grade08_curve &c : p->curve)
			grade08_curve_set_bezier(&c, false, false);
		grades.push_back({"heavy smooth curves", std::move(p)});
	}
	{
		// Handles on their own points flatten x(t): the estimate gives way to bisection.
		auto p = heavyGrade();
		grade08_curve &c = p->curve[0];
		for (int i = 0; i < c.count; ++i) {
			c.in_handle[i] = c.point[i];
			c.out_handle[i] = c.point[i];
		}
		grades.push_back({"heavy flat handles", std::move(p)});
	}
	{
		// The model and size come first, then the nodes are put to rest, and node 7 is nudged last
		// so that the rest call cannot undo it.
		auto p = heavyGrade();
		p->mesh_model = 0;
		p->mesh_hue = 12;
		p->mesh_sat = 4;
		grade08_mesh_rest_nodes(p.get());
		p->mesh[7].x += 0.1f;
		grades.push_back({"heavy legacy web", std::move(p)});
	}
	// A fixed seed repeats the same generator sequence on each run, so a failing random grade can
	// be found again by its number.
	std::mt19937 rng(1307);
	for (int k = 0; k < 16; ++k) {
		auto p = grade08_samples::randomGrade(rng);
		if (k % 2) {
			// Moderate basics, so that few lattice colours clip together.
			p->exposure *= 0.05f;
			p->contrast *= 0.1f;
			p->temperature *= 0.2f;
			p->tint *= 0.2f;
		}
		grades.push_back({"random " + std::to_string(k), std::move(p)});
	}
	return grades;
}

} // namespace

TEST(LutBuilder, WholeTablesEqualThePlainPath)
{
	for (const NamedGrade &g : gradeTable()) {
		SCOPED_TRACE(g.name);
		const std::vector<float> want = plainTable(*g.p);
		std::vector<float> got(GRADE08_LUT_FLOATS);
		ASSERT_TRUE(grade08_lut_build(g.p.get(), got.data()));
		EXPECT_EQ(difference(want, got), "") << "grade08_lut_build";
		for (const Config &c : kConfigs) {
			// A new builder for each configuration has no cache, so this compares whole builds
			// only.
			grade08_lut_builder builder(options(c));
			// The -1 fill removes the previous result; without it, texels the builder failed to
			// write could still hold correct values and pass.
			std::fill(got.begin(), got.end(), -1.f);
			ASSERT_TRUE(builder.build(*g.p, got.data()));
			EXPECT_EQ(difference(want, got), "") << c.name;
		}
	}
}

TEST(LutBuilder, EqualLatticeColoursAreGradedOnce)
{
	auto p = grade08_samples::basicGrade();
	grade08_lut_builder builder;
	std::vector<float> table(GRADE08_LUT_FLOATS);
	ASSERT_TRUE(builder.build(*p, table.data()));
	EXPECT_LT(builder.distinct_colours(), GRADE08_LUT_POINTS)
		<< "exposure and contrast clip some channels together";
	p->exposure = 5.f; // nearly every channel clips to white
	ASSERT_TRUE(builder.build(*p, table.data()));
	EXPECT_LT(builder.distinct_colours(), 1000u);
	EXPECT_EQ(difference(plainTable(*p), table), "");
	// With these four at zero no two lattice colours fall together, so the count must equal the
	// number of lattice points. The same builder is used throughout, so the count must also follow
	// each new grade.
	p->exposure = p->temperature = p->tint = p->contrast = 0.f;
	ASSERT_TRUE(builder.build(*p, table.data()));
	EXPECT_EQ(builder.distinct_colours(), GRADE08_LUT_POINTS);
}

namespace {

// One step of a drag: an edit of the record, the stage the next build must
// restart at and the channels whose tone curves it must run.
struct Step {
	// Receives the record and the step number, counted from 1.
	std::function<void(grade08_params &, int)> edit;
	Stage restart;
	// Bit c stands for channel c: 0x2 is channel 1 alone, 0x7 is all three and 0 means no tone
	// curve runs.
	uint8_t curves;
};

struct Drag {
	const char *name;
	std::vector<Step> steps;
};

// The move is relative to where the point is now, so repeating it keeps changing the curve even
// when the edit ignores the step number.
void movePoint(grade08_curve &c, int i, float dx, float dy, bool periodic)
{
	ASSERT_TRUE(grade08_curve_move_point(&c, i, c.point[i].x + dx, c.point[i].y + dy, periodic));
}

// The default is all three channels, because a change in an earlier stage alters the input of
// every tone curve.
Step repeat(std::function<void(grade08_params &, int)> edit, Stage restart, uint8_t curves = 0x7)
{
	return {std::move(edit), restart, curves};
}

std::vector<Drag> drags()
{
	std::vector<Drag> d;
	// Repeats one edit three times. Each repeat must really change the record, through the step
	// number or by moving on from the last state, or the builder would have nothing to restart
	// for.
	auto drag = [&](const char *name, std::function<void(grade08_params &, int)> edit, Stage restart,
			uint8_t curves = 0x7) {
		d.push_back({name,
			     {repeat(edit, restart, curves), repeat(edit, restart, curves),
			      repeat(edit, restart, curves)}});
	};
	drag(
		"exposure", [](grade08_params &p, int s) { p.exposure = 0.35f + 0.21f * float(s); }, Stage::basic);
	// The values are 9, 0 and -9, so the drag passes through zero contrast and changes sign.
	drag(
		"contrast", [](grade08_params &p, int s) { p.contrast = 18.f - 9.f * float(s); }, Stage::basic);
	// Saturation does not restart the basic stage: its effect is part of the hsl stage, so the
	// cached basic result stays valid.
	drag(
		"saturation", [](grade08_params &p, int s) { p.saturation = 12.f + 7.f * float(s); }, Stage::hsl);
	drag(
		"fixed band", [](grade08_params &p, int s) { p.sat[3] = -20.f + 13.f * float(s); }, Stage::hsl);
	// Index 9 is the second custom band, behind the eight fixed ones.
	drag(
		"custom band", [](grade08_params &p, int s) { p.lum[9] = 6.f + 11.f * float(s); }, Stage::hsl);
	// Each lambda copies k because it runs long after the loop has ended. The first three curves
	// are moved as periodic ones, the others are not.
	for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
		drag(
			"cross curve",
			[k](grade08_params &p, int) { movePoint(p.secondary[k], 1, 0.01f, 0.02f, k < 3); },
			Stage::cross);
	drag(
		"web node",
		[](grade08_params &p, int s) {
			float x, y;
			grade08_mesh_node_home(&p, 40, &x, &y);
			ASSERT_TRUE(grade08_mesh_set_node(&p, 40, x * 1.1f + 0.02f * float(s), y * 0.9f));
		},
		Stage::web);
	drag(
		"web luma", [](grade08_params &p, int s) { p.mesh[50].luma = 1.15f + 0.1f * float(s); }, Stage::web);
	drag(
		"web model", [](grade08_params &p, int s) { p.mesh_space = (s + 1) % 4; }, Stage::web);
	// Steps 1, 2 and 3 edit layers 1, 0 and 1, so both layers are seen to restart the grid stage.
	drag(
		"grid node",
		[](grade08_params &p, int s) {
			ASSERT_TRUE(grade08_cl_set_node(&p, s % 2, 14, 0.47f + 0.02f * float(s), 0.44f));
		},
		Stage::grid);
	drag(
		"grid angle", [](grade08_params &p, int s) { p.cl_angle = 25.f + 10.f * float(s); }, Stage::grid);
	// The master curve runs ahead of the channel curves, so moving it makes all three channels run
	// again.
	drag(
		"master curve", [](grade08_params &p, int) { movePoint(p.curve[0], 2, 0.01f, 0.015f, false); },
		Stage::curves);
	// Curve 0 is the master, so channel c uses curve c + 1 but bit c of the mask.
	for (int c = 0; c < 3; ++c)
		drag(
			"channel curve",
			[c](grade08_params &p, int) { movePoint(p.curve[c + 1], 1, -0.01f, 0.01f, false); },
			Stage::curves, uint8_t(1u << c));
	drag(
		"channel strength", [](grade08_params &p, int s) { p.curve_intensity[2] = 0.75f - 0.2f * float(s); },
		Stage::curves, 0x2);
	// No cached stage restarts, yet the table must change: the soft clip is applied after the last
	// cached result.
	drag(
		"soft clip", [](grade08_params &p, int s) { p.soft_clip[2].high = 0.97f - 0.05f * float(s); },
		Stage::none, 0);
	// This field has no effect on the table, so the builder must not take its change as a reason
	// to restart.
	drag(
		"editor only", [](grade08_params &p, int s) { p.mesh_link = uint8_t(s % 2); }, Stage::none, 0);

	// Takes a pointer to a member and returns an edit that toggles it, so two steps switch a stage
	// off and then back to where it was.
	auto flip = [](uint8_t grade08_params::*field) {
		return [field](grade08_params &p, int) {
			p.*field = !(p.*field);
		};
	};
	// This switch governs the cross curves and the tone curves alike, hence the restart at cross.
	// Switched off, no tone curve runs; switched on, all three do.
	d.push_back({"curves off and on",
		     {repeat(flip(&grade08_params::curves_enabled), Stage::cross, 0),
		      repeat(flip(&grade08_params::curves_enabled), Stage::cross)}});
	d.push_back({"warper off and on",
		     {repeat(flip(&grade08_params::mesh_enabled), Stage::web),
		      repeat(flip(&grade08_params::mesh_enabled), Stage::web)}});
	d.push_back({"grids off and on",
		     {repeat(flip(&grade08_params::cl_enabled), Stage::grid),
		      repeat(flip(&grade08_params::cl_enabled), Stage::grid)}});
	d.push_back({"hsl off and on",
		     {repeat(flip(&grade08_params::hsl_enabled), Stage::hsl),
		      repeat(flip(&grade08_params::hsl_enabled), Stage::hsl)}});
	d.push_back({"master curve off and on",
		     {repeat([](grade08_params &p, int) { p.curve_intensity[0] = 0.f; }, Stage::curves),
		      repeat([](grade08_params &p, int) { p.curve_intensity[0] = 0.9f; }, Stage::curves)}});
	// A disabled grade drops the cache, so enabling it again has to start from the basic stage
	// although no other setting changed.
	d.push_back({"through identity",
		     {repeat(flip(&grade08_params::enabled), Stage::basic, 0),
		      repeat(flip(&grade08_params::enabled), Stage::basic)}});
	return d;
}

} // namespace

TEST(LutBuilder, DragsOfEveryStageRestartWhereTheyChangedAndStayExact)
{
	for (const Drag &drag : drags()) {
		SCOPED_TRACE(drag.name);
		auto p = heavyGrade();
		// The builders live through all steps of a drag, so each build meets the cache left by the
		// one before. An error in a kept stage would show up as a difference from the plain table.
		std::vector<std::unique_ptr<grade08_lut_builder>> builders;
		std::vector<float> table(GRADE08_LUT_FLOATS);
		for (const Config &c : kConfigs) {
			builders.push_back(std::make_unique<grade08_lut_builder>(options(c)));
			ASSERT_TRUE(builders.back()->build(*p, table.data()));
			EXPECT_EQ(builders.back()->restart(), Stage::basic) << "the first build is whole";
		}
		for (size_t s = 0; s < drag.steps.size(); ++s) {
			SCOPED_TRACE("step " + std::to_string(s));
			drag.steps[s].edit(*p, int(s) + 1);
			const std::vector<float> want = plainTable(*p);
			for (size_t k = 0; k < builders.size(); ++k) {
				SCOPED_TRACE(kConfigs[k].name);
				grade08_lut_builder &builder = *builders[k];
				ASSERT_TRUE(builder.build(*p, table.data()));
				// Comparing names instead of enum values makes a failure say which stage was meant
				// and which was used.
				EXPECT_STREQ(stageName(builder.restart()), stageName(drag.steps[s].restart));
				EXPECT_EQ(int(builder.curves_rebuilt()), int(drag.steps[s].curves));
				EXPECT_EQ(difference(want, table), "");
				if (!p->enabled) {
					EXPECT_EQ(builder.cache_bytes(), 0u) << "an identity grade keeps no cache";
				}
			}
		}
	}
}

TEST(LutBuilder, WithoutCacheEveryBuildIsWhole)
{
	grade08_lut_builder_options o;
	o.cache = false;
	grade08_lut_builder builder(o);
	auto p = heavyGrade();
	std::vector<float> table(GRADE08_LUT_FLOATS);
	ASSERT_TRUE(builder.build(*p, table.data()));
	// With a cache this edit would restart no stage, so a restart at basic shows that nothing was
	// kept from the first build.
	p->soft_clip[0].low = 0.1f;
	ASSERT_TRUE(builder.build(*p, table.data()));
	EXPECT_EQ(builder.restart(), Stage::basic);
	EXPECT_EQ(difference(plainTable(*p), table), "");
	builder.release();
	EXPECT_EQ(builder.cache_bytes(), 0u);
}

namespace {

bool sameValue(float a, float b)
{
	// Stricter than ==, since 0.f and -0.f differ, but NaNs match whatever their sign or payload.
	return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

// Inputs where a vector path could part from the scalar one: every point and
// handle of the grade's tone curves and their float neighbours, the ends of the
// range, signed zeros, NaN, infinities, values outside 0..1 and random values.
std::vector<float> awkwardInputs(const grade08_params &p)
{
	std::vector<float> v = {0.f,
				-0.f,
				1.f,
				-1.f,
				2.f,
				0.5f,
				std::numeric_limits<float>::quiet_NaN(),
				-std::numeric_limits<float>::quiet_NaN(),
				std::numeric_limits<float>::infinity(),
				-std::numeric_limits<float>::infinity(),
				std::numeric_limits<float>::denorm_min(),
				-std::numeric_limits<float>::denorm_min(),
				std::numeric_limits<float>::min(),
				std::numeric_limits<float>::max(),
				1e-5f,
				0.99999994f,
				1.00000012f};
	// Adds x, the next float above, the next below and the second above, where a choice of curve
	// segment could go either way.
	auto around = [&](float x) {
		v.push_back(x);
		v.push_back(std::nextafter(x, 2.f));
		v.push_back(std::nextafter(x, -1.f));
		v.push_back(std::nextafter(std::nextafter(x, 2.f), 2.f));
	};
	for (const grade08_curve &c : p.curve)
		for (int i = 0; i < c.count; ++i) {
			around(c.point[i].x);
			// The y of a point is tried as an input too, because a channel curve receives the
			// master curve's output.
			around(c.point[i].y);
			around(c.in_handle[i].x);
			around(c.out_handle[i].x);
		}
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> unit(-0.05f, 1.05f);
	for (int k = 0; k < 4000; ++k)
		v.push_back(unit(rng));
	// Steps of 1/4096 are exact in float, so these inputs include 0.25, 0.5 and 1 without
	// rounding.
	for (int k = 0; k <= 4096; ++k)
		v.push_back(float(k) / 4096.f);
	v.push_back(0.25f); // a length that leaves a remainder after the blocks of four
	return v;
}

std::vector<NamedGrade> curveGrades()
{
	std::vector<NamedGrade> g;
	g.push_back({"bezier", heavyGrade()});
	{
		auto p = heavyGrade();
		for (grade08_curve &c : p->curve)
			grade08_curve_set_bezier(&c, false, false);
		g.push_back({"smooth", std::move(p)});
	}
	{
		auto p = heavyGrade();
		for (grade08_curve &c : p->curve)
			for (int i = 0; i < c.count; ++i) {
				c.in_handle[i] = c.point[i];
				c.out_handle[i] = c.point[i];
			}
		g.push_back({"flat handles", std::move(p)});
	}
	{
		// Steep: handles pulled far along y, a near-vertical segment.
		auto p = heavyGrade();
		grade08_curve &c = p->curve[1];
		EXPECT_TRUE(grade08_curve_move_handle(&c, 1, false, c.point[1].x + 0.001f, 1.f, false));
		EXPECT_TRUE(grade08_curve_move_handle(&c, 2, true, c.point[2].x - 0.001f, 0.f, false));
		g.push_back({"steep", std::move(p)});
	}
	{
		auto p = heavyGrade();
		// A master strength of 0 and a partial strength on the last channel cover a curve that is
		// switched off and one that is blended.
		p->curve_intensity[0] = 0.f;
		p->curve_intensity[3] = 0.33f;
		g.push_back({"strengths", std::move(p)});
	}
	return g;
}

} // namespace

TEST(ToneVector, FourAtATimeEqualsTheScalarCurvesOnAwkwardInputs)
{
	if (!grade08_tone_vector::cpuHasAvx2())
		GTEST_SKIP() << "no AVX2 on this CPU: the scalar path is the only one";
	for (const NamedGrade &g : curveGrades()) {
		SCOPED_TRACE(g.name);
		grade08_evaluator *e = grade08_evaluator_create(g.p.get());
		ASSERT_NE(e, nullptr);
		const std::vector<float> in = awkwardInputs(*g.p);
		std::vector<float> scalar(in.size()), vector(in.size());
		// Every input in every lane: the arrays shifted by 0..3.
		for (size_t shift = 0; shift < 4; ++shift) {
			// The value at index 5 sits in lanes 1, 0, 3 and 2 as the shift grows. The shrinking
			// length also leaves each remainder from 0 to 3 once, so the tail code is tested in
			// every size.
			const float *from = in.data() + shift;
			const size_t n = in.size() - shift;
			for (int curve = 0; curve < GRADE08_TONE_CURVES; ++curve) {
				// The last argument chooses the path: false for scalar, true for vector.
				grade08_tone_vector::applyCurve(e, curve, from, scalar.data(), n, false);
				grade08_tone_vector::applyCurve(e, curve, from, vector.data(), n, true);
				for (size_t i = 0; i < n; ++i)
					ASSERT_TRUE(sameValue(scalar[i], vector[i]))
						<< "curve " << curve << " x " << from[i] << ": " << scalar[i] << " vs "
						<< vector[i];
			}
			for (int channel = 0; channel < 3; ++channel) {
				grade08_tone_vector::applyCurves(e, channel, from, scalar.data(), n, false);
				grade08_tone_vector::applyCurves(e, channel, from, vector.data(), n, true);
				for (size_t i = 0; i < n; ++i) {
					// The expected value is built one input at a time, master curve first and then
					// the channel's own. Checking the scalar batch against it and the vector batch
					// against the scalar one ties all three together.
					const float want = grade08_prepared::toneStep(
						e->tone[channel + 1], grade08_prepared::toneStep(e->tone[0], from[i]));
					ASSERT_TRUE(sameValue(want, scalar[i])) << "x " << from[i];
					ASSERT_TRUE(sameValue(scalar[i], vector[i]))
						<< "channel " << channel << " x " << from[i] << ": " << scalar[i]
						<< " vs " << vector[i];
				}
			}
		}
		grade08_evaluator_free(e);
	}
}
