// Module-wide host state: the module object and the locale lookup.
#pragma once

#include <obs-module.h>

namespace r417 {

// The module object handed over by obs_module_set_pointer.
void setModulePointer(obs_module_t *module);

// Replaces the locale lookup with the one for `locale` (default "zh-CN").
void setLocale(const char *locale);
// Destroys the locale lookup; harmless when none is loaded.
void freeLocale();
// True and the text in *out when the lookup holds `key`; *out untouched otherwise.
bool getString(const char *key, const char **out);
// True while a locale lookup is loaded.
bool localeLoaded();

constexpr const char *kDefaultLocale = "zh-CN";
constexpr const char *kVersion = R417_VERSION;

} // namespace r417
