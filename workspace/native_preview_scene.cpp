/*
 * Finds the way from a scene through groups and nested scenes to the item showing a source, and
 * maps geometry along it. collectItemPaths and chooseItemPath settle a path of item ids;
 * itemPathGeometry and mapCanvasToSource then walk it afresh on each call, the first from source
 * to canvas, the second back. Both walks share findLevel, so an item that is missing, hidden or
 * cropped away stops either one.
 */
#include "workspace/native_preview_scene.h"

#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"

#include <graphics/matrix4.h>
#include <graphics/vec3.h>
#include <obs-frontend-api.h>

#include <cmath>

namespace {

using SceneItemRef = r417::ObsRef<obs_sceneitem_t, obs_sceneitem_release>;

// One level of a path: the item of `id` in `scene` with what both walks check.
struct Level {
	SceneItemRef item;
	// Borrowed from the item, whose reference above keeps it usable.
	obs_source_t *source = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	obs_sceneitem_crop crop{};
};

uint32_t findLevel(obs_scene_t *scene, int64_t id, Level *level)
{
	obs_sceneitem_t *item = obs_scene_find_sceneitem_by_id(scene, id);
	if (!item || obs_sceneitem_get_scene(item) != scene)
		return SourcePointItemMissing;
	// The lookup adds no reference, so one is taken here for SceneItemRef to release.
	obs_sceneitem_addref(item);
	level->item.reset(item);
	if (!obs_sceneitem_visible(item))
		return SourcePointItemHidden;
	if (compat::sceneitemBoundsCrop(item))
		return SourcePointBoundsCrop;
	level->source = obs_sceneitem_get_source(item);
	level->width = obs_source_get_width(level->source);
	level->height = obs_source_get_height(level->source);
	obs_sceneitem_get_crop(item, &level->crop);
	const obs_sceneitem_crop &c = level->crop;
	// The crop must leave at least one pixel: width 100 with 60 off the left and 40 off the right
	// is refused. The 64-bit sums cannot overflow.
	if (!level->width || !level->height || int64_t(c.left) + c.right >= int64_t(level->width) ||
	    int64_t(c.top) + c.bottom >= int64_t(level->height))
		return SourcePointEmptySource;
	return SourcePointMapped;
}

// The scene an item shows: its group's scene or its nested scene; a new reference.
r417::SceneRef sceneBelow(obs_sceneitem_t *item)
{
	obs_scene_t *scene = obs_sceneitem_is_group(item) ? obs_sceneitem_group_get_scene(item)
							  : obs_scene_from_source(obs_sceneitem_get_source(item));
	return r417::SceneRef(scene ? obs_scene_get_ref(scene) : nullptr);
}

struct PathWalk {
	obs_source_t *target = nullptr;
	ItemPaths *paths = nullptr;
	ItemPath current;
	bool selectedAbove = false;
};

// Hidden items are skipped with everything below them. The id and the selection flag are put back
// after the descent, so siblings start from the same state. The result is true throughout to keep
// the enumeration going.
bool collectStep(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
	auto *walk = static_cast<PathWalk *>(param);
	if (!obs_sceneitem_visible(item) || walk->current.size() >= kMaxItemPathDepth)
		return true;
	walk->current.push_back(obs_sceneitem_get_id(item));
	const bool selectedAbove = walk->selectedAbove;
	walk->selectedAbove = selectedAbove || obs_sceneitem_selected(item);
	if (obs_sceneitem_get_source(item) == walk->target) {
		walk->paths->all.push_back(walk->current);
		if (walk->selectedAbove)
			walk->paths->selected.push_back(walk->current);
	}
	if (r417::SceneRef inner = sceneBelow(item))
		obs_scene_enum_items(inner.get(), collectStep, walk);
	walk->current.pop_back();
	walk->selectedAbove = selectedAbove;
	return true;
}

} // namespace

// In studio mode the preview scene counts, not the one on air. The caller must release the
// returned reference.
obs_source_t *currentSceneSource()
{
	return obs_frontend_preview_program_mode_active() ? obs_frontend_get_current_preview_scene()
							  : obs_frontend_get_current_scene();
}

// Both types multiply row vectors, so the entries carry over without transposing.
QTransform matrixToTransform(const matrix4 &m)
{
	return QTransform(m.x.x, m.x.y, m.y.x, m.y.y, m.t.x, m.t.y);
}

ItemPaths collectItemPaths(obs_scene_t *scene, obs_source_t *target)
{
	ItemPaths paths;
	if (!scene || !target)
		return paths;
	PathWalk walk;
	walk.target = target;
	walk.paths = &paths;
	obs_scene_enum_items(scene, collectStep, &walk);
	return paths;
}

// A single selected match wins even among several: of three matches with one selected, that one is
// taken. Otherwise there must be exactly one match overall.
bool chooseItemPath(const ItemPaths &paths, ItemPath *chosen)
{
	if (paths.selected.size() == 1)
		*chosen = paths.selected.front();
	else if (paths.all.size() == 1)
		*chosen = paths.all.front();
	else
		return false;
	return true;
}

bool itemPathGeometry(obs_scene_t *scene, const ItemPath &path, obs_source_t *target, ItemGeometry *geometry)
{
	if (!scene || !target || path.empty() || path.size() > kMaxItemPathDepth)
		return false;
	QTransform transform;
	QPainterPath clip;
	r417::SceneRef level(obs_scene_get_ref(scene));
	for (size_t i = 0; i < path.size(); ++i) {
		Level item;
		if (!level || findLevel(level.get(), path[i], &item) != SourcePointMapped)
			return false;
		const obs_sceneitem_crop &c = item.crop;
		matrix4 draw;
		obs_sceneitem_get_draw_transform(item.item.get(), &draw);
		// The draw transform starts at the corner of the cropped picture, so source pixel (c.left,
		// c.top) is moved to the origin first.
		const QTransform step = QTransform::fromTranslate(-c.left, -c.top) * matrixToTransform(draw);
		if (!step.isInvertible())
			return false;
		// The inner step stands on the left because points pass through it before the outer
		// levels.
		transform = step * transform;
		QPainterPath region;
		region.addPolygon(transform.map(QPolygonF(QRectF(c.left, c.top, double(item.width) - c.left - c.right,
								 double(item.height) - c.top - c.bottom))));
		region.closeSubpath();
		// Kept in canvas coordinates; each level can only narrow what its parents show.
		clip = i == 0 ? region : clip.intersected(region);
		if (i + 1 == path.size()) {
			if (item.source != target)
				return false;
			geometry->transform = transform;
			geometry->clip = clip;
			geometry->sourceSize = QSize(int(item.width), int(item.height));
			return true;
		}
		level = sceneBelow(item.item.get());
	}
	return false;
}

// Goes down the path with inverse transforms. After each level x and y are pixels of that item's
// source, which serve as the coordinates of the scene below.
SourcePointResult mapCanvasToSource(obs_scene_t *scene, const int64_t *path, size_t depth, obs_source_t *target,
				    double x, double y)
{
	SourcePointResult result;
	if (!scene || !path || depth == 0 || depth > kMaxItemPathDepth || !target || obs_source_removed(target) ||
	    !std::isfinite(x) || !std::isfinite(y))
		return result;
	result.inside = true;
	r417::SceneRef level(obs_scene_get_ref(scene));
	for (size_t i = 0; i < depth; ++i) {
		Level item;
		const uint32_t status = level ? findLevel(level.get(), path[i], &item) : SourcePointItemMissing;
		if (status != SourcePointMapped) {
			result.status = status;
			return result;
		}
		matrix4 draw, inverse;
		obs_sceneitem_get_draw_transform(item.item.get(), &draw);
		if (!matrix4_inv(&inverse, &draw)) {
			result.status = SourcePointNotInvertible;
			return result;
		}
		vec3 point, mapped;
		vec3_set(&point, float(x), float(y), 0.0f);
		vec3_transform(&mapped, &point, &inverse);
		// Undoes the crop shift: with 10 pixels cropped on the left, a mapped x of 5 is source
		// pixel 15.
		x = double(mapped.x) + item.crop.left;
		y = double(mapped.y) + item.crop.top;
		if (!std::isfinite(x) || !std::isfinite(y)) {
			result.status = SourcePointNotInvertible;
			return result;
		}
		const obs_sceneitem_crop &c = item.crop;
		// One miss at any level makes this false for good, but the mapping goes on, so a point
		// outside the item still gets coordinates.
		result.inside = result.inside && x >= c.left && x < double(item.width) - c.right && y >= c.top &&
				y < double(item.height) - c.bottom;
		if (i + 1 == depth) {
			result.status = item.source == target ? SourcePointMapped : SourcePointNotTarget;
			result.x = x;
			result.y = y;
			result.width = item.width;
			result.height = item.height;
			return result;
		}
		level = sceneBelow(item.item.get());
		if (!level) {
			result.status = SourcePointNoSceneBelow;
			return result;
		}
	}
	return result;
}
