// Squared Euclidean distance transforms shared by the two rasterisers.
#pragma once

#include <vector>

namespace r417 {

// One-dimensional transform by the lower envelope of parabolas: for input f and
// sample spacing s, values[p] becomes min over q of f(q) + ((p - q) * s)^2.
// Arithmetic in double precision; n <= 0 leaves the array unchanged.
void region_distance_1d(float *values, int n, double spacing);

// Reusable buffers for repeated transforms of one size.
struct region_distance_scratch {
	std::vector<double> f;
	std::vector<double> g;
	std::vector<double> z;
	std::vector<int> v;
	std::vector<float> line;
};

// As region_distance_1d over `n` values `stride` floats apart, with scratch buffers.
void region_distance_1d_strided(float *values, int n, int stride, double spacing, region_distance_scratch &scratch);

// The transform over every row (spacing_x) and then every column (spacing_y) of a
// width x height grid, rows from the top: each cell ends with the squared distance,
// in the spacing's units, to the nearest cell that held 0.
void mask_distance_2d(float *grid, int width, int height, double spacing_x, double spacing_y);

} // namespace r417
