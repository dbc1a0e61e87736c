/*
 * Holds the module pointer and locale lookup that the host's calls set and the text functions
 * read; the pointer must be set before a locale is loaded, because loading passes it on.
 */
#include "core/module/module_state.h"

#include <util/text-lookup.h>

namespace {
obs_module_t *g_module = nullptr;
lookup_t *g_lookup = nullptr;
} // namespace

// The two module-internal lookups every room uses (declared by obs-module.h).
extern "C" obs_module_t *obs_current_module(void)
{
	return g_module;
}

extern "C" const char *obs_module_text(const char *key)
{
	// Falls back to the key itself: without a lookup, "Filter.Name" is shown as "Filter.Name". A
	// null key comes back as null.
	const char *out = key;
	if (g_lookup && key)
		text_lookup_getstr(g_lookup, key, &out);
	return out;
}

namespace r417 {

void setModulePointer(obs_module_t *module)
{
	g_module = module;
}

void setLocale(const char *locale)
{
	if (g_lookup)
		text_lookup_destroy(g_lookup);
	g_lookup = obs_module_load_locale(g_module, kDefaultLocale, locale);
}

void freeLocale()
{
	if (g_lookup)
		text_lookup_destroy(g_lookup);
	// Cleared so that a second call does not destroy the lookup twice.
	g_lookup = nullptr;
}

bool getString(const char *key, const char **out)
{
	return g_lookup && key && out && text_lookup_getstr(g_lookup, key, out);
}

bool localeLoaded()
{
	return g_lookup != nullptr;
}

} // namespace r417
