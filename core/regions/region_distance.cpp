#include "core/regions/region_distance.h"

#include <algorithm>
#include <cmath>

namespace r417 {

void region_distance_1d_strided(float *values, int n, int stride, double spacing, region_distance_scratch &scratch)
{
	if (!values || n <= 0)
		return;
	auto &f = scratch.f;
	auto &z = scratch.z;
	auto &v = scratch.v;
	f.resize(size_t(n));
	z.resize(size_t(n) + 1);
	v.resize(size_t(n));
	for (int i = 0; i < n; ++i)
		f[size_t(i)] = double(values[size_t(i) * size_t(stride)]);

	if (!(spacing > 0.0) || !std::isfinite(spacing)) {
		// Without distance between samples every output is the smallest input.
		const double low = *std::min_element(f.begin(), f.end());
		for (int i = 0; i < n; ++i)
			values[size_t(i) * size_t(stride)] = float(low);
		return;
	}

	// g(q) = f(q) + (q s)^2: the parabola of q in a form that makes the
	// intersection of q with v (g(q) - g(v)) / (2 s^2 (q - v)).
	const double s2 = spacing * spacing;
	const double inv = 1.0 / (2.0 * s2);
	auto &g = scratch.g;
	g.resize(size_t(n));
	for (int q = 0; q < n; ++q) {
		const double at = double(q) * spacing;
		g[size_t(q)] = f[size_t(q)] + at * at;
	}
	int k = 0;
	v[0] = 0;
	z[0] = -1e30;
	z[1] = 1e30;
	for (int q = 1; q < n; ++q) {
		const double gq = g[size_t(q)];
		for (;;) {
			const int vk = v[size_t(k)];
			const double at = (gq - g[size_t(vk)]) * inv / double(q - vk);
			if (at > z[size_t(k)]) {
				++k;
				v[size_t(k)] = q;
				z[size_t(k)] = at;
				z[size_t(k) + 1] = 1e30;
				break;
			}
			if (k == 0) {
				// Only reachable for inputs near the boundaries' range: q replaces the first vertex.
				v[0] = q;
				z[1] = 1e30;
				break;
			}
			--k;
		}
	}
	k = 0;
	for (int p = 0; p < n; ++p) {
		while (z[size_t(k) + 1] < double(p))
			++k;
		const double dp = double(p - v[size_t(k)]) * spacing;
		values[size_t(p) * size_t(stride)] = float(dp * dp + f[size_t(v[size_t(k)])]);
	}
}

void region_distance_1d(float *values, int n, double spacing)
{
	region_distance_scratch scratch;
	region_distance_1d_strided(values, n, 1, spacing, scratch);
}

namespace {

// Rows whose values are all 0 or one other value C (the rasters' inside/outside
// grids): the transform is the squared distance to the nearest 0, capped at C,
// found in two linear passes. Bit-for-bit what the envelope gives. False when the
// row holds other values.
bool binaryRow(float *row, int n, double spacing, std::vector<int> &nearest)
{
	float other = 0.0f;
	bool zero = false;
	for (int i = 0; i < n; ++i) {
		const float v = row[i];
		if (v == 0.0f) {
			zero = true;
		} else if (other == 0.0f) {
			other = v;
		} else if (v != other) {
			return false;
		}
	}
	if (!zero || other == 0.0f)
		return true; // uniform: every value is its own minimum
	if (!(spacing > 0.0) || !std::isfinite(spacing)) {
		std::fill(row, row + n, 0.0f);
		return true;
	}
	nearest.resize(size_t(n));
	int last = -1;
	for (int i = 0; i < n; ++i) {
		if (row[i] == 0.0f)
			last = i;
		nearest[size_t(i)] = last;
	}
	last = -1;
	for (int i = n - 1; i >= 0; --i) {
		if (row[i] == 0.0f) {
			last = i;
			continue;
		}
		int q = nearest[size_t(i)];
		if (last >= 0 && (q < 0 || last - i < i - q))
			q = last;
		const double dp = double(i - q) * spacing;
		const double d = dp * dp;
		row[i] = d < double(other) ? float(d) : other;
	}
	return true;
}

bool uniform(const float *values, int n)
{
	for (int i = 1; i < n; ++i)
		if (values[i] != values[0])
			return false;
	return true;
}

} // namespace

void mask_distance_2d(float *grid, int width, int height, double spacing_x, double spacing_y)
{
	if (!grid || width <= 0 || height <= 0)
		return;
	region_distance_scratch scratch;
	std::vector<int> nearest;
	for (int y = 0; y < height; ++y) {
		float *row = grid + size_t(y) * size_t(width);
		if (!binaryRow(row, width, spacing_x, nearest))
			region_distance_1d_strided(row, width, 1, spacing_x, scratch);
	}
	// Columns in blocks copied out contiguously: walking a wide grid by columns
	// misses the cache on every value.
	constexpr int kBlock = 16;
	auto &line = scratch.line;
	line.resize(size_t(height) * kBlock);
	for (int x0 = 0; x0 < width; x0 += kBlock) {
		const int count = std::min(kBlock, width - x0);
		for (int y = 0; y < height; ++y) {
			const float *src = grid + size_t(y) * size_t(width) + size_t(x0);
			for (int c = 0; c < count; ++c)
				line[size_t(c) * size_t(height) + size_t(y)] = src[c];
		}
		for (int c = 0; c < count; ++c) {
			float *column = &line[size_t(c) * size_t(height)];
			if (!uniform(column, height))
				region_distance_1d_strided(column, height, 1, spacing_y, scratch);
		}
		for (int y = 0; y < height; ++y) {
			float *dst = grid + size_t(y) * size_t(width) + size_t(x0);
			for (int c = 0; c < count; ++c)
				dst[c] = line[size_t(c) * size_t(height) + size_t(y)];
		}
	}
}

} // namespace r417
