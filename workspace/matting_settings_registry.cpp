#include "workspace/matting_settings_registry.h"

void closeAllMattingSettings() {}
