/*
 * Runs the latest scheduled callback once per burst; armed tells onTimeout and flush whether a
 * call is still due.
 */
#include "workspace/deferred_call.h"

#include <utility>

DeferredCall::DeferredCall(int intervalMs)
{
	timer.setTimerType(Qt::PreciseTimer);
	timer.setSingleShot(true);
	timer.setInterval(intervalMs);
	QObject::connect(
		&timer, &QTimer::timeout, &timer, [this] { onTimeout(); }, Qt::DirectConnection);
}

void DeferredCall::schedule(std::function<void()> &&callback)
{
	if (!callback)
		return;
	pending = std::move(callback);
	const bool wasArmed = armed;
	armed = true;
	// Not restarted while armed, so a steady stream cannot postpone the call: at 33 ms, requests
	// at 0, 10 and 20 run once at about 33.
	if (!wasArmed)
		timer.start();
}

void DeferredCall::onTimeout()
{
	if (!armed)
		return;
	armed = false;
	// Moved out and disarmed first, so that the callback may call schedule again and start a new
	// interval.
	std::function<void()> run = std::move(pending);
	pending = nullptr;
	run();
}

void DeferredCall::flush()
{
	timer.stop();
	if (!armed)
		return;
	armed = false;
	std::function<void()> run = std::move(pending);
	pending = nullptr;
	run();
}

void DeferredCall::cancel()
{
	timer.stop();
	armed = false;
	pending = nullptr;
}

DeferredCall *makeDeferredCall()
{
	return new DeferredCall(33);
}
