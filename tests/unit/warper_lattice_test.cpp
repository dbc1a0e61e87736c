/*
 * Checks the node operations behind the warper's two pages, the hue web and the pair of grids. A
 * Lattice is a view of one page and layer of a grade08_params record, so a test builds a record,
 * runs an operation through the view and reads the result back from either. Nodes are numbered row
 * by row: index = row * columns + column, with spokes as the web's columns and rings as its rows.
 * selectionOperation only returns a new set, while recordOperation, setComponent, soften, autoLock
 * and applyResolution write to the record. Whole-record comparisons show where a call must leave
 * everything alone.
 */
#include "grade_tools/warper_lattice.h"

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

constexpr double kPi = 3.14159265358979323846;

// Web 6 x 6 and grids 6 x 6, both linked.
using grade08_samples::resetGrade;

// The counts go in before the reset, which lays out the nodes for the size it finds. The web keeps
// its 6 x 6.
std::unique_ptr<grade08_params> gridRecord(int cols, int rows)
{
	auto p = resetGrade();
	p->cl_cols = cols;
	p->cl_rows = rows;
	grade08_cl_reset(p.get());
	return p;
}

// QSet has no defined order, so sets are compared as sorted lists, which also print readably on
// failure.
std::vector<int> sorted(const QSet<int> &s)
{
	std::vector<int> v(s.begin(), s.end());
	std::sort(v.begin(), v.end());
	return v;
}

QSet<int> setOf(const std::vector<int> &v)
{
	return QSet<int>(v.begin(), v.end());
}

// With missing = -1 no index is skipped, which gives the full set.
QSet<int> allBut(int count, int missing)
{
	QSet<int> s;
	for (int i = 0; i < count; ++i)
		if (i != missing)
			s.insert(i);
	return s;
}

using grade08_samples::sameRecord;

// atan2 answers in -pi..pi, so t lies within half a turn of zero, and taking off its floor moves
// it into 0..1. For (0, -1), t is -0.25, the floor is -1, and the result is 0.75 of a turn, or 270
// degrees.
double hueDegrees(QPointF p)
{
	const double t = std::atan2(p.y(), p.x()) / (2.0 * kPi);
	return (t - std::floor(t)) * 360.0;
}

} // namespace

TEST(WarperLattice, FixedNodesAndNeighbourhoods)
{
	auto p = gridRecord(4, 3);
	const Lattice grid{p.get(), GridPage, 1};
	const Lattice web{p.get(), WebPage, 0};
	std::vector<int> fixedGrid, fixedWeb;
	for (int i = 0; i < grid.count(); ++i)
		if (grid.isFixed(i))
			fixedGrid.push_back(i);
	for (int i = 0; i < web.count(); ++i)
		if (web.isFixed(i))
			fixedWeb.push_back(i);
	// The grid's fixed nodes are its four corners, here in 4 columns by 3 rows. The web's are the
	// whole outer ring.
	EXPECT_EQ(fixedGrid, (std::vector<int>{0, 3, 8, 11}));
	EXPECT_EQ(fixedWeb, (std::vector<int>{30, 31, 32, 33, 34, 35}));

	// In the 4-column grid, node 5 is column 1, row 1, so its neighbours are 5 - 4, 5 - 1, 5 + 1
	// and 5 + 4. The web wraps round its spokes but not across its rings, so a node on the
	// innermost or outermost ring has three neighbours.
	struct Case {
		const Lattice *lattice;
		int node;
		std::vector<int> expected;
	} cases[] = {
		{&web, 0, {1, 5, 6}},     // spoke 0 wraps to the last spoke
		{&web, 35, {29, 30, 34}}, // outer ring, last spoke wraps to spoke 0
		{&grid, 0, {1, 4}},       // corner
		{&grid, 5, {1, 4, 6, 9}}, // inner node
		{&grid, 7, {3, 6, 11}},   // right edge has no right neighbour
		{&grid, 12, {}},          // out of range
	};
	for (const Case &c : cases) {
		std::vector<int> n = neighbours(*c.lattice, c.node);
		// The order in which neighbours are returned is not part of what is checked.
		std::sort(n.begin(), n.end());
		EXPECT_EQ(n, c.expected) << "node " << c.node;
	}
}

TEST(WarperLattice, SelectionOperationsJudgeEveryNodeAgainstTheSelectionBefore)
{
	auto p = gridRecord(4, 4);
	const Lattice web{p.get(), WebPage, 0};
	const Lattice grid{p.get(), GridPage, 0};
	// Shrinking keeps a node only if all its neighbours were selected. In the 3 x 3 block, node 2
	// goes because of its neighbour 3, yet node 1 stays because 2 was still selected beforehand.
	// Working on the set in place would let each removal eat further into the block.
	struct Case {
		const char *name;
		const Lattice *lattice;
		std::vector<int> before;
		int op;
		std::vector<int> expected;
	} cases[] = {
		{"grow web spoke 0", &web, {0}, GrowSelection, {0, 1, 5, 6}},
		{"grow grid corner", &grid, {0}, GrowSelection, {0, 1, 4}},
		{"grow grid inner", &grid, {5}, GrowSelection, {1, 4, 5, 6, 9}},
		{"shrink single", &grid, {5}, ShrinkSelection, {}},
		{"shrink empty", &grid, {}, ShrinkSelection, {}},
		// Border nodes have fewer neighbours, so the block's corner at the grid corner stays.
		{"shrink block", &grid, {0, 1, 2, 4, 5, 6, 8, 9, 10}, ShrinkSelection, {0, 1, 4, 5}},
		{"invert", &grid, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, InvertSelection, {14, 15}},
		{"whole spokes", &web, {7}, WholeColumns, {1, 7, 13, 19, 25, 31}},
		{"whole rows", &grid, {5, 15}, WholeRows, {4, 5, 6, 7, 12, 13, 14, 15}},
		{"whole columns", &grid, {6}, WholeColumns, {2, 6, 10, 14}},
		{"clear when all selected", &grid, sorted(allBut(16, -1)), SelectAllOrClear, {}},
		{"select all", &grid, {3}, SelectAllOrClear, sorted(allBut(16, -1))},
		{"lock leaves the selection", &grid, {3, 4}, LockSelected, {3, 4}},
	};
	for (const Case &c : cases) {
		const auto before = *p;
		EXPECT_EQ(sorted(selectionOperation(*c.lattice, setOf(c.before), c.op)), c.expected) << c.name;
		// Holds for LockSelected as well: here it only passes the selection through, and the
		// locking itself is done by recordOperation.
		EXPECT_TRUE(sameRecord(before, *p)) << c.name;
	}

	const QSet<int> some = setOf({2, 7, 11});
	EXPECT_EQ(selectionOperation(grid, selectionOperation(grid, some, InvertSelection), InvertSelection), some);
	// Clearing needs every node to be selected. With only node 9 missing, the operation completes
	// the selection instead.
	EXPECT_EQ(sorted(selectionOperation(grid, allBut(16, 9), SelectAllOrClear)), sorted(allBut(16, -1)));
}

TEST(WarperLattice, LockAndUnlockNeverFreeFixedNodes)
{
	auto p = resetGrade();
	for (int page : {WebPage, GridPage}) {
		const Lattice l{p.get(), page, 1};
		QSet<int> fixedNodes, inner;
		for (int i = 0; i < l.count(); ++i)
			(l.isFixed(i) ? fixedNodes : inner).insert(i);
		// Reads the flags afresh at each call, so the same lambda serves before and after an
		// operation.
		auto lockedFlags = [&] {
			std::vector<bool> flags;
			for (int i = 0; i < l.count(); ++i)
				flags.push_back(l.isLocked(i));
			return flags;
		};
		const std::vector<bool> before = lockedFlags();
		// Fixed nodes start out locked, so locking them changes nothing. Unlocking them must
		// change nothing either.
		recordOperation(l, fixedNodes, LockSelected);
		EXPECT_EQ(lockedFlags(), before) << page;
		recordOperation(l, fixedNodes, UnlockSelected);
		EXPECT_EQ(lockedFlags(), before) << page;

		recordOperation(l, inner, LockSelected);
		for (int i = 0; i < l.count(); ++i)
			EXPECT_TRUE(l.isLocked(i)) << page << " " << i;
		// The selection includes the fixed nodes on purpose: a mixed selection frees the inner
		// ones and passes over the rest.
		recordOperation(l, setOf(sorted(allBut(l.count(), -1))), UnlockSelected);
		for (int i = 0; i < l.count(); ++i)
			EXPECT_EQ(l.isLocked(i), l.isFixed(i)) << page << " " << i;
	}
	// The grid operations touch only their layer.
	EXPECT_EQ(p->cl_grid[0][7].locked, 0);
}

TEST(WarperLattice, ResetSelectedUnpinsAndTheReSolveInterpolatesBetweenPinnedNeighbours)
{
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	// Spoke 0: rings 0, 1, 2 are nodes 0, 6, 12.
	ASSERT_TRUE(web.setNode(0, 0.30, 0.10));
	ASSERT_TRUE(web.setNode(12, 0.30, 0.50));
	ASSERT_TRUE(web.setNode(6, -0.20, -0.20));
	p->mesh[6].luma = 2.5f;
	p->mesh[6].radius = 0.9f;
	// Node 6 lies half way between (0.30, 0.10) and (0.30, 0.50) and lands on (0.30, 0.30), not on
	// its rest position. Its luma returns to 1 while its radius is left as it was.
	recordOperation(web, {6}, ResetSelected);
	EXPECT_FALSE(web.isLocked(6));
	EXPECT_NEAR(web.position(6).x(), 0.30, 1e-6);
	EXPECT_NEAR(web.position(6).y(), 0.30, 1e-6);
	EXPECT_FLOAT_EQ(p->mesh[6].luma, 1.f);
	EXPECT_FLOAT_EQ(p->mesh[6].radius, 0.9f);

	// A node with no pinned neighbours in its layer goes home; a fixed one stays pinned.
	auto q = resetGrade();
	const Lattice grid{q.get(), GridPage, 0};
	ASSERT_TRUE(grid.setNode(8, 0.9, 0.9));
	// Fixed means that a node cannot be unlocked, not that it cannot be moved. The corner accepts
	// a new position here and the reset has to bring it back.
	ASSERT_TRUE(grid.setNode(0, 0.1, 0.2));
	recordOperation(grid, {8, 0}, ResetSelected);
	EXPECT_TRUE(grid.isLocked(0));
	EXPECT_FALSE(grid.isLocked(8));
	for (int i : {0, 8}) {
		EXPECT_NEAR(grid.position(i).x(), grid.rest(i).x(), 1e-6) << i;
		EXPECT_NEAR(grid.position(i).y(), grid.rest(i).y(), 1e-6) << i;
	}
}

TEST(WarperLattice, ValueRowsWriteOneComponentOfEverySelectedNode)
{
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	const Lattice grid{p.get(), GridPage, 1};

	const auto before = *p;
	// Three calls that must write nothing and pin nothing: two with an empty selection and one for
	// a component the grid lacks.
	setComponent(web, {}, 0, 90.0);
	setComponent(grid, {}, 1, 0.3);
	setComponent(grid, {7, 8}, 2, 0.3); // the grid has no luma row
	EXPECT_TRUE(sameRecord(before, *p));

	// Writing one component leaves the other where it was and pins the node. The same node in
	// layer 0 must not follow.
	setComponent(grid, {7, 8}, 0, 0.45);
	for (int i : {7, 8}) {
		EXPECT_FLOAT_EQ(p->cl_grid[1][i].x, 0.45f) << i;
		EXPECT_FLOAT_EQ(p->cl_grid[1][i].y, static_cast<float>(grid.rest(i).y())) << i;
		EXPECT_TRUE(grid.isLocked(i));
	}
	EXPECT_FLOAT_EQ(p->cl_grid[0][7].x, before.cl_grid[0][7].x);
	setComponent(grid, {7}, 1, 1.7); // clamped by the layer
	EXPECT_FLOAT_EQ(p->cl_grid[1][7].y, 1.f);

	// Node 8 is spoke 2, ring 1.
	const double r0 = std::hypot(web.position(8).x(), web.position(8).y());
	// On the web, components 0 and 1 are hue in degrees and distance from the centre. Setting one
	// turns or stretches the node about the centre and has to preserve the other, which the checks
	// after each call confirm.
	setComponent(web, {8}, 0, 200.0);
	EXPECT_NEAR(hueDegrees(web.position(8)), 200.0, 1e-3);
	EXPECT_NEAR(std::hypot(web.position(8).x(), web.position(8).y()), r0, 1e-6);
	setComponent(web, {8}, 1, 0.25);
	EXPECT_NEAR(std::hypot(web.position(8).x(), web.position(8).y()), 0.25, 1e-6);
	EXPECT_NEAR(hueDegrees(web.position(8)), 200.0, 1e-3);
	setComponent(web, {8}, 2, 2.5);
	EXPECT_FLOAT_EQ(p->mesh[8].luma, 2.5f);
	EXPECT_NEAR(hueDegrees(web.position(8)), 200.0, 1e-3);
	setComponent(web, {9}, 2, 1e300); // beyond float: held to the luma range
	EXPECT_FLOAT_EQ(p->mesh[9].luma, 4.f);
	EXPECT_TRUE(web.isLocked(8));
	// rowValues answers in the units setComponent takes, so the three values written above come
	// back.
	const auto rows = rowValues(web, 8);
	EXPECT_NEAR(rows[0], 200.0, 1e-3);
	EXPECT_NEAR(rows[1], 0.25, 1e-6);
	EXPECT_DOUBLE_EQ(rows[2], 2.5);
}

TEST(WarperLattice, SoftenKeepsEightyPercentOfTheOffsetTakenTheShortWay)
{
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	// Node 6: spoke 0 (rest hue 0), ring 1. Turned 350 degrees past rest.
	const double r = std::hypot(web.rest(6).x(), web.rest(6).y());
	const double a = 350.0 * kPi / 180.0;
	// The stored position does not say which way the node was turned. 350 degrees is read as 10
	// degrees short of rest, and 80 percent of that gives -8, or 352. Taken the long way it would
	// end at 280.
	ASSERT_TRUE(web.setNode(6, std::cos(a) * r, std::sin(a) * r));
	soften(web, {6}, 0, false);
	EXPECT_NEAR(hueDegrees(web.position(6)), 352.0, 1e-3);
	// With the last argument true the component goes all the way home instead of keeping 80
	// percent. The radius was never changed, so the whole position is back at rest.
	soften(web, {6}, 0, true);
	EXPECT_NEAR(web.position(6).x(), web.rest(6).x(), 1e-6);
	EXPECT_NEAR(web.position(6).y(), web.rest(6).y(), 1e-6);

	setComponent(web, {6}, 1, 0.5);
	setComponent(web, {6}, 2, 3.0);
	soften(web, {6}, 1, false);
	// Ring 1 rests at radius 2/6, so 0.5 becomes 0.3333 + 0.1667 * 0.8 = 0.4667. Luma rests at 1,
	// so the 3.0 below becomes 2.6.
	EXPECT_NEAR(std::hypot(web.position(6).x(), web.position(6).y()), r + (0.5 - r) * 0.8, 1e-6);
	soften(web, {6}, 2, false);
	EXPECT_FLOAT_EQ(p->mesh[6].luma, 1.f + 2.f * 0.8f);
	soften(web, {6}, 2, true);
	EXPECT_FLOAT_EQ(p->mesh[6].luma, 1.f);

	const Lattice grid{p.get(), GridPage, 0};
	// Node 14 is column 2, row 2 and rests at (0.4, 0.4). Softening component 1 takes y from 0.1
	// to 0.4 - 0.3 * 0.8 = 0.16 and leaves x at 0.9.
	ASSERT_TRUE(grid.setNode(14, 0.9, 0.1));
	const QPointF home = grid.rest(14);
	soften(grid, {14}, 1, false);
	EXPECT_NEAR(grid.position(14).y(), home.y() + (0.1 - home.y()) * 0.8, 1e-6);
	EXPECT_NEAR(grid.position(14).x(), 0.9, 1e-6);
	soften(grid, {14}, 0, true);
	EXPECT_NEAR(grid.position(14).x(), home.x(), 1e-6);
	const auto before = *p;
	soften(grid, {14}, 2, false);
	EXPECT_TRUE(sameRecord(before, *p));
}

TEST(WarperLattice, DensityChanges)
{
	// With first set, count is the new number of spokes or columns, otherwise of rings or rows. A
	// linked page gives both the same count. The link drops when the other count cannot follow: 12
	// x 12 linked with 24 spokes becomes 24 x 12 unlinked, since rings do not accept 24.
	struct Case {
		const char *name;
		int page;
		int hue, sat; // web counts, or grid columns and rows
		bool link;
		int count;
		bool first;
		bool accepted;
		int expectedHue, expectedSat;
		bool expectedLink;
	} cases[] = {
		{"web spokes 24 drops the link", WebPage, 12, 12, true, 24, true, true, 24, 12, false},
		{"web rings 24 ignored", WebPage, 24, 24, false, 24, false, false, 24, 24, false},
		{"web linked rings", WebPage, 12, 12, true, 8, false, true, 8, 8, true},
		{"web unlinked spokes", WebPage, 12, 8, false, 16, true, true, 16, 8, false},
		{"web odd count ignored", WebPage, 6, 6, true, 7, true, false, 6, 6, true},
		{"legacy rings: new spokes refused", WebPage, 12, 4, true, 8, true, true, 12, 4, false},
		{"legacy rings resampled", WebPage, 12, 4, false, 8, false, true, 12, 8, false},
		{"legacy rings resampled, linked", WebPage, 12, 4, true, 6, false, true, 6, 6, true},
		{"grid linked columns", GridPage, 6, 6, true, 8, true, true, 8, 8, true},
		{"grid unlinked rows", GridPage, 6, 6, false, 12, false, true, 6, 12, false},
		{"grid refused count", GridPage, 6, 6, false, 5, true, true, 6, 6, false},
	};
	for (const Case &c : cases) {
		auto p = resetGrade();
		if (c.page == WebPage) {
			// The counts are written directly so that a case can start from 4 rings, and the nodes
			// are then laid out to match them. Resampling reads those nodes, so the two have to
			// agree.
			p->mesh_hue = c.hue;
			p->mesh_sat = c.sat;
			p->mesh_link = c.link;
			grade08_mesh_rest_nodes(p.get());
		} else {
			p->cl_cols = c.hue;
			p->cl_rows = c.sat;
			p->cl_link = c.link;
			grade08_cl_reset(p.get());
		}
		// The answer depends on page, count and direction only, not on the record. For the web
		// with 4 rings it is therefore yes for 8 spokes, although applying it leaves 12 x 4 and
		// only drops the link.
		EXPECT_EQ(resolutionAccepted(c.page, c.count, c.first), c.accepted) << c.name;
		if (!c.accepted)
			continue;
		applyResolution(p.get(), c.page, c.count, c.first);
		if (c.page == WebPage) {
			EXPECT_EQ(p->mesh_hue, c.expectedHue) << c.name;
			EXPECT_EQ(p->mesh_sat, c.expectedSat) << c.name;
			EXPECT_EQ(p->mesh_link != 0, c.expectedLink) << c.name;
		} else {
			EXPECT_EQ(p->cl_cols, c.expectedHue) << c.name;
			EXPECT_EQ(p->cl_rows, c.expectedSat) << c.name;
			EXPECT_EQ(p->cl_link != 0, c.expectedLink) << c.name;
		}
	}

	// A bent web is resampled, not reset.
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	ASSERT_TRUE(web.setNode(14, 0.1, 0.1));
	applyResolution(p.get(), WebPage, 12, true);
	ASSERT_EQ(grade08_mesh_node_count(p.get()), 144);
	// A reset would put every node at rest, so one node more than 1e-3 away is enough to show that
	// the bend was carried over.
	bool bent = false;
	for (int i = 0; i < web.count(); ++i)
		bent = bent ||
		       std::hypot(web.position(i).x() - web.rest(i).x(), web.position(i).y() - web.rest(i).y()) > 1e-3;
	EXPECT_TRUE(bent);
}

TEST(WarperLattice, AutoLockLocksTheNodesExactlyTheDistanceAway)
{
	// A node is locked if it lies at the distance from any selected node. With 7 and 8 selected
	// and distance 1, each is one step from the other, so both get locked too. On the web, 3 of 6
	// spokes away is the same spoke in both directions.
	struct Case {
		const char *name;
		int page;
		std::vector<int> selection;
		int scope, distance;
		std::vector<int> expected; // locked afterwards, fixed nodes left out
	} cases[] = {
		// Grid 6 x 6: node 14 is column 2, row 2.
		{"grid around 1", GridPage, {14}, AroundScope, 1, {7, 8, 9, 13, 15, 19, 20, 21}},
		{"grid columns 2 away", GridPage, {14}, ColumnScope, 2, {4, 6, 10, 12, 16, 18, 22, 24, 28, 34}},
		{"grid row 1", GridPage, {14}, RowScope, 1, {6, 7, 8, 9, 10, 11, 18, 19, 20, 21, 22, 23}},
		// Web 6 x 6: node 12 is spoke 0, ring 2; spokes wrap.
		{"web around 1", WebPage, {12}, AroundScope, 1, {6, 7, 11, 13, 17, 18, 19, 23}},
		{"web spokes 1", WebPage, {12}, ColumnScope, 1, {1, 5, 7, 11, 13, 17, 19, 23, 25, 29}},
		{"web spokes 3", WebPage, {12}, ColumnScope, 3, {3, 9, 15, 21, 27}},
		{"two selected, around 1", GridPage, {7, 8}, AroundScope, 1, {1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}},
		{"no distance", GridPage, {14}, AroundScope, 0, {}},
	};
	for (const Case &c : cases) {
		auto p = resetGrade();
		const Lattice l{p.get(), c.page, 0};
		// Positions are compared exactly, without a tolerance, because locking must not move a
		// node even by rounding.
		std::vector<QPointF> positions;
		for (int i = 0; i < l.count(); ++i)
			positions.push_back(l.position(i));
		autoLock(l, setOf(c.selection), c.scope, c.distance);
		std::vector<int> locked;
		for (int i = 0; i < l.count(); ++i) {
			if (l.isLocked(i) && !l.isFixed(i))
				locked.push_back(i);
			// Flags only: nothing is re-solved.
			EXPECT_EQ(l.position(i), positions[static_cast<size_t>(i)]) << c.name << " " << i;
		}
		EXPECT_EQ(locked, c.expected) << c.name;
	}

	// Nothing is ever unlocked.
	auto p = resetGrade();
	const Lattice grid{p.get(), GridPage, 0};
	// The selected node is at distance 0, so it is not among those to lock, and its existing lock
	// has to survive.
	grid.setLocked(14, true);
	autoLock(grid, {14}, AroundScope, 1);
	EXPECT_TRUE(grid.isLocked(14));
}

TEST(WarperLattice, PrimaryNodeAndRowValues)
{
	auto p = resetGrade();
	const Lattice web{p.get(), WebPage, 0};
	// Indices outside the lattice are ignored and the lowest remaining one wins, so {-1, 30, 7,
	// 500} gives 7. With none left the answer is -1.
	EXPECT_EQ(primaryNode(web, {}), -1);
	EXPECT_EQ(primaryNode(web, {-1, 36, 500}), -1);
	EXPECT_EQ(primaryNode(web, {-1, 30, 7, 500}), 7);

	// Spoke 3 of 6 lies at 180 degrees; every hue shown is within 0..360.
	EXPECT_NEAR(rowValues(web, 3)[0], 180.0, 1e-3);
	for (int i = 0; i < web.count(); ++i) {
		const auto rows = rowValues(web, i);
		EXPECT_GE(rows[0], 0.0) << i;
		EXPECT_LT(rows[0], 360.0) << i;
		// Ring 0 rests at radius 1/6 and not at the centre, so every web node has a defined hue.
		EXPECT_NEAR(rows[1], (web.row(i) + 1) / 6.0, 1e-6) << i;
	}
	const Lattice grid{p.get(), GridPage, 1};
	const auto rows = rowValues(grid, 7);
	// Node 7 is column 1, row 1 of 6 x 6, which rests at 1/5 on both axes. The third value is 1
	// for a grid node, which has no luma to show.
	EXPECT_NEAR(rows[0], 0.2, 1e-6);
	EXPECT_NEAR(rows[1], 0.2, 1e-6);
	EXPECT_DOUBLE_EQ(rows[2], 1.0);
}
