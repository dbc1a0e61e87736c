// What the filter core and the dock call in the grade editor.
#pragma once

#include <obs.h>

// Shows the standalone grade editor for a filter; false when refused.
bool openGradeEditor(obs_source_t *filter, obs_source_t *camera);
bool openGradeEditorForFilter(obs_source_t *filter);
// A filter or camera is going away: the editor editing it lets go of it.
void closeGradeEditorForSource(obs_source_t *source);
// Module unload: ends every grade editor.
void closeAllGradeEditors();
