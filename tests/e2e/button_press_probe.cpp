// A companion module for the end-to-end run: the input type "r417_e2e_press",
// whose settings name a source ("source"), optionally one of its filters
// ("filter"), and a property button ("button"). On create and on every update
// it presses that button on the UI thread, as the host's property sheet does,
// and logs the outcome. A scenario creates or updates such an input through
// obs-websocket to press buttons that obs-websocket cannot reach (filters').
#include "core/host/obs_holders.h"
#include "tests/e2e/companion_input.h"

#include <obs-module.h>

#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Press {
	std::string source;
	std::string filter;
	std::string button;
};

using companion::text;

void pressNow(void *param)
{
	const Press *press = static_cast<Press *>(param);
	r417::SourceRef source(obs_get_source_by_name(press->source.c_str()));
	r417::SourceRef filter(source && !press->filter.empty()
				       ? obs_source_get_filter_by_name(source.get(), press->filter.c_str())
				       : nullptr);
	obs_source_t *target = press->filter.empty() ? source.get() : filter.get();
	const char *outcome = companion::pressButton(target, press->button.c_str());
	blog(LOG_INFO, "[press-probe] '%s' on '%s'%s%s: %s", press->button.c_str(), press->source.c_str(),
	     press->filter.empty() ? "" : " / ", press->filter.c_str(), outcome);
	delete press;
}

void queuePress(obs_data_t *settings)
{
	auto *press = new Press{text(settings, "source"), text(settings, "filter"), text(settings, "button")};
	if (press->button.empty()) {
		delete press;
		return;
	}
	obs_queue_task(OBS_TASK_UI, pressNow, press, false);
}

const companion::Input kInput{"r417_e2e_press", "r417 e2e press", queuePress};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
