// Pieces of the companion test modules of the end-to-end run: an input type
// that hands its settings to a handler on create and on every update (a
// scenario creates or updates such an input through obs-websocket to make the
// module act inside the host), a string of its settings, and a property
// button pressed as the host's property sheet presses it.
#pragma once

#include "core/host/obs_holders.h"

#include <obs.h>

#include <string>

namespace companion {

struct Input {
	const char *id;
	const char *name;
	void (*onSettings)(obs_data_t *settings);
};

// A string of the settings, empty where it is missing.
inline std::string text(obs_data_t *settings, const char *key)
{
	const char *value = obs_data_get_string(settings, key);
	return value ? value : "";
}

// `input` must outlive the module.
inline void registerInput(const Input *input)
{
	obs_source_info info{};
	info.id = input->id;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = 0;
	info.type_data = const_cast<Input *>(input);
	info.get_name = [](void *typeData) {
		return static_cast<const Input *>(typeData)->name;
	};
	info.create = [](obs_data_t *settings, obs_source_t *source) -> void * {
		auto *self = static_cast<const Input *>(obs_source_get_type_data(source));
		self->onSettings(settings);
		return const_cast<Input *>(self);
	};
	info.destroy = [](void *) {
	};
	info.update = [](void *data, obs_data_t *settings) {
		static_cast<const Input *>(data)->onSettings(settings);
	};
	obs_register_source(&info);
}

// Presses the button property `name` of target (UI thread): "pressed",
// "pressed (refresh)", "no such button" or, for a null target, "no such source".
inline const char *pressButton(obs_source_t *target, const char *name)
{
	if (!target)
		return "no such source";
	r417::PropertiesRef properties(obs_source_properties(target));
	obs_property_t *button = obs_properties_get(properties.get(), name);
	if (!button || obs_property_get_type(button) != OBS_PROPERTY_BUTTON)
		return "no such button";
	return obs_property_button_clicked(button, target) ? "pressed (refresh)" : "pressed";
}

// The composite camera's private matting filter (a new reference), or null.
inline obs_source_t *cameraFilter(obs_source_t *camera)
{
	proc_handler_t *procs = camera ? obs_source_get_proc_handler(camera) : nullptr;
	calldata_t data;
	calldata_init(&data);
	const bool ok = procs && proc_handler_call(procs, "orv08_sources", &data);
	auto *input = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "input")) : nullptr;
	auto *filter = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "filter")) : nullptr;
	calldata_free(&data);
	obs_source_release(input);
	return filter;
}

} // namespace companion
