// grade_tools_bench: UI-thread cost of the curve and web tool pages on a
// 640x420 canvas. field is one build of the web page's cached colour field
// (one colour conversion per device pixel) at pixel ratio 1 and 2, for the web
// and for the grids: what an input change (size, pixel ratio, page, colour
// model, axis angle, zoom) cost the UI thread when the field was built there;
// it now runs on a worker. change_ui is the UI-thread time of such an input
// change now: the change, a repaint that starts the build and shows the last
// field scaled (at the screen's pixel ratio, printed as screen_ratio; run with
// QT_SCALE_FACTOR=2 for a HiDPI screen). change_ready is the time from the
// change until the new field is in; paint is one full repaint of the canvas with the cached
// field (24 x 16 web, 24 x 24 grids); samples is one frame of about 4096
// samples handed to a page (one prepared evaluator per frame). Prints medians
// in milliseconds.
//
//   grade_tools_bench [--png DIR] [--runs N]
// --png writes grade_curves.png (the curve page with a few anchors and a
// histogram), grade_web.png (the web page, a node selected and samples shown)
// grade_grids.png (the grid page) and grade_web_narrow.png (the grid page at
// 600 wide, the side column under the canvas) into DIR.
#include "bench/median_ms.h"
#include "bench/widget_bench.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/curves_tool.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_tool.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> testFrame(int width, int height)
{
	std::vector<uint8_t> rgba(size_t(width) * height * 4);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			uint8_t *p = &rgba[(size_t(y) * width + x) * 4];
			p[0] = uint8_t(255 * x / width);
			p[1] = uint8_t(255 * y / height);
			p[2] = uint8_t(128 + 100 * std::sin(0.02 * (x + y)));
			p[3] = 255;
		}
	return rgba;
}

void showPage(Warper *page, int i)
{
	testinput::choose(page->pageCombo, i);
}

// The page with its colour field in, as a screen shows it a moment later.
void settle(Warper *page)
{
	page->buildPreviewImage();
	page->waitForField();
}

} // namespace

int main(int argc, char **argv)
{
	bench::offscreenUnlessSet();
	QApplication app(argc, argv);
	const bench::WidgetArgs args = bench::widgetArgs(argc, argv);
	const std::vector<uint8_t> frame = testFrame(1280, 720);

	auto params = std::make_unique<grade08_params>();
	grade08_params_reset(params.get());
	std::unique_ptr<QWidget> webWidget(createWarperTool08(params.get(), GradeToolCallbacks08(), nullptr));
	auto *web = static_cast<Warper *>(webWidget.get());
	web->canvas->setFixedSize(640, 420);
	web->resize(980, 760);
	web->show();
	QApplication::processEvents();

	grade08_mesh_resize(params.get(), 24, 16);
	grade08_cl_resize(params.get(), 24, 24);
	grade08_mesh_set_node(params.get(), 5 * 24 + 3, 0.1f, 0.35f);
	grade08_cl_set_node(params.get(), 0, 10 * 24 + 8, 0.45f, 0.5f);
	resetWarperTool08(web);

	std::printf("screen_ratio %g\n", web->canvas->devicePixelRatioF());
	for (const int page : {0, 1}) {
		showPage(web, page);
		for (const double ratio : {1.0, 2.0}) {
			WarperFieldInputs in = web->fieldInputs();
			in.size = QSize(640, 420);
			in.ratio = ratio;
			const double ms = bench::medianMs([&] { Warper::renderField(in); },
							  ratio > 1 ? std::max(3, args.runs / 4) : args.runs);
			std::printf("field_%s_%gx_ms %.2f\n", page ? "grids" : "web", ratio, ms);
		}
		web->canvas->setFixedSize(640, 420);
		QApplication::processEvents();
		QImage target(web->canvas->size(), QImage::Format_ARGB32_Premultiplied);
		const double paint = bench::medianMs(
			[&] {
				QPainter painter(&target);
				web->paintCanvas(painter);
			},
			args.runs);
		std::printf("paint_%s_ms %.2f\n", page ? "grids" : "web", paint);

		// An axis-angle step as the angle row makes it, then the repaint.
		std::vector<double> changeUi;
		std::vector<double> changeReady;
		for (int i = 0; i <= args.runs; ++i) {
			web->waitForField();
			const auto start = std::chrono::steady_clock::now();
			web->angleRow.spin->setValue(i % 2 ? 10.0 : 20.0);
			{
				QPainter painter(&target);
				web->paintCanvas(painter);
			}
			const auto shown = std::chrono::steady_clock::now();
			web->waitForField();
			const auto ready = std::chrono::steady_clock::now();
			if (i == 0)
				continue; // warm-up
			changeUi.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
			changeReady.push_back(std::chrono::duration<double, std::milli>(ready - start).count());
		}
		std::printf("change_ui_%s_ms %.2f\n", page ? "grids" : "web", bench::median(changeUi));
		std::printf("change_ready_%s_ms %.2f\n", page ? "grids" : "web", bench::median(changeReady));
		const double samples = bench::medianMs(
			[&] { setToolSampleImage08(web, frame.data(), 1280, 720, 1280 * 4); }, args.runs);
		std::printf("samples_%s_ms %.2f\n", page ? "grids" : "web", samples);
	}

	std::unique_ptr<QWidget> curvesWidget(createCurvesTool08(params.get(), GradeToolCallbacks08(), nullptr));
	auto *curves = static_cast<Curves *>(curvesWidget.get());
	curves->resize(980, 640);
	curves->show();
	QApplication::processEvents();
	const double curveSamples =
		bench::medianMs([&] { setToolSampleImage08(curves, frame.data(), 1280, 720, 1280 * 4); }, args.runs);
	std::printf("samples_curves_ms %.2f\n", curveSamples);

	if (!args.pngDir.isEmpty()) {
		QDir().mkpath(args.pngDir);
		grade08_curve_insert_point(&params->curve[0], 0.3f, 0.22f, false);
		grade08_curve_insert_point(&params->curve[0], 0.7f, 0.82f, false);
		resetCurvesTool08(curves);
		setToolSampleImage08(curves, frame.data(), 1280, 720, 1280 * 4);
		curves->selected = 1;
		curves->sync();
		QApplication::processEvents();
		bench::saveGrab(curves, args.pngDir, "grade_curves.png");

		showPage(web, 0);
		web->selection = {5 * 24 + 3};
		setToolSampleImage08(web, frame.data(), 1280, 720, 1280 * 4);
		web->sync();
		QApplication::processEvents();
		settle(web);
		bench::saveGrab(web, args.pngDir, "grade_web.png");
		showPage(web, 1);
		web->selection = {10 * 24 + 8};
		setToolSampleImage08(web, frame.data(), 1280, 720, 1280 * 4);
		web->sync();
		QApplication::processEvents();
		settle(web);
		bench::saveGrab(web, args.pngDir, "grade_grids.png");
		std::unique_ptr<QWidget> narrowWidget(
			createWarperTool08(params.get(), GradeToolCallbacks08(), nullptr));
		auto *narrow = static_cast<Warper *>(narrowWidget.get());
		showPage(narrow, 1);
		narrow->resize(600, 1100);
		narrow->show();
		QApplication::processEvents();
		narrow->selection = {10 * 24 + 8};
		setToolSampleImage08(narrow, frame.data(), 1280, 720, 1280 * 4);
		narrow->sync();
		QApplication::processEvents();
		settle(narrow);
		bench::saveGrab(narrow, args.pngDir, "grade_web_narrow.png");
	}
	return 0;
}
