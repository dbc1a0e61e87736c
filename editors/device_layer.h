// Pictures kept in a painter's device pixels: painted once through the
// painter's own transform and later put back pixel for pixel, so a cached
// layer looks exactly as if it had been painted in place.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

namespace devicelayer {

// Device pixels (aligned outward) that a logical rectangle of the painter covers.
QRect deviceRect(const QPainter *painter, const QRectF &logical);
// Logical rectangle of the painter that this paint covers (its system clip:
// the region a widget repaints); null when it is not limited.
QRectF exposedArea(const QPainter *painter);
// Starts `layer` on `image`, whose pixel (0, 0) is device pixel `origin` of
// `painter`, with the painter's logical coordinates.
void begin(QPainter &layer, QImage &image, const QPainter *painter, QPoint origin);
// Draws `image` pixel for pixel with its pixel (0, 0) at device pixel
// `origin`, under the painter's clip and composition mode.
void draw(QPainter *painter, const QImage &image, QPoint origin);

// While it lives, the painter's logical coordinates are its device pixels, so
// an image drawn at a whole position lands pixel for pixel (Qt draws one at a
// fractional device position through its scaling path, whose result depends
// on the clip). Inactive when the device transform cannot be undone.
class DevicePixels {
public:
	explicit DevicePixels(QPainter *painter);
	~DevicePixels();
	DevicePixels(const DevicePixels &) = delete;
	DevicePixels &operator=(const DevicePixels &) = delete;

	bool active() const { return on; }
	// The painter's logical coordinates to device pixels, as they were.
	const QTransform &toDevice() const { return device; }
	// Draws `image` with its top-left at the device pixel nearest to `topLeft` (device pixels).
	void draw(const QImage &image, QPointF topLeft);

private:
	QPainter *painter;
	QTransform device;
	bool on = false;
};

} // namespace devicelayer
