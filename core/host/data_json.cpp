#include "core/host/data_json.h"

#include "core/host/obs_holders.h"

namespace r417 {

std::string dataJson(obs_data_t *data)
{
	if (!data)
		return {};
	// obs_data_apply only reads `data` and copies its nested objects too, so
	// serializing the copy writes nothing of `data`.
	DataRef copy(obs_data_create());
	obs_data_apply(copy.get(), data);
	const char *json = obs_data_get_json(copy.get());
	return json ? json : "";
}

obs_data_t *dataCopy(obs_data_t *data)
{
	const std::string json = dataJson(data);
	obs_data_t *copy = json.empty() ? nullptr : obs_data_create_from_json(json.c_str());
	return copy ? copy : obs_data_create();
}

} // namespace r417
