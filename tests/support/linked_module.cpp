#include "tests/support/linked_module.h"

#include "core/filter/matting_filter.h"
#include "core/module/module_state.h"

#include <obs-module.h>

#include <map>
#include <mutex>

namespace testenv {
namespace {

// Tests reach these from their own threads: one lock for the opened modules and
// the registration.
std::mutex g_mutex;

// Module objects of the running host by data folder (the host frees them at its shutdown).
std::map<std::string, obs_module_t *> g_opened;

obs_module_t *openFor(const std::string &dataDir)
{
	std::map<std::string, obs_module_t *> &opened = g_opened;
	auto it = opened.find(dataDir);
	if (it != opened.end())
		return it->second;
	obs_module_t *module = nullptr;
	if (obs_open_module(&module, R417_MODULE_SO, dataDir.c_str()) != MODULE_SUCCESS)
		module = nullptr;
	opened[dataDir] = module;
	return module;
}

} // namespace

void setLinkedDataDir(const std::string &dataDir)
{
	std::lock_guard<std::mutex> lock(g_mutex);
	r417::setModulePointer(openFor(dataDir.empty() ? std::string(R417_MODULE_DATA) : dataDir));
}

bool registerLinkedFilters()
{
	std::lock_guard<std::mutex> lock(g_mutex);
	if (obs_source_get_display_name(r417::kMattingFilterInfo.id))
		return true; // registered in this host
	obs_module_t *module = openFor(R417_MODULE_DATA);
	if (!module)
		return false;
	r417::setModulePointer(module);
	obs_register_source(&r417::kMattingFilterInfo);
	obs_register_source(&r417::kGradeOnlyFilterInfo);
	return true;
}

void forgetLinkedModules()
{
	std::lock_guard<std::mutex> lock(g_mutex);
	g_opened.clear();
	r417::setModulePointer(nullptr);
}

} // namespace testenv
