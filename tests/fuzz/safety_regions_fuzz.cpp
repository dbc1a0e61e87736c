// The safety-region readers on any stored settings: the eight regions as the
// rasteriser takes them (safety_region_parse, with the pen-path parser), the
// record the matting effect gets (safety_region_read_params), and the pen-path
// parser on the raw bytes. Values stay in range, two reads agree, and a small
// raster of the regions stays in 0..1.
#include "core/regions/safety_region_raster.h"
#include "core/regions/safety_region_settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace r417;

namespace {

// A NaN fails both comparisons, so it counts as out of range here.
bool unit(double v)
{
	return v >= 0.0 && v <= 1.0;
}

// Tests the bounding box, which encloses the whole path, so a single check covers its points and
// curves. Touching the frame's edge at 0 or 1 passes, and so does an empty path, whose box is all
// zeros.
void checkPath(const QPainterPath &path)
{
	const QRectF box = path.boundingRect();
	FUZZ_CHECK(box.left() >= 0.0 && box.top() >= 0.0 && box.right() <= 1.0 && box.bottom() <= 1.0,
		   "pen path outside the frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text = fuzz::inputText(data, size);
	QPainterPath raw;
	// The output path is judged only when the parser accepts the text; for refused text it is
	// enough that the call returns.
	if (safety_region_path_from_text(text.c_str(), &raw))
		checkPath(raw);

	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;
	// Both readers below run on this one object with its defaults in place.
	safety_region_defaults(settings.get());
	const safety_region_parsed parsed = safety_region_parse(settings.get());
	for (const region_shape_entry &e : parsed.entries) {
		FUZZ_CHECK(e.purpose >= 0 && e.purpose <= 5 && e.shape >= 0 && e.shape <= 2, "purpose %d shape %d",
			   e.purpose, e.shape);
		FUZZ_CHECK(e.scope >= 1 && e.scope <= 3, "scope %d", e.scope);
		// Equal corners pass, so a rectangle of zero width or height is accepted.
		FUZZ_CHECK(unit(e.x0) && unit(e.y0) && unit(e.x1) && unit(e.y1) && e.x0 <= e.x1 && e.y0 <= e.y1,
			   "rectangle out of the frame or unordered");
		FUZZ_CHECK(e.feather >= 0.0 && e.feather <= 0.5 && unit(e.strength), "feather %g strength %g",
			   e.feather, e.strength);
		if (e.shape == 2)
			checkPath(e.path);
	}
	// No edit comes between the two parses, so a differing signature would mean that it depends on
	// something other than the settings.
	FUZZ_CHECK(safety_region_parse(settings.get()).signature == parsed.signature,
		   "the signature changed between two reads");

	const safety_region_params params = safety_region_read_params(settings.get());
	FUZZ_CHECK(params.key_count >= 0 && params.key_count <= kExtraKeyColorCount, "%d key colours",
		   int(params.key_count));
	// These values are only required to be finite; no range is checked.
	for (int i = 0; i < kSafetyRegionCount; ++i)
		for (int c = 0; c < 4; ++c) {
			FUZZ_CHECK(std::isfinite(params.mask_rects[i][c]), "mask rect not finite");
			FUZZ_CHECK(std::isfinite(params.mask_controls[i][c]), "mask controls not finite");
		}
	for (int i = 0; i < kKeyRegionCount; ++i)
		for (int c = 0; c < 4; ++c)
			FUZZ_CHECK(std::isfinite(params.key_rects[i][c]) && std::isfinite(params.key_controls[i][c]) &&
					   std::isfinite(params.key_region_colors[i][c]),
				   "key region not finite");

	// The 24 x 16 frame keeps the raster cheap enough to run for every input that has an outline.
	if (parsed.has_outline) {
		safety_region_job job;
		job.entries = parsed.entries;
		job.invert = parsed.invert;
		job.keep_original = parsed.keep_original;
		job.frame_width = 24;
		job.frame_height = 16;
		job.generation = 1;
		const auto raster = safety_region_raster(job);
		FUZZ_CHECK(raster, "an uncancelled raster gave nothing");
		for (const std::vector<float> *plane :
		     {&raster->mask_plane, &raster->background_plane, &raster->grade_plane})
			for (float v : *plane)
				FUZZ_CHECK(v >= 0.f && v <= 1.f, "raster value %g", v);
	}
	return 0;
}
