/*
 * Checks the geometry between the mouse and the lattice nodes: where the plots lie, how nodes map
 * to the screen and back, and what clicks, boxes and drags do. plotRect turns the canvas into a
 * plot, and nodeToScreen and screenToNode convert within it for a page and zoom. hitTest and
 * boxSelection take screen points, while moveNodes and pullNodes take node coordinates and write
 * through the Lattice into the record. Plot and zoom are passed in on every call, so a test must
 * use the same pair for drawing and for hitting.
 */
#include "grade_tools/warper_view.h"

#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "tests/support/grade08_sample_grades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace warper08;

namespace {

// The expected rectangles and pixel distances below are worked out for this size.
const QRectF kCanvas(0, 0, 400, 300);

using grade08_samples::resetGrade;

std::vector<int> sorted(const QSet<int> &s)
{
	std::vector<int> v(s.begin(), s.end());
	std::sort(v.begin(), v.end());
	return v;
}

double distance(QPointF a, QPointF b)
{
	return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A copy by value, so it still shows the old positions after the record has changed.
std::vector<QPointF> positions(const Lattice &l)
{
	std::vector<QPointF> out;
	for (int i = 0; i < l.count(); ++i)
		out.push_back(l.position(i));
	return out;
}

} // namespace

TEST(WarperView, PlotAreasAndTheGridUnderAPoint)
{
	// The margins are 10 px at the sides, 12 above and 16 below. The two grids share the 380 px
	// width with a 12 px gap, (380 - 12) / 2 = 184 each, so the second starts at 10 + 184 + 12 =
	// 206.
	EXPECT_EQ(plotRect(kCanvas, WebPage, 0), QRectF(10, 12, 380, 272));
	EXPECT_EQ(plotRect(kCanvas, GridPage, 0), QRectF(10, 12, 184, 272));
	EXPECT_EQ(plotRect(kCanvas, GridPage, 1), QRectF(206, 12, 184, 272));
	// Edges belong to the plot: x = 194 is still grid 0 and (390, 284) is the far corner of grid
	// 1.
	struct Case {
		QPointF point;
		int grid;
	} cases[] = {
		{{100, 100}, 0}, {{194, 100}, 0}, {{200, 100}, -1}, // the gap
		{{206, 100}, 1}, {{390, 284}, 1}, {{395, 100}, -1}, {{100, 5}, -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(gridAt(kCanvas, c.point), c.grid) << c.point.x() << "," << c.point.y();
	// The side margins use up all 20 px, so no plot is left to be hit.
	EXPECT_EQ(gridAt(QRectF(0, 0, 20, 20), QPointF(10, 10)), -1);
}

TEST(WarperView, MappingTurnsHueZeroUpLeftAndInvertsExactly)
{
	const QRectF web = plotRect(kCanvas, WebPage, 0);
	// The disc's radius is 0.46 of the plot's shorter side, here the height.
	const double r = 272 * 0.46;
	const QPointF c = web.center();
	const QPointF hue0 = nodeToScreen(web, WebPage, 1.0, {1, 0});
	EXPECT_NEAR(hue0.x(), c.x() - 0.5 * r, 1e-9);
	EXPECT_NEAR(hue0.y(), c.y() - 0.866025404 * r, 1e-9);
	// Hue a quarter turn on: counter-clockwise on screen, down and to the left.
	const QPointF hue90 = nodeToScreen(web, WebPage, 1.0, {0, 1});
	EXPECT_LT(hue90.x(), c.x());
	EXPECT_GT(hue90.y(), c.y());
	const QRectF grid1 = plotRect(kCanvas, GridPage, 1);
	// Node y grows upwards and screen y downwards, so the origin is the bottom-left corner. The
	// middle of the grid stays put when the zoom changes.
	EXPECT_EQ(nodeToScreen(grid1, GridPage, 1.0, {0, 0}), grid1.bottomLeft());
	EXPECT_EQ(nodeToScreen(grid1, GridPage, 2.0, {0.5, 0.5}), grid1.center());

	for (int page : {WebPage, GridPage})
		for (double zoom : {0.5, 1.0, 3.7})
			for (QPointF n : {QPointF(0.3, -0.4), QPointF(0.9, 0.1), QPointF(0, 0)}) {
				const QRectF plot = plotRect(kCanvas, page, 1);
				const QPointF back = screenToNode(plot, page, zoom, nodeToScreen(plot, page, zoom, n));
				EXPECT_NEAR(back.x(), n.x(), 1e-8) << page << " " << zoom;
				EXPECT_NEAR(back.y(), n.y(), 1e-8) << page << " " << zoom;
			}
	// A plot with no area maps back to no node.
	for (int page : {WebPage, GridPage})
		EXPECT_FALSE(std::isfinite(screenToNode(QRectF(5, 5, 0, 0), page, 1.0, {5, 5}).x()));
}

TEST(WarperView, HitTestTakesTheNearestNodeStrictlyInsideNinePixels)
{
	auto p = resetGrade();
	const Lattice grid{p.get(), GridPage, 0};
	const QRectF plot = plotRect(kCanvas, GridPage, 0);
	// Node 0 is drawn at the plot's bottom-left corner, an exact point.
	const QPointF node0 = nodeToScreen(plot, GridPage, 1.0, grid.position(0));
	ASSERT_EQ(node0, plot.bottomLeft());
	// The reach is exclusive: 8.99 px away still hits, exactly 9 px does not.
	EXPECT_EQ(hitTest(grid, plot, 1.0, node0), 0);
	EXPECT_EQ(hitTest(grid, plot, 1.0, node0 + QPointF(8.99, 0)), 0);
	EXPECT_EQ(hitTest(grid, plot, 1.0, node0 + QPointF(9, 0)), -1);
	EXPECT_EQ(hitTest(grid, plot, 1.0, node0 + QPointF(0, -9)), -1);

	// Nodes 20 and 9 drawn 11.5 px apart: half way between, the lower index wins.
	p->cl_grid[0][9].x = 0.5f;
	// 0.5, 0.5625 and 0.53125 are exact in binary, so the two distances are truly equal: 0.0625 *
	// 184 = 11.5 px apart, 5.75 px each. One pixel to the right makes it 4.75 against 6.75 and
	// node 20 wins.
	p->cl_grid[0][9].y = 0.5f;
	p->cl_grid[0][20].x = 0.5625f;
	p->cl_grid[0][20].y = 0.5f;
	const QPointF mid = nodeToScreen(plot, GridPage, 1.0, {0.53125, 0.5});
	EXPECT_EQ(hitTest(grid, plot, 1.0, mid), 9);
	EXPECT_EQ(hitTest(grid, plot, 1.0, mid + QPointF(1, 0)), 20);

	// The web follows the zoom of the moment.
	const Lattice web{p.get(), WebPage, 0};
	const QRectF webPlot = plotRect(kCanvas, WebPage, 0);
	const QPointF outer = nodeToScreen(webPlot, WebPage, 2.0, web.position(33));
	EXPECT_EQ(hitTest(web, webPlot, 2.0, outer), 33);
	// The same screen point at zoom 1 lies far outside the disc, as node 33 is then drawn only
	// half as far from the centre.
	EXPECT_NE(hitTest(web, webPlot, 1.0, outer), 33);
}

TEST(WarperView, BoxSelectionRestartsFromTheSavedSelection)
{
	auto p = resetGrade();
	const Lattice grid{p.get(), GridPage, 1};
	const QRectF plot = plotRect(kCanvas, GridPage, 1);
	auto at = [&](int i) {
		return nodeToScreen(plot, GridPage, 1.0, grid.position(i));
	};
	// From node 7 exactly to node 14 exactly: the edges count.
	EXPECT_EQ(sorted(boxSelection(grid, plot, 1.0, {}, at(14), at(7))), (std::vector<int>{7, 8, 13, 14}));
	// The saved selection, here {30}, is added to whatever the box holds now. Starting from the
	// previous result instead would keep nodes the box has since let go of.
	EXPECT_EQ(sorted(boxSelection(grid, plot, 1.0, {30}, at(7), at(14))), (std::vector<int>{7, 8, 13, 14, 30}));
	// A box shrunk back onto one node holds only that node and the saved ones.
	EXPECT_EQ(sorted(boxSelection(grid, plot, 1.0, {30}, at(7), at(7))), (std::vector<int>{7, 30}));
	// The box starts 2 px beside the node and holds no node centre, so only the saved selection
	// remains. Being close is not enough, unlike in hitTest.
	EXPECT_EQ(sorted(boxSelection(grid, plot, 1.0, {30}, at(7) + QPointF(2, 2), at(7) + QPointF(4, 4))),
		  (std::vector<int>{30}));
}

TEST(WarperView, NodeDragMovesEverySelectedNodeAndPinsIt)
{
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	// 33 is on the fixed outer ring; 8 is locked; 13 is free.
	web.setLocked(8, true);
	// The indices -4 and 900 do not exist and must be passed over. The lock on 8 does not keep it
	// from being dragged.
	const QSet<int> selection{33, 8, 13, -4, 900};
	const QPointF a(0.1, 0.1), b(0.05, 0.0);
	auto start = *p;
	const std::vector<QPointF> before = positions(web);
	// The nodes move by b - a = (-0.05, -0.1), wherever the press was.
	moveNodes(web, selection, a, b);
	for (int i : {8, 13}) {
		EXPECT_NEAR(web.position(i).x(), before[i].x() - 0.05, 1e-6) << i;
		EXPECT_NEAR(web.position(i).y(), before[i].y() - 0.1, 1e-6) << i;
		EXPECT_TRUE(web.isLocked(i)) << i;
	}
	// The outer node is held inside the disc.
	EXPECT_LE(std::hypot(web.position(33).x(), web.position(33).y()), 1.0 + 1e-6);
	EXPECT_LT(web.position(33).y(), before[33].y());

	// A drag recomputed from the press equals the same drag in one step.
	auto twoSteps = start;
	const Lattice again{&twoSteps, WebPage, 0};
	moveNodes(again, selection, a, QPointF(0.3, 0.2));
	// moveNodes adds to the current positions, so the record is put back to the state at the press
	// before each recalculation. The lattice points at twoSteps and sees the restored values.
	twoSteps = start;
	moveNodes(again, selection, a, b);
	EXPECT_EQ(positions(again), positions(web));

	// Nothing selected, or no finite point: nothing moves.
	auto q = resetGrade();
	const Lattice grid{q.get(), GridPage, 0};
	const std::vector<QPointF> rest = positions(grid);
	moveNodes(grid, {}, a, b);
	// An unusable point must not pin the node either, which the last check covers.
	moveNodes(grid, {7}, a, QPointF(std::nan(""), 0));
	EXPECT_EQ(positions(grid), rest);
	EXPECT_FALSE(grid.isLocked(7));
}

TEST(WarperView, PullAndPushFallOffWithDistanceAndPinEveryUnlockedNode)
{
	struct Case {
		int page;
		double sign;
	} cases[] = {{GridPage, 1.0}, {GridPage, -1.0}, {WebPage, 1.0}, {WebPage, -1.0}};
	for (const Case &c : cases) {
		auto p = resetGrade();
		const Lattice l{p.get(), c.page, 0};
		const double falloff = c.page == WebPage ? 0.5 : 0.3;
		const int lockedNode = 14;
		l.setLocked(lockedNode, true);
		const std::vector<QPointF> before = positions(l);
		const QPointF a = c.page == WebPage ? QPointF(0.2, 0.1) : QPointF(0.45, 0.5);
		// A press without a drag length moves nothing but pins every unlocked node.
		pullNodes(l, a, a, c.sign);
		for (int i = 0; i < l.count(); ++i) {
			EXPECT_LT(distance(l.position(i), before[i]), 1e-6) << c.page << " " << i;
			EXPECT_TRUE(l.isLocked(i)) << c.page << " " << i;
		}
		// The first pull pinned every node and pinned nodes do not move, so the real drag needs a
		// new record. It starts from the same positions, so before still applies.
		auto fresh = resetGrade();
		const Lattice m{fresh.get(), c.page, 0};
		m.setLocked(lockedNode, true);
		pullNodes(m, a, a + QPointF(0.0, 0.4), c.sign);
		for (int i = 0; i < m.count(); ++i) {
			const double d0 = distance(before[i], a), d1 = distance(m.position(i), a);
			// Nodes that were locked or fixed beforehand stay in place even inside the falloff
			// distance.
			if (i == lockedNode || m.isFixed(i)) {
				EXPECT_LT(distance(m.position(i), before[i]), 1e-6) << c.page << " " << i;
				continue;
			}
			if (d0 >= falloff) {
				EXPECT_LT(distance(m.position(i), before[i]), 1e-6) << c.page << " " << i;
				continue;
			}
			// The pull weakens evenly to zero at the falloff distance and scales with the drag
			// length of 0.4. On the grid a node 0.15 away has weight 0.5 and moves by 0.5 * 0.4 =
			// 20 percent, to 0.12 when pulled and 0.18 when pushed.
			const double expected = d0 * (1.0 - (1.0 - d0 / falloff) * 0.4 * c.sign);
			EXPECT_NEAR(d1, expected, 1e-5) << c.page << " " << i;
			// A node right at the press point has no distance to shrink or grow, so the comparison
			// is left out for it.
			if (d0 > 1e-6) {
				EXPECT_TRUE(c.sign > 0 ? d1 < d0 : d1 > d0) << c.page << " " << i;
			}
		}
	}
}

TEST(WarperView, ZoomStaysWithinItsRange)
{
	EXPECT_DOUBLE_EQ(clampZoom(4.0 * 1.25), 4.0);
	EXPECT_DOUBLE_EQ(clampZoom(0.5 / 1.25), 0.5);
	// Each 120 units of wheel travel multiply the zoom by 1.2, so -240 divides it by 1.44. 360
	// would take 3.9 to about 6.74, which is held at 4.
	EXPECT_DOUBLE_EQ(wheelZoom(1.0, 120), 1.2);
	EXPECT_NEAR(wheelZoom(1.0, -240), 1.0 / 1.44, 1e-12);
	EXPECT_DOUBLE_EQ(wheelZoom(3.9, 360), 4.0);
	EXPECT_DOUBLE_EQ(wheelZoom(2.0, 0), 2.0);
}
