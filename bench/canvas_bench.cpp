// canvas_bench: UI-thread cost of the shape canvas at a 1920x1080 source shown
// in a 1280x720 widget with eight pen shapes of 512 nodes each. A paint is one
// full widget paint into a 1280x720 ARGB32 image (what a repaint costs the
// backing store); a drag step is one mouse move of a running drag plus the
// paint it asks for; the press is the hit test of a click that misses every
// shape (all eight outlines, the selected pen's 1536 node parts and the eight
// handles tested). For comparison, a drag step with eight rectangles in place
// of the pens. Prints medians in milliseconds.
//
//   canvas_bench [--png DIR] [--runs N]
// --png writes canvas_shapes.png and canvas_inverted.png (the benchmark
// scene), canvas_editing.png (a few shapes, a five-node pen selected) and
// canvas_drawing.png (a pen path being drawn) into DIR.
#include "bench/median_ms.h"
#include "bench/pen_blob.h"
#include "bench/source_frame.h"
#include "bench/widget_bench.h"
#include "editors/safety_preview13.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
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
		for (const bench::BlobNode &b : bench::penBlob(0.14 + 0.24 * (i % 4), 0.28 + 0.44 * (i / 4), 0.09, 0.17, 512))
			s.path.append(QJsonObject{{"x", b.x}, {"y", b.y}, {"in_x", b.in_x}, {"in_y", b.in_y},
						  {"out_x", b.out_x}, {"out_y", b.out_y}});
		s.rect = shapeBounds(s);
		shapes.push_back(s);
	}
	return shapes;
}

struct Bench {
	Bench() : image(1280, 720, QImage::Format_ARGB32_Premultiplied)
	{
		canvas.resize(1280, 720);
		canvas.frame = bench::sourceFrame();
		canvas.displayImage = canvas.frame;
		canvas.editable = true;
		canvas.shapes = benchShapes();
		canvas.selection = {6};
	}
	void paint() { canvas.render(&image); }
	QPointF view(QPointF n) const { return canvas.sourceToView(n); }

	// One drag of `mode` started at `from`; each step moves to the other of two points.
	double dragStep(QPointF from, QPointF a, QPointF b, int runs)
	{
		bench::sendMouse(&canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
		bool flip = false;
		const double ms = bench::medianMs(
			[&] {
				flip = !flip;
				bench::sendMouse(&canvas, QEvent::MouseMove, flip ? a : b, Qt::NoButton, Qt::LeftButton);
				paint();
			},
			runs);
		canvas.cancelDrawing();
		return ms;
	}

	SafetyPreview13 canvas;
	QImage image;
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
	pen.path = {node({0.38, 0.2}, {0.05, -0.02}), node({0.62, 0.22}, {0.04, 0.06}), node({0.66, 0.62}, {-0.03, 0.08}),
		    node({0.5, 0.86}, {-0.08, 0}), node({0.34, 0.6}, {0, -0.1})};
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
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	const bench::WidgetArgs args = bench::widgetArgs(argc, argv);
	const QString &pngDir = args.pngDir;
	const int runs = args.runs;

	Bench b;
	const Shape13 &selected = b.canvas.shapes[6];
	const QPointF centre = selected.rect.center();
	const QPointF anchor = pathNodePoint(selected.path[100].toObject(), 0);

	b.canvas.selection = {};
	const double paintIdle = bench::medianMs([&] { b.paint(); }, runs);
	b.canvas.selection = {6};
	const double paintSelected = bench::medianMs([&] { b.paint(); }, runs);
	b.canvas.inverted = true;
	const double paintInverted = bench::medianMs([&] { b.paint(); }, runs);
	b.canvas.inverted = false;

	const QPointF miss = b.view(QPointF(0.5, 0.02));
	const double press = bench::medianMs(
		[&] {
			bench::sendMouse(&b.canvas, QEvent::MouseButtonPress, miss, Qt::LeftButton, Qt::LeftButton);
			b.canvas.selection = {6};
		},
		runs);
	bench::sendMouse(&b.canvas, QEvent::MouseButtonRelease, miss, Qt::LeftButton, Qt::NoButton);

	const QPointF d(0.01, 0.008);
	const double moveOne = b.dragStep(b.view(centre), b.view(centre + d), b.view(centre - d), runs);
	const double nodeDrag = b.dragStep(b.view(anchor), b.view(anchor + d), b.view(anchor - d), runs);
	b.canvas.inverted = true;
	const double moveInverted = b.dragStep(b.view(centre), b.view(centre + d), b.view(centre - d), runs);
	b.canvas.inverted = false;
	b.canvas.selection = {0, 1, 2, 3, 4, 5, 6, 7};
	const QPointF all = b.canvas.shapes[1].rect.center();
	const double moveAll = b.dragStep(b.view(all), b.view(all + d * 0.5), b.view(all - d * 0.5), runs);
	// The same canvas holding eight rectangles in place of the pens.
	for (Shape13 &s : b.canvas.shapes) {
		s.shape = 0;
		s.path = QJsonArray();
	}
	b.canvas.selection = {6};
	const double moveRect = b.dragStep(b.view(centre), b.view(centre + d), b.view(centre - d), runs);

	std::printf("canvas_paint_idle_ms %.3f\n", paintIdle);
	std::printf("canvas_paint_selected_pen_ms %.3f\n", paintSelected);
	std::printf("canvas_paint_inverted_ms %.3f\n", paintInverted);
	std::printf("canvas_press_hit_test_ms %.3f\n", press);
	std::printf("canvas_drag_step_move_ms %.3f\n", moveOne);
	std::printf("canvas_drag_step_node_ms %.3f\n", nodeDrag);
	std::printf("canvas_drag_step_move_inverted_ms %.3f\n", moveInverted);
	std::printf("canvas_drag_step_move_all_8_ms %.3f\n", moveAll);
	std::printf("canvas_drag_step_move_rectangles_ms %.3f\n", moveRect);
	std::printf("# median of %d runs; 1920x1080 source in a 1280x720 widget, 8 pens of 512 nodes, "
		    "one pen selected unless named\n",
		    runs);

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
