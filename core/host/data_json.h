// Settings objects as JSON text without writing to them. obs_data_get_json
// keeps its text in the object it serializes (freeing the text it kept
// before), so two threads serializing one object race: a source's settings
// are read by the host's UI, obs-websocket and this module's graphics tasks.
// These helpers serialize a private copy instead.
#pragma once

#include <obs.h>

#include <string>

namespace r417 {

// The user values of `data` as the host writes them (obs_data_get_json's text);
// empty for null.
std::string dataJson(obs_data_t *data);

// A new object with the user values of `data`, sharing nothing with it; an
// empty object for null. The caller releases it.
obs_data_t *dataCopy(obs_data_t *data);

} // namespace r417
