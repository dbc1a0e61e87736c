#include "editors/shape13.h"

#include <QtGlobal>

#include <algorithm>

namespace {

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

QJsonObject makePathNode(QPointF p)
{
	const double x = unit(p.x()), y = unit(p.y());
	return QJsonObject{{"x", x}, {"y", y}, {"in_x", x}, {"in_y", y}, {"out_x", x}, {"out_y", y}};
}

QPointF pathNodePoint(const QJsonObject &node, int part)
{
	const char *const *keys = nodeKeys(part);
	return QPointF(node.value(QLatin1String(keys[0])).toDouble(0.0), node.value(QLatin1String(keys[1])).toDouble(0.0));
}

void setPathNodePoint(QJsonObject &node, QPointF p, int part)
{
	const char *const *keys = nodeKeys(part);
	node.insert(QLatin1String(keys[0]), unit(p.x()));
	node.insert(QLatin1String(keys[1]), unit(p.y()));
}

QPainterPath shapePath(const Shape13 &shape)
{
	QPainterPath path;
	path.setFillRule(Qt::OddEvenFill);
	if (shape.shape == 0) {
		path.addRect(shape.rect);
		return path;
	}
	if (shape.shape == 1) {
		path.addEllipse(shape.rect);
		return path;
	}
	const int n = shape.path.size();
	if (n == 0)
		return path;
	QJsonObject first = shape.path.at(0).toObject(), current = first;
	path.moveTo(pathNodePoint(first, 0));
	for (int i = 0; i < n; ++i) {
		const QJsonObject next = i + 1 < n ? shape.path.at(i + 1).toObject() : first;
		path.cubicTo(pathNodePoint(current, 2), pathNodePoint(next, 1), pathNodePoint(next, 0));
		current = next;
	}
	path.closeSubpath();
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
	const auto mapX = [&](double x) { return remapCoord(x, from.x(), from.width(), to.x(), to.width()); };
	const auto mapY = [&](double y) { return remapCoord(y, from.y(), from.height(), to.y(), to.height()); };
	if (!isPenShape(shape.shape)) {
		const QRectF &r = shape.rect;
		shape.rect = QRectF(QPointF(mapX(r.left()), mapY(r.top())), QPointF(mapX(r.right()), mapY(r.bottom()))).normalized();
		return;
	}
	// Each member maps along its own axis: one lookup per member, written in
	// place (a missing or non-numeric member reads as 0 and is written).
	for (int i = 0; i < shape.path.size(); ++i) {
		QJsonObject node = shape.path.at(i).toObject();
		for (const auto &keys : kNodeKeys) {
			for (int axis = 0; axis < 2; ++axis) {
				const QLatin1String key(keys[axis]);
				const auto it = node.find(key);
				const double v = it == node.end() ? 0.0 : it.value().toDouble(0.0);
				const double mapped = unit(axis ? mapY(v) : mapX(v));
				if (it == node.end())
					node.insert(key, mapped);
				else
					it.value() = mapped;
			}
		}
		shape.path[i] = node;
	}
	shape.rect = shapeBounds(shape);
}

void dragPathNode(Shape13 &shape, int index, int part, QPointF c)
{
	if (index < 0 || index >= shape.path.size())
		return;
	QJsonObject node = shape.path.at(index).toObject();
	if (part == 0) {
		const QPointF d = c - pathNodePoint(node, 0);
		setPathNodePoint(node, pathNodePoint(node, 1) + d, 1);
		setPathNodePoint(node, pathNodePoint(node, 2) + d, 2);
	}
	setPathNodePoint(node, c, part);
	shape.path[index] = node;
	shape.rect = shapeBounds(shape);
}

void pullPathNodeHandles(QJsonObject &node, QPointF s, QPointF c)
{
	setPathNodePoint(node, c, 2);
	setPathNodePoint(node, 2.0 * s - c, 1);
}
