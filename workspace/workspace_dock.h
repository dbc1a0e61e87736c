// The workspace dock in the host's main window.
#pragma once

#include "core/host/ui_calls.h"

#include <obs.h>

class WorkspaceLayout08;

// Follows the current scene (the dock also does it on a 300 ms timer): asks
// for a scan of its cameras, which lands between renders, and takes in one
// that landed.
void workspace_sync();
// Takes in the scan a sync asked for once it has landed (the dock does it on
// a short timer after each sync); false while none has, or when it was of a
// scene no longer followed (a scan of the current one is asked for).
bool workspace_sync_take();
// The dock's layout; null when there is no dock.
WorkspaceLayout08 *workspace_layout();
// Forgets all module-wide dock state, for a process that starts a new host
// after the old one shut down (tests). Call only after workspace_shutdown.
void workspace_reset_state();
