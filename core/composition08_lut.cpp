// Until the lookup-table worker is linked in, a composition grade binds as
// inactive (identity).
#include "core/composition08_lut.h"

#include <new>

namespace r417 {

struct composition08_lut {
	int unused = 0;
};

composition08_lut *composition08_lut_create()
{
	return new (std::nothrow) composition08_lut;
}

void composition08_lut_destroy(composition08_lut *lut)
{
	delete lut;
}

void composition08_lut_update(composition08_lut *, obs_data_t *) {}

void composition08_lut_bind(composition08_lut *, gs_effect_t *effect)
{
	if (gs_eparam_t *active = gs_effect_get_param_by_name(effect, "grade08_active"))
		gs_effect_set_bool(active, false);
	if (gs_eparam_t *table = gs_effect_get_param_by_name(effect, "grade08_lut"))
		gs_effect_set_texture(table, nullptr);
}

} // namespace r417
