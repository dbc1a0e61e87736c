// A companion module for the end-to-end run: the input type
// "r417_e2e_switch_probe". On create and on every update it acts on the UI
// thread: "dock" ("show" or "hide") shows or hides the module's workspace dock
// ("orv-workspace-b08"); "watch" (ms) runs a 4 ms heartbeat that long and logs
// the longest gap of the UI thread's loop. It then logs whether the dock shows
// and how many module pages the workspace holds, then "done".
#include "tests/e2e/companion_input.h"
#include "tests/e2e/companion_watch.h"

#include <obs-module.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string dock;
	int watch = 0;
};

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[switch-probe] %lld: %s", token, line.toUtf8().constData());
}

QDockWidget *dock()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (auto *found = qobject_cast<QDockWidget *>(widget))
			if (found->objectName() == QStringLiteral("orv-workspace-b08"))
				return found;
	return nullptr;
}

void finish(long long token)
{
	QDockWidget *at = dock();
	int owners = 0;
	if (at)
		owners = int(at->findChildren<QWidget *>(QStringLiteral("workspaceModuleOwner08")).size());
	log(token, QStringLiteral("dock %1, shown %2, module pages %3")
			   .arg(at ? 1 : 0)
			   .arg(at && at->isVisible() ? 1 : 0)
			   .arg(owners));
	log(token, QStringLiteral("done"));
}

void watch(long long token, int span)
{
	companion::watchUiLoop(span, [token](qint64 elapsed, qint64 maxGap) {
		log(token, QStringLiteral("watched %1 ms, longest loop gap %2 ms").arg(elapsed).arg(maxGap));
		finish(token);
	});
}

void actNow(void *param)
{
	std::unique_ptr<Act> act(static_cast<Act *>(param));
	if (QDockWidget *at = dock()) {
		if (act->dock == "show") {
			at->show();
			at->raise();
		} else if (act->dock == "hide") {
			at->hide();
		}
	}
	if (act->watch > 0)
		watch(act->token, act->watch);
	else
		finish(act->token);
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->dock = companion::text(settings, "dock");
	act->watch = int(obs_data_get_int(settings, "watch"));
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_switch_probe", "r417 e2e switch probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
