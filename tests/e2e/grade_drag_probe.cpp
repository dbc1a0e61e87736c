// A companion module for the end-to-end run: the input type
// "r417_e2e_grade_drag_probe". On create and on every update it acts, on the
// UI thread, on a grade editor's parameter slider as a user's mouse does:
// "where" picks the editor ("window": the standalone window "Orvane摄像头 ·
// 调色", "dock": the workspace's 调色 pages); "press" with "source" (and
// "filter") first presses that property button; "mouse" is "down" (a press on
// the handle of slider "slider"), "move" (to fraction "at" of its groove) or
// "up"; "storm" (ms) moves the held handle every 2 ms for that long between
// fractions 0.1 and 0.9 and ends at "at", then releases it. While a storm runs
// a 4 ms timer measures the longest gap of the UI thread's event loop. It then
// logs the slider's value, the editor's status line and how many editors live.
#include "tests/e2e/companion_input.h"
#include "tests/e2e/companion_mouse.h"

#include <obs-module.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

OBS_DECLARE_MODULE()

namespace {

const char *kWindowTitle = "Orvane摄像头 · 调色";

struct Act {
	long long token = 0;
	std::string where, press, source, filter, mouse, dock, click, file;
	int slider = 2;
	double at = 0.5;
	int storm = 0;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[grade-drag-probe] %lld: %s", token, line.toUtf8().constData());
}

bool inWindow(const QWidget *widget)
{
	return widget->window()->windowTitle() == QString::fromUtf8(kWindowTitle);
}

// "window" (the grade window), "dialog" (the matting settings dialog) or "dock".
bool inPlace(const QWidget *widget, const std::string &where)
{
	const QString title = widget->window()->windowTitle();
	const std::string place = title == QString::fromUtf8(kWindowTitle) ? "window"
				  : title == QStringLiteral("抠像设置")    ? "dialog"
									   : "dock";
	return place == where;
}

QSlider *findSlider(const std::string &where, int index)
{
	const QString name = QStringLiteral("gradeSlider%1").arg(index);
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == name && widget->isVisible() && inWindow(widget) == (where == "window"))
			return qobject_cast<QSlider *>(widget);
	return nullptr;
}

QList<QDockWidget *> findDocks()
{
	QList<QDockWidget *> docks;
	for (QWidget *widget : QApplication::allWidgets())
		if (auto *dock = qobject_cast<QDockWidget *>(widget);
		    dock && dock->windowTitle() == QStringLiteral("Orvane摄像头"))
			docks.append(dock);
	return docks;
}

using companion::handleAt;
using companion::mouse;

// The standalone window's status line: the one label that is the window's own child.
QString statusText()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("gradeEditorQt08") && widget->isWindow() &&
		    widget->isVisible())
			for (QLabel *label : widget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
				return label->text();
	return QString();
}

// Chooses `file` in the file dialog a click opened and confirms it, as a user does.
void chooseFile(const Act &act)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
			log(act.token, QStringLiteral("file dialog '%1'").arg(dialog->windowTitle()));
			dialog->selectFile(QString::fromStdString(act.file));
			static_cast<QDialog *>(dialog)->accept();
			return;
		}
	log(act.token, QStringLiteral("no file dialog"));
}

void report(const Act &act)
{
	int editors = 0, windows = 0;
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("gradeEditorQt08")) {
			++editors;
			windows += widget->isWindow() && widget->isVisible();
		}
	QSlider *slider = findSlider(act.where, act.slider);
	log(act.token, QStringLiteral("editors %1, windows %2, slider %3 value %4, down %5, status '%6'")
			       .arg(editors)
			       .arg(windows)
			       .arg(slider ? 1 : 0)
			       .arg(slider ? slider->value() : -1)
			       .arg(slider && slider->isSliderDown() ? 1 : 0)
			       .arg(statusText()));
	log(act.token, QStringLiteral("done"));
}

// Moves the held handle every 2 ms; a 4 ms heartbeat measures the loop's longest gap.
void storm(const Act &act, QSlider *slider)
{
	struct Storm {
		QTimer driver, heartbeat;
		QElapsedTimer clock, beat;
		qint64 maxGap = 0;
		int moves = 0;
	};
	auto state = std::make_shared<Storm>();
	state->clock.start();
	state->beat.start();
	state->heartbeat.setTimerType(Qt::PreciseTimer);
	state->heartbeat.setInterval(4);
	Storm *raw = state.get();
	QObject::connect(&raw->heartbeat, &QTimer::timeout, &raw->heartbeat,
			 [raw] { raw->maxGap = std::max(raw->maxGap, raw->beat.restart()); });
	raw->driver.setTimerType(Qt::PreciseTimer);
	raw->driver.setInterval(2);
	const QPointer<QSlider> target(slider);
	const Act copy = act;
	// The connection holds the state; it ends with the storm.
	QObject::connect(&raw->driver, &QTimer::timeout, &raw->driver, [state, target, copy]() mutable {
		if (!state)
			return;
		Storm &s = *state;
		const bool over = s.clock.elapsed() >= copy.storm || !target;
		if (target) {
			const double f = over ? copy.at : 0.1 + 0.8 * double((s.moves * 37) % 101) / 100.0;
			mouse(target, QEvent::MouseMove, handleAt(target, f));
			if (over)
				mouse(target, QEvent::MouseButtonRelease, handleAt(target, f));
		}
		++s.moves;
		if (!over)
			return;
		s.driver.stop();
		s.heartbeat.stop();
		log(copy.token, QStringLiteral("storm %1 moves in %2 ms, longest loop gap %3 ms, slider %4")
					.arg(s.moves)
					.arg(s.clock.elapsed())
					.arg(s.maxGap)
					.arg(target ? 1 : 0));
		report(copy);
		// Deleted once this call has returned.
		QTimer::singleShot(0, [keep = std::move(state)] {});
	});
	raw->heartbeat.start();
	raw->driver.start();
}

// Clicks the visible, enabled button with this text in the editor's place.
bool clickButton(const Act &act)
{
	const QString wanted = QString::fromStdString(act.click);
	for (QWidget *widget : QApplication::allWidgets())
		if (auto *button = qobject_cast<QPushButton *>(widget); button && button->text() == wanted &&
									button->isVisible() && button->isEnabled() &&
									inPlace(button, act.where)) {
			button->click();
			return true;
		}
	return false;
}

// The workspace dock floated, docked, closed or shown again, as its title bar's buttons do.
void dockAction(const Act &act)
{
	for (QDockWidget *dock : findDocks()) {
		if (act.dock == "float")
			dock->setFloating(true);
		else if (act.dock == "dock")
			dock->setFloating(false);
		else if (act.dock == "close")
			dock->close();
		else if (act.dock == "show")
			dock->show();
		log(act.token, QStringLiteral("dock %1: floating %2, visible %3")
				       .arg(QString::fromStdString(act.dock))
				       .arg(dock->isFloating() ? 1 : 0)
				       .arg(dock->isVisible() ? 1 : 0));
	}
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	if (!act->press.empty()) {
		r417::SourceRef source(obs_get_source_by_name(act->source.c_str()));
		r417::SourceRef filter(source && !act->filter.empty()
					       ? obs_source_get_filter_by_name(source.get(), act->filter.c_str())
					       : nullptr);
		const char *outcome =
			companion::pressButton(act->filter.empty() ? source.get() : filter.get(), act->press.c_str());
		log(act->token, QStringLiteral("press %1: %2").arg(QString::fromStdString(act->press), outcome));
	}
	if (!act->dock.empty())
		dockAction(*act);
	if (!act->click.empty())
		log(act->token, QStringLiteral("click %1: %2")
					.arg(QString::fromStdString(act->click))
					.arg(clickButton(*act) ? 1 : 0));
	if (!act->file.empty())
		chooseFile(*act);
	QSlider *slider = findSlider(act->where, act->slider);
	if (slider && act->mouse == "down")
		mouse(slider, QEvent::MouseButtonPress, handleAt(slider, double(slider->value()) / slider->maximum()));
	else if (slider && act->mouse == "move")
		mouse(slider, QEvent::MouseMove, handleAt(slider, act->at));
	else if (slider && act->mouse == "up")
		mouse(slider, QEvent::MouseButtonRelease, handleAt(slider, act->at));
	if (slider && act->storm > 0) {
		mouse(slider, QEvent::MouseButtonPress, handleAt(slider, double(slider->value()) / slider->maximum()));
		storm(*act, slider);
	} else {
		report(*act);
	}
	delete act;
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->where = text(settings, "where");
	act->press = text(settings, "press");
	act->source = text(settings, "source");
	act->filter = text(settings, "filter");
	act->mouse = text(settings, "mouse");
	act->dock = text(settings, "dock");
	act->click = text(settings, "click");
	act->file = text(settings, "file");
	if (obs_data_has_user_value(settings, "slider"))
		act->slider = int(obs_data_get_int(settings, "slider"));
	if (obs_data_has_user_value(settings, "at"))
		act->at = obs_data_get_double(settings, "at");
	act->storm = int(obs_data_get_int(settings, "storm"));
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_grade_drag_probe", "r417 e2e grade drag probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
