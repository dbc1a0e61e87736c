// The UI loop's longest gap, measured by the companion test modules with a
// 4 ms heartbeat on the host's UI thread.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace companion {

// Beats every 4 ms for spanMs, then calls done(elapsed ms, longest gap ms)
// once on the UI thread.
inline void watchUiLoop(int spanMs, std::function<void(qint64, qint64)> done)
{
	struct Watch {
		QTimer heartbeat;
		QElapsedTimer clock, beat;
		qint64 maxGap = 0;
		std::function<void(qint64, qint64)> done;
	};
	auto state = std::make_shared<Watch>();
	Watch *raw = state.get();
	raw->done = std::move(done);
	raw->clock.start();
	raw->beat.start();
	raw->heartbeat.setTimerType(Qt::PreciseTimer);
	raw->heartbeat.setInterval(4);
	QObject::connect(&raw->heartbeat, &QTimer::timeout, &raw->heartbeat, [state, spanMs]() mutable {
		if (!state)
			return;
		state->maxGap = std::max(state->maxGap, state->beat.restart());
		if (state->clock.elapsed() < spanMs)
			return;
		state->heartbeat.stop();
		state->done(state->clock.elapsed(), state->maxGap);
		QTimer::singleShot(0, [keep = std::move(state)] {});
	});
	raw->heartbeat.start();
}

} // namespace companion
