/*
 * Maps between a painter's logical coordinates and its device pixels, to paint a picture once into
 * an image and later put it back unscaled.
 */
#include "editors/device_layer.h"

#include <QPaintEngine>
#include <QRegion>
#include <QTransform>

namespace devicelayer {

QRect deviceRect(const QPainter *painter, const QRectF &logical)
{
	return painter->deviceTransform().mapRect(logical).toAlignedRect();
}

QRectF exposedArea(const QPainter *painter)
{
	const QPaintEngine *engine = painter->paintEngine();
	const QRegion clip = engine ? engine->systemClip() : QRegion();
	// A null result stands both for an unlimited paint and for a transform that can't be inverted.
	if (clip.isEmpty())
		return QRectF();
	bool invertible = false;
	const QTransform toLogical = painter->deviceTransform().inverted(&invertible);
	return invertible ? toLogical.mapRect(QRectF(clip.boundingRect())) : QRectF();
}

void begin(QPainter &layer, QImage &image, const QPainter *painter, QPoint origin)
{
	layer.begin(&image);
	// With origin (100, 40), a point at device pixel (130, 50) lands on image pixel (30, 10).
	layer.setTransform(painter->deviceTransform() * QTransform::fromTranslate(-origin.x(), -origin.y()));
}

void draw(QPainter *painter, const QImage &image, QPoint origin)
{
	DevicePixels pixels(painter);
	if (pixels.active())
		pixels.draw(image, QPointF(origin));
}

DevicePixels::DevicePixels(QPainter *p) : painter(p), device(p->deviceTransform())
{
	// The device transform is the world transform followed by the device's own
	// (pixel ratio, widget offset); a world transform undoing the latter makes
	// logical coordinates device pixels.
	bool worldInvertible = false, deviceInvertible = false;
	// With pixel ratio 2 and a world shift of 10, device x is 2x + 20, own is 2x and undo is x /
	// 2, so undo followed by own is the identity.
	const QTransform own = painter->worldTransform().inverted(&worldInvertible) * device;
	const QTransform undo = own.inverted(&deviceInvertible);
	if (!worldInvertible || !deviceInvertible)
		return;
	painter->save();
	painter->setWorldTransform(undo);
	on = true;
}

DevicePixels::~DevicePixels()
{
	if (on)
		painter->restore();
}

void DevicePixels::draw(const QImage &image, QPointF topLeft)
{
	if (on)
		painter->drawImage(QPointF(qRound(topLeft.x()), qRound(topLeft.y())), image);
}

} // namespace devicelayer
