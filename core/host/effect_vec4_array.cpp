/*
 * Uploads float4 values in whichever form the effect declares them: a lookup by the bare name
 * picks one block upload, and failing that a loop sets the indexed parameters one by one. The
 * block setter turns its byte size into a count and takes the same path.
 */
#include "core/host/effect_vec4_array.h"

#include <cstdio>

namespace r417 {
namespace {

gs_eparam_t *elementParam(gs_effect_t *effect, const char *name, size_t index)
{
	char key[96];
	std::snprintf(key, sizeof(key), "%s%zu", name, index);
	return gs_effect_get_param_by_name(effect, key);
}

} // namespace

bool effectHasVec4Array(gs_effect_t *effect, const char *name)
{
	if (!effect || !name)
		return false;
	return gs_effect_get_param_by_name(effect, name) || elementParam(effect, name, 0);
}

size_t effectSetVec4Array(gs_effect_t *effect, const char *name, const float *values, size_t count)
{
	if (!effect || !name || !values)
		return 0;
	if (gs_eparam_t *whole = gs_effect_get_param_by_name(effect, name)) {
		gs_effect_set_val(whole, values, count * 4 * sizeof(float));
		return count;
	}
	size_t set = 0;
	for (size_t i = 0; i < count; ++i) {
		gs_eparam_t *element = elementParam(effect, name, i);
		// A missing index is skipped without ending the loop, so later elements still get their
		// values.
		if (!element)
			continue;
		vec4 v;
		vec4_set(&v, values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]);
		gs_effect_set_vec4(element, &v);
		++set;
	}
	return set;
}

void effectSetVec4Block(gs_effect_t *effect, const char *name, const void *data, size_t size)
{
	// Integer division drops a partial last float4: 40 bytes set 2 elements.
	effectSetVec4Array(effect, name, static_cast<const float *>(data), size / (4 * sizeof(float)));
}

} // namespace r417
