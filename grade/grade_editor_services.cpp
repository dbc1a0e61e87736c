#include "grade/grade_editor_services.h"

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

void closeAllGradeEditors() {}

// No embedded editor yet: the workspace shows its unavailable label.
WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *, obs_source_t *, QWidget *)
{
	return {};
}
