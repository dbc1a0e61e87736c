// The doors to the matting settings panel: open, re-show, retarget and close
// the standalone dialogs (one per matting filter), and the workspace's
// embedded Matting pages.
#pragma once

#include "core/host/ui_calls.h"
#include "workspace/workspace_layout.h"

#include <obs.h>

#include <mutex>

class SettingsPanel;

// UI thread. Opens at the background-capture section; startCapture toggles the
// clean-plate capture of the region editor beside it.
void openMattingSettingsAtCapture(obs_source_t *filter, bool startCapture);
// UI thread. Opens at the safety-region section.
void openMattingSettingsAtSafety(obs_source_t *filter);
// The UI-thread half of closeAllMattingSettings.
void deleteAllMattingSettings();
// UI thread. The Matting pages for the workspace; an empty Content (shown as
// unavailable) when refused.
WorkspaceLayout08::Content createEmbeddedMattingPage(obs_source_t *filter, obs_source_t *camera, QWidget *parent);

// For panels: the registry's lock, and their removal from it (under the lock).
std::recursive_mutex &mattingSettingsLock();
void forgetMattingSettingsPanel(SettingsPanel *panel);
// Lets a process that starts a new host after closeAllMattingSettings open
// panels again (tests). UI thread, with no panel open.
void mattingSettingsResetState();
