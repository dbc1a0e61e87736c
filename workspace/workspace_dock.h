// The workspace dock in the host's main window.
#pragma once

#include "core/host/ui_calls.h"

#include <obs.h>

class WorkspaceLayout08;

// Follows the current scene now (the dock also does it on a 300 ms timer).
void workspace_sync();
// The dock's layout; null when there is no dock.
WorkspaceLayout08 *workspace_layout();
// Forgets all module-wide dock state, for a process that starts a new host
// after the old one shut down (tests). Call only after workspace_shutdown.
void workspace_reset_state();
