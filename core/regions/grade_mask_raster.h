// The pen shapes of a grading mask ("grade08_mask") as closed paths, and their
// raster into one float coverage plane with a symmetric feather. Pure functions
// of a job; run off the graphics thread.
#pragma once

#include "core/regions/raster_cancel.h"

#include <obs.h>

#include <QByteArray>
#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <vector>

class QJsonValue;

namespace r417 {

constexpr int kMaskRasterLongSide = 1536;

struct grade_mask_path {
	QPainterPath path;    // normalised to the mask's area, odd-even fill
	double feather = 0.0; // 0..1, normalised
};

struct grade_mask_job {
	std::vector<grade_mask_path> paths;
	uint64_t generation = 0;
	uint64_t log_generation = 0; // the request this job belongs to: failures are logged once a request
	uint32_t target_width = 0, target_height = 0;
	float extent_x = 1.0f, extent_y = 1.0f;
};

struct grade_mask_raster_result {
	std::vector<float> plane; // raster_width x raster_height, rows from the top
	uint64_t generation = 0;
	uint32_t target_width = 0, target_height = 0;
	float extent_x = 1.0f, extent_y = 1.0f;
	uint32_t raster_width = 0, raster_height = 0;
	double margin = 0.0; // the raster spans -margin .. 1 + margin on both axes
};

// Size of the raster of a target: the mask's area capped at 1536 on its long side,
// plus a margin that leaves room for the feather.
struct grade_mask_raster_size {
	uint32_t base_width = 0, base_height = 0;
	uint32_t raster_width = 0, raster_height = 0;
	double margin = 0.0;
	double half_pixel = 0.0; // half a pixel of the frame's smaller side, normalised
};
grade_mask_raster_size grade_mask_raster_geometry(uint32_t target_width, uint32_t target_height, float extent_x,
						  float extent_y, double largest_feather);

// A JSON number, finite, within 0..1.
bool mask_node_value_valid(const QJsonValue &value);
// The enabled pen shapes (at most the first eight entries looked at) and the
// signature of what was accepted: empty without an enabled mask, "[]" without
// usable pen shapes.
void grade_mask_read_paths(obs_data_t *settings, std::vector<grade_mask_path> *paths, QByteArray *signature);

// Rasterises the job's paths; null when cancelled. Throws std::bad_alloc when an
// image or plane cannot be allocated.
std::unique_ptr<grade_mask_raster_result> grade_mask_raster(const grade_mask_job &job,
							    const raster_cancel &cancel = {});

} // namespace r417
