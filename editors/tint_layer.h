// A translucent colour over an area minus holes (the canvas's outside tint),
// kept as a layer in the device pixels of the painter it is drawn with. The
// layer is redrawn only where holes came, went or changed, so repainting it
// costs one composition of its pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <cstdint>
#include <vector>

class TintLayer {
public:
	struct Hole {
		std::uint64_t key;        // differs whenever the path does
		const QPainterPath *path; // logical coordinates of the painter; its own fill rule
	};

	// Paints `colour` over `area` minus every hole, under the painter's clip.
	// `areaKey` differs whenever the area does; `visible` bounds the logical
	// part of the area that can ever be seen.
	void paint(QPainter *painter, const QPainterPath &area, const QTransform &areaKey, const QRectF &visible,
		   const std::vector<Hole> &holes, QColor colour);
	// Frees the layer.
	void clear();

private:
	struct Kept {
		std::uint64_t key;
		QRect rect; // device pixels the hole touched
	};
	void redraw(QPainter *painter, const QRegion &region, const QPainterPath &area, const std::vector<Hole> &holes,
		    const std::vector<QRect> &holeRects);

	QImage image;
	QRect layerRect; // device pixels
	QTransform device;
	QTransform areaKey;
	QColor colour;
	std::vector<Kept> kept;
};
