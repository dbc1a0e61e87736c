/*
 * Checks the colour web, a disc of nodes in rings and spokes, and the hue, saturation and
 * lightness conversions around it. Nodes are stored ring by ring from the centre, so an index is
 * ring * spokes + spoke, with hue as the angle and saturation as the distance from the centre. The
 * tests edit a plain parameter record, directly or through the mesh functions, and look at the
 * nodes that result. To see the effect on colours they first prepare an evaluator from the
 * finished record and then warp points through it.
 */
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kPi = 3.14159265358979f;

std::unique_ptr<grade08_params> resetRecord()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

using EvaluatorPtr = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>;

// The pointer frees the evaluator through its own function when it goes out of scope. The tests
// finish their edits of the record before they call this.
EvaluatorPtr prepare(const grade08_params *p)
{
	return EvaluatorPtr(grade08_evaluator_create(p), grade08_evaluator_free);
}

float angleDegrees(float x, float y)
{
	return std::atan2(y, x) * 180.f / kPi;
}

} // namespace

TEST(Grade08Mesh, RestLayout)
{
	auto p = resetRecord();
	// Six rings of six spokes. Node 0 is the innermost on spoke 0, at radius 1/6; node 35 is the
	// outermost on spoke 5, at 300 degrees, which atan2 reports as -60.
	EXPECT_EQ(grade08_mesh_node_count(p.get()), 36);
	float x, y;
	grade08_mesh_node_home(p.get(), 0, &x, &y);
	EXPECT_NEAR(angleDegrees(x, y), 0.f, 1e-4f);
	EXPECT_NEAR(std::hypot(x, y), 1.f / 6.f, 1e-6f);
	grade08_mesh_node_home(p.get(), 35, &x, &y);
	EXPECT_NEAR(angleDegrees(x, y), -60.f, 1e-3f);
	EXPECT_NEAR(std::hypot(x, y), 1.f, 1e-6f);
	for (int i = 0; i < 36; ++i)
		EXPECT_EQ(p->mesh[i].locked, i >= 30) << i;
	EXPECT_EQ(p->mesh[0].radius, 0.55f);
	// One past the last node: the home of an invalid index is the centre.
	grade08_mesh_node_home(p.get(), 36, &x, &y);
	EXPECT_EQ(x, 0.f);
	EXPECT_EQ(y, 0.f);

	struct Case {
		int spokes, model;
		float degrees;
	} cases[] = {{8, 2, 15.f}, {16, 2, -7.5f}, {6, 2, 0.f}, {12, 2, 0.f}, {24, 2, 0.f}, {8, 1, 0.f}};
	// Only the counts and the model are changed, not the stored nodes: a home position is computed
	// from the layout and does not look at where a node currently is.
	for (const Case &c : cases) {
		p->mesh_hue = c.spokes;
		p->mesh_model = c.model;
		grade08_mesh_node_home(p.get(), 0, &x, &y);
		EXPECT_NEAR(angleDegrees(x, y), c.degrees, 1e-3f) << c.spokes << " spokes, model " << c.model;
	}

	// 30 spokes is not a supported count, and laying out the rest nodes falls back to 6.
	p->mesh_hue = 30;
	grade08_mesh_rest_nodes(p.get());
	EXPECT_EQ(p->mesh_hue, 6);
	EXPECT_EQ(p->mesh_sat, 6);
}

TEST(Grade08Mesh, SanitizeAndSetNode)
{
	grade08_mesh_node n{2.f, 0.f, 0.55f, NAN, 0, {}};
	grade08_mesh_node_sanitize(&n);
	EXPECT_EQ(n.x, 1.f);
	EXPECT_EQ(n.y, 0.f);
	EXPECT_EQ(n.luma, 1.f);
	// The length is about 1.27, so the point is pulled straight towards the centre to about
	// (0.707, -0.707), keeping its hue. The luma of 7 is cut to 4.
	grade08_mesh_node d{0.9f, -0.9f, 0.55f, 7.f, 0, {}};
	grade08_mesh_node_sanitize(&d);
	EXPECT_LE(d.x * d.x + d.y * d.y, 1.f);
	EXPECT_NEAR(d.x, std::sqrt(0.5f), 1e-6f);
	EXPECT_EQ(d.luma, 4.f);
	// Sanitizing twice must not change a single byte, or a record would drift each time it is
	// cleaned.
	const grade08_mesh_node once = d;
	grade08_mesh_node_sanitize(&d);
	EXPECT_EQ(std::memcmp(&once, &d, sizeof(d)), 0);

	auto p = resetRecord();
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 35, 2.f, 0.f));
	EXPECT_EQ(p->mesh[35].x, 1.f);
	EXPECT_EQ(p->mesh[35].y, 0.f);
	// Rejected calls must leave the whole record untouched, so it is compared with this copy at
	// the end.
	const grade08_params before = *p;
	EXPECT_FALSE(grade08_mesh_set_node(p.get(), 3, NAN, 0.f));
	EXPECT_FALSE(grade08_mesh_set_node(p.get(), 36, 0.f, 0.f));
	EXPECT_FALSE(grade08_mesh_set_node(p.get(), -1, 0.f, 0.f));
	// Neither entry is usable: the first has a bad index, the second a position that is not
	// finite.
	const int idx[] = {99, 4};
	const float xs[] = {0.f, INFINITY}, ys[] = {0.f, 0.f};
	EXPECT_FALSE(grade08_mesh_set_nodes(p.get(), idx, xs, ys, 2));
	EXPECT_FALSE(grade08_mesh_set_nodes(p.get(), nullptr, xs, ys, 1));
	EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(before)), 0);
}

TEST(Grade08Mesh, RelaxFollowsTheSpoke)
{
	auto p = resetRecord();
	float ox, oy;
	grade08_mesh_node_home(p.get(), 32, &ox, &oy);
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 14, 0.1f, 0.5f)); // ring 2, spoke 2
	EXPECT_TRUE(p->mesh[14].locked);
	// Rings 0 and 1 lie on the straight line from the centre to the new node.
	EXPECT_NEAR(p->mesh[2].x, 0.1f / 3.f, 1e-6f);
	EXPECT_NEAR(p->mesh[2].y, 0.5f / 3.f, 1e-6f);
	// Node 14 sits on ring 2, three steps from the centre, so ring 0 gets one third of its
	// position and ring 1 two thirds.
	EXPECT_NEAR(p->mesh[8].x, 0.2f / 3.f, 1e-6f);
	EXPECT_NEAR(p->mesh[8].y, 1.f / 3.f, 1e-6f);
	// Rings 3 and 4 lie on the line from it to the locked outer node 32.
	EXPECT_NEAR(p->mesh[20].x, 0.1f + (ox - 0.1f) / 3.f, 1e-6f);
	EXPECT_NEAR(p->mesh[26].y, 0.5f + 2.f * (oy - 0.5f) / 3.f, 1e-6f);
	EXPECT_FALSE(p->mesh[20].locked);
	// Other spokes stay at rest.
	float rx, ry;
	grade08_mesh_node_home(p.get(), 13, &rx, &ry);
	EXPECT_EQ(p->mesh[13].x, rx);

	// Without the outer lock the nodes beyond continue with the same step, kept in the disc.
	auto q = resetRecord();
	q->mesh[33].locked = 0;
	ASSERT_TRUE(grade08_mesh_set_node(q.get(), 9, 0.f, 0.5f)); // ring 1, spoke 3
	// Ring 1 at 0.5 means a step of 0.25 per ring: ring 2 lands at 0.75 and ring 3 at 1. Rings 4
	// and 5 would reach 1.25 and 1.5 and are held at the rim.
	EXPECT_NEAR(q->mesh[15].y, 0.75f, 1e-6f);
	EXPECT_NEAR(q->mesh[21].y, 1.f, 1e-6f);
	EXPECT_NEAR(q->mesh[33].y, 1.f, 1e-6f);
	for (int ring = 0; ring < 6; ++ring) {
		const grade08_mesh_node &n = q->mesh[ring * 6 + 3];
		EXPECT_LE(n.x * n.x + n.y * n.y, 1.f);
	}
	// Unlocking everything on a spoke and relaxing sends it back to rest.
	for (int ring = 0; ring < 6; ++ring)
		q->mesh[ring * 6 + 3].locked = 0;
	// Writing the lock flags directly moves nothing; the spoke is solved again only by this call.
	grade08_mesh_relax(q.get());
	grade08_mesh_node_home(q.get(), 15, &rx, &ry);
	EXPECT_EQ(q->mesh[15].x, rx);
	EXPECT_EQ(q->mesh[15].y, ry);

	// The legacy model is never re-solved.
	auto legacy = resetRecord();
	legacy->mesh_hue = 12;
	legacy->mesh_sat = 4;
	legacy->mesh_model = 0;
	grade08_mesh_rest_nodes(legacy.get());
	const float before = legacy->mesh[1].x;
	// With 12 spokes, node 13 is ring 1 of spoke 1 and node 1 is ring 0 of the same spoke, which
	// relaxing would have moved.
	ASSERT_TRUE(grade08_mesh_set_node(legacy.get(), 13, 0.3f, 0.3f));
	EXPECT_EQ(legacy->mesh[1].x, before);
}

TEST(Grade08Mesh, ResizeResamplesTheBending)
{
	auto p = resetRecord();
	// Refused are the size the web already has, a spoke count of 7 and a ring count of 4.
	EXPECT_FALSE(grade08_mesh_resize(p.get(), 6, 6));
	EXPECT_FALSE(grade08_mesh_resize(p.get(), 7, 6));
	EXPECT_FALSE(grade08_mesh_resize(p.get(), 12, 4));
	ASSERT_TRUE(grade08_mesh_resize(p.get(), 8, 8));
	auto rest = resetRecord();
	rest->mesh_hue = 8;
	rest->mesh_sat = 8;
	grade08_mesh_reset(rest.get());
	// Resizing an untouched web must give the same bytes as resetting one of that size, locks
	// included.
	EXPECT_EQ(std::memcmp(p.get(), rest.get(), sizeof(*p)), 0);

	// An edited web resampled onto a denser one warps like the old one at the new rest points.
	auto old = resetRecord();
	ASSERT_TRUE(grade08_mesh_set_node(old.get(), 14, 0.05f, 0.45f));
	ASSERT_TRUE(grade08_mesh_set_node(old.get(), 21, -0.3f, 0.5f));
	old->mesh[4].luma = 1.3f;
	grade08_params resized = *old;
	ASSERT_TRUE(grade08_mesh_resize(&resized, 16, 12));
	EXPECT_EQ(resized.mesh_model, 2);
	const auto before = prepare(old.get()), after = prepare(&resized);
	const int n = grade08_mesh_node_count(&resized);
	ASSERT_EQ(n, 192);
	const float offset = grade08_mesh::spokeOffset(2, 16);
	for (int i = 0; i < n; ++i) {
		EXPECT_TRUE(resized.mesh[i].locked);
		// Rest position of node i as hue and saturation. Node 17 is spoke 1 of ring 1, so its hue
		// is offset + 1/16 and its saturation 2/12.
		const float h = offset + static_cast<float>(i % 16) / 16.f, s = static_cast<float>(i / 16 + 1) / 12.f;
		float h0, s0, l0, h1, s1, l1;
		grade08_mesh_warp(before.get(), h, s, &h0, &s0, &l0);
		grade08_mesh_warp(after.get(), h, s, &h1, &s1, &l1);
		float dh = h1 - h0;
		// Takes the shorter way round the hue circle: 0.9999 against 0.0001 differs by 0.9998,
		// which becomes -0.0002.
		dh -= std::round(dh);
		EXPECT_NEAR(dh, 0.f, 1e-5f) << i;
		EXPECT_NEAR(s1, s0, 1e-5f) << i;
		EXPECT_NEAR(l1, l0, 1e-5f) << i;
	}
	// Between the rest points it still bends the same way, roughly.
	float h0, s0, l0, h1, s1, l1;
	grade08_mesh_warp(before.get(), 0.3f, 0.4f, &h0, &s0, &l0);
	grade08_mesh_warp(after.get(), 0.3f, 0.4f, &h1, &s1, &l1);
	// Looser limits than above, since two webs of different density agree closely at the nodes but
	// not in between.
	EXPECT_NEAR(h1, h0, 0.02f);
	EXPECT_NEAR(s1, s0, 0.05f);
}

TEST(Grade08Mesh, WarpOfAnEditedNodeAndGreys)
{
	auto p = resetRecord();
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 31, 0.f, 0.8f)); // outer ring, spoke 1 (60 degrees)
	const auto e = prepare(p.get());
	ASSERT_TRUE(e->mesh_edited);
	float h, s, l;
	// The input is the node's rest position, 60 degrees at full saturation. It was moved to (0,
	// 0.8), which is 90 degrees or hue 0.25, at saturation 0.8.
	grade08_mesh_warp(e.get(), 1.f / 6.f, 1.f, &h, &s, &l);
	EXPECT_NEAR(h, 0.25f, 1e-5f);
	EXPECT_NEAR(s, 0.8f, 1e-5f);
	EXPECT_EQ(l, 1.f);
	// So close to the centre the angle means little, and the input has to come back as it was.
	grade08_mesh_warp(e.get(), 0.6f, 1e-8f, &h, &s, &l);
	EXPECT_FLOAT_EQ(h, 0.6f);
	EXPECT_FLOAT_EQ(s, 1e-8f);
	grade08_mesh_warp(e.get(), 2.75f, 0.5f, &h, &s, &l); // hue wraps
	float h2, s2, l2;
	grade08_mesh_warp(e.get(), 0.75f, 0.5f, &h2, &s2, &l2);
	EXPECT_NEAR(h, h2, 1e-6f);

	// Legacy 12 x 4 web: scattered interpolation hits a moved node exactly.
	auto legacy = resetRecord();
	legacy->mesh_hue = 12;
	legacy->mesh_sat = 4;
	legacy->mesh_model = 0;
	grade08_mesh_rest_nodes(legacy.get());
	float rx, ry;
	grade08_mesh_node_home(legacy.get(), 26, &rx, &ry);
	legacy->mesh[26].x = rx + 0.1f;
	legacy->mesh[26].luma = 1.5f;
	const auto le = prepare(legacy.get());
	// atan2 gives an angle between minus and plus half a turn; the call below adds one turn to a
	// negative hue.
	const float hue = std::atan2(ry, rx) / (2.f * kPi);
	grade08_mesh_warp(le.get(), hue < 0.f ? hue + 1.f : hue, std::hypot(rx, ry), &h, &s, &l);
	EXPECT_NEAR(std::cos(2.f * kPi * h) * s, rx + 0.1f, 1e-4f);
	EXPECT_NEAR(l, 1.5f, 1e-4f);
}

TEST(Grade08Mesh, ColourModelsRoundTripOverTheCube)
{
	for (int space = 0; space < 4; ++space) {
		for (int r = 0; r <= 10; ++r)
			for (int g = 0; g <= 10; ++g)
				for (int b = 0; b <= 10; ++b) {
					// Eleven steps per channel give 1331 colours for each model, among them the
					// greys and the corners of the cube.
					const float rgb[] = {r / 10.f, g / 10.f, b / 10.f};
					float h, s, l, back[3];
					grade08_rgb_to_model(space, rgb, &h, &s, &l);
					ASSERT_GE(s, 0.f);
					ASSERT_LE(s, 1.f);
					grade08_model_to_rgb(space, h, s, l, back);
					for (int c = 0; c < 3; ++c)
						ASSERT_NEAR(back[c], rgb[c], 2e-5f)
							<< "space " << space << " colour " << r << "," << g << "," << b;
				}
	}
	const float yellow[] = {1.f, 1.f, 0.f}, white[] = {1.f, 1.f, 1.f};
	float h, s, l;
	grade08_rgb_to_model(2, yellow, &h, &s, &l);
	EXPECT_NEAR(s, 1.f, 1e-5f);
	EXPECT_NEAR(h, 1.f / 6.f, 1e-6f);
	grade08_rgb_to_model(3, white, &h, &s, &l);
	EXPECT_NEAR(l, 1.f, 1e-6f);
	// Whatever the NaN in red becomes within 0 to 1, green is clamped to 1 and blue to 0, so value
	// and saturation are both 1. The hue does depend on it and is not checked.
	const float odd[] = {NAN, 2.f, -1.f};
	grade08_rgb_to_model(7, odd, &h, &s, &l); // unknown model acts as HSV, inputs clamped
	EXPECT_EQ(l, 1.f);
	EXPECT_EQ(s, 1.f);
}

TEST(Grade08Mesh, GreysPassTheWebUnchanged)
{
	auto p = resetRecord();
	ASSERT_TRUE(grade08_mesh_set_node(p.get(), 3, 0.3f, 0.3f));
	// The innermost node doubles the lightness, so a grey that was sent through the web would come
	// out changed.
	p->mesh[0].luma = 2.f;
	for (int space = 0; space < 4; ++space) {
		p->mesh_space = space;
		const auto e = prepare(p.get());
		// Made anew for each model because the stage writes its result into the same array.
		float grey[] = {0.42f, 0.42f, 0.42f};
		grade08_prepared::stageWeb(e.get(), grey);
		for (float c : grey)
			EXPECT_EQ(c, 0.42f) << space;
	}
}
