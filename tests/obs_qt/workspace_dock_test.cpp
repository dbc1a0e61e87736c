/*
 * Drives the workspace dock through a fake front end and real OBS scenes, checking which camera it
 * binds, when it comes forward, which pages it builds and how it tears down. A typical test sets
 * the policy version, builds scenes and picks the current one before load() registers the
 * front-end callback and fires the finished-loading event. Scene changes are then followed in two
 * stages: a sync or event starts a scan, and landScan() waits for the graphics thread and takes
 * the result in. The fixture owns the scenes and sources, so teardown stops the workspace before
 * it removes them and drops the fake window last.
 */
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/obs_harness.h"
#include "tests/support/scene_render_hold.h"
#include "workspace/workspace_dock.h"
#include "workspace/workspace_layout.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::SceneRef;
using r417::SourceRef;

namespace {

// A stand-in for the composite camera: its "orv08_sources" proc answers with
// a private filter when the setting "with_filter" is true.
struct TestCamera {
	// Null unless the camera was created with "with_filter" set; otherwise it holds the creation
	// reference, which cameraDestroy() gives back.
	obs_source_t *filter = nullptr;
};

void cameraSources(void *data, calldata_t *cd)
{
	auto *camera = static_cast<TestCamera *>(data);
	calldata_set_ptr(cd, "input", nullptr);
	// Calldata carries a bare pointer, so the caller gets a reference of its own to release.
	// Without the extra one, the caller's release would take away the reference the camera holds.
	calldata_set_ptr(cd, "filter", camera->filter ? obs_source_get_ref(camera->filter) : nullptr);
}

void *cameraCreate(obs_data_t *settings, obs_source_t *source)
{
	auto *camera = new TestCamera;
	// A missing key reads as false, so a camera has no filter by default.
	if (obs_data_get_bool(settings, "with_filter"))
		camera->filter = obs_source_create_private("color_source_v3", "test matting filter", nullptr);
	// The proc keeps the camera pointer as its data, so the object has to stay at this address for
	// as long as the source can be called.
	proc_handler_add(obs_source_get_proc_handler(source), "void orv08_sources(out ptr input, out ptr filter)",
			 cameraSources, camera);
	return camera;
}

void cameraDestroy(void *data)
{
	auto *camera = static_cast<TestCamera *>(data);
	// Releasing null does nothing, so a camera without a filter needs no check here.
	obs_source_release(camera->filter);
	delete camera;
}

void registerTestCamera()
{
	// SetUp() calls this for every test, and some tests run SetUp() a second time; the flag keeps
	// the same id from being registered twice.
	static bool done = false;
	if (done)
		return;
	done = true;
	static obs_source_info info = [] {
		// Value-initialised, so each callback that is not set below stays null.
		obs_source_info i{};
		i.id = "o_camera08";
		i.type = OBS_SOURCE_TYPE_INPUT;
		i.output_flags = OBS_SOURCE_VIDEO;
		i.get_name = [](void *) {
			return "Orvane摄像头";
		};
		i.create = cameraCreate;
		i.destroy = cameraDestroy;
		i.video_render = [](void *, gs_effect_t *) {
		};
		i.get_width = [](void *) -> uint32_t {
			return 64;
		};
		i.get_height = [](void *) -> uint32_t {
			return 36;
		};
		return i;
	}();
	obs_register_source(&info);
}

class WorkspaceDock : public ::testing::Test {
protected:
	void SetUp() override
	{
		registerTestCamera();
		// The save-slot choice is read only here. A test that changes withSaveSlot must run
		// TearDown() and SetUp() again for it to take effect.
		fakefe::reset(withSaveSlot);
		fakefe::mainWindow()->resize(1200, 800);
		fakefe::mainWindow()->show();
		workspace_reset_state();
	}

	void TearDown() override
	{
		// Runs first, while the main window and the scenes still exist. A test that has already
		// shut the workspace down can pass through here again, because a second shutdown does
		// nothing.
		workspace_shutdown();
		// After a shutdown, registering the front-end callback has no effect. Without this reset
		// the next test would get no dock.
		workspace_reset_state();
		fakefe::setCurrentScene(nullptr);
		fakefe::setPreviewScene(nullptr);
		// Removal needs a live source, so it comes before the lists let go of their references. It
		// also makes scenes drop items that would otherwise keep a source alive.
		for (auto &scene : scenes)
			obs_source_remove(obs_scene_get_source(scene.get()));
		for (auto &source : sources)
			obs_source_remove(source.get());
		scenes.clear();
		sources.clear();
		fakefe::teardown();
	}

	// The returned pointer is borrowed and lasts until TearDown() clears the list. Growth of the
	// vector moves the holders, not the scenes they point to, so earlier pointers stay valid.
	obs_scene_t *scene(const char *name)
	{
		scenes.emplace_back(obs_scene_create(name));
		return scenes.back().get();
	}

	obs_source_t *camera(const char *name, bool withFilter = false)
	{
		DataRef settings(obs_data_create());
		obs_data_set_bool(settings.get(), "with_filter", withFilter);
		sources.emplace_back(obs_source_create("o_camera08", name, settings.get(), nullptr));
		return sources.back().get();
	}

	// The scene owns the returned item; the pointer must not be used once the item is removed.
	obs_sceneitem_t *add(obs_scene_t *into, obs_source_t *source) { return obs_scene_add(into, source); }

	void current(obs_scene_t *s) { fakefe::setCurrentScene(s ? obs_scene_get_source(s) : nullptr); }

	// Set the policy version, the scenes and the current scene first: cameras that exist by now
	// count as already present and do not pull the dock forward later.
	void load()
	{
		workspace_register_frontend_events();
		fire(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	}

	WorkspaceLayout08 *layout() { return workspace_layout(); }
	QDockWidget *dock()
	{
		return fakefe::mainWindow() ? fakefe::mainWindow()->findChild<QDockWidget *>("orv-workspace-b08")
					    : nullptr;
	}
	// Follows the current scene as the dock's timers do: a sync (or a scene
	// event), its scan landed, taken in.
	void sync()
	{
		workspace_sync();
		landScan();
	}
	void fire(obs_frontend_event event)
	{
		fakefe::fire(event);
		landScan();
	}
	void landScan()
	{
		// The empty task is waited for so that a scan queued on the graphics thread before it has
		// finished when its result is taken in.
		compat::runGraphicsTaskWait([](void *) {}, nullptr);
		workspace_sync_take();
	}
	// The placeholder differs from an empty uuid, so a check for "nothing bound" fails if the
	// layout itself is missing.
	QString bound() { return layout() ? layout()->boundUuid() : QString("<no layout>"); }
	static QString uuid(obs_source_t *source) { return QString::fromStdString(compat::sourceUuid(source)); }

	// All conditions are needed: a floating dock can still be visible, and a docked one can be
	// hidden. Visibility also depends on the main window, which SetUp() shows.
	bool docked()
	{
		QDockWidget *d = dock();
		return d && fakefe::mainWindow()->dockWidgetArea(d) == Qt::RightDockWidgetArea && !d->isFloating() &&
		       d->isVisible();
	}

	// Puts the dock away the way a user can: floating, then closed.
	void putAway()
	{
		// Floating it first means that coming forward again takes both docking and showing, not
		// just showing.
		dock()->setFloating(true);
		dock()->hide();
	}

	// At version 1 the first-run policy counts as applied, so a first binding does not force the
	// dock forward. A missing key or 0 leaves the policy to run, as
	// FirstRunPolicyAppliedOnceAndWritten checks.
	void setPolicyVersion(int version)
	{
		config_set_int(fakefe::globalConfig(), "OrvWorkspace08", "DockPolicyVersion", version);
	}

	bool withSaveSlot = true;
	std::vector<SceneRef> scenes;
	std::vector<SourceRef> sources;
};

} // namespace

TEST_F(WorkspaceDock, DockCreatedInTheMainWindowsRightArea)
{
	setPolicyVersion(1);
	workspace_register_frontend_events();
	// The repeated call must not add a second callback, or each event would be handled twice; the
	// count below stays at 1.
	workspace_register_frontend_events();
	EXPECT_EQ(fakefe::callbackCount(), 1u);
	ASSERT_TRUE(dock());
	EXPECT_EQ(dock()->windowTitle(), "Orvane摄像头");
	EXPECT_EQ(dock()->widget(), layout());
	EXPECT_EQ(dock()->minimumWidth(), 470);
	EXPECT_EQ(fakefe::mainWindow()->dockWidgetArea(dock()), Qt::RightDockWidgetArea);
	EXPECT_FALSE(dock()->isFloating());
	ASSERT_EQ(fakefe::addedDocks().size(), 1u);
	EXPECT_EQ(fakefe::addedDocks()[0], dock());
	fakefe::fire(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	EXPECT_EQ(fakefe::addedDocks().size(), 1u) << "one dock only";
	EXPECT_TRUE(bound().isEmpty());
}

// Each step starts from the binding the previous one left, so the order matters. A bound camera
// stays while it is in the scene; when none is bound, a single selected camera or the only camera
// present is taken.
TEST_F(WorkspaceDock, CameraChoiceRules)
{
	setPolicyVersion(1);
	obs_scene_t *main = scene("main");
	obs_source_t *a = camera("A"), *b = camera("B");
	obs_sceneitem_t *itemA = add(main, a);
	obs_sceneitem_t *itemB = add(main, b);
	obs_source_t *colour = obs_source_create("color_source_v3", "colour", nullptr, nullptr);
	sources.emplace_back(colour);
	obs_sceneitem_t *itemColour = add(main, colour);
	current(main);
	load();

	// Two cameras, none selected, none bound: no source.
	EXPECT_TRUE(bound().isEmpty());
	obs_sceneitem_select(itemColour, true);
	sync();
	EXPECT_TRUE(bound().isEmpty()) << "a selected non-camera singles nothing out";
	// The colour item is still selected, so two items are selected but only one of them is a
	// camera, and B is bound.
	obs_sceneitem_select(itemB, true);
	sync();
	EXPECT_EQ(bound(), uuid(b));
	EXPECT_EQ(layout()->accessibleDescription(), "B");
	obs_sceneitem_select(itemA, true);
	sync();
	EXPECT_EQ(bound(), uuid(b)) << "both selected: the bound one stays while it is in the scene";
	obs_sceneitem_select(itemA, false);
	obs_sceneitem_select(itemB, false);
	sync();
	EXPECT_EQ(bound(), uuid(b));
	// The item is gone after this, but the source B lives on in the fixture's list. A becomes the
	// scene's only camera although nothing is selected.
	obs_sceneitem_remove(itemB);
	sync();
	EXPECT_EQ(bound(), uuid(a)) << "the only camera left";
	obs_source_set_name(a, "A2");
	sync();
	EXPECT_EQ(layout()->accessibleDescription(), "A2") << "a rebind renews the name";

	// A camera inside a group; selecting the group selects it.
	obs_scene_t *grouped = scene("grouped");
	obs_source_t *c = camera("C"), *d = camera("D");
	obs_sceneitem_t *itemC = add(grouped, c);
	add(grouped, d);
	// The group is created empty and C is moved into it, while D stays directly in the scene. With
	// nothing selected there are two candidates, so neither is bound.
	obs_sceneitem_t *group = obs_scene_add_group2(grouped, "G", true);
	ASSERT_TRUE(group);
	obs_sceneitem_group_add_item(group, itemC);
	current(grouped);
	sync();
	EXPECT_TRUE(bound().isEmpty());
	obs_sceneitem_select(group, true);
	sync();
	EXPECT_EQ(bound(), uuid(c));

	// A camera inside a nested scene is found; selecting the scene item selects it.
	obs_scene_t *inner = scene("inner");
	obs_source_t *e = camera("E");
	add(inner, e);
	obs_scene_t *outer = scene("outer");
	obs_sceneitem_t *nested = add(outer, obs_scene_get_source(inner));
	current(outer);
	sync();
	EXPECT_EQ(bound(), uuid(e));
	// F makes two cameras in the scene. E keeps its place because it was bound while it was the
	// only one.
	obs_source_t *f = camera("F");
	add(outer, f);
	sync();
	EXPECT_EQ(bound(), uuid(e)) << "still in the scene";
	obs_sceneitem_select(nested, true);
	sync();
	EXPECT_EQ(bound(), uuid(e));

	// A removed camera is dropped.
	current(main);
	sync();
	EXPECT_EQ(bound(), uuid(a));
	// The fixture still holds a reference, so the pointer stays valid; it is the removed mark that
	// makes the dock drop the camera.
	obs_source_remove(a);
	sync();
	EXPECT_TRUE(bound().isEmpty());
}

// Both preview scenes hold the same camera B, so the uuid cannot show whether a switch between
// them was noticed. The label tells: its QPointer turns null when the old pages are destroyed, and
// a new label must then be found.
TEST_F(WorkspaceDock, StudioModeFollowsThePreviewScene)
{
	setPolicyVersion(1);
	obs_scene_t *program = scene("program"), *preview = scene("preview"), *preview2 = scene("preview2");
	obs_source_t *a = camera("A"), *b = camera("B");
	add(program, a);
	add(preview, b);
	add(preview2, b);
	current(program);
	fakefe::setPreviewScene(obs_scene_get_source(preview));
	load();
	EXPECT_EQ(bound(), uuid(a));

	fakefe::setStudioMode(true);
	fakefe::fire(OBS_FRONTEND_EVENT_STUDIO_MODE_ENABLED);
	fire(OBS_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	EXPECT_EQ(bound(), uuid(b));
	QPointer<QLabel> label = layout()->findChild<QLabel *>("workspaceUnavailable08");
	ASSERT_TRUE(label) << "a camera without a filter: its module is unavailable";

	// Another preview scene with the same camera: the pages are released and built again.
	fakefe::setPreviewScene(obs_scene_get_source(preview2));
	fire(OBS_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	EXPECT_EQ(bound(), uuid(b));
	EXPECT_TRUE(label.isNull());
	EXPECT_TRUE(layout()->findChild<QLabel *>("workspaceUnavailable08"));

	// The program scene changing alone does not matter in studio mode.
	fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_EQ(bound(), uuid(b));
	// With studio mode off, the next scene event reads the program scene again, which still holds
	// A.
	fakefe::setStudioMode(false);
	fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_EQ(bound(), uuid(a));
}

// Following the scene never waits while the graphics thread renders it (a
// nested scene's render held); a scene change is followed once its scan lands,
// and a scan of a scene no longer followed binds nothing.
TEST_F(WorkspaceDock, FollowingTheSceneNeverWaitsForItsRender)
{
	setPolicyVersion(1);
	obs_scene_t *inner = scene("inner"), *outer = scene("outer"), *other = scene("other");
	obs_source_t *a = camera("A"), *b = camera("B");
	add(inner, a);
	add(outer, obs_scene_get_source(inner));
	add(other, b);
	testenv::SceneRenderHold hold(inner);
	// Putting the outer scene on an output channel makes the graphics thread render it, and with
	// it the nested scene whose render is held.
	obs_set_output_source(0, obs_scene_get_source(outer));
	current(outer);
	load();
	EXPECT_EQ(bound(), uuid(a));

	// From here to release() the render is held, so a call in between that waited for the graphics
	// thread would be caught.
	hold.engage();
	workspace_sync();
	current(other);
	fakefe::fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_TRUE(bound().isEmpty()) << "the old scene's camera is let go at once";
	current(outer);
	fakefe::fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
	workspace_sync();
	EXPECT_TRUE(hold.release()) << "following the scene waited for its render";
	landScan();
	EXPECT_NE(bound(), uuid(b)) << "a scan of the scene left is not taken in";
	// After the first landing only B is ruled out; A has to be bound once this second one is taken
	// in.
	landScan();
	EXPECT_EQ(bound(), uuid(a));
	current(other);
	fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_EQ(bound(), uuid(b));
}

TEST_F(WorkspaceDock, NewCamerasBringTheDockForwardOnce)
{
	setPolicyVersion(1);
	obs_scene_t *main = scene("main"), *other = scene("other");
	add(main, camera("present"));
	current(main);
	load();
	ASSERT_TRUE(dock());
	putAway();
	sync();
	EXPECT_FALSE(docked()) << "cameras present when loading finished do not pull the dock";

	// A camera created in another scene waits until it is in the current one.
	obs_source_t *late = camera("late");
	add(other, late);
	// Syncing twice shows that the waiting camera neither pulls the dock from another scene nor
	// gets lost: it still counts as new when it is added to main.
	sync();
	sync();
	EXPECT_FALSE(docked());
	add(main, late);
	sync();
	EXPECT_TRUE(docked()) << "right area, docked, shown";
	putAway();
	sync();
	EXPECT_FALSE(docked()) << "only once per camera";

	// One that is removed before it reaches the scene is forgotten.
	obs_source_t *gone = camera("gone");
	add(other, gone);
	sync();
	obs_source_remove(gone);
	sync();
	// The dock has been away since the last putAway(), so only this camera can bring it back.
	add(main, camera("fresh"));
	sync();
	EXPECT_TRUE(docked());
}

TEST_F(WorkspaceDock, FirstRunPolicyAppliedOnceAndWritten)
{
	struct Case {
		int version; // -1: key missing
		bool forced;
	};
	for (const Case &c : {Case{-1, true}, Case{0, true}, Case{1, false}}) {
		SCOPED_TRACE(c.version);
		// The framework has already run SetUp() once, so the pair gives each case a fresh
		// workspace and leaves the last one for the framework to tear down.
		TearDown();
		SetUp();
		if (c.version >= 0)
			setPolicyVersion(c.version);
		// Loading with a scene that has no camera delays the first binding until the change to
		// main, after the dock was put away. A forced dock is therefore the policy's doing.
		obs_scene_t *empty = scene("empty"), *main = scene("main");
		obs_source_t *cam = camera("cam");
		add(main, cam);
		current(empty);
		load();
		ASSERT_TRUE(dock());
		putAway();
		current(main);
		fire(OBS_FRONTEND_EVENT_SCENE_CHANGED);
		EXPECT_EQ(bound(), uuid(cam));
		EXPECT_EQ(docked(), c.forced);
		config_t *config = fakefe::globalConfig();
		// A missing key and 0 both end as 1; a stored 1 stays 1, and InitialDockShown then stays
		// false.
		EXPECT_EQ(config_get_int(config, "OrvWorkspace08", "DockPolicyVersion"), c.forced ? 1 : c.version);
		EXPECT_EQ(config_get_bool(config, "OrvWorkspace08", "InitialDockShown"), c.forced);
		// Afterwards bindings do not force it again.
		putAway();
		obs_source_t *second = camera("second");
		obs_sceneitem_t *item = add(empty, second);
		obs_sceneitem_select(item, true);
		current(empty);
		sync(); // "second" is new, but see below: only new cameras in the scene pull
		EXPECT_EQ(bound(), uuid(second));
		// "second" was created after loading and is now in the current scene, so it may have
		// pulled the dock. Putting it away again leaves the check below to the return to "cam",
		// which is not new.
		putAway();
		current(main);
		sync();
		EXPECT_FALSE(docked());
	}
}

TEST_F(WorkspaceDock, ContentFactoryGivesPlaceholdersAndUnavailableModules)
{
	setPolicyVersion(1);
	obs_scene_t *main = scene("main");
	obs_source_t *plain = camera("plain"), *filtered = camera("filtered", true);
	obs_sceneitem_t *itemPlain = add(main, plain);
	obs_sceneitem_t *itemFiltered = add(main, filtered);
	current(main);
	load();

	// Without its private filter every module is unavailable.
	obs_sceneitem_select(itemPlain, true);
	sync();
	ASSERT_EQ(bound(), uuid(plain));
	layout()->setModule(2);
	// One label belongs to the module shown when the camera was bound and one to module 2, which
	// was just opened.
	EXPECT_EQ(layout()->findChildren<QLabel *>("workspaceUnavailable08").size(), 2);

	// With it: the matting pages (the region editor's among them), the grade
	// editor's pages; Beauty has its three placeholders.
	obs_sceneitem_select(itemPlain, false);
	obs_sceneitem_select(itemFiltered, true);
	sync();
	ASSERT_EQ(bound(), uuid(filtered));
	EXPECT_EQ(layout()->findChildren<QLabel *>("workspaceUnavailable08").size(), 0) << "matting";
	EXPECT_EQ(layout()->findChildren<QWidget *>("regionEditor08").size(), 1);
	layout()->setModule(2);
	QTabBar *beauty = nullptr;
	// The section bars share one object name, so the wanted one is recognised by the text of its
	// first tab.
	for (QTabBar *bar : layout()->findChildren<QTabBar *>("workspaceSections08"))
		if (bar->count() > 0 && bar->tabText(0) == "美颜")
			beauty = bar;
	ASSERT_TRUE(beauty);
	EXPECT_EQ(beauty->count(), 3);
	// Searching from the bar's parent keeps labels of other modules out of the count.
	QWidget *owner = beauty->parentWidget();
	const auto labels = owner->findChildren<QLabel *>();
	ASSERT_EQ(labels.size(), 3);
	for (QLabel *label : labels) {
		EXPECT_EQ(label->text(), "美颜美体已预留，后续版本接入。\n当前不启动美颜服务，也不改变摄像头参数。");
		EXPECT_TRUE(label->property("muted").toBool());
		EXPECT_TRUE(label->wordWrap());
		EXPECT_EQ(label->parentWidget()->objectName(), "page08");
	}
	layout()->setModule(1);
	EXPECT_EQ(layout()->findChildren<QLabel *>("workspaceUnavailable08").size(), 0) << "grading";
	EXPECT_EQ(layout()->findChildren<QWidget *>("gradeEditorQt08").size(), 1) << "the embedded grade editor";
}

TEST_F(WorkspaceDock, ShowForSource)
{
	setPolicyVersion(1);
	obs_scene_t *main = scene("main");
	obs_source_t *a = camera("A"), *b = camera("B");
	add(main, a);
	add(main, b);
	current(main);
	obs_source_t *colour = obs_source_create("color_source_v3", "colour", nullptr, nullptr);
	sources.emplace_back(colour);

	// Before loading finished the request creates the dock.
	EXPECT_TRUE(workspace_show_for_source(a, 1, 3));
	ASSERT_TRUE(dock());
	EXPECT_EQ(bound(), uuid(a));
	EXPECT_EQ(layout()->findChild<QTabBar *>("workspaceModules08")->currentIndex(), 1);
	EXPECT_TRUE(dock()->isVisible());

	EXPECT_FALSE(workspace_show_for_source(nullptr, 0, -1));
	EXPECT_FALSE(workspace_show_for_source(colour, 0, -1));
	// Starts as true, so the false expected below can only come from the call.
	bool fromWorker = true;
	std::thread worker([&] { fromWorker = workspace_show_for_source(b, 0, -1); });
	// This thread handles no events while it joins, so the call must refuse at once; if it waited
	// for the UI thread, the test would hang.
	worker.join();
	EXPECT_FALSE(fromWorker);
	// The fixture keeps the source alive, so the refusal below comes from the removed mark, not
	// from a dead pointer.
	obs_source_remove(b);
	EXPECT_FALSE(workspace_show_for_source(b, 0, -1));
	EXPECT_EQ(bound(), uuid(a));
}

TEST_F(WorkspaceDock, ShutdownFromAnotherThreadBlocksUntilTornDown)
{
	setPolicyVersion(1);
	obs_scene_t *main = scene("main");
	add(main, camera("A"));
	current(main);
	load();
	ASSERT_TRUE(dock());
	QPointer<WorkspaceLayout08> watched = layout();

	std::atomic<bool> done{false};
	// Plain variables are enough: the worker writes them before it sets done, and they are read
	// only after join().
	int savesSeen = -1, deferredSeen = -1;
	bool layoutGoneSeen = false;
	std::thread worker([&] {
		workspace_shutdown();
		// The UI thread's teardown happened before the call returned.
		savesSeen = fakefe::saveCount();
		deferredSeen = fakefe::saveProjectDeferredCount();
		layoutGoneSeen = workspace_layout() == nullptr;
		done = true;
	});
	// The worker's shutdown waits for this thread to do the teardown, so events have to be handled
	// here. Joining straight away would leave both threads waiting for each other.
	while (!done)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	worker.join();
	EXPECT_EQ(savesSeen, 1);
	EXPECT_EQ(deferredSeen, 1);
	EXPECT_TRUE(layoutGoneSeen);
	EXPECT_TRUE(watched.isNull());
	EXPECT_FALSE(dock());
	EXPECT_EQ(fakefe::callbackCount(), 0u);
	// The order matters as well as the count: the front-end save comes before the deferred project
	// save.
	EXPECT_EQ(fakefe::calls(), (std::vector<std::string>{"save", "SaveProjectDeferred"}));

	// Idempotent; nothing restarts the dock afterwards.
	workspace_shutdown();
	fakefe::fire(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	workspace_register_frontend_events();
	EXPECT_FALSE(dock());
	EXPECT_EQ(fakefe::saveCount(), 1);
	EXPECT_EQ(fakefe::callbackCount(), 0u);
}

TEST_F(WorkspaceDock, ExitEventTearsDownAndUnloadFindsNothingLeft)
{
	setPolicyVersion(1);
	load();
	ASSERT_TRUE(dock());
	testenv::LogCapture log;
	fakefe::fire(OBS_FRONTEND_EVENT_EXIT);
	EXPECT_FALSE(dock());
	EXPECT_EQ(fakefe::calls(), (std::vector<std::string>{"save", "SaveProjectDeferred"}));
	workspace_shutdown(); // module unload
	EXPECT_EQ(fakefe::saveCount(), 1);
	EXPECT_FALSE(log.contains("final scene save slot unavailable"));
}

TEST_F(WorkspaceDock, ScriptingShutdownWithoutTheSaveSlotWarns)
{
	// The framework has already set up with a save slot, so the fixture is taken down and built
	// again with withSaveSlot false.
	TearDown();
	withSaveSlot = false;
	SetUp();
	setPolicyVersion(1);
	load();
	ASSERT_TRUE(dock());
	testenv::LogCapture log;
	fakefe::fire(OBS_FRONTEND_EVENT_SCRIPTING_SHUTDOWN);
	EXPECT_FALSE(dock());
	EXPECT_EQ(fakefe::saveCount(), 1) << "the front-end save ran first";
	EXPECT_EQ(log.count("[depth08] final scene save slot unavailable"), 1);
}

TEST_F(WorkspaceDock, ShutdownWithoutADockSavesNothing)
{
	// No dock was ever created, so there is nothing to save and neither save call may appear.
	workspace_shutdown();
	EXPECT_TRUE(fakefe::calls().empty());
	EXPECT_FALSE(dock());
}
