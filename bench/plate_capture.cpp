// plate_capture: how long a clean-plate capture of a 1920x1080 camera holds
// the UI thread, with the real matting filter rendered at 60 fps by headless
// libobs and the editor window shown. Frames come from a stand-in snapshot
// that copies a 1080p picture as the filter's does. Figures (medians, ms):
// - poll without a capture: the camera view's poll (snapshot copy and wrap);
// - poll, frames 1-7: one frame poll that takes a frame into the capture
//   (snapshot copy, motion check, accumulation, labels);
// - poll, frame 8: the last poll (it hands the plate to the writer thread);
// - plate written: from then until the writer's outcome was taken in, and
//   that outcome's event turn on the UI thread (register, queue the change);
// - accumulate: the capture step alone; write: the plate BMP alone;
// - thumbnail: the decode of the 1080p plate on the library's pool thread.
//
//   plate_capture [--runs N]
#include "bench/median_ms.h"
#include "bench/region_editor_rig.h"
#include "core/host/source_settings_txn.h"
#include "editors/plate_accumulator.h"
#include "editors/plate_thumbnail.h"
#include "editors/safety_preview13.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <util/bmem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using r417::DataRef;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

double since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = bench::runsOption(argc, argv, 5);
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	if (!bench::startEditorHost(kWidth, kHeight))
		return 1;
	{
		bench::EditorRig rig(kWidth, kHeight);
		RegionEditor *editor = rig.editor;
		editor->frameTimer->stop();
		editor->viewCombo->setCurrentIndex(0);
		QTemporaryDir dir;
		{
			DataRef patch(obs_data_create());
			obs_data_set_string(patch.get(), "region08_capture_directory", dir.path().toUtf8().constData());
			DataRef(source_settings_exchange(rig.filter.get(), patch.get(), false));
		}
		std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
		for (size_t i = 0; i < picture.size(); ++i)
			picture[i] = uint8_t((i * 7) % 251);
		uint64_t stamp = 1;
		editor->frameAccess.inputSnapshot = [&](obs_source_t *, uint8_t **pixels, uint32_t *w, uint32_t *h,
							uint64_t, uint64_t *out) {
			*pixels = static_cast<uint8_t *>(bmalloc(picture.size()));
			std::memcpy(*pixels, picture.data(), picture.size());
			*w = kWidth;
			*h = kHeight;
			*out = ++stamp;
			return true;
		};
		bench::runEvents(300);
		editor->pollFrame();
		// The same poll without a capture: the snapshot's copy and its wrap.
		const double idle = bench::medianMs([&] { editor->pollFrame(); }, runs * 4);

		std::vector<double> polls, lasts, applies, saves;
		for (int run = 0; run <= runs; ++run) {
			editor->beginCapture();
			for (int frame = 1; frame <= 8 && editor->capturing(); ++frame) {
				const auto start = std::chrono::steady_clock::now();
				editor->pollFrame();
				const double ms = since(start);
				if (run > 0) // the first run warms up
					(frame < 8 ? polls : lasts).push_back(ms);
			}
			// The plate is written on the writer thread; its outcome is one
			// UI-thread call (register, queue the change).
			const auto written = std::chrono::steady_clock::now();
			while (editor->captureSaving) {
				const auto start = std::chrono::steady_clock::now();
				QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
				if (!editor->captureSaving && run > 0) {
					applies.push_back(since(start));
					saves.push_back(since(written));
				}
			}
			editor->editPath->settle();
		}
		const QString plate = QString::fromUtf8(obs_data_get_string(
			DataRef(obs_source_get_settings(rig.filter.get())).get(), "clean_plate_path"));

		PlateAccumulator capture;
		const QImage frame = editor->canvas->frame.copy();
		std::vector<double> adds;
		for (int run = 0; run <= runs; ++run) {
			capture.clear();
			for (int i = 0; i < 8; ++i) {
				const auto start = std::chrono::steady_clock::now();
				capture.add(frame);
				if (run > 0)
					adds.push_back(since(start));
			}
		}
		const QString out = dir.filePath(QStringLiteral("bench.bmp"));
		const double write = bench::medianMs([&] { capture.write(out); }, runs);
		const double thumbnail = bench::medianMs([&] { loadThumbnail(plate); }, runs);

		std::printf("plate_capture %ux%u, %d runs (median ms)\n", kWidth, kHeight, runs);
		std::printf("  poll without a capture:       %.2f\n", idle);
		std::printf("  poll, frames 1-7 (UI thread): %.2f\n", bench::median(polls));
		std::printf("  poll, frame 8 (UI thread):    %.2f\n", bench::median(lasts));
		std::printf("  plate written (writer thread, wall): %.2f\n", bench::median(saves));
		std::printf("  its outcome (UI thread, one event turn): %.2f\n", bench::median(applies));
		std::printf("  accumulate one frame:         %.2f\n", bench::median(adds));
		std::printf("  write the plate BMP:          %.2f\n", write);
		std::printf("  thumbnail decode (pool):      %.2f\n", thumbnail);
		std::printf("  plate: %s\n", QDir::toNativeSeparators(plate).toUtf8().constData());
	}
	return 0;
}
