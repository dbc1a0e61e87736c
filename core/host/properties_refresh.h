// Asks the host to refresh a source's property sheet, from any thread, but
// only while the host shows a window. The window check runs on the UI thread
// (inside the queued task), never on the thread that asks.
#pragma once

#include <obs.h>

#include <cstddef>

namespace r417 {

// Queues the refresh on the host's UI task queue without waiting; while one
// for the same source waits, nothing more is queued.
void queuePropertiesRefresh(obs_source_t *source);

// Refreshes queued and not yet run.
size_t pendingPropertiesRefreshes();
// Module unload: lets go of the refreshes that never ran (a host without a UI
// task handler runs none).
void dropPendingPropertiesRefreshes();

// UI thread: whether this process shows at least one visible top-level window.
bool hostShowsVisibleWindow();

// Tests replace the window check; null restores the real one.
void setVisibleWindowProbe(bool (*probe)());

} // namespace r417
