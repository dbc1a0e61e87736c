// A companion module for the end-to-end run: the input type "r417_e2e_press",
// whose settings name a source ("source"), optionally one of its filters
// ("filter"), and a property button ("button"). On create and on every update
// it presses that button on the UI thread, as the host's property sheet does,
// and logs the outcome. A scenario creates or updates such an input through
// obs-websocket to press buttons that obs-websocket cannot reach (filters').
#include "core/host/obs_holders.h"

#include <obs-module.h>

#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Press {
	std::string source;
	std::string filter;
	std::string button;
};

std::string text(obs_data_t *settings, const char *key)
{
	const char *value = obs_data_get_string(settings, key);
	return value ? value : "";
}

void pressNow(void *param)
{
	const Press *press = static_cast<Press *>(param);
	r417::SourceRef source(obs_get_source_by_name(press->source.c_str()));
	r417::SourceRef filter(source && !press->filter.empty()
				       ? obs_source_get_filter_by_name(source.get(), press->filter.c_str())
				       : nullptr);
	obs_source_t *target = press->filter.empty() ? source.get() : filter.get();
	const char *outcome = "no such source";
	if (target) {
		r417::PropertiesRef properties(obs_source_properties(target));
		obs_property_t *button = obs_properties_get(properties.get(), press->button.c_str());
		if (button && obs_property_get_type(button) == OBS_PROPERTY_BUTTON) {
			const bool refresh = obs_property_button_clicked(button, target);
			outcome = refresh ? "pressed (refresh)" : "pressed";
		} else {
			outcome = "no such button";
		}
	}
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

void *create(obs_data_t *settings, obs_source_t *)
{
	queuePress(settings);
	return reinterpret_cast<void *>(1);
}

obs_source_info makeInfo()
{
	obs_source_info info{};
	info.id = "r417_e2e_press";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = 0;
	info.get_name = [](void *) { return "r417 e2e press"; };
	info.create = create;
	info.destroy = [](void *) {};
	info.update = [](void *, obs_data_t *settings) { queuePress(settings); };
	return info;
}

const obs_source_info kInfo = makeInfo();

} // namespace

bool obs_module_load()
{
	obs_register_source(&kInfo);
	return true;
}
