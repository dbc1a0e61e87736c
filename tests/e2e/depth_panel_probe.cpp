// A companion module for the end-to-end run: the input type
// "r417_e2e_depth_probe". On create and on every update it acts, on the UI
// thread, on the workspace's depth panel ("depth08Panel") as a user would:
// "click" clicks the visible button or tab with that text in the panel's
// window (the workspace's "添加背景" section, the "景深镜头" tab, a quick
// preset, "手动对焦"); "enable" (bool) clicks the enable switch when it is not
// in that state; "spin" with "value" types a value into that spin box and
// confirms it; "grab" saves a picture of the panel as the host draws it to
// that path; "watch" (ms) runs a 4 ms heartbeat that long and logs the
// longest gap of the UI thread's loop, with "drag" (a spin box's name) while
// it holds that row's slider and moves it every 30 ms, as a user drags it,
// releasing it at the end. It then logs the panel: whether it
// shows, its sources and status lines, the switch, whether its controls are
// enabled and the spin boxes.
#include "tests/e2e/companion_clicks.h"
#include "tests/e2e/companion_input.h"
#include "tests/e2e/companion_mouse.h"
#include "tests/e2e/companion_watch.h"

#include <obs-module.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string click, spin, grab, drag;
	double value = 0;
	int enable = -1;
	int watch = 0;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[depth-probe] %lld: %s", token, line.toUtf8().constData());
}

// The dock's depth panel (the matting settings window has none).
QWidget *panel()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("depth08Panel"))
			return widget;
	return nullptr;
}

// As a user clicks it: a button by click(), a tab by the mouse.
void clickText(const Act &act, QWidget *at)
{
	const QString wanted = QString::fromStdString(act.click);
	if (companion::clickButton(at->window(), wanted)) {
		log(act.token, QStringLiteral("clicked button %1").arg(wanted));
		return;
	}
	if (companion::clickTab(at->window(), wanted)) {
		log(act.token, QStringLiteral("clicked tab %1").arg(wanted));
		return;
	}
	log(act.token, QStringLiteral("nothing to click named %1").arg(wanted));
}

void report(const Act &act, QWidget *at)
{
	QString sources, status;
	for (QLabel *label : at->findChildren<QLabel *>()) {
		if (label->objectName() == QStringLiteral("depth08_status"))
			status = label->text();
		else if (label->property("muted").toBool() && sources.isEmpty())
			sources = label->text();
	}
	auto *enable = at->findChild<QCheckBox *>(QStringLiteral("depth08_enabled"));
	log(act.token, QStringLiteral("shown %1, enabled switch %2, controls %3")
			       .arg(at->isVisible() ? 1 : 0)
			       .arg(enable && enable->isChecked() ? 1 : 0)
			       .arg(enable && enable->isEnabled() ? 1 : 0));
	log(act.token, QStringLiteral("sources: %1").arg(sources.replace(QLatin1Char('\n'), QStringLiteral(" / "))));
	log(act.token, QStringLiteral("status: %1").arg(status));
	QStringList spins;
	for (QDoubleSpinBox *spin : at->findChildren<QDoubleSpinBox *>())
		spins << spin->objectName() + "=" + QString::number(spin->value());
	log(act.token, QStringLiteral("spins: %1").arg(spins.join(QLatin1Char(' '))));
}

using companion::handleAt;
using companion::mouse;

// A 4 ms heartbeat for act.watch ms, dragging act.drag's slider meanwhile;
// logs the longest gap, then "done".
void watch(const Act &act)
{
	const long long token = act.token;
	QSlider *slider = nullptr;
	if (QWidget *at = act.drag.empty() ? nullptr : panel())
		if (auto *spin = at->findChild<QDoubleSpinBox *>(QString::fromStdString(act.drag)))
			slider = spin->parentWidget()->findChild<QSlider *>();
	if (!act.drag.empty())
		log(token, QStringLiteral("drag %1").arg(slider ? 1 : 0));
	struct Drag {
		QTimer driver;
		QPointer<QSlider> slider;
		int moves = 0;
		QPoint at;
	};
	auto drag = std::make_shared<Drag>();
	if (slider) {
		drag->slider = slider;
		drag->at = handleAt(slider, double(slider->value() - slider->minimum()) /
						    std::max(1, slider->maximum() - slider->minimum()));
		mouse(slider, QEvent::MouseButtonPress, drag->at);
		Drag *raw = drag.get();
		raw->driver.setInterval(30);
		QObject::connect(&raw->driver, &QTimer::timeout, &raw->driver, [raw] {
			if (!raw->slider)
				return;
			++raw->moves;
			raw->at = handleAt(raw->slider, 0.2 + 0.6 * double(raw->moves % 20) / 20.0);
			mouse(raw->slider, QEvent::MouseMove, raw->at);
		});
		raw->driver.start();
	}
	companion::watchUiLoop(act.watch, [token, drag](qint64 elapsed, qint64 maxGap) {
		drag->driver.stop();
		if (drag->slider) {
			mouse(drag->slider, QEvent::MouseButtonRelease, drag->at);
			log(token, QStringLiteral("dragged %1 moves").arg(drag->moves));
		}
		log(token, QStringLiteral("watched %1 ms, longest loop gap %2 ms").arg(elapsed).arg(maxGap));
		log(token, QStringLiteral("done, panel %1").arg(panel() ? 1 : 0));
	});
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	if (act->watch > 0) {
		watch(*act);
		delete act;
		return;
	}
	QWidget *at = panel();
	if (at) {
		if (!act->click.empty())
			clickText(*act, at);
		auto *enable = at->findChild<QCheckBox *>(QStringLiteral("depth08_enabled"));
		if (enable && act->enable >= 0 && enable->isChecked() != (act->enable == 1)) {
			enable->click();
			log(act->token, QStringLiteral("switch clicked"));
		}
		if (!act->spin.empty()) {
			auto *spin = at->findChild<QDoubleSpinBox *>(QString::fromStdString(act->spin));
			if (spin) {
				spin->setValue(act->value); // typed and confirmed: keyboard tracking is off
				log(act->token, QStringLiteral("set %1").arg(spin->objectName()));
			}
		}
		if (!act->grab.empty())
			log(act->token, companion::grabAtSizeHint(at, QString::fromStdString(act->grab)));
		report(*act, at);
	}
	log(act->token, QStringLiteral("done, panel %1").arg(at ? 1 : 0));
	delete act;
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->click = text(settings, "click");
	act->spin = text(settings, "spin");
	act->value = obs_data_get_double(settings, "value");
	act->grab = text(settings, "grab");
	act->drag = text(settings, "drag");
	act->watch = int(obs_data_get_int(settings, "watch"));
	act->enable = obs_data_has_user_value(settings, "enable") ? (obs_data_get_bool(settings, "enable") ? 1 : 0)
								  : -1;
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_depth_probe", "r417 e2e depth probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
