/*
 * Keeps the standalone settings panels in one registry and finds them by filter, so that opening a
 * filter's panel twice shows the same one again. The doors that open at a section go through
 * openMattingSettings first and then look the panel up. The list and the shutdown flag are used
 * under the registry's recursive lock; once the flag is set, no panel is opened or embedded until
 * mattingSettingsResetState.
 */
#include "workspace/matting_settings_registry.h"

#include "core/host/module_log.h"
#include "workspace/dialog_closing.h"
#include "workspace/settings_panel.h"
#include "workspace/ui_registry.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

namespace {

using r417::onUiThread;
// The open standalone panels, oldest first.
using Registry = r417::UiRegistry<SettingsPanel>;

Registry &registry()
{
	static Registry r;
	return r;
}

bool usable(obs_source_t *filter)
{
	return filter && qApp && !obs_source_removed(filter);
}

// Walks the shared list, so callers must hold the registry's lock.
SettingsPanel *panelOf(obs_source_t *filter)
{
	for (SettingsPanel *panel : registry().objects)
		if (panel->belongsTo(filter))
			return panel;
	return nullptr;
}

// Opens the filter's panel and scrolls it to a section; the panel, or null.
SettingsPanel *openAt(obs_source_t *filter, int section)
{
	if (!usable(filter) || !onUiThread())
		return nullptr;
	openMattingSettingsFor(filter);
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	// Looked up again because opening returns nothing and may have been refused, for example
	// during shutdown; the result is then null.
	SettingsPanel *panel = panelOf(filter);
	if (panel)
		panel->showSection(section);
	return panel;
}

} // namespace

std::recursive_mutex &mattingSettingsLock()
{
	return registry().lock;
}

void forgetMattingSettingsPanel(SettingsPanel *panel)
{
	registry().forget(panel);
}

void openMattingSettings(obs_source_t *filter, obs_source_t *camera)
{
	if (!usable(filter))
		return;
	if (!onUiThread()) {
		r417_log_settings(LOG_WARNING, "Open requires OBS UI thread");
		return;
	}
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	if (r.shuttingDown)
		return;
	r.connectQuit(closeAllMattingSettings);
	if (SettingsPanel *panel = panelOf(filter)) {
		// camera is null when the call came through openMattingSettingsFor, so the section doors
		// also rebind an open panel to null.
		panel->rebindCamera(camera);
		panel->showNormal();
		panel->raise();
		panel->activateWindow();
		return;
	}
	auto *panel = new SettingsPanel(filter, camera, nullptr);
	// Listed before it is shown, so that a nested open for the same filter during show() finds
	// this panel.
	r.objects.push_back(panel);
	panel->show();
}

void openMattingSettingsFor(obs_source_t *filter)
{
	openMattingSettings(filter, nullptr);
}

void openMattingSettingsAtCapture(obs_source_t *filter, bool startCapture)
{
	if (!usable(filter) || !onUiThread())
		return;
	// Held across openAt, which locks again on the same thread; this works only because the mutex
	// is recursive.
	std::lock_guard<std::recursive_mutex> guard(registry().lock);
	SettingsPanel *panel = openAt(filter, 0);
	if (panel && startCapture)
		panel->togglePlateCapture();
}

void openMattingSettingsAtSafety(obs_source_t *filter)
{
	openAt(filter, 2);
}

void closeMattingSettingsFor(obs_source_t *filter)
{
	if (!filter)
		return;
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	for (SettingsPanel *panel : r.objects)
		if (panel->belongsTo(filter))
			QMetaObject::invokeMethod(
				panel, [panel] { endWhenDialogsClosed(panel, [panel] { panel->close(); }); },
				Qt::QueuedConnection);
}

void closeAllMattingSettings()
{
	registry().closeAll(deleteAllMattingSettings);
}

void deleteAllMattingSettings()
{
	registry().deleteAll();
}

WorkspaceLayout08::Content createEmbeddedMattingPage(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	if (!usable(filter) || !parent || !onUiThread())
		return {};
	{
		std::lock_guard<std::recursive_mutex> guard(registry().lock);
		if (registry().shuttingDown)
			return {};
	}
	// Not added to the registry's list here, unlike in openMattingSettings, so a standalone panel
	// for the same filter can still be opened beside it.
	auto *panel = new SettingsPanel(filter, camera, parent);
	return panel->workspaceContent();
}

void mattingSettingsResetState()
{
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	r.shuttingDown = false;
}
