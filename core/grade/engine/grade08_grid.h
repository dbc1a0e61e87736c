// The two chroma/luma grids: layer 0 bends colours in the plane (u, Y), layer 1 in
// the plane (v, Y), where u and v are the two Rec.709 chroma axes turned by
// cl_angle and scaled so that every colour of the RGB cube lies in 0..1 (grey at
// 0.5). Node i of a layer lies in column i mod cl_cols and row i div cl_cols; node
// x is the chroma coordinate and node y the luma. Unlocked nodes are re-solved
// from the locked ones by inverse-distance weighting.
#pragma once

#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_params.h"

#include <cmath>

// cl_cols x cl_rows when both are 2..24, else 0 (0 for null).
int grade08_cl_node_count(const grade08_params *p);
// Rest position of node i; (0, 0) for an invalid index.
void grade08_cl_node_home(const grade08_params *p, int i, float *x, float *y);
// Both layers to rest with the four corners locked, unused slots zeroed; counts
// become 6 x 6 first when they give no nodes.
void grade08_cl_reset(grade08_params *p);
bool grade08_cl_set_node(grade08_params *p, int layer, int i, float x, float y);
bool grade08_cl_set_nodes(grade08_params *p, int layer, const int *idx, const float *xs, const float *ys, int n);
void grade08_cl_relax(grade08_params *p, int layer);
// New counts (each 4, 6, 8, 12, 16 or 24, not the current ones); each edited
// layer's bending is resampled onto the new nodes.
bool grade08_cl_resize(grade08_params *p, int cols, int rows);
void grade08_cl_from_rgb(const grade08_params *p, const float rgb[3], float *u, float *v, float *y);
void grade08_cl_to_rgb(const grade08_params *p, float u, float v, float y, float rgb[3]);
// Layer 0 or 1 evaluated at chroma coordinate a and luma b.
void grade08_cl_warp(const grade08_params *p, int layer, float a, float b, float *a_out, float *b_out);

namespace grade08_grid {

// The chroma plane of an angle: rotation and half-extents.
struct Axes {
	float cos, sin, extentU, extentV;
};
Axes axes(float angleDegrees);
void fromRgb(const Axes &a, const float rgb[3], float *u, float *v, float *y);
void toRgb(const Axes &a, float u, float v, float y, float rgb[3]);
// Some node of the layer lies more than 1e-6 from its rest position.
bool layerEdited(const grade08_params *p, int layer);
bool admittedCount(int n);

// Bilinear blend of the displacements of the four nodes around (a, b), both
// already in 0..1; displacement(i, &dx, &dy) gives node i's offset from rest.
template<typename Displacement>
inline void warpCell(int cols, int rows, float a, float b, Displacement displacement, float *aOut, float *bOut)
{
	const float fx = static_cast<float>(cols - 1) * a;
	const float fy = static_cast<float>(rows - 1) * b;
	int c0 = static_cast<int>(grade08_math::floorf(fx));
	int r0 = static_cast<int>(grade08_math::floorf(fy));
	if (c0 > cols - 2)
		c0 = cols - 2;
	if (r0 > rows - 2)
		r0 = rows - 2;
	const float tx = fx - static_cast<float>(c0);
	const float ty = fy - static_cast<float>(r0);
	float dx[4], dy[4];
	const int corner[4] = {r0 * cols + c0, r0 * cols + c0 + 1, (r0 + 1) * cols + c0, (r0 + 1) * cols + c0 + 1};
	for (int k = 0; k < 4; ++k)
		displacement(corner[k], &dx[k], &dy[k]);
	const float w00 = (1.f - tx) * (1.f - ty), w10 = tx * (1.f - ty), w01 = (1.f - tx) * ty, w11 = tx * ty;
	*aOut = grade08_math::clamp01(a + (w00 * dx[0] + w10 * dx[1] + w01 * dx[2] + w11 * dx[3]));
	*bOut = grade08_math::clamp01(b + (w00 * dy[0] + w10 * dy[1] + w01 * dy[2] + w11 * dy[3]));
}

} // namespace grade08_grid
