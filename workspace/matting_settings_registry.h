// Registry of the open matting settings panels.
#pragma once

#include "workspace/workspace_layout.h"

#include <obs.h>

// Module unload: closes every open matting settings panel.
void closeAllMattingSettings();
// Opens or re-shows the standalone matting settings panel of a filter.
void openMattingSettings(obs_source_t *filter, obs_source_t *camera);
// Queues the closing of every standalone panel of a filter; any thread.
void closeMattingSettingsFor(obs_source_t *filter);
// The matting page for the workspace's Matting module; an empty Content
// (shown as unavailable) when refused.
WorkspaceLayout08::Content createEmbeddedMattingPage(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
