// The calls core makes into the UI rooms: opening and closing the editors, the
// settings panels and the dock, and the depth feed. Implemented by editors/,
// grade/, workspace/ and depth/; no Qt type crosses here, so graphics-thread
// code can include it.
#pragma once

#include <obs.h>

// ---- Region editors (editors/) ---------------------------------------------------
// Any thread. Asks every standalone region editor of this filter to close
// (queued onto the UI thread); does not wait. Embedded editors are left alone.
void closeRegionEditorsForSource(obs_source_t *source);
// Any thread. Stops the registry for good and deletes every standalone editor;
// from another thread it waits until the UI thread has done so.
void closeAllRegionEditors();
// Opens the matting settings at the capture section and toggles plate capture.
void openSettingsForPlateCapture(obs_source_t *filter);
// Opens the matting settings at the capture (picker) or safety-region section.
void openSettingsSection(obs_source_t *filter, bool picker);

// ---- Grade editor (grade/) -------------------------------------------------------
// Shows the standalone grade editor for a filter; false when refused.
bool openGradeEditor(obs_source_t *filter, obs_source_t *camera);
bool openGradeEditorForFilter(obs_source_t *filter);
// A filter or camera is going away: the editor editing it lets go of it.
void closeGradeEditorForSource(obs_source_t *source);
// Module unload: ends every grade editor.
void closeAllGradeEditors();

// ---- Matting settings panels (workspace/) ----------------------------------------
// UI thread. Opens or re-shows the standalone panel of a filter; a camera
// given retargets an open panel, null keeps the one it has.
void openMattingSettings(obs_source_t *filter, obs_source_t *camera);
void openMattingSettingsFor(obs_source_t *filter);
// Any thread: queues the closing of every standalone panel of a filter.
void closeMattingSettingsFor(obs_source_t *filter);
// Any thread: stops the registry for good and deletes every standalone panel;
// from another thread it waits until the UI thread has done so.
void closeAllMattingSettings();

// ---- Workspace dock (workspace/) -------------------------------------------------
// obs_module_post_load: installs the front-end event callback and creates the dock.
void workspace_register_frontend_events();
// Module unload and the host's exit events: removes the dock; idempotent. From
// another thread it waits until the UI thread has torn the dock down.
void workspace_shutdown();
// Opens the dock on a camera; false tells the caller to open its own window.
bool workspace_show_for_source(obs_source_t *camera, int module, int section);

// ---- Depth of field (depth/) -----------------------------------------------------
// The depth filter's source-type record, filled before the host calls any export.
extern obs_source_info orv_depth08;
// Module unload: stops the routing worker, then the depth runtime; safe when
// neither ever started.
void shutdownDepthRuntime();
// Graphics thread, inside the matting filter's frame: hands the captured input
// to the depth filter that uses this matting filter for its focus.
void captureFocusMatte(obs_source_t *filter, gs_texture_t *input, uint32_t width, uint32_t height);
