/*
 * Checks the geometry of editor shapes: outline and bounds, the point test, mapping from one box
 * to another, and edits of single nodes. A pen shape keeps its nodes as JSON objects with
 * coordinates in 0..1, and remapping or dragging rewrites those nodes and then brings the shape's
 * rect into line with them. Remap and drag also exist in a form that takes nodes read beforehand,
 * and the tests hold that form to the same result as the plain one.
 */
#include "editors/shape13.h"
#include "editors/shape13_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Shape 2 is the pen. The nodes have their control points on the anchor, so the outline has
// straight sides. The rect is left null; tests that need it set it from shapeBounds.
Shape13 penOf(std::initializer_list<QPointF> anchors)
{
	Shape13 s;
	s.shape = 2;
	for (const QPointF &a : anchors)
		s.path.append(makePathNode(a));
	return s;
}

void expectPoint(QPointF actual, QPointF expected)
{
	EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
	EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
}

void expectRect(const QRectF &actual, const QRectF &expected, double tolerance = 1e-12)
{
	EXPECT_NEAR(actual.x(), expected.x(), tolerance);
	EXPECT_NEAR(actual.y(), expected.y(), tolerance);
	EXPECT_NEAR(actual.width(), expected.width(), tolerance);
	EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

} // namespace

TEST(Shape13, DefaultsAndNodeMembers)
{
	const Shape13 s;
	EXPECT_EQ(s.id, -1);
	EXPECT_EQ(s.shape, 0);
	EXPECT_EQ(s.purpose, 1);
	EXPECT_TRUE(s.rect.isNull());
	EXPECT_TRUE(s.path.isEmpty());
	EXPECT_TRUE(s.name.isEmpty());
	EXPECT_TRUE(s.enabled);

	// Part 0 is the anchor, 1 the incoming and 2 the outgoing control point. A new node has all
	// three at the same clamped place, here (-0.2, 1.7) brought to (0, 1).
	const QJsonObject corner = makePathNode(QPointF(-0.2, 1.7));
	for (int part : {0, 1, 2})
		EXPECT_EQ(pathNodePoint(corner, part), QPointF(0, 1)) << part;

	struct Row {
		const char *name;
		QJsonObject node;
		int part;
		QPointF read;
	};
	// Each coordinate falls back to 0 on its own: a missing in_x neither borrows the anchor's x
	// nor spoils in_y.
	const Row rows[] = {
		{"missing in_x", {{"x", 0.3}, {"y", 0.4}, {"in_y", 0.6}}, 1, {0.0, 0.6}},
		{"string member", {{"out_x", "0.5"}, {"out_y", 0.25}}, 2, {0.0, 0.25}},
		{"null member", {{"x", QJsonValue()}, {"y", 0.5}}, 0, {0.0, 0.5}},
		{"unknown part reads the anchor", {{"x", 0.3}, {"y", 0.4}, {"in_x", 0.9}}, 7, {0.3, 0.4}},
		{"empty object", {}, 1, {0.0, 0.0}},
	};
	for (const Row &row : rows)
		EXPECT_EQ(pathNodePoint(row.node, row.part), row.read) << row.name;

	// Writes are clamped per coordinate and leave other members alone.
	QJsonObject node{{"x", 0.5}, {"y", 0.5}, {"weight", 3}};
	setPathNodePoint(node, QPointF(-0.2, 1.7), 1);
	setPathNodePoint(node, QPointF(0.25, 0.75), 2);
	EXPECT_EQ(node.value("in_x").toDouble(), 0.0);
	EXPECT_EQ(node.value("in_y").toDouble(), 1.0);
	EXPECT_EQ(pathNodePoint(node, 2), QPointF(0.25, 0.75));
	EXPECT_EQ(pathNodePoint(node, 0), QPointF(0.5, 0.5));
	EXPECT_EQ(node.value("weight").toInt(), 3);
}

TEST(Shape13, OutlineBoundsTable)
{
	Shape13 pulled = penOf({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}});
	// Outgoing control points pushed away from the triangle.
	for (int i = 0; i < pulled.path.size(); ++i) {
		// toObject gives a copy, so the edited node must be put back into the array or the change
		// is lost.
		QJsonObject n = pulled.path[i].toObject();
		const QPointF a = pathNodePoint(n, 0);
		// Pushes the point away from (0.5, 0.4). For the first node, (0.2, 0.2) plus 0.8 times
		// (-0.3, -0.2) is (-0.04, 0.04), stored as (0, 0.04).
		setPathNodePoint(n, a + (a - QPointF(0.5, 0.4)) * 0.8, 2);
		pulled.path[i] = n;
	}
	Shape13 rect, ellipse, unknown, single = penOf({{0.4, 0.6}});
	rect.rect = QRectF(0.1, 0.2, 0.3, 0.4);
	ellipse.shape = 1;
	ellipse.rect = QRectF(0.5, 0.1, 0.2, 0.6);
	unknown.shape = 3;

	expectRect(shapeBounds(penOf({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}})), QRectF(0.2, 0.2, 0.6, 0.6));
	const QRectF wide = shapeBounds(pulled);
	// The anchors alone span 0.2 to 0.8, so going past that on all four sides shows that the
	// bounds follow the curves.
	EXPECT_LT(wide.left(), 0.2);
	EXPECT_LT(wide.top(), 0.2);
	EXPECT_GT(wide.right(), 0.8);
	EXPECT_GT(wide.bottom(), 0.8);
	expectRect(shapeBounds(rect), rect.rect);
	expectRect(shapeBounds(ellipse), ellipse.rect);
	EXPECT_TRUE(shapePath(unknown).isEmpty());
	EXPECT_TRUE(shapeBounds(unknown).isNull());
	// Qt calls any rect of zero width and height null, so isNull could not tell this one from an
	// empty outline. The position has to be compared.
	expectRect(shapeBounds(single), QRectF(0.4, 0.6, 0, 0));
	EXPECT_EQ(shapePath(pulled).fillRule(), Qt::OddEvenFill);
	EXPECT_EQ(shapePath(ellipse).fillRule(), Qt::OddEvenFill);

	// n nodes give n cubic segments, the last one back to the first node.
	const QPainterPath triangle = shapePath(penOf({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}));
	int curves = 0;
	// A cubic in a QPainterPath is one CurveToElement followed by two data elements of another
	// type, so counting just the first kind gives the number of segments.
	for (int i = 0; i < triangle.elementCount(); ++i)
		curves += triangle.elementAt(i).type == QPainterPath::CurveToElement;
	EXPECT_EQ(curves, 3);
}

TEST(Shape13, PointTestUsesTheOddEvenRule)
{
	const Shape13 triangle = penOf({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}});
	EXPECT_TRUE(shapeContains(triangle, QPointF(0.5, 0.4)));
	// Inside the bounding box but outside the triangle: at y 0.7 the left side is at x 0.45.
	EXPECT_FALSE(shapeContains(triangle, QPointF(0.25, 0.7)));
	// A pentagram drawn in star order covers its centre twice: outside.
	Shape13 star;
	star.shape = 2;
	for (int k = 0; k < 5; ++k) {
		// Starts at the top, since y grows downwards, and turns 144 degrees each time, which skips
		// every other corner. The first point is (0.5, 0.1), just above the tip tested below.
		const double a = -M_PI / 2 + k * 4 * M_PI / 5;
		star.path.append(makePathNode(QPointF(0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a))));
	}
	EXPECT_FALSE(shapeContains(star, QPointF(0.5, 0.5)));
	EXPECT_TRUE(shapeContains(star, QPointF(0.5, 0.15))); // in the top point
	Shape13 ellipse;
	ellipse.shape = 1;
	ellipse.rect = QRectF(0, 0, 1, 0.5);
	EXPECT_TRUE(shapeContains(ellipse, QPointF(0.5, 0.25)));
	// With centre (0.5, 0.25) and radii 0.5 and 0.25 the ellipse sum is about 0.92 + 0.85, well
	// over 1.
	EXPECT_FALSE(shapeContains(ellipse, QPointF(0.02, 0.02))); // box corner, outside the ellipse
}

TEST(Shape13, RemapTable)
{
	struct Row {
		const char *name;
		QRectF shape, from, to, expected;
	};
	// Positions keep their share of the old box. In the second row the shape starts a quarter of
	// the way in and is a quarter as wide, so x is 0.2 + 0.25 * 0.8 = 0.4 and the width is 0.2. In
	// the last row a width of 0 stays 0, although the new box is 0.2 wide.
	const Row rows[] = {
		{"translate", {0.2, 0.2, 0.1, 0.1}, {0.2, 0.2, 0.1, 0.1}, {0.5, 0.6, 0.1, 0.1}, {0.5, 0.6, 0.1, 0.1}},
		{"inside a larger selection",
		 {0.3, 0.3, 0.1, 0.1},
		 {0.2, 0.2, 0.4, 0.4},
		 {0.2, 0.2, 0.8, 0.2},
		 {0.4, 0.25, 0.2, 0.05}},
		{"boxes are not clamped",
		 {0.5, 0.5, 0.2, 0.2},
		 {0.5, 0.5, 0.2, 0.2},
		 {0.9, 0.9, 0.4, 0.4},
		 {0.9, 0.9, 0.4, 0.4}},
		// A zero-width old box divides by 1e-6, not by zero.
		{"zero-width old bounds",
		 {0.5, 0.2, 0, 0.4},
		 {0.5, 0.2, 0, 0.4},
		 {0.3, 0.2, 0.2, 0.4},
		 {0.3, 0.2, 0, 0.4}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Shape13 s;
		s.rect = row.shape;
		remapShape(s, row.from, row.to);
		expectRect(s.rect, row.expected);
	}

	// Pen nodes (anchors and control points) are mapped, clamped, and the rect follows.
	Shape13 p = penOf({{0.2, 0.2}, {0.4, 0.2}, {0.3, 0.4}});
	remapShape(p, QRectF(0.2, 0.2, 0.2, 0.2), QRectF(0.7, 0.5, 0.6, 0.4));
	EXPECT_EQ(pathNodePoint(p.path[0].toObject(), 0), QPointF(0.7, 0.5));
	EXPECT_EQ(pathNodePoint(p.path[1].toObject(), 2), QPointF(1.0, 0.5)); // 1.3 clamped
	expectPoint(pathNodePoint(p.path[2].toObject(), 1), QPointF(1.0, 0.9));
	// The rect comes from the clamped nodes and not from the target box, so its width is 0.3 where
	// the target has 0.6.
	expectRect(p.rect, QRectF(0.7, 0.5, 0.3, 0.4));

	// Missing and non-numeric members read as 0 and are written; others stay.
	Shape13 partial;
	partial.shape = 2;
	partial.path.append(QJsonObject{{"x", 0.5}, {"y", 0.5}, {"in_y", "text"}, {"tag", 7}});
	remapShape(partial, QRectF(0, 0, 1, 1), QRectF(0.5, 0.5, 0.5, 0.5));
	const QJsonObject moved = partial.path[0].toObject();
	EXPECT_EQ(pathNodePoint(moved, 0), QPointF(0.75, 0.75));
	EXPECT_EQ(pathNodePoint(moved, 1), QPointF(0.5, 0.5));
	EXPECT_EQ(pathNodePoint(moved, 2), QPointF(0.5, 0.5));
	// Six coordinates plus the tag: the remap adds the members that were missing, and a 0 read for
	// one of them maps to 0.5.
	EXPECT_EQ(moved.size(), 7);
	EXPECT_EQ(moved.value("tag").toInt(), 7);

	Shape13 flat = penOf({{0.5, 0.2}, {0.5, 0.4}, {0.5, 0.6}});
	remapShape(flat, QRectF(0.5, 0.2, 0, 0.4), QRectF(0.25, 0.2, 0.5, 0.4));
	// Dividing by the real width would be 0 / 0 here and put NaN into the nodes. With the small
	// divisor the points land on the new left edge, 0.25.
	for (int part = 0; part < 3; ++part)
		EXPECT_TRUE(std::isfinite(pathNodePoint(flat.path[1].toObject(), part).x()));
	EXPECT_EQ(pathNodePoint(flat.path[1].toObject(), 0).x(), 0.25);
}

// A drag edits the same nodes at every step from values read once: the
// result is the plain remap's or node drag's, member for member.
TEST(Shape13, EditsFromNodesReadOnceMatchThePlainOnes)
{
	Shape13 odd = penOf({{0.2, 0.3}, {0.6, 0.2}, {0.5, 0.7}});
	// QJsonObject keeps its keys sorted, so tag falls between the coordinate members and zz after
	// them; a_first below comes before them all.
	odd.path.append(QJsonObject{{"x", 0.4}, {"in_y", "text"}, {"tag", 7}, {"zz", QJsonObject{{"a", 1}}}});
	odd.path.append(12); // not an object: written as a node
	QJsonObject extra = makePathNode({0.9, 0.95});
	extra.insert("a_first", true);
	odd.path.append(extra);
	odd.rect = shapeBounds(odd);
	const QRectF from = odd.rect;
	struct Row {
		const char *name;
		QRectF to;
	};
	const Row rows[] = {{"translate", from.translated(0.05, -0.1)},
			    {"past the frame: clamped", from.translated(0.4, 0.4)},
			    {"resize", QRectF(0.1, 0.1, 0.3, 0.8)}};
	// Read once and shared by all rows. It stays usable because each row starts from new copies of
	// odd, whose nodes are the ones read here.
	const PenNodesSource source = readPenNodesSource(odd.path);
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Shape13 plain = odd, once = odd;
		remapShape(plain, from, row.to);
		std::vector<PenNode> written;
		remapShape(once, source, from, row.to, &written);
		// Compares the whole JSON array, so extra members and the entry that was not an object
		// must agree as well.
		EXPECT_EQ(once.path, plain.path);
		EXPECT_EQ(once.rect, plain.rect);
		// One written node is expected for each path entry, and the indexing below relies on that.
		ASSERT_EQ(written.size(), size_t(plain.path.size()));
		EXPECT_EQ(written[3].in, pathNodePoint(plain.path[3].toObject(), 1));
	}
	struct Drag {
		int index, part;
		QPointF to;
	};
	// The path has six entries, 0 to 5. Index 4 is the plain number, dragged to a point outside
	// the frame, and index 9 does not exist, so both forms must do the same there.
	for (const Drag &drag : {Drag{1, 0, {0.95, 0.1}}, Drag{3, 1, {0.2, 0.2}}, Drag{4, 2, {1.4, -0.5}},
				 Drag{5, 0, {0.5, 0.5}}, Drag{9, 0, {0.5, 0.5}}}) {
		SCOPED_TRACE(drag.index);
		Shape13 plain = odd, once = odd;
		dragPathNode(plain, drag.index, drag.part, drag.to);
		std::vector<PenNode> written;
		dragPathNode(once, source, drag.index, drag.part, drag.to, &written);
		EXPECT_EQ(once.path, plain.path);
		EXPECT_EQ(once.rect, plain.rect);
		// Keeps the index past the end away from both arrays.
		if (drag.index < plain.path.size()) {
			EXPECT_EQ(written[size_t(drag.index)].anchor,
				  pathNodePoint(plain.path[drag.index].toObject(), 0));
		}
	}
	// Nodes that are no longer the ones read are edited as they are.
	Shape13 changed = odd, expected = odd;
	changed.path[0] = makePathNode({0.1, 0.1});
	expected.path[0] = changed.path[0];
	// The source still holds (0.2, 0.3) for the first node. Using it would overwrite the new (0.1,
	// 0.1), so the result has to match a plain remap of the current nodes. The null shows that the
	// list of written nodes is optional.
	remapShape(changed, source, from, rows[0].to, nullptr);
	remapShape(expected, from, rows[0].to);
	EXPECT_EQ(changed.path, expected.path);
}

TEST(Shape13, NodeDragAndHandlePull)
{
	Shape13 p = penOf({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}});
	QJsonObject n = p.path[1].toObject();
	// The control points sit 0.1 to each side of the anchor, so a lost or swapped one shows up in
	// the checks.
	setPathNodePoint(n, QPointF(0.7, 0.2), 1);
	setPathNodePoint(n, QPointF(0.9, 0.2), 2);
	n.insert("tag", "kept");
	p.path[1] = n;

	// The anchor takes both control points along, each clamped.
	Shape13 a = p;
	dragPathNode(a, 1, 0, QPointF(0.95, 0.5));
	n = a.path[1].toObject();
	EXPECT_EQ(pathNodePoint(n, 0), QPointF(0.95, 0.5));
	// The anchor moved by (0.15, 0.3), and the same step takes (0.7, 0.2) to (0.85, 0.5).
	expectPoint(pathNodePoint(n, 1), QPointF(0.85, 0.5));
	expectPoint(pathNodePoint(n, 2), QPointF(1.0, 0.5)); // 1.05 clamped
	EXPECT_EQ(n.value("tag").toString(), "kept");
	EXPECT_EQ(a.rect, shapeBounds(a));

	Shape13 c = p;
	// Dragging a control point moves that point alone; the opposite one is not mirrored, unlike in
	// pullPathNodeHandles below.
	dragPathNode(c, 1, 2, QPointF(0.9, 0.05));
	n = c.path[1].toObject();
	EXPECT_EQ(pathNodePoint(n, 0), QPointF(0.8, 0.2));
	EXPECT_EQ(pathNodePoint(n, 1), QPointF(0.7, 0.2));
	EXPECT_EQ(pathNodePoint(n, 2), QPointF(0.9, 0.05));

	Shape13 beyond = p;
	// Index 3 is one past the last node. This and a negative index leave the path as it was.
	dragPathNode(beyond, 3, 0, QPointF(0.1, 0.1));
	dragPathNode(beyond, -1, 0, QPointF(0.1, 0.1));
	EXPECT_EQ(beyond.path, p.path);

	struct Row {
		QPointF s, c, in, out;
	};
	// The outgoing point goes to c and the incoming one to its mirror through s, 2s - c. In the
	// second row x would be 0.6 - 0.9 = -0.3 and is held at 0. With c equal to s the node stays a
	// corner.
	const Row rows[] = {
		{{0.5, 0.5}, {0.7, 0.6}, {0.3, 0.4}, {0.7, 0.6}},
		{{0.3, 0.5}, {0.9, 0.1}, {0.0, 0.9}, {0.9, 0.1}}, // the mirror clamped
		{{0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}},
	};
	for (const Row &row : rows) {
		QJsonObject node = makePathNode(row.s);
		pullPathNodeHandles(node, row.s, row.c);
		EXPECT_EQ(pathNodePoint(node, 0), row.s);
		expectPoint(pathNodePoint(node, 1), row.in);
		EXPECT_EQ(pathNodePoint(node, 2), row.out);
	}
}
