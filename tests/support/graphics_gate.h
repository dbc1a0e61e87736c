// Holds the host's graphics thread in a task until opened, so that graphics
// tasks queued meanwhile (settings writes, routing passes) wait behind it.
#pragma once

#include "tests/support/obs_harness.h"

#include <obs.h>

#include <future>

namespace testenv {

class GraphicsGate {
public:
	GraphicsGate()
	{
		obs_queue_task(
			OBS_TASK_GRAPHICS,
			[](void *param) {
				auto *gate = static_cast<GraphicsGate *>(param);
				gate->entered_.set_value();
				gate->opened_.get_future().wait();
			},
			this, false);
		entered_.get_future().wait();
	}
	GraphicsGate(const GraphicsGate &) = delete;
	GraphicsGate &operator=(const GraphicsGate &) = delete;
	~GraphicsGate() { open(); }

	void open()
	{
		if (isOpen_)
			return;
		isOpen_ = true;
		opened_.set_value();
		runGraphicsTask([] {}); // the gate's task has returned
	}

private:
	std::promise<void> entered_, opened_;
	bool isOpen_ = false;
};

} // namespace testenv
