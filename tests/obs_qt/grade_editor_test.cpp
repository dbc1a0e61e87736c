// The grade editor on the real matting filter in headless libobs: the window
// registry and its entry points from any thread, the editor's lifecycle, the
// apply path with its read-back, and the edit protocol with its undo history.
#include "core/camera/camera_source.h"
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "grade/grade_module_preset.h"
#include "grade/grade_targets.h"
#include "tests/obs_qt/grade_editor_support.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/graphics_wait_count.h"
#include "tests/support/linked_module.h"
#include "tests/support/nested_warning.h"
#include "tests/support/obs_harness.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

namespace {

using namespace gradetest;

// Runs fn on another thread while the UI thread keeps serving queued calls.
void onWorker(const std::function<void()> &fn)
{
	// Atomic because the worker writes it while the UI thread polls it; a plain bool would be a
	// data race, and the loop might not see it change.
	std::atomic<bool> done{false};
	std::thread worker([&] {
		fn();
		// Set after fn has returned, so once the loop ends the results fn wrote into the caller's
		// locals are complete.
		done = true;
	});
	// The loop has to come before the join. fn may block on a call queued to the UI thread, as
	// closeAllGradeEditors does from a worker, and joining straight away would leave both threads
	// waiting for each other.
	while (!done.load())
		QApplication::processEvents(QEventLoop::AllEvents, 5);
	worker.join();
}

// While the module unloads the host's graphics thread is gone: a patch task
// runs in place instead of waiting for ever.
void expectPatchRunsInPlaceWhileUnloading(obs_source_t *filter)
{
	std::thread::id ranOn;
	// Records the thread it runs on and returns an empty object, so the filter's values stay as
	// they are. Returning null instead would make the submit a refusal, as PatchTaskStatuses
	// shows.
	const GradePatch where = [&ranOn](obs_data_t *) {
		ranOn = std::this_thread::get_id();
		return obs_data_create();
	};
	// The baseline with the module loaded: the patch must run on some other thread, otherwise the
	// in-place check below would prove nothing. The caller owns readBack and releases it.
	obs_data_release(grade_patch_submit(filter, where).readBack);
	EXPECT_NE(ranOn, std::this_thread::get_id()) << "queued to the graphics thread while it runs";
	compat::setModuleUnloading(true);
	const grade_patch_result unloading = grade_patch_submit(filter, where);
	// The flag is global, so it is put back before any expectation runs; left set, later submits
	// in this process would take the in-place path too.
	compat::setModuleUnloading(false);
	EXPECT_EQ(unloading.status, kGradePatchDone);
	// The second submit overwrote ranOn, so equality with the calling thread shows that this run
	// was not handed over.
	EXPECT_EQ(ranOn, std::this_thread::get_id());
	obs_data_release(unloading.readBack);
}

// Adds to the shared fixture a camera source and a short way to read the status line. Filters,
// cameras and standalone editors made through it are dropped in TearDown, which closes the editors
// before it removes the sources they work on.
class GradeEditorTest : public EditorFixture {
protected:
	obs_source_t *makeCamera(const char *name)
	{
		// A plain colour source serves as the camera, since these tests only need a source whose
		// showing state can be read. The reference stays in sources, so the returned pointer is
		// borrowed and must not be released.
		sources.emplace_back(obs_source_create("color_source_v3", name, nullptr, nullptr));
		return sources.back().get();
	}

	static QString status(GradeEditor *editor) { return editor->statusLabel->text(); }
};

// ---- Registry and entry points ------------------------------------------------------

TEST_F(GradeEditorTest, OneWindowPerFilterMovesTheShowingCamera)
{
	obs_source_t *filter = makeFilter("调色 A");
	obs_source_t *cameraA = makeCamera("camera A");
	obs_source_t *cameraB = makeCamera("camera B");

	ASSERT_TRUE(openGradeEditor(filter, cameraA));
	QPointer<GradeEditor> window = gradeEditors::window();
	ASSERT_TRUE(window);
	EXPECT_TRUE(window->isVisible());
	EXPECT_TRUE(obs_source_showing(cameraA));

	// With the filter unchanged, the window stays and only its camera moves: it must give up its
	// hold on camera A and take one on B, which the two showing checks confirm.
	ASSERT_TRUE(openGradeEditor(filter, cameraB));
	EXPECT_EQ(gradeEditors::window(), window.data()) << "the same filter re-activates its window";
	EXPECT_FALSE(obs_source_showing(cameraA));
	EXPECT_TRUE(obs_source_showing(cameraB));
	ASSERT_TRUE(openGradeEditorForFilter(filter));
	EXPECT_TRUE(obs_source_showing(cameraB)) << "no camera keeps the one shown";

	obs_source_t *other = makeFilter("调色 B");
	ASSERT_TRUE(openGradeEditor(other, nullptr));
	// The QPointer turns null only when the widget is really destroyed, so queued deletions have
	// to run before the old window is checked.
	settle();
	EXPECT_FALSE(window) << "another filter's window replaces the old one";
	EXPECT_FALSE(obs_source_showing(cameraB)) << "the replaced window let its camera go";
	ASSERT_TRUE(gradeEditors::window());
	EXPECT_TRUE(obs_weak_source_references_source(gradeEditors::window()->weakFilter(), other));
}

TEST_F(GradeEditorTest, OpenFromAWorkerThreadShowsTheWindowOnTheUiThread)
{
	obs_source_t *filter = makeFilter("调色 A");
	bool opened = false;
	std::thread worker([&] { opened = openGradeEditor(filter, nullptr); });
	// A bare join, without serving events, is part of the test: if openGradeEditor waited for the
	// UI thread, this would hang. Its true result therefore means the request was accepted, not
	// that a window exists yet.
	worker.join();
	EXPECT_TRUE(opened);
	EXPECT_FALSE(gradeEditors::window()) << "queued, not built on the worker";
	settle();
	ASSERT_TRUE(gradeEditors::window());
	EXPECT_TRUE(gradeEditors::window()->isVisible());
}

TEST_F(GradeEditorTest, RefusalsCreateNothing)
{
	obs_source_t *filter = makeFilter("调色 A");
	expectPatchRunsInPlaceWhileUnloading(filter);

	obs_source_t *removed = makeFilter("调色 removed");
	obs_source_remove(removed);
	QWidget page;

	EXPECT_FALSE(openGradeEditor(nullptr, nullptr));
	EXPECT_FALSE(openGradeEditor(removed, nullptr));
	EXPECT_TRUE(createEmbeddedGradeEditor(filter, nullptr, nullptr).pages.empty()) << "no parent";
	EXPECT_TRUE(createEmbeddedGradeEditor(removed, nullptr, &page).pages.empty());
	WorkspaceLayout08::Content offThread;
	// Filled in advance so that the empty result below must come from the call. Had it started
	// empty, the check would pass even if nothing had been assigned.
	offThread.pages.push_back(&page);
	std::thread([&] { offThread = createEmbeddedGradeEditor(filter, nullptr, &page); }).join();
	EXPECT_TRUE(offThread.pages.empty()) << "off the UI thread";

	// Closing all editors also makes the registry refuse new ones, both windows and embedded
	// pages. The refusal lasts beyond the call, so the fixture's resetState is needed between
	// tests.
	closeAllGradeEditors();
	closeAllGradeEditors(); // harmless twice
	EXPECT_FALSE(openGradeEditor(filter, nullptr));
	EXPECT_TRUE(createEmbeddedGradeEditor(filter, nullptr, &page).pages.empty());
	// Gives a wrongly queued creation its chance to run; without this a window that arrives late
	// would slip past the two checks below.
	settle();
	EXPECT_FALSE(gradeEditors::window());
	EXPECT_TRUE(page.findChildren<GradeEditor *>().isEmpty());
}

TEST_F(GradeEditorTest, CloseForSourceEndsOnlyTheWindowOfThatFilter)
{
	obs_source_t *filter = makeFilter("调色 A");
	obs_source_t *other = makeFilter("调色 B");
	ASSERT_TRUE(openGradeEditor(filter, nullptr));
	QPointer<GradeEditor> window = gradeEditors::window();

	// Neither an unrelated filter nor null may match the registered window. The closed flag is
	// checked as well as the pointer, because a window can be marked as ended while its widget
	// still exists.
	closeGradeEditorForSource(other);
	closeGradeEditorForSource(nullptr);
	settle();
	ASSERT_TRUE(window);
	EXPECT_FALSE(window->closed);

	// Joined without serving events, so the call has to return without help from the UI thread.
	// The window is therefore still there until the settle below runs the queued close.
	std::thread([&] { closeGradeEditorForSource(filter); }).join();
	EXPECT_TRUE(window) << "never waits: the close is queued";
	settle();
	EXPECT_FALSE(window);
	// Unlike closeAllGradeEditors, closing for one source leaves the registry open for new
	// windows, even on the same filter.
	EXPECT_TRUE(openGradeEditor(filter, nullptr)) << "the registry is free again";
	settle();
	EXPECT_TRUE(gradeEditors::window());
}

// The dock's page on the same filter shares the window's weak reference (the
// host hands out one per source): its end must not unregister the window.
TEST_F(GradeEditorTest, TheDocksEditorOfTheSameFilterEndingLeavesTheWindowRegistered)
{
	obs_source_t *filter = makeFilter("调色 A");
	ASSERT_TRUE(openGradeEditor(filter, nullptr));
	QPointer<GradeEditor> window = gradeEditors::window();
	ASSERT_TRUE(window);
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, &page);
	ASSERT_FALSE(content.pages.empty());
	// Ends the embedded editor while the window on the same filter stays open. The survival check
	// alone is not enough: the close below also has to find the window through the registry.
	content.release();
	settle();
	ASSERT_TRUE(window);

	closeGradeEditorForSource(filter);
	settle();
	EXPECT_FALSE(window) << "the filter's end no longer reached its window";
}

// Each waited read holds the UI thread for a frame of the host's rendering:
// the dock's page, built and activated in one turn as at a scene switch,
// reads the filter once; a later activation reads it again.
TEST_F(GradeEditorTest, TheDocksPageBuiltAndActivatedReadsTheFilterOnce)
{
	obs_source_t *filter = makeFilter("调色 A");
	QWidget page;
	// The counter runs on across tests, so the differences are compared, not the totals.
	const int start = testenv::uiGraphicsWaits();
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, &page);
	ASSERT_FALSE(content.pages.empty());
	ASSERT_TRUE(content.activate);
	// No events are served between building the page and this call, so both belong to one turn and
	// the read made by the first has to do for the second. The total is therefore exactly 1.
	content.activate(true, 0);
	EXPECT_EQ(testenv::uiGraphicsWaits() - start, 1);

	// Ends that turn. After this and a deactivation, the next activation must not rely on the
	// earlier read, since the filter may have been changed in between.
	settle();
	content.activate(false, 0);
	const int later = testenv::uiGraphicsWaits();
	content.activate(true, 1);
	EXPECT_GE(testenv::uiGraphicsWaits() - later, 1) << "a later activation reads again";
	content.activate(false, 0);
	content.release();
	settle();
}

// A file dialog's own warning (a box on the stack, a child of the dialog) runs
// a nested loop: the window ends after it, not inside it.
TEST_F(GradeEditorTest, AWindowWhoseFilterEndsUnderANestedDialogEndsAfterIt)
{
	obs_source_t *filter = makeFilter("调色 A");
	ASSERT_TRUE(openGradeEditor(filter, nullptr));
	QPointer<GradeEditor> window = gradeEditors::window();
	ASSERT_TRUE(window);
	// The dialog is the window's child, so destroying the window destroys it too. WA_DeleteOnClose
	// clears the QPointer when the dialog is closed by itself.
	QPointer<QFileDialog> files = new QFileDialog(window.data());
	files->setAttribute(Qt::WA_DeleteOnClose);
	files->open();
	EXPECT_TRUE(nestedwarning::duringAWarningOf(files.data(), [&] { closeGradeEditorForSource(filter); }))
		<< "the window left its dialog's warning open";
	// Deleting the window here would delete the dialog and, through it, the warning box. That box
	// lives on the stack of the nested loop, so Qt would free memory it does not own when the
	// parent deletes its children.
	EXPECT_TRUE(window) << "not deleted inside the nested loop";
	settle();
	EXPECT_FALSE(files) << "its dialogs are closed";
	EXPECT_FALSE(window);
	EXPECT_FALSE(gradeEditors::window());
}

// The workspace deletes its editor at once (the camera's scene left the
// program): a file dialog of the editor whose warning runs a nested loop
// outlives it and is closed after that loop.
TEST_F(GradeEditorTest, AnEmbeddedEditorEndingUnderItsDialogsWarningClosesTheDialogAfterIt)
{
	obs_source_t *filter = makeFilter("调色 A");
	QWidget host;
	// An embedded editor's file dialog is a child of the host's window, not of the editor. The
	// host therefore has to outlive the editor for the dialog to be left behind at all.
	auto *page = new QWidget(&host);
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, page);
	auto *editor = page->findChild<GradeEditor *>();
	ASSERT_TRUE(editor);
	host.show();
	editor->openModulePresetDialog(kGradeModuleBasic, kModuleActionImport);
	ASSERT_EQ(editor->fileDialogs.size(), 1);
	// Copied out of the editor's list because the list goes away with the editor, while the dialog
	// has to be watched beyond that point.
	QPointer<QFileDialog> files = editor->fileDialogs.front().data();
	ASSERT_TRUE(files && files->isVisible());
	EXPECT_TRUE(nestedwarning::duringAWarningOf(files.data(), [&] { content.release(); }))
		<< "the editor's end left its dialog's warning open";
	// Checked before the settle: the embedded editor is gone as soon as release returns, whereas a
	// window in the previous test waits for the nested loop to end.
	EXPECT_TRUE(page->findChildren<GradeEditor *>().isEmpty());
	settle();
	EXPECT_FALSE(files) << "the dialog outlived its editor";
}

// The poll always has a read on its way that holds the filter: taken out of its
// source (the host's filter list, obs-websocket), it would live on under the window.
TEST_F(GradeEditorTest, AFilterTakenOutOfItsSourceEndsItsWindowAndIsDestroyed)
{
	obs_source_t *tile = makeCamera("tile");
	// Held in a local reference, not in sources, because the test has to give up its own hold to
	// see whether the filter is destroyed.
	SourceRef filter(obs_source_create(r417::kMattingFilterId, "调色 A", nullptr, nullptr));
	obs_source_filter_add(tile, filter.get());
	ASSERT_TRUE(openGradeEditor(filter.get(), nullptr));
	QPointer<GradeEditor> window = gradeEditors::window();
	ASSERT_TRUE(window);
	// The first poll starts a read, landing the queued tasks completes it, and the second poll
	// starts the next. That leaves a read in flight at the moment of removal, which the assertion
	// below makes sure of.
	window->pollSource();
	landQueuedTasks(filter.get());
	window->pollSource();
	ASSERT_TRUE(window->pollRead.pending());

	// A weak reference does not keep the filter alive, so it can tell afterwards whether anything
	// else still does.
	obs_weak_source_t *weak = obs_source_get_weak_source(filter.get());
	obs_source_filter_remove(tile, filter.get());
	filter.reset();
	settle();
	EXPECT_FALSE(window) << "the window stayed on a filter that left its source";
	// Taking a strong reference from the weak one gives null once the last strong one is gone. A
	// non-null result means the window or its pending read kept the filter.
	SourceRef still(obs_weak_source_get_source(weak));
	EXPECT_FALSE(still) << "the filter outlived its removal";
	obs_weak_source_release(weak);
}

// The composite camera moves its own filter to a new input at each switch
// between camera and video file: its window stays until the camera ends.
// (The module's camera type under its own id: this binary's dock tests
// register a stand-in as o_camera08.)
TEST_F(GradeEditorTest, ACamerasWindowOutlivesItsInputSwitchesAndEndsWithTheCamera)
{
	static const obs_source_info cameraType = [] {
		obs_source_info info = r417::kCameraSourceInfo;
		info.id = "r417_test_camera08";
		return info;
	}();
	// An id that libobs does not know has no output flags, so zero means not registered yet. When
	// the test is repeated in one process, this skips a second registration of the same id.
	if (!obs_get_source_output_flags(cameraType.id))
		obs_register_source(&cameraType);
	auto inputOf = [](obs_source_t *camera) {
		SourceRef input;
		// The child is only borrowed during the enumeration, so the callback takes its own
		// reference. Without an active input the result stays empty; with several, the last one
		// listed would win.
		obs_source_enum_active_sources(
			camera,
			[](obs_source_t *, obs_source_t *child, void *param) {
				static_cast<SourceRef *>(param)->reset(obs_source_get_ref(child));
			},
			&input);
		return input;
	};
	auto switchTo = [](obs_source_t *camera, int mode) {
		DataRef patch(obs_data_create());
		obs_data_set_int(patch.get(), "input_mode", mode);
		obs_source_update(camera, patch.get());
		// A video source's update is deferred to the graphics thread, so a few frames must pass
		// before the switch has happened. The settle then delivers what the switch queued for the
		// UI thread.
		testenv::waitTicks(3);
		settle();
	};
	DataRef settings(obs_data_create_from_json(R"({"input_mode":1})"));
	SourceRef camera(obs_source_create(cameraType.id, "camera", settings.get(), nullptr));
	SourceRef video = inputOf(camera.get());
	ASSERT_TRUE(video);
	SourceRef filter(obs_source_get_filter_by_name(video.get(), r417::kCameraFilterName));
	ASSERT_TRUE(filter);
	ASSERT_TRUE(openGradeEditor(filter.get(), camera.get()));
	QPointer<GradeEditor> window = gradeEditors::window();
	ASSERT_TRUE(window);

	switchTo(camera.get(), 0); // no camera capture type here: the camera goes without an input
	// The filter now has no parent, much as in the previous test, yet the window must stay: here
	// the camera still owns the filter and will attach it again.
	EXPECT_FALSE(obs_filter_get_parent(filter.get()));
	EXPECT_TRUE(window) << "the window closed when the camera left its video input";
	switchTo(camera.get(), 1);
	SourceRef again = inputOf(camera.get());
	ASSERT_TRUE(again);
	// It has to be the same filter object on the new input. A fresh filter with the same name
	// would leave the window editing one that is no longer in use.
	EXPECT_EQ(obs_filter_get_parent(filter.get()), again.get());
	EXPECT_TRUE(window) << "the window closed at the switch back";

	obs_weak_source_t *weak = obs_source_get_weak_source(filter.get());
	// The test's own strong references go first. Any of them kept here would hold the filter or an
	// input alive and make the last wait fail for the wrong reason.
	filter.reset();
	video.reset();
	again.reset();
	obs_source_remove(camera.get());
	camera.reset(); // the host destroys it on its own thread
	EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 10000)) << "the window outlived its camera";
	// Each probe takes a strong reference into a temporary and drops it at once, so the polling
	// does not itself keep the filter alive for long.
	EXPECT_TRUE(QTest::qWaitFor([&] { return !SourceRef(obs_weak_source_get_source(weak)); }, 10000))
		<< "the camera's filter outlived it";
	obs_weak_source_release(weak);
}

TEST_F(GradeEditorTest, CloseAllFromAWorkerWaitsForTheWindowAndSavesOnce)
{
	obs_source_t *filter = makeFilter("调色 A");
	ASSERT_TRUE(openGradeEditor(filter, nullptr));
	QPointer<GradeEditor> window = gradeEditors::window();
	commit(window, [&] { window->params.exposure = 1.0f; });
	ASSERT_TRUE(window->dirty);
	const int saves = fakefe::saveCount();

	bool goneOnReturn = false;
	// The worker's call waits for the UI thread to end the window, so it goes through onWorker,
	// which keeps serving events; a bare join would deadlock.
	onWorker([&] {
		closeAllGradeEditors();
		// Read on the worker straight after the call, so it shows the state the caller finds on
		// return, not one reached by later events.
		goneOnReturn = gradeEditors::window() == nullptr;
	});
	EXPECT_TRUE(goneOnReturn);
	EXPECT_FALSE(window);
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.0) << "the committed edit stays on the filter";
}

// ---- Lifecycle ----------------------------------------------------------------------

TEST_F(GradeEditorTest, ClosingAWindowWithUnsavedChangesSavesExactlyOnce)
{
	obs_source_t *filter = makeFilter("调色 A");
	obs_source_t *camera = makeCamera("camera");
	ASSERT_TRUE(openGradeEditor(filter, camera));
	QPointer<GradeEditor> window = gradeEditors::window();
	// The commit leaves an unsaved change and a running autosave timer. Closing has to save at
	// once and also keep that timer from adding a second save, hence the exact count below.
	commit(window, [&] { window->params.contrast = 20.0f; });
	const int saves = fakefe::saveCount();
	window->close();
	settle();
	EXPECT_FALSE(window) << "deleted on close";
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_FALSE(obs_source_showing(camera)) << "the destructor let the camera go once";
}

TEST_F(GradeEditorTest, EmbeddedEditorLeavesTheCameraAloneAndRemovesItsWidgets)
{
	obs_source_t *filter = makeFilter("调色 A");
	obs_source_t *camera = makeCamera("camera");
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, camera, &page);
	ASSERT_EQ(content.pages.size(), size_t(kGradeModuleCount));
	ASSERT_TRUE(content.header && content.footer && content.activate && content.release);
	auto *editor = page.findChild<GradeEditor *>();
	ASSERT_TRUE(editor);
	EXPECT_FALSE(editor->isVisible());
	EXPECT_FALSE(obs_source_showing(camera));

	// Watched through QPointers taken before the release, since the widgets are destroyed by it
	// and raw pointers could not be checked afterwards.
	std::vector<QPointer<QWidget>> widgets{content.header, content.footer};
	for (QWidget *w : content.pages)
		widgets.emplace_back(w);
	content.activate(true, kGradeModuleBasic);
	commit(editor, [&] { editor->params.tint = 5.0f; });
	const int saves = fakefe::saveCount();
	// No events are served between this call and the count, so the save cannot come from the
	// autosave timer.
	content.activate(false, kGradeModuleBasic);
	EXPECT_EQ(fakefe::saveCount(), saves + 1) << "leaving the module saves at once";

	content.release();
	content.release(); // inert after the first
	for (const QPointer<QWidget> &w : widgets)
		EXPECT_FALSE(w);
	EXPECT_TRUE(page.findChildren<GradeEditor *>().isEmpty());
	EXPECT_EQ(number(filter, "grade08_tint"), 5.0);
}

// The embedded editor's keys belong to the workspace page: undo only while the
// Grading module is the active one, and Esc is the workspace's.
TEST_F(GradeEditorTest, EmbeddedShortcutsActOnlyWhileActive)
{
	obs_source_t *filter = makeFilter("调色 A");
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, &page);
	auto *editor = page.findChild<GradeEditor *>();
	ASSERT_TRUE(editor);
	QShortcut *undo = nullptr;
	for (QShortcut *shortcut : page.findChildren<QShortcut *>()) {
		EXPECT_NE(shortcut->key(), QKeySequence(Qt::Key_Escape));
		// This context limits a key to focus inside the widget it belongs to and its children, so
		// the page does not take Undo from the rest of the host's window.
		EXPECT_EQ(shortcut->context(), Qt::WidgetWithChildrenShortcut);
		if (shortcut->key() == QKeySequence(QKeySequence::Undo))
			undo = shortcut;
	}
	ASSERT_TRUE(undo);

	content.activate(true, kGradeModuleBasic);
	commit(editor, [&] { editor->params.exposure = 1.0f; });
	content.activate(false, kGradeModuleBasic);
	// Emitting the signal directly bypasses Qt's own focus and enabled checks, so what is tested
	// is the handler's own look at the active state.
	Q_EMIT undo->activated();
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.0) << "inactive: the key does nothing";
	content.activate(true, kGradeModuleBasic);
	Q_EMIT undo->activated();
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.0);
	content.release();
}

// ---- Apply path ---------------------------------------------------------------------

TEST_F(GradeEditorTest, PatchTaskStatuses)
{
	obs_source_t *filter = makeFilter("调色 A");
	const GradePatch keep = [](obs_data_t *) {
		return obs_data_create();
	};
	const GradePatch refuse = [](obs_data_t *) -> obs_data_t * {
		return nullptr;
	};
	const GradePatch exposure = [](obs_data_t *) {
		return obs_data_create_from_json(R"({"grade08_exposure": 2})");
	};

	// An empty patch function counts as a refusal, the same as one that returns null; it must not
	// be called.
	grade_patch_result r = grade_patch_submit(filter, GradePatch());
	EXPECT_EQ(r.status, kGradePatchRefused);
	r = grade_patch_submit(filter, refuse);
	EXPECT_EQ(r.status, kGradePatchRefused);
	EXPECT_FALSE(r.readBack);

	r = grade_patch_submit(filter, exposure);
	ASSERT_EQ(r.status, kGradePatchDone);
	ASSERT_TRUE(r.readBack);
	EXPECT_EQ(obs_data_get_double(r.readBack, "grade08_exposure"), 2.0);
	// The test never set gain, so finding it as a user value shows that defaults are written into
	// the read-back, and a reader need not have them registered.
	EXPECT_TRUE(obs_data_has_user_value(r.readBack, "gain")) << "read back with the defaults";
	obs_data_release(r.readBack);

	// On the graphics thread itself the task runs in place instead of waiting on itself.
	grade_patch_result inPlace;
	// The graphics thread is the one that would run a queued task, so waiting here would block it
	// for ever.
	testenv::runGraphicsTask([&] { inPlace = grade_patch_submit(filter, keep); });
	EXPECT_EQ(inPlace.status, kGradePatchDone);
	obs_data_release(inPlace.readBack);

	expectPatchRunsInPlaceWhileUnloading(filter);

	obs_source_t *removed = makeFilter("调色 removed");
	obs_source_remove(removed);
	// A removed filter and a null one give the same status, distinct from a refusal, so a caller
	// can tell a source that is gone from a patch that declined.
	EXPECT_EQ(grade_patch_submit(removed, keep).status, kGradePatchRemoved);
	EXPECT_EQ(grade_patch_submit(nullptr, keep).status, kGradePatchRemoved);
}

TEST_F(GradeEditorTest, BackgroundEditRefusedWhenTheMaterialChangedUnderIt)
{
	obs_source_t *filter = makeFilter("调色 A", R"({"background08_kind": 2, "background08_file": "/a.png",
		"background_grade08": {"grade08_exposure": 0.5}})");
	GradeEditor *editor = makeEditor(filter);
	editor->switchTarget(kGradeBackground);
	ASSERT_EQ(editor->target, kGradeBackground);
	EXPECT_FLOAT_EQ(editor->params.exposure, 0.5f);
	commit(editor, [&] { editor->params.exposure = 1.0f; });
	ASSERT_EQ(editor->histories[kGradeBackground].entries.size(), 2);

	// Changes the file and its grade together while the editor still holds /a.png and exposure 1.
	// The next apply would put 3 on the new material if it did not compare the material first;
	// instead source and editor both end at -1.
	store(filter, R"({"background08_file": "/b.png", "background_grade08": {"grade08_exposure": -1}})");
	editor->beginEdit();
	editor->params.exposure = 3.0f;
	EXPECT_FALSE(editor->apply(true));
	EXPECT_EQ(status(editor), QStringLiteral("背景素材已切换，请在新素材上继续编辑。"));
	EXPECT_EQ(number(filter, "grade08_exposure", "background_grade08"), -1.0) << "the new material is untouched";
	EXPECT_FLOAT_EQ(editor->params.exposure, -1.0f) << "the working values follow the new material";
	EXPECT_FALSE(editor->editing);
	EXPECT_EQ(editor->histories[kGradeBackground].entries.size(), 1) << "a new history for the new material";
}

TEST_F(GradeEditorTest, GainChangedElsewhereSurvivesTheNextApplyAndUndo)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	commit(editor, [&] { editor->params.exposure = 1.0f; });

	store(filter, R"({"gain": 1.5})"); // the matting settings
	// Only exposure is edited here, so the gain of 1.5 in the source must win over the older one
	// the editor holds, and the editor takes it over.
	commit(editor, [&] { editor->params.exposure = 2.0f; });
	EXPECT_EQ(number(filter, "gain"), 1.5);
	EXPECT_EQ(editor->gain, 1.5);
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.0);
	EXPECT_EQ(number(filter, "gain"), 1.5) << "undo does not bring the old gain back";
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.0);
	EXPECT_EQ(number(filter, "gain"), 1.5);

	// The editor's own change wins over one made elsewhere meanwhile.
	editor->beginEdit();
	editor->gain = 0.5;
	// Marks gain as changed by this edit. Without the mark the source's gain is kept, as in the
	// first half; with it the editor's 0.5 replaces the 1.8 stored meanwhile.
	editor->changedBits |= 1;
	store(filter, R"({"gain": 1.8})");
	ASSERT_TRUE(editor->apply(true));
	editor->showAppliedStatus();
	EXPECT_EQ(number(filter, "gain"), 0.5);
}

TEST_F(GradeEditorTest, OverallEditWritesOnlyItsSubObject)
{
	obs_source_t *filter = makeFilter("调色 A", R"({"grade08_exposure": 0.25,
		"overall_grade08": {"grade08_tint": 4, "unrelated": 7}})");
	GradeEditor *editor = makeEditor(filter);
	editor->switchTarget(kGradeOverall);
	EXPECT_FLOAT_EQ(editor->params.tint, 4.0f);
	commit(editor, [&] { editor->params.contrast = 10.0f; });
	EXPECT_EQ(number(filter, "grade08_contrast", "overall_grade08"), 10.0);
	EXPECT_EQ(number(filter, "grade08_tint", "overall_grade08"), 4.0);
	// The sub-object has to be merged, not rebuilt from the parameters the editor knows, or the 7
	// would be lost.
	EXPECT_EQ(number(filter, "unrelated", "overall_grade08"), 7.0) << "other keys of the sub-object stay";
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.25) << "the foreground is untouched";
	EXPECT_EQ(number(filter, "grade08_contrast"), 0.0);
}

TEST_F(GradeEditorTest, RemovedFilterEndsTheEditor)
{
	obs_source_t *filter = makeFilter("调色 A");
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, &page);
	auto *editor = page.findChild<GradeEditor *>();
	ASSERT_TRUE(editor);
	// Removal only marks the source; the fixture still holds a reference, so the pointer stays
	// valid and the editor learns of the removal when it applies.
	obs_source_remove(filter);
	editor->beginEdit();
	EXPECT_FALSE(editor->apply(true));
	EXPECT_TRUE(editor->closed);
	EXPECT_EQ(status(editor), QStringLiteral("来源已删除，请选择其他 Orvane摄像头。"));
	EXPECT_FALSE(content.pages.front()->isEnabled());
	content.release();
}

// ---- Edit protocol ------------------------------------------------------------------

TEST_F(GradeEditorTest, ADragIsCoalescedAndIsOneHistoryStep)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	const int before = editor->applyCount;
	editor->beginEdit();
	// Ten previews without serving events, so the coalescing timer cannot fire in between. Only
	// the last value, 0.1 × 10 = 1.0, should reach the source.
	for (int i = 1; i <= 10; ++i) {
		editor->params.exposure = 0.1f * float(i);
		editor->previewInteractive();
	}
	EXPECT_EQ(editor->applyCount, before) << "nothing applied until the timer fires";
	editor->showAppliedStatus();
	EXPECT_EQ(editor->applyCount, before + 1) << "the release runs the one pending apply";
	EXPECT_FLOAT_EQ(float(number(filter, "grade08_exposure")), 1.0f);
	EXPECT_EQ(editor->histories[0].entries.size(), 2);
	EXPECT_EQ(status(editor), QStringLiteral("已应用到实时画面，参数自动保存。Ctrl+Z 撤销，Ctrl+Y 重做。"));
	EXPECT_TRUE(editor->saveTimer.isActive());

	// The same values again: no step, no applied status.
	editor->setStatus(QString());
	// The status was cleared first, so any text found afterwards would have been set by this
	// commit. An edit that changes nothing must stay silent.
	commit(editor, [] {});
	EXPECT_EQ(editor->histories[0].entries.size(), 2);
	EXPECT_TRUE(status(editor).isEmpty());
}

TEST_F(GradeEditorTest, CancelMidDragRestoresTheSourceWithoutAStep)
{
	obs_source_t *filter = makeFilter("调色 A", R"({"grade08_exposure": 0.5, "gain": 1.2})");
	GradeEditor *editor = makeEditor(filter);
	editor->beginEdit();
	editor->params.exposure = 2.0f;
	editor->gain = 0.4;
	editor->changedBits |= 1;
	ASSERT_TRUE(editor->apply(true));
	ASSERT_EQ(number(filter, "grade08_exposure"), 2.0);
	// Leaves a coalesced apply of 3.0 waiting on top of the 2.0 already in the source. Cancelling
	// must drop the first and undo the second, the gain included.
	editor->params.exposure = 3.0f;
	editor->previewInteractive();

	editor->stopInteraction();
	EXPECT_FALSE(editor->editing);
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.5);
	EXPECT_EQ(number(filter, "gain"), 1.2);
	EXPECT_FLOAT_EQ(editor->params.exposure, 0.5f);
	EXPECT_EQ(editor->histories[0].entries.size(), 1);
	settle();
	// Long enough for a coalescing timer that was left running to fire and overwrite the restored
	// value.
	QTest::qWait(60);
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.5) << "the cancelled coalesced apply never runs";
}

TEST_F(GradeEditorTest, UndoRedoWithinTheBoundedHistory)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	for (int i = 1; i <= 70; ++i)
		commit(editor, [&] { editor->params.contrast = float(i); });
	// The initial state and 70 commits make 71 states, more than the limit, so the oldest are
	// dropped. The states kept run from 7 to 70, which is 64 of them.
	ASSERT_EQ(editor->histories[0].entries.size(), kGradeHistoryLimit);
	int undos = 0;
	// The second condition only stops the test from hanging should the index fail to go down.
	while (editor->histories[0].index > 0 && undos < 100) {
		editor->stepHistory(-1);
		++undos;
	}
	EXPECT_EQ(undos, kGradeHistoryLimit - 1);
	EXPECT_EQ(number(filter, "grade08_contrast"), 7.0) << "the oldest kept state";
	EXPECT_EQ(status(editor), QStringLiteral("已撤销"));
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_contrast"), 7.0) << "nothing beyond the oldest";

	editor->stepHistory(1);
	EXPECT_EQ(number(filter, "grade08_contrast"), 8.0);
	EXPECT_EQ(status(editor), QStringLiteral("已重做"));
	commit(editor, [&] { editor->params.contrast = -5.0f; });
	// After the undo run and one redo the position is at 8, so the new edit keeps 7 and 8, drops 9
	// to 70 and adds -5: three states.
	EXPECT_EQ(editor->histories[0].entries.size(), 3) << "a new edit drops the redo states";
	editor->stepHistory(1);
	EXPECT_EQ(number(filter, "grade08_contrast"), -5.0);
}

TEST_F(GradeEditorTest, UndoAfterAnOutsideChangeOnlyResynchronises)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	commit(editor, [&] { editor->params.exposure = 1.0f; });
	store(filter, R"({"grade08_exposure": -2})");
	// The source holds -2 but the history's current state is 1, so stepping back to 0 would
	// overwrite a change the editor has not seen. It takes over -2 instead and starts a new
	// history.
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_exposure"), -2.0);
	EXPECT_FLOAT_EQ(editor->params.exposure, -2.0f);
	EXPECT_EQ(editor->histories[0].entries.size(), 1);
	EXPECT_EQ(status(editor), QStringLiteral("已同步当前源参数。"));
}

TEST_F(GradeEditorTest, AutosaveWaitsForTheEndOfAnEdit)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	const int saves = fakefe::saveCount();
	commit(editor, [&] { editor->params.exposure = 1.0f; });
	editor->beginEdit();
	EXPECT_FALSE(editor->saveTimer.isActive()) << "no save in the middle of an edit";
	// This edit changed nothing, but the earlier commit is still unsaved, so ending it has to
	// start the timer again or that change would wait for the next edit.
	editor->showAppliedStatus();
	ASSERT_TRUE(editor->saveTimer.isActive());
	// Has to outlast the autosave delay. The expected count is one, since the interrupted timer
	// must not save as well.
	QTest::qWait(500);
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_FALSE(editor->dirty);
}

} // namespace
