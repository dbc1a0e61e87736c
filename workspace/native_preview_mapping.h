// Geometry of the main-preview overlay: which part of the preview rectangle
// the overlay image covers and how canvas and tool-widget coordinates map
// into the image.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <cstdint>

// Largest overlay image: per side and in total (render-target pixels).
constexpr int kMaxOverlaySide = 16384;
constexpr int64_t kMaxOverlayPixels = 67108864;

struct OverlayViewport {
	QRect visible;              // the image's place in render-target pixels
	QTransform canvasToOverlay; // canvas to the image's logical coordinates
};

// The overlay for a preview rectangle `viewport` (render-target pixels) of a
// canvas, at device pixel ratio `ratio`, cut to the preview widget's device
// size when `previewDevice` is valid. False for an empty canvas or viewport, a
// bad ratio, or an image that would be empty or over the limits.
bool overlayViewport(uint32_t canvasWidth, uint32_t canvasHeight, const QRect &viewport, double ratio,
		     const QSize &previewDevice, OverlayViewport *out);

// Tool-widget coordinates to overlay-image coordinates: the widget's picture
// rectangle onto the source's pixels, then the item's transform to the canvas,
// then the canvas into the image.
QTransform toolToOverlay(const QRectF &imageRect, const QSize &sourceSize, const QTransform &itemTransform,
			 const QTransform &canvasToOverlay);
