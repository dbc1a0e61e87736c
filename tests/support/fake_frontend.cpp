/*
 * Answers the obs_frontend_* calls from one process-wide State that tests fill and inspect through
 * the fakefe functions. reset() tears down the previous state and builds a window, a Docks menu
 * and an empty config; callbacks, docks and counters then pile up until the next teardown().
 * Events travel the other way, from fire() to the registered callbacks. Only the call log has a
 * lock and only the counters are atomic, so the rest must not be changed on one thread while
 * another uses it.
 */
#include "tests/support/fake_frontend.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>
#include <utility>

namespace {

struct State {
	QPointer<QMainWindow> window;
	QMenu *docksMenu = nullptr;
	std::unique_ptr<QTemporaryDir> dir;
	config_t *config = nullptr;
	std::vector<std::pair<obs_frontend_event_cb, void *>> callbacks;
	obs_source_t *current = nullptr;
	obs_source_t *preview = nullptr;
	bool studio = false;
	// Counters and the call log may be touched from the UI thread while a test
	// thread reads them.
	std::atomic<int> saves{0};
	std::atomic<int> opened{0};
	obs_source_t *lastOpened = nullptr;
	std::vector<QWidget *> docks;
	std::mutex callsMutex;
	std::vector<std::string> calls;
	std::atomic<int> deferredSaves{0};
};

State &state()
{
	static State s;
	return s;
}

void setScene(obs_source_t *&slot, obs_source_t *scene)
{
	// Takes the new reference before dropping the old one, so setting the scene a slot already
	// holds cannot destroy it in between.
	obs_source_t *ref = scene ? obs_source_get_ref(scene) : nullptr;
	obs_source_release(slot);
	slot = ref;
}

void logCall(const char *name)
{
	std::lock_guard<std::mutex> lock(state().callsMutex);
	state().calls.push_back(name);
}

} // namespace

namespace fakefe {

void MainWindowWithSave::SaveProjectDeferred()
{
	++state().deferredSaves;
	logCall("SaveProjectDeferred");
}

void reset(bool withSaveSlot)
{
	teardown();
	State &s = state();
	s.window = withSaveSlot ? new MainWindowWithSave : new QMainWindow;
	s.window->setObjectName("OBSBasic");
	s.docksMenu = s.window->menuBar()->addMenu("Docks");
	s.dir = std::make_unique<QTemporaryDir>();
	const QByteArray path = QDir(s.dir->path()).filePath("global.ini").toUtf8();
	config_open(&s.config, path.constData(), CONFIG_OPEN_ALWAYS);
}

void teardown()
{
	State &s = state();
	// The window goes first, while the callback list and the config still stand, so widgets
	// destroyed with it can still unregister or read the config.
	delete s.window.data();
	s.window = nullptr;
	s.docksMenu = nullptr;
	if (s.config)
		config_close(s.config);
	s.config = nullptr;
	s.dir.reset();
	s.callbacks.clear();
	setScene(s.current, nullptr);
	setScene(s.preview, nullptr);
	s.studio = false;
	s.saves = 0;
	s.opened = 0;
	s.lastOpened = nullptr;
	s.docks.clear();
	{
		std::lock_guard<std::mutex> lock(s.callsMutex);
		s.calls.clear();
	}
	s.deferredSaves = 0;
}

QMainWindow *mainWindow()
{
	return state().window;
}

config_t *globalConfig()
{
	return state().config;
}

void fire(obs_frontend_event event)
{
	// Iterates over a copy, so a callback may add or remove registrations without invalidating the
	// loop. A callback removed by an earlier one still gets this event; one added meanwhile waits
	// for the next.
	auto callbacks = state().callbacks;
	for (auto &entry : callbacks)
		entry.first(event, entry.second);
}

size_t callbackCount()
{
	return state().callbacks.size();
}

void setCurrentScene(obs_source_t *scene)
{
	setScene(state().current, scene);
}

void setPreviewScene(obs_source_t *scene)
{
	setScene(state().preview, scene);
}

void setStudioMode(bool active)
{
	state().studio = active;
}

int saveCount()
{
	return state().saves;
}

int openPropertiesCount()
{
	return state().opened;
}

obs_source_t *lastOpenedProperties()
{
	return state().lastOpened;
}

std::vector<QWidget *> addedDocks()
{
	return state().docks;
}

QMenu *docksMenu()
{
	return state().docksMenu;
}

std::vector<std::string> calls()
{
	std::lock_guard<std::mutex> lock(state().callsMutex);
	return state().calls;
}

int saveProjectDeferredCount()
{
	return state().deferredSaves;
}

} // namespace fakefe

extern "C" {

void *obs_frontend_get_main_window(void)
{
	return state().window.data();
}

void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	auto &callbacks = state().callbacks;
	auto entry = std::make_pair(callback, private_data);
	// The pair is the identity: the same function with two different private_data values is called
	// twice per event, while an exact repeat is ignored.
	if (std::find(callbacks.begin(), callbacks.end(), entry) == callbacks.end())
		callbacks.push_back(entry);
}

void obs_frontend_remove_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	auto &callbacks = state().callbacks;
	callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), std::make_pair(callback, private_data)),
			callbacks.end());
}

void *obs_frontend_add_dock(void *dock)
{
	State &s = state();
	// A void pointer carries no type, so the caller must pass a QDockWidget. The list does not own
	// it.
	auto *widget = static_cast<QDockWidget *>(dock);
	s.docks.push_back(widget);
	if (!s.docksMenu)
		return nullptr;
	QAction *action = s.docksMenu->addAction(widget->windowTitle());
	action->setCheckable(true);
	return action;
}

config_t *obs_frontend_get_global_config(void)
{
	return state().config;
}

void obs_frontend_save(void)
{
	++state().saves;
	logCall("save");
}

bool obs_frontend_preview_program_mode_active(void)
{
	return state().studio;
}

obs_source_t *obs_frontend_get_current_scene(void)
{
	obs_source_t *scene = state().current;
	// Hands out a new reference, which the caller must release.
	return scene ? obs_source_get_ref(scene) : nullptr;
}

obs_source_t *obs_frontend_get_current_preview_scene(void)
{
	State &s = state();
	// Outside studio mode a scene set with setPreviewScene() stays stored but is not returned.
	if (!s.studio)
		return nullptr;
	return s.preview ? obs_source_get_ref(s.preview) : nullptr;
}

void obs_frontend_open_source_properties(obs_source_t *source)
{
	++state().opened;
	// No reference is taken, so use this pointer for comparison only; the source may be gone by
	// then.
	state().lastOpened = source;
}

} // extern "C"
