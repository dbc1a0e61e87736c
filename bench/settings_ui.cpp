// UI-thread cost of the matting settings dialog's apply path with the real
// matting filter in headless libobs: a 1 s slider drag with a move every 5 ms,
// as the mouse delivers it. Every event the UI thread handles is timed; the
// applied edits are the rows' 33 ms deferred calls and the release (compare
// with the current settings, obs_source_update), the read-back is the 900 ms
// timer. The region editor beside the rows polls its frames on its own 33 ms
// timer: timed apart (poll columns), not counted as edits. Prints median and
// max per applied edit, the share of the drag second spent in the apply path
// (edits and moves), the UI thread's whole busy share (painting and polls
// included) and the poll's median and max. Usage: settings_ui [rounds]
#include "bench/widget_bench.h"
#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/qt_input.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/settings_panel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

enum class Kind { Other, Apply, Move, ReadBack, Poll };

// Times every event delivered at the outermost level of the UI thread.
class TimingApp : public QApplication {
public:
	using QApplication::QApplication;

	bool notify(QObject *receiver, QEvent *event) override
	{
		if (depth > 0 || !recording)
			return QApplication::notify(receiver, event);
		const Kind kind = classify(receiver, event);
		++depth;
		QElapsedTimer clock;
		clock.start();
		const bool result = QApplication::notify(receiver, event);
		const double us = double(clock.nsecsElapsed()) / 1000.0;
		--depth;
		switch (kind) {
		case Kind::Apply:
			apply.push_back(us);
			break;
		case Kind::Move:
			moves.push_back(us);
			break;
		case Kind::ReadBack:
			readBack.push_back(us);
			break;
		case Kind::Poll:
			polls.push_back(us);
			other += us;
			break;
		case Kind::Other:
			other += us;
			break;
		}
		return result;
	}

	QSlider *slider = nullptr;
	bool recording = false;
	std::vector<double> apply, moves, readBack, polls;
	double other = 0;

private:
	Kind classify(QObject *receiver, QEvent *event) const
	{
		if (event->type() == QEvent::Timer) {
			auto *timer = qobject_cast<QTimer *>(receiver);
			// The rows' deferred calls own parentless timers; the editor's
			// frame timer is its child.
			if (timer && timer->interval() == 33)
				return timer->parent() ? Kind::Poll : Kind::Apply;
			if (timer && timer->interval() == 900)
				return Kind::ReadBack;
		}
		if (receiver == slider) {
			if (event->type() == QEvent::MouseButtonRelease)
				return Kind::Apply;
			if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
				return Kind::Move;
		}
		return Kind::Other;
	}

	int depth = 0;
};

void wait(int ms)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms)
		QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

double maximum(const std::vector<double> &v)
{
	return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double sum(const std::vector<double> &v)
{
	double s = 0;
	for (double x : v)
		s += x;
	return s;
}

} // namespace

int main(int argc, char **argv)
{
	bench::offscreenUnlessSet();
	TimingApp app(argc, argv);
	testenv::Options options;
	options.loadModule = false;
	if (!testenv::start(options) || !testenv::registerLinkedFilters()) {
		std::fprintf(stderr, "libobs did not start\n");
		return 1;
	}
	int rounds = 5;
	if (argc > 1)
		rounds = std::max(1, std::atoi(argv[1]));
	{
		r417::SourceRef filter(obs_source_create(r417::kMattingFilterId, "bench filter", nullptr, nullptr));
		openMattingSettings(filter.get(), nullptr);
		wait(200);
		QWidget *dialog = nullptr;
		for (QWidget *w : QApplication::topLevelWidgets())
			if (w->objectName() == "mattingSettings08")
				dialog = w;
		auto *spin = dialog ? dialog->findChild<QDoubleSpinBox *>("similarity") : nullptr;
		QSlider *slider = spin ? spin->parentWidget()->findChild<QSlider *>() : nullptr;
		if (!slider) {
			std::fprintf(stderr, "no dialog\n");
			return 1;
		}
		app.slider = slider;

		std::vector<double> allApply, allPolls, shares;
		std::printf("%-6s %8s %10s %10s %10s %10s %9s %8s %10s %10s %10s\n", "round", "edits", "median_us",
			    "max_us", "move_med", "move_max", "share_%", "ui_%", "readback", "poll_med", "poll_max");
		for (int round = 0; round < rounds; ++round) {
			app.apply.clear();
			app.moves.clear();
			app.readBack.clear();
			app.polls.clear();
			app.other = 0;
			slider->setValue(round % 2 ? 900 : 100);
			wait(50);
			app.recording = true;
			QPoint at = testinput::handleCentre(slider);
			const int startX = at.x();
			const int direction = round % 2 ? -1 : 1;
			QElapsedTimer clock;
			clock.start();
			bench::sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
			for (int i = 1; i <= 200; ++i) {
				const qint64 due = qint64(i) * 5;
				while (clock.elapsed() < due)
					QApplication::processEvents(QEventLoop::AllEvents, 1);
				at.setX(startX + direction * (i * 120) / 200);
				bench::sendMouse(slider, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
			}
			bench::sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
			QApplication::processEvents();
			const double wallUs = double(clock.nsecsElapsed()) / 1000.0;
			wait(1000); // the save and a read-back
			app.recording = false;
			const double inPath = sum(app.apply) + sum(app.moves);
			const double share = 100.0 * inPath / wallUs;
			const double busy = 100.0 * (inPath + app.other) / wallUs;
			shares.push_back(share);
			allApply.insert(allApply.end(), app.apply.begin(), app.apply.end());
			std::printf("%-6d %8zu %10.1f %10.1f %10.1f %10.1f %9.2f %8.2f %10.1f %10.1f %10.1f\n", round,
				    app.apply.size(), median(app.apply), maximum(app.apply), median(app.moves),
				    maximum(app.moves), share, busy, median(app.readBack), median(app.polls),
				    maximum(app.polls));
			allPolls.insert(allPolls.end(), app.polls.begin(), app.polls.end());
		}
		std::printf("all    %8zu %10.1f %10.1f %10s %10s %9.2f %8s %10s %10.1f %10.1f"
			    "   (median share of the apply path)\n",
			    allApply.size(), median(allApply), maximum(allApply), "", "", median(shares), "", "",
			    median(allPolls), maximum(allPolls));
		deleteAllMattingSettings();
	}
	testenv::stop();
	return 0;
}
