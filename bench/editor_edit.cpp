// editor_edit: how long the region editor's edits block the UI thread, with
// the real matting filter on a 1280x720 source rendered at 60 fps by headless
// libobs and the editor window shown and polling its frames.
//
// Every event the UI thread delivers is timed (from the application's
// notify); "blocked" is the time spent inside those deliveries.
// - per change: one spin-box value applied (a waited settings transaction);
// - drag second: a slider row dragged for 1 s with a move every 5 ms, then
//   released; the total blocked time of that second plus the release, the
//   longest single event, the changes applied and whether the filter holds
//   the last value exactly;
// - for comparison, the same drag through the path without coalescing: each
//   value one change with its own read, write and refresh transactions.
//
// The graphics thread's own pace is printed too (its average frame time and a
// waited empty task), since a waited transaction lasts until the thread next
// reaches its task queue.
//
//   editor_edit [--runs N] [--size WxH]
#include "bench/region_editor_rig.h"
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using r417::DataRef;

namespace {

// Times each outermost event delivery on the UI thread.
class TimedApp : public QApplication {
public:
	using QApplication::QApplication;
	bool notify(QObject *receiver, QEvent *event) override
	{
		if (depth++ > 0) {
			const bool r = QApplication::notify(receiver, event);
			--depth;
			return r;
		}
		const auto start = std::chrono::steady_clock::now();
		const bool r = QApplication::notify(receiver, event);
		const double ms =
			std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		--depth;
		if (recording) {
			total += ms;
			longest = std::max(longest, ms);
		}
		return r;
	}
	void reset()
	{
		total = 0;
		longest = 0;
	}
	bool recording = false;
	double total = 0;
	double longest = 0;
	int depth = 0;
};

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

struct DragResult {
	double blocked = 0, longest = 0;
	int moves = 0, applied = 0;
	bool exact = false;
};

} // namespace

int main(int argc, char **argv)
{
	int runs = 5;
	uint32_t width = 1280, height = 720;
	for (int i = 1; i + 1 < argc; ++i) {
		if (std::strcmp(argv[i], "--runs") == 0)
			runs = std::max(1, std::atoi(argv[i + 1]));
		if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%ux%u", &width, &height) != 2)
			return 1;
	}
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	TimedApp app(argc, argv);
	if (!bench::startEditorHost(width, height))
		return 1;
	int status = 0;
	{
		bench::EditorRig rig(width, height);
		RegionEditor *editor = rig.editor;
		QWidget page;
		auto *layout = new QVBoxLayout(&page);
		QDoubleSpinBox *spin = nullptr;
		QSlider *slider = nullptr;
		int applied = 0;
		bool legacy = false;
		editor->addSliderRow(layout, QStringLiteral("相似度"), 0.0, 1.0, &spin, &slider, [&](double v) {
			++applied;
			const SettingsEdit edit = [v](obs_data_t *s) {
				obs_data_set_double(s, "similarity", v);
			};
			if (!legacy) {
				editor->change(edit, kBackgroundPage);
				return;
			}
			// One change per value: read, write and refresh apart.
			editor->editPath->readUserSettings();
			editor->editPath->change(edit, kBackgroundPage, nullptr);
			editor->refresh(false, false);
		});
		bench::runEvents(1000); // the first frames, previews and refreshes

		// The graphics thread's pace.
		std::vector<double> roundTrips;
		for (int i = 0; i < 30; ++i) {
			const auto start = std::chrono::steady_clock::now();
			testenv::runGraphicsTask([] {});
			roundTrips.push_back(
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
					.count());
			bench::runEvents(7);
		}
		const double frameMs = obs_get_average_frame_time_ns() / 1e6;

		// Single changes.
		std::vector<double> single;
		for (int i = 0; i < 40; ++i) {
			app.reset();
			app.recording = true;
			QTimer::singleShot(0, &app, [&, i] { spin->setValue(0.2 + i * 0.005); });
			bench::runEvents(60);
			app.recording = false;
			single.push_back(app.longest);
		}

		const auto drag = [&](bool coalesce) {
			DragResult r;
			legacy = !coalesce;
			applied = 0;
			int value = 100;
			slider->setValue(value);
			bench::runEvents(300);
			QTimer mover;
			mover.setTimerType(Qt::PreciseTimer);
			mover.setInterval(5);
			QObject::connect(&mover, &QTimer::timeout, [&] {
				slider->setValue(++value);
				++r.moves;
			});
			applied = 0;
			app.reset();
			app.recording = true;
			// Uncoalesced: a slider that is not held applies each value at once.
			if (coalesce)
				slider->setSliderDown(true);
			mover.start();
			bench::runEvents(1000);
			mover.stop();
			QTimer::singleShot(0, &app, [&] { slider->setSliderDown(false); });
			bench::runEvents(100);
			app.recording = false;
			editor->editPath->settle();
			r.blocked = app.total;
			r.longest = app.longest;
			r.applied = applied;
			DataRef settings(obs_source_get_settings(rig.filter.get()));
			r.exact = obs_data_get_double(settings.get(), "similarity") == value / 1000.0;
			return r;
		};
		// The same second without edits: the window's own polling and painting.
		std::vector<double> idle;
		for (int i = 0; i < runs; ++i) {
			app.reset();
			app.recording = true;
			bench::runEvents(1000);
			app.recording = false;
			idle.push_back(app.total);
		}

		std::vector<double> blocked, longest, legacyBlocked, legacyLongest;
		int moves = 0, changes = 0, legacyChanges = 0;
		bool exact = true;
		for (int i = 0; i < runs; ++i) {
			const DragResult r = drag(true);
			blocked.push_back(r.blocked);
			longest.push_back(r.longest);
			moves = r.moves;
			changes = r.applied;
			exact = exact && r.exact;
		}
		for (int i = 0; i < std::max(1, runs / 2); ++i) {
			const DragResult r = drag(false);
			legacyBlocked.push_back(r.blocked);
			legacyLongest.push_back(r.longest);
			legacyChanges = r.applied;
			exact = exact && r.exact;
		}

		std::printf("editor_edit: %ux%u source, 60 fps, matting filter, window polling (median of %d)\n", width,
			    height, runs);
		std::printf("  graphics thread    frame time %.2f ms; waited empty task median %.2f ms, max %.2f ms\n",
			    frameMs, median(roundTrips), *std::max_element(roundTrips.begin(), roundTrips.end()));
		std::printf("  single change      blocked median %.2f ms, max %.2f ms\n", median(single),
			    *std::max_element(single.begin(), single.end()));
		std::printf("  idle second        blocked %.1f ms in total (the window polling and painting)\n",
			    median(idle));
		std::printf("  drag second        blocked %.1f ms in total (max over runs %.1f), longest event %.2f ms "
			    "(max %.2f); %d moves, %d changes applied; final value %s\n",
			    median(blocked), *std::max_element(blocked.begin(), blocked.end()), median(longest),
			    *std::max_element(longest.begin(), longest.end()), moves, changes,
			    exact ? "exact" : "NOT exact");
		std::printf(
			"  uncoalesced drag   blocked %.1f ms in total, longest event %.2f ms; %d changes applied\n",
			median(legacyBlocked), median(legacyLongest), legacyChanges);
		if (!exact)
			status = 2;
	}
	testenv::stop();
	return status;
}
