#include "workspace/matting_settings_registry.h"

void closeAllMattingSettings() {}

void openMattingSettings(obs_source_t *, obs_source_t *) {}

void closeMattingSettingsFor(obs_source_t *) {}
