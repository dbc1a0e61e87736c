// What the grading-mask and safety-region rasterisers share: pen nodes as a
// closed Bézier path, pixel boxes, and one image that outlines are painted into
// one after another and scanned for what they covered.
#pragma once

#include "core/regions/raster_fault.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <vector>

namespace r417 {

// A pen node: anchor (x, y), incoming (in_x, in_y) and outgoing (out_x, out_y)
// control points, in the order of kPathNodeFields.
using path_node = std::array<double, 6>;
extern const char *const kPathNodeFields[6];

// The closed odd-even path through the nodes: each segment runs from a node's
// anchor along its outgoing and the next node's incoming control point.
QPainterPath path_from_nodes(const std::vector<path_node> &nodes);

// Throws std::bad_alloc when a test armed a fault at the site.
void raster_fault_throw(raster_fault_site site);

// Inclusive pixel bounds; empty when x1 < x0 or y1 < y0.
struct raster_box {
	int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
	bool empty() const { return x1 < x0 || y1 < y0; }
	void add(int x, int y)
	{
		if (empty()) {
			x0 = x1 = x;
			y0 = y1 = y;
			return;
		}
		x0 = std::min(x0, x);
		y0 = std::min(y0, y);
		x1 = std::max(x1, x);
		y1 = std::max(y1, y);
	}
};

// Where a path lands: pixel = origin + (p + offset) * scale, per axis.
struct path_placement {
	double offset_x = 0.0, offset_y = 0.0;
	double scale_x = 1.0, scale_y = 1.0;
	double origin_x = 0.0, origin_y = 0.0;
};

// What one painted path covered.
struct painted_path {
	raster_box drawn;       // pixels with any coverage
	raster_box core;        // pixels covered at least half (alpha 128 or more)
	bool in_window = false; // some covered pixel lies within the window asked for
};

// An antialiased white-on-transparent ARGB32 image, made on the first paint
// (the fault site is asked first, and a failed allocation throws
// std::bad_alloc). Each paint clears what the previous one drew.
class path_canvas {
public:
	path_canvas(int width, int height, raster_fault_site site) : width_(width), height_(height), site_(site) {}

	painted_path paint(const QPainterPath &path, const path_placement &place, const raster_box &window = {});
	// Coverage 0..255 of pixel (x, y) of the last paint.
	int alpha(int x, int y) const { return qAlpha(reinterpret_cast<const QRgb *>(image_.constScanLine(y))[x]); }
	const QRgb *line(int y) const { return reinterpret_cast<const QRgb *>(image_.constScanLine(y)); }

private:
	int width_, height_;
	raster_fault_site site_;
	QImage image_;
	raster_box painted_; // the last paint's bounds, cleared before the next one
};

} // namespace r417
