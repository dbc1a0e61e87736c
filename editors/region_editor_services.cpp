#include "editors/region_editor_services.h"

// The region editors are not built yet: nothing opens, nothing is open.
void closeRegionEditorsForSource(obs_source_t *) {}

void closeAllRegionEditors() {}

void openSettingsForPlateCapture(obs_source_t *) {}

void openSettingsSection(obs_source_t *, bool) {}
