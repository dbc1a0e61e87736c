// The shape canvas repaints only what a drag step changed. These tests drive
// drags on a shown canvas and compare what the partial repaints left in the
// window's backing store with a full repaint, pixel for pixel: any stale
// pixel (an area the canvas forgot to repaint) shows as a difference.
#include "editors/safety_preview13.h"

#include "tests/support/qt_input.h"

#include <QBackingStore>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The canvas, recording the area it repainted.
class Canvas : public SafetyPreview13 {
public:
	QRegion painted;
	int paints = 0;

protected:
	void paintEvent(QPaintEvent *event) override
	{
		painted += event->region();
		++paints;
		SafetyPreview13::paintEvent(event);
	}
};

QJsonObject node(QPointF anchor, QPointF handle)
{
	QJsonObject n = makePathNode(anchor);
	setPathNodePoint(n, anchor - handle, 1);
	setPathNodePoint(n, anchor + handle, 2);
	return n;
}

Shape13 pen(int id, QPointF c, double r, int purpose, QString name)
{
	Shape13 s;
	s.id = id;
	s.shape = 2;
	s.purpose = purpose;
	s.name = std::move(name);
	const int n = 7;
	for (int i = 0; i < n; ++i) {
		const double a = 2.0 * M_PI * i / n, k = (i % 2 ? 0.6 : 1.0) * r;
		s.path.append(node(c + QPointF(k * std::cos(a), 1.6 * k * std::sin(a)),
				   QPointF(-0.3 * r * std::sin(a), 0.5 * r * std::cos(a))));
	}
	s.rect = shapeBounds(s);
	return s;
}

Shape13 box(int id, int kind, QRectF r, int purpose, QString name)
{
	Shape13 s;
	s.id = id;
	s.shape = kind;
	s.rect = r;
	s.purpose = purpose;
	s.name = std::move(name);
	return s;
}

// A 600 x 300 canvas at (12, 8) in a 640 x 330 window (whole device pixels at
// ratios 1.25, 1.5, 1.75 and 2) over a 1200 x 600
// gradient frame, with pens, boxes and an ellipse of keep and other purposes.
struct Scene {
	Scene()
	{
		window.resize(640, 330);
		canvas = new Canvas;
		canvas->setParent(&window);
		canvas->setGeometry(12, 8, 600, 300);
		QImage frame(1200, 600, QImage::Format_RGBX8888);
		QPainter p(&frame);
		QLinearGradient g(0, 0, 1200, 600);
		g.setColorAt(0, QColor(40, 60, 90));
		g.setColorAt(1, QColor(170, 120, 60));
		p.fillRect(frame.rect(), g);
		p.end();
		canvas->frame = frame;
		canvas->displayImage = frame;
		canvas->editable = true;
		Shape13 off = box(4, 1, QRectF(0.7, 0.55, 0.2, 0.3), 1, QStringLiteral("关闭"));
		off.enabled = false;
		// The first pen's label is wider than the pen; the ellipse's reaches
		// into where the first pen is dragged.
		canvas->shapes = {pen(0, QPointF(0.3, 0.4), 0.12, 1, QStringLiteral("安全区 01 · 左侧窗户与门口之间")),
				  box(1, 0, QRectF(0.55, 0.1, 0.2, 0.25), 4, QStringLiteral("安全区 02")),
				  pen(2, QPointF(0.62, 0.62), 0.09, 3, QStringLiteral("安全区 03")),
				  box(3, 1, QRectF(0.08, 0.62, 0.22, 0.3), 2,
				      QStringLiteral("安全区 04 · 标签伸到了右边的区域里")),
				  off};
		// A dashed marker the first pen is dragged across.
		canvas->markers = {{QRectF(0.36, 0.3, 0.3, 0.35), QColor(255, 200, 0), true}};
		window.show();
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
		flush();
	}
	// Delivers the pending update requests: the canvas repaints what it asked for.
	void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }
	QImage shown() const
	{
		QPaintDevice *device = window.backingStore()->paintDevice();
		if (!device || device->devType() != QInternal::Image)
			return QImage();
		const QImage &all = *static_cast<QImage *>(device);
		const qreal ratio = all.devicePixelRatio();
		const QRectF area(QPointF(canvas->geometry().topLeft()) * ratio, QSizeF(canvas->size()) * ratio);
		return all.copy(area.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
	}
	QPointF at(double x, double y) const { return canvas->sourceToView(QPointF(x, y)); }

	QWidget window;
	Canvas *canvas = nullptr;
};

// The first pixel where two pictures differ, or an empty string.
std::string firstDifference(const QImage &a, const QImage &b)
{
	if (a.size() != b.size())
		return "sizes differ";
	for (int y = 0; y < a.height(); ++y)
		for (int x = 0; x < a.width(); ++x)
			if (a.pixel(x, y) != b.pixel(x, y))
				return "(" + std::to_string(x) + ", " + std::to_string(y) +
				       "): " + QColor(a.pixel(x, y)).name().toStdString() +
				       " after partial repaints, " + QColor(b.pixel(x, y)).name().toStdString() +
				       " in full";
	return std::string();
}

} // namespace

TEST(CanvasRepaint, DragStepsLeaveThePixelsOfAFullRepaint)
{
	using Step = std::function<void(Scene &)>;
	const auto press = [](double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
		return Step([=](Scene &s) { testinput::press(s.canvas, s.at(x, y), Qt::LeftButton, m); });
	};
	const auto move = [](double x, double y) {
		return Step([=](Scene &s) { testinput::move(s.canvas, s.at(x, y)); });
	};
	const auto hover = [](double x, double y) {
		return Step([=](Scene &s) { testinput::move(s.canvas, s.at(x, y), Qt::NoButton); });
	};
	const auto release = [](double x, double y) {
		return Step([=](Scene &s) { testinput::release(s.canvas, s.at(x, y)); });
	};
	const auto set = [](std::function<void(SafetyPreview13 &)> f) {
		return Step([=](Scene &s) { f(*s.canvas); });
	};
	// An anchor, and the control point lying furthest right (its dot is the
	// edge of what the node marks paint).
	const QJsonArray nodes = pen(0, QPointF(0.3, 0.4), 0.12, 1, QString()).path;
	const QPointF anchor = pathNodePoint(nodes[2].toObject(), 0);
	QPointF control(0, 0);
	for (const QJsonValue &n : nodes)
		for (int part = 1; part <= 2; ++part)
			if (pathNodePoint(n.toObject(), part).x() > control.x())
				control = pathNodePoint(n.toObject(), part);

	struct Row {
		const char *name;
		std::vector<Step> steps; // the last one runs while the drag is still on
		bool partial;            // the drag's steps repaint less than the canvas
	};
	const Row rows[] = {
		{"move a pen over the others, a dashed marker and the dashed ellipse",
		 {press(0.3, 0.4), move(0.35, 0.42), move(0.45, 0.5), move(0.52, 0.55), move(0.62, 0.62)},
		 true},
		{"move a pen, inverted",
		 {set([](SafetyPreview13 &c) {
			  c.inverted = true;
			  c.update();
		  }),
		  press(0.3, 0.4), move(0.33, 0.45), move(0.41, 0.47), move(0.44, 0.5)},
		 true},
		{"move a box to the top-right corner: the badge is pushed inside",
		 {press(0.65, 0.2), move(0.8, 0.1), move(0.95, 0.0), move(0.99, 0.0)},
		 true},
		{"drag a node's anchor, then a control point",
		 {press(0.3, 0.4), release(0.3, 0.4), press(anchor.x(), anchor.y()),
		  move(anchor.x() + 0.05, anchor.y()), move(anchor.x() + 0.1, anchor.y() + 0.08),
		  release(anchor.x() + 0.1, anchor.y() + 0.08), press(control.x(), control.y()),
		  move(control.x() + 0.06, control.y() + 0.02), move(control.x() - 0.1, control.y() - 0.05)},
		 true},
		{"resize by the bottom-right handle",
		 {press(0.65, 0.2), release(0.65, 0.2), press(0.75, 0.35), move(0.8, 0.45), move(0.7, 0.3),
		  move(0.9, 0.5)},
		 true},
		{"move a multi-selection",
		 {press(0.3, 0.4), release(0.3, 0.4), press(0.65, 0.2, Qt::ControlModifier), release(0.65, 0.2),
		  press(0.65, 0.2), move(0.6, 0.3), move(0.62, 0.35)},
		 true},
		{"the owner edits another shape while the shapes change",
		 {set([](SafetyPreview13 &c) {
			  c.shapesChanging = [&c](std::vector<Shape13>) {
				  c.shapes[3].rect.translate(0.01, -0.01);
				  c.shapes[1].name += QStringLiteral("·");
				  c.shapes[4].enabled = !c.shapes[4].enabled;
			  };
		  }),
		  press(0.3, 0.4), move(0.32, 0.4), move(0.34, 0.42)},
		 true},
		{"the owner switches the tint and a marker while the shapes change",
		 {set([](SafetyPreview13 &c) {
			  c.shapesChanging = [&c](std::vector<Shape13>) {
				  c.inverted = !c.inverted;
				  c.markers = {{QRectF(0.1, 0.1, 0.2 + 0.01 * c.markers.size(), 0.2), Qt::red, false}};
			  };
		  }),
		  press(0.3, 0.4), move(0.32, 0.4), move(0.34, 0.42)},
		 false},
		{"a pen path: node pull and the rubber line",
		 {set([](SafetyPreview13 &c) { c.tool = 3; }), press(0.1, 0.1), move(0.15, 0.12), release(0.15, 0.12),
		  hover(0.3, 0.2), press(0.4, 0.15), move(0.45, 0.2), release(0.45, 0.2), hover(0.2, 0.3),
		  hover(0.25, 0.28)},
		 true},
		{"drawing an ellipse",
		 {set([](SafetyPreview13 &c) { c.tool = 2; }), press(0.2, 0.1), move(0.3, 0.2), move(0.25, 0.3),
		  move(0.4, 0.25)},
		 true},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Scene s;
		const QImage empty = s.shown();
		ASSERT_FALSE(empty.isNull()) << "no raster backing store";
		int stepsPartial = 0, steps = 0;
		for (const Step &step : row.steps) {
			s.canvas->painted = QRegion();
			step(s);
			s.flush();
			const QImage partial = s.shown();
			const QRegion painted = s.canvas->painted;
			// What a full repaint of the same state gives.
			s.canvas->update();
			s.flush();
			const std::string difference = firstDifference(partial, s.shown());
			ASSERT_EQ(difference, "") << "after step " << steps;
			++steps;
			if (!painted.isEmpty() && !(QRegion(s.canvas->rect()) - painted).isEmpty())
				++stepsPartial;
		}
		EXPECT_EQ(stepsPartial > 0, row.partial) << stepsPartial << " of " << steps << " steps partial";
		// The repaints from cached layers look as painting everything afresh does.
		const QImage fresh = s.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
		EXPECT_EQ(firstDifference(s.shown(), fresh), "");
	}
}
