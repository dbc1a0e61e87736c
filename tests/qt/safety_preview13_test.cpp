/*
 * Drives a shape editing canvas with synthetic mouse, key and focus events, then checks what it
 * tells its owner and what state it keeps. A press picks the action from the tool and from what
 * lies under the pointer, moves change the shapes live, and a finished move or resize ends in
 * shapesEdited or, if nothing changed, commitRequested. Canvas writes these calls as strings into
 * one log, so a test checks both the calls and their order. Where a test goes on with moved
 * shapes, it assigns them back first, playing the owner.
 */
#include "editors/safety_preview13.h"

#include "tests/support/qt_input.h"

#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// A 600 x 300 canvas over a 1200 x 600 frame: the picture fills the widget,
// so a widget point (x, y) is the normalised point (x / 600, y / 300).
struct Canvas {
	// The lambdas hold this, so a Canvas must stay at its address while w can call back.
	// shapesChanging is kept out of the log, so the log does not depend on how many move events a
	// drag sends.
	Canvas()
	{
		w.resize(600, 300);
		w.frame = QImage(1200, 600, QImage::Format_RGBX8888);
		w.frame.fill(Qt::black);
		w.displayImage = w.frame;
		w.editable = true;
		w.created = [this](int kind, QRectF bounds, QJsonArray nodes) {
			log.push_back("created:" + std::to_string(kind));
			createdBounds = bounds;
			createdNodes = nodes;
		};
		w.shapesEdited = [this](std::vector<Shape13> s) {
			log.push_back("edited");
			edited = s;
		};
		w.shapesChanging = [this](std::vector<Shape13> s) {
			++changing;
			live = s;
		};
		w.commitRequested = [this] {
			log.push_back("commit");
		};
		w.selectionChanged = [this](std::vector<int> ids) {
			std::string s = "selection:";
			for (size_t i = 0; i < ids.size(); ++i)
				s += (i ? "," : "") + std::to_string(ids[i]);
			log.push_back(s);
		};
		w.deleteRequested = [this] {
			log.push_back("delete");
		};
	}

	static QPointF at(double x, double y) { return QPointF(600 * x, 300 * y); }
	static QPoint pt(double x, double y) { return at(x, y).toPoint(); }
	void click(double x, double y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
	{
		QTest::mouseClick(&w, b, m, pt(x, y));
	}

	SafetyPreview13 w;
	std::vector<std::string> log;
	QRectF createdBounds;
	QJsonArray createdNodes;
	std::vector<Shape13> edited, live;
	int changing = 0;
};

Shape13 box(int id, QRectF r, int purpose = 1)
{
	Shape13 s;
	s.id = id;
	s.rect = r;
	s.purpose = purpose;
	return s;
}

// Point 0 of a node is the anchor, 1 the incoming and 2 the outgoing control point, here mirrored
// about the anchor. A zero handle puts all three together and gives straight sides. rect is
// derived from the finished path, so it comes last.
Shape13 pen(int id, std::initializer_list<QPointF> anchors, QPointF handle = QPointF())
{
	Shape13 s;
	s.id = id;
	s.shape = 2;
	for (const QPointF &a : anchors) {
		QJsonObject node = makePathNode(a);
		setPathNodePoint(node, a - handle, 1);
		setPathNodePoint(node, a + handle, 2);
		s.path.append(node);
	}
	s.rect = shapeBounds(s);
	return s;
}

void expectRect(const QRectF &actual, const QRectF &expected)
{
	EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
	EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
	EXPECT_NEAR(actual.width(), expected.width(), 1e-12);
	EXPECT_NEAR(actual.height(), expected.height(), 1e-12);
}

using Log = std::vector<std::string>;

} // namespace

// A path needs three nodes before it can be closed, by a click near the first node or a right
// click. A right click on two nodes, or on a flat path, drops the nodes without a callback. The
// closing click does not become a node.
TEST(SafetyPreview13, PenPathByClicks)
{
	struct Click {
		QPoint pos;
		Qt::MouseButton button;
	};
	const Qt::MouseButton L = Qt::LeftButton, R = Qt::RightButton;
	struct Row {
		const char *name;
		double hostScale; // > 0: the canvas is driven through a host overlay of this scale
		std::vector<Click> clicks;
		Log log;
		int penNodesLeft;
	};
	const Row rows[] = {
		{"three nodes, closed near the first",
		 0,
		 {{{120, 60}, L}, {{480, 60}, L}, {{300, 240}, L}, {{125, 64}, L}},
		 {"created:2"},
		 0},
		{"three nodes, closed by right click",
		 0,
		 {{{120, 60}, L}, {{480, 60}, L}, {{300, 240}, L}, {{10, 10}, R}},
		 {"created:2"},
		 0},
		{"two nodes and a right click", 0, {{{120, 60}, L}, {{480, 60}, L}, {{300, 240}, R}}, {}, 0},
		{"two nodes: a click near the first adds a third",
		 0,
		 {{{120, 60}, L}, {{480, 60}, L}, {{125, 64}, L}},
		 {},
		 3},
		{"flat path", 0, {{{120, 150}, L}, {{300, 150}, L}, {{480, 150}, L}, {{300, 20}, R}}, {}, 0},
		// 6 widget pixels are 12 host pixels: too far to close.
		{"distance in host pixels",
		 2.0,
		 {{{120, 60}, L}, {{480, 60}, L}, {{300, 240}, L}, {{126, 60}, L}},
		 {},
		 4},
	};
	// The closing click at (125, 64) is 6.4 pixels from (120, 60), which is near enough. In the
	// scaled row the click is only 6 widget pixels away, but at scale 2 that makes 12 host pixels,
	// so it adds a fourth node.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Canvas c;
		c.w.tool = 3;
		if (row.hostScale > 0) {
			c.w.hostTransform = QTransform::fromScale(row.hostScale, row.hostScale);
			c.w.hostTransformInverse = c.w.hostTransform.inverted();
			c.w.hostViewport = QRectF(0, 0, 600 * row.hostScale, 300 * row.hostScale);
			c.w.hostTransformValid = true;
		}
		for (const Click &click : row.clicks)
			QTest::mouseClick(&c.w, click.button, Qt::NoModifier, click.pos);
		EXPECT_EQ(c.log, row.log);
		EXPECT_EQ(c.w.penNodes.size(), row.penNodesLeft);
		EXPECT_FALSE(c.w.dragging);
		// A path waiting for its next node counts as drawing even though nothing is being dragged.
		EXPECT_EQ(c.w.isDrawing(), row.penNodesLeft > 0);
		if (!row.log.empty()) {
			ASSERT_EQ(c.createdNodes.size(), 3);
			expectRect(c.createdBounds, QRectF(0.2, 0.2, 0.6, 0.6));
			EXPECT_EQ(pathNodePoint(c.createdNodes[2].toObject(), 0), QPointF(0.5, 0.8));
		}
	}
}

TEST(SafetyPreview13, PenNodeDragPullsMirroredHandlesAndNodesAreCapped)
{
	Canvas c;
	c.w.tool = 3;
	c.click(0.2, 0.2);
	c.click(0.8, 0.2);
	// The press sets the anchor, and the drag pulls the outgoing control point while the incoming
	// one mirrors it. The release point replaces the last move: from anchor (0.5, 0.8), a release
	// at (0.55, 0.85) puts the mirror at (0.45, 0.75).
	testinput::press(&c.w, Canvas::at(0.5, 0.8));
	EXPECT_TRUE(c.w.dragging);
	testinput::move(&c.w, Canvas::at(0.6, 0.9));
	testinput::release(&c.w, Canvas::at(0.55, 0.85));
	EXPECT_FALSE(c.w.dragging);
	const QJsonObject last = c.w.penNodes.last().toObject();
	EXPECT_EQ(pathNodePoint(last, 0), QPointF(0.5, 0.8));
	EXPECT_NEAR(pathNodePoint(last, 2).x(), 0.55, 1e-12);
	EXPECT_NEAR(pathNodePoint(last, 2).y(), 0.85, 1e-12);
	EXPECT_NEAR(pathNodePoint(last, 1).x(), 0.45, 1e-12);
	EXPECT_NEAR(pathNodePoint(last, 1).y(), 0.75, 1e-12);
	c.click(0.5, 0.5, Qt::RightButton);
	ASSERT_EQ(c.log, Log{"created:2"});
	EXPECT_EQ(c.createdNodes.last().toObject(), last);
	EXPECT_GT(c.createdBounds.bottom(), 0.8); // the pulled handle widens the outline

	Canvas full;
	full.w.tool = 3;
	// Leaves one free slot. The first click takes it and the second is ignored; it does not close
	// the full path either, hence the empty log.
	for (int i = 0; i < SafetyPreview13::kMaxPenNodes - 1; ++i)
		full.w.penNodes.append(makePathNode(QPointF(0.1 + 0.001 * i, 0.1 + 0.0005 * i)));
	full.click(0.9, 0.9);
	EXPECT_EQ(full.w.penNodes.size(), SafetyPreview13::kMaxPenNodes);
	full.click(0.9, 0.5);
	EXPECT_EQ(full.w.penNodes.size(), SafetyPreview13::kMaxPenNodes);
	EXPECT_TRUE(full.log.empty());
}

// created receives the tool number minus one as its kind: 0 for a rectangle, 1 for an ellipse, and
// likewise 2 for the pen.
TEST(SafetyPreview13, DrawingRectanglesAndEllipses)
{
	for (int tool : {1, 2}) {
		SCOPED_TRACE(tool);
		Canvas c;
		c.w.tool = tool;
		// Past the picture: the end point is clamped to the frame.
		testinput::drag(&c.w, Canvas::at(0.1, 0.1), QPointF(700, 400));
		ASSERT_EQ(c.log, Log{"created:" + std::to_string(tool - 1)});
		expectRect(c.createdBounds, QRectF(0.1, 0.1, 0.9, 0.9));
		EXPECT_TRUE(c.createdNodes.isEmpty());
		EXPECT_FALSE(c.w.dragging);
		// Too thin.
		testinput::drag(&c.w, Canvas::at(0.1, 0.1), Canvas::at(0.1005, 0.6));
		EXPECT_EQ(c.log.size(), 1u);
	}
	Canvas full;
	full.w.tool = 1;
	// With the list full the press itself is refused, so the move and release have no drag to act
	// on. The pen refuses its first node too.
	for (int i = 0; i < SafetyPreview13::kMaxShapes; ++i)
		full.w.shapes.push_back(box(i, QRectF(0.1 * i, 0, 0.05, 0.05)));
	testinput::press(&full.w, Canvas::at(0.2, 0.5));
	EXPECT_FALSE(full.w.dragging);
	testinput::move(&full.w, Canvas::at(0.6, 0.9));
	testinput::release(&full.w, Canvas::at(0.6, 0.9));
	EXPECT_TRUE(full.log.empty());
	full.w.tool = 3;
	full.click(0.5, 0.5);
	EXPECT_TRUE(full.w.penNodes.isEmpty());
}

// A move is worked out from the shapes saved at the press and the current point, not from the
// previous step, so a detour leaves no trace. The end point (590, 290) asks for 0.483 right and
// 0.467 down, but only 0.4 fits, and the box stops at 0.8 on both axes.
TEST(SafetyPreview13, MoveStaysInTheFrameAndDependsOnlyOnTheEndPoint)
{
	Canvas c;
	const Shape13 other = pen(1, {{0.1, 0.1}, {0.2, 0.1}, {0.15, 0.2}});
	c.w.shapes = {box(0, QRectF(0.4, 0.4, 0.2, 0.2)), other};
	testinput::press(&c.w, Canvas::at(0.5, 0.5));
	EXPECT_EQ(c.w.dragMode, 4);
	testinput::move(&c.w, Canvas::at(0.2, 0.1)); // a detour
	testinput::move(&c.w, QPointF(590, 290));
	EXPECT_GE(c.changing, 2);
	expectRect(c.live[0].rect, QRectF(0.8, 0.8, 0.2, 0.2));
	testinput::release(&c.w, QPointF(590, 290));
	ASSERT_EQ(c.log, (Log{"selection:0", "edited"}));
	expectRect(c.edited[0].rect, QRectF(0.8, 0.8, 0.2, 0.2));
	EXPECT_EQ(c.edited[1].path, other.path); // not selected: untouched
	EXPECT_TRUE(c.w.snapshot.empty());

	c.w.shapes = c.edited;
	c.log.clear();
	// The box is already selected, so no selection call comes before the edit.
	testinput::drag(&c.w, Canvas::at(0.9, 0.9), QPointF(-300, -300));
	ASSERT_EQ(c.log, Log{"edited"});
	expectRect(c.edited[0].rect, QRectF(0, 0, 0.2, 0.2));

	// Back at the press point: no edit, only a commit.
	c.w.shapes = c.edited;
	c.log.clear();
	testinput::press(&c.w, Canvas::at(0.1, 0.1));
	testinput::move(&c.w, Canvas::at(0.4, 0.3));
	testinput::move(&c.w, Canvas::at(0.1, 0.1));
	expectRect(c.live[0].rect, QRectF(0, 0, 0.2, 0.2));
	// The shapes equal those at the press, so commitRequested is called in place of shapesEdited,
	// although shapesChanging ran during the drag.
	testinput::release(&c.w, Canvas::at(0.1, 0.1));
	EXPECT_EQ(c.log, Log{"commit"});
}

// A dragged side stops 0.0001 short of the opposite one: with the right side fixed at 0.6, pulling
// the left to 0.8333 leaves x = 0.5999. A side handle uses one axis only, so x = 0.2 has no effect
// in the top centre row.
TEST(SafetyPreview13, ResizeByHandlesNeverInverts)
{
	struct Row {
		const char *name;
		int handle;
		QPointF to;
		QRectF expected;
	};
	const Row rows[] = {
		{"left centre past the right edge", 7, {0.8333, 0.5}, {0.5999, 0.4, 0.0001, 0.2}},
		{"bottom-right corner", 4, {0.7, 0.8}, {0.4, 0.4, 0.3, 0.4}},
		{"top centre past the bottom", 1, {0.2, 0.95}, {0.4, 0.5999, 0.2, 0.0001}},
		{"top-left corner beyond the frame", 0, {-1.0, -1.0}, {0.0, 0.0, 0.6, 0.6}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Canvas c;
		c.w.shapes = {box(0, QRectF(0.4, 0.4, 0.2, 0.2))};
		c.w.selection = {0};
		// Handles 0, 1, 4 and 7 are the top-left corner, top centre, bottom-right corner and left
		// centre, which fits a clockwise count. The points are normalised, so they go through
		// Canvas::at.
		const QPointF h = SafetyPreview13::handlePoints(c.w.shapes[0].rect)[size_t(row.handle)];
		testinput::press(&c.w, Canvas::at(h.x(), h.y()));
		EXPECT_EQ(c.w.dragMode, 5);
		EXPECT_EQ(c.w.handleIndex, row.handle);
		testinput::move(&c.w, Canvas::at(row.to.x(), row.to.y()));
		testinput::release(&c.w, Canvas::at(row.to.x(), row.to.y()));
		ASSERT_EQ(c.log, Log{"edited"});
		const QRectF r = c.edited[0].rect;
		EXPECT_NEAR(r.x(), row.expected.x(), 1e-9);
		EXPECT_NEAR(r.y(), row.expected.y(), 1e-9);
		EXPECT_NEAR(r.width(), row.expected.width(), 1e-9);
		EXPECT_NEAR(r.height(), row.expected.height(), 1e-9);
	}
}

// Later shapes lie on top, so (0.65, 0.65), inside both B and C, picks C. A plain press on a
// selected shape keeps the whole selection, so that several shapes can be dragged together. Where
// a drag began, a release without a move still ends in commit.
TEST(SafetyPreview13, SelectionTable)
{
	struct Row {
		const char *name;
		std::vector<int> selected;
		QPointF press;
		bool ctrl;
		bool drags; // a drag runs after the press
		Log log;    // after the click
		std::vector<int> after;
	};
	// A (0) top-left; B (1) under C (2) at the bottom right.
	const Row rows[] = {
		{"empty click with nothing selected", {}, {0.45, 0.05}, false, false, {"selection:"}, {}},
		{"empty click clears", {0, 1}, {0.45, 0.05}, false, false, {"selection:"}, {}},
		{"a click selects the topmost", {}, {0.65, 0.65}, false, true, {"selection:2", "commit"}, {2}},
		{"a click inside a multi-selection keeps it", {0, 1}, {0.2, 0.2}, false, true, {"commit"}, {0, 1}},
		{"ctrl+click on a selected shape deselects, no drag",
		 {0, 1},
		 {0.2, 0.2},
		 true,
		 false,
		 {"selection:1"},
		 {1}},
		{"ctrl+click appends", {0}, {0.55, 0.55}, true, true, {"selection:0,1", "commit"}, {0, 1}},
		{"ctrl+click on empty picture keeps the selection", {0}, {0.45, 0.05}, true, false, {}, {0}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Canvas c;
		c.w.shapes = {box(0, QRectF(0.1, 0.1, 0.25, 0.25)), box(1, QRectF(0.5, 0.5, 0.3, 0.3)),
			      box(2, QRectF(0.6, 0.6, 0.3, 0.3))};
		c.w.selection = row.selected;
		const Qt::KeyboardModifiers m = row.ctrl ? Qt::ControlModifier : Qt::NoModifier;
		// Press and release are sent separately because dragging has to be read between them.
		QTest::mousePress(&c.w, Qt::LeftButton, m, Canvas::pt(row.press.x(), row.press.y()));
		EXPECT_EQ(c.w.dragging, row.drags);
		QTest::mouseRelease(&c.w, Qt::LeftButton, m, Canvas::pt(row.press.x(), row.press.y()));
		EXPECT_EQ(c.log, row.log);
		EXPECT_EQ(c.w.selection, row.after);
		EXPECT_FALSE(c.w.dragging);
	}
}

TEST(SafetyPreview13, MultiSelectionDragsTogetherWithinTheFrame)
{
	Canvas c;
	c.w.shapes = {box(0, QRectF(0.1, 0.1, 0.2, 0.2)), pen(1, {{0.5, 0.5}, {0.8, 0.5}, {0.65, 0.8}}, {0.02, 0})};
	c.w.selection = {0, 1};
	const QRectF bounds = c.w.selectionBounds();
	testinput::press(&c.w, Canvas::at(0.2, 0.2));
	testinput::move(&c.w, Canvas::at(0.9, 0.25)); // asks for +0.7, the right edge allows less
	testinput::release(&c.w, Canvas::at(0.9, 0.25));
	ASSERT_EQ(c.log, Log{"edited"});
	// One shift serves the whole selection, limited by its joint bounds as they were before the
	// drag. The pen shape reaches furthest right, so the box moves by the same dx although it has
	// room for more, and the spacing is kept.
	const double dx = 1.0 - bounds.right();
	EXPECT_NEAR(c.edited[0].rect.x(), 0.1 + dx, 1e-9);
	EXPECT_NEAR(c.edited[0].rect.y(), 0.15, 1e-9);
	// The control points beyond the frame are clamped, so the curve stops just short of it.
	EXPECT_LE(c.edited[1].rect.right(), 1.0);
	EXPECT_GT(c.edited[1].rect.right(), 0.99);
	EXPECT_NEAR(pathNodePoint(c.edited[1].path[0].toObject(), 0).x(), 0.5 + dx, 1e-9);
	EXPECT_EQ(c.w.selection, (std::vector<int>{0, 1}));
}

// Each interruption in the table puts back the shapes saved at the press and calls
// commitRequested, not shapesEdited. Delete and Backspace call deleteRequested only after that, so
// the owner deletes from the restored state.
TEST(SafetyPreview13, InterruptionsRestoreTheSnapshot)
{
	const std::vector<Shape13> start = {box(0, QRectF(0.1, 0.1, 0.25, 0.25))};
	struct Row {
		const char *name;
		std::function<void(Canvas &)> interrupt;
		Log log;
	};
	const Row rows[] = {
		{"focus lost mid-move",
		 [](Canvas &c) {
			 QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
			 QApplication::sendEvent(&c.w, &out);
		 },
		 {"commit"}},
		{"Esc mid-move", [](Canvas &c) { QTest::keyClick(&c.w, Qt::Key_Escape); }, {"commit"}},
		{"Delete mid-move", [](Canvas &c) { QTest::keyClick(&c.w, Qt::Key_Delete); }, {"commit", "delete"}},
		{"Backspace mid-move",
		 [](Canvas &c) { QTest::keyClick(&c.w, Qt::Key_Backspace); },
		 {"commit", "delete"}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Canvas c;
		c.w.shapes = start;
		c.w.selection = {0};
		testinput::press(&c.w, Canvas::at(0.2, 0.2));
		testinput::move(&c.w, Canvas::at(0.5, 0.6));
		// Proves that the move changed the shapes; otherwise the restore check below would pass
		// without any restoring.
		ASSERT_NE(c.w.shapes[0].rect, start[0].rect);
		row.interrupt(c);
		EXPECT_EQ(c.log, row.log);
		EXPECT_EQ(c.w.shapes[0].rect, start[0].rect);
		EXPECT_FALSE(c.w.isDrawing());
		// The button comes up after the drag has already ended, and this late release must not add
		// an edit or a second commit.
		testinput::release(&c.w, Canvas::at(0.5, 0.6));
		EXPECT_EQ(c.log, row.log);
	}

	// Focus lost while a pen path waits for its next node: the path survives.
	Canvas p;
	p.w.tool = 3;
	p.click(0.2, 0.2);
	QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
	QApplication::sendEvent(&p.w, &out);
	EXPECT_EQ(p.w.penNodes.size(), 1);
	// Esc, unlike the loss of focus, drops the waiting node. The single commit in the log comes
	// from here.
	QTest::keyClick(&p.w, Qt::Key_Escape);
	EXPECT_TRUE(p.w.penNodes.isEmpty());
	EXPECT_EQ(p.log, Log{"commit"});

	// Delete without a selection, and any key with the eyedropper, do nothing.
	Canvas idle;
	QTest::keyClick(&idle.w, Qt::Key_Delete);
	// A selection now exists, so it is tool 4 that keeps Delete from being reported.
	idle.w.selection = {0};
	idle.w.tool = 4;
	QTest::keyClick(&idle.w, Qt::Key_Delete);
	EXPECT_TRUE(idle.log.empty());
}

TEST(SafetyPreview13, BadgeDeletesWithEveryToolAndSitsInsideThePicture)
{
	Canvas c;
	c.w.shapes = {box(0, QRectF(0.8, 0.0, 0.2, 0.2))};
	c.w.selection = {0};
	// The corner badge is pushed inside, 3 pixels from the picture's edges.
	EXPECT_EQ(c.w.deleteButtonRect(), QRectF(600 - 3 - 26, 3, 26, 26));
	c.w.shapes = {box(0, QRectF(0.3, 0.4, 0.2, 0.2))};
	EXPECT_EQ(c.w.deleteButtonRect(), QRectF(300 + 8, 120 - 32, 26, 26));
	// The badge takes the click before the tool can, so neither the rectangle nor the pen starts
	// drawing. Canvas only logs deleteRequested and keeps the shape, so the badge is still there
	// for the next tool.
	for (int tool : {0, 1, 3, 4}) {
		SCOPED_TRACE(tool);
		c.log.clear();
		c.w.tool = tool;
		QTest::mouseClick(&c.w, Qt::LeftButton, Qt::NoModifier, c.w.deleteButtonRect().center().toPoint());
		EXPECT_EQ(c.log, (Log{"commit", "delete"}));
		EXPECT_FALSE(c.w.isDrawing());
	}
}

TEST(SafetyPreview13, NodeAndControlPointDrags)
{
	Canvas c;
	c.w.shapes = {pen(0, {{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}, {0.05, 0})};
	c.w.selection = {0};
	// The anchor of node 1 takes its control points along.
	testinput::press(&c.w, Canvas::at(0.8, 0.2));
	// dragMode 6 edits a path node, and nodeHandle is the index of the grabbed point within it, 0
	// being the anchor.
	EXPECT_EQ(c.w.dragMode, 6);
	EXPECT_EQ(c.w.nodeIndex, 1);
	EXPECT_EQ(c.w.nodeHandle, 0);
	// No move event is sent: the release alone applies the shift of (0.1, 0.1), and the control
	// points go from x = 0.75 and 0.85 to 0.85 and 0.95.
	testinput::release(&c.w, Canvas::at(0.9, 0.3));
	ASSERT_EQ(c.log, Log{"edited"});
	QJsonObject node = c.edited[0].path[1].toObject();
	EXPECT_NEAR(pathNodePoint(node, 0).x(), 0.9, 1e-12);
	EXPECT_NEAR(pathNodePoint(node, 1).x(), 0.85, 1e-12);
	EXPECT_NEAR(pathNodePoint(node, 2).x(), 0.95, 1e-12);
	EXPECT_NEAR(pathNodePoint(node, 2).y(), 0.3, 1e-12);
	EXPECT_EQ(c.edited[0].rect, shapeBounds(c.edited[0]));

	// The outgoing control point of node 2 alone.
	c.w.shapes = c.edited;
	c.log.clear();
	// Grabs the point at 0.5 + 0.05. Unlike in pen drawing, the opposite control point is not
	// mirrored and stays at 0.45.
	testinput::press(&c.w, Canvas::at(0.55, 0.8));
	EXPECT_EQ(c.w.nodeIndex, 2);
	EXPECT_EQ(c.w.nodeHandle, 2);
	testinput::release(&c.w, Canvas::at(0.6, 0.95));
	node = c.edited[0].path[2].toObject();
	EXPECT_EQ(pathNodePoint(node, 0), QPointF(0.5, 0.8));
	EXPECT_EQ(pathNodePoint(node, 1), QPointF(0.45, 0.8));
	EXPECT_NEAR(pathNodePoint(node, 2).y(), 0.95, 1e-12);
}

TEST(SafetyPreview13, OwnerReplacingShapesInSelectionChangedSetsTheSnapshot)
{
	Canvas c;
	c.w.shapes = {box(0, QRectF(0.1, 0.1, 0.25, 0.25))};
	const std::vector<Shape13> rebuilt = {box(0, QRectF(0.1, 0.1, 0.3, 0.3)), box(1, QRectF(0.6, 0.6, 0.1, 0.1))};
	// The press calls this before it takes the snapshot. In the reverse order the snapshot would
	// hold the single old shape, and Esc would put it back over the owner's two rebuilt ones.
	c.w.selectionChanged = [&](std::vector<int>) {
		c.w.shapes = rebuilt;
	};
	testinput::press(&c.w, Canvas::at(0.2, 0.2));
	ASSERT_EQ(c.w.snapshot.size(), 2u);
	testinput::move(&c.w, Canvas::at(0.3, 0.3));
	QTest::keyClick(&c.w, Qt::Key_Escape);
	ASSERT_EQ(c.w.shapes.size(), 2u);
	EXPECT_EQ(c.w.shapes[0].rect, rebuilt[0].rect);
}

TEST(SafetyPreview13, RendersTintFillAndBadge)
{
	const auto render = [](Canvas &c) {
		QImage shot(c.w.size(), QImage::Format_ARGB32_Premultiplied);
		c.w.render(&shot);
		return shot;
	};
	// Allows 2 per channel for rounding in the blend: 65 * 50 / 255 = 12.7 is expected as 13.
	const auto near = [](QRgb actual, QColor expected) {
		return std::abs(qRed(actual) - expected.red()) <= 2 &&
		       std::abs(qGreen(actual) - expected.green()) <= 2 &&
		       std::abs(qBlue(actual) - expected.blue()) <= 2;
	};
	const QColor black(0, 0, 0);
	const QColor tint(13, 30, 50); // (65, 155, 255, 50) over black
	const QColor fill(0, 32, 34);  // (0, 193, 205, 42) over black
	struct Row {
		const char *name;
		bool inverted, enabled;
		int purpose;
		QColor inside, outside;
	};
	// In the plain view the selected, enabled shape is filled. Inverted, the fill gives way to a
	// tint outside the shape, which needs an enabled shape of purpose 1 or 4. A disabled shape
	// brings neither.
	const Row rows[] = {
		{"selected, plain: filled", false, true, 1, fill, black},
		{"selected, inverted: outside tinted, no fill", true, true, 1, black, tint},
		{"inverted, keep purpose 4", true, true, 4, black, tint},
		{"inverted, no keep shape: no tint", true, true, 3, black, black},
		{"disabled: never filled, no keep area", false, false, 1, black, black},
		{"disabled, inverted", true, false, 1, black, black},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Canvas c;
		Shape13 s = box(0, QRectF(0.3, 0.3, 0.4, 0.4), row.purpose);
		s.enabled = row.enabled;
		c.w.shapes = {s};
		c.w.selection = {0};
		c.w.inverted = row.inverted;
		const QImage shot = render(c);
		EXPECT_TRUE(near(shot.pixel(300, 150), row.inside))
			<< QColor(shot.pixel(300, 150)).name().toStdString();
		EXPECT_TRUE(near(shot.pixel(60, 150), row.outside)) << QColor(shot.pixel(60, 150)).name().toStdString();
	}

	Canvas c;
	c.w.shapes = {box(0, QRectF(0.8, 0.0, 0.2, 0.2))};
	c.w.selection = {0};
	const QImage shot = render(c);
	// The badge spans x 571 to 597 and y 3 to 29, which puts its centre at (584, 16).
	EXPECT_TRUE(near(shot.pixel(575, 16), QColor("#573638")));     // badge face, left of the X
	EXPECT_TRUE(near(shot.pixel(584, 16), QColor(255, 255, 255))); // the X's centre
	EXPECT_FALSE(near(shot.pixel(599, 16), QColor("#573638")));    // 3 px margin
	// The sampled pixel also lies inside the selected box, which starts at x = 480, so black here
	// means that both the badge and the selection fill are gone.
	c.w.editable = false;
	EXPECT_TRUE(near(render(c).pixel(575, 16), black));
}
