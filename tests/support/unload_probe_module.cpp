// A test module whose unload issues a waited graphics task, as module code may
// do while the host shuts down.
#include "core/host/obs_compat.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()

MODULE_EXPORT bool obs_module_load(void)
{
	return true;
}

MODULE_EXPORT void obs_module_unload(void)
{
	blog(LOG_INFO, "[unload-probe] tasks available: %s", compat::graphicsTasksAvailable() ? "yes" : "no");
	bool ran = false;
	compat::runGraphicsTaskWait([](void *param) { *static_cast<bool *>(param) = true; }, &ran);
	blog(LOG_INFO, "[unload-probe] waited task %s", ran ? "ran" : "did not run");
}
