// The analytic shapes of a grading mask ("grade08_mask": rectangles, ellipses and
// point polygons) as the composition effect's plain shape arrays.
#pragma once

#include <obs.h>

#include <cstdint>

namespace r417 {

constexpr int kMaskShapeCount = 8;
constexpr int kMaskShapePoints = 32;

struct grade08_mask_arrays {
	int32_t count;                  // analytic shapes in use, 0..8 ("mask_count")
	bool invert;                    // the mask's "invert" ("mask_invert")
	bool has_raster;                // pen shapes drawn by the grading-mask raster (set by the owner)
	float meta[kMaskShapeCount][4]; // "mask_meta": (type, point count, feather, 0)
	float points[kMaskShapeCount][kMaskShapePoints][4]; // "mask_points": (x, y, 0, 0), frame 0..1
};
static_assert(sizeof(grade08_mask_arrays::meta) == 128, "mask_meta block");
static_assert(sizeof(grade08_mask_arrays::points) == 4096, "mask_points block");

// Fills the arrays from the "grade08_mask" member of the settings (cleared first;
// has_raster is left false). Shapes with pen nodes are left to the raster.
void grade08_mask_read(obs_data_t *settings, grade08_mask_arrays *arrays);

} // namespace r417
