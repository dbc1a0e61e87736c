// The workspace dock in the host's main window.
#pragma once

#include <obs.h>

// obs_module_post_load: installs the front-end event callback and creates the dock.
void workspace_register_frontend_events();
// Module unload and the host's exit events: removes the dock; idempotent.
void workspace_shutdown();
// Opens the dock on a camera; false tells the caller to open its own window.
bool workspace_show_for_source(obs_source_t *camera, int module, int section);
