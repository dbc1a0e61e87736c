// View geometry and canvas edits of the web tool: the plot areas, the mapping
// between node coordinates and canvas points, the hit test, box selection and
// the node moves of a drag, pull or push.
#pragma once

#include "grade_tools/warper_lattice.h"

#include <QPointF>
#include <QRectF>
#include <QSet>

namespace warper08 {

constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 4.0;
// A node is hit when the pointer is closer than this, in canvas pixels.
constexpr double kHitRadius = 9.0;

enum DragMode { NoDrag = 0, NodeDrag = 1, BoxSelect = 2, PaintSelect = 3, LockPaint = 4, PullPush = 5 };
enum ToolMode { SelectMode = 0, PaintMode = 1, LockMode = 2, PullMode = 3, PushMode = 4 };

// The canvas rect inset by 10 left and right, 12 top and 16 bottom; on the
// grid page its half g (0 or 1) with a 12 px gap between the halves.
QRectF plotRect(const QRectF &canvas, int page, int g);
// The grid whose half holds point: 1 for grid 1's half, else 0 when grid 0's
// half holds it, -1 in the gap or outside.
int gridAt(const QRectF &canvas, QPointF point);
// Web: radius min(w, h) x 0.46 x zoom about the centre, hue 0 up and to the
// left; grid: the unit square scaled by zoom about the centre.
QPointF nodeToScreen(const QRectF &plot, int page, double zoom, QPointF node);
// The inverse; not finite for an empty plot or a zero zoom.
QPointF screenToNode(const QRectF &plot, int page, double zoom, QPointF point);

// The nearest node closer than kHitRadius, the lower index on a tie; -1 for none.
int hitTest(const Lattice &lattice, const QRectF &plot, double zoom, QPointF point);
// saved plus every node whose drawn position lies in the rectangle spanned by
// a and b, edges included.
QSet<int> boxSelection(const Lattice &lattice, const QRectF &plot, double zoom, const QSet<int> &saved, QPointF a,
		       QPointF b);
// Node drag from node point a to b: every selected node, locked or not, moved
// by b - a in one write (which pins them).
void moveNodes(const Lattice &lattice, const QSet<int> &selection, QPointF a, QPointF b);
// Pull (sign +1) or push (-1) from node point a dragged to b: every unlocked
// node is drawn toward (away from) a by a weight falling off to zero at 0.5 on
// the web and 0.3 on a grid, scaled by the drag length up to 1, and all of
// them are written in one call.
void pullNodes(const Lattice &lattice, QPointF a, QPointF b, double sign);

double clampZoom(double zoom);
// The zoom after a wheel step of angleDelta (120 per notch): x 1.2 per notch.
double wheelZoom(double zoom, int angleDelta);

} // namespace warper08
