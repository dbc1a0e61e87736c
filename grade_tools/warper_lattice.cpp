/*
 * Gives the operations on the web and the grids one view of grade08_params. A Lattice holds just a
 * pointer, a page and a layer, so it is cheap to build anew and its const methods still write to
 * the record. The branch on isWeb picks the mesh or the chosen grid layer, and webNode and
 * gridNode return null for a node outside that view. Selection operations return a new set, while
 * lock, reset and component operations write to the record. setLocked, resetNodes and autoLock
 * store values without solving, so their caller must finish with relax.
 */
#include "grade_tools/warper_lattice.h"

#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace warper08 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// 24 is left out on purpose: resolutionAccepted admits it for the first count alone, and
// applyResolution uses this test to decide whether the link can stay.
bool webDensity(int n)
{
	return n == 6 || n == 8 || n == 12 || n == 16;
}

grade08_mesh_node *webNode(const Lattice &l, int i)
{
	return l.isWeb() && l.valid(i) ? &l.params->mesh[i] : nullptr;
}

// A layer other than 0 or 1 makes count() zero, so valid() fails before cl_grid is indexed.
grade08_grid_node *gridNode(const Lattice &l, int i)
{
	return !l.isWeb() && l.valid(i) ? &l.params->cl_grid[l.layer][i] : nullptr;
}

} // namespace

// Zero for null params or an unknown layer is what guards the other methods: valid() then rejects
// every index, and columns() and rows() are zero too.
int Lattice::count() const
{
	if (!params)
		return 0;
	if (isWeb())
		return grade08_mesh_node_count(params);
	return layer == 0 || layer == 1 ? grade08_cl_node_count(params) : 0;
}

int Lattice::columns() const
{
	if (count() == 0)
		return 0;
	return isWeb() ? params->mesh_hue : params->cl_cols;
}

int Lattice::rows() const
{
	if (count() == 0)
		return 0;
	return isWeb() ? params->mesh_sat : params->cl_rows;
}

int Lattice::column(int i) const
{
	const int cols = columns();
	// The test avoids a division by zero on an empty lattice. With 6 columns, node 14 is in column
	// 2 and row 2.
	return cols > 0 ? i % cols : 0;
}

int Lattice::row(int i) const
{
	const int cols = columns();
	return cols > 0 ? i / cols : 0;
}

bool Lattice::isFixed(int i) const
{
	if (!valid(i))
		return false;
	// With 12 spokes and 6 rings this is row 5, nodes 60 to 71.
	if (isWeb())
		return row(i) == rows() - 1;
	const int c = column(i), r = row(i);
	return (c == 0 || c == columns() - 1) && (r == 0 || r == rows() - 1);
}

bool Lattice::isLocked(int i) const
{
	if (const grade08_mesh_node *n = webNode(*this, i))
		return n->locked != 0;
	if (const grade08_grid_node *n = gridNode(*this, i))
		return n->locked != 0;
	return false;
}

void Lattice::setLocked(int i, bool on) const
{
	// The conditional binds last, so this reads (on || isFixed(i)) ? 1 : 0.
	const uint8_t value = on || isFixed(i) ? 1 : 0;
	if (grade08_mesh_node *n = webNode(*this, i))
		n->locked = value;
	else if (grade08_grid_node *g = gridNode(*this, i))
		g->locked = value;
}

void Lattice::relax() const
{
	if (count() == 0)
		return;
	if (isWeb())
		grade08_mesh_relax(params);
	else
		grade08_cl_relax(params, layer);
}

QPointF Lattice::position(int i) const
{
	if (const grade08_mesh_node *n = webNode(*this, i))
		return {n->x, n->y};
	if (const grade08_grid_node *n = gridNode(*this, i))
		return {n->x, n->y};
	return {};
}

// The grid call takes no layer, so both layers share one set of rest positions. An invalid index
// gives (0, 0).
QPointF Lattice::rest(int i) const
{
	float x = 0.f, y = 0.f;
	if (valid(i)) {
		if (isWeb())
			grade08_mesh_node_home(params, i, &x, &y);
		else
			grade08_cl_node_home(params, i, &x, &y);
	}
	return {x, y};
}

bool Lattice::setNode(int i, double x, double y) const
{
	if (!valid(i))
		return false;
	const float fx = static_cast<float>(x), fy = static_cast<float>(y);
	return isWeb() ? grade08_mesh_set_node(params, i, fx, fy) : grade08_cl_set_node(params, layer, i, fx, fy);
}

bool Lattice::setNodes(const std::vector<int> &idx, const std::vector<QPointF> &pos) const
{
	// Vectors of unequal length are used up to the shorter one.
	const size_t n = std::min(idx.size(), pos.size());
	if (n == 0 || count() == 0)
		return false;
	std::vector<float> xs(n), ys(n);
	for (size_t k = 0; k < n; ++k) {
		xs[k] = static_cast<float>(pos[k].x());
		ys[k] = static_cast<float>(pos[k].y());
	}
	const int m = static_cast<int>(n);
	return isWeb() ? grade08_mesh_set_nodes(params, idx.data(), xs.data(), ys.data(), m)
		       : grade08_cl_set_nodes(params, layer, idx.data(), xs.data(), ys.data(), m);
}

std::vector<int> neighbours(const Lattice &l, int i)
{
	std::vector<int> out;
	const int count = l.count(), cols = l.columns();
	if (!l.valid(i))
		return out;
	const int c = l.column(i), base = i - c;
	if (l.isWeb()) {
		// Spokes wrap around; a single-spoke web has no side neighbours.
		if (cols > 1) {
			// Adding cols keeps the operand of % from going negative: spoke 0 of 6 gives 5.
			out.push_back(base + (c - 1 + cols) % cols);
			// With two spokes both sides are the same node, which is listed once.
			if (cols > 2)
				out.push_back(base + (c + 1) % cols);
		}
	} else {
		if (c > 0)
			out.push_back(i - 1);
		if (c < cols - 1)
			out.push_back(i + 1);
	}
	if (i >= cols)
		out.push_back(i - cols);
	if (i + cols < count)
		out.push_back(i + cols);
	return out;
}

bool changesRecord(int operation)
{
	return operation == LockSelected || operation == ResetSelected || operation == UnlockSelected;
}

QSet<int> selectionOperation(const Lattice &l, const QSet<int> &before, int operation)
{
	const int count = l.count();
	QSet<int> out = before;
	switch (operation) {
	case GrowSelection:
		for (int i = 0; i < count; ++i) {
			if (before.contains(i))
				continue;
			// Looking in before and not in out limits growth to one step; otherwise a node just
			// added would pull in the next one in the same pass.
			for (int n : neighbours(l, i))
				if (before.contains(n)) {
					out.insert(i);
					break;
				}
		}
		break;
	case ShrinkSelection:
		for (int i = 0; i < count; ++i) {
			bool keep = before.contains(i);
			// A missing neighbour does not count against a node, so edge nodes can stay and a full
			// selection shrinks to itself.
			for (int n : neighbours(l, i))
				keep = keep && before.contains(n);
			if (!keep)
				out.remove(i);
		}
		break;
	case InvertSelection:
		for (int i = 0; i < count; ++i) {
			if (before.contains(i))
				out.remove(i);
			else
				out.insert(i);
		}
		break;
	case WholeColumns:
	case WholeRows: {
		QSet<int> lines;
		for (int s : before)
			if (l.valid(s))
				lines.insert(operation == WholeColumns ? l.column(s) : l.row(s));
		for (int i = 0; i < count; ++i)
			if (lines.contains(operation == WholeColumns ? l.column(i) : l.row(i)))
				out.insert(i);
		break;
	}
	case SelectAllOrClear:
		out.clear();
		// Comparing sizes is enough as long as before holds valid nodes alone, which Warper::sync
		// sees to. A partial or empty selection becomes full, a full one empty.
		if (before.size() != count)
			for (int i = 0; i < count; ++i)
				out.insert(i);
		break;
	default:
		break;
	}
	return out;
}

void resetNodes(const Lattice &l, const QSet<int> &nodes)
{
	for (int i : nodes) {
		if (!l.valid(i))
			continue;
		const QPointF home = l.rest(i);
		// The fields are written directly because setNode would pin the node and re-solve after
		// each one.
		if (grade08_mesh_node *n = webNode(l, i)) {
			n->x = static_cast<float>(home.x());
			n->y = static_cast<float>(home.y());
			n->luma = 1.f;
		} else if (grade08_grid_node *g = gridNode(l, i)) {
			g->x = static_cast<float>(home.x());
			g->y = static_cast<float>(home.y());
		}
		l.setLocked(i, false);
	}
}

void recordOperation(const Lattice &l, const QSet<int> &before, int operation)
{
	if (!changesRecord(operation) || l.count() == 0)
		return;
	if (operation == ResetSelected) {
		resetNodes(l, before);
	} else {
		for (int i : before)
			l.setLocked(i, operation == LockSelected);
	}
	l.relax();
}

void setComponent(const Lattice &l, const QSet<int> &selection, int row, double value)
{
	if (!std::isfinite(value) || row < 0 || row > 2 || (!l.isWeb() && row == 2))
		return;
	for (int i : selection) {
		if (!l.valid(i))
			continue;
		const QPointF p = l.position(i);
		if (!l.isWeb()) {
			if (row == 0)
				l.setNode(i, value, p.y());
			else
				l.setNode(i, p.x(), value);
			continue;
		}
		// At the centre atan2 gives 0, so a node there moves out along hue 0, and a node set to
		// distance 0 loses its hue.
		double a = std::atan2(p.y(), p.x());
		double r = std::hypot(p.x(), p.y());
		if (row == 0)
			a = value * kPi / 180.0;
		else if (row == 1)
			r = value;
		else
			l.params->mesh[i].luma = static_cast<float>(std::clamp(value, 0.0, 4.0));
		// This also runs for a luma change, so the node is pinned at its present place. Hue 90 at
		// distance 0.5 lands on about (0, 0.5).
		l.setNode(i, std::cos(a) * r, std::sin(a) * r);
	}
}

void soften(const Lattice &l, const QSet<int> &selection, int row, bool full)
{
	if (row < 0 || row > 2 || (!l.isWeb() && row == 2))
		return;
	const double f = full ? 0.0 : 0.8;
	for (int i : selection) {
		if (!l.valid(i))
			continue;
		const QPointF p = l.position(i);
		const QPointF h = l.rest(i);
		if (!l.isWeb()) {
			if (row == 0)
				l.setNode(i, h.x() + (p.x() - h.x()) * f, p.y());
			else
				l.setNode(i, p.x(), h.y() + (p.y() - h.y()) * f);
			continue;
		}
		double a = std::atan2(p.y(), p.x());
		double r = std::hypot(p.x(), p.y());
		if (row == 0) {
			const double a0 = std::atan2(h.y(), h.x());
			// remainder takes the short way round. From rest at 170° to a node at -170° the offset
			// is +20°, not -340°, so smoothing leaves 186°.
			a = a0 + f * std::remainder(a - a0, 2.0 * kPi);
		} else if (row == 1) {
			const double r0 = std::hypot(h.x(), h.y());
			r = r0 + (r - r0) * f;
		} else {
			float &luma = l.params->mesh[i].luma;
			// Luma rests at 1, so smoothing takes 2.0 to 1.8.
			luma = 1.f + (luma - 1.f) * (full ? 0.f : 0.8f);
		}
		l.setNode(i, std::cos(a) * r, std::sin(a) * r);
	}
}

bool resolutionAccepted(int page, int count, bool first)
{
	if (page == GridPage)
		return true;
	return webDensity(count) || (first && count == 24);
}

void applyResolution(grade08_params *p, int page, int count, bool first)
{
	if (!p)
		return;
	if (page == GridPage) {
		int cols = first ? count : p->cl_cols;
		int rows = first ? p->cl_rows : count;
		if (p->cl_link)
			cols = rows = count;
		grade08_cl_resize(p, cols, rows);
		return;
	}
	int hue = first ? count : p->mesh_hue;
	int sat = first ? p->mesh_sat : count;
	// The link is dropped before it is read below, so choosing 24 spokes on a linked 8 x 8 web
	// gives 24 x 8 and not 24 rings.
	if (!webDensity(hue) || !webDensity(sat))
		p->mesh_link = 0;
	if (p->mesh_link)
		hue = sat = count;
	grade08_mesh_resize(p, hue, sat);
}

void autoLock(const Lattice &l, const QSet<int> &selection, int scope, int distance)
{
	const int count = l.count(), cols = l.columns();
	if (count == 0 || distance < 1)
		return;
	for (int s : selection) {
		if (!l.valid(s))
			continue;
		for (int i = 0; i < count; ++i) {
			int dc = std::abs(l.column(i) - l.column(s));
			if (l.isWeb())
				dc = std::min(dc, cols - dc);
			const int dr = std::abs(l.row(i) - l.row(s));
			// Around takes the larger of the two steps, so distance 1 is the eight nodes about s.
			// A selected node is locked as well if it lies at that distance from another selected
			// one.
			const bool hit = scope == ColumnScope ? dc == distance
					 : scope == RowScope  ? dr == distance
							      : std::max(dc, dr) == distance;
			if (hit)
				l.setLocked(i, true);
		}
	}
}

int primaryNode(const Lattice &l, const QSet<int> &selection)
{
	// QSet has no fixed order, so taking the minimum keeps the choice stable between calls.
	int best = -1;
	for (int i : selection)
		if (l.valid(i) && (best < 0 || i < best))
			best = i;
	return best;
}

std::array<double, 3> rowValues(const Lattice &l, int i)
{
	const QPointF p = l.position(i);
	if (!l.isWeb())
		return {p.x(), p.y(), 1.0};
	const double t = std::atan2(p.y(), p.x()) / (2.0 * kPi);
	// Subtracting the floor maps -90° (t = -0.25) to 270.
	double degrees = (t - std::floor(t)) * 360.0;
	// A tiny negative t can round up to a whole turn, which is shown as 0.
	if (degrees >= 360.0)
		degrees = 0.0;
	const grade08_mesh_node *n = webNode(l, i);
	return {degrees, std::hypot(p.x(), p.y()), n ? n->luma : 1.0};
}

} // namespace warper08
