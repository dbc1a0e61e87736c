/*
 * Captures a filter's focus matte: reads the texture back from the GPU and stores the frame in the
 * runtime's foregrounds map under the filter's uuid, for slots that follow this matte with auto
 * focus. The checks on age, demand and frame time come before the costly read-back. The holder
 * mutex stays locked for a whole capture and guards the shared read-back object, whose GPU
 * resources shutdown frees last.
 */
#include "depth/depth08_foreground.h"

#include "core/host/obs_compat.h"
#include "depth/depth08_readback.h"
#include "depth/depth08_runtime.h"
#include "depth/depth_services.h"

#include <atomic>
#include <vector>

namespace {

// Shared by every foreground capture; used under the holder mutex.
DepthReadback08 depth08_matte_readback;
std::atomic<uint64_t> g_readbacks{0};

bool wantsFrames(Slot &slot, const std::string &key)
{
	std::lock_guard<std::mutex> lock(slot.mutex);
	return slot.active && !slot.breath_only && slot.matte_uuid == key &&
	       slot.lens.value(QStringLiteral("auto_focus")).toBool(false);
}

} // namespace

uint64_t depth08_foreground_readbacks()
{
	return g_readbacks.load();
}

void captureFocusMatte(obs_source_t *filter, gs_texture_t *texture, uint32_t width, uint32_t height)
{
	if (!filter)
		return;
	std::lock_guard<std::mutex> holderLock(depth08_runtime_holder_mutex());
	std::shared_ptr<DepthRuntime08> rt = depth08_runtime_existing_locked();
	if (!rt)
		return;
	const std::string key = compat::sourceUuid(filter);
	if (key.empty())
		return;

	// The slots are copied as shared pointers so that wantsFrames can lock each slot's mutex after
	// rt->mutex is released; a slot removed meanwhile stays alive for this call.
	std::vector<std::shared_ptr<Slot>> slots;
	{
		std::lock_guard<std::mutex> lock(rt->mutex);
		auto it = rt->foregrounds.find(key);
		if (it != rt->foregrounds.end() &&
		    depth08_now_ms() - it->second.stamp < kDepth08ForegroundMinIntervalMs)
			return;
		slots.reserve(rt->slots.size());
		for (const auto &entry : rt->slots)
			slots.push_back(entry.second);
	}
	bool wanted = false;
	for (const std::shared_ptr<Slot> &slot : slots)
		if (slot && wantsFrames(*slot, key)) {
			wanted = true;
			break;
		}
	if (!wanted)
		return;

	obs_source_t *parent = obs_filter_get_parent(filter);
	const uint64_t frameTime = obs_get_video_frame_time();
	const std::string origin = parent ? compat::sourceUuid(parent) : key;
	{
		std::lock_guard<std::mutex> lock(rt->mutex);
		auto it = rt->foregrounds.find(key);
		// A frame time of 0 can't identify a video frame, so it never counts as already captured.
		if (it != rt->foregrounds.end() && frameTime != 0 && it->second.frame_time == frameTime &&
		    it->second.origin == origin)
			return;
	}

	DepthFrame08 frame = depth08_readback_rgba(depth08_matte_readback, texture, width, height);
	g_readbacks.fetch_add(1);
	if (frame.data.isEmpty())
		return;
	frame.frame_time = frameTime;
	frame.origin = origin;
	std::lock_guard<std::mutex> lock(rt->mutex);
	// Tested before the insert: with 5 other entries held, the map is emptied and ends with this
	// one frame.
	if (rt->foregrounds.size() > kDepth08ForegroundMaxEntries)
		rt->foregrounds.clear();
	rt->foregrounds[key] = std::move(frame);
}

void shutdownDepthRuntime()
{
	stopRoutingThread();
	std::shared_ptr<DepthRuntime08> rt = depth08_runtime_detach_for_shutdown();
	if (rt) {
		depth08_runtime_stop(*rt);
		// This lock ends with the block, before rt.reset() may destroy the mutex it holds.
		std::lock_guard<std::mutex> lock(rt->mutex);
		rt->jobs.clear();
		rt->slots.clear();
		rt->foregrounds.clear();
	}
	rt.reset();
	std::lock_guard<std::mutex> holderLock(depth08_runtime_holder_mutex());
	if (depth08_matte_readback.target || depth08_matte_readback.stage) {
		obs_enter_graphics();
		depth08_readback_release(depth08_matte_readback);
		obs_leave_graphics();
	}
}
