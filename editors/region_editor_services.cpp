#include "editors/region_editor_services.h"

#include "editors/region_editor.h"
#include "editors/region_editor_registry.h"

void closeRegionEditorsForSource(obs_source_t *source)
{
	regionEditors::closeForSource(source);
}

void closeAllRegionEditors()
{
	regionEditors::closeAll();
}

void deleteAllRegionEditors()
{
	regionEditors::deleteAll();
}

// The matting settings dialog does not exist yet: nothing to open.
void openSettingsForPlateCapture(obs_source_t *) {}

void openSettingsSection(obs_source_t *, bool) {}

QWidget *openRegionEditor(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			  QWidget **backgroundPage)
{
	return regionEditors::openStandalone(filter, parent, capturePage, safetyPage, backgroundPage);
}

void regionEditorSetSource(QWidget *editor, obs_source_t *camera)
{
	if (RegionEditor *e = regionEditors::editorOf(editor))
		e->setSource(camera);
}

void regionEditorApplyBackgroundGroup(QWidget *editor)
{
	if (RegionEditor *e = regionEditors::editorOf(editor))
		e->applyBackgroundGroup();
}

void regionEditorTogglePlateCapture(QWidget *editor)
{
	if (RegionEditor *e = regionEditors::editorOf(editor))
		e->togglePlateCapture();
}

RegionEditorHandle createEmbeddedRegionEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	return regionEditors::createEmbedded(filter, camera, parent);
}
