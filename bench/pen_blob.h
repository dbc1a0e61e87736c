// A closed pen path of n Bezier nodes around a centre, slightly wobbly, with
// tangent control points: the test shape of the mask and canvas benchmarks.
#pragma once

#include <cmath>
#include <vector>

namespace bench {

struct BlobNode {
	double x, y, in_x, in_y, out_x, out_y;
};

inline std::vector<BlobNode> penBlob(double cx, double cy, double rx, double ry, int n)
{
	std::vector<BlobNode> nodes;
	const double k = 0.55 * 2.0 * M_PI / n;
	for (int i = 0; i < n; ++i) {
		const double a = 2.0 * M_PI * i / n;
		const double wobble = 1.0 + 0.15 * std::sin(3.0 * a);
		const double x = cx + rx * wobble * std::cos(a), y = cy + ry * wobble * std::sin(a);
		const double tx = -rx * std::sin(a) * k, ty = ry * std::cos(a) * k;
		nodes.push_back({x, y, x - tx, y - ty, x + tx, y + ty});
	}
	return nodes;
}

} // namespace bench
