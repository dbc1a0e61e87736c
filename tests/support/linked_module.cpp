#include "tests/support/linked_module.h"

#include "core/filter/matting_filter.h"
#include "core/module/module_state.h"

#include <obs-module.h>

#include <map>

namespace testenv {
namespace {

obs_module_t *openFor(const std::string &dataDir)
{
	static std::map<std::string, obs_module_t *> opened;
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
	r417::setModulePointer(openFor(dataDir.empty() ? std::string(R417_MODULE_DATA) : dataDir));
}

bool registerLinkedFilters()
{
	static bool done = false;
	static bool ok = false;
	if (done)
		return ok;
	done = true;
	obs_module_t *module = openFor(R417_MODULE_DATA);
	if (!module)
		return false;
	r417::setModulePointer(module);
	obs_register_source(&r417::kMattingFilterInfo);
	obs_register_source(&r417::kGradeOnlyFilterInfo);
	ok = true;
	return ok;
}

} // namespace testenv
