/*
 * Turns the stored safety regions into outlines and then into float coverage planes. The parser
 * reads each region through region_mask_read, builds its ellipse or pen path and writes a compact
 * JSON signature of what it kept. The rasteriser takes such entries in a job, draws each outline
 * on a canvas with a one-pixel border, derives feathering from a distance transform, and merges
 * the coverage into the planes by maximum. Inversion comes last, once the merged coverage is
 * complete. No state survives between calls.
 */
#include "core/regions/safety_region_raster.h"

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

constexpr double kTiny = 1e-5;
// A feather at or below this is a hard edge, which also keeps the divisions by the feather away
// from zero.
constexpr double kNoFeather = 1e-6;
// Start value of inside cells. It has to exceed any real squared distance, and in normalised units
// those stay around 2 or less.
constexpr float kFar = 1000000.0f;

// NaN passes through both comparisons unchanged, so the path parser tests isfinite first.
double clamp01(double value)
{
	return std::min(std::max(value, 0.0), 1.0);
}

void throwIfFault()
{
	raster_fault_throw(raster_fault_site::safety_raster);
}

// The mask plane's channel of each purpose that has one (confirm background
// has a plane of its own), and the purpose of each channel.
constexpr region_purpose kChannelPurposes[4] = {kPurposeDetail, kPurposeHair, kPurposeSafetyKeep, kPurposeForceDelete};

// The result is the index in kChannelPurposes, so purpose 5 gives channel 3. Purpose 3 gives -1,
// which the rasteriser takes as the cue to write the background plane.
int maskChannel(int32_t purpose)
{
	for (int ch = 0; ch < 4; ++ch)
		if (kChannelPurposes[ch] == purpose)
			return ch;
	return -1;
}

// Whether the text, read as far as needed, is a JSON array of at most `limit`
// elements: stops at the first element past the limit, so an oversized path is
// refused before it is parsed or copied. Malformed text passes here and fails
// the parse.
bool arrayWithinLimit(const char *text, size_t limit)
{
	const auto space = [](char ch) {
		return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
	};
	const char *c = text;
	while (space(*c))
		++c;
	if (*c != '[')
		return false;
	// Depth counts open brackets including the outer one, and elements are counted at depth 1
	// only. In [{"a":1,"b":2},{"a":3}] the comma inside the first object is at depth 2, so the
	// count is 2.
	size_t depth = 1, elements = 0;
	bool in_element = false, in_string = false;
	for (++c; *c; ++c) {
		const char ch = *c;
		// Brackets and commas inside a string are not structure. An escaped character is skipped
		// so that \" does not end the string, and the test of c[1] keeps the scan from stepping
		// over the terminator.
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
			// The first character after the bracket or a comma opens an element; with a limit of
			// 512 the scan ends at the first character of element 513.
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

// Each node is checked before the path is assigned, so a failure leaves *path as it was. A null
// path only validates the text.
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
	std::vector<path_node> values(static_cast<size_t>(n));
	for (int j = 0; j < n; ++j) {
		const QJsonValue node = nodes.at(j);
		if (!node.isObject())
			return false;
		const QJsonObject object = node.toObject();
		// A missing field reads as undefined, fails isDouble and rejects the whole path. A finite
		// value out of range is accepted and moved to the edge: 1.3 becomes 1.0.
		for (int f = 0; f < 6; ++f) {
			const QJsonValue v = object.value(QLatin1String(kPathNodeFields[f]));
			if (!v.isDouble() || !std::isfinite(v.toDouble()))
				return false;
			values[size_t(j)][size_t(f)] = clamp01(v.toDouble());
		}
	}
	if (path)
		*path = path_from_nodes(values);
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
	for (int i = 0; i < kSafetyRegionCount; ++i) {
		region_shape_entry &e = parsed.entries[size_t(i)];
		const region_mask_values v = region_mask_read(settings, i);
		const bool enabled = v.enabled;
		e.purpose = enabled ? v.purpose : kPurposeNone;
		e.shape = v.shape;
		// A disabled region has no purpose, and its scope defaults as for none.
		e.scope = region_scope_default(e.purpose, v.scope_set, v.scope_stored);
		// Scope 2 acts on the grade alone and does not set the flag; 1 and 3 do.
		if (e.purpose == kPurposeSafetyKeep && (e.scope & 1))
			parsed.keep_original = true;
		e.x0 = v.x0;
		e.y0 = v.y0;
		e.x1 = v.x1;
		e.y1 = v.y1;
		e.feather = v.feather;
		e.strength = v.strength;
		const char *path_text = v.path;

		e.path = QPainterPath();
		// A pen path that cannot be read falls back to the rectangle of the region's corners; the
		// region is not dropped.
		if (e.shape == 2) {
			if (!safety_region_path_from_text(path_text, &e.path)) {
				e.shape = 0;
				e.path = QPainterPath();
			}
		} else if (e.shape == 1) {
			e.path.addEllipse(QRectF(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0));
		}
		if (enabled && e.purpose != kPurposeNone && e.shape != 0 && !e.path.isEmpty())
			parsed.has_outline = true;

		// The values are positional, and QJsonObject keeps its keys sorted, so equal regions give
		// equal bytes.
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
		// An ellipse needs no points here because the corners above already determine it.
		if (e.shape == 2)
			for (int k = 0; k < e.path.elementCount(); ++k) {
				const QPainterPath::Element el = e.path.elementAt(k);
				points.append(el.x);
				points.append(el.y);
			}
		member.append(points);
		signature.insert(QString::number(i), member);
	}
	// Written after the loop because any region may still have set the flag.
	signature.insert(QStringLiteral("keepOriginal"), parsed.keep_original);
	parsed.signature = QJsonDocument(signature).toJson(QJsonDocument::Compact);
	return parsed;
}

// A 3840 x 2160 frame gives 2048 x 1152, and 1280 x 720 stays as it is. A zero side becomes 1, and
// either output pointer may be null.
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

	// Indexed by the purpose itself; the range check in the loop keeps the index within the array.
	bool used_purpose[kRegionPurposeMax + 1] = {};
	bool used_grade = false;
	// Raster pixel (x, y) is canvas pixel (x + 1, y + 1). The border leaves room for outside cells
	// next to an outline that reaches the frame edge.
	const int iw = int(rw) + 2, ih = int(rh) + 2;
	path_canvas canvas(iw, ih, raster_fault_site::safety_raster);
	path_placement place;
	place.origin_x = place.origin_y = 1.0;
	place.scale_x = double(rw);
	place.scale_y = double(rh);
	const raster_box frame{1, 1, int(rw), int(rh)};
	// Kept outside the loop so that later regions reuse its capacity; each use fills the whole
	// grid first.
	std::vector<float> distance;

	for (const region_shape_entry &e : job.entries) {
		// Cancelling is polled once per region and once at the end, so a region already started is
		// finished first.
		if (cancel.cancelled())
			return nullptr;
		bool outline = e.shape != 0 && !e.path.isEmpty();
		if (e.purpose <= kPurposeNone || e.purpose > kRegionPurposeMax || e.strength <= 0.0)
			continue;
		const bool small = (e.x1 - e.x0) < kTiny || (e.y1 - e.y0) < kTiny;
		if (!outline && small)
			continue;
		const bool feathered = e.feather > kNoFeather;

		raster_box drawn; // image pixels with non-zero alpha
		raster_box sub;   // distance grid: drawn plus one pixel, within the image
		if (outline) {
			// An outline reported as not in the window is replaced by the rectangle of its
			// corners, or skipped if that is too small.
			const painted_path painted = canvas.paint(e.path, place, frame);
			drawn = painted.drawn;
			if (!painted.in_window) {
				outline = false;
				if (small)
					continue;
			}
		}

		if (outline && feathered) {
			// Box bounds are inclusive, hence the + 1 in the sizes: drawn columns 10 to 20 give a
			// grid from 9 to 21, 13 wide.
			sub = raster_box{std::max(drawn.x0 - 1, 0), std::max(drawn.y0 - 1, 0),
					 std::min(drawn.x1 + 1, iw - 1), std::min(drawn.y1 + 1, ih - 1)};
			const int sw = sub.x1 - sub.x0 + 1, sh = sub.y1 - sub.y0 + 1;
			throwIfFault();
			distance.resize(size_t(sw) * size_t(sh));
			for (int y = 0; y < sh; ++y) {
				const QRgb *line = canvas.line(sub.y0 + y);
				float *row = &distance[size_t(y) * size_t(sw)];
				// Alpha 128 and above is inside, 127 and below outside. The spacings 1/rw and 1/rh
				// make the distances fractions of the frame, the same unit as the feather.
				for (int x = 0; x < sw; ++x)
					row[x] = qAlpha(line[sub.x0 + x]) >= 128 ? kFar : 0.0f;
			}
			// The cells beyond the grid are outside the outline and farther than its
			// ring, so the transform of the grid equals that of the whole image.
			mask_distance_2d(distance.data(), sw, sh, 1.0 / double(rw), 1.0 / double(rh));
		}

		const bool matting = (e.scope & 1) != 0;
		const bool grade = (e.scope & 2) != 0;
		// Marked before a pixel is written, so a region that covers nothing still has its channel
		// inverted.
		if (matting)
			used_purpose[e.purpose] = true;
		if (grade)
			used_grade = true;

		// Raster pixels that can receive coverage.
		raster_box span;
		if (outline) {
			span = raster_box{std::max(drawn.x0 - 1, 0), std::max(drawn.y0 - 1, 0),
					  std::min(drawn.x1 - 1, int(rw) - 1), std::min(drawn.y1 - 1, int(rh) - 1)};
		} else {
			// Pixel centres lie at x + 0.5, and one spare pixel is added on each side. For x0 =
			// 0.25 and rw = 2048 the loop starts at 510, while the first covered pixel is 512.
			span = raster_box{std::max(int(std::floor(e.x0 * rw - 0.5)) - 1, 0),
					  std::max(int(std::floor(e.y0 * rh - 0.5)) - 1, 0),
					  std::min(int(std::ceil(e.x1 * rw - 0.5)) + 1, int(rw) - 1),
					  std::min(int(std::ceil(e.y1 * rh - 0.5)) + 1, int(rh) - 1)};
		}
		const int channel = maskChannel(e.purpose);
		const int sw = sub.x1 - sub.x0 + 1;
		for (int y = span.y0; y <= span.y1; ++y) {
			const QRgb *line = outline ? canvas.line(y + 1) : nullptr;
			const double v = (double(y) + 0.5) / double(rh);
			for (int x = span.x0; x <= span.x1; ++x) {
				double c;
				if (outline) {
					c = double(qAlpha(line[x + 1])) / 255.0;
					if (feathered && c > 0.0) {
						// The grid holds squares, hence the root: 0.0004 is a distance of 0.02,
						// which with a feather of 0.05 scales the alpha by 0.4.
						const float d = distance[size_t(y + 1 - sub.y0) * size_t(sw) +
									 size_t(x + 1 - sub.x0)];
						c *= std::min(std::max(std::sqrt(double(d)) / e.feather, 0.0), 1.0);
					}
				} else {
					const double u = (double(x) + 0.5) / double(rw);
					// Distance to the nearest side, negative outside. With sides at 0.2 and 0.6, u
					// = 0.25 and a feather of 0.1, the horizontal part is 0.05 and the coverage
					// 0.5.
					const double m =
						std::min(std::min(u - e.x0, e.x1 - u), std::min(v - e.y0, e.y1 - v));
					if (feathered)
						c = std::min(std::max(m / e.feather, 0.0), 1.0);
					else
						c = m >= 0.0 ? 1.0 : 0.0;
				}
				if (c <= 0.0)
					continue;
				// Smoothstep eases both ends of the ramp: 0.4 becomes 0.352. Unfeathered outlines
				// keep their linear antialiasing.
				if (feathered)
					c = c * c * (3.0 - 2.0 * c);
				const float value = float(c * e.strength);
				const size_t index = size_t(y) * size_t(rw) + size_t(x);
				if (matting) {
					// The maximum makes the order of the regions irrelevant: overlapping 0.4 and
					// 0.7 give 0.7, not a sum.
					float *target = channel >= 0 ? &result->mask_plane[index * 4 + size_t(channel)]
								     : &result->background_plane[index];
					*target = std::max(*target, value);
				}
				if (grade)
					result->grade_plane[index] = std::max(result->grade_plane[index], value);
			}
		}
	}

	// Only channels in use are inverted; an unused one would otherwise turn from 0 to 1 over the
	// whole frame. A region of strength 0.6 ends at 0.4 inside and 1 outside.
	if (job.invert) {
		for (int ch = 0; ch < 4; ++ch) {
			if (!used_purpose[kChannelPurposes[ch]])
				continue;
			for (size_t i = 0; i < pixels; ++i)
				result->mask_plane[i * 4 + size_t(ch)] = 1.0f - result->mask_plane[i * 4 + size_t(ch)];
		}
		if (used_purpose[kPurposeConfirmBackground])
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
