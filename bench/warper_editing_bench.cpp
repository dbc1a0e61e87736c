// warper_editing_bench: UI-thread cost of one mouse move of a web-page canvas
// drag on a 640x420 canvas, the event handling only (no repaint): a node drag
// of a whole ring (24 nodes), a pull and a box selection on a 24 x 16 web, and
// a node drag of one row (24 nodes) and a pull on the 24 x 24 grids. Every move
// restores the record of the press and rewrites all moving nodes in one call,
// so the cost does not grow with the length of the stroke. Prints medians in
// milliseconds.
//
//   warper_editing_bench [--png DIR] [--runs N]
// --png writes warper_pull.png (the web after a pull stroke, a ring selected)
// and warper_box.png (the grids during a box selection) into DIR.
#include "bench/median_ms.h"
#include "bench/widget_bench.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_tool.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

void showPage(Warper *page, int i)
{
	testinput::choose(page->pageCombo, i);
}

void setToolMode(Warper *page, int mode)
{
	testinput::choose(page->modeCombo, mode);
}

QPointF nodeOnScreen(const Warper *page, int i)
{
	const QPointF n = page->nodePosition(i);
	return page->nodeToScreen(n.x(), n.y(), page->page == 1 ? page->grid : 0);
}

// Median of one move of a drag pressed at from, alternating between two points.
double moveMs(Warper *page, QPointF from, QPointF a, QPointF b, int runs)
{
	QWidget *canvas = page->canvas;
	bench::sendMouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
	bool flip = false;
	const double ms = bench::medianMs(
		[&] {
			flip = !flip;
			bench::sendMouse(canvas, QEvent::MouseMove, flip ? a : b, Qt::NoButton, Qt::LeftButton);
		},
		runs);
	bench::sendMouse(canvas, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
	return ms;
}

} // namespace

int main(int argc, char **argv)
{
	bench::offscreenUnlessSet();
	QApplication app(argc, argv);
	const bench::WidgetArgs args = bench::widgetArgs(argc, argv);

	auto params = std::make_unique<grade08_params>();
	grade08_params_reset(params.get());
	grade08_mesh_resize(params.get(), 24, 16);
	grade08_cl_resize(params.get(), 24, 24);
	std::unique_ptr<QWidget> widget(createWarperTool08(params.get(), GradeToolCallbacks08(), nullptr));
	auto *page = static_cast<Warper *>(widget.get());
	page->canvas->setFixedSize(640, 420);
	page->resize(980, 760);
	page->show();
	QApplication::processEvents();

	// Web: ring 9 selected and dragged by one of its nodes.
	showPage(page, 0);
	setToolMode(page, 0);
	page->selection.clear();
	for (int s = 0; s < 24; ++s)
		page->selection.insert(9 * 24 + s);
	QPointF from = nodeOnScreen(page, 9 * 24 + 5);
	std::printf("web_node_drag_move_ms %.3f\n",
		    moveMs(page, from, from + QPointF(30, 12), from + QPointF(-20, 4), args.runs));
	*params = *page->snapshot;

	setToolMode(page, 3);
	from = nodeOnScreen(page, 6 * 24 + 2);
	std::printf("web_pull_move_ms %.3f\n",
		    moveMs(page, from, from + QPointF(40, 0), from + QPointF(0, 50), args.runs));
	*params = *page->snapshot;

	setToolMode(page, 0);
	const QRectF plot = page->plotRect(0);
	std::printf("web_box_move_ms %.3f\n", moveMs(page, plot.topLeft() + QPointF(2, 2), plot.center(),
						     plot.center() + QPointF(60, 40), args.runs));

	// Grids: row 10 of grid 1 dragged, then a pull.
	showPage(page, 1);
	page->selection.clear();
	for (int c = 0; c < 24; ++c)
		page->selection.insert(10 * 24 + c);
	from = nodeOnScreen(page, 10 * 24 + 8);
	std::printf("grid_node_drag_move_ms %.3f\n",
		    moveMs(page, from, from + QPointF(10, -12), from + QPointF(-8, 6), args.runs));
	*params = *page->snapshot;
	setToolMode(page, 3);
	from = nodeOnScreen(page, 12 * 24 + 12);
	std::printf("grid_pull_move_ms %.3f\n",
		    moveMs(page, from, from + QPointF(25, 0), from + QPointF(0, -25), args.runs));

	if (!args.pngDir.isEmpty()) {
		QDir().mkpath(args.pngDir);
		grade08_params_reset(params.get());
		grade08_mesh_resize(params.get(), 12, 8);
		resetWarperTool08(page);
		showPage(page, 0);
		setToolMode(page, 3);
		from = nodeOnScreen(page, 3 * 12 + 2);
		QWidget *canvas = page->canvas;
		bench::sendMouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
		bench::sendMouse(canvas, QEvent::MouseMove, from + QPointF(-150, 60), Qt::NoButton, Qt::LeftButton);
		bench::sendMouse(canvas, QEvent::MouseButtonRelease, from + QPointF(-150, 60), Qt::LeftButton,
				 Qt::NoButton);
		page->selection.clear();
		for (int s = 0; s < 12; ++s)
			page->selection.insert(5 * 12 + s);
		page->sync();
		QApplication::processEvents();
		bench::saveGrab(page, args.pngDir, "warper_pull.png");

		showPage(page, 1);
		setToolMode(page, 0);
		const QRectF grid1 = page->plotRect(1);
		bench::sendMouse(canvas, QEvent::MouseButtonPress, grid1.topLeft() + QPointF(30, 40), Qt::LeftButton,
				 Qt::LeftButton);
		bench::sendMouse(canvas, QEvent::MouseMove, grid1.center(), Qt::NoButton, Qt::LeftButton);
		QApplication::processEvents();
		bench::saveGrab(page, args.pngDir, "warper_box.png");
		bench::sendMouse(canvas, QEvent::MouseButtonRelease, grid1.center(), Qt::LeftButton, Qt::NoButton);
	}
	return 0;
}
