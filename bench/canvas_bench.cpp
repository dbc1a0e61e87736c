// canvas_bench: UI-thread cost of the shape canvas at a 1920x1080 source shown
// in a 1280x720 window with eight pen shapes of 512 nodes each. The canvas is
// a shown top-level window (offscreen platform unless QT_QPA_PLATFORM says
// otherwise) and every figure goes through Qt's own repaint path: the update
// requests the canvas posted are delivered at once, so the widget paints what
// it asked for into its backing store. A paint is one full repaint; a new
// frame is a full repaint after the owner handed over another picture; a drag
// step is one mouse move of a running drag plus the repaint it asks for; the
// press is the hit test of a click that misses every shape (all eight
// outlines, the selected pen's 1536 node parts and the eight handles tested).
// For comparison, a drag step with eight rectangles in place of the pens.
// Prints medians in milliseconds and the share of the window the last
// repaint of each drag covered.
//
//   canvas_bench [--png DIR] [--runs N] [--only NAME]
// --png writes canvas_shapes.png and canvas_inverted.png (the benchmark
// scene), canvas_editing.png (a few shapes, a five-node pen selected) and
// canvas_drawing.png (a pen path being drawn) into DIR. --only runs one
// figure (its name without "canvas_" and "_ms"), for instruction counts.
#include "bench/median_ms.h"
#include "bench/pen_blob.h"
#include "bench/source_frame.h"
#include "bench/widget_bench.h"
#include "editors/safety_preview13.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::vector<Shape13> benchShapes()
{
	std::vector<Shape13> shapes;
	const int purposes[8] = {1, 2, 3, 4, 5, 1, 2, 4};
	for (int i = 0; i < 8; ++i) {
		Shape13 s;
		s.id = i;
		s.shape = 2;
		s.purpose = purposes[i];
		s.enabled = i != 5;
		s.name = QStringLiteral("安全区 %1").arg(i + 1, 2, 10, QLatin1Char('0'));
		for (const bench::BlobNode &b :
		     bench::penBlob(0.14 + 0.24 * (i % 4), 0.28 + 0.44 * (i / 4), 0.09, 0.17, 512))
			s.path.append(QJsonObject{{"x", b.x},
						  {"y", b.y},
						  {"in_x", b.in_x},
						  {"in_y", b.in_y},
						  {"out_x", b.out_x},
						  {"out_y", b.out_y}});
		s.rect = shapeBounds(s);
		shapes.push_back(s);
	}
	return shapes;
}

// The canvas, counting the area it repaints.
class Canvas : public SafetyPreview13 {
public:
	int paints = 0;
	QRegion painted;

protected:
	void paintEvent(QPaintEvent *event) override
	{
		++paints;
		painted = event->region();
		SafetyPreview13::paintEvent(event);
	}
};

struct Bench {
	Bench()
	{
		canvas.resize(1280, 720);
		canvas.frame = bench::sourceFrame();
		canvas.displayImage = canvas.frame;
		other = canvas.frame.copy();
		canvas.editable = true;
		canvas.shapes = benchShapes();
		canvas.selection = {6};
		canvas.show();
		// The window is exposed once its first frame is painted.
		for (int i = 0; i < 1000 && canvas.paints == 0; ++i)
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		if (canvas.paints == 0)
			std::fprintf(stderr, "canvas_bench: the window was never painted\n");
	}
	// Delivers the pending update requests: the canvas repaints what it asked for.
	void flush()
	{
		const int before = canvas.paints;
		QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
		if (canvas.paints == before && !canvas.painted.isEmpty() && !warned) {
			warned = true;
			std::fprintf(stderr, "canvas_bench: an update request painted nothing\n");
		}
	}
	void paint()
	{
		canvas.update();
		flush();
	}
	// A full repaint after the owner handed over another picture of the same size.
	void newFrame()
	{
		std::swap(canvas.displayImage, other);
		canvas.update();
		flush();
	}
	QPointF view(QPointF n) const { return canvas.sourceToView(n); }
	double coveredShare() const
	{
		qint64 area = 0;
		for (const QRect &r : canvas.painted)
			area += qint64(r.width()) * r.height();
		return double(area) / (double(canvas.width()) * canvas.height());
	}

	// One drag started at `from`; each step moves to the other of two points.
	double dragStep(QPointF from, QPointF a, QPointF b, int runs, double *share)
	{
		bench::sendMouse(&canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
		flush();
		bool flip = false;
		const double ms = bench::medianMs(
			[&] {
				flip = !flip;
				bench::sendMouse(&canvas, QEvent::MouseMove, flip ? a : b, Qt::NoButton,
						 Qt::LeftButton);
				flush();
			},
			runs);
		*share = coveredShare();
		canvas.cancelDrawing();
		flush();
		return ms;
	}

	Canvas canvas;
	QImage other;
	bool warned = false;
};

QJsonObject node(QPointF anchor, QPointF handle)
{
	QJsonObject n = makePathNode(anchor);
	setPathNodePoint(n, anchor - handle, 1);
	setPathNodePoint(n, anchor + handle, 2);
	return n;
}

void writeEditingPictures(const QDir &dir)
{
	SafetyPreview13 canvas;
	canvas.resize(1280, 720);
	canvas.frame = bench::sourceFrame();
	canvas.displayImage = canvas.frame;
	canvas.editable = true;
	Shape13 rect, ellipse, pen;
	rect.id = 0;
	rect.purpose = 4;
	rect.rect = QRectF(0.06, 0.12, 0.2, 0.3);
	rect.name = QStringLiteral("安全区 01");
	ellipse.id = 1;
	ellipse.shape = 1;
	ellipse.enabled = false;
	ellipse.rect = QRectF(0.72, 0.1, 0.2, 0.28);
	ellipse.name = QStringLiteral("安全区 02");
	pen.id = 2;
	pen.shape = 2;
	pen.name = QStringLiteral("安全区 03");
	pen.path = {node({0.38, 0.2}, {0.05, -0.02}), node({0.62, 0.22}, {0.04, 0.06}),
		    node({0.66, 0.62}, {-0.03, 0.08}), node({0.5, 0.86}, {-0.08, 0}), node({0.34, 0.6}, {0, -0.1})};
	pen.rect = shapeBounds(pen);
	canvas.shapes = {rect, ellipse, pen};
	canvas.selection = {2};
	canvas.grab().save(dir.filePath("canvas_editing.png"));

	canvas.selection = {};
	canvas.tool = 3;
	canvas.penNodes = {node({0.1, 0.6}, {0, 0}), node({0.22, 0.52}, {0.04, -0.02}), node({0.3, 0.75}, {0, 0})};
	canvas.dragCurrent = QPointF(0.18, 0.9);
	canvas.grab().save(dir.filePath("canvas_drawing.png"));
}

} // namespace

int main(int argc, char **argv)
{
	bench::offscreenUnlessSet();
	QApplication app(argc, argv);
	const bench::WidgetArgs args = bench::widgetArgs(argc, argv);
	const QString &pngDir = args.pngDir;
	const std::string &only = args.only;
	const int runs = args.runs;
	const auto wanted = [&](const char *name) {
		return only.empty() || only == name;
	};
	const auto print = [](const char *name, double ms) {
		std::printf("canvas_%s_ms %.3f\n", name, ms);
	};

	Bench b;
	const Shape13 &selected = b.canvas.shapes[6];
	const QPointF centre = selected.rect.center();
	const QPointF anchor = pathNodePoint(selected.path[100].toObject(), 0);
	const auto drag = [&](const char *name, QPointF from, QPointF delta) {
		if (!wanted(name))
			return;
		double share = 0.0;
		const double ms = b.dragStep(b.view(from), b.view(from + delta), b.view(from - delta), runs, &share);
		print(name, ms);
		std::printf("# %s: the last step repainted %.1f %% of the window\n", name, 100.0 * share);
	};

	if (wanted("paint_idle")) {
		b.canvas.selection = {};
		print("paint_idle", bench::medianMs([&] { b.paint(); }, runs));
	}
	b.canvas.selection = {6};
	if (wanted("paint_selected_pen"))
		print("paint_selected_pen", bench::medianMs([&] { b.paint(); }, runs));
	if (wanted("paint_new_frame"))
		print("paint_new_frame", bench::medianMs([&] { b.newFrame(); }, runs));
	b.canvas.inverted = true;
	if (wanted("paint_inverted"))
		print("paint_inverted", bench::medianMs([&] { b.paint(); }, runs));
	if (wanted("paint_new_frame_inverted"))
		print("paint_new_frame_inverted", bench::medianMs([&] { b.newFrame(); }, runs));
	b.canvas.inverted = false;

	if (wanted("press_hit_test")) {
		const QPointF miss = b.view(QPointF(0.5, 0.02));
		const double press = bench::medianMs(
			[&] {
				bench::sendMouse(&b.canvas, QEvent::MouseButtonPress, miss, Qt::LeftButton,
						 Qt::LeftButton);
				b.canvas.selection = {6};
			},
			runs);
		bench::sendMouse(&b.canvas, QEvent::MouseButtonRelease, miss, Qt::LeftButton, Qt::NoButton);
		b.flush();
		print("press_hit_test", press);
	}

	const QPointF d(0.01, 0.008);
	drag("drag_step_move", centre, d);
	drag("drag_step_node", anchor, d);
	b.canvas.inverted = true;
	drag("drag_step_move_inverted", centre, d);
	b.canvas.inverted = false;
	b.canvas.selection = {0, 1, 2, 3, 4, 5, 6, 7};
	drag("drag_step_move_all_8", b.canvas.shapes[1].rect.center(), d * 0.5);
	// The same canvas holding eight rectangles in place of the pens.
	for (Shape13 &s : b.canvas.shapes) {
		s.shape = 0;
		s.path = QJsonArray();
	}
	b.canvas.selection = {6};
	drag("drag_step_move_rectangles", centre, d);
	std::printf("# median of %d runs; 1920x1080 source in a 1280x720 window, 8 pens of 512 nodes, "
		    "one pen selected unless named; platform %s\n",
		    runs, qPrintable(QGuiApplication::platformName()));

	if (!pngDir.isEmpty()) {
		QDir().mkpath(pngDir);
		b.canvas.shapes = benchShapes();
		b.canvas.selection = {6};
		b.canvas.grab().save(QDir(pngDir).filePath("canvas_shapes.png"));
		b.canvas.inverted = true;
		b.canvas.selection = {2};
		b.canvas.grab().save(QDir(pngDir).filePath("canvas_inverted.png"));
		writeEditingPictures(QDir(pngDir));
		std::printf("# pictures in %s\n", qPrintable(pngDir));
	}
	return 0;
}
