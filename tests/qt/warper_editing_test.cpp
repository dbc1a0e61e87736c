// The web page's canvas editing and node operations, driven through the
// canvas and the page's own entry points.
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_tool.h"
#include "tests/support/grade08_sample_grades.h"
#include "tests/support/qt_input.h"
#include "tests/support/tool_recorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct WarperEditing : ToolPageFixture<Warper, createWarperTool08> {
	void SetUp() override { showTool(QSize(1000, 760)); }

	QWidget *canvas() const { return reinterpret_cast<QWidget *>(page->canvas); }
	// Where node i of the shown page (grid layer g) is drawn.
	QPointF at(int i, int g = -1) const
	{
		const QPointF n = page->nodePosition(i, g);
		return page->nodeToScreen(n.x(), n.y(), g < 0 ? page->grid : g);
	}
	// A canvas point far from every node of the web.
	QPointF emptyWebPoint() const { return page->plotRect(0).topLeft() + QPointF(3, 3); }
	std::vector<int> selected() const
	{
		std::vector<int> v(page->selection.begin(), page->selection.end());
		std::sort(v.begin(), v.end());
		return v;
	}
	void showGrids()
	{
		testinput::choose(page->pageCombo, 1);
		rec.take();
	}
	void setToolMode(int mode) { testinput::choose(page->modeCombo, mode); }
	void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
	{
		QTest::keyClick(canvas(), static_cast<Qt::Key>(k), modifiers);
	}
};

using grade08_samples::sameRecord;

} // namespace

TEST_F(WarperEditing, ClicksAndBoxesSelectWithoutATransaction)
{
	// Web 6 x 6: nodes 8 and 9 are spokes 2 and 3 of ring 1.
	testinput::press(canvas(), at(8), Qt::LeftButton, Qt::ControlModifier);
	testinput::release(canvas(), at(8));
	testinput::press(canvas(), at(9), Qt::LeftButton, Qt::ControlModifier);
	testinput::release(canvas(), at(9));
	EXPECT_EQ(selected(), (std::vector<int>{8, 9}));
	testinput::press(canvas(), at(8), Qt::LeftButton, Qt::ControlModifier);
	testinput::release(canvas(), at(8));
	EXPECT_EQ(selected(), (std::vector<int>{9}));

	// Ctrl+box adds to the selection, a plain box replaces it.
	const QRectF plot = page->plotRect(0);
	const QPointF c = plot.center();
	const QPointF node0 = at(0);
	const QPointF corner = c + (node0 - c) * 1.5;
	testinput::press(canvas(), corner, Qt::LeftButton, Qt::ControlModifier);
	testinput::move(canvas(), c);
	EXPECT_EQ(page->dragMode, Warper::DragBox);
	testinput::release(canvas(), c);
	EXPECT_TRUE(page->selection.contains(0));
	EXPECT_TRUE(page->selection.contains(9));
	testinput::drag(canvas(), corner, c);
	EXPECT_TRUE(page->selection.contains(0));
	EXPECT_FALSE(page->selection.contains(9));
	EXPECT_EQ(page->dragMode, Warper::DragNone);
	EXPECT_TRUE(rec.take().empty());

	// Esc during a box, with or without Ctrl, restores the selection of the
	// press; without a drag it does nothing.
	page->selection = {9};
	testinput::press(canvas(), corner, Qt::LeftButton, Qt::ControlModifier);
	testinput::move(canvas(), c);
	EXPECT_TRUE(page->selection.contains(0));
	key(Qt::Key_Escape);
	EXPECT_EQ(selected(), (std::vector<int>{9}));
	testinput::press(canvas(), corner);
	testinput::move(canvas(), c);
	EXPECT_FALSE(page->selection.contains(9));
	key(Qt::Key_Escape);
	EXPECT_EQ(selected(), (std::vector<int>{9}));
	EXPECT_EQ(page->dragMode, Warper::DragNone);
	key(Qt::Key_Escape);
	EXPECT_EQ(selected(), (std::vector<int>{9}));
	EXPECT_TRUE(rec.take().empty());
}

TEST_F(WarperEditing, DraggingASelectedNodeMovesTheWholeSelectionFromThePress)
{
	page->selection = {8, 33}; // 33 lies on the fixed outer ring
	params->mesh[8].locked = 1;
	const QPointF from = at(8);
	const QPointF p8 = page->nodePosition(8), p33 = page->nodePosition(33);
	testinput::press(canvas(), from);
	EXPECT_EQ(page->dragMode, Warper::DragNodes);
	testinput::move(canvas(), from + QPointF(40, 25));
	// Neither a right press nor Delete during the drag touches its transaction.
	testinput::press(canvas(), at(14), Qt::RightButton);
	key(Qt::Key_Delete);
	testinput::move(canvas(), from + QPointF(10, 5));
	const auto a = page->screenToNode(from, 0), b = page->screenToNode(from + QPointF(10, 5), 0);
	EXPECT_NEAR(page->nodePosition(8).x(), p8.x() + b.first - a.first, 1e-5);
	EXPECT_NEAR(page->nodePosition(8).y(), p8.y() + b.second - a.second, 1e-5);
	EXPECT_NE(page->nodePosition(33), p33);
	testinput::release(canvas(), from + QPointF(10, 5));
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "end"}));
	EXPECT_EQ(selected(), (std::vector<int>{8, 33}));
	EXPECT_TRUE(page->isLocked(8));
	EXPECT_TRUE(page->isLocked(33));

	// Esc during a drag puts the record back as it was at the press.
	const auto before = *params;
	testinput::press(canvas(), at(8));
	testinput::move(canvas(), at(8) + QPointF(-30, 0));
	key(Qt::Key_Escape);
	EXPECT_TRUE(sameRecord(before, *params));
	EXPECT_EQ(page->dragMode, Warper::DragNone);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "end"}));
}

TEST_F(WarperEditing, AMoveWithoutTheButtonEndsADragThatLostTheMouse)
{
	page->selection = {8};
	const auto before = *params;
	testinput::press(canvas(), at(8));
	testinput::move(canvas(), at(8) + QPointF(20, 0));
	EXPECT_FALSE(sameRecord(before, *params));
	testinput::move(canvas(), at(8) + QPointF(30, 0), Qt::NoButton);
	EXPECT_EQ(page->dragMode, Warper::DragNone);
	EXPECT_TRUE(sameRecord(before, *params));
}

TEST_F(WarperEditing, RightClickAndShiftClick)
{
	const Warper &w = *page;
	params->mesh[14].radius = 0.8f;
	ASSERT_TRUE(grade08_mesh_set_node(params.get(), 14, -0.069f, 0.394f));
	params->mesh[14].luma = 2.f;
	page->sync();
	rec.take();
	testinput::press(canvas(), at(14), Qt::RightButton);
	testinput::release(canvas(), at(14), Qt::RightButton);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	const QPointF home = w.restPosition(14);
	EXPECT_NEAR(w.nodePosition(14).x(), home.x(), 1e-6);
	EXPECT_NEAR(w.nodePosition(14).y(), home.y(), 1e-6);
	EXPECT_FLOAT_EQ(params->mesh[14].luma, 1.f);
	EXPECT_FLOAT_EQ(params->mesh[14].radius, 0.8f);
	EXPECT_FALSE(w.isLocked(14));
	EXPECT_EQ(page->dragMode, Warper::DragNone);

	// Shift toggles the lock of a node in every tool mode; a fixed node stays locked.
	for (int mode : {0, 3}) {
		setToolMode(mode);
		testinput::press(canvas(), at(14), Qt::LeftButton, Qt::ShiftModifier);
		testinput::release(canvas(), at(14));
		EXPECT_TRUE(w.isLocked(14)) << mode;
		testinput::press(canvas(), at(14), Qt::LeftButton, Qt::ShiftModifier);
		testinput::release(canvas(), at(14));
		EXPECT_FALSE(w.isLocked(14)) << mode;
		testinput::press(canvas(), at(33), Qt::LeftButton, Qt::ShiftModifier);
		testinput::release(canvas(), at(33));
		EXPECT_TRUE(w.isLocked(33)) << mode;
		EXPECT_EQ(page->dragMode, Warper::DragNone);
	}
}

TEST_F(WarperEditing, LockPaintingFollowsTheFirstNode)
{
	setToolMode(2);
	// Ring 2 is nodes 12..17. Starting on a locked node unlocks what the stroke crosses.
	params->mesh[12].locked = 1;
	params->mesh[13].locked = 1;
	rec.take();
	testinput::press(canvas(), at(12));
	testinput::move(canvas(), at(12) + QPointF(1, 0));
	testinput::move(canvas(), at(13));
	testinput::move(canvas(), at(13) + QPointF(0, 1));
	testinput::move(canvas(), at(33));
	testinput::release(canvas(), at(33));
	EXPECT_FALSE(page->isLocked(12));
	EXPECT_FALSE(page->isLocked(13));
	EXPECT_TRUE(page->isLocked(33));
	const Events events = rec.take();
	EXPECT_EQ(events.front(), "begin");
	EXPECT_EQ(events.back(), "end");
	// One change per node the stroke unlocked, however often it passed over it.
	EXPECT_EQ(std::count(events.begin(), events.end(), "changed"), 2);

	// From empty space it locks.
	testinput::press(canvas(), emptyWebPoint());
	testinput::move(canvas(), at(15));
	testinput::release(canvas(), at(15));
	EXPECT_TRUE(page->isLocked(15));
}

TEST_F(WarperEditing, PullPinsEveryUnlockedNodeFromTheFirstMove)
{
	setToolMode(3);
	params->mesh[7].locked = 1;
	const auto before = *params;
	const QPointF from = at(8);
	testinput::press(canvas(), from);
	EXPECT_EQ(page->dragMode, Warper::DragPull);
	testinput::move(canvas(), from);
	for (int i = 0; i < 36; ++i) {
		EXPECT_TRUE(page->isLocked(i)) << i;
		EXPECT_NEAR(page->nodePosition(i).x(), before.mesh[i].x, 1e-6) << i;
		EXPECT_NEAR(page->nodePosition(i).y(), before.mesh[i].y, 1e-6) << i;
	}
	testinput::move(canvas(), from + QPointF(0, 60));
	testinput::release(canvas(), from + QPointF(0, 60));
	EXPECT_NEAR(page->nodePosition(7).x(), before.mesh[7].x, 1e-6);
	EXPECT_NE(page->nodePosition(14), QPointF(before.mesh[14].x, before.mesh[14].y));
}

TEST_F(WarperEditing, APressInTheOtherGridSwitchesLayersFirst)
{
	showGrids();
	page->selection = {7, 8};
	ASSERT_EQ(page->grid, 0);
	testinput::press(canvas(), at(14, 1));
	testinput::release(canvas(), at(14, 1));
	EXPECT_EQ(page->grid, 1);
	EXPECT_EQ(page->gridCombo->currentIndex(), 1);
	EXPECT_EQ(selected(), (std::vector<int>{14}));
	// A press in the gap between the grids does nothing.
	const QPointF gap((page->plotRect(0).right() + page->plotRect(1).left()) / 2, page->plotRect(0).center().y());
	testinput::press(canvas(), gap);
	testinput::release(canvas(), gap);
	EXPECT_EQ(selected(), (std::vector<int>{14}));
	EXPECT_EQ(page->grid, 1);

	// The node drag works on the edited layer only.
	const auto layer0 = std::vector<grade08_grid_node>(params->cl_grid[0], params->cl_grid[0] + 36);
	testinput::drag(canvas(), at(14, 1), at(14, 1) + QPointF(12, -8));
	EXPECT_TRUE(std::equal(layer0.begin(), layer0.end(), params->cl_grid[0],
			       [](const auto &a, const auto &b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
	EXPECT_TRUE(page->isLocked(14));
}

TEST_F(WarperEditing, KeysAndAutoLock)
{
	key(Qt::Key_A, Qt::ControlModifier);
	EXPECT_EQ(page->selection.size(), 36);
	key(Qt::Key_A, Qt::ControlModifier);
	EXPECT_TRUE(page->selection.isEmpty());
	EXPECT_TRUE(rec.take().empty());
	// Other keys go on to the parent, also during a drag.
	for (bool dragging : {false, true}) {
		if (dragging)
			testinput::press(canvas(), emptyWebPoint());
		QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
		QApplication::sendEvent(canvas(), &other);
		EXPECT_FALSE(other.isAccepted()) << dragging;
	}
	testinput::release(canvas(), emptyWebPoint());

	ASSERT_TRUE(grade08_mesh_set_node(params.get(), 14, 0.1f, 0.1f));
	page->selection = {14};
	key(Qt::Key_Delete);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FALSE(page->isLocked(14));
	EXPECT_NEAR(page->nodePosition(14).x(), page->restPosition(14).x(), 1e-6);

	// Auto-lock "四周", "1 个点": the eight nodes around a dragged node, spokes wrapping.
	page->autoLockBox->setChecked(true);
	page->autoLockCountCombo->setCurrentIndex(0);
	page->autoLockDirectionCombo->setCurrentIndex(0);
	page->selection.clear();
	testinput::drag(canvas(), at(12), at(12) + QPointF(5, 5));
	std::vector<int> locked;
	for (int i = 0; i < 30; ++i)
		if (page->isLocked(i))
			locked.push_back(i);
	EXPECT_EQ(locked, (std::vector<int>{6, 7, 11, 12, 13, 17, 18, 19, 23}));
}

TEST_F(WarperEditing, NodeOperationsRunOneTransactionOrNone)
{
	page->selection = {8};
	page->modify(0);
	EXPECT_EQ(selected(), (std::vector<int>{2, 7, 8, 9, 14}));
	EXPECT_TRUE(rec.take().empty());
	page->modify(3);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_TRUE(page->isLocked(9));
	page->modify(8);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FALSE(page->isLocked(9));

	page->syncing = true;
	const auto before = *params;
	page->modify(3);
	page->soften(0, true);
	page->resolution(12, true);
	page->syncing = false;
	EXPECT_TRUE(sameRecord(before, *params));
	EXPECT_TRUE(rec.take().empty());

	page->soften(1, false);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	page->resolution(24, false); // not a ring count of the web
	EXPECT_TRUE(rec.take().empty());
	page->resolution(12, true);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_EQ(params->mesh_hue, 12);
	EXPECT_EQ(params->mesh_sat, 12);
	EXPECT_TRUE(page->selection.isEmpty());
}

// A value row changed (as the wheel does over it) or an eyedropper pick while a
// node is dragged ends the drag first: the change is an edit of its own, and a
// later move of the gesture no longer puts the record of the press back over it.
TEST_F(WarperEditing, OtherChangesDuringANodeDragEndItFirst)
{
	const float orange[3] = {0.8f, 0.5f, 0.2f};
	struct Case {
		const char *name;
		std::function<void()> change;
		Events events;
	};
	const Case cases[] = {
		{"value row",
		 [this] { page->componentRows[2].spin->setValue(2.5); },
		 {"end", "begin", "changed", "end"}},
		{"eyedropper",
		 [&] { EXPECT_TRUE(pickWarperColor08(page, orange)); },
		 {"end", "begin", "changed", "end", "status"}},
	};
	for (const Case &c : cases) {
		grade08_params_reset(params.get());
		resetWarperTool08(page);
		rec.take();
		testinput::press(canvas(), at(14));
		testinput::move(canvas(), at(14) + QPointF(-25, 10));
		EXPECT_EQ(rec.take(), (Events{"begin", "changed"})) << c.name;
		c.change();
		EXPECT_EQ(rec.take(), c.events) << c.name;
		EXPECT_EQ(page->dragMode, 0) << c.name;
		const grade08_params changed = *params;
		testinput::move(canvas(), at(14) + QPointF(-60, 30));
		testinput::release(canvas(), at(14) + QPointF(-60, 30));
		EXPECT_TRUE(rec.take().empty()) << c.name;
		EXPECT_TRUE(sameRecord(*params, changed)) << c.name;
	}
}

TEST_F(WarperEditing, PaintSelectionPushAndTheValueRowsDuringADrag)
{
	// Paint selection gathers the nodes the stroke crosses; Esc restores the selection of the press.
	setToolMode(1);
	page->selection = {30};
	testinput::press(canvas(), at(8));
	testinput::move(canvas(), at(9));
	testinput::move(canvas(), at(10));
	EXPECT_EQ(selected(), (std::vector<int>{8, 9, 10, 30}));
	key(Qt::Key_Escape);
	EXPECT_EQ(selected(), (std::vector<int>{30}));
	testinput::press(canvas(), at(8));
	testinput::move(canvas(), at(9));
	testinput::release(canvas(), at(9));
	EXPECT_EQ(selected(), (std::vector<int>{8, 9, 30}));
	EXPECT_TRUE(rec.take().empty());

	// The rows show the lowest selected node while it is dragged.
	setToolMode(0);
	page->selection = {14, 20};
	testinput::press(canvas(), at(14));
	testinput::move(canvas(), at(14) + QPointF(-25, 10));
	const QPointF p = page->nodePosition(14);
	double hue = std::atan2(p.y(), p.x()) / (2.0 * 3.14159265358979323846);
	hue = (hue - std::floor(hue)) * 360.0;
	EXPECT_NEAR(page->componentRows[0].spin->value(), hue, 1e-3);
	EXPECT_NEAR(page->componentRows[1].spin->value(), std::hypot(p.x(), p.y()), 1e-3);
	testinput::release(canvas(), at(14) + QPointF(-25, 10));
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));

	// Push drives the nodes near the press away from it.
	setToolMode(4);
	const QPointF from = at(8);
	const auto a = page->screenToNode(from, 0);
	auto distanceFromPress = [&](int i) {
		const QPointF n = page->nodePosition(i);
		return std::hypot(n.x() - a.first, n.y() - a.second);
	};
	const double before9 = distanceFromPress(9);
	testinput::drag(canvas(), from, from + QPointF(0, 40));
	EXPECT_GT(distanceFromPress(9), before9);

	// A grid value row writes that component of the selection on the edited layer.
	showGrids();
	page->selection = {14};
	page->sync();
	page->componentRows[0].spin->setValue(0.7);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FLOAT_EQ(params->cl_grid[0][14].x, 0.7f);
	EXPECT_FLOAT_EQ(params->cl_grid[0][14].y, 0.4f);
	EXPECT_EQ(params->cl_grid[1][14].x, 0.4f);
}
