/*
 * Turns the grading mask's settings into validated paths, and paths into one coverage plane. The
 * reader also writes a compact JSON text of just what it accepted, so equal texts mean equal
 * shapes. The geometry step picks the raster size and margin. The raster step then paints the
 * paths one after another on a shared canvas and merges each into the plane by maximum, so
 * overlapping shapes unite and their order does not matter. Distances and feathers are in
 * normalised units, not cells.
 */
#include "core/regions/grade_mask_raster.h"

#include "core/host/obs_holders.h"
#include "core/regions/path_raster.h"
#include "core/regions/raster_fault.h"
#include "core/regions/region_distance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace r417 {
namespace {

constexpr int kMaxShapes = 8;
constexpr int kMaxNodes = 512;
// Start value for cells whose distance is still to be found. It has to exceed any squared
// normalised distance within the raster.
constexpr float kFar = 1000000.0f;
void throwIfFault()
{
	raster_fault_throw(raster_fault_site::mask_raster);
}

// Ceiling that does not step over a whole number missed by rounding noise.
uint32_t ceilExact(double value)
{
	// For example, 1536.0000000001 gives 1536 and not 1537.
	return uint32_t(std::ceil(value - 1e-9));
}

// The item's number when the item is one.
bool itemNumber(obs_data_t *data, const char *key, double *value)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const bool number = item && obs_data_item_gettype(item) == OBS_DATA_NUMBER;
	// The output is left alone when the item is missing or not a number, so callers set their
	// fallback beforehand.
	if (number)
		*value = obs_data_item_get_double(item);
	obs_data_item_release(&item);
	return number;
}

enum obs_data_type itemType(obs_data_t *data, const char *key)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	// A missing key reports the null type, which lets callers tell "absent" from a stored value.
	const enum obs_data_type type = item ? obs_data_item_gettype(item) : OBS_DATA_NULL;
	obs_data_item_release(&item);
	return type;
}

// Reads the pen nodes in place: the count is checked before any node is looked at.
bool pathFromNodes(obs_data_array_t *nodes, QPainterPath *path, QJsonArray *accepted)
{
	const size_t n = nodes ? obs_data_array_count(nodes) : 0;
	// Fewer than three nodes are refused, as is a null array, which counts as zero.
	if (n < 3 || n > size_t(kMaxNodes))
		return false;
	std::vector<path_node> values(n);
	for (size_t j = 0; j < n; ++j) {
		DataRef node(obs_data_array_item(nodes, j));
		if (!node)
			return false;
		for (int f = 0; f < 6; ++f) {
			double v = 0.0;
			// One bad field rejects the whole path. The finite test is needed for NaN, which would
			// pass both range comparisons.
			if (!itemNumber(node.get(), kPathNodeFields[f], &v) || !std::isfinite(v) || v < 0.0 || v > 1.0)
				return false;
			values[j][size_t(f)] = v;
		}
	}
	*path = path_from_nodes(values);
	// Filled only once every node has passed, so a rejected path leaves nothing behind in the
	// signature.
	for (const auto &v : values) {
		QJsonObject node;
		for (int f = 0; f < 6; ++f)
			node.insert(QLatin1String(kPathNodeFields[f]), v[size_t(f)]);
		accepted->append(node);
	}
	return true;
}

} // namespace

bool mask_node_value_valid(const QJsonValue &value)
{
	// Strings, booleans and null are refused here instead of being converted to 0, which would be
	// in range.
	if (!value.isDouble())
		return false;
	const double v = value.toDouble();
	return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

void grade_mask_read_paths(obs_data_t *settings, std::vector<grade_mask_path> *paths, QByteArray *signature)
{
	// Results are built locally and handed over at the end. Either output may be null, and one
	// that is given is overwritten even when the mask is off.
	std::vector<grade_mask_path> out;
	QByteArray text;
	DataRef mask(settings ? obs_data_get_obj(settings, "grade08_mask") : nullptr);
	if (mask && obs_data_get_bool(mask.get(), "enabled")) {
		// Only the first shapes and their nodes are looked at, in place: nothing
		// beyond the limits is copied or serialised.
		DataArrayRef shapes(itemType(mask.get(), "shapes") == OBS_DATA_ARRAY
					    ? obs_data_get_array(mask.get(), "shapes")
					    : nullptr);
		// The limit counts entries looked at, not accepted: eight disabled shapes hide a usable
		// ninth.
		const size_t looked = shapes ? std::min(obs_data_array_count(shapes.get()), size_t(kMaxShapes)) : 0;
		QJsonArray accepted;
		for (size_t i = 0; i < looked; ++i) {
			DataRef shape(obs_data_array_item(shapes.get(), i));
			if (!shape)
				continue;
			// Only a stored boolean false switches a shape off; a missing or differently typed
			// value leaves it on.
			if (itemType(shape.get(), "enabled") == OBS_DATA_BOOLEAN &&
			    !obs_data_get_bool(shape.get(), "enabled"))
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
			// A missing or non-finite feather becomes 0, and 1.7 becomes 1.
			entry.feather = std::isfinite(f) ? std::min(std::max(f, 0.0), 1.0) : 0.0;
			QJsonObject member;
			member.insert(QStringLiteral("nodes"), values);
			// The clamped value goes into the signature, so stored feathers of 1.7 and 1 give the
			// same text.
			member.insert(QStringLiteral("feather"), entry.feather);
			accepted.append(member);
			// The move comes last because the signature entry above still reads the feather.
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
	// Small targets are not enlarged. A 1920 x 1080 target with extents of 1 gives scale 0.8 and a
	// base of 1536 x 864.
	const double scale = std::min(double(kMaskRasterLongSide) / std::max(a, b), 1.0);
	g.base_width = std::max(ceilExact(scale * a), 1u);
	g.base_height = std::max(ceilExact(scale * b), 1u);
	g.half_pixel = 0.5 / double(std::max(std::min(target_width, target_height), 1u));
	// Two base cells on the shorter side plus the widest feather. With feather 0.1 the example
	// above gets 2/864 + 0.1, about 0.1023, and a raster of 1851 x 1041.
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
	// Cells per normalised unit, taken from the rounded raster size so that the cells span the
	// area and both margins exactly. They can differ slightly between the axes.
	const double px = double(rw) / span, py = double(rh) / span;
	const double sx = 1.0 / px, sy = 1.0 / py;
	// Distances run between cell centers, while the shape's edge lies about half a cell nearer;
	// this is subtracted below.
	const double half_cell = 0.5 * std::min(sx, sy);

	auto result = std::make_unique<grade_mask_raster_result>();
	throwIfFault();
	result->plane.assign(size_t(rw) * size_t(rh), 0.0f);
	std::vector<float> &plane = result->plane;
	path_canvas canvas(rw, rh, raster_fault_site::mask_raster);
	path_placement place;
	place.offset_x = place.offset_y = g.margin;
	place.scale_x = px;
	place.scale_y = py;
	std::vector<float> outside, inside;

	for (const grade_mask_path &p : job.paths) {
		if (cancel.cancelled())
			return nullptr;
		const painted_path painted = canvas.paint(p.path, place);
		const raster_box &drawn = painted.drawn, &core = painted.core;
		// The half pixel is above zero even for an empty target, so the division by 2f further
		// down is defined.
		const double f = std::max(g.half_pixel, p.feather);
		const bool hard = g.half_pixel >= p.feather;

		// A feather of half a frame pixel or less skips the distance work and uses the painted
		// alpha as coverage.
		if (hard) {
			for (int y = drawn.y0; y <= drawn.y1; ++y) {
				const QRgb *line = canvas.line(y);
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
		// In the 1920 x 1080 example with feather 0.1 this is 87 + 2 = 89 rows on each side of the
		// core.
		const int ey = int(std::ceil((f + half_cell) / sy)) + 2;
		const raster_box box{std::max(core.x0 - ex, 0), std::max(core.y0 - ey, 0),
				     std::min(core.x1 + ex, rw - 1), std::min(core.y1 + ey, rh - 1)};
		const int bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
		throwIfFault();
		// The buffers are reused between paths and may hold old values; the loop below writes
		// every cell of the box.
		outside.resize(size_t(bw) * size_t(bh));
		inside.resize(size_t(bw) * size_t(bh));
		for (int y = 0; y < bh; ++y) {
			const QRgb *line = canvas.line(box.y0 + y);
			for (int x = 0; x < bw; ++x) {
				// Half alpha or more counts as inside. Each buffer is zero on the cells to measure
				// towards, so "outside" will hold the distance to the nearest inside cell and
				// "inside" the reverse.
				const bool in = qAlpha(line[box.x0 + x]) >= 128;
				outside[size_t(y) * size_t(bw) + size_t(x)] = in ? 0.0f : kFar;
				inside[size_t(y) * size_t(bw) + size_t(x)] = in ? kFar : 0.0f;
			}
		}
		// Works in place and leaves squared distances, hence the square roots below. The two cell
		// sizes keep the feather even when cells are not square.
		mask_distance_2d(outside.data(), bw, bh, sx, sy);
		if (cancel.cancelled())
			return nullptr;
		mask_distance_2d(inside.data(), bw, bh, sx, sy);
		for (int y = 0; y < bh; ++y) {
			float *row = &plane[size_t(box.y0 + y) * size_t(rw) + size_t(box.x0)];
			for (int x = 0; x < bw; ++x) {
				const size_t i = size_t(y) * size_t(bw) + size_t(x);
				// Outside cells were seeded with zero and stay there, so a positive value marks an
				// inside cell.
				const bool in = inside[i] > 0.0f;
				// Signed distance to the edge, negative inside. The clamp at zero keeps the
				// half-cell correction from flipping the sign.
				const double s = in ? -std::max(std::sqrt(double(inside[i])) - half_cell, 0.0)
						    : std::max(std::sqrt(double(outside[i])) - half_cell, 0.0);
				const double t = std::min(std::max((s + f) / (2.0 * f), 0.0), 1.0);
				// Smooth falloff centered on the edge: s = -f gives 1, s = 0 gives 0.5, s = f / 2
				// gives 0.15625 and s = f gives 0.
				const double coverage = 1.0 - t * t * (3.0 - 2.0 * t);
				row[x] = std::max(row[x], float(coverage));
			}
		}
	}
	if (cancel.cancelled())
		return nullptr;
	// The request's own values travel with the plane, so the receiver can match the result to the
	// job it came from.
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
