/*
 * Forwards the free functions that open and drive region editors to the current provider, which is
 * the built-in one unless another is installed. The built-in provider passes creation on to
 * regionEditors and resolves a widget back to its editor for the other calls. The close functions
 * go straight to the registry, and the settings functions straight to the matting settings, so a
 * replaced provider does not affect them.
 */
#include "editors/region_editor_services.h"

#include "editors/region_editor.h"
#include "editors/region_editor_registry.h"
#include "workspace/matting_settings_registry.h"

namespace {

// The region editor itself behind the entry points.
class Editors final : public RegionEditorProvider {
public:
	QWidget *open(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
		      QWidget **backgroundPage) override
	{
		return regionEditors::openStandalone(filter, parent, capturePage, safetyPage, backgroundPage);
	}
	void setSource(QWidget *editor, obs_source_t *camera) override
	{
		// A widget that is not a region editor resolves to null, and the call then does nothing;
		// the two calls below work the same way.
		if (RegionEditor *e = regionEditors::editorOf(editor))
			e->setSource(camera);
	}
	void applyBackgroundGroup(QWidget *editor) override
	{
		if (RegionEditor *e = regionEditors::editorOf(editor))
			e->applyBackgroundGroup();
	}
	void togglePlateCapture(QWidget *editor) override
	{
		if (RegionEditor *e = regionEditors::editorOf(editor))
			e->togglePlateCapture();
	}
	RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent) override
	{
		return regionEditors::createEmbedded(filter, camera, parent);
	}
};

Editors g_editors;
// Points at the built-in provider from the start, and setRegionEditorProvider maps null back to
// it, so the calls below need no null test.
RegionEditorProvider *g_provider = &g_editors;

} // namespace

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

void openSettingsForPlateCapture(obs_source_t *filter)
{
	openMattingSettingsAtCapture(filter, true);
}

void openSettingsSection(obs_source_t *filter, bool picker)
{
	// The picker leads to the capture section without starting a plate capture (false); otherwise
	// the safety section opens.
	if (picker)
		openMattingSettingsAtCapture(filter, false);
	else
		openMattingSettingsAtSafety(filter);
}

// Takes effect for later calls. The pointer is not owned, so the provider must stay alive until it
// is replaced.
void setRegionEditorProvider(RegionEditorProvider *provider)
{
	g_provider = provider ? provider : &g_editors;
}

QWidget *openRegionEditor(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			  QWidget **backgroundPage)
{
	// Null arguments are refused before the provider is asked, so each provider can count on
	// non-null ones; the caller's page pointers are then left unwritten.
	if (!filter || !parent || !capturePage || !safetyPage || !backgroundPage)
		return nullptr;
	return g_provider->open(filter, parent, capturePage, safetyPage, backgroundPage);
}

void regionEditorSetSource(QWidget *editor, obs_source_t *camera)
{
	if (editor)
		g_provider->setSource(editor, camera);
}

void regionEditorApplyBackgroundGroup(QWidget *editor)
{
	if (editor)
		g_provider->applyBackgroundGroup(editor);
}

void regionEditorTogglePlateCapture(QWidget *editor)
{
	if (editor)
		g_provider->togglePlateCapture(editor);
}

RegionEditorHandle createEmbeddedRegionEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	// An empty handle has null widgets and empty functions, so callers must test it before calling
	// activate or deactivate.
	if (!filter || !parent)
		return {};
	return g_provider->createEmbedded(filter, camera, parent);
}
