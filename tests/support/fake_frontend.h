// A test double of the host's front-end library: the obs_frontend_* calls the
// module makes, with state the tests set and inspect.
#pragma once

#include <obs-frontend-api.h>
#include <util/config-file.h>

#include <QMainWindow>
#include <QString>

#include <string>
#include <vector>

class QMenu;

namespace fakefe {

// The host's main window with its deferred project save slot.
class MainWindowWithSave : public QMainWindow {
	Q_OBJECT
public Q_SLOTS:
	void SaveProjectDeferred();
};

// Fresh state: a new main window, a temporary global config, no callbacks,
// no scenes, studio mode off, counters at zero. Without the save slot the
// main window is a plain QMainWindow.
void reset(bool withSaveSlot = true);
// Deletes the main window and closes the config.
void teardown();

QMainWindow *mainWindow();
config_t *globalConfig();
// Fires an event to every registered callback, in registration order.
void fire(obs_frontend_event event);
size_t callbackCount();

// Scenes are borrowed references; the fake takes its own reference.
void setCurrentScene(obs_source_t *scene);
void setPreviewScene(obs_source_t *scene);
void setStudioMode(bool active);

int saveCount();
int openPropertiesCount();
obs_source_t *lastOpenedProperties();
// Docks passed to obs_frontend_add_dock, in order.
std::vector<QWidget *> addedDocks();
// The "Docks" menu that obs_frontend_add_dock adds its actions to.
QMenu *docksMenu();
// Host calls in order: "save" (obs_frontend_save), "SaveProjectDeferred".
std::vector<std::string> calls();
int saveProjectDeferredCount();

} // namespace fakefe
