#include "core/host/properties_refresh.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace r417 {
namespace {

std::atomic<bool (*)()> g_probe{nullptr};

// Refreshes waiting for the UI thread, by token: the task carries only its
// token, so one that never runs (a host without a UI task handler, or a
// shutdown before the queue drains) leaves nothing behind once the module
// drops what is pending, and one that runs after that finds nothing.
std::mutex g_lock;
std::unordered_map<uint64_t, obs_weak_source_t *> g_pending;
uint64_t g_next_token = 1;

void runRefresh(void *param)
{
	const auto token = uint64_t(uintptr_t(param));
	obs_weak_source_t *weak = nullptr;
	{
		std::lock_guard<std::mutex> guard(g_lock);
		auto it = g_pending.find(token);
		if (it == g_pending.end())
			return;
		weak = it->second;
		g_pending.erase(it);
	}
	bool (*probe)() = g_probe.load();
	const bool visible = probe ? probe() : hostShowsVisibleWindow();
	if (visible) {
		if (obs_source_t *source = obs_weak_source_get_source(weak)) {
			obs_source_update_properties(source);
			obs_source_release(source);
		}
	}
	obs_weak_source_release(weak);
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
	uint64_t token = 0;
	{
		std::lock_guard<std::mutex> guard(g_lock);
		for (const auto &pending : g_pending)
			if (obs_weak_source_references_source(pending.second, source))
				return; // the waiting refresh shows the newest state
		token = g_next_token++;
		g_pending.emplace(token, obs_source_get_weak_source(source));
	}
	obs_queue_task(OBS_TASK_UI, runRefresh, reinterpret_cast<void *>(uintptr_t(token)), false);
}

size_t pendingPropertiesRefreshes()
{
	std::lock_guard<std::mutex> guard(g_lock);
	return g_pending.size();
}

void dropPendingPropertiesRefreshes()
{
	std::unordered_map<uint64_t, obs_weak_source_t *> pending;
	{
		std::lock_guard<std::mutex> guard(g_lock);
		pending.swap(g_pending);
	}
	for (const auto &entry : pending)
		obs_weak_source_release(entry.second);
}

} // namespace r417
