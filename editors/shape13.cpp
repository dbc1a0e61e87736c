/*
 * Builds painter paths from shapes and takes bounds and hit tests from those paths, so drawing and
 * testing agree. For a pen shape the JSON nodes are the data and `rect` is derived: a remap or
 * node drag writes the clamped nodes first, then recomputes the rect from their outline. The
 * overloads taking a PenNodesSource skip repeated JSON reads while the shape's path still equals
 * the nodes read, and otherwise hand over to the general overloads.
 */
#include "editors/shape13.h"

#include "editors/shape13_nodes.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Rows are node parts, columns are axes. Loops over six members flatten this as k / 2 and k % 2,
// so k = 3 is "in_y"; PenNodesSource::members uses the same order.
const char *const kNodeKeys[3][2] = {{"x", "y"}, {"in_x", "in_y"}, {"out_x", "out_y"}};

const char *const *nodeKeys(int part)
{
	return kNodeKeys[part == 1 || part == 2 ? part : 0];
}

double unit(double v)
{
	return qBound(0.0, v, 1.0);
}

// One coordinate from the old bounds' axis (origin o, extent e) into the new (origin n, extent f).
double remapCoord(double v, double o, double e, double n, double f)
{
	// Example: v 0.3 on an old axis from 0.2 with extent 0.4, mapped to origin 0.5 and extent 0.2,
	// gives 0.5 + 0.2 * 0.1 / 0.4 = 0.55. On a flat old axis, v equal to o still lands on n.
	return n + f * (v - o) / std::max(e, 0.000001);
}

} // namespace

QString shapeKindName(int kind)
{
	switch (kind) {
	case 0:
		return QStringLiteral("矩形");
	case 1:
		return QStringLiteral("圆形");
	default:
		return QStringLiteral("钢笔");
	}
}

// Two neighbouring nodes made this way are joined by a straight line until a control point is
// pulled off its anchor.
QJsonObject makePathNode(QPointF p)
{
	const double x = unit(p.x()), y = unit(p.y());
	return QJsonObject{{"x", x}, {"y", y}, {"in_x", x}, {"in_y", y}, {"out_x", x}, {"out_y", y}};
}

QPointF pathNodePoint(const QJsonObject &node, int part)
{
	const char *const *keys = nodeKeys(part);
	return QPointF(node.value(QLatin1String(keys[0])).toDouble(0.0),
		       node.value(QLatin1String(keys[1])).toDouble(0.0));
}

void setPathNodePoint(QJsonObject &node, QPointF p, int part)
{
	const char *const *keys = nodeKeys(part);
	node.insert(QLatin1String(keys[0]), unit(p.x()));
	node.insert(QLatin1String(keys[1]), unit(p.y()));
}

namespace {

// The node with part `part` moved to c; an anchor takes its control points along.
QJsonObject draggedNode(QJsonObject node, int part, QPointF c)
{
	// The displacement must be taken before the anchor is overwritten. It uses the unclamped c: an
	// anchor at 0.9 dragged to 1.2 stops at 1.0, while a control point at 0.5 moves the full 0.3
	// to 0.8.
	if (part == 0) {
		const QPointF d = c - pathNodePoint(node, 0);
		setPathNodePoint(node, pathNodePoint(node, 1) + d, 1);
		setPathNodePoint(node, pathNodePoint(node, 2) + d, 2);
	}
	setPathNodePoint(node, c, part);
	return node;
}

} // namespace

std::vector<PenNode> readPenNodes(const QJsonArray &nodes)
{
	std::vector<PenNode> out;
	out.reserve(size_t(nodes.size()));
	// An entry that is not an object reads as an empty one and yields a node at 0,0, so indices
	// here match those of the JSON array.
	for (const QJsonValue &value : nodes) {
		const QJsonObject node = value.toObject();
		out.push_back({pathNodePoint(node, 0), pathNodePoint(node, 1), pathNodePoint(node, 2)});
	}
	return out;
}

QPainterPath penOutline(const std::vector<PenNode> &nodes)
{
	QPainterPath path;
	// With odd-even filling, a part that a self-crossing outline encloses twice counts as outside.
	path.setFillRule(Qt::OddEvenFill);
	const size_t n = nodes.size();
	if (n == 0)
		return path;
	path.reserve(int(3 * n + 2));
	path.moveTo(nodes[0].anchor);
	for (size_t i = 0; i < n; ++i) {
		// The last node wraps to the first: three nodes give 0 to 1, 1 to 2 and 2 to 0. A single
		// node gets one curve back to itself.
		const PenNode &next = nodes[i + 1 < n ? i + 1 : 0];
		path.cubicTo(nodes[i].out, next.in, next.anchor);
	}
	path.closeSubpath();
	return path;
}

QPainterPath shapePath(const Shape13 &shape)
{
	if (isPenShape(shape.shape))
		return penOutline(readPenNodes(shape.path));
	QPainterPath path;
	path.setFillRule(Qt::OddEvenFill);
	if (shape.shape == 0)
		path.addRect(shape.rect);
	else
		path.addEllipse(shape.rect);
	return path;
}

QRectF shapeBounds(const Shape13 &shape)
{
	return shapePath(shape).boundingRect();
}

bool shapeContains(const Shape13 &shape, QPointF p)
{
	return shapePath(shape).contains(p);
}

void remapShape(Shape13 &shape, const QRectF &from, const QRectF &to)
{
	remapShape(shape, from, to, nullptr);
}

void remapShape(Shape13 &shape, const QRectF &from, const QRectF &to, std::vector<PenNode> *written)
{
	const auto mapX = [&](double x) {
		return remapCoord(x, from.x(), from.width(), to.x(), to.width());
	};
	const auto mapY = [&](double y) {
		return remapCoord(y, from.y(), from.height(), to.y(), to.height());
	};
	if (written)
		written->clear();
	if (!isPenShape(shape.shape)) {
		const QRectF &r = shape.rect;
		// Mapping corners rather than origin and size lets a mirrored target work: if left maps to
		// 0.6 and right to 0.2, normalized() gives a box from 0.2 with width 0.4.
		shape.rect = QRectF(QPointF(mapX(r.left()), mapY(r.top())), QPointF(mapX(r.right()), mapY(r.bottom())))
				     .normalized();
		return;
	}
	// Each member maps along its own axis: one lookup per member, written in
	// place (a missing or non-numeric member reads as 0 and is written). The
	// outline is then built from the values written, not read back.
	std::vector<PenNode> nodes(size_t(shape.path.size()));
	for (int i = 0; i < shape.path.size(); ++i) {
		QJsonObject node = shape.path.at(i).toObject();
		for (int part = 0; part < 3; ++part) {
			double mapped[2];
			for (int axis = 0; axis < 2; ++axis) {
				const QLatin1String key(kNodeKeys[part][axis]);
				// Looked up afresh for each member, because an insertion for an earlier one can
				// shift positions in the object.
				const auto it = node.find(key);
				const double v = it == node.end() ? 0.0 : it.value().toDouble(0.0);
				mapped[axis] = unit(axis ? mapY(v) : mapX(v));
				if (it == node.end())
					node.insert(key, mapped[axis]);
				else
					it.value() = mapped[axis];
			}
			PenNode &n = nodes[size_t(i)];
			(part == 0 ? n.anchor : part == 1 ? n.in : n.out) = QPointF(mapped[0], mapped[1]);
		}
		// toObject() gave a copy, so the edited node has to be put back.
		shape.path[i] = node;
	}
	shape.rect = penOutline(nodes).boundingRect();
	if (written)
		*written = std::move(nodes);
}

PenNodesSource readPenNodesSource(const QJsonArray &nodes)
{
	PenNodesSource source;
	source.nodes = nodes;
	source.values.reserve(size_t(nodes.size()));
	source.members.reserve(size_t(nodes.size()));
	for (const QJsonValue &value : nodes) {
		const QJsonObject node = value.toObject();
		std::array<int, 6> members;
		double v[6];
		for (int k = 0; k < 6; ++k) {
			const auto it = node.constFind(QLatin1String(kNodeKeys[k / 2][k % 2]));
			const bool found = it != node.constEnd();
			// Positions follow the object's sorted keys: in a node with just the six members, in_x
			// is at 0 and x at 4.
			members[size_t(k)] = found ? int(it - node.constBegin()) : -1;
			v[k] = found ? it.value().toDouble(0.0) : 0.0;
		}
		source.values.push_back({QPointF(v[0], v[1]), QPointF(v[2], v[3]), QPointF(v[4], v[5])});
		source.members.push_back(members);
	}
	return source;
}

void remapShape(Shape13 &shape, const PenNodesSource &source, const QRectF &from, const QRectF &to,
		std::vector<PenNode> *written)
{
	// The stored positions and values hold only for the nodes they were read from, so the whole
	// path is compared by content before any position is used.
	if (!isPenShape(shape.shape) || shape.path != source.nodes) {
		remapShape(shape, from, to, written);
		return;
	}
	const auto map = [&](QPointF p) {
		return QPointF(unit(remapCoord(p.x(), from.x(), from.width(), to.x(), to.width())),
			       unit(remapCoord(p.y(), from.y(), from.height(), to.y(), to.height())));
	};
	const size_t n = source.values.size();
	std::vector<PenNode> nodes(n);
	for (size_t i = 0; i < n; ++i) {
		const PenNode &was = source.values[i];
		PenNode &now = nodes[i];
		now = {map(was.anchor), map(was.in), map(was.out)};
		const double v[6] = {now.anchor.x(), now.anchor.y(), now.in.x(), now.in.y(), now.out.x(), now.out.y()};
		const std::array<int, 6> &members = source.members[i];
		QJsonObject node = shape.path.at(int(i)).toObject();
		// Members in place by position first (an insertion moves later ones), then the missing ones.
		const QJsonObject::iterator begin = node.begin();
		for (int k = 0; k < 6; ++k)
			if (members[size_t(k)] >= 0)
				(begin + members[size_t(k)]).value() = v[k];
		for (int k = 0; k < 6; ++k)
			if (members[size_t(k)] < 0)
				node.insert(QLatin1String(kNodeKeys[k / 2][k % 2]), v[k]);
		shape.path[int(i)] = node;
	}
	shape.rect = penOutline(nodes).boundingRect();
	if (written)
		*written = std::move(nodes);
}

void dragPathNode(Shape13 &shape, int index, int part, QPointF c)
{
	dragPathNode(shape, index, part, c, nullptr);
}

void dragPathNode(Shape13 &shape, int index, int part, QPointF c, std::vector<PenNode> *written)
{
	// Emptied before the range check, so a reused vector does not keep nodes from an earlier call.
	if (written)
		written->clear();
	if (index < 0 || index >= shape.path.size())
		return;
	shape.path[index] = draggedNode(shape.path.at(index).toObject(), part, c);
	if (!isPenShape(shape.shape)) {
		shape.rect = shapeBounds(shape);
		return;
	}
	std::vector<PenNode> nodes = readPenNodes(shape.path);
	shape.rect = penOutline(nodes).boundingRect();
	if (written)
		*written = std::move(nodes);
}

void dragPathNode(Shape13 &shape, const PenNodesSource &source, int index, int part, QPointF c,
		  std::vector<PenNode> *written)
{
	// An index out of range also goes to the general overload, which empties `written` and changes
	// nothing.
	if (!isPenShape(shape.shape) || index < 0 || index >= shape.path.size() || shape.path != source.nodes) {
		dragPathNode(shape, index, part, c, written);
		return;
	}
	// Only node `index` changes; the others keep the values read.
	const QJsonObject node = draggedNode(shape.path.at(index).toObject(), part, c);
	// Once a node has moved, the path no longer equals source.nodes; a later step takes this short
	// route only if the shape again holds the nodes read.
	shape.path[index] = node;
	std::vector<PenNode> nodes = source.values;
	// Read back from the node so that the outline uses the clamped values.
	nodes[size_t(index)] = {pathNodePoint(node, 0), pathNodePoint(node, 1), pathNodePoint(node, 2)};
	shape.rect = penOutline(nodes).boundingRect();
	if (written)
		*written = std::move(nodes);
}

// Example on one axis: s 0.5 and c 0.7 give out 0.7 and in 0.3. Clamping can make the handles
// unequal: s 0.2 and c 0.7 mirror to -0.3, stored as 0. The anchor is not written.
void pullPathNodeHandles(QJsonObject &node, QPointF s, QPointF c)
{
	setPathNodePoint(node, c, 2);
	setPathNodePoint(node, 2.0 * s - c, 1);
}
