/*
 * Checks the reset state, the identity test and the presets of the plain parameter record. Records
 * are compared byte by byte, padding included, so the tests depend on the reset writing the whole
 * struct and not just its named fields. The identity cases start from a fresh reset record, apply
 * one small edit and ask whether the grade still leaves the picture unchanged. The preset test
 * compares whole records first and then a few single values.
 */
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The garbage fill comes before the reset, so a byte that the reset skips keeps 0xA5 and shows up
// in a later comparison.
std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	std::memset(p.get(), 0xA5, sizeof(*p)); // garbage, padding included
	grade08_params_reset(p.get());
	return p;
}

// Meaningful only for records whose padding has been set, as after a reset. Floats compare by bit
// pattern, so two equal NaN patterns match while 0 and -0 differ.
bool sameBytes(const grade08_params &a, const grade08_params &b)
{
	return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

TEST(Grade08Params, ResetZeroFillsEverythingIncludingPadding)
{
	auto a = resetRecord();
	auto b = std::make_unique<grade08_params>();
	// A second pattern, unlike the 0xA5 of the helper: a byte left alone by the reset would be
	// 0xA5 in one record and 0x3C in the other.
	std::memset(b.get(), 0x3C, sizeof(*b));
	grade08_params_reset(b.get());
	EXPECT_TRUE(sameBytes(*a, *b));

	// Slots beyond the counts in use hold zero.
	EXPECT_EQ(a->hsl_custom_count, 0);
	// A reset tone curve uses points 0 and 1, so index 2 is its first unused slot.
	EXPECT_EQ(a->curve[0].point[2].x, 0.f);
	// The reset web has 6 x 6 = 36 nodes, numbered 0 to 35; node 36 is the first one outside it.
	// The grid check below follows the same count.
	EXPECT_EQ(a->mesh[36].radius, 0.f);
	EXPECT_EQ(a->cl_grid[1][36].x, 0.f);
	EXPECT_EQ(a->curve[0].pad_[0], 0);
	EXPECT_EQ(a->pad2_[1], 0);

	// A by-value copy stays bytewise equal.
	grade08_params copy = *a;
	EXPECT_TRUE(sameBytes(copy, *a));
}

TEST(Grade08Params, ResetDefaults)
{
	auto p = resetRecord();
	EXPECT_TRUE(p->enabled && p->hsl_enabled && p->curves_enabled && p->mesh_enabled);
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k) {
		EXPECT_EQ(p->curve[k].count, 2);
		EXPECT_EQ(p->curve[k].point[1].x, 1.f);
		EXPECT_EQ(p->curve[k].point[1].y, 1.f);
		EXPECT_EQ(p->curve_intensity[k], 1.f);
	}
	for (int k = 0; k < 3; ++k) {
		EXPECT_EQ(p->secondary[k].count, 0);
		// Secondary curves 0 to 2 start empty, while 3 to 5 start with two points and a neutral
		// height of 0.5.
		EXPECT_EQ(p->secondary[k + 3].count, 2);
		EXPECT_EQ(p->secondary[k + 3].point[0].y, 0.5f);
		EXPECT_EQ(p->soft_clip[k].high, 1.f);
	}
	EXPECT_TRUE(p->soft_clip_link);
	EXPECT_EQ(p->mesh_hue, 6);
	EXPECT_EQ(p->mesh_sat, 6);
	EXPECT_EQ(p->mesh_model, 2);
	EXPECT_TRUE(p->mesh_link);
	EXPECT_EQ(p->cl_cols, 6);
	EXPECT_TRUE(p->cl_enabled && p->cl_link);
	EXPECT_TRUE(grade08_params_is_identity(p.get()));
}

TEST(Grade08Params, IdentityRules)
{
	struct Case {
		const char *name;
		std::function<void(grade08_params &)> change;
		bool identity;
	};
	auto bendMaster = [](grade08_params &p, float strength) {
		// The new point lies 0.2 above the straight line from (0, 0) to (1, 1), so the strength
		// alone decides whether the bend counts.
		grade08_curve_insert_point(&p.curve[0], 0.5f, 0.7f, false);
		p.curve_intensity[0] = strength;
	};
	auto moveWebNode = [](grade08_params &p, float by) {
		p.mesh[3].x += by;
	};
	auto editGrid = [](grade08_params &p) {
		grade08_cl_set_node(&p, 0, 14, 0.5f, 0.6f);
	};
	const std::vector<Case> cases = {
		{"links, angle and colour model only",
		 [](grade08_params &p) {
			 p.soft_clip_link = 0;
			 p.mesh_link = 0;
			 p.cl_link = 0;
			 p.cl_angle = 40.f;
			 p.mesh_space = 3;
		 },
		 true},
		{"custom band with all values 0",
		 [](grade08_params &p) {
			 p.hsl_custom_count = 1;
			 p.hsl_custom_center[0] = 0.3f;
		 },
		 true},
		{"custom band with a non-finite centre",
		 [](grade08_params &p) {
			 p.hsl_custom_count = 1;
			 p.hsl_custom_center[0] = NAN;
			 // The fixed bands take slots 0 to 7, so slot 8 belongs to custom band 0. Its value of
			 // 20 has no effect here because the band has no usable centre.
			 p.hue[8] = 20.f;
		 },
		 true},
		{"custom band with a value",
		 [](grade08_params &p) {
			 p.hsl_custom_count = 1;
			 p.hsl_custom_center[0] = 0.3f;
			 p.lum[8] = 5.f;
		 },
		 false},
		{"NaN exposure", [](grade08_params &p) { p.exposure = NAN; }, false},
		{"bent curve at strength 0", [&](grade08_params &p) { bendMaster(p, 0.f); }, true},
		{"bent curve at strength 0.01", [&](grade08_params &p) { bendMaster(p, 0.01f); }, false},
		{"bent curve at non-finite strength", [&](grade08_params &p) { bendMaster(p, NAN); }, false},
		{"web node moved by 1e-7", [&](grade08_params &p) { moveWebNode(p, 1e-7f); }, true},
		{"web node moved by 1e-3", [&](grade08_params &p) { moveWebNode(p, 1e-3f); }, false},
		{"web node luma 0.9999", [](grade08_params &p) { p.mesh[0].luma = 0.9999f; }, false},
		{"edited web with the warper off",
		 [&](grade08_params &p) {
			 moveWebNode(p, 0.1f);
			 editGrid(p);
			 p.mesh_enabled = 0;
		 },
		 true},
		{"edited grid with the grids off",
		 [&](grade08_params &p) {
			 editGrid(p);
			 p.cl_enabled = 0;
		 },
		 true},
		{"edited grid", editGrid, false},
		{"soft clip", [](grade08_params &p) { p.soft_clip[1].high = 0.9f; }, false},
		{"soft clip with the curves off",
		 [](grade08_params &p) {
			 p.soft_clip[1].high = 0.9f;
			 p.curves_enabled = 0;
		 },
		 true},
		{"hue cross curve",
		 [](grade08_params &p) { grade08_curve_insert_point(&p.secondary[0], 0.2f, 0.6f, true); }, false},
		{"fixed band with HSL off",
		 [](grade08_params &p) {
			 p.hue[3] = 10.f;
			 p.hsl_enabled = 0;
		 },
		 true},
		{"everything, grade off",
		 [&](grade08_params &p) {
			 p.exposure = 2.f;
			 p.hue[0] = 30.f;
			 bendMaster(p, 1.f);
			 editGrid(p);
			 p.enabled = 0;
		 },
		 true},
	};
	for (const Case &c : cases) {
		// A new record for each case keeps the edits from piling up.
		auto p = resetRecord();
		c.change(*p);
		EXPECT_EQ(grade08_params_is_identity(p.get()), c.identity) << c.name;
	}
}

TEST(Grade08Params, Presets)
{
	auto reset = resetRecord();
	for (int preset : {0, 5, -1}) {
		auto p = resetRecord();
		// Preset 0 and the unknown numbers 5 and -1 must bring back the defaults; the changed
		// exposure tells that apart from leaving the record alone.
		p->exposure = 3.f;
		grade08_params_apply_preset(p.get(), preset);
		EXPECT_TRUE(sameBytes(*p, *reset)) << preset;
	}
	auto a = resetRecord(), b = resetRecord();
	grade08_params_apply_preset(a.get(), 3);
	// b differs from a before the preset is applied. Equal bytes afterwards show that a preset
	// starts from the defaults and does not add to what was set.
	b->saturation = 50.f;
	grade08_params_apply_preset(b.get(), 3);
	EXPECT_TRUE(sameBytes(*a, *b));
	EXPECT_EQ(a->curve[0].count, 5);
	EXPECT_FALSE(grade08_params_is_identity(a.get()));
	EXPECT_NEAR(grade08_curve_eval(&a->curve[0], 0.22f), 0.17f, 1e-6f);

	auto warm = resetRecord();
	grade08_params_apply_preset(warm.get(), 1);
	EXPECT_EQ(warm->temperature, 8.f);
	EXPECT_EQ(warm->contrast, 5.f);
	EXPECT_EQ(warm->saturation, 5.f);
	auto cool = resetRecord();
	grade08_params_apply_preset(cool.get(), 2);
	EXPECT_EQ(cool->temperature, -8.f);
	EXPECT_EQ(cool->tint, 2.f);
	EXPECT_EQ(cool->saturation, -8.f);
	auto mono = resetRecord();
	grade08_params_apply_preset(mono.get(), 4);
	EXPECT_EQ(mono->saturation, -100.f);
}
