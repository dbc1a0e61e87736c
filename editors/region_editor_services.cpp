#include "editors/region_editor_services.h"

#include "workspace/matting_settings_registry.h"

namespace {

RegionEditorProvider *g_provider = nullptr;

} // namespace

// The region editors are not built yet: nothing is open to close.
void closeRegionEditorsForSource(obs_source_t *) {}

void closeAllRegionEditors() {}

void openSettingsForPlateCapture(obs_source_t *filter)
{
	openMattingSettingsAtCapture(filter, true);
}

void openSettingsSection(obs_source_t *filter, bool picker)
{
	if (picker)
		openMattingSettingsAtCapture(filter, false);
	else
		openMattingSettingsAtSafety(filter);
}

void setRegionEditorProvider(RegionEditorProvider *provider)
{
	g_provider = provider;
}

QWidget *openRegionEditor(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			  QWidget **backgroundPage)
{
	if (!g_provider || !filter || !parent || !capturePage || !safetyPage || !backgroundPage)
		return nullptr;
	return g_provider->open(filter, parent, capturePage, safetyPage, backgroundPage);
}

void regionEditorSetSource(QWidget *editor, obs_source_t *camera)
{
	if (g_provider && editor)
		g_provider->setSource(editor, camera);
}

void regionEditorApplyBackgroundGroup(QWidget *editor)
{
	if (g_provider && editor)
		g_provider->applyBackgroundGroup(editor);
}

void regionEditorTogglePlateCapture(QWidget *editor)
{
	if (g_provider && editor)
		g_provider->togglePlateCapture(editor);
}

RegionEditorHandle createEmbeddedRegionEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	if (!g_provider || !filter || !parent)
		return {};
	return g_provider->createEmbedded(filter, camera, parent);
}
