// The picture of a source frame on which the editors pick points and draw
// shapes. Widget coordinates (logical pixels) are kept apart from normalised
// source coordinates (0..1 over the full source frame). The host's
// main-preview overlay drives the widget through the host mapping fields and
// paintOverlay().
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <vector>

struct PreviewMarker {
	QRectF rect; // normalised
	QColor colour;
	bool dashed = false;
};

class Preview : public QWidget {
public:
	explicit Preview(QWidget *parent = nullptr);
	~Preview() override;

	QImage frame;        // the source frame; its size is the source size
	QImage displayImage; // the picture shown in imageRect()
	bool pickCursor = false;
	bool hostInput = false;   // input comes from the host's preview: presses take no focus
	bool overlayOnly = false; // paint the overlay only
	bool hostTransformValid = false;
	QTransform hostTransform; // widget to host-overlay image coordinates
	QTransform hostTransformInverse;
	QRectF hostViewport; // host-overlay image rectangle, logical pixels
	bool fit = true;     // scaled to fit and centred; pan ignored
	double zoom = 1.0;   // device pixels per source pixel outside fit mode
	QPointF panOffset;   // picture centre minus widget centre, logical pixels
	std::vector<PreviewMarker> markers;

	// Size of the full source frame.
	virtual QSize nativeSize() const;
	// Everything over the picture.
	virtual void paintOverlay(QPainter *painter);

	// Logical pixels per source pixel.
	double scale() const;
	// Widget rectangle of the picture; null without a frame.
	QRectF imageRect() const;
	QPainterPath mapToHost(const QPainterPath &path) const;
};
