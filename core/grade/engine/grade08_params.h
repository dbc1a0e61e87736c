// The grading parameter record: one complete colour grade, a plain value that is
// copied whole and compared bytewise. It has no implicit padding (checked below),
// and grade08_params_reset zero-fills it before setting anything, so two records
// holding the same values are equal byte for byte.
//
// Units: colours are encoded sRGB triples 0..1, hues in turns (0 <= h < 1), HSL
// band hue shifts in degrees, band saturation and lightness in percent.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int GRADE08_FIXED_BANDS = 8;
constexpr int GRADE08_CUSTOM_BANDS = 8;
constexpr int GRADE08_BANDS = GRADE08_FIXED_BANDS + GRADE08_CUSTOM_BANDS;
constexpr int GRADE08_CURVE_POINTS = 12;
constexpr int GRADE08_TONE_CURVES = 4;  // 0 master, 1 red, 2 green, 3 blue
constexpr int GRADE08_CROSS_CURVES = 6; // hue->hue, hue->sat, hue->light, luma->sat, sat->sat, sat->light
constexpr int GRADE08_PERIODIC_CROSS_CURVES = 3;
constexpr int GRADE08_MESH_NODES = 576;
constexpr int GRADE08_CL_NODES = 576;

struct grade08_point {
	float x;
	float y;
};

struct grade08_curve {
	int32_t count;
	grade08_point point[GRADE08_CURVE_POINTS];
	uint8_t bezier;
	uint8_t pad_[3];
	grade08_point in_handle[GRADE08_CURVE_POINTS];
	grade08_point out_handle[GRADE08_CURVE_POINTS];
};

struct grade08_soft_clip {
	float low;
	float high;
	float low_soft;
	float high_soft;
};

struct grade08_mesh_node {
	float x;
	float y;
	float radius;
	float luma;
	uint8_t locked;
	uint8_t pad_[3];
};

struct grade08_grid_node {
	float x;
	float y;
	uint8_t locked;
	uint8_t pad_[3];
};

struct grade08_params {
	uint8_t enabled;
	uint8_t hsl_enabled;
	uint8_t curves_enabled;
	uint8_t mesh_enabled;
	float exposure;
	float temperature;
	float tint;
	float contrast;
	float saturation;
	float hue[GRADE08_BANDS];
	float sat[GRADE08_BANDS];
	float lum[GRADE08_BANDS];
	int32_t hsl_custom_count;
	float hsl_custom_center[GRADE08_CUSTOM_BANDS];
	grade08_curve curve[GRADE08_TONE_CURVES];
	float curve_intensity[GRADE08_TONE_CURVES];
	grade08_soft_clip soft_clip[3];
	uint8_t soft_clip_link;
	uint8_t pad0_[3];
	grade08_curve secondary[GRADE08_CROSS_CURVES];
	int32_t mesh_hue;
	int32_t mesh_sat;
	int32_t mesh_model;
	int32_t mesh_space;
	uint8_t mesh_link;
	uint8_t pad1_[3];
	grade08_mesh_node mesh[GRADE08_MESH_NODES];
	int32_t cl_cols;
	int32_t cl_rows;
	uint8_t cl_enabled;
	uint8_t cl_link;
	uint8_t pad2_[2];
	float cl_angle;
	grade08_grid_node cl_grid[2][GRADE08_CL_NODES];
};

// No implicit padding anywhere: the sizes of the members add up to the record.
static_assert(sizeof(grade08_point) == 8, "grade08_point has padding");
static_assert(sizeof(grade08_curve) == 4 + 8 * GRADE08_CURVE_POINTS * 3 + 4, "grade08_curve has padding");
static_assert(offsetof(grade08_curve, in_handle) == 4 + 8 * GRADE08_CURVE_POINTS + 4, "grade08_curve layout");
static_assert(sizeof(grade08_soft_clip) == 16, "grade08_soft_clip has padding");
static_assert(sizeof(grade08_mesh_node) == 20, "grade08_mesh_node has padding");
static_assert(sizeof(grade08_grid_node) == 12, "grade08_grid_node has padding");
static_assert(offsetof(grade08_params, exposure) == 4, "grade08_params layout");
static_assert(offsetof(grade08_params, hsl_custom_count) == 4 + 20 + 3 * 4 * GRADE08_BANDS, "grade08_params layout");
static_assert(offsetof(grade08_params, curve) == offsetof(grade08_params, hsl_custom_center) + 4 * GRADE08_CUSTOM_BANDS,
	      "grade08_params layout");
static_assert(offsetof(grade08_params, soft_clip_link) ==
		      offsetof(grade08_params, curve) + sizeof(grade08_curve) * GRADE08_TONE_CURVES +
			      4 * GRADE08_TONE_CURVES + sizeof(grade08_soft_clip) * 3,
	      "grade08_params layout");
static_assert(offsetof(grade08_params, mesh_hue) ==
		      offsetof(grade08_params, secondary) + sizeof(grade08_curve) * GRADE08_CROSS_CURVES,
	      "grade08_params layout");
static_assert(offsetof(grade08_params, mesh) == offsetof(grade08_params, mesh_hue) + 4 * 4 + 4,
	      "grade08_params layout");
static_assert(offsetof(grade08_params, cl_cols) ==
		      offsetof(grade08_params, mesh) + sizeof(grade08_mesh_node) * GRADE08_MESH_NODES,
	      "grade08_params layout");
static_assert(offsetof(grade08_params, cl_grid) == offsetof(grade08_params, cl_cols) + 4 + 4 + 4 + 4,
	      "grade08_params layout");
static_assert(sizeof(grade08_params) ==
		      offsetof(grade08_params, cl_grid) + sizeof(grade08_grid_node) * 2 * GRADE08_CL_NODES,
	      "grade08_params has trailing padding");

// Fixed HSL band centres in turns: 0, 30, 60, 120, 180, 210, 270 and 300 degrees.
extern const float grade08_fixed_band_center[GRADE08_FIXED_BANDS];

// Every module to its default state; the record is zero-filled first.
void grade08_params_reset(grade08_params *p);
// True when the record changes no colour (no lookup table is needed).
bool grade08_params_is_identity(const grade08_params *p);
// Resets, then applies built-in preset 1 warm, 2 cool, 3 soft S curve, 4 mono;
// any other number leaves the reset record.
void grade08_params_apply_preset(grade08_params *p, int preset);
