// A companion module for the end-to-end run: once the host has loaded, it
// reports the host's main preview widget and tries two main-preview overlays
// on the current scene's first source, as the editors will.
#include "editors/preview.h"
#include "workspace/native_preview.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QWidget>

// Loading the module registers a frontend event handler, and that handler runs the probe once OBS
// has finished loading. The probe holds one counted reference to a source across both overlay
// rounds and releases it last. Its results go to the OBS log.
OBS_DECLARE_MODULE()

namespace {

// Takes its own reference, so the source outlives the enumeration; the caller must release it.
bool firstSource(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
	*static_cast<obs_source_t **>(param) = obs_source_get_ref(obs_sceneitem_get_source(item));
	// False ends the enumeration, so a second item cannot overwrite, and leak, the first
	// reference.
	return false;
}

void probe()
{
	QWidget *preview = hostMainPreview();
	blog(LOG_INFO, "[overlay-probe] main preview: %s",
	     preview ? QStringLiteral("%1 %2x%3")
			       .arg(QString::fromLatin1(preview->metaObject()->className()))
			       .arg(preview->width())
			       .arg(preview->height())
			       .toUtf8()
			       .constData()
		     : "not found");

	obs_source_t *sceneSource = obs_frontend_get_current_scene();
	// Stays null for an empty scene; the log then shows "(none)".
	obs_source_t *target = nullptr;
	if (obs_scene_t *scene = obs_scene_from_source(sceneSource))
		obs_scene_enum_items(scene, firstSource, &target);
	// Released only after the enumeration, because obs_scene_from_source adds no reference of its
	// own.
	obs_source_release(sceneSource);
	for (int i = 1; i <= 2; ++i) {
		NativePreview08 overlay;
		int ended = 0;
		overlay.ended = [&ended] {
			++ended;
		};
		overlay.message = [i](const QString &text) {
			blog(LOG_INFO, "[overlay-probe] overlay %d message: %s", i, text.toUtf8().constData());
		};
		Preview tool;
		const bool attached = overlay.attach(target, &tool, true);
		blog(LOG_INFO, "[overlay-probe] overlay %d on '%s': attach %s, attached %s, ended %d", i,
		     target ? obs_source_get_name(target) : "(none)", attached ? "true" : "false",
		     overlay.isAttached() ? "true" : "false", ended);
	}
	obs_source_release(target);
}

void onEvent(enum obs_frontend_event event, void *)
{
	if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING)
		probe();
}

} // namespace

MODULE_EXPORT bool obs_module_load(void)
{
	obs_frontend_add_event_callback(onEvent, nullptr);
	return true;
}

MODULE_EXPORT void obs_module_unload(void)
{
	// Removal matches on both callback and data pointer, so these repeat the registered pair.
	obs_frontend_remove_event_callback(onEvent, nullptr);
}
