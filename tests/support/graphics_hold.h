// A hold on the host's graphics thread for tests that prove a caller never
// waits for it, and the wait that lets the tasks queued so far run.
#pragma once

#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testenv {

// Holds the graphics thread in its next frame (outside any task, so tasks can
// still be queued) from construction until release(); a caller that waited
// for a graphics task meanwhile would sit there until the hold gives up
// after 20 s, which release() reports as false.
class GraphicsHold {
public:
	GraphicsHold()
	{
		obs_add_main_render_callback(frame, this);
		std::unique_lock<std::mutex> guard(lock);
		changed.wait(guard, [this] { return entered; });
	}
	~GraphicsHold() { release(); }
	bool release()
	{
		{
			std::lock_guard<std::mutex> guard(lock);
			released = true;
			changed.notify_all();
		}
		obs_remove_main_render_callback(frame, this);
		return !gaveUp;
	}

private:
	static void frame(void *param, uint32_t, uint32_t)
	{
		auto *h = static_cast<GraphicsHold *>(param);
		std::unique_lock<std::mutex> guard(h->lock);
		if (h->entered)
			return;
		h->entered = true;
		h->changed.notify_all();
		h->gaveUp = !h->changed.wait_for(guard, std::chrono::seconds(20), [h] { return h->released; });
	}

	std::mutex lock;
	std::condition_variable changed;
	bool entered = false, released = false, gaveUp = false;
};

// Lets every graphics task queued so far run: a waited one queued after them.
inline void landQueuedTasks(obs_source_t *source)
{
	r417::DataRef none(source_settings_exchange(source, nullptr, true));
}

} // namespace testenv
