/*
 * Checks a picture preview widget through its geometry, its answers to wheel, key and mouse
 * events, and its painted pixels. All but the geometry test share a fixture. The zoom and pan
 * tests compare where the picture lies before and after an action, since the view may change but
 * the point being held must not drift. The widget reports back through callable members such as
 * viewChanged and rectPicked, so the tests assign lambdas and count or collect the calls.
 */
#include "editors/preview.h"

#include "tests/support/qt_input.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage frameOf(int w, int h, QColor colour = QColor(20, 120, 60))
{
	QImage image(w, h, QImage::Format_RGBX8888);
	image.fill(colour);
	return image;
}

// The normalised picture point under a widget point, not clamped.
QPointF under(const Preview &p, QPointF widgetPoint)
{
	// Needs a picture with an area, since it divides by the size of imageRect. Staying unclamped
	// matters for anchors beside the picture: viewToImage would turn x = 10 into 0 both before and
	// after a zoom and could hide a drift.
	const QRectF r = p.imageRect();
	return QPointF((widgetPoint.x() - r.x()) / r.width(), (widgetPoint.y() - r.y()) / r.height());
}

bool finite(QPointF p)
{
	return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The frame fits by height: at 300 / 1080 the picture is 533.33 wide, from x = 33.33 to 566.67.
// Tests use the bare strips at the sides as points beside the picture. frame supplies the geometry
// and displayImage the painted pixels, so both are set.
struct PreviewFixture : ::testing::Test {
	PreviewFixture()
	{
		preview.resize(600, 300);
		preview.frame = frameOf(1920, 1080);
		preview.displayImage = preview.frame;
		preview.viewChanged = [this] {
			++viewChanges;
		};
	}
	Preview preview;
	int viewChanges = 0;
};

} // namespace

// The fit scale is the smaller of the two size ratios, and the picture is centred along the other
// axis. In the second row 300 / 1920 = 0.15625 is below 600 / 1080, so the height is 1080 *
// 0.15625 = 168.75. Without a frame the scale is 1 and the rectangle null.
TEST(PreviewGeometry, FitTableAndClampedMapping)
{
	struct Row {
		QSize widget, frame;
		double scale;
		QRectF rect;
	};
	const Row rows[] = {
		{{600, 300}, {1920, 1080}, 300.0 / 1080.0, {100.0 / 3.0, 0, 1600.0 / 3.0, 300}},
		{{300, 600}, {1920, 1080}, 300.0 / 1920.0, {0, (600 - 168.75) / 2, 300, 168.75}},
		{{600, 300}, {1200, 600}, 0.5, {0, 0, 600, 300}},
		{{600, 300}, {}, 1.0, {}}, // no frame
	};
	for (const Row &row : rows) {
		Preview p;
		p.resize(row.widget);
		if (!row.frame.isEmpty())
			p.frame = frameOf(row.frame.width(), row.frame.height());
		SCOPED_TRACE(testing::Message() << row.widget.width() << "x" << row.widget.height());
		EXPECT_NEAR(p.scale(), row.scale, 1e-12);
		const QRectF r = p.imageRect();
		EXPECT_NEAR(r.x(), row.rect.x(), 1e-9);
		EXPECT_NEAR(r.y(), row.rect.y(), 1e-9);
		EXPECT_NEAR(r.width(), row.rect.width(), 1e-9);
		EXPECT_NEAR(r.height(), row.rect.height(), 1e-9);
		EXPECT_EQ(p.imageRect().isNull(), row.frame.isEmpty());
	}

	// The mapping subtracts the picture's corner, divides by its size and clamps to 0..1. Point
	// (100, 75) gives (100 - 33.33) / 533.33 = 0.125 and 75 / 300 = 0.25, while (599, -10) is
	// outside on both axes and becomes (1, 0).
	Preview p;
	p.resize(600, 300);
	p.frame = frameOf(1920, 1080);
	const struct {
		QPointF widget, normalised;
	} points[] = {
		{{100.0 / 3.0, 0}, {0, 0}}, {{300, 150}, {0.5, 0.5}}, {{1700.0 / 3.0, 300}, {1, 1}}, {{0, 0}, {0, 0}},
		{{-50, 400}, {0, 1}},       {{599, -10}, {1, 0}},     {{100, 75}, {0.125, 0.25}},
	};
	for (const auto &pt : points) {
		const QPointF n = p.viewToImage(pt.widget);
		EXPECT_NEAR(n.x(), pt.normalised.x(), 1e-12) << pt.widget.x() << "," << pt.widget.y();
		EXPECT_NEAR(n.y(), pt.normalised.y(), 1e-12) << pt.widget.x() << "," << pt.widget.y();
		EXPECT_EQ(p.displayToSource(pt.widget), n);
	}
}

// setZoom limits the factor to 0.05..8 and shifts the pan so that the picture point under the
// anchor stays put. An anchor of (-1, -1) stands for the widget centre, so that row is compared at
// (300, 150).
TEST_F(PreviewFixture, ZoomClampsAndKeepsThePointUnderTheAnchor)
{
	struct Row {
		double factor, stored;
		QPointF anchor;
	};
	const Row rows[] = {
		{20.0, 8.0, {150, 60}},  {0.01, 0.05, {400, 250}}, {2.0, 2.0, {-1, -1}},
		{0.6, 0.6, {33.4, 0.5}}, {8.0, 8.0, {599, 299}},   {1.0, 1.0, {10, 10}}, // a point left of the picture
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.factor);
		preview.fitView();
		// Again from a zoomed, panned view.
		for (int pass = 0; pass < 2; ++pass) {
			const QPointF anchor = row.anchor.x() < 0 ? QPointF(300, 150) : row.anchor;
			const QPointF before = under(preview, anchor);
			const int changes = viewChanges;
			preview.setZoom(row.factor, row.anchor);
			EXPECT_FALSE(preview.fit);
			EXPECT_EQ(preview.zoom, row.stored);
			EXPECT_EQ(viewChanges, changes + 1);
			const QPointF after = under(preview, anchor);
			EXPECT_NEAR(after.x(), before.x(), 1e-9);
			EXPECT_NEAR(after.y(), before.y(), 1e-9);
			preview.setZoom(1.7, QPointF(420, 40));
		}
	}
	preview.fitView();
	EXPECT_TRUE(preview.fit);
	EXPECT_EQ(preview.panOffset, QPointF());

	// Without a frame setZoom changes nothing and viewChanged stays silent, while fitView still
	// reports once.
	Preview empty;
	empty.resize(600, 300);
	int calls = 0;
	empty.viewChanged = [&] {
		++calls;
	};
	empty.setZoom(2.0, QPointF(-1, -1));
	EXPECT_TRUE(empty.fit);
	EXPECT_EQ(empty.zoom, 1.0);
	EXPECT_EQ(calls, 0);
	empty.fitView(); // works without a frame
	EXPECT_EQ(calls, 1);
}

// A widget without area used to give a NaN anchor, then a NaN pan offset
// and NaN normalised points.
TEST_F(PreviewFixture, ZeroSizeWidgetTakesTheCentre)
{
	// QWidget::resize is bounded by the minimum size, so the minimum has to be lifted first or the
	// zero sizes would not take effect.
	preview.setMinimumSize(0, 0);
	for (const QSize size : {QSize(0, 300), QSize(600, 0), QSize(0, 0)}) {
		SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
		preview.fitView();
		preview.resize(size);
		ASSERT_EQ(preview.size(), size);
		EXPECT_EQ(preview.viewToImage(QPointF(0, 0)), QPointF(0.5, 0.5));
		EXPECT_EQ(preview.displayToSource(QPointF(12, -7)), QPointF(0.5, 0.5));
		// The centre anchor must hold even here: for 0 x 300 it is (0, 150), and the picture's
		// centre is expected there.
		preview.setZoom(2.0, QPointF(-1, -1));
		ASSERT_TRUE(finite(preview.panOffset));
		// The source centre lies under the widget centre.
		EXPECT_NEAR(preview.imageRect().center().x(), size.width() * 0.5, 1e-9);
		EXPECT_NEAR(preview.imageRect().center().y(), size.height() * 0.5, 1e-9);
		EXPECT_TRUE(finite(preview.viewToImage(QPointF(3, 3))));

		preview.fitView();
		EXPECT_TRUE(testinput::wheel(&preview, QPointF(0, 0), 120));
		EXPECT_TRUE(finite(preview.panOffset));
		EXPECT_TRUE(std::isfinite(preview.zoom));
	}
}

// Leaving fit needs a stored zoom that shows the picture at its present size, or the first move
// would jump. zoom counts device pixels, so it is the fit scale times devicePixelRatioF, while
// imageRect stays in widget pixels.
TEST_F(PreviewFixture, FirstPanStepFromFitDoesNotJumpAndSpaceReleaseEndsIt)
{
	preview.show();
	const QRectF before = preview.imageRect();
	QTest::keyPress(&preview, Qt::Key_Space);
	EXPECT_TRUE(preview.panMode);
	testinput::press(&preview, QPointF(300, 150));
	EXPECT_TRUE(preview.panning);
	testinput::move(&preview, QPointF(310.5, 143));
	EXPECT_FALSE(preview.fit);
	EXPECT_NEAR(preview.zoom, 300.0 / 1080.0 * preview.devicePixelRatioF(), 1e-12);
	const QRectF after = preview.imageRect();
	EXPECT_NEAR(after.x() - before.x(), 10.5, 1e-9);
	EXPECT_NEAR(after.y() - before.y(), -7.0, 1e-9);
	EXPECT_NEAR(after.width(), before.width(), 1e-9);
	EXPECT_NEAR(after.height(), before.height(), 1e-9);

	// The mouse button is still down. Releasing Space alone ends the pan, so the next move must
	// leave the picture where it is.
	QTest::keyRelease(&preview, Qt::Key_Space);
	EXPECT_FALSE(preview.panMode);
	EXPECT_FALSE(preview.panning);
	testinput::move(&preview, QPointF(400, 200));
	EXPECT_EQ(preview.imageRect(), after);
	testinput::release(&preview, QPointF(400, 200));
}

TEST_F(PreviewFixture, WheelZoomsAboutThePointerAndIsAlwaysAccepted)
{
	const QPointF at(200, 100);
	const QPointF before = under(preview, at);
	EXPECT_TRUE(testinput::wheel(&preview, at, 120));
	// The factor is 1.0015 to the power of the wheel delta, so 120 gives about 1.197 times the fit
	// zoom.
	EXPECT_NEAR(preview.zoom, std::pow(1.0015, 120) * 300.0 / 1080.0 * preview.devicePixelRatioF(), 1e-12);
	const QPointF after = under(preview, at);
	EXPECT_NEAR(after.x(), before.x(), 1e-9);
	EXPECT_NEAR(after.y(), before.y(), 1e-9);

	Preview empty;
	empty.resize(600, 300);
	// Nothing is zoomed without a frame, yet the event is still accepted. Qt would pass an ignored
	// wheel event on to the parent widget.
	EXPECT_TRUE(testinput::wheel(&empty, at, 120));
	EXPECT_TRUE(empty.fit);
	EXPECT_EQ(empty.zoom, 1.0);
}

TEST_F(PreviewFixture, ClicksPicksAndRubberBand)
{
	std::vector<QPointF> clicks, picks;
	std::vector<QRectF> bands;
	preview.clicked = [&](QPointF p) {
		clicks.push_back(p);
	};
	preview.pointPicked = [&](QPointF p) {
		picks.push_back(p);
	};
	preview.rectPicked = [&](QRectF r) {
		bands.push_back(r);
	};

	QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
	QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(10, 75)); // beside the picture
	QTest::mouseClick(&preview, Qt::RightButton, Qt::NoModifier, QPoint(100, 75));
	ASSERT_EQ(clicks.size(), 1u);
	EXPECT_NEAR(clicks[0].x(), 0.125, 1e-12);
	EXPECT_NEAR(clicks[0].y(), 0.25, 1e-12);

	preview.pickMode = true;
	QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
	ASSERT_EQ(picks.size(), 1u);
	EXPECT_EQ(picks[0], QPointF(0.5, 0.5));
	EXPECT_EQ(clicks.size(), 1u);

	// pickMode stays on as well. The rubber band takes precedence, which the unchanged count of
	// picks at the end confirms.
	preview.rectMode = true;
	const QRectF r = preview.imageRect();
	const auto at = [&](double x, double y) {
		return QPointF(r.x() + x * r.width(), r.y() + y * r.height());
	};
	// 0.0005 x 0.3: too thin, dropped, and the band is gone.
	testinput::press(&preview, at(0.2, 0.2));
	EXPECT_TRUE(preview.rectDragging);
	testinput::move(&preview, at(0.2005, 0.5));
	testinput::release(&preview, at(0.2005, 0.5));
	EXPECT_FALSE(preview.rectDragging);
	EXPECT_TRUE(bands.empty());
	// Dragged up-left and past the picture: normalised and clamped.
	testinput::press(&preview, at(0.6, 0.7));
	testinput::move(&preview, at(0.3, 0.4));
	EXPECT_NEAR(preview.rectEnd.x(), 0.3, 1e-12);
	// The release point counts without a move to it: (-40, -40) clamps to (0, 0), and with the
	// start at (0.6, 0.7) the band is 0.6 x 0.7.
	testinput::release(&preview, QPointF(-40, -40));
	ASSERT_EQ(bands.size(), 1u);
	EXPECT_NEAR(bands[0].x(), 0.0, 1e-12);
	EXPECT_NEAR(bands[0].y(), 0.0, 1e-12);
	EXPECT_NEAR(bands[0].width(), 0.6, 1e-12);
	EXPECT_NEAR(bands[0].height(), 0.7, 1e-12);
	// A press beside the picture starts nothing.
	testinput::press(&preview, QPointF(10, 150));
	EXPECT_FALSE(preview.rectDragging);
	EXPECT_EQ(picks.size(), 1u);
}

TEST_F(PreviewFixture, PaintsCheckerboardPictureAndWaitingText)
{
	// Only the painted image is removed; frame still defines the picture area, which then shows
	// the checkerboard. Cells are 16 pixels wide and counted from the widget's corner: x = 50 is
	// column 3, y = 290 is row 18, and the odd sum selects the lighter colour.
	preview.displayImage = QImage();
	QImage shot(preview.size(), QImage::Format_ARGB32_Premultiplied);
	preview.render(&shot);
	EXPECT_EQ(QColor(shot.pixel(10, 5)), QColor("#141414"));   // beside the picture
	EXPECT_EQ(QColor(shot.pixel(50, 290)), QColor("#343439")); // cell (3, 18): odd
	EXPECT_EQ(QColor(shot.pixel(70, 290)), QColor("#262626")); // cell (4, 18): even

	preview.displayImage = frameOf(1920, 1080, QColor(200, 40, 40));
	preview.render(&shot);
	EXPECT_EQ(QColor(shot.pixel(300, 150)), QColor(200, 40, 40));
	EXPECT_EQ(QColor(shot.pixel(20, 150)), QColor("#141414"));

	Preview waiting;
	waiting.resize(600, 300);
	waiting.markers.push_back({QRectF(0, 0, 1, 1), Qt::red, false});
	QImage idle(waiting.size(), QImage::Format_ARGB32_Premultiplied);
	waiting.render(&idle);
	int text = 0, red = 0;
	for (int y = 0; y < idle.height(); ++y)
		for (int x = 0; x < idle.width(); ++x) {
			const QColor c(idle.pixel(x, y));
			// Glyphs vary with the font, so the test asks only for more than 50 pixels that differ
			// from the background.
			text += c != QColor("#141414");
			red += c.red() > 200 && c.green() < 50;
		}
	EXPECT_GT(text, 50); // the waiting text
	EXPECT_EQ(red, 0);   // no overlay without a frame
}

TEST_F(PreviewFixture, MarkersAndRubberBandDrawThroughTheHostTransform)
{
	// The host overlay image is twice the widget's size, shifted by (40, 20).
	preview.hostTransform = QTransform::fromTranslate(40, 20).scale(2, 2);
	// A widget point (x, y) lands at (2x + 40, 2y + 20), so the widget's far corner is at (1240,
	// 620), inside the host image. The inverse is a separate field and has to be changed along
	// with the transform.
	preview.hostTransformInverse = preview.hostTransform.inverted();
	preview.hostViewport = QRectF(0, 0, 1300, 660);
	preview.hostTransformValid = true;
	preview.markers = {{QRectF(0.25, 0.25, 0.5, 0.5), QColor(255, 0, 0), false},
			   {QRectF(0.9, 0.1, 0.5, 0.2), QColor(0, 0, 255), true}};

	QImage host(1300, 660, QImage::Format_ARGB32_Premultiplied);
	host.fill(Qt::transparent);
	{
		QPainter painter(&host);
		preview.paintOverlay(&painter);
	}
	const QRectF r = preview.imageRect();
	const auto hostAt = [&](double x, double y) {
		return preview.hostTransform.map(QPointF(r.x() + x * r.width(), r.y() + y * r.height())).toPoint();
	};
	const QPoint left = hostAt(0.25, 0.5), top = hostAt(0.5, 0.25);
	EXPECT_GT(qRed(host.pixel(left)), 200);
	EXPECT_GT(qRed(host.pixel(top)), 200);
	EXPECT_EQ(qAlpha(host.pixel(hostAt(0.5, 0.5))), 0); // no fill
	// Where the marker would lie without the transform, nothing.
	const QPointF plain(r.x() + 0.25 * r.width(), r.y() + 0.5 * r.height());
	EXPECT_EQ(qAlpha(host.pixel(plain.toPoint())), 0);
	// The second marker is clipped at the picture's right edge.
	int blueInside = 0, blueOutside = 0;
	// The picture's right edge maps to 1173.33, so its column is left out of both counts.
	// Unclipped, the marker would run on to 1.4 times the picture width.
	const int edge = hostAt(1.0, 0.0).x();
	for (int x = 0; x < host.width(); ++x) {
		const QRgb c = host.pixel(x, hostAt(0, 0.1).y());
		if (qBlue(c) > 150 && qAlpha(c) > 150 && x != edge)
			(x < edge ? blueInside : blueOutside)++;
	}
	EXPECT_GT(blueInside, 0);
	EXPECT_EQ(blueOutside, 0);

	// The rubber band is drawn white and dashed through the same mapping.
	preview.markers.clear();
	preview.rectDragging = true;
	preview.rectStart = QPointF(0.6, 0.6);
	preview.rectEnd = QPointF(0.2, 0.2);
	host.fill(Qt::transparent);
	{
		QPainter painter(&host);
		preview.paintOverlay(&painter);
	}
	// Follows the band's left edge, host column 320 from row 140 to 380. A solid line would make
	// nearly all of these pixels white, and a missing one none.
	int white = 0;
	for (int y = hostAt(0, 0.2).y(); y <= hostAt(0, 0.6).y(); ++y) {
		const QRgb c = host.pixel(hostAt(0.2, 0).x(), y);
		white += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
	}
	EXPECT_GT(white, 20);
	EXPECT_LT(white, hostAt(0, 0.6).y() - hostAt(0, 0.2).y()); // dashed: gaps
}
