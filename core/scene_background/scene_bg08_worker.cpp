#include "core/scene_background/scene_bg08_worker.h"

#include "core/host/gs_scoped.h"
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_context.h"
#include "core/scene_background/scene_bg08_keys.h"

#include <util/platform.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kMaxWidth = 640;

struct Worker {
	std::mutex lock; // guards everything below but `target`
	std::condition_variable wake;
	bool running = false;
	bool busy = false; // a job is pending or its render task has not finished
	std::thread thread;
	obs_source_t *pending = nullptr;   // the job waiting for the thread (one reference)
	obs_source_t *in_flight = nullptr; // the job whose render task is queued (one reference)
	uint64_t generation = 0;           // of the job in flight, handed to its render task
	bool has_target = false;
	gs_texrender_t *target = nullptr; // only touched inside the graphics context
	struct scene_bg08_worker_stats stats;
};

Worker g_worker;

// Ends a job that never drew (lock held); the caller releases the source.
void dropJob(Worker &w)
{
	w.busy = false;
	++w.stats.finished;
}

bool drawInto(gs_texrender_t *target, obs_source_t *source, uint32_t width, uint32_t height)
{
	uint32_t targetWidth = 0, targetHeight = 0;
	scene_bg08_prewarm_size(width, height, &targetWidth, &targetHeight);
	r417::gfx::ScopedSrgbOff srgb;
	r417::gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	gs_projection_push();
	gs_matrix_push();
	gs_matrix_identity();
	bool drawn = false;
	{
		r417::gfx::ScopedTarget scope(target, targetWidth, targetHeight, float(width), float(height));
		if (scope.ok()) {
			obs_source_video_render(source);
			drawn = true;
		}
	}
	gs_matrix_pop();
	gs_projection_pop();
	return drawn;
}

// Graphics task of one job; `param` is the job's generation. A task whose job
// was dropped at stop finds nothing to do.
void renderTask(void *param)
{
	Worker &w = g_worker;
	const uint64_t started = os_gettime_ns();
	obs_source_t *source = nullptr;
	{
		std::lock_guard<std::mutex> guard(w.lock);
		if (w.generation != uint64_t(reinterpret_cast<uintptr_t>(param)))
			return;
		source = std::exchange(w.in_flight, nullptr);
	}
	if (!source)
		return;
	bool drawn = false;
	const uint32_t width = obs_source_get_width(source);
	const uint32_t height = obs_source_get_height(source);
	if (!obs_source_removed(source) && width && height) {
		obs_enter_graphics();
		if (!w.target) {
			w.target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
			if (w.target) {
				std::lock_guard<std::mutex> guard(w.lock);
				w.has_target = true;
				++w.stats.targets_created;
			}
		}
		if (w.target)
			drawn = drawInto(w.target, source, width, height);
		obs_leave_graphics();
	}
	obs_source_release(source);
	std::lock_guard<std::mutex> guard(w.lock);
	++w.stats.finished;
	w.busy = false;
	if (drawn)
		++w.stats.rendered;
	w.stats.render_ns += os_gettime_ns() - started;
}

void threadMain()
{
	Worker &w = g_worker;
	std::unique_lock<std::mutex> lock(w.lock);
	for (;;) {
		if (!w.running)
			break;
		if (!w.pending) {
			w.wake.wait(lock);
			continue;
		}
		obs_source_t *job = std::exchange(w.pending, nullptr);
		if (!compat::graphicsTasksAvailable()) {
			// The host is stopping its graphics thread: the task would never run.
			dropJob(w);
			lock.unlock();
			obs_source_release(job);
			lock.lock();
			continue;
		}
		w.in_flight = job;
		const uint64_t generation = ++w.generation;
		lock.unlock();
		compat::queueGraphicsTask(renderTask, reinterpret_cast<void *>(uintptr_t(generation)));
		lock.lock();
	}
	obs_source_t *job = std::exchange(w.pending, nullptr);
	if (job)
		dropJob(w);
	lock.unlock();
	obs_source_release(job);
}

void destroyTarget(void *)
{
	Worker &w = g_worker;
	{
		std::lock_guard<std::mutex> guard(w.lock);
		if (!w.has_target)
			return;
	}
	obs_enter_graphics();
	gs_texrender_destroy(w.target);
	w.target = nullptr;
	obs_leave_graphics();
	std::lock_guard<std::mutex> guard(w.lock);
	w.has_target = false;
}

bool acceptedSource(obs_source_t *source)
{
	if (scene_bg08_source_kind(source) != SCENE_BG08_KIND_OTHER)
		return true;
	return obs_source_is_group(source) && !scene_bg08_private_string(source, scene_bg08::kCameraKey).empty();
}

} // namespace

void scene_bg08_prewarm_size(uint32_t width, uint32_t height, uint32_t *target_width, uint32_t *target_height)
{
	const uint32_t w = std::min(width, kMaxWidth);
	const uint32_t h = width ? uint32_t(double(w) * double(height) / double(width)) : 0;
	if (target_width)
		*target_width = w;
	if (target_height)
		*target_height = std::max<uint32_t>(h, 1);
}

void scene_bg08_worker_enable()
{
	std::lock_guard<std::mutex> guard(g_worker.lock);
	g_worker.running = true;
}

bool scene_bg08_prewarm_source(obs_source_t *source)
{
	if (!source || obs_source_removed(source) || compat::onGraphicsThread())
		return false;
	if (!acceptedSource(source) || !compat::graphicsTasksAvailable())
		return false;
	Worker &w = g_worker;
	std::unique_lock<std::mutex> lock(w.lock);
	if (!w.running)
		return false;
	++w.stats.posted;
	if (w.busy) {
		++w.stats.coalesced;
		return true;
	}
	obs_source_t *ref = obs_source_get_ref(source);
	if (!ref)
		return false;
	if (!w.thread.joinable()) {
		try {
			w.thread = std::thread(threadMain);
		} catch (...) {
			lock.unlock();
			obs_source_release(ref);
			return false;
		}
	}
	w.pending = ref;
	w.busy = true;
	++w.stats.queued;
	w.wake.notify_one();
	return true;
}

void scene_bg08_worker_stop()
{
	Worker &w = g_worker;
	std::thread thread;
	{
		std::lock_guard<std::mutex> guard(w.lock);
		w.running = false;
		w.wake.notify_all();
		thread = std::move(w.thread);
	}
	if (thread.joinable())
		thread.join();

	const bool available = compat::graphicsTasksAvailable();
	obs_source_t *orphan = nullptr;
	bool needed = false;
	{
		std::lock_guard<std::mutex> guard(w.lock);
		// At unload the host has stopped its graphics thread: a render task
		// still queued will never run, so its job ends here.
		if (!available && w.in_flight) {
			orphan = std::exchange(w.in_flight, nullptr);
			dropJob(w);
		}
		needed = w.busy || w.has_target;
	}
	obs_source_release(orphan);
	// Waits for a render still queued; in place when the graphics thread is gone.
	if (needed)
		compat::runGraphicsTaskWait(destroyTarget, nullptr);
}

struct scene_bg08_worker_stats scene_bg08_worker_stats()
{
	std::lock_guard<std::mutex> guard(g_worker.lock);
	return g_worker.stats;
}
