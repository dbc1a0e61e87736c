/*
 * Checks two distance transforms against slow exhaustive searches. The 1D test keeps its input,
 * runs region_distance_1d in place on a copy and compares the result with bruteForce1d; the 2D
 * test scatters zero cells over a grid and compares mask_distance_2d with the nearest of them. The
 * random engines have fixed seeds, so a failure can be repeated.
 */
#include "core/regions/region_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using r417::mask_distance_2d;
using r417::region_distance_1d;

namespace {

// Takes the minimum of f[q] + ((p - q) * s)^2 over q, so results are squared distances. With s =
// 0.37, {0, 1000000, 1000000} gives about {0, 0.1369, 0.5476}.
std::vector<float> bruteForce1d(const std::vector<float> &f, double s)
{
	std::vector<float> d(f.size());
	for (size_t p = 0; p < f.size(); ++p) {
		double best = 1e300;
		for (size_t q = 0; q < f.size(); ++q) {
			const double dx = (double(p) - double(q)) * s;
			best = std::min(best, double(f[q]) + dx * dx);
		}
		d[p] = float(best);
	}
	return d;
}

void expectNear(const std::vector<float> &got, const std::vector<float> &want)
{
	ASSERT_EQ(got.size(), want.size());
	// The tolerance is 1e-5 up to a magnitude of 1 and relative above it, so a far value of
	// 1000000 may differ by 10.
	for (size_t i = 0; i < got.size(); ++i)
		ASSERT_NEAR(got[i], want[i], 1e-5 * std::max(1.0f, std::fabs(want[i]))) << "at " << i;
}

} // namespace

TEST(RegionDistance1d, MatchesBruteForceOnRandomInputs)
{
	std::mt19937 rng(417);
	std::uniform_real_distribution<float> value(0.0f, 5.0f);
	std::uniform_int_distribution<int> kind(0, 3);
	const double spacings[] = {1.0, 0.37, 1.0 / 1920.0, 3.5};
	for (int round = 0; round < 400; ++round) {
		// 67 and 4 share no factor, so 400 rounds pair each length from 1 to 67 with each spacing.
		const int n = 1 + round % 67;
		const double s = spacings[round % 4];
		std::vector<float> f(static_cast<size_t>(n));
		for (float &x : f) {
			// A mix of zeros, "far" cells and arbitrary values, as the rasters feed it.
			const int k = kind(rng);
			x = k == 0 ? 0.0f : k == 1 ? 1000000.0f : value(rng);
		}
		std::vector<float> got = f;
		region_distance_1d(got.data(), n, s);
		expectNear(got, bruteForce1d(f, s));
	}
}

TEST(RegionDistance1d, EmptyAndSingleInputs)
{
	std::vector<float> one = {2.5f};
	region_distance_1d(one.data(), 1, 0.1);
	EXPECT_FLOAT_EQ(one[0], 2.5f);
	float untouched = 7.0f;
	// A count of 0 must leave the buffer alone.
	region_distance_1d(&untouched, 0, 0.1);
	EXPECT_FLOAT_EQ(untouched, 7.0f);
	region_distance_1d(nullptr, 4, 0.1); // no crash
}

TEST(MaskDistance2d, SquaredDistanceToNearestZeroCell)
{
	std::mt19937 rng(7);
	const int w = 23, h = 17;
	const double sx = 0.1, sy = 0.25;
	std::vector<float> grid(size_t(w) * h, 1000000.0f);
	std::vector<std::pair<int, int>> seeds;
	for (int i = 0; i < 6; ++i) {
		// Two seeds may fall on one cell, which changes neither side of the comparison.
		const int x = int(rng() % w), y = int(rng() % h);
		grid[size_t(y) * w + x] = 0.0f;
		seeds.emplace_back(x, y);
	}
	mask_distance_2d(grid.data(), w, h, sx, sy);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			double best = 1e300;
			for (const auto &s : seeds) {
				const double dx = (x - s.first) * sx, dy = (y - s.second) * sy;
				best = std::min(best, dx * dx + dy * dy);
			}
			ASSERT_NEAR(grid[size_t(y) * w + x], best, 1e-5) << x << "," << y;
		}
}
