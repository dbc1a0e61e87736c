// A test module whose unload runs a settings transaction on the source named
// "txn-unload-target", as editors may do while the host shuts down.
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()

MODULE_EXPORT bool obs_module_load(void)
{
	return true;
}

MODULE_EXPORT void obs_module_unload(void)
{
	r417::SourceRef target(obs_get_source_by_name("txn-unload-target"));
	if (!target) {
		blog(LOG_INFO, "[txn-probe] no target");
		return;
	}
	r417::DataRef patch(obs_data_create());
	obs_data_set_int(patch.get(), "from_unload", 7);
	r417::DataRef snapshot(source_settings_exchange(target.get(), patch.get(), true));
	blog(LOG_INFO, "[txn-probe] exchange returned from_unload=%lld",
	     snapshot ? (long long)obs_data_get_int(snapshot.get(), "from_unload") : -1LL);
}
