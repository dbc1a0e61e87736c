/*
 * Keeps one dock in the host's main window bound to a camera of the current scene. Frontend events
 * and a 300 ms timer call workspace_sync, which requests a scene scan; workspace_sync_take picks
 * up the result, chooses a camera and binds the layout to it, and the layout then calls back into
 * workspace_make_content for its pages. All of this shares one DockState, used on the UI thread
 * apart from its atomic flag. Shutdown runs once and blocks later syncs until
 * workspace_reset_state clears the flag.
 */
#include "workspace/workspace_dock.h"

#include "core/camera/camera_source.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "depth/depth_services.h"
#include "grade/grade_editor_services.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/scene_camera_scan.h"
#include "workspace/workspace_layout.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>
#include <set>

namespace {

constexpr const char *kDockId = "orv-workspace-b08";
constexpr const char *kDockTitle = "Orvane摄像头";
constexpr const char *kConfigSection = "OrvWorkspace08";

// Touched on the UI thread only, except the shutting-down flag.
struct DockState {
	std::atomic<bool> shuttingDown{false};
	bool registered = false;
	bool loaded = false;
	bool firstScanDone = false;
	bool firstRunPending = true;
	QPointer<WorkspaceLayout08> layout;
	QPointer<QTimer> syncTimer;
	QPointer<QTimer> landTimer; // takes in the scene scan a sync asked for
	SceneCameraScan scan;
	QString lastSceneUuid;
	std::set<QString> known;
	std::set<QString> pending;
};

DockState &state()
{
	static DockState s;
	return s;
}

// Also false when there is no application object, so callers need no separate test.
bool onUiThread()
{
	return qApp && QThread::currentThread() == qApp->thread();
}

QMainWindow *mainWindow()
{
	return qobject_cast<QMainWindow *>(static_cast<QWidget *>(obs_frontend_get_main_window()));
}

bool isCamera(obs_source_t *source)
{
	const char *id = source ? obs_source_get_id(source) : nullptr;
	return id && std::strcmp(id, r417::kCameraSourceId) == 0;
}

QString uuidOf(obs_source_t *source)
{
	return QString::fromStdString(compat::sourceUuid(source));
}

// Null while the layout is not directly inside a QDockWidget, for instance before it was added.
QDockWidget *dockOf(WorkspaceLayout08 *layout)
{
	return layout ? qobject_cast<QDockWidget *>(layout->parentWidget()) : nullptr;
}

const char *areaName(Qt::DockWidgetArea area)
{
	switch (area) {
	case Qt::LeftDockWidgetArea:
		return "left";
	case Qt::RightDockWidgetArea:
		return "right";
	case Qt::TopDockWidgetArea:
		return "top";
	case Qt::BottomDockWidgetArea:
		return "bottom";
	default:
		return "no";
	}
}

void workspace_frontend_event(enum obs_frontend_event event, void *data);
void initialize();
void workspace_bind_source(const QString &uuid);
bool workspace_dock_attach();
void workspace_shutdown_ui();

// obs_module_text hands back the key itself when it has no translation, so a result equal to the
// key counts as missing and the fallback is used.
QString workspace_text(const char *key, const char *fallback)
{
	const char *text = key ? obs_module_text(key) : nullptr;
	if (text && key && std::strcmp(text, key) != 0)
		return QString::fromUtf8(text);
	return fallback ? QString::fromUtf8(fallback) : QString();
}

QWidget *beautyPlaceholder(QWidget *owner)
{
	auto *page = new QWidget(owner);
	page->setObjectName(QStringLiteral("page08"));
	auto *layout = new QVBoxLayout(page);
	auto *label = new QLabel(
		QStringLiteral("美颜美体已预留，后续版本接入。\n当前不启动美颜服务，也不改变摄像头参数。"), page);
	label->setWordWrap(true);
	label->setProperty("muted", true);
	layout->addWidget(label);
	layout->addStretch(1);
	return page;
}

// The layout's page factory. Without the camera or its matting filter it returns empty content;
// the page count then does not match the section titles, and the layout shows its "unavailable"
// label. The references taken here end with the function.
WorkspaceLayout08::Content workspace_make_content(const QString &uuid, WorkspaceLayout08::Module module, QWidget *owner)
{
	WorkspaceLayout08::Content content;
	const QByteArray id = uuid.toUtf8();
	r417::SourceRef camera(compat::sourceByUuid(id.constData()));
	obs_source_t *filterRaw = nullptr;
	const bool found = camera && camera08_query_sources(camera.get(), nullptr, &filterRaw);
	// Wrapped before the test, so the early return lets go of the filter too.
	r417::SourceRef filter(filterRaw);
	if (!found || !filter) {
		r417_log_workspace(LOG_DEBUG, "camera '%s' has no matting filter: module %d unavailable",
				   camera ? obs_source_get_name(camera.get()) : id.constData(), int(module));
		return content;
	}
	switch (module) {
	case WorkspaceLayout08::Matting:
		content = createEmbeddedMattingPage(filter.get(), camera.get(), owner);
		break;
	case WorkspaceLayout08::Grading:
		content = createEmbeddedGradeEditor(filter.get(), camera.get(), owner);
		break;
	default:
		// Three pages, to match the three section titles the layout has for this module.
		for (int i = 0; i < 3; ++i)
			content.pages.push_back(beautyPlaceholder(owner));
		break;
	}
	return content;
}

// Can be called repeatedly: it does nothing once a layout exists, during shutdown, or off the UI
// thread. Without a main window it leaves the state alone, so a later event can try again.
void initialize()
{
	DockState &s = state();
	if (s.shuttingDown.load() || s.layout)
		return;
	if (!onUiThread())
		return;
	QMainWindow *main = mainWindow();
	if (!main)
		return;
	// A missing entry reads as 0, which means the first-run placement is still due. Once it has
	// been done, the stored 1 turns it off for later sessions.
	if (config_t *config = compat::userConfig())
		s.firstRunPending = config_get_int(config, kConfigSection, "DockPolicyVersion") < 1;

	auto *layout = new WorkspaceLayout08(workspace_make_content, workspace_text, nullptr);
	s.layout = layout;
	if (!compat::addDockById(kDockId, kDockTitle, layout)) {
		r417_log_workspace(LOG_WARNING, "dock %s could not be added", kDockId);
		// Deleting the layout also clears s.layout, so the next call can try again.
		delete layout;
		return;
	}
	if (QDockWidget *dock = dockOf(layout)) {
		main->addDockWidget(Qt::RightDockWidgetArea, dock);
		dock->setMinimumWidth(470);
		r417_log_workspace(LOG_INFO, "dock %s added to the main window (%s area, %s)", kDockId,
				   areaName(main->dockWidgetArea(dock)), dock->isFloating() ? "floating" : "docked");
	}
	auto *timer = new QTimer(layout);
	timer->setInterval(300);
	// The layout is the connection's context, so no tick arrives after it is gone.
	QObject::connect(timer, &QTimer::timeout, layout, [] { workspace_sync(); });
	s.syncTimer = timer;
	auto *land = new QTimer(layout);
	land->setSingleShot(true);
	land->setInterval(16);
	QObject::connect(land, &QTimer::timeout, layout, [] {
		workspace_sync_take();
		DockState &d = state();
		// Runs again every 16 ms until the scan has landed. The state is fetched afresh after the
		// take, which may have changed it.
		if (d.scan.pending() && d.landTimer)
			d.landTimer->start();
	});
	s.landTimer = land;
	timer->start();
	workspace_sync();
}

void workspace_frontend_event(enum obs_frontend_event event, void *)
{
	switch (event) {
	case OBS_FRONTEND_EVENT_FINISHED_LOADING:
		// Must be set before the calls below: until then workspace_scan_cameras ignores cameras
		// and the first-run placement is held back.
		state().loaded = true;
		initialize();
		workspace_sync();
		break;
	case OBS_FRONTEND_EVENT_SCENE_CHANGED:
	case OBS_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED:
		workspace_sync();
		break;
	case OBS_FRONTEND_EVENT_EXIT:
	case OBS_FRONTEND_EVENT_SCRIPTING_SHUTDOWN:
		// Both events can arrive in one exit; the flag in workspace_shutdown makes the second a
		// no-op.
		workspace_shutdown();
		break;
	default:
		break;
	}
}

bool workspace_collect_camera_source(void *param, obs_source_t *source)
{
	if (isCamera(source) && !obs_source_removed(source))
		static_cast<std::set<QString> *>(param)->insert(uuidOf(source));
	// Returning true keeps obs_enum_sources going; false would end the enumeration at this source.
	return true;
}

// Reports whether a camera created since the first scan is in the given scene. With known {A} and
// sources {A, B}, B becomes pending; the result is true if B is in the scene, otherwise B waits
// until a scene containing it is followed.
bool workspace_scan_cameras(const std::set<QString> &inScene)
{
	DockState &s = state();
	if (!s.loaded)
		return false;
	std::set<QString> all;
	obs_enum_sources(workspace_collect_camera_source, &all);
	// The first scan just sets the baseline, so cameras loaded with the scene collection do not
	// count as new.
	if (!s.firstScanDone) {
		s.known = all;
		s.firstScanDone = true;
		return false;
	}
	for (const QString &uuid : all)
		if (!s.known.count(uuid))
			s.pending.insert(uuid);
	// Drops cameras deleted while they were waiting. erase returns the next iterator, which keeps
	// the loop valid.
	for (auto it = s.pending.begin(); it != s.pending.end();)
		it = all.count(*it) ? std::next(it) : s.pending.erase(it);
	s.known = all;
	for (const QString &uuid : inScene)
		if (s.pending.count(uuid))
			return true;
	return false;
}

// Shows the dock once, as soon as a camera is bound after loading. If attaching fails, the flag
// stays set and the next bind tries again.
void workspace_dock_apply_initial_policy()
{
	DockState &s = state();
	if (!s.loaded || !s.firstRunPending || !s.layout || s.layout->boundUuid().isEmpty())
		return;
	if (!workspace_dock_attach())
		return;
	s.firstRunPending = false;
	if (config_t *config = compat::userConfig()) {
		config_set_bool(config, kConfigSection, "InitialDockShown", true);
		config_set_int(config, kConfigSection, "DockPolicyVersion", 1);
	}
}

// Runs on each sync that picks a camera, even an unchanged one; the layout then just refreshes the
// name. A camera that is gone or marked removed leads to the empty state.
void workspace_bind_source(const QString &uuid)
{
	DockState &s = state();
	if (!s.layout)
		return;
	const QByteArray id = uuid.toUtf8();
	r417::SourceRef source(compat::sourceByUuid(id.constData()));
	if (source && !obs_source_removed(source.get())) {
		// Has to be read before bindSource, which makes the two equal.
		const bool change = s.layout->boundUuid() != uuid;
		const char *name = obs_source_get_name(source.get());
		s.layout->bindSource(uuid, QString::fromUtf8(name ? name : ""));
		if (change)
			r417_log_workspace(LOG_DEBUG, "bound camera '%s' (%s)", name ? name : "", id.constData());
	} else {
		s.layout->showNoSource();
	}
	source.reset();
	workspace_dock_apply_initial_policy();
}

bool workspace_dock_attach()
{
	DockState &s = state();
	QDockWidget *dock = dockOf(s.layout);
	QMainWindow *main = mainWindow();
	if (!dock || !main)
		return false;
	main->addDockWidget(Qt::RightDockWidgetArea, dock);
	dock->setFloating(false);
	dock->show();
	dock->raise();
	return true;
}

// Order matters. The timers stop first so no sync interferes, then showNoSource lets the modules
// release their resources while their widgets still exist, and only then does the dock go. Saving
// comes last, after the modules have let go.
void workspace_shutdown_ui()
{
	DockState &s = state();
	if (s.syncTimer)
		s.syncTimer->stop();
	if (s.landTimer)
		s.landTimer->stop();
	s.scan.forget();
	const bool hadLayout = !s.layout.isNull();
	if (hadLayout) {
		s.layout->showNoSource();
		compat::removeDock(kDockId);
		// If removing the dock already destroyed the layout, the pointer is null and this delete
		// does nothing.
		delete s.layout.data();
	}
	stopRoutingThread();
	s.known.clear();
	s.pending.clear();
	s.firstScanDone = false;
	if (hadLayout) {
		obs_frontend_save();
		if (QMainWindow *main = mainWindow()) {
			if (!QMetaObject::invokeMethod(main, "SaveProjectDeferred", Qt::DirectConnection))
				r417_log_depth(LOG_WARNING, "final scene save slot unavailable");
		}
	}
	s.lastSceneUuid.clear();
}

void unregisterEvents()
{
	DockState &s = state();
	if (!s.registered)
		return;
	// Function and data pointer must be the same pair that was registered, or the callback stays
	// in the list.
	obs_frontend_remove_event_callback(workspace_frontend_event, nullptr);
	s.registered = false;
}

} // namespace

void workspace_register_frontend_events()
{
	DockState &s = state();
	if (s.shuttingDown.load() || s.registered)
		return;
	s.registered = true;
	obs_frontend_add_event_callback(workspace_frontend_event, nullptr);
	// Tries at once; if there is no main window yet, the finished-loading event tries again.
	initialize();
}

void workspace_shutdown()
{
	DockState &s = state();
	// The exchange lets exactly one caller through, even when two threads arrive together.
	if (s.shuttingDown.exchange(true))
		return;
	// Without an application object there are no widgets to take down, so just the callback is
	// removed.
	if (!qApp || onUiThread()) {
		unregisterEvents();
		if (qApp)
			workspace_shutdown_ui();
		return;
	}
	// The front-end's callback list and every widget belong to the UI thread.
	QMetaObject::invokeMethod(
		qApp,
		[] {
			unregisterEvents();
			workspace_shutdown_ui();
		},
		Qt::BlockingQueuedConnection);
}

// Creates the dock if needed, binds the camera and opens the module. A negative section keeps the
// remembered one. The module is set first because setSection acts on the current module.
bool workspace_show_for_source(obs_source_t *camera, int module, int section)
{
	if (!onUiThread() || !camera || obs_source_removed(camera) || !isCamera(camera))
		return false;
	initialize();
	DockState &s = state();
	if (!s.layout)
		return false;
	workspace_bind_source(uuidOf(camera));
	if (!s.layout)
		return false;
	s.layout->setModule(module);
	if (section >= 0)
		s.layout->setSection(section);
	if (QDockWidget *dock = dockOf(s.layout)) {
		dock->show();
		dock->raise();
	}
	return true;
}

// In studio mode the preview scene is followed, otherwise the programme scene. A change of scene
// empties the layout at once, so the old scene's camera does not stay on show while the scan runs.
void workspace_sync()
{
	DockState &s = state();
	if (!s.layout || s.shuttingDown.load())
		return;
	r417::SourceRef scene(obs_frontend_preview_program_mode_active() ? obs_frontend_get_current_preview_scene()
									 : obs_frontend_get_current_scene());
	const QString sceneUuid = scene ? uuidOf(scene.get()) : QString();
	if (sceneUuid != s.lastSceneUuid) {
		s.lastSceneUuid = sceneUuid;
		s.layout->showNoSource();
	}
	// Scanned between renders: a scan that landed is taken in, and one of
	// the scene as it is now asked for (taken in at once when it ran here).
	workspace_sync_take();
	// Taking in a scan binds a camera and can run other UI code, so the layout is tested again.
	if (!s.layout)
		return;
	s.scan.request(scene.get());
	scene.reset();
	workspace_sync_take();
	if (s.scan.pending() && s.landTimer)
		s.landTimer->start();
}

bool workspace_sync_take()
{
	DockState &s = state();
	if (!s.layout || s.shuttingDown.load())
		return false;
	SceneCameraScan::Result scan;
	if (!s.scan.take(&scan))
		return false;
	if (scan.sceneUuid != s.lastSceneUuid) {
		// A scan of a scene that is no longer followed: ask for the current one.
		workspace_sync();
		return false;
	}

	const bool pendingInScene = workspace_scan_cameras(scan.cameras);
	const QString bound = s.layout->boundUuid();
	// A single selected camera wins, then the bound one if it is still in the scene, then the
	// scene's only camera. With cameras {A, B}, none or both selected and B bound, B stays; with
	// nothing bound, the layout shows no source.
	if (scan.selected.size() == 1)
		workspace_bind_source(*scan.selected.begin());
	else if (!bound.isEmpty() && scan.cameras.count(bound))
		workspace_bind_source(bound);
	else if (scan.cameras.size() == 1)
		workspace_bind_source(*scan.cameras.begin());
	else if (s.layout)
		s.layout->showNoSource();

	// Cleared only if the dock was really shown; otherwise the next scan tries again.
	if (pendingInScene && workspace_dock_attach())
		for (const QString &uuid : scan.cameras)
			s.pending.erase(uuid);
	return true;
}

WorkspaceLayout08 *workspace_layout()
{
	return state().layout.data();
}

// Deleting the layout also ends its child timers and clears the three pointers.
void workspace_reset_state()
{
	DockState &s = state();
	delete s.layout.data();
	s.shuttingDown.store(false);
	s.registered = false;
	s.loaded = false;
	s.firstScanDone = false;
	s.firstRunPending = true;
	s.lastSceneUuid.clear();
	s.known.clear();
	s.pending.clear();
	s.scan.forget();
}
