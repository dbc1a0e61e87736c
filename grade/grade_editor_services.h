// What the filter core and the dock call in the grade editor.
#pragma once

#include "workspace/workspace_layout.h"

#include <obs.h>

// Shows the standalone grade editor for a filter; false when refused.
bool openGradeEditor(obs_source_t *filter, obs_source_t *camera);
bool openGradeEditorForFilter(obs_source_t *filter);
// A filter or camera is going away: the editor editing it lets go of it.
void closeGradeEditorForSource(obs_source_t *source);
// Module unload: ends every grade editor.
void closeAllGradeEditors();
// The grade editor's page for the workspace's Grading module; an empty Content
// (shown as unavailable) when refused.
WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
