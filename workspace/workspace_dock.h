// The workspace dock in the host's main window.
#pragma once

#include <obs.h>

class WorkspaceLayout08;

// obs_module_post_load: installs the front-end event callback and creates the dock.
void workspace_register_frontend_events();
// Module unload and the host's exit events: removes the dock; idempotent. From
// another thread it waits until the UI thread has torn the dock down.
void workspace_shutdown();
// Opens the dock on a camera; false tells the caller to open its own window.
bool workspace_show_for_source(obs_source_t *camera, int module, int section);

// Follows the current scene now (the dock also does it on a 300 ms timer).
void workspace_sync();
// The dock's layout; null when there is no dock.
WorkspaceLayout08 *workspace_layout();
// Forgets all module-wide dock state, for a process that starts a new host
// after the old one shut down (tests). Call only after workspace_shutdown.
void workspace_reset_state();
