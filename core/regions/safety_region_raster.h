// The safety regions as outlines, and their raster into the three float planes
// of the matting effect's region geometry. Pure functions of a job; run off the
// graphics thread.
#pragma once

#include "core/regions/raster_cancel.h"
#include "core/regions/safety_region_settings.h"

#include <QByteArray>
#include <QPainterPath>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace r417 {

struct region_shape_entry {
	int32_t purpose = 0; // 0..5; 0 for no purpose or a disabled region
	int32_t shape = 0;   // 0 rectangle, 1 ellipse, 2 closed pen path
	int32_t scope = 1;   // bit 0 matting, bit 1 foreground grade
	double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
	double feather = 0.0;  // 0..0.5, normalised
	double strength = 0.0; // 0..1
	QPainterPath path;     // normalised frame coordinates; empty for a rectangle
};

using region_entries = std::array<region_shape_entry, kSafetyRegionCount>;

// The regions of one settings update, as the rasteriser sees them.
struct safety_region_parsed {
	region_entries entries;
	bool has_outline = false;   // an enabled region with a purpose, a shape and a path
	bool invert = false;        // "region08_invert"
	bool keep_original = false; // "region13_keep_original" or a purpose-4 region acting on matting
	QByteArray signature;       // compact JSON of everything above
};

struct safety_region_job {
	region_entries entries;
	bool invert = false;
	bool keep_original = false;
	uint32_t frame_width = 0, frame_height = 0;
	uint64_t generation = 0;
	// The generation of the request this job repeats (its own for a first attempt):
	// failures are logged once per request, not once per retry.
	uint64_t log_generation = 0;
};

struct safety_region_raster_result {
	bool keep_original = false;
	uint32_t raster_width = 0, raster_height = 0;
	uint32_t frame_width = 0, frame_height = 0;
	uint64_t generation = 0;
	uint64_t log_generation = 0;
	std::vector<float> mask_plane;       // 4 floats a pixel, rows from the top
	std::vector<float> background_plane; // 1 float a pixel
	std::vector<float> grade_plane;      // 1 float a pixel
};

// Parses the eight safety regions of the settings.
safety_region_parsed safety_region_parse(obs_data_t *settings);
// Pen-path nodes as JSON text into a closed odd-even path (coordinates clamped to
// 0..1); false for anything but an array of 3 to 512 complete nodes.
bool safety_region_path_from_text(const char *text, QPainterPath *path);

// Raster size for a frame: at most 2048 on the long side, never scaled up.
void safety_region_raster_size(uint32_t frame_width, uint32_t frame_height, uint32_t *width, uint32_t *height);

// Rasterises every region of the job; null when cancelled. Throws std::bad_alloc
// when an image or plane cannot be allocated.
std::unique_ptr<safety_region_raster_result> safety_region_raster(const safety_region_job &job,
								  const raster_cancel &cancel = {});

} // namespace r417
