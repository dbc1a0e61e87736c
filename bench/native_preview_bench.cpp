// native_preview_bench: the main-preview overlay of a tool over a 1920×1080
// item filling a 1920×1080 canvas, in headless libobs against the fake preview
// extension, for a 1280×720 and a 1920×1080 preview (device pixels):
//   refresh_ms       UI thread: refreshOverlay with a new 1920×1080 frame and
//                    the tool's marks (eight markers) into the overlay image;
//                    *_frame_only without the marks, *_marks_only without a frame;
//   draw_upload_ms   graphics thread: the draw callback right after a
//                    refresh, which uploads the new image;
//   draw_same_ms     graphics thread: a draw callback with no new image;
//   *_finished_ms    the same two with the GPU drained before and after.
// Prints medians in milliseconds. --png writes the 1280×720 preview's
// render target with the overlay drawn, to look at.
//
//   native_preview_bench [--runs N] [--png FILE]
#include "bench/gl_finish.h"
#include "core/host/obs_holders.h"
#include "editors/preview.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/fake_preview_extension.h"
#include "tests/support/obs_harness.h"
#include "workspace/native_preview.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

int g_runs = 25;
const char *g_png = nullptr;
bench::GlFinish g_glFinish = nullptr;

void finish()
{
	if (g_glFinish)
		g_glFinish();
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? -1.0 : v[v.size() / 2];
}

double medianMs(const std::function<void()> &run)
{
	run();
	std::vector<double> ms;
	for (int i = 0; i < g_runs; ++i) {
		const auto start = std::chrono::steady_clock::now();
		run();
		ms.push_back(
			std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
	}
	return median(ms);
}

QImage cameraFrame()
{
	QImage frame(1920, 1080, QImage::Format_RGBA8888);
	QPainter p(&frame);
	QLinearGradient gradient(0, 0, 1920, 1080);
	gradient.setColorAt(0, QColor(40, 60, 90));
	gradient.setColorAt(1, QColor(200, 150, 110));
	p.fillRect(frame.rect(), gradient);
	p.setBrush(QColor(180, 70, 60));
	p.drawEllipse(QRectF(700, 200, 500, 800));
	// A keyed-out band: the checkerboard shows through.
	p.setCompositionMode(QPainter::CompositionMode_Clear);
	p.fillRect(QRect(1440, 0, 480, 1080), Qt::transparent);
	return frame;
}

} // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i + 1 < argc; ++i) {
		if (std::strcmp(argv[i], "--runs") == 0)
			g_runs = std::max(3, std::atoi(argv[i + 1]));
		else if (std::strcmp(argv[i], "--png") == 0)
			g_png = argv[i + 1];
	}
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	testenv::Options options;
	options.width = 1920;
	options.height = 1080;
	options.loadModule = false;
	options.hostFilters = false;
	if (!testenv::start(options)) {
		std::printf("# no graphics device: nothing measured\n");
		testenv::stop();
		return 0;
	}
	g_glFinish = bench::findGlFinish();
	testenv::registerSolidSource();
	fakefe::reset();
	fakepx::reset(fakepx::Table::Valid);
	int status = 0;
	{
		auto *previewWidget = new QWidget(fakefe::mainWindow());
		previewWidget->setObjectName("preview");
		r417::SceneRef scene(obs_scene_create("bench"));
		r417::DataRef settings(obs_data_create());
		obs_data_set_int(settings.get(), "width", 1920);
		obs_data_set_int(settings.get(), "height", 1080);
		r417::SourceRef camera(obs_source_create("r417_test_solid", "camera", settings.get(), nullptr));
		obs_scene_add(scene.get(), camera.get());
		fakefe::setCurrentScene(obs_scene_get_source(scene.get()));

		Preview tool;
		tool.frame = cameraFrame();
		for (int i = 0; i < 8; ++i)
			tool.markers.push_back({QRectF(0.05 + 0.11 * i, 0.1 + 0.05 * (i % 3), 0.08, 0.3),
						QColor(0, 193, 205), (i % 2) != 0});
		NativePreview08 overlay;
		if (!overlay.attach(camera.get(), &tool, true)) {
			std::fprintf(stderr, "native_preview_bench: attach failed\n");
			status = 1;
		}
		const QImage frame = tool.frame;
		for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
			if (status)
				break;
			previewWidget->resize(size);
			const auto view = fakepx::viewport(1920, 1080, QRect(QPoint(0, 0), size));
			fakepx::timedDraw(view, uint32_t(size.width()), uint32_t(size.height()), nullptr);
			const double refresh = medianMs([&] { overlay.refreshOverlay(frame, true); });
			const double refreshFrame = medianMs([&] { overlay.refreshOverlay(frame, false); });
			const double refreshMarks = medianMs([&] { overlay.refreshOverlay(QImage(), true); });
			std::vector<double> upload, uploadFinished, same, sameFinished;
			for (int i = 0; i < g_runs; ++i) {
				overlay.refreshOverlay(frame, true);
				upload.push_back(fakepx::timedDraw(view, uint32_t(size.width()),
								   uint32_t(size.height()), nullptr));
				same.push_back(fakepx::timedDraw(view, uint32_t(size.width()), uint32_t(size.height()),
								 nullptr));
				overlay.refreshOverlay(frame, true);
				uploadFinished.push_back(fakepx::timedDraw(view, uint32_t(size.width()),
									   uint32_t(size.height()), finish));
				sameFinished.push_back(fakepx::timedDraw(view, uint32_t(size.width()),
									 uint32_t(size.height()), finish));
			}
			if (g_png && size.width() == 1280) {
				overlay.refreshOverlay(frame, true);
				const testenv::Image shot = fakepx::draw(view, 1280, 720);
				QImage(shot.rgba.data(), 1280, 720, QImage::Format_RGBA8888)
					.save(QString::fromUtf8(g_png));
			}
			const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
			std::printf("refresh_ms_%s %.3f\n", tag.c_str(), refresh);
			std::printf("refresh_frame_only_ms_%s %.3f\n", tag.c_str(), refreshFrame);
			std::printf("refresh_marks_only_ms_%s %.3f\n", tag.c_str(), refreshMarks);
			std::printf("draw_upload_ms_%s %.3f\n", tag.c_str(), median(upload));
			std::printf("draw_same_ms_%s %.3f\n", tag.c_str(), median(same));
			std::printf("draw_upload_finished_ms_%s %.3f\n", tag.c_str(), median(uploadFinished));
			std::printf("draw_same_finished_ms_%s %.3f\n", tag.c_str(), median(sameFinished));
		}
		std::printf(
			"# median of %d runs; 1920x1080 item on a 1920x1080 canvas, preview at ratio 1; glFinish %s\n",
			g_runs, g_glFinish ? "found" : "missing");
		overlay.detach();
		fakefe::setCurrentScene(nullptr);
		obs_source_remove(camera.get());
	}
	fakepx::reset();
	fakefe::teardown();
	testenv::stop();
	return status;
}
