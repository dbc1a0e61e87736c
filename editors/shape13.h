// The shape record shared by the editors (rectangle, ellipse or closed Bezier
// pen path, in normalised source coordinates 0..1, y down) and its geometry.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

struct Shape13 {
	int id = -1;     // identity within its list; selections refer to it
	int shape = 0;   // 0 rectangle, 1 ellipse, 2 (any other value) pen path
	int purpose = 1; // the owner's meaning; 1, 2 and 4 are keep areas on the canvas
	QRectF rect;     // box of a rectangle or ellipse; outline bounds of a pen path
	QJsonArray path; // pen-path nodes {x, y, in_x, in_y, out_x, out_y}
	QString name;
	bool enabled = true;
};

// Whether a kind is drawn from its path nodes.
inline bool isPenShape(int kind)
{
	return kind != 0 && kind != 1;
}

// The kind as the editors' lists name it: "矩形", "圆形", "钢笔".
QString shapeKindName(int kind);

// A corner node at p (clamped to 0..1): both control points on the anchor.
QJsonObject makePathNode(QPointF p);
// Node parts: 0 anchor ("x"/"y"), 1 incoming control point ("in_x"/"in_y"),
// 2 outgoing control point ("out_x"/"out_y"); any other part reads the
// anchor. A missing or non-numeric member reads as 0.
QPointF pathNodePoint(const QJsonObject &node, int part);
// Writes p, clamped to 0..1 per coordinate, into the part's pair; other members stay.
void setPathNodePoint(QJsonObject &node, QPointF p, int part);

// The outline (odd-even fill). A pen path of n nodes is n cubic segments, the
// last one back to the first node, closed.
QPainterPath shapePath(const Shape13 &shape);
// Bounds of the outline (a pen path's control points count through its curves).
QRectF shapeBounds(const Shape13 &shape);
// Whether the normalised point lies inside the outline; no tolerance band.
bool shapeContains(const Shape13 &shape, QPointF p);

// Maps the shape from the old bounds `from` into `to` (a zero-sized old side
// divides by 1e-6). Boxes are not clamped; pen nodes are, and the pen's rect
// becomes its new outline bounds.
void remapShape(Shape13 &shape, const QRectF &from, const QRectF &to);
// Moves part `part` of pen node `index` to c. An anchor takes its control
// points along by its displacement. Indices out of range change nothing.
void dragPathNode(Shape13 &shape, int index, int part, QPointF c);
// The handle pull of a node just placed at s with the pointer at c: outgoing
// control point c, incoming mirrored through the anchor, both clamped.
void pullPathNodeHandles(QJsonObject &node, QPointF s, QPointF c);
