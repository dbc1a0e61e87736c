// Registry of the open matting settings panels.
#pragma once

#include "workspace/workspace_layout.h"

#include <obs.h>

// Module unload: closes every open matting settings panel.
void closeAllMattingSettings();
// The matting page for the workspace's Matting module; an empty Content
// (shown as unavailable) when refused.
WorkspaceLayout08::Content createEmbeddedMattingPage(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
