/*
 * Checks the two-layer grid whose nodes warp a colour in chroma and luma coordinates. Every test
 * starts from a freshly reset record, then edits it through the grid calls or by writing its
 * fields directly. Node moves are measured as displacement from the home position the engine
 * computes for that node. The last test carries the record on into an evaluator, which it creates
 * anew after each layer is changed.
 */
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

// The result is exactly 0 when the stored coordinates equal the computed home, so the tests can
// compare with 0.f and need no tolerance.
float distanceFromRest(const grade08_params &p, int layer, int i)
{
	float rx, ry;
	grade08_cl_node_home(&p, i, &rx, &ry);
	return std::hypot(p.cl_grid[layer][i].x - rx, p.cl_grid[layer][i].y - ry);
}

} // namespace

TEST(Grade08Grid, RestLayout)
{
	auto p = resetRecord();
	EXPECT_EQ(grade08_cl_node_count(p.get()), 36);
	float x, y;
	// Node 7 is column 1, row 1 of the 6 by 6 grid (7 = 1 * 6 + 1), so its home is 1/5 on both
	// axes.
	grade08_cl_node_home(p.get(), 7, &x, &y);
	EXPECT_FLOAT_EQ(x, 0.2f);
	EXPECT_FLOAT_EQ(y, 0.2f);
	for (int layer = 0; layer < 2; ++layer)
		for (int i = 0; i < 36; ++i)
			EXPECT_EQ(p->cl_grid[layer][i].locked, i == 0 || i == 5 || i == 30 || i == 35) << i;
	// A single column makes the size unusable: the count becomes 0, not 6, and a reset must
	// recover from that state.
	p->cl_cols = 1;
	EXPECT_EQ(grade08_cl_node_count(p.get()), 0);
	grade08_cl_reset(p.get());
	EXPECT_EQ(p->cl_cols, 6);
}

TEST(Grade08Grid, ChromaAxes)
{
	auto p = resetRecord();
	const float grey[] = {0.37f, 0.37f, 0.37f};
	// Grey has no chroma, so turning the axes by a negative angle or by several turns must still
	// leave it at the centre.
	for (float angle : {0.f, 33.f, 90.f, -270.f, 3600.f}) {
		p->cl_angle = angle;
		float u, v, y;
		grade08_cl_from_rgb(p.get(), grey, &u, &v, &y);
		EXPECT_NEAR(u, 0.5f, 1e-6f) << angle;
		EXPECT_NEAR(v, 0.5f, 1e-6f) << angle;
		EXPECT_NEAR(y, 0.37f, 1e-6f);
	}
	// At 0 degrees u follows Cb and v follows Cr; at 90 degrees u follows Cr and v follows -Cb.
	const float blue[] = {0.f, 0.f, 1.f}, red[] = {1.f, 0.f, 0.f};
	float u, v, y;
	p->cl_angle = 0.f;
	grade08_cl_from_rgb(p.get(), blue, &u, &v, &y);
	EXPECT_GT(u, 0.9f);
	EXPECT_LT(v, 0.5f);
	grade08_cl_from_rgb(p.get(), red, &u, &v, &y);
	EXPECT_GT(v, 0.9f);
	p->cl_angle = 90.f;
	grade08_cl_from_rgb(p.get(), red, &u, &v, &y);
	EXPECT_GT(u, 0.9f);
	grade08_cl_from_rgb(p.get(), blue, &u, &v, &y);
	EXPECT_LT(v, 0.1f);
}

TEST(Grade08Grid, CoordinatesRoundTripOverTheCube)
{
	auto p = resetRecord();
	for (float angle : {0.f, 27.f, 135.f, -200.f}) {
		p->cl_angle = angle;
		for (int r = 0; r <= 8; ++r)
			for (int g = 0; g <= 8; ++g)
				for (int b = 0; b <= 8; ++b) {
					const float rgb[] = {r / 8.f, g / 8.f, b / 8.f};
					float u, v, y, back[3];
					grade08_cl_from_rgb(p.get(), rgb, &u, &v, &y);
					ASSERT_GE(u, -1e-6f);
					ASSERT_LE(u, 1.f + 1e-6f);
					ASSERT_GE(v, -1e-6f);
					ASSERT_LE(v, 1.f + 1e-6f);
					grade08_cl_to_rgb(p.get(), u, v, y, back);
					for (int c = 0; c < 3; ++c)
						ASSERT_NEAR(back[c], rgb[c], 2e-5f)
							<< angle << ": " << r << "," << g << "," << b;
				}
	}
}

TEST(Grade08Grid, SetNodeRelaxesByDistance)
{
	auto p = resetRecord();
	ASSERT_TRUE(grade08_cl_set_node(p.get(), 0, 14, 0.5f, 0.55f)); // column 2, row 2, rest (0.4, 0.4)
	EXPECT_TRUE(p->cl_grid[0][14].locked);
	// Node 15 is the moved node's neighbour in the same row, while node 33 lies three rows further
	// on, so relaxation must carry 15 further.
	const float near = distanceFromRest(*p, 0, 15), far = distanceFromRest(*p, 0, 33);
	EXPECT_GT(near, 0.05f);
	EXPECT_GT(near, far);
	for (int corner : {0, 5, 30, 35})
		EXPECT_EQ(distanceFromRest(*p, 0, corner), 0.f);
	for (int i = 0; i < 36; ++i)
		EXPECT_EQ(distanceFromRest(*p, 1, i), 0.f) << "the other layer moved";

	// The snapshot covers the whole record: a bad layer, a bad index or an infinite coordinate
	// must be refused before anything is written.
	const grade08_params before = *p;
	EXPECT_FALSE(grade08_cl_set_node(p.get(), 2, 3, 0.5f, 0.5f));
	EXPECT_FALSE(grade08_cl_set_node(p.get(), 0, 36, 0.5f, 0.5f));
	EXPECT_FALSE(grade08_cl_set_node(p.get(), 1, 3, INFINITY, 0.5f));
	const int idx[] = {40};
	const float xs[] = {0.5f}, ys[] = {0.5f};
	EXPECT_FALSE(grade08_cl_set_nodes(p.get(), 0, idx, xs, ys, 1));
	EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(before)), 0);

	// Finite coordinates outside 0..1 are accepted and clamped, unlike the infinite one above.
	ASSERT_TRUE(grade08_cl_set_node(p.get(), 1, 8, 1.5f, -0.2f));
	EXPECT_EQ(p->cl_grid[1][8].x, 1.f);
	EXPECT_EQ(p->cl_grid[1][8].y, 0.f);
}

TEST(Grade08Grid, Resize)
{
	auto p = resetRecord();
	EXPECT_FALSE(grade08_cl_resize(p.get(), 5, 5));
	EXPECT_FALSE(grade08_cl_resize(p.get(), 6, 6));
	ASSERT_TRUE(grade08_cl_set_node(p.get(), 0, 14, 0.5f, 0.55f));
	grade08_params old = *p;
	ASSERT_TRUE(grade08_cl_resize(p.get(), 12, 8));
	ASSERT_EQ(grade08_cl_node_count(p.get()), 96);
	// Layer 0 was edited, so each new node takes the old warp's value at its home and is locked to
	// hold that shape. Layer 1 was at rest and stays there, with only its corners locked.
	for (int i = 0; i < 96; ++i) {
		EXPECT_TRUE(p->cl_grid[0][i].locked) << i;
		EXPECT_EQ(distanceFromRest(*p, 1, i), 0.f);
		float rx, ry, ox, oy;
		grade08_cl_node_home(p.get(), i, &rx, &ry);
		grade08_cl_warp(&old, 0, rx, ry, &ox, &oy);
		EXPECT_EQ(p->cl_grid[0][i].x, ox);
		EXPECT_EQ(p->cl_grid[0][i].y, oy);
	}
	const bool corners = p->cl_grid[1][0].locked && p->cl_grid[1][11].locked && p->cl_grid[1][84].locked &&
			     p->cl_grid[1][95].locked;
	EXPECT_TRUE(corners);
	EXPECT_FALSE(p->cl_grid[1][1].locked);
}

TEST(Grade08Grid, BothLayersAddTheirLumaChange)
{
	auto p = resetRecord();
	const float rgb[] = {0.3f, 0.45f, 0.6f};
	float u, v, y;
	grade08_cl_from_rgb(p.get(), rgb, &u, &v, &y);
	// Shift every node of both layers up by 0.1 in luma (where that stays inside).
	auto lift = [&](int layer) {
		// Nodes are written directly, so no relaxation runs. The row at 0.8 rises to 0.9, and the
		// last row, at 1, stays put.
		for (int i = 0; i < 36; ++i) {
			float rx, ry;
			grade08_cl_node_home(p.get(), i, &rx, &ry);
			p->cl_grid[layer][i] = {rx, ry < 0.9f ? ry + 0.1f : ry, 1, {}};
		}
	};
	lift(0);
	float one[3], two[3];
	{
		auto e = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>(
			grade08_evaluator_create(p.get()), grade08_evaluator_free);
		std::copy(rgb, rgb + 3, one);
		grade08_prepared::stageGrid(e.get(), one);
	}
	lift(1);
	{
		auto e = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>(
			grade08_evaluator_create(p.get()), grade08_evaluator_free);
		std::copy(rgb, rgb + 3, two);
		grade08_prepared::stageGrid(e.get(), two);
	}
	float u1, v1, y1, u2, v2, y2;
	grade08_cl_from_rgb(p.get(), one, &u1, &v1, &y1);
	grade08_cl_from_rgb(p.get(), two, &u2, &v2, &y2);
	// The colour's luma lies between 0.3 and 0.6, where all surrounding nodes rise by the same
	// 0.1, so interpolation returns that amount: once for one layer, twice for both.
	EXPECT_NEAR(y1 - y, 0.1f, 1e-4f);
	EXPECT_NEAR(y2 - y, 0.2f, 1e-4f);
	EXPECT_NEAR(u2, u, 1e-4f);
	EXPECT_NEAR(v2, v, 1e-4f);
}
