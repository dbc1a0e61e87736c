// A composition grade is a lookup-table worker of its own.
#include "core/composition/composition08_lut.h"

#include "core/grade/grade08_lut_worker.h"

#include <new>

namespace r417 {

// Gives each grade a handle that owns one worker from creation to destruction, so a handle that
// exists has a worker.
struct composition08_lut {
	grade08_lut_worker *worker = nullptr;
};

composition08_lut *composition08_lut_create()
{
	grade08_lut_worker *worker = grade08_lut_worker_create();
	if (!worker)
		return nullptr;
	composition08_lut *lut = new (std::nothrow) composition08_lut;
	if (!lut) {
		// No handle owns the worker yet, so it would leak here.
		grade08_lut_worker_destroy(worker);
		return nullptr;
	}
	lut->worker = worker;
	return lut;
}

void composition08_lut_destroy(composition08_lut *lut)
{
	if (!lut)
		return;
	grade08_lut_worker_destroy(lut->worker);
	delete lut;
}

void composition08_lut_update(composition08_lut *lut, obs_data_t *grade_settings)
{
	if (lut)
		grade08_lut_worker_update(lut->worker, grade_settings);
}

void composition08_lut_bind(composition08_lut *lut, gs_effect_t *effect)
{
	// Called for a null handle too, so the effect does not keep the previous draw's grade.
	grade08_lut_bind(lut ? lut->worker : nullptr, effect);
}

} // namespace r417
