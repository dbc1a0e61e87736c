// The process-wide registry of the standalone grade editor window, shared by
// the entry points and the editor itself.
#pragma once

#include <obs.h>

class GradeEditor;

namespace gradeEditors {

// Set for good by closeAllGradeEditors.
bool shuttingDown();
// The editor's destructor: clears the registered filter when the editor is the
// registered window (an embedded editor of the same filter holds the same weak
// reference, so the reference alone does not tell them apart).
void forgetWindow(GradeEditor *editor);
// UI thread: the standalone window, or null.
GradeEditor *window();
// Lets a process that starts a new host after closeAllGradeEditors open
// editors again (tests). UI thread, with no window open.
void resetState();

} // namespace gradeEditors
