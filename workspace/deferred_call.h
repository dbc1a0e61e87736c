// Coalesces a stream of requests into at most one call per interval.
#pragma once

#include <QTimer>

#include <functional>

// UI thread only. The first schedule of a burst starts a single-shot timer;
// later ones only replace the pending callback; the latest runs once when the
// timer fires. Destroying the object drops a pending callback.
class DeferredCall {
public:
	explicit DeferredCall(int intervalMs);
	DeferredCall(const DeferredCall &) = delete;
	DeferredCall &operator=(const DeferredCall &) = delete;

	void schedule(std::function<void()> &&callback);
	void flush();
	void cancel();
	void onTimeout();

private:
	QTimer timer;
	std::function<void()> pending;
	bool armed = false;
};

// A DeferredCall with the editors' 33 ms interval; the caller owns it.
DeferredCall *makeDeferredCall();
