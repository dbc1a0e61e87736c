#include "core/host/data_json.h"

#include "core/host/obs_holders.h"

namespace r417 {

std::string dataJson(obs_data_t *data)
{
	if (!data)
		return {};
	DataRef copy(dataCopy(data));
	const char *json = obs_data_get_json(copy.get());
	return json ? json : "";
}

obs_data_t *dataCopy(obs_data_t *data)
{
	// obs_data_apply only reads `data`, takes its user values and copies its
	// nested objects and arrays, so the copy shares nothing with it.
	obs_data_t *copy = obs_data_create();
	obs_data_apply(copy, data);
	return copy;
}

} // namespace r417
