// The nine exports through which the host drives the module. Each one is a thin
// C shim over module code that does not throw.
#include "core/module/module_lifecycle.h"
#include "core/module/module_state.h"

#include <obs-module.h>

MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module)
{
	r417::setModulePointer(module);
}

MODULE_EXPORT uint32_t obs_module_ver(void)
{
	return LIBOBS_API_VER;
}

MODULE_EXPORT const char *obs_module_description(void)
{
	return "Isolated direct-source four-stage R417 candidate with SDR color contract, preview picker, and per-filter Clean Plate";
}

MODULE_EXPORT void obs_module_set_locale(const char *locale)
{
	r417::setLocale(locale);
}

MODULE_EXPORT void obs_module_free_locale(void)
{
	r417::freeLocale();
}

MODULE_EXPORT bool obs_module_get_string(const char *key, const char **out)
{
	return r417::getString(key, out);
}

MODULE_EXPORT bool obs_module_load(void)
{
	return r417::moduleLoad();
}

MODULE_EXPORT void obs_module_post_load(void)
{
	r417::modulePostLoad();
}

MODULE_EXPORT void obs_module_unload(void)
{
	r417::moduleUnload();
}
