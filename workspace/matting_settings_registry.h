// Registry of the open matting settings panels.
#pragma once

#include <obs.h>

// Module unload: closes every open matting settings panel.
void closeAllMattingSettings();
// Opens or re-shows the standalone matting settings panel of a filter.
void openMattingSettings(obs_source_t *filter, obs_source_t *camera);
// Queues the closing of every standalone panel of a filter; any thread.
void closeMattingSettingsFor(obs_source_t *filter);
