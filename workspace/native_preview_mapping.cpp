/*
 * Works out which part of the preview the overlay image covers and the transforms that lead into
 * it, without shared state.
 */
#include "workspace/native_preview_mapping.h"

#include <cmath>

bool overlayViewport(uint32_t canvasWidth, uint32_t canvasHeight, const QRect &viewport, double ratio,
		     const QSize &previewDevice, OverlayViewport *out)
{
	if (!canvasWidth || !canvasHeight || viewport.isEmpty() || !std::isfinite(ratio) || ratio <= 0.0)
		return false;
	QRect visible = viewport;
	if (previewDevice.isValid())
		visible &= QRect(QPoint(0, 0), previewDevice);
	// The product is taken in 64 bits so that it cannot overflow.
	if (visible.isEmpty() || visible.width() > kMaxOverlaySide || visible.height() > kMaxOverlaySide ||
	    int64_t(visible.width()) * visible.height() > kMaxOverlayPixels)
		return false;
	out->visible = visible;
	// A 1920 canvas in a 960 pixel viewport at ratio 2 is scaled by 960 / 1920 / 2 = 0.25.
	out->canvasToOverlay = QTransform(double(viewport.width()) / canvasWidth / ratio, 0.0, 0.0,
					  double(viewport.height()) / canvasHeight / ratio,
					  double(viewport.x() - visible.x()) / ratio,
					  double(viewport.y() - visible.y()) / ratio);
	return true;
}

QTransform toolToOverlay(const QRectF &imageRect, const QSize &sourceSize, const QTransform &itemTransform,
			 const QTransform &canvasToOverlay)
{
	// Divides by the sides of imageRect, so neither may be zero.
	const QTransform widgetToSource =
		QTransform::fromTranslate(-imageRect.x(), -imageRect.y()) *
		QTransform::fromScale(sourceSize.width() / imageRect.width(), sourceSize.height() / imageRect.height());
	return widgetToSource * itemTransform * canvasToOverlay;
}
