#include "grade/grade_editor_services.h"

#include "core/scene_background/scene_bg08_worker.h"

// The grade editor is not built yet: every open is refused.
bool openGradeEditor(obs_source_t *, obs_source_t *)
{
	return false;
}

bool openGradeEditorForFilter(obs_source_t *filter)
{
	return openGradeEditor(filter, nullptr);
}

void closeGradeEditorForSource(obs_source_t *) {}

// No editor windows yet; the scene-background worker that the editors feed
// still stops here.
void closeAllGradeEditors()
{
	scene_bg08_worker_stop();
}

// No embedded editor yet: the workspace shows its unavailable label.
WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *, obs_source_t *, QWidget *)
{
	return {};
}
