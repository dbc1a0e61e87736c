/*
 * Caches a tint over an area, with holes cut out, as a device-pixel image, and on each paint
 * redraws just the parts whose holes came or went. A change of rect, transform, area key or colour
 * rebuilds the whole image. Holes are matched by key, so a hole whose path changes needs a new key
 * to be redrawn.
 */
#include "editors/tint_layer.h"

#include "editors/device_layer.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

void TintLayer::clear()
{
	// A null image makes the next paint with holes rebuild everything.
	image = QImage();
	kept.clear();
}

void TintLayer::paint(QPainter *painter, const QPainterPath &area, const QTransform &key, const QRectF &visible,
		      const std::vector<Hole> &holes, QColor tint)
{
	const QRect rect =
		devicelayer::deviceRect(painter, area.boundingRect().intersected(visible)).adjusted(-1, -1, 1, 1);
	// Without holes no tint is drawn at all, and the cache is dropped.
	if (holes.empty() || rect.isEmpty() || visible.isEmpty()) {
		clear();
		return;
	}
	// Antialiased edges reach a pixel beyond a path's bounds.
	std::vector<QRect> holeRects;
	holeRects.reserve(holes.size());
	for (const Hole &hole : holes)
		holeRects.push_back(devicelayer::deviceRect(painter, hole.path->boundingRect()).adjusted(-2, -2, 2, 2) &
				    rect);

	const QTransform now = painter->deviceTransform();
	QRegion dirty;
	if (image.isNull() || rect != layerRect || now != device || key != areaKey || tint != colour) {
		image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
		layerRect = rect;
		device = now;
		areaKey = key;
		colour = tint;
		kept.clear();
		dirty = rect;
	} else {
		const auto keptHas = [&](std::uint64_t k) {
			return std::any_of(kept.begin(), kept.end(), [&](const Kept &h) { return h.key == k; });
		};
		// Example: kept keys 1 and 2, now 2 and 3: the new rect of 3 and the remembered rect of 1
		// become dirty.
		for (size_t i = 0; i < holes.size(); ++i)
			if (!keptHas(holes[i].key))
				dirty += holeRects[i];
		for (const Kept &h : kept)
			if (std::none_of(holes.begin(), holes.end(),
					 [&](const Hole &hole) { return hole.key == h.key; }))
				dirty += h.rect;
	}
	if (!dirty.isEmpty())
		redraw(painter, dirty, area, holes, holeRects);
	// Replaced only after the comparison above has used the previous holes.
	kept.clear();
	for (size_t i = 0; i < holes.size(); ++i)
		kept.push_back({holes[i].key, holeRects[i]});
	devicelayer::draw(painter, image, layerRect.topLeft());
}

void TintLayer::redraw(QPainter *painter, const QRegion &region, const QPainterPath &area,
		       const std::vector<Hole> &holes, const std::vector<QRect> &holeRects)
{
	// Every step gives each pixel the same value whatever part is redrawn:
	// cleared, the colour over the area, then each hole cut out.
	QPainter layer;
	devicelayer::begin(layer, image, painter, layerRect.topLeft());
	const QTransform logical = layer.transform();
	const QRegion local = region.translated(-layerRect.topLeft());
	// The region is in image pixels, so clip and clearing are set without the logical transform,
	// which returns for the paths.
	layer.resetTransform();
	layer.setClipRegion(local);
	// Source mode replaces pixels; drawing transparent over them would leave the old tint.
	layer.setCompositionMode(QPainter::CompositionMode_Source);
	layer.fillRect(local.boundingRect(), Qt::transparent);
	layer.setTransform(logical);
	layer.setRenderHint(QPainter::Antialiasing, true);
	layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
	layer.fillPath(area, colour);
	layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
	// A hole that was kept is cut again where it touches the region, since the fill above has just
	// covered it there.
	for (size_t i = 0; i < holes.size(); ++i)
		if (region.intersects(holeRects[i]))
			layer.fillPath(*holes[i].path, Qt::black);
}
