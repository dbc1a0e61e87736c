// Node model and node operations of the web tool: the hue/saturation web or one
// layer of the chroma/luma grids seen as a lattice of columns and rows, the
// selection operations, lock and reset, the value rows, smoothing, auto-lock
// and the change of density. Pure functions on grade08_params; the page wraps
// the ones that change the record in its edit transaction.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <QPointF>
#include <QSet>

#include <array>
#include <vector>

namespace warper08 {

enum PageKind { WebPage = 0, GridPage = 1 };

// Node i lies in column i mod columns() and row i div columns(); on the web the
// columns are the spokes and the rows the rings.
struct Lattice {
	grade08_params *params = nullptr;
	int page = WebPage;
	int layer = 0; // grid layer on the grid page

	bool isWeb() const { return page != GridPage; }
	int count() const;
	int columns() const;
	int rows() const;
	bool valid(int i) const { return i >= 0 && i < count(); }
	int column(int i) const;
	int row(int i) const;
	// The web's outer ring, or a grid corner.
	bool isFixed(int i) const;
	bool isLocked(int i) const;
	// Stores on || isFixed(i), so a fixed node never unlocks; no re-solve.
	void setLocked(int i, bool on) const;
	// Re-solves the unpinned nodes: the whole web, or the layer.
	void relax() const;
	QPointF position(int i) const;
	QPointF rest(int i) const;
	// Pins the node and re-solves (its spoke, or the layer).
	bool setNode(int i, double x, double y) const;
	// Pins every node written, then re-solves once.
	bool setNodes(const std::vector<int> &idx, const std::vector<QPointF> &pos) const;
};

// The four-neighbourhood: same row one column to either side (wrapping on the
// web), one row lower and one higher.
std::vector<int> neighbours(const Lattice &lattice, int i);

enum NodeOperation {
	GrowSelection = 0,
	ShrinkSelection = 1,
	InvertSelection = 2,
	LockSelected = 3,
	WholeColumns = 4,
	WholeRows = 5,
	SelectAllOrClear = 6,
	ResetSelected = 7,
	UnlockSelected = 8,
};

bool changesRecord(int operation);
// Selection operations (grow, shrink, invert, columns, rows, all/clear): every
// node judged against before. Other operations return before unchanged.
QSet<int> selectionOperation(const Lattice &lattice, const QSet<int> &before, int operation);
// Lock, reset and unlock of the nodes of before, then one re-solve. Other
// operations change nothing.
void recordOperation(const Lattice &lattice, const QSet<int> &before, int operation);
// Nodes back to rest with locked = isFixed (web: luma 1, radius kept); no re-solve.
void resetNodes(const Lattice &lattice, const QSet<int> &nodes);

// One component of every selected node: grid row 0 x, row 1 y; web row 0 hue
// in degrees, row 1 distance from the centre, row 2 luma. Each node is written
// (pinned, re-solved) before the next is read. The grid has no row 2.
void setComponent(const Lattice &lattice, const QSet<int> &selection, int row, double value);
// Keeps 80 % of one component's offset from rest ("smooth"), or none ("reset").
void soften(const Lattice &lattice, const QSet<int> &selection, int row, bool full);

// Counts the web's density combos accept; any count on the grid page.
bool resolutionAccepted(int page, int count, bool first);
// The new counts of a density change, resampled by the lattice's resize routine.
void applyResolution(grade08_params *params, int page, int count, bool first);

enum AutoLockScope { AroundScope = 0, ColumnScope = 1, RowScope = 2 };
// Locks the nodes exactly distance steps away from a selected node (the square
// ring, the columns or the rows); never unlocks, no re-solve.
void autoLock(const Lattice &lattice, const QSet<int> &selection, int scope, int distance);

// The lowest selected valid node, or -1.
int primaryNode(const Lattice &lattice, const QSet<int> &selection);
// What the value rows show for node i: grid x, y, 1; web hue degrees, distance, luma.
std::array<double, 3> rowValues(const Lattice &lattice, int i);

} // namespace warper08
