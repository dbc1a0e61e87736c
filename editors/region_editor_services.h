// What the filter core and the dock call in the region editors.
#pragma once

#include <obs.h>

// Asks every region editor bound to this source to close; does not wait.
void closeRegionEditorsForSource(obs_source_t *source);
// Module unload: deletes every open region editor.
void closeAllRegionEditors();
// Opens the matting settings at the capture section and toggles plate capture.
void openSettingsForPlateCapture(obs_source_t *filter);
// Opens the matting settings at the capture (picker) or safety-region section.
void openSettingsSection(obs_source_t *filter, bool picker);
