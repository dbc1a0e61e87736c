#include "core/host/properties_refresh.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <atomic>

namespace r417 {
namespace {

std::atomic<bool (*)()> g_probe{nullptr};

struct RefreshTask {
	obs_weak_source_t *weak;
};

void runRefresh(void *param)
{
	auto *task = static_cast<RefreshTask *>(param);
	bool (*probe)() = g_probe.load();
	const bool visible = probe ? probe() : hostShowsVisibleWindow();
	if (visible) {
		if (obs_source_t *source = obs_weak_source_get_source(task->weak)) {
			obs_source_update_properties(source);
			obs_source_release(source);
		}
	}
	obs_weak_source_release(task->weak);
	bfree(task);
}

} // namespace

bool hostShowsVisibleWindow()
{
	auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
	if (!app || QThread::currentThread() != app->thread())
		return false;
	for (QWindow *window : QGuiApplication::topLevelWindows())
		if (window && window->isVisible())
			return true;
	return false;
}

void setVisibleWindowProbe(bool (*probe)())
{
	g_probe.store(probe);
}

void queuePropertiesRefresh(obs_source_t *source)
{
	if (!source)
		return;
	auto *task = static_cast<RefreshTask *>(bzalloc(sizeof(RefreshTask)));
	task->weak = obs_source_get_weak_source(source);
	obs_queue_task(OBS_TASK_UI, runRefresh, task, false);
}

} // namespace r417
