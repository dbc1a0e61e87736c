/*
 * Follows a parameter record through the grading stages to a finished colour. Stage A does the
 * basic corrections, B the cross curves, C the web, D the tone curves, and the soft clip comes
 * last. grade runs all of it through a prepared evaluator, while stageAB ends before the web, so
 * comparing the two shows where an effect sets in. Tests change a freshly reset record first and
 * prepare it afterwards, because the evaluator works from gains and parameters derived at that
 * moment.
 */
#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using EvaluatorPtr = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>;

std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

EvaluatorPtr prepare(const grade08_params &p)
{
	// The free function travels with the pointer as its deleter, so the evaluator is released when
	// the pointer goes out of scope, also after a failed ASSERT.
	return EvaluatorPtr(grade08_evaluator_create(&p), grade08_evaluator_free);
}

struct Rgb {
	float c[3];
};

Rgb grade(const grade08_params &p, Rgb in)
{
	Rgb out{};
	// The temporary evaluator lives until the end of this full statement, so the pointer stays
	// valid during the call. Keeping the raw pointer beyond it would not work.
	grade08_grade_color_prepared(prepare(p).get(), in.c, out.c);
	return out;
}

Rgb stageAB(const grade08_params &p, Rgb in)
{
	Rgb out{};
	EXPECT_TRUE(grade08_eval_color(&p, in.c, out.c));
	return out;
}

float decode(float v)
{
	return grade08_color::srgbDecode(v);
}

// A master curve that darkens the middle: (0.5, 0.3) between the ends.
void darkenMiddle(grade08_params &p, bool bezier)
{
	grade08_curve_insert_point(&p.curve[0], 0.5f, 0.3f, false);
	if (bezier)
		grade08_curve_set_bezier(&p.curve[0], true, false);
}

} // namespace

TEST(Grade08Evaluator, BypassPassesEveryValueThrough)
{
	auto p = resetRecord();
	// A strong exposure is set, so unchanged output proves that the switched-off record wins over
	// its own values.
	p->exposure = 2.f;
	p->enabled = 0;
	const auto e = prepare(*p);
	ASSERT_TRUE(e->bypass);
	// Stage A would force these into 0 .. 1; coming back as they are shows that no stage ran.
	const float in[] = {NAN, -3.f, 7.5f};
	float out[3];
	grade08_grade_color_prepared(e.get(), in, out);
	EXPECT_TRUE(std::isnan(out[0]));
	EXPECT_EQ(out[1], -3.f);
	EXPECT_EQ(out[2], 7.5f);
	const float other[] = {-3.f, 0.25f, 9.f};
	// A null evaluator still copies the colour here, whereas the eval_color functions below report
	// failure on null.
	grade08_grade_color_prepared(nullptr, other, out);
	EXPECT_EQ(out[0], -3.f);
	EXPECT_EQ(out[2], 9.f);
	float probe = 42.f;
	EXPECT_TRUE(grade08_probe_prepared(e.get(), in, 1, 0, &probe));
	EXPECT_FALSE(grade08_eval_color_prepared(nullptr, in, out));
	EXPECT_FALSE(grade08_eval_color(nullptr, in, out));
}

TEST(Grade08Evaluator, BypassAgreesWithTheIdentityTest)
{
	const std::vector<std::function<void(grade08_params &)>> changes = {
		[](grade08_params &) {},
		[](grade08_params &p) { p.tint = 3.f; },
		[](grade08_params &p) { p.sat[2] = 10.f; },
		[](grade08_params &p) { darkenMiddle(p, true); },
		[](grade08_params &p) { p.soft_clip[0].low = 0.1f; },
		[](grade08_params &p) { grade08_curve_insert_point(&p.secondary[4], 0.5f, 0.7f, false); },
		[](grade08_params &p) { grade08_mesh_set_node(&p, 8, 0.1f, 0.2f); },
		[](grade08_params &p) { grade08_cl_set_node(&p, 1, 8, 0.3f, 0.3f); },
		[](grade08_params &p) {
			// The node is moved and its switch then turned off, so changed data and an inactive
			// stage occur together.
			grade08_cl_set_node(&p, 1, 8, 0.3f, 0.3f);
			p.cl_enabled = 0;
		},
		[](grade08_params &p) {
			darkenMiddle(p, false);
			p.curves_enabled = 0;
		},
	};
	for (size_t k = 0; k < changes.size(); ++k) {
		auto p = resetRecord();
		changes[k](*p);
		// Checks agreement alone, not which answer is right for a change; k tells which one
		// failed.
		EXPECT_EQ(prepare(*p)->bypass != 0, grade08_params_is_identity(p.get())) << k;
	}
}

TEST(Grade08Evaluator, BasicStageNumbers)
{
	const Rgb mid{{0.5f, 0.5f, 0.5f}};
	auto p = resetRecord();
	// One stop doubles linear light: 0.5 decodes to about 0.214, doubled 0.428, which encodes to
	// 0.686.
	p->exposure = 1.f;
	Rgb out = stageAB(*p, mid);
	EXPECT_NEAR(out.c[0], 0.686f, 5e-4f);
	EXPECT_NEAR(decode(out.c[1]), 2.f * decode(0.5f), 1e-4f);
	// Off the lattice the per-channel table is not used, and the numbers agree.
	const Rgb near{{0.5000001f, 0.5000001f, 0.5000001f}};
	EXPECT_NEAR(stageAB(*p, near).c[0], out.c[0], 1e-6f);

	p = resetRecord();
	// At 100, red is doubled and blue halved in linear light while green stays, hence the decoding
	// before the ratios are taken.
	p->temperature = 100.f;
	out = stageAB(*p, mid);
	EXPECT_NEAR(decode(out.c[0]) / decode(0.5f), 2.f, 2e-3f);
	EXPECT_NEAR(out.c[1], 0.5f, 1e-4f);
	EXPECT_NEAR(decode(out.c[2]) / decode(0.5f), 0.5f, 2e-3f);

	p = resetRecord();
	p->tint = 100.f;
	out = stageAB(*p, mid);
	EXPECT_NEAR(decode(out.c[1]) / decode(0.5f), 0.5f, 2e-3f);
	EXPECT_NEAR(out.c[0], 0.5f, 1e-4f);

	p = resetRecord();
	// The results fit a slope of 4 around 0.5 on the encoded values: 0.5 + 0.1 × 4 = 0.9 and 0.5 -
	// 0.05 × 4 = 0.3. An input of 0.9 would give 2.1 and is cut to 1.
	p->contrast = 100.f;
	EXPECT_NEAR(stageAB(*p, Rgb{{0.6f, 0.6f, 0.6f}}).c[0], 0.9f, 1e-5f);
	EXPECT_NEAR(stageAB(*p, Rgb{{0.45f, 0.45f, 0.45f}}).c[0], 0.3f, 1e-5f);
	EXPECT_EQ(stageAB(*p, Rgb{{0.9f, 0.9f, 0.9f}}).c[0], 1.f);

	p = resetRecord();
	p->saturation = -100.f;
	const Rgb colour{{0.8f, 0.2f, 0.4f}};
	const float y = grade08_color::luma(colour.c);
	out = stageAB(*p, colour);
	for (float c : out.c)
		EXPECT_NEAR(c, y, 1e-5f);
}

TEST(Grade08Evaluator, StageAAlwaysClampsAndLeavesGreysToHueRules)
{
	auto p = resetRecord();
	// Keeps the record out of bypass, which would copy the NaN and the out-of-range values
	// unchanged.
	p->hue[0] = 30.f;
	const Rgb wild{{1.5f, -0.2f, NAN}};
	Rgb out = grade(*p, wild);
	for (float c : out.c) {
		// Comparisons with NaN are false, so these bounds also prove that the NaN was replaced.
		EXPECT_GE(c, 0.f);
		EXPECT_LE(c, 1.f);
	}
	grade08_curve_insert_point(&p->secondary[0], 0.f, 0.9f, true);
	grade08_curve_insert_point(&p->secondary[2], 0.5f, 0.9f, true);
	// A grey has no hue, so neither the hue shift nor the bent hue curves may tint it.
	const Rgb grey{{0.3f, 0.3f, 0.3f}};
	out = grade(*p, grey);
	for (float c : out.c)
		EXPECT_NEAR(c, 0.3f, 1e-6f);
}

TEST(Grade08Evaluator, StagesRunInOrder)
{
	// Exposure (stage A) reaches the tone curve (stage D) first.
	auto p = resetRecord();
	p->exposure = 1.f;
	darkenMiddle(*p, true);
	const float exposed = stageAB(*p, Rgb{{0.5f, 0.5f, 0.5f}}).c[0];
	Rgb out = grade(*p, Rgb{{0.5f, 0.5f, 0.5f}});
	EXPECT_NEAR(out.c[0], grade08_curve_eval(&p->curve[0], exposed), 1e-6f);
	// Computes the opposite order, curve before exposure, and demands a clear gap, so the check
	// above cannot pass with the stages swapped.
	EXPECT_GT(std::fabs(out.c[0] - grade08_color::srgbEncode(2.f * decode(grade08_curve_eval(&p->curve[0], 0.5f)))),
		  0.05f);

	// Saturation -100 (stage A) greys the colour before the red curve (stage D) bends it.
	p = resetRecord();
	p->saturation = -100.f;
	grade08_curve_insert_point(&p->curve[1], 0.5f, 0.8f, false);
	const Rgb colour{{0.2f, 0.6f, 0.4f}};
	const float y = grade08_color::luma(colour.c);
	out = grade(*p, colour);
	EXPECT_NEAR(out.c[0], grade08_curve_eval(&p->curve[1], y), 1e-5f);
	EXPECT_NEAR(out.c[1], y, 1e-5f);

	// The soft clip comes last: nothing ends above its high value.
	p = resetRecord();
	// Three stops multiply linear light by 8 and drive all channels to 1. Just one clip is
	// lowered, so green stops at 0.8 while red stays at 1.
	p->exposure = 3.f;
	p->soft_clip[1].high = 0.8f;
	out = grade(*p, Rgb{{0.9f, 0.9f, 0.9f}});
	EXPECT_EQ(out.c[0], 1.f);
	EXPECT_FLOAT_EQ(out.c[1], 0.8f);

	// Cross curves (stage B) act before the web (stage C): a hue curve that
	// turns red into yellow, and a web that only moves yellow.
	p = resetRecord();
	// 0.5 is the neutral height, and 1/6 above it turns red by 60 degrees to yellow.
	grade08_curve_insert_point(&p->secondary[0], 0.f, 0.5f + 1.f / 6.f, true);
	float rest[2];
	grade08_mesh_node_home(p.get(), 31, &rest[0], &rest[1]); // outer ring at 60 degrees
	// Pulls the node halfway to the centre, which halves the saturation of yellow. Had the web run
	// first it would have met red, and the saturation would have stayed 1.
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 31, rest[0] * 0.5f, rest[1] * 0.5f));
	out = grade(*p, Rgb{{1.f, 0.f, 0.f}});
	float h, s, v;
	grade08_color::rgbToHsv(out.c, &h, &s, &v);
	EXPECT_NEAR(h, 1.f / 6.f, 1e-4f);
	EXPECT_NEAR(s, 0.5f, 1e-3f);
}

TEST(Grade08Evaluator, EvalColorStopsBeforeTheWarper)
{
	auto p = resetRecord();
	darkenMiddle(*p, false);
	// Web and tone curve are both changed, yet stageAB must return its input; the full grade then
	// has to differ.
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 31, 0.f, 0.5f));
	const Rgb colour{{0.7f, 0.5f, 0.2f}};
	const Rgb ab = stageAB(*p, colour);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(ab.c[c], colour.c[c], 1e-6f);
	const Rgb full = grade(*p, colour);
	EXPECT_GT(std::fabs(full.c[1] - colour.c[1]), 0.05f);
}

TEST(Grade08Evaluator, Probe)
{
	auto p = resetRecord();
	// Makes the stage A result differ from the input, so a probe that read the raw colour would
	// fail.
	p->contrast = 50.f;
	darkenMiddle(*p, false);
	const auto e = prepare(*p);
	const float in[] = {0.6f, 0.3f, 0.2f};
	float value = -1.f;
	// A selector of 7 or -1, a channel of 4 and a null colour are refused, and value keeps its -1.
	EXPECT_FALSE(grade08_probe_prepared(e.get(), in, 7, 0, &value));
	EXPECT_FALSE(grade08_probe_prepared(e.get(), in, 0, 4, &value));
	EXPECT_FALSE(grade08_probe_prepared(e.get(), in, -1, 0, &value));
	EXPECT_FALSE(grade08_probe_prepared(e.get(), nullptr, 1, 0, &value));
	EXPECT_EQ(value, -1.f);
	EXPECT_FALSE(grade08_probe(nullptr, in, 1, 0, &value));

	float a[3];
	grade08_prepared::stageA(e.get(), in, a);
	float h, s, v;
	grade08_color::rgbToHsv(a, &h, &s, &v);
	ASSERT_TRUE(grade08_probe_prepared(e.get(), in, 2, 0, &value));
	EXPECT_EQ(value, h);
	ASSERT_TRUE(grade08_probe_prepared(e.get(), in, 4, 0, &value));
	EXPECT_EQ(value, grade08_color::luma(a));
	ASSERT_TRUE(grade08_probe_prepared(e.get(), in, 6, 0, &value));
	EXPECT_EQ(value, s);
	ASSERT_TRUE(grade08_probe_prepared(e.get(), in, 0, 0, &value));
	EXPECT_EQ(value, grade08_color::luma(a));
	ASSERT_TRUE(grade08_probe(p.get(), in, 0, 1, &value));
	// With channel 1 the probe gives red after the master curve, not the stage A value itself.
	EXPECT_NEAR(value, grade08_curve_eval(&p->curve[0], a[0]), 1e-6f);
}

// Prepared curves evaluate bit for bit like the record's own curve functions.
TEST(Grade08Evaluator, PreparedCurvesMatchTheRecordFunctions)
{
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> unit(0.f, 1.f);
	for (int trial = 0; trial < 300; ++trial) {
		const bool periodic = trial % 2 == 1;
		grade08_curve c;
		std::memset(&c, 0, sizeof(c));
		// An open curve needs its two ends first, because inserts outside them are refused; a
		// periodic curve can start empty and may stay so.
		if (!periodic) {
			c.count = 2;
			c.point[0] = {0.f, unit(rng)};
			c.point[1] = {1.f, unit(rng)};
		}
		const int extra = static_cast<int>(unit(rng) * 9.f);
		// Results are ignored here: points that fall too close are refused, which just varies the
		// count.
		for (int k = 0; k < extra; ++k)
			grade08_curve_insert_point(&c, unit(rng), unit(rng), periodic);
		if (trial % 3 != 0) {
			grade08_curve_set_bezier(&c, true, periodic);
			for (int k = 0; k < c.count; ++k) {
				grade08_curve_move_handle(&c, k, true, unit(rng), unit(rng), periodic);
				grade08_curve_move_handle(&c, k, false, unit(rng), unit(rng), periodic);
			}
		}
		grade08_prepared::Curve prepared;
		grade08_prepared::prepareCurve(prepared, &c, periodic);
		for (int k = 0; k < 400; ++k) {
			// The first four samples are 0, 1/3, 2/3 and 1; the rest run from -0.1 to 1.1 to cover
			// x beyond both ends.
			const float x = k < 4 ? static_cast<float>(k) / 3.f : unit(rng) * 1.2f - 0.1f;
			ASSERT_EQ(grade08_prepared::crossValue(prepared, x), grade08_cross_curve_eval(&c, x, periodic))
				<< "trial " << trial << " x " << x;
			if (!periodic) {
				ASSERT_EQ(grade08_prepared::toneValue(prepared, x), grade08_curve_eval(&c, x))
					<< "trial " << trial << " x " << x;
			}
		}
	}
}

TEST(Grade08Evaluator, CreateAndPrepare)
{
	EXPECT_EQ(grade08_evaluator_create(nullptr), nullptr);
	grade08_evaluator_free(nullptr);
	auto p = resetRecord();
	p->hsl_custom_count = 2;
	// 1.4 wraps to 0.4, and 0.405 is then so close that it is dropped as a duplicate, leaving one
	// band.
	p->hsl_custom_center[0] = 1.4f;
	p->hsl_custom_center[1] = 0.405f;
	p->sat[9] = 10.f;
	const auto e = prepare(*p);
	EXPECT_EQ(e->params.hsl_custom_count, 1);
	EXPECT_NEAR(e->params.hsl_custom_center[0], 0.4f, 1e-5f);
	EXPECT_FALSE(e->hsl_custom_active); // the band with a value was the duplicate
	EXPECT_FLOAT_EQ(e->contrast_gain, 1.f);
	p->exposure = -2.f;
	p->temperature = 50.f;
	p->contrast = -50.f;
	// A new evaluator is needed for the changed record. Its gains are 2^-2 = 0.25 for exposure,
	// 2^0.5 for red and its inverse for blue, and 0.5 for contrast.
	const auto g = prepare(*p);
	EXPECT_FLOAT_EQ(g->exposure_gain, 0.25f);
	EXPECT_FLOAT_EQ(g->white_balance[0], std::sqrt(2.f));
	EXPECT_FLOAT_EQ(g->white_balance[2], 1.f / std::sqrt(2.f));
	EXPECT_FLOAT_EQ(g->contrast_gain, 0.5f);
}
