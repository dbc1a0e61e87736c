// Where a source is drawn in the host's scene tree: the scene-item paths that
// show it, the geometry of one path on the canvas and the way back from canvas
// coordinates to the source's pixels. UI thread.
#pragma once

#include <graphics/matrix4.h>
#include <obs.h>

#include <QPainterPath>
#include <QSize>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <vector>

// Deepest item path followed (top scene down to the target's item).
constexpr size_t kMaxItemPathDepth = 32;

using ItemPath = std::vector<int64_t>;

// The current preview scene in studio mode, else the program scene; a new
// reference or null.
obs_source_t *currentSceneSource();

// The affine part of a host matrix (row vectors, like QTransform).
QTransform matrixToTransform(const matrix4 &m);

// Every path of visible items from `scene` down to an item showing `target`,
// depth first, at most kMaxItemPathDepth deep, and those of them that lie under
// a selected item (the item itself or a group or nested scene above it).
struct ItemPaths {
	std::vector<ItemPath> all;
	std::vector<ItemPath> selected;
};
ItemPaths collectItemPaths(obs_scene_t *scene, obs_source_t *target);
// The one path to use: the single selected path, else the single path; false
// when that is ambiguous or there is none.
bool chooseItemPath(const ItemPaths &paths, ItemPath *chosen);

// Where the target of a path is drawn: its pixels to canvas coordinates, the
// visible uncropped part of it on the canvas, and its size.
struct ItemGeometry {
	QTransform transform;
	QPainterPath clip;
	QSize sourceSize;
};
// False when any item of the path is missing, hidden, bounds-cropped, of zero
// size, cropped away or not invertible, or the last one does not show target.
bool itemPathGeometry(obs_scene_t *scene, const ItemPath &path, obs_source_t *target, ItemGeometry *geometry);

enum SourcePointStatus : uint32_t {
	SourcePointMapped = 0,
	SourcePointBadArguments = 1,
	SourcePointItemMissing = 2,
	SourcePointItemHidden = 3,
	SourcePointNotInvertible = 4,
	SourcePointEmptySource = 5,
	SourcePointBoundsCrop = 6,
	SourcePointNotTarget = 7,
	SourcePointNoSceneBelow = 8,
};

struct SourcePointResult {
	uint32_t status = SourcePointBadArguments;
	double x = 0.0; // target source pixels
	double y = 0.0;
	uint32_t width = 0; // target source size
	uint32_t height = 0;
	bool inside = false; // within every level's visible rectangle
};

// A canvas point through the inverse draw transforms of the path's items, in
// the host's single precision.
SourcePointResult mapCanvasToSource(obs_scene_t *scene, const int64_t *path, size_t depth, obs_source_t *target,
				    double x, double y);
