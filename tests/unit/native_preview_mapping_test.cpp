/*
 * Checks the geometry that lays an overlay over a scaled preview. overlayViewport clips the image
 * rectangle, given in device pixels, to the preview and yields a transform from canvas to logical
 * overlay pixels. toolToOverlay goes from tool to source to canvas and then through such a
 * transform. The tests cover the refusals and size limits first, then points worked out by hand.
 */
#include "workspace/native_preview_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The limits are tested on both sides: 16384 passes and 16385 fails for either dimension, and the
// area may reach 16384 × 4096 but not one row more. Those rows give no preview size, so nothing is
// clipped and the viewport itself meets the limit.
TEST(OverlayViewport, RefusesWhatCannotBeDrawnAndCapsTheImage)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case {
		const char *name;
		uint32_t canvasWidth, canvasHeight;
		QRect viewport;
		double ratio;
		QSize preview;
		bool ok;
		QRect visible;
	} cases[] = {
		{"whole preview", 1920, 1080, QRect(0, 0, 960, 540), 1.0, QSize(960, 540), true, QRect(0, 0, 960, 540)},
		{"zoomed in past the edges", 1920, 1080, QRect(-100, -50, 1200, 700), 1.0, QSize(960, 540), true,
		 QRect(0, 0, 960, 540)},
		{"no preview widget: the whole rectangle", 1920, 1080, QRect(-100, -50, 1200, 700), 1.0, QSize(), true,
		 QRect(-100, -50, 1200, 700)},
		{"no canvas width", 0, 1080, QRect(0, 0, 960, 540), 1.0, QSize(960, 540), false, QRect()},
		{"no canvas height", 1920, 0, QRect(0, 0, 960, 540), 1.0, QSize(960, 540), false, QRect()},
		{"empty viewport", 1920, 1080, QRect(0, 0, 0, 540), 1.0, QSize(960, 540), false, QRect()},
		{"viewport off the preview", 1920, 1080, QRect(2000, 0, 960, 540), 1.0, QSize(960, 540), false,
		 QRect()},
		{"ratio zero", 1920, 1080, QRect(0, 0, 960, 540), 0.0, QSize(960, 540), false, QRect()},
		{"ratio negative", 1920, 1080, QRect(0, 0, 960, 540), -1.0, QSize(960, 540), false, QRect()},
		{"ratio not a number", 1920, 1080, QRect(0, 0, 960, 540), nan, QSize(960, 540), false, QRect()},
		{"16384 wide", 1920, 1080, QRect(0, 0, 16384, 100), 1.0, QSize(), true, QRect(0, 0, 16384, 100)},
		{"16385 wide", 1920, 1080, QRect(0, 0, 16385, 100), 1.0, QSize(), false, QRect()},
		{"16385 high", 1920, 1080, QRect(0, 0, 100, 16385), 1.0, QSize(), false, QRect()},
		{"67,108,864 pixels", 1920, 1080, QRect(0, 0, 16384, 4096), 1.0, QSize(), true,
		 QRect(0, 0, 16384, 4096)},
		{"one row more", 1920, 1080, QRect(0, 0, 16384, 4097), 1.0, QSize(), false, QRect()},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		OverlayViewport out;
		EXPECT_EQ(overlayViewport(c.canvasWidth, c.canvasHeight, c.viewport, c.ratio, c.preview, &out), c.ok);
		// The output is compared only on success; after a refusal its content is not relied on.
		if (c.ok) {
			EXPECT_EQ(out.visible, c.visible);
		}
	}
}

TEST(OverlayViewport, MapsTheCanvasToLogicalPixelsOfTheVisiblePart)
{
	// A 1920×1080 canvas shown at 1200×675 device pixels from (-100, 30) on a
	// 2× preview of 500×300 logical pixels: the image starts at (0, 30).
	OverlayViewport out;
	ASSERT_TRUE(overlayViewport(1920, 1080, QRect(-100, 30, 1200, 675), 2.0, QSize(1000, 600), &out));
	// The image spans x -100 to 1100 and y 30 to 705; cut to the 1000×600 preview, that leaves 0
	// to 1000 and 30 to 600, so 570 rows.
	EXPECT_EQ(out.visible, QRect(0, 30, 1000, 570));
	const QPointF origin = out.canvasToOverlay.map(QPointF(0, 0));
	// Overlay points count from the corner of the visible part and are divided by the ratio: (-100
	// - 0) / 2 = -50 and (30 - 30) / 2 = 0.
	EXPECT_DOUBLE_EQ(origin.x(), -50.0);
	EXPECT_DOUBLE_EQ(origin.y(), 0.0);
	const QPointF corner = out.canvasToOverlay.map(QPointF(1920, 1080));
	// The far corner maps to x = 550, past the 500 logical pixels of the overlay: clipping limits
	// the visible rectangle, not the transform.
	EXPECT_DOUBLE_EQ(corner.x(), (-100 + 1200) / 2.0);
	EXPECT_DOUBLE_EQ(corner.y(), 675 / 2.0);
}

TEST(OverlayViewport, ToolPointsFollowTheSourceThroughTheItem)
{
	// The tool shows a 400×200 source at half size from (20, 10); the item puts
	// source pixels at canvas (100 + x, 50 + y); the canvas is shown 1:1.
	const QTransform item = QTransform::fromTranslate(100, 50);
	const QTransform m = toolToOverlay(QRectF(20, 10, 200, 100), QSize(400, 200), item, QTransform());
	EXPECT_EQ(m.map(QPointF(20, 10)), QPointF(100, 50));
	EXPECT_EQ(m.map(QPointF(220, 110)), QPointF(500, 250));
	// Traced: (70 - 20) × 2 = 100 and (35 - 10) × 2 = 50 give the source pixel, and the item's
	// offset of (100, 50) moves it to (200, 100).
	EXPECT_EQ(m.map(QPointF(70, 35)), QPointF(200, 100));
}

} // namespace
