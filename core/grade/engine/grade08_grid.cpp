/*
 * Converts colours between RGB and a turned chroma plane, and edits the two node layers that bend
 * it. An edit places and locks nodes, then grade08_cl_relax solves the unlocked ones again from
 * all locked ones. Rest positions are not stored but follow from a node's index and the current
 * counts, so changing the counts means rebuilding both layers, as grade08_cl_resize does. The
 * evaluator shares the conversions and the cell blend with grade08_cl_warp.
 */
#include "core/grade/engine/grade08_grid.h"

#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_curve_math.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace grade08_math;

namespace {

// (Cr, Cb) of the three primaries.
constexpr float kPrimaries[3][2] = {{0.5f, -0.1145721f}, {-0.4541529f, -0.3854279f}, {-0.04584709f, 0.5f}};

// A positive node count also means at least 2 columns and 2 rows, so restOf cannot divide by zero
// after this check.
bool validLayer(const grade08_params *p, int layer)
{
	return p && (layer == 0 || layer == 1) && grade08_cl_node_count(p) > 0;
}

// In a 6 x 6 layer node 8 sits in column 2 of row 1, so it rests at (2 / 5, 1 / 5) = (0.4, 0.2).
void restOf(int cols, int rows, int i, float *x, float *y)
{
	*x = static_cast<float>(i % cols) / static_cast<float>(cols - 1);
	*y = static_cast<float>(i / cols) / static_cast<float>(rows - 1);
}

bool isCorner(int cols, int rows, int i)
{
	const int c = i % cols, r = i / cols;
	return (c == 0 || c == cols - 1) && (r == 0 || r == rows - 1);
}

void placeNode(grade08_params *p, int layer, int i, float x, float y)
{
	grade08_grid_node &n = p->cl_grid[layer][i];
	n.x = clamp01(x);
	n.y = clamp01(y);
	// A placed node becomes an anchor: relaxing leaves it alone and pulls the unlocked nodes along
	// with it.
	n.locked = 1;
}

} // namespace

namespace grade08_grid {

// Narrower than the 2..24 that grade08_cl_node_count accepts: a record with 5 columns works, but
// resizing cannot produce one.
bool admittedCount(int n)
{
	return n == 4 || n == 6 || n == 8 || n == 12 || n == 16 || n == 24;
}

Axes axes(float angleDegrees)
{
	const double degrees = std::isfinite(angleDegrees) ? clampf(angleDegrees, -3600.f, 3600.f) : 0.f;
	const double theta = degrees * 3.14159265358979323846 / 180.0;
	Axes a;
	a.cos = static_cast<float>(std::cos(theta));
	a.sin = static_cast<float>(std::sin(theta));
	float su = 0.f, sv = 0.f;
	for (const auto &primary : kPrimaries) {
		const float cr = primary[0], cb = primary[1];
		// Chroma is linear in RGB and the three primaries sum to zero chroma, so the cube reaches
		// equally far both ways along an axis: half the sum of the primaries' absolute
		// projections. At angle 0 both sums are 1 and both extents 0.5.
		su += std::fabs(cb * a.cos + cr * a.sin);
		sv += std::fabs(cr * a.cos - cb * a.sin);
	}
	a.extentU = 0.5f * su;
	a.extentV = 0.5f * sv;
	return a;
}

void fromRgb(const Axes &a, const float rgb[3], float *u, float *v, float *y)
{
	float c[3];
	// Clamping into the cube is what keeps u and v within 0..1, since the extents are measured on
	// the cube.
	for (int k = 0; k < 3; ++k)
		c[k] = std::isfinite(rgb[k]) ? clamp01(rgb[k]) : 0.f;
	const float luma = grade08_color::luma(c);
	const float cb = (c[2] - luma) / 1.8556f;
	const float cr = (c[0] - luma) / 1.5748f;
	const float cu = cb * a.cos + cr * a.sin;
	const float cv = cr * a.cos - cb * a.sin;
	*u = cu / (2.f * a.extentU) + 0.5f;
	*v = cv / (2.f * a.extentV) + 0.5f;
	*y = luma;
}

void toRgb(const Axes &a, float u, float v, float y, float rgb[3])
{
	u = std::isfinite(u) ? clamp01(u) : 0.5f;
	v = std::isfinite(v) ? clamp01(v) : 0.5f;
	y = std::isfinite(y) ? clamp01(y) : 0.f;
	const float cu = (2.f * u - 1.f) * a.extentU;
	const float cv = (2.f * v - 1.f) * a.extentV;
	// Undoes the rotation in fromRgb, so the signs here must change together with those there.
	const float cr = cu * a.sin + cv * a.cos;
	const float cb = cu * a.cos - cv * a.sin;
	const float r = y + 1.5748f * cr;
	const float b = y + 1.8556f * cb;
	// Green is solved from the luma equation, so the colour has luma y until the clamps below cut
	// off what lies outside the cube.
	const float g = (y - 0.2126f * r - 0.0722f * b) / 0.7152f;
	rgb[0] = clamp01(r);
	rgb[1] = clamp01(g);
	rgb[2] = clamp01(b);
}

bool layerEdited(const grade08_params *p, int layer)
{
	if (!validLayer(p, layer))
		return false;
	const int n = grade08_cl_node_count(p);
	for (int i = 0; i < n; ++i) {
		float rx, ry;
		restOf(p->cl_cols, p->cl_rows, i, &rx, &ry);
		const grade08_grid_node &node = p->cl_grid[layer][i];
		// The tolerance keeps rounding in stored positions from counting as an edit.
		if (std::fabs(node.x - rx) > 1e-6f || std::fabs(node.y - ry) > 1e-6f)
			return true;
	}
	return false;
}

} // namespace grade08_grid

int grade08_cl_node_count(const grade08_params *p)
{
	if (!p || p->cl_cols < 2 || p->cl_cols > 24 || p->cl_rows < 2 || p->cl_rows > 24)
		return 0;
	return p->cl_cols * p->cl_rows;
}

void grade08_cl_node_home(const grade08_params *p, int i, float *x, float *y)
{
	float hx = 0.f, hy = 0.f;
	if (p && i >= 0 && i < grade08_cl_node_count(p))
		restOf(p->cl_cols, p->cl_rows, i, &hx, &hy);
	if (x)
		*x = hx;
	if (y)
		*y = hy;
}

void grade08_cl_reset(grade08_params *p)
{
	if (!p)
		return;
	if (grade08_cl_node_count(p) == 0) {
		p->cl_cols = 6;
		p->cl_rows = 6;
	}
	// Clears the whole array, so slots beyond the current count hold no leftovers from a larger
	// grid.
	std::memset(p->cl_grid, 0, sizeof(p->cl_grid));
	const int n = grade08_cl_node_count(p);
	for (int layer = 0; layer < 2; ++layer) {
		for (int i = 0; i < n; ++i) {
			grade08_grid_node &node = p->cl_grid[layer][i];
			restOf(p->cl_cols, p->cl_rows, i, &node.x, &node.y);
			node.locked = isCorner(p->cl_cols, p->cl_rows, i);
		}
	}
}

void grade08_cl_relax(grade08_params *p, int layer)
{
	if (!validLayer(p, layer))
		return;
	const int n = grade08_cl_node_count(p);
	const int cols = p->cl_cols, rows = p->cl_rows;
	grade08_grid_node *nodes = p->cl_grid[layer];
	struct Anchor {
		double x, y, dx, dy;
	};
	std::vector<Anchor> anchors;
	anchors.reserve(static_cast<size_t>(n));
	for (int i = 0; i < n; ++i) {
		if (!nodes[i].locked)
			continue;
		float rx, ry;
		restOf(cols, rows, i, &rx, &ry);
		// Anchors keep their rest position for measuring distance and their offset for blending.
		// Only unlocked nodes are written below, so the order of solving has no effect.
		anchors.push_back({rx, ry, static_cast<double>(nodes[i].x) - rx, static_cast<double>(nodes[i].y) - ry});
	}
	for (int i = 0; i < n; ++i) {
		if (nodes[i].locked)
			continue;
		float rx, ry;
		restOf(cols, rows, i, &rx, &ry);
		double sw = 0.0, sx = 0.0, sy = 0.0;
		for (const Anchor &a : anchors) {
			const double ex = rx - a.x, ey = ry - a.y;
			const double d2 = ex * ex + ey * ey;
			// The weight is 1 / distance^4: an anchor at 0.2 weighs 16 times one at 0.4. The
			// distance is never zero, as it runs between the rest positions of two different
			// nodes.
			const double w = 1.0 / (d2 * d2);
			sw += w;
			sx += w * a.dx;
			sy += w * a.dy;
		}
		// With no locked node at all, the nodes return to rest.
		const double dx = sw > 0.0 ? sx / sw : 0.0;
		const double dy = sw > 0.0 ? sy / sw : 0.0;
		nodes[i].x = clamp01(static_cast<float>(rx + dx));
		nodes[i].y = clamp01(static_cast<float>(ry + dy));
	}
}

bool grade08_cl_set_node(grade08_params *p, int layer, int i, float x, float y)
{
	if (!validLayer(p, layer) || i < 0 || i >= grade08_cl_node_count(p) || !std::isfinite(x) || !std::isfinite(y))
		return false;
	placeNode(p, layer, i, x, y);
	grade08_cl_relax(p, layer);
	return true;
}

bool grade08_cl_set_nodes(grade08_params *p, int layer, const int *idx, const float *xs, const float *ys, int n)
{
	if (!p || !idx || !xs || !ys || n < 1 || !validLayer(p, layer))
		return false;
	const int count = grade08_cl_node_count(p);
	bool applied = false;
	for (int k = 0; k < n; ++k) {
		// Bad entries are skipped and the rest still apply; if an index occurs twice, the later
		// entry wins.
		if (idx[k] < 0 || idx[k] >= count || !std::isfinite(xs[k]) || !std::isfinite(ys[k]))
			continue;
		placeNode(p, layer, idx[k], xs[k], ys[k]);
		applied = true;
	}
	// Relaxing once, after all nodes are placed, lets every new anchor count and saves a solve per
	// node.
	if (applied)
		grade08_cl_relax(p, layer);
	return applied;
}

bool grade08_cl_resize(grade08_params *p, int cols, int rows)
{
	if (!p || !grade08_grid::admittedCount(cols) || !grade08_grid::admittedCount(rows))
		return false;
	if (cols == p->cl_cols && rows == p->cl_rows)
		return false;
	// The copy keeps the old counts and nodes for resampling, since the reset below overwrites
	// them. It is made before any write, so a failed allocation leaves the record unchanged.
	std::unique_ptr<grade08_params> old(new (std::nothrow) grade08_params(*p));
	if (!old)
		return false;
	const bool edited[2] = {grade08_grid::layerEdited(old.get(), 0), grade08_grid::layerEdited(old.get(), 1)};
	p->cl_cols = cols;
	p->cl_rows = rows;
	grade08_cl_reset(p);
	const int n = grade08_cl_node_count(p);
	for (int layer = 0; layer < 2; ++layer) {
		if (!edited[layer])
			continue;
		for (int i = 0; i < n; ++i) {
			float rx, ry, x, y;
			restOf(cols, rows, i, &rx, &ry);
			grade08_cl_warp(old.get(), layer, rx, ry, &x, &y);
			// Resampled nodes are all locked, so a later relax keeps the carried-over shape; a
			// layer that was not edited has only its corners locked.
			placeNode(p, layer, i, x, y);
		}
	}
	return true;
}

void grade08_cl_from_rgb(const grade08_params *p, const float rgb[3], float *u, float *v, float *y)
{
	if (!p || !rgb)
		return;
	float cu, cv, cy;
	grade08_grid::fromRgb(grade08_grid::axes(p->cl_angle), rgb, &cu, &cv, &cy);
	if (u)
		*u = cu;
	if (v)
		*v = cv;
	if (y)
		*y = cy;
}

void grade08_cl_to_rgb(const grade08_params *p, float u, float v, float y, float rgb[3])
{
	if (!p || !rgb)
		return;
	grade08_grid::toRgb(grade08_grid::axes(p->cl_angle), u, v, y, rgb);
}

void grade08_cl_warp(const grade08_params *p, int layer, float a, float b, float *a_out, float *b_out)
{
	a = std::isfinite(a) ? clamp01(a) : 0.5f;
	b = std::isfinite(b) ? clamp01(b) : 0.5f;
	float oa = a, ob = b;
	// For a null record or an invalid layer the clamped input comes back unbent.
	if (validLayer(p, layer)) {
		const int cols = p->cl_cols, rows = p->cl_rows;
		const grade08_grid_node *nodes = p->cl_grid[layer];
		grade08_grid::warpCell(
			cols, rows, a, b,
			[&](int i, float *dx, float *dy) {
				float rx, ry;
				restOf(cols, rows, i, &rx, &ry);
				*dx = nodes[i].x - rx;
				*dy = nodes[i].y - ry;
			},
			&oa, &ob);
	}
	if (a_out)
		*a_out = oa;
	if (b_out)
		*b_out = ob;
}
