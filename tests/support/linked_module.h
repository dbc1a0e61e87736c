// For tests that call module code directly (accessors, composition): the
// filter types registered from the code linked into the test, with the module's
// data folder reachable through a module object of the built module file
// (opened, not initialised).
#pragma once

#include <obs.h>

#include <string>

namespace testenv {

// Registers the two filter types once per host start; false when the module
// file cannot be opened.
bool registerLinkedFilters();
// Drops the module objects of a host that is shutting down (the harness's stop).
void forgetLinkedModules();
// Points the linked code's data-file lookup at `dataDir` (empty: the module's data).
void setLinkedDataDir(const std::string &dataDir);

} // namespace testenv
