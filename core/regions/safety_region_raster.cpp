#include "core/regions/safety_region_raster.h"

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

constexpr const char *kMask = "mask";
constexpr double kTiny = 1e-5;
constexpr double kNoFeather = 1e-6;
constexpr float kFar = 1000000.0f;

const char *const kNodeFields[] = {"x", "y", "in_x", "in_y", "out_x", "out_y"};

double clamp01(double value)
{
	return std::min(std::max(value, 0.0), 1.0);
}

bool userBool(obs_data_t *settings, const char *key, bool fallback)
{
	return obs_data_has_user_value(settings, key) ? obs_data_get_bool(settings, key) : fallback;
}

void throwIfFault()
{
	if (raster_fault_take(raster_fault_site::safety_raster))
		throw std::bad_alloc();
}

struct Box {
	int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
	bool empty() const { return x1 < x0 || y1 < y0; }
};

void clearBox(QImage &image, const Box &box)
{
	if (box.empty())
		return;
	for (int y = box.y0; y <= box.y1; ++y)
		std::memset(image.scanLine(y) + size_t(box.x0) * 4, 0, size_t(box.x1 - box.x0 + 1) * 4);
}

// Whether the text, read as far as needed, is a JSON array of at most `limit`
// elements: stops at the first element past the limit, so an oversized path is
// refused before it is parsed or copied. Malformed text passes here and fails
// the parse.
bool arrayWithinLimit(const char *text, size_t limit)
{
	const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
	const char *c = text;
	while (space(*c))
		++c;
	if (*c != '[')
		return false;
	size_t depth = 1, elements = 0;
	bool in_element = false, in_string = false;
	for (++c; *c; ++c) {
		const char ch = *c;
		if (in_string) {
			if (ch == '\\' && c[1])
				++c;
			else if (ch == '"')
				in_string = false;
			continue;
		}
		if (space(ch))
			continue;
		if (depth == 1) {
			if (ch == ',') {
				in_element = false;
				continue;
			}
			if (ch == ']')
				return true;
			if (!in_element) {
				in_element = true;
				if (++elements > limit)
					return false;
			}
		}
		if (ch == '"')
			in_string = true;
		else if (ch == '[' || ch == '{')
			++depth;
		else if ((ch == ']' || ch == '}') && --depth == 0)
			return true;
	}
	return true;
}

} // namespace

bool safety_region_path_from_text(const char *text, QPainterPath *path)
{
	if (!text || !arrayWithinLimit(text, 512))
		return false;
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
	if (!doc.isArray())
		return false;
	const QJsonArray nodes = doc.array();
	const int n = int(nodes.size());
	if (n < 3 || n > 512)
		return false;
	std::vector<std::array<double, 6>> values(static_cast<size_t>(n));
	for (int j = 0; j < n; ++j) {
		const QJsonValue node = nodes.at(j);
		if (!node.isObject())
			return false;
		const QJsonObject object = node.toObject();
		for (int f = 0; f < 6; ++f) {
			const QJsonValue v = object.value(QLatin1String(kNodeFields[f]));
			if (!v.isDouble() || !std::isfinite(v.toDouble()))
				return false;
			values[size_t(j)][size_t(f)] = clamp01(v.toDouble());
		}
	}
	QPainterPath built;
	built.setFillRule(Qt::OddEvenFill);
	built.moveTo(values[0][0], values[0][1]);
	for (int j = 0; j < n; ++j) {
		const auto &a = values[size_t(j)];
		const auto &b = values[size_t((j + 1) % n)];
		built.cubicTo(a[4], a[5], b[2], b[3], b[0], b[1]);
	}
	built.closeSubpath();
	if (path)
		*path = built;
	return true;
}

safety_region_parsed safety_region_parse(obs_data_t *settings)
{
	safety_region_parsed parsed;
	if (!settings)
		return parsed;
	parsed.invert = obs_data_get_bool(settings, "region08_invert");
	parsed.keep_original = obs_data_get_bool(settings, "region13_keep_original");
	QJsonObject signature;
	signature.insert(QStringLiteral("invert"), parsed.invert);
	char key[kRegionKeySize];
	for (int i = 0; i < kSafetyRegionCount; ++i) {
		region_shape_entry &e = parsed.entries[size_t(i)];
		region_key(key, kMask, i, "enabled");
		const bool enabled = userBool(settings, key, true);
		e.purpose = enabled ? int(region_clamp_double(region_get_double(settings, kMask, i, "type"), 0.0, 5.0)) : 0;
		e.shape = int(region_clamp_double(region_get_double(settings, kMask, i, "shape"), 0.0, 2.0));
		region_key(key, kMask, i, "scope");
		e.scope = region_scope_default(e.purpose, obs_data_has_user_value(settings, key),
					       obs_data_get_double(settings, key));
		if (e.purpose == 4 && (e.scope & 1))
			parsed.keep_original = true;
		e.x0 = region_clamp_double(region_get_double(settings, kMask, i, "x0"), 0.0, 1.0);
		e.y0 = region_clamp_double(region_get_double(settings, kMask, i, "y0"), 0.0, 1.0);
		e.x1 = region_clamp_double(region_get_double(settings, kMask, i, "x1"), 0.0, 1.0);
		e.y1 = region_clamp_double(region_get_double(settings, kMask, i, "y1"), 0.0, 1.0);
		if (e.x0 > e.x1)
			std::swap(e.x0, e.x1);
		if (e.y0 > e.y1)
			std::swap(e.y0, e.y1);
		e.feather = region_clamp_double(region_get_double(settings, kMask, i, "feather"), 0.0, 0.5);
		e.strength = region_clamp_double(region_get_double(settings, kMask, i, "strength"), 0.0, 1.0);
		region_key(key, kMask, i, "path");
		const char *path_text = obs_data_get_string(settings, key);

		e.path = QPainterPath();
		if (e.shape == 2) {
			if (!safety_region_path_from_text(path_text, &e.path)) {
				e.shape = 0;
				e.path = QPainterPath();
			}
		} else if (e.shape == 1) {
			e.path.addEllipse(QRectF(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0));
		}
		if (enabled && e.purpose >= 1 && e.shape != 0 && !e.path.isEmpty())
			parsed.has_outline = true;

		QJsonArray member;
		member.append(e.purpose);
		member.append(e.shape);
		member.append(e.scope);
		member.append(e.x0);
		member.append(e.y0);
		member.append(e.x1);
		member.append(e.y1);
		member.append(e.feather);
		member.append(e.strength);
		// The drawn path's points, not its text: text that is not drawn is not kept.
		QJsonArray points;
		if (e.shape == 2)
			for (int k = 0; k < e.path.elementCount(); ++k) {
				const QPainterPath::Element el = e.path.elementAt(k);
				points.append(el.x);
				points.append(el.y);
			}
		member.append(points);
		signature.insert(QString::number(i), member);
	}
	signature.insert(QStringLiteral("keepOriginal"), parsed.keep_original);
	parsed.signature = QJsonDocument(signature).toJson(QJsonDocument::Compact);
	return parsed;
}

void safety_region_raster_size(uint32_t frame_width, uint32_t frame_height, uint32_t *width, uint32_t *height)
{
	const double longest = double(std::max(std::max(frame_width, frame_height), 1u));
	const double scale = std::min(2048.0 / longest, 1.0);
	// A hair of slack so that exact products (3840 x 2048/3840) do not truncate to one less.
	const auto scaled = [scale](uint32_t v) {
		return std::max(uint32_t(std::floor(double(v) * scale + 1e-9)), 1u);
	};
	if (width)
		*width = scaled(frame_width);
	if (height)
		*height = scaled(frame_height);
}

std::unique_ptr<safety_region_raster_result> safety_region_raster(const safety_region_job &job,
								  const raster_cancel &cancel)
{
	auto result = std::make_unique<safety_region_raster_result>();
	uint32_t rw = 0, rh = 0;
	safety_region_raster_size(job.frame_width, job.frame_height, &rw, &rh);
	const size_t pixels = size_t(rw) * size_t(rh);
	throwIfFault();
	result->mask_plane.assign(pixels * 4, 0.0f);
	result->background_plane.assign(pixels, 0.0f);
	result->grade_plane.assign(pixels, 0.0f);
	result->keep_original = job.keep_original;
	result->raster_width = rw;
	result->raster_height = rh;
	result->frame_width = job.frame_width;
	result->frame_height = job.frame_height;
	result->generation = job.generation;
	result->log_generation = job.log_generation;

	bool used_purpose[6] = {false, false, false, false, false, false};
	bool used_grade = false;
	const int iw = int(rw) + 2, ih = int(rh) + 2;
	QImage image;
	Box painted; // where the last outline was drawn: cleared before the next one
	std::vector<float> distance;

	for (const region_shape_entry &e : job.entries) {
		if (cancel.cancelled())
			return nullptr;
		bool outline = e.shape != 0 && !e.path.isEmpty();
		if (e.purpose <= 0 || e.purpose > 5 || e.strength <= 0.0)
			continue;
		const bool small = (e.x1 - e.x0) < kTiny || (e.y1 - e.y0) < kTiny;
		if (!outline && small)
			continue;
		const bool feathered = e.feather > kNoFeather;

		Box drawn; // image pixels with non-zero alpha
		Box sub;   // distance grid: drawn plus one pixel, within the image
		if (outline) {
			throwIfFault();
			if (image.isNull()) {
				image = QImage(iw, ih, QImage::Format_ARGB32_Premultiplied);
				if (image.isNull())
					throw std::bad_alloc();
				image.fill(Qt::transparent);
			}
			clearBox(image, painted);
			// Everything the path can touch lies within its control points' bounds.
			const QRectF bounds = e.path.controlPointRect();
			painted = Box{std::max(int(std::floor(1.0 + bounds.left() * rw)) - 2, 0),
				      std::max(int(std::floor(1.0 + bounds.top() * rh)) - 2, 0),
				      std::min(int(std::ceil(1.0 + bounds.right() * rw)) + 2, iw - 1),
				      std::min(int(std::ceil(1.0 + bounds.bottom() * rh)) + 2, ih - 1)};
			{
				QPainter painter(&image);
				painter.setRenderHint(QPainter::Antialiasing, true);
				painter.translate(1.0, 1.0);
				painter.scale(double(rw), double(rh));
				painter.fillPath(e.path, Qt::white);
			}
			bool inside_frame = false;
			drawn = Box{iw, ih, -1, -1};
			for (int y = painted.y0; y <= painted.y1; ++y) {
				const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
				for (int x = painted.x0; x <= painted.x1; ++x) {
					if (!qAlpha(line[x]))
						continue;
					drawn.x0 = std::min(drawn.x0, x);
					drawn.x1 = std::max(drawn.x1, x);
					drawn.y0 = std::min(drawn.y0, y);
					drawn.y1 = std::max(drawn.y1, y);
					if (x >= 1 && x <= int(rw) && y >= 1 && y <= int(rh))
						inside_frame = true;
				}
			}
			if (!inside_frame) {
				outline = false;
				if (small)
					continue;
			}
		}

		if (outline && feathered) {
			sub = Box{std::max(drawn.x0 - 1, 0), std::max(drawn.y0 - 1, 0), std::min(drawn.x1 + 1, iw - 1),
				  std::min(drawn.y1 + 1, ih - 1)};
			const int sw = sub.x1 - sub.x0 + 1, sh = sub.y1 - sub.y0 + 1;
			throwIfFault();
			distance.resize(size_t(sw) * size_t(sh));
			for (int y = 0; y < sh; ++y) {
				const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(sub.y0 + y));
				float *row = &distance[size_t(y) * size_t(sw)];
				for (int x = 0; x < sw; ++x)
					row[x] = qAlpha(line[sub.x0 + x]) >= 128 ? kFar : 0.0f;
			}
			// The cells beyond the grid are outside the outline and farther than its
			// ring, so the transform of the grid equals that of the whole image.
			mask_distance_2d(distance.data(), sw, sh, 1.0 / double(rw), 1.0 / double(rh));
		}

		const bool matting = (e.scope & 1) != 0;
		const bool grade = (e.scope & 2) != 0;
		if (matting)
			used_purpose[e.purpose] = true;
		if (grade)
			used_grade = true;

		// Raster pixels that can receive coverage.
		Box span;
		if (outline) {
			span = Box{std::max(drawn.x0 - 1, 0), std::max(drawn.y0 - 1, 0), std::min(drawn.x1 - 1, int(rw) - 1),
				   std::min(drawn.y1 - 1, int(rh) - 1)};
		} else {
			span = Box{std::max(int(std::floor(e.x0 * rw - 0.5)) - 1, 0),
				   std::max(int(std::floor(e.y0 * rh - 0.5)) - 1, 0),
				   std::min(int(std::ceil(e.x1 * rw - 0.5)) + 1, int(rw) - 1),
				   std::min(int(std::ceil(e.y1 * rh - 0.5)) + 1, int(rh) - 1)};
		}
		const int channel = e.purpose == 1 ? 0 : e.purpose == 2 ? 1 : e.purpose == 4 ? 2 : e.purpose == 5 ? 3 : -1;
		const int sw = sub.x1 - sub.x0 + 1;
		for (int y = span.y0; y <= span.y1; ++y) {
			const QRgb *line = outline ? reinterpret_cast<const QRgb *>(image.constScanLine(y + 1)) : nullptr;
			const double v = (double(y) + 0.5) / double(rh);
			for (int x = span.x0; x <= span.x1; ++x) {
				double c;
				if (outline) {
					c = double(qAlpha(line[x + 1])) / 255.0;
					if (feathered && c > 0.0) {
						const float d = distance[size_t(y + 1 - sub.y0) * size_t(sw) +
									 size_t(x + 1 - sub.x0)];
						c *= std::min(std::max(std::sqrt(double(d)) / e.feather, 0.0), 1.0);
					}
				} else {
					const double u = (double(x) + 0.5) / double(rw);
					const double m = std::min(std::min(u - e.x0, e.x1 - u), std::min(v - e.y0, e.y1 - v));
					if (feathered)
						c = std::min(std::max(m / e.feather, 0.0), 1.0);
					else
						c = m >= 0.0 ? 1.0 : 0.0;
				}
				if (c <= 0.0)
					continue;
				if (feathered)
					c = c * c * (3.0 - 2.0 * c);
				const float value = float(c * e.strength);
				const size_t index = size_t(y) * size_t(rw) + size_t(x);
				if (matting) {
					float *target = channel >= 0 ? &result->mask_plane[index * 4 + size_t(channel)]
								     : &result->background_plane[index];
					*target = std::max(*target, value);
				}
				if (grade)
					result->grade_plane[index] = std::max(result->grade_plane[index], value);
			}
		}
	}

	if (job.invert) {
		const int channels[4] = {1, 2, 4, 5};
		for (int ch = 0; ch < 4; ++ch) {
			if (!used_purpose[channels[ch]])
				continue;
			for (size_t i = 0; i < pixels; ++i)
				result->mask_plane[i * 4 + size_t(ch)] = 1.0f - result->mask_plane[i * 4 + size_t(ch)];
		}
		if (used_purpose[3])
			for (float &value : result->background_plane)
				value = 1.0f - value;
		if (used_grade)
			for (float &value : result->grade_plane)
				value = 1.0f - value;
	}
	if (cancel.cancelled())
		return nullptr;
	return result;
}

} // namespace r417
