// The process-wide registry of the standalone grade editor window, shared by
// the entry points and the editor itself.
#pragma once

#include <obs.h>

class GradeEditor;

namespace gradeEditors {

// Set for good by closeAllGradeEditors.
bool shuttingDown();
// The editor's destructor: clears the registered filter when it is this one.
void forgetFilter(obs_weak_source_t *filter);
// UI thread: the standalone window, or null.
GradeEditor *window();
// Lets a process that starts a new host after closeAllGradeEditors open
// editors again (tests). UI thread, with no window open.
void resetState();

} // namespace gradeEditors
