// grade_preview_bench: the UI-thread cost of the grade editor's preview tick
// with the real matting filter on a 1920×1080 camera rendered at 60 fps by
// headless libobs, the overall target shown (a keyed camera over a picture):
//   tick_new_frame_ms     a tick that takes a new reduced display frame (960×540);
//   tick_no_frame_ms      a tick with nothing new to show;
//   tick_sample_ms        a tick that also takes a reduced sample frame and
//                         hands it to the curves page;
//   full_copy_ms          the copy of a full-size sample frame (1920×1080) that
//                         a waiting click fetches, wrapped as the tick does;
//   web_pick_ms           a tick that resolves a click on the web page: the
//                         full-size fetch plus the page's node selection, an
//                         edit with its waited settings transaction;
//   hsl_pick_ms           the same for an HSL click (a band added or chosen);
//   sync_poll_ms          the editor's 500 ms poll of its filter (its settings
//                         read queued, the one queued before taken in), median
//                         and maximum.
// A waited transaction lasts until the graphics thread reaches its task
// queue, so the two picks follow the host's frame time.
// Prints medians in milliseconds, the frames shown per second of ticking and
// the graphics thread's average frame time (software GL here).
// --png DIR writes the standalone window fitted (grade_preview_fit.png),
// zoomed in twice (grade_preview_zoom.png) and on the curves page with the
// sample frame's histogram (grade_preview_curves.png).
//
//   grade_preview_bench [--runs N] [--png DIR]
#include "bench/median_ms.h"
#include "core/filter/matting_filter.h"
#include "core/filter/matting_filter_access.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_preview.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/test_clips.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kKeyAbgr = 0xFF67AF59; // the default key colour: keyed away

void runEvents(int ms)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A picture with gradients, discs and stripes, so that zoom and grade show.
std::string writePicture(const testenv::TempDir &dir)
{
	QImage image(int(kWidth), int(kHeight), QImage::Format_RGB32);
	QPainter p(&image);
	QLinearGradient sky(0, 0, 0, kHeight);
	sky.setColorAt(0.0, QColor(40, 90, 170));
	sky.setColorAt(0.6, QColor(230, 170, 110));
	sky.setColorAt(1.0, QColor(60, 40, 30));
	p.fillRect(image.rect(), sky);
	p.setPen(Qt::NoPen);
	const QColor discs[] = {QColor(220, 40, 40), QColor(40, 200, 80), QColor(250, 220, 40), QColor(150, 60, 200)};
	for (int i = 0; i < 4; ++i) {
		p.setBrush(discs[i]);
		p.drawEllipse(QPointF(300 + i * 440, 620), 170, 170);
	}
	for (int x = 0; x < int(kWidth); x += 60) {
		p.setBrush(QColor(x % 120 ? 240 : 20, x % 120 ? 240 : 20, x % 120 ? 240 : 20));
		p.drawRect(x, 960, 60, 120);
	}
	p.end();
	const std::string file = dir.file("picture.png");
	image.save(QString::fromStdString(file));
	return file;
}

// The tick's duration in milliseconds.
double timedTick(GradeEditor &editor)
{
	const auto start = std::chrono::steady_clock::now();
	editor.previewTick();
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
	QApplication app(argc, argv);
	const int runs = bench::runsOption(argc, argv, 41);
	QString pngDir;
	for (int i = 1; i + 1 < argc; ++i)
		if (std::strcmp(argv[i], "--png") == 0)
			pngDir = QString::fromLocal8Bit(argv[i + 1]);

	testenv::Options options;
	options.fps = 60;
	options.width = kWidth;
	options.height = kHeight;
	options.loadModule = false;
	if (!testenv::start(options) || !testenv::registerLinkedFilters()) {
		std::fprintf(stderr, "libobs did not start\n");
		return 1;
	}
	fakefe::reset();
	testenv::registerSolidSource();
	testenv::TempDir dir;
	const std::string picture = writePicture(dir);
	int result = 0;
	{
		r417::DataRef solid(obs_data_create());
		obs_data_set_int(solid.get(), "color", kKeyAbgr);
		obs_data_set_int(solid.get(), "width", kWidth);
		obs_data_set_int(solid.get(), "height", kHeight);
		r417::SourceRef camera(obs_source_create("r417_test_solid", "bench camera", solid.get(), nullptr));
		const std::string json = "{\"composition08_enabled\": true, \"background08_kind\": 2, "
					 "\"background08_file\": \"" +
					 picture + "\"}";
		r417::DataRef settings(obs_data_create_from_json(json.c_str()));
		r417::SourceRef filter(
			obs_source_create_private(r417::kMattingFilterId, "bench matting", settings.get()));
		obs_source_filter_add(camera.get(), filter.get());
		obs_set_output_source(0, camera.get());

		auto *editor = new GradeEditor(filter.get(), nullptr, nullptr);
		editor->setAttribute(Qt::WA_DeleteOnClose, false);
		editor->previewTimer.stop();
		editor->resize(1450, 960);
		editor->show();
		editor->switchTarget(kGradeOverall);
		// A visible overall grade: warmer, more saturated, a little darker.
		editor->beginEdit();
		editor->params.temperature = 25.f;
		editor->params.saturation = 30.f;
		editor->params.exposure = -0.3f;
		editor->apply(true);
		editor->showAppliedStatus();

		auto waitFrame = [&](const std::function<bool()> &ready) {
			for (int i = 0; i < 300 && !ready(); ++i) {
				runEvents(10);
				editor->previewTick();
			}
			return ready();
		};
		if (!waitFrame([&] { return !editor->frame.isNull(); })) {
			std::fprintf(stderr, "no preview frame arrived\n");
			result = 1;
		} else {
			std::vector<double> fresh, idle, sample, full, hsl;
			auto clickRuns = [&](int mode, std::vector<double> &out) {
				for (int i = 0; i < runs; ++i) {
					editor->setPicking(mode);
					editor->pickFromBackground(QPointF(0.1 + 0.8 * (i % 5) / 4.0, 0.57));
					for (int k = 0; k < 200 && editor->samplePending; ++k) {
						runEvents(5);
						const double ms = timedTick(*editor);
						if (!editor->samplePending)
							out.push_back(ms);
					}
					editor->stopInteraction();
				}
			};
			// Ticks until `runs` of them took something new (at most 60 s): the
			// slots refresh with the host's frames, which are slow in software GL.
			auto collect = [&](const std::function<uint64_t()> &stamp, bool forceSample,
					   std::vector<double> &taken) {
				QElapsedTimer limit;
				limit.start();
				while (taken.size() < size_t(runs) && limit.elapsed() < 60000) {
					runEvents(5);
					if (forceSample)
						editor->lastSampleMs = -1000;
					const uint64_t before = stamp();
					const double ms = timedTick(*editor);
					(stamp() != before ? taken : idle).push_back(ms);
				}
			};
			collect([&] { return editor->frameStamp; }, false, fresh);
			editor->moduleTabs->setCurrentIndex(kGradeModuleCurves);
			collect([&] { return editor->sampleStamp; }, true, sample);
			std::vector<double> copy;
			{
				uint8_t *pixels = nullptr;
				uint32_t w = 0, h = 0;
				uint64_t stamp = 0;
				QElapsedTimer limit;
				limit.start();
				while (copy.size() < size_t(runs) && limit.elapsed() < 60000) {
					runEvents(5);
					const auto start = std::chrono::steady_clock::now();
					if (!direct_filter_get_composition_preview(filter.get(), kGradeOverall, 1,
										   kGradeOverall, true, &pixels, &w, &h,
										   &stamp))
						continue;
					const QImage image = grade_preview_adopt_frame(pixels, w, h);
					copy.push_back(std::chrono::duration<double, std::milli>(
							       std::chrono::steady_clock::now() - start)
							       .count());
				}
			}
			editor->moduleTabs->setCurrentIndex(kGradeModuleWarper);
			clickRuns(kGradeModuleWarper, full);
			editor->moduleTabs->setCurrentIndex(kGradeModuleHsl);
			clickRuns(kGradeModuleHsl, hsl);
			// Polls at steps that drift against the host's frames, as the
			// 500 ms timer does.
			std::vector<double> polls;
			for (int i = 0; i < runs; ++i) {
				runEvents(7 + (i * 13) % 40);
				const auto start = std::chrono::steady_clock::now();
				editor->pollSource();
				polls.push_back(std::chrono::duration<double, std::milli>(
							std::chrono::steady_clock::now() - start)
							.count());
			}
			const int64_t shownFrom = editor->clock.elapsed();
			editor->framesSinceLog = 0;
			editor->previewTimer.start();
			runEvents(3000);
			editor->previewTimer.stop();
			const double fps =
				editor->framesSinceLog * 1000.0 / double(editor->clock.elapsed() - shownFrom);

			std::printf("tick_new_frame_ms    %.3f  (%zu ticks)\n", bench::median(fresh), fresh.size());
			std::printf("tick_no_frame_ms     %.3f  (%zu ticks)\n", bench::median(idle), idle.size());
			std::printf("tick_sample_ms       %.3f  (%zu ticks)\n", bench::median(sample), sample.size());
			std::printf("full_copy_ms         %.3f  (%zu copies)\n", bench::median(copy), copy.size());
			std::printf("web_pick_ms          %.3f  (%zu ticks)\n", bench::median(full), full.size());
			std::printf("hsl_pick_ms          %.3f  (%zu ticks)\n", bench::median(hsl), hsl.size());
			std::printf("sync_poll_ms         %.3f  (max %.3f, %zu polls)\n", bench::median(polls),
				    polls.empty() ? 0.0 : *std::max_element(polls.begin(), polls.end()), polls.size());
			std::printf("frames_shown_per_s   %.1f  (16 ms timer, 3 s)\n", fps);
			std::printf("graphics_frame_ms    %.1f  (host average)\n",
				    double(obs_get_average_frame_time_ns()) / 1e6);

			if (!pngDir.isEmpty()) {
				QDir().mkpath(pngDir);
				editor->moduleTabs->setCurrentIndex(kGradeModuleBasic);
				waitFrame([&] { return false; });
				editor->grab().save(QDir(pngDir).filePath(QStringLiteral("grade_preview_fit.png")));
				if (QPushButton *in = editor->zoomButtons[2]) {
					in->click();
					in->click();
				}
				runEvents(50);
				editor->grab().save(QDir(pngDir).filePath(QStringLiteral("grade_preview_zoom.png")));
				editor->zoomButtons[0]->click();
				editor->moduleTabs->setCurrentIndex(kGradeModuleCurves);
				editor->lastSampleMs = -1000;
				waitFrame([&] { return false; });
				editor->grab().save(QDir(pngDir).filePath(QStringLiteral("grade_preview_curves.png")));
			}
		}
		delete editor;
		obs_set_output_source(0, nullptr);
		obs_source_filter_remove(camera.get(), filter.get());
	}
	fakefe::teardown();
	testenv::stop();
	return result;
}
