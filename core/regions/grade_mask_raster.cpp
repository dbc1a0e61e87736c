#include "core/regions/grade_mask_raster.h"

#include "core/host/obs_holders.h"
#include "core/regions/raster_fault.h"
#include "core/regions/region_distance.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace r417 {
namespace {

constexpr int kMaxShapes = 8;
constexpr int kMaxNodes = 512;
constexpr float kFar = 1000000.0f;
const char *const kNodeFields[] = {"x", "y", "in_x", "in_y", "out_x", "out_y"};

void throwIfFault()
{
	if (raster_fault_take(raster_fault_site::mask_raster))
		throw std::bad_alloc();
}

// Ceiling that does not step over a whole number missed by rounding noise.
uint32_t ceilExact(double value)
{
	return uint32_t(std::ceil(value - 1e-9));
}

// The item's number when the item is one.
bool itemNumber(obs_data_t *data, const char *key, double *value)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const bool number = item && obs_data_item_gettype(item) == OBS_DATA_NUMBER;
	if (number)
		*value = obs_data_item_get_double(item);
	obs_data_item_release(&item);
	return number;
}

enum obs_data_type itemType(obs_data_t *data, const char *key)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const enum obs_data_type type = item ? obs_data_item_gettype(item) : OBS_DATA_NULL;
	obs_data_item_release(&item);
	return type;
}

// Reads the pen nodes in place: the count is checked before any node is looked at.
bool pathFromNodes(obs_data_array_t *nodes, QPainterPath *path, QJsonArray *accepted)
{
	const size_t n = nodes ? obs_data_array_count(nodes) : 0;
	if (n < 3 || n > size_t(kMaxNodes))
		return false;
	std::vector<std::array<double, 6>> values(n);
	for (size_t j = 0; j < n; ++j) {
		DataRef node(obs_data_array_item(nodes, j));
		if (!node)
			return false;
		for (int f = 0; f < 6; ++f) {
			double v = 0.0;
			if (!itemNumber(node.get(), kNodeFields[f], &v) || !std::isfinite(v) || v < 0.0 || v > 1.0)
				return false;
			values[j][size_t(f)] = v;
		}
	}
	QPainterPath built;
	built.setFillRule(Qt::OddEvenFill);
	built.moveTo(values[0][0], values[0][1]);
	for (size_t j = 0; j < n; ++j) {
		const auto &a = values[j];
		const auto &b = values[(j + 1) % n];
		built.cubicTo(a[4], a[5], b[2], b[3], b[0], b[1]);
	}
	built.closeSubpath();
	*path = built;
	for (const auto &v : values) {
		QJsonObject node;
		for (int f = 0; f < 6; ++f)
			node.insert(QLatin1String(kNodeFields[f]), v[size_t(f)]);
		accepted->append(node);
	}
	return true;
}

struct Box {
	int x0, y0, x1, y1; // inclusive; empty when x1 < x0
	bool empty() const { return x1 < x0 || y1 < y0; }
};

void clearBox(QImage &image, const Box &box)
{
	if (box.empty())
		return;
	for (int y = box.y0; y <= box.y1; ++y)
		std::memset(image.scanLine(y) + size_t(box.x0) * 4, 0, size_t(box.x1 - box.x0 + 1) * 4);
}

} // namespace

bool mask_node_value_valid(const QJsonValue &value)
{
	if (!value.isDouble())
		return false;
	const double v = value.toDouble();
	return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

void grade_mask_read_paths(obs_data_t *settings, std::vector<grade_mask_path> *paths, QByteArray *signature)
{
	std::vector<grade_mask_path> out;
	QByteArray text;
	DataRef mask(settings ? obs_data_get_obj(settings, "grade08_mask") : nullptr);
	if (mask && obs_data_get_bool(mask.get(), "enabled")) {
		// Only the first shapes and their nodes are looked at, in place: nothing
		// beyond the limits is copied or serialised.
		DataArrayRef shapes(itemType(mask.get(), "shapes") == OBS_DATA_ARRAY
					    ? obs_data_get_array(mask.get(), "shapes")
					    : nullptr);
		const size_t looked = shapes ? std::min(obs_data_array_count(shapes.get()), size_t(kMaxShapes)) : 0;
		QJsonArray accepted;
		for (size_t i = 0; i < looked; ++i) {
			DataRef shape(obs_data_array_item(shapes.get(), i));
			if (!shape)
				continue;
			if (itemType(shape.get(), "enabled") == OBS_DATA_BOOLEAN && !obs_data_get_bool(shape.get(), "enabled"))
				continue;
			double type = 0.0;
			if (!itemNumber(shape.get(), "type", &type) || type != 2.0)
				continue;
			if (itemType(shape.get(), "nodes") != OBS_DATA_ARRAY)
				continue;
			DataArrayRef nodes(obs_data_get_array(shape.get(), "nodes"));
			grade_mask_path entry;
			QJsonArray values;
			if (!pathFromNodes(nodes.get(), &entry.path, &values))
				continue;
			double f = 0.0;
			itemNumber(shape.get(), "feather", &f);
			entry.feather = std::isfinite(f) ? std::min(std::max(f, 0.0), 1.0) : 0.0;
			QJsonObject member;
			member.insert(QStringLiteral("nodes"), values);
			member.insert(QStringLiteral("feather"), entry.feather);
			accepted.append(member);
			out.push_back(std::move(entry));
		}
		text = QJsonDocument(accepted).toJson(QJsonDocument::Compact);
	}
	if (paths)
		*paths = std::move(out);
	if (signature)
		*signature = text;
}

grade_mask_raster_size grade_mask_raster_geometry(uint32_t target_width, uint32_t target_height, float extent_x,
						  float extent_y, double largest_feather)
{
	grade_mask_raster_size g;
	const double a = std::max(double(target_width) * double(extent_x), 1.0);
	const double b = std::max(double(target_height) * double(extent_y), 1.0);
	const double scale = std::min(double(kMaskRasterLongSide) / std::max(a, b), 1.0);
	g.base_width = std::max(ceilExact(scale * a), 1u);
	g.base_height = std::max(ceilExact(scale * b), 1u);
	g.half_pixel = 0.5 / double(std::max(std::min(target_width, target_height), 1u));
	g.margin = 2.0 / double(std::min(g.base_width, g.base_height)) + std::max(g.half_pixel, largest_feather);
	const double span = 1.0 + 2.0 * g.margin;
	g.raster_width = std::max(ceilExact(double(g.base_width) * span), 3u);
	g.raster_height = std::max(ceilExact(double(g.base_height) * span), 3u);
	return g;
}

std::unique_ptr<grade_mask_raster_result> grade_mask_raster(const grade_mask_job &job, const raster_cancel &cancel)
{
	double largest = 0.0;
	for (const grade_mask_path &p : job.paths)
		largest = std::max(largest, p.feather);
	const grade_mask_raster_size g =
		grade_mask_raster_geometry(job.target_width, job.target_height, job.extent_x, job.extent_y, largest);
	const int rw = int(g.raster_width), rh = int(g.raster_height);
	const double span = 1.0 + 2.0 * g.margin;
	const double px = double(rw) / span, py = double(rh) / span;
	const double sx = 1.0 / px, sy = 1.0 / py;
	const double half_cell = 0.5 * std::min(sx, sy);

	auto result = std::make_unique<grade_mask_raster_result>();
	throwIfFault();
	result->plane.assign(size_t(rw) * size_t(rh), 0.0f);
	std::vector<float> &plane = result->plane;
	QImage image;
	Box painted{0, 0, -1, -1}; // where the last path was drawn: cleared before the next one
	std::vector<float> outside, inside;

	for (const grade_mask_path &p : job.paths) {
		if (cancel.cancelled())
			return nullptr;
		throwIfFault();
		if (image.isNull()) {
			image = QImage(rw, rh, QImage::Format_ARGB32_Premultiplied);
			if (image.isNull())
				throw std::bad_alloc();
			image.fill(Qt::transparent);
		}
		clearBox(image, painted);
		// Everything the path can touch lies within its control points' bounds.
		const QRectF bounds = p.path.controlPointRect();
		painted = Box{std::max(int(std::floor((bounds.left() + g.margin) * px)) - 2, 0),
			      std::max(int(std::floor((bounds.top() + g.margin) * py)) - 2, 0),
			      std::min(int(std::ceil((bounds.right() + g.margin) * px)) + 2, rw - 1),
			      std::min(int(std::ceil((bounds.bottom() + g.margin) * py)) + 2, rh - 1)};
		{
			QPainter painter(&image);
			painter.setRenderHint(QPainter::Antialiasing, true);
			painter.scale(px, py);
			painter.translate(g.margin, g.margin);
			painter.fillPath(p.path, Qt::white);
		}
		const double f = std::max(g.half_pixel, p.feather);
		const bool hard = g.half_pixel >= p.feather;

		Box drawn{rw, rh, -1, -1}; // non-zero alpha
		Box core{rw, rh, -1, -1};  // alpha of at least 128
		for (int y = painted.y0; y <= painted.y1; ++y) {
			const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
			for (int x = painted.x0; x <= painted.x1; ++x) {
				const int alpha = qAlpha(line[x]);
				if (!alpha)
					continue;
				drawn = Box{std::min(drawn.x0, x), std::min(drawn.y0, y), std::max(drawn.x1, x),
					    std::max(drawn.y1, y)};
				if (alpha >= 128)
					core = Box{std::min(core.x0, x), std::min(core.y0, y), std::max(core.x1, x),
						   std::max(core.y1, y)};
			}
		}

		if (hard) {
			for (int y = drawn.y0; y <= drawn.y1; ++y) {
				const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
				float *row = &plane[size_t(y) * size_t(rw)];
				for (int x = drawn.x0; x <= drawn.x1; ++x)
					row[x] = std::max(row[x], float(double(qAlpha(line[x])) / 255.0));
			}
			continue;
		}
		if (core.empty())
			continue; // no pixel inside: the path adds nothing

		// Cells farther than f + half a cell from every inside cell get no coverage,
		// and every inside cell's nearest outside cell lies within one cell of the
		// core's bounds: the transform over this box equals that over the raster.
		const int ex = int(std::ceil((f + half_cell) / sx)) + 2;
		const int ey = int(std::ceil((f + half_cell) / sy)) + 2;
		const Box box{std::max(core.x0 - ex, 0), std::max(core.y0 - ey, 0), std::min(core.x1 + ex, rw - 1),
			      std::min(core.y1 + ey, rh - 1)};
		const int bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
		throwIfFault();
		outside.resize(size_t(bw) * size_t(bh));
		inside.resize(size_t(bw) * size_t(bh));
		for (int y = 0; y < bh; ++y) {
			const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(box.y0 + y));
			for (int x = 0; x < bw; ++x) {
				const bool in = qAlpha(line[box.x0 + x]) >= 128;
				outside[size_t(y) * size_t(bw) + size_t(x)] = in ? 0.0f : kFar;
				inside[size_t(y) * size_t(bw) + size_t(x)] = in ? kFar : 0.0f;
			}
		}
		mask_distance_2d(outside.data(), bw, bh, sx, sy);
		if (cancel.cancelled())
			return nullptr;
		mask_distance_2d(inside.data(), bw, bh, sx, sy);
		for (int y = 0; y < bh; ++y) {
			float *row = &plane[size_t(box.y0 + y) * size_t(rw) + size_t(box.x0)];
			for (int x = 0; x < bw; ++x) {
				const size_t i = size_t(y) * size_t(bw) + size_t(x);
				const bool in = inside[i] > 0.0f;
				const double s = in ? -std::max(std::sqrt(double(inside[i])) - half_cell, 0.0)
						    : std::max(std::sqrt(double(outside[i])) - half_cell, 0.0);
				const double t = std::min(std::max((s + f) / (2.0 * f), 0.0), 1.0);
				const double coverage = 1.0 - t * t * (3.0 - 2.0 * t);
				row[x] = std::max(row[x], float(coverage));
			}
		}
	}
	if (cancel.cancelled())
		return nullptr;
	result->generation = job.generation;
	result->target_width = job.target_width;
	result->target_height = job.target_height;
	result->extent_x = job.extent_x;
	result->extent_y = job.extent_y;
	result->raster_width = g.raster_width;
	result->raster_height = g.raster_height;
	result->margin = g.margin;
	return result;
}

} // namespace r417
