// Pen-path nodes read out of their JSON objects once, for code that walks a
// path's nodes many times (the canvas's outline cache, node marks and hit
// tests) or has the values at hand already (a remap or node drag).
#pragma once

#include "editors/shape13.h"

#include <array>
#include <vector>

struct PenNode {
	QPointF anchor, in, out; // parts 0, 1 and 2

	// Node part 1 is `in`, 2 is `out`, any other the anchor.
	QPointF part(int p) const { return p == 1 ? in : p == 2 ? out : anchor; }
};

// The nodes as pathNodePoint reads them.
std::vector<PenNode> readPenNodes(const QJsonArray &nodes);
// The closed outline of these nodes: exactly the path shapePath draws for a pen path.
QPainterPath penOutline(const std::vector<PenNode> &nodes);

// The nodes of one pen path read once, with where each member sits in its
// node object, for remapping the same nodes again and again (every step of a
// drag starts from them).
struct PenNodesSource {
	QJsonArray nodes; // what was read
	std::vector<PenNode> values;
	std::vector<std::array<int, 6>> members; // per node: positions of x, y, in_x, in_y, out_x, out_y; -1 missing
};
PenNodesSource readPenNodesSource(const QJsonArray &nodes);
// remapShape of a shape whose nodes are still `source.nodes` (any other
// shape is remapped as remapShape does it); the same result.
void remapShape(Shape13 &shape, const PenNodesSource &source, const QRectF &from, const QRectF &to,
		std::vector<PenNode> *written);

// dragPathNode likewise.
void dragPathNode(Shape13 &shape, const PenNodesSource &source, int index, int part, QPointF c,
		  std::vector<PenNode> *written);

// remapShape and dragPathNode that also hand back a pen path's nodes as they
// were written (left empty for rectangles, ellipses and ignored node indices).
void remapShape(Shape13 &shape, const QRectF &from, const QRectF &to, std::vector<PenNode> *written);
void dragPathNode(Shape13 &shape, int index, int part, QPointF c, std::vector<PenNode> *written);
