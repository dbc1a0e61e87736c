#include "grade/grade_editor_services.h"

#include "core/scene_background/scene_bg08_worker.h"

// Every open is refused (false): the module has no grade editor window.
bool openGradeEditor(obs_source_t *, obs_source_t *)
{
	return false;
}

bool openGradeEditorForFilter(obs_source_t *filter)
{
	return openGradeEditor(filter, nullptr);
}

void closeGradeEditorForSource(obs_source_t *) {}

// Stops the scene-background worker that the editors feed; there is no
// editor window to close.
void closeAllGradeEditors()
{
	scene_bg08_worker_stop();
}

// An empty page: the workspace shows its unavailable label.
WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *, obs_source_t *, QWidget *)
{
	return {};
}
