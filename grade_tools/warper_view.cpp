/*
 * Maps lattice nodes to canvas points and back, and turns pointer input into selections and node
 * moves. The functions keep no state: the caller passes in the plot rectangle, zoom and lattice
 * each time. Hit testing and box selection compare positions in canvas pixels, while moves and
 * pulls work in node coordinates, so pointer positions must go through screenToNode first. That
 * conversion signals an unusable plot with NaN, which both edit functions reject before they write
 * to the lattice.
 */
#include "grade_tools/warper_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace warper08 {

namespace {

constexpr double kCos = 0.866025404;
constexpr double kGap = 12.0;

double webRadius(const QRectF &plot, double zoom)
{
	return std::min(plot.width(), plot.height()) * 0.46 * zoom;
}

bool finite(QPointF p)
{
	return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool holds(const QRectF &r, QPointF p)
{
	return !r.isEmpty() && p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

QRectF plotRect(const QRectF &canvas, int page, int g)
{
	const QRectF r = canvas.adjusted(10.0, 12.0, -10.0, -16.0);
	if (page != GridPage)
		return r;
	// A canvas 432 wide leaves 412 after the insets, so each half is 200 wide and grid 1 starts at
	// x = 222.
	const double w = (r.width() - kGap) / 2.0;
	return {r.left() + (w + kGap) * (g == 1 ? 1 : 0), r.top(), w, r.height()};
}

int gridAt(const QRectF &canvas, QPointF point)
{
	if (holds(plotRect(canvas, GridPage, 1), point))
		return 1;
	return holds(plotRect(canvas, GridPage, 0), point) ? 0 : -1;
}

QPointF nodeToScreen(const QRectF &plot, int page, double zoom, QPointF node)
{
	const QPointF c = plot.center();
	if (page == GridPage)
		return {c.x() + (node.x() - 0.5) * plot.width() * zoom,
			c.y() - (node.y() - 0.5) * plot.height() * zoom};
	const double r = webRadius(plot, zoom);
	// The two axes are perpendicular and of unit length, so screenToNode inverts this with the
	// same coefficients transposed. Changing a sign here means changing it there too.
	return {c.x() + (-0.5 * node.x() - kCos * node.y()) * r, c.y() - (kCos * node.x() - 0.5 * node.y()) * r};
}

QPointF screenToNode(const QRectF &plot, int page, double zoom, QPointF point)
{
	const QPointF c = plot.center();
	const double nan = std::nan("");
	if (page == GridPage) {
		const double w = plot.width() * zoom, h = plot.height() * zoom;
		// The negated comparison also catches a NaN size, which w <= 0.0 would let through.
		if (!(w > 0.0) || !(h > 0.0))
			return {nan, nan};
		return {(point.x() - c.x()) / w + 0.5, 0.5 - (point.y() - c.y()) / h};
	}
	const double r = webRadius(plot, zoom);
	if (!(r > 0.0))
		return {nan, nan};
	const double a = (point.x() - c.x()) / r, b = (c.y() - point.y()) / r;
	return {kCos * b - 0.5 * a, -kCos * a - 0.5 * b};
}

int hitTest(const Lattice &l, const QRectF &plot, double zoom, QPointF point)
{
	double best = kHitRadius;
	int hit = -1;
	const int count = l.count();
	for (int i = 0; i < count; ++i) {
		const QPointF p = nodeToScreen(plot, l.page, zoom, l.position(i));
		const double d = std::hypot(p.x() - point.x(), p.y() - point.y());
		if (d < best) {
			best = d;
			hit = i;
		}
	}
	return hit;
}

QSet<int> boxSelection(const Lattice &l, const QRectF &plot, double zoom, const QSet<int> &saved, QPointF a, QPointF b)
{
	// Starting from saved on each call lets a shrinking box drop nodes it no longer covers.
	QSet<int> out = saved;
	const double x0 = std::min(a.x(), b.x()), x1 = std::max(a.x(), b.x());
	const double y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
	const int count = l.count();
	for (int i = 0; i < count; ++i) {
		const QPointF p = nodeToScreen(plot, l.page, zoom, l.position(i));
		if (p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1)
			out.insert(i);
	}
	return out;
}

void moveNodes(const Lattice &l, const QSet<int> &selection, QPointF a, QPointF b)
{
	if (!finite(a) || !finite(b))
		return;
	std::vector<int> idx;
	for (int i : selection)
		if (l.valid(i))
			idx.push_back(i);
	// QSet iterates in no fixed order; sorting makes the write order repeatable.
	std::sort(idx.begin(), idx.end());
	std::vector<QPointF> pos;
	pos.reserve(idx.size());
	for (int i : idx)
		pos.push_back(l.position(i) + (b - a));
	l.setNodes(idx, pos);
}

void pullNodes(const Lattice &l, QPointF a, QPointF b, double sign)
{
	if (!finite(a) || !finite(b))
		return;
	const double falloff = l.isWeb() ? 0.5 : 0.3;
	const double s = std::clamp(std::hypot(b.x() - a.x(), b.y() - a.y()), 0.0, 1.0) * sign;
	std::vector<int> idx;
	std::vector<QPointF> pos;
	const int count = l.count();
	for (int i = 0; i < count; ++i) {
		if (l.isLocked(i))
			continue;
		const QPointF p = l.position(i);
		const double d = std::hypot(p.x() - a.x(), p.y() - a.y());
		// On a grid, a node 0.15 from a gets weight 0.5; with a drag length of 0.4 it moves 20% of
		// the way to a, or away for sign -1.
		const double w = std::clamp(1.0 - d / falloff, 0.0, 1.0);
		idx.push_back(i);
		pos.push_back(p + (a - p) * (w * s));
	}
	l.setNodes(idx, pos);
}

double clampZoom(double zoom)
{
	// std::clamp would return NaN unchanged.
	if (!std::isfinite(zoom))
		return 1.0;
	return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double wheelZoom(double zoom, int angleDelta)
{
	// Dividing by 120.0 keeps partial notches: a delta of 60 scales by about 1.095.
	return clampZoom(zoom * std::pow(1.2, angleDelta / 120.0));
}

} // namespace warper08
