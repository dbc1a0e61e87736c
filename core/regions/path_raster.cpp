/*
 * Builds closed paths from pen nodes and paints paths one at a time into a reused image, then
 * scans what each one covered. The box kept from a paint bounds both its own scan and the clearing
 * before the next, so pixels outside it must already be transparent.
 */
#include "core/regions/path_raster.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace r417 {

const char *const kPathNodeFields[6] = {"x", "y", "in_x", "in_y", "out_x", "out_y"};

QPainterPath path_from_nodes(const std::vector<path_node> &nodes)
{
	QPainterPath path;
	path.setFillRule(Qt::OddEvenFill);
	if (nodes.empty())
		return path;
	const size_t n = nodes.size();
	path.moveTo(nodes[0][0], nodes[0][1]);
	for (size_t j = 0; j < n; ++j) {
		const path_node &a = nodes[j];
		// The index wraps round, so of three nodes the last segment runs from node 2 back to node
		// 0.
		const path_node &b = nodes[(j + 1) % n];
		path.cubicTo(a[4], a[5], b[2], b[3], b[0], b[1]);
	}
	path.closeSubpath();
	return path;
}

void raster_fault_throw(raster_fault_site site)
{
	if (raster_fault_take(site))
		throw std::bad_alloc();
}

painted_path path_canvas::paint(const QPainterPath &path, const path_placement &place, const raster_box &window)
{
	raster_fault_throw(site_);
	if (image_.isNull()) {
		image_ = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
		if (image_.isNull())
			throw std::bad_alloc();
		// A new QImage has uninitialised pixels and later clears reach only the last box, so the
		// whole image is cleared once.
		image_.fill(Qt::transparent);
	}
	// Must run before painted_ is replaced below. An empty box is skipped because its negative
	// width would turn into a huge byte count.
	if (!painted_.empty())
		for (int y = painted_.y0; y <= painted_.y1; ++y)
			std::memset(image_.scanLine(y) + size_t(painted_.x0) * 4, 0,
				    size_t(painted_.x1 - painted_.x0 + 1) * 4);
	// Everything the path can touch lies within its control points' bounds.
	const QRectF bounds = path.controlPointRect();
	const auto px = [&](double v) {
		return place.origin_x + (v + place.offset_x) * place.scale_x;
	};
	const auto py = [&](double v) {
		return place.origin_y + (v + place.offset_y) * place.scale_y;
	};
	// Two extra pixels leave room for antialiased edges. A path wholly outside gives an empty box:
	// from 150 to 160 in an image 100 wide, x0 is 148 and x1 is 99.
	painted_ = raster_box{std::max(int(std::floor(px(bounds.left()))) - 2, 0),
			      std::max(int(std::floor(py(bounds.top()))) - 2, 0),
			      std::min(int(std::ceil(px(bounds.right()))) + 2, width_ - 1),
			      std::min(int(std::ceil(py(bounds.bottom()))) + 2, height_ - 1)};
	{
		// The block ends the painter before the pixels are read.
		QPainter painter(&image_);
		painter.setRenderHint(QPainter::Antialiasing, true);
		// The call made last acts on a point first: 0.5 with offset 0.25, scale 100 and origin 10
		// lands at 85.
		painter.translate(place.origin_x, place.origin_y);
		painter.scale(place.scale_x, place.scale_y);
		painter.translate(place.offset_x, place.offset_y);
		painter.fillPath(path, Qt::white);
	}
	painted_path out;
	for (int y = painted_.y0; y <= painted_.y1; ++y) {
		const QRgb *row = line(y);
		for (int x = painted_.x0; x <= painted_.x1; ++x) {
			const int a = qAlpha(row[x]);
			if (!a)
				continue;
			out.drawn.add(x, y);
			if (a >= 128)
				out.core.add(x, y);
			if (x >= window.x0 && x <= window.x1 && y >= window.y0 && y <= window.y1)
				out.in_window = true;
		}
	}
	return out;
}

} // namespace r417
