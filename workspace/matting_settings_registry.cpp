#include "workspace/matting_settings_registry.h"

void closeAllMattingSettings() {}

void openMattingSettings(obs_source_t *, obs_source_t *) {}

void closeMattingSettingsFor(obs_source_t *) {}
// No embedded matting page yet: the workspace shows its unavailable label.
WorkspaceLayout08::Content createEmbeddedMattingPage(obs_source_t *, obs_source_t *, QWidget *)
{
	return {};
}
