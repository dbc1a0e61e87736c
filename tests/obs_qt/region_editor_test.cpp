// The region editor's frame and registry on the real matting filter: the
// entry points across threads and after shutdown, both forms' widgets, the
// view memory, wheel events, the embedded page's activation and teardown, and
// rebinding the camera while a plate capture runs.
#include "editors/region_editor.h"
#include "editors/region_editor_registry.h"
#include "editors/region_editor_services.h"
#include "editors/safety_preview13.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/graphics_wait_count.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using regionrig::Rig;

namespace {

// Runs the real region editor on a filter, camera and host widget from a Rig that each test builds
// anew, and checks it through its widgets, fields and stored settings. Standalone editors come
// from openRegionEditor and are counted by the registry; embedded ones come from
// createEmbeddedRegionEditor, whose handle carries bars, pages and the activate and deactivate
// calls. Some tests construct RegionEditor directly and set its fields by hand to reach a state
// quickly. Deletion requested on another thread happens on the UI thread, so a test has to let
// events run before it looks at its QPointers. The view memory lives in QSettings under the
// filter's name and outlasts an editor.
RegionEditor *openStandalone(Rig &rig, QWidget **capture = nullptr, QWidget **safety = nullptr,
			     QWidget **background = nullptr)
{
	QWidget *c = nullptr, *s = nullptr, *b = nullptr;
	QWidget *editor = openRegionEditor(rig.filter.get(), rig.host.get(), &c, &s, &b);
	if (capture)
		*capture = c;
	if (safety)
		*safety = s;
	if (background)
		*background = b;
	return dynamic_cast<RegionEditor *>(editor);
}

// The first pass runs queued calls, which may themselves post a deletion. Outside an event loop a
// plain pass leaves DeferredDelete events pending, so the second pass asks for them by type; in
// the other order a deletion posted by a queued call would be missed.
void processDeferredDeletes()
{
	QCoreApplication::sendPostedEvents(nullptr, 0);
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A refused creation has to leave all eight members empty, the two callables included, so one
// leftover widget or function makes this false.
bool allNull(const RegionEditorHandle &h)
{
	return !h.editor && !h.headerBar && !h.capturePage && !h.safetyPage && !h.backgroundPage && !h.statusBar &&
	       !h.activate && !h.deactivate;
}

TEST(RegionEditorRegistry, CloseForSourceFromAnotherThreadClosesEveryStandaloneEditorOfThatFilter)
{
	Rig rig;
	Rig other("other matting");
	QPointer<RegionEditor> first = openStandalone(rig);
	QPointer<RegionEditor> second = openStandalone(rig);
	QPointer<RegionEditor> foreign = openStandalone(other);
	ASSERT_TRUE(first && second && foreign);
	EXPECT_NE(first.data(), second.data()) << "a second open makes a second editor";
	// This editor sits on the same filter as the two that get closed, so its survival below cannot
	// be put down to a different filter.
	RegionEditorHandle embedded = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	QPointer<QWidget> embeddedEditor = embedded.editor;
	ASSERT_TRUE(embeddedEditor);
	EXPECT_EQ(regionEditors::openCount(), 3u) << "embedded editors are not registered";

	std::thread closer([&] {
		// A null source must match no editor; that foreign is still alive at the end covers this
		// call too.
		closeRegionEditorsForSource(nullptr);
		closeRegionEditorsForSource(rig.filter.get());
	});
	// The join blocks the UI thread before any event has run, so the close call must only queue
	// its work: if it waited for the deletion, this would deadlock.
	closer.join();
	EXPECT_TRUE(first && second) << "deleted on the UI thread, not on the caller's";
	processDeferredDeletes();
	EXPECT_FALSE(first);
	EXPECT_FALSE(second);
	EXPECT_TRUE(foreign) << "another filter's editor stays";
	EXPECT_TRUE(embeddedEditor) << "embedded editors are never closed by the registry";
	// Three were registered and two closed, which leaves the other filter's editor.
	EXPECT_EQ(regionEditors::openCount(), 1u);
}

TEST(RegionEditorRegistry, AfterCloseAllNothingOpensAndHandlesAreEmpty)
{
	Rig rig;
	QPointer<RegionEditor> open = openStandalone(rig);
	ASSERT_TRUE(open);
	// Another thread asks: the UI thread deletes while the caller waits.
	std::atomic<bool> done{false};
	// Unlike the close for one source, this call returns only after the UI thread has done the
	// deleting. A join straight away would block the very thread it waits for, so the test first
	// waits on the flag with waitFor and joins afterwards.
	std::thread closer([&] {
		closeAllRegionEditors();
		done = true;
	});
	ASSERT_TRUE(regionrig::waitFor([&] { return done.load(); }));
	closer.join();
	EXPECT_FALSE(open);
	EXPECT_EQ(regionEditors::openCount(), 0u);
	closeAllRegionEditors(); // empty registry: returns at once

	QWidget *untouched = rig.host.get();
	// The out pointers start at a real widget, not at null, so that a refused call which cleared
	// or wrote them would be noticed.
	QWidget *capture = untouched, *safety = untouched, *background = untouched;
	EXPECT_EQ(openRegionEditor(rig.filter.get(), rig.host.get(), &capture, &safety, &background), nullptr);
	EXPECT_TRUE(capture == untouched && safety == untouched && background == untouched);
	EXPECT_TRUE(allNull(createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get())));
}

TEST(RegionEditorRegistry, ShutdownSetOnAnotherThreadWhileTheUiThreadCreates)
{
	Rig rig;
	std::thread closer([] { closeAllRegionEditors(); });
	// The shutdown flag may be set before, between or after these rounds, so each handle can be
	// full or empty; deleting a null editor does nothing. Only after the join is the refusal
	// certain, and that is what the checks below rely on.
	for (int i = 0; i < 20; ++i) {
		RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
		delete h.editor;
	}
	closer.join();
	EXPECT_TRUE(regionEditors::shuttingDown());
	EXPECT_TRUE(allNull(createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get())));
}

TEST(RegionEditorRegistry, RefusedCalls)
{
	Rig rig;
	QWidget *capture = nullptr, *safety = nullptr, *background = nullptr;
	EXPECT_EQ(openRegionEditor(nullptr, rig.host.get(), &capture, &safety, &background), nullptr);
	EXPECT_EQ(openRegionEditor(rig.filter.get(), nullptr, &capture, &safety, &background), nullptr);
	// One missing page pointer is enough for a refusal, since the caller would have no way to
	// reach that page.
	EXPECT_EQ(openRegionEditor(rig.filter.get(), rig.host.get(), nullptr, &safety, &background), nullptr);
	EXPECT_TRUE(allNull(createEmbeddedRegionEditor(nullptr, rig.camera.get(), rig.host.get())));
	EXPECT_TRUE(allNull(createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), nullptr)));
	QWidget *fromThread = rig.host.get();
	RegionEditorHandle handleFromThread;
	// Both results start out non-null, so the nulls seen after the thread must come from the
	// refused calls.
	handleFromThread.editor = rig.host.get();
	// The UI thread is blocked in join for the whole time, so the calls have to refuse at once and
	// not hand the work over to it.
	std::thread([&] {
		fromThread = openRegionEditor(rig.filter.get(), rig.host.get(), &capture, &safety, &background);
		handleFromThread = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	}).join();
	EXPECT_EQ(fromThread, nullptr) << "off the UI thread";
	EXPECT_TRUE(allNull(handleFromThread));
	EXPECT_EQ(capture, nullptr);
	// Nothing is checked after these three calls; the test passes if they return on a null editor.
	regionEditorSetSource(nullptr, rig.camera.get());
	regionEditorTogglePlateCapture(nullptr);
	regionEditorApplyBackgroundGroup(nullptr);
}

TEST(RegionEditorRegistry, RemovedFilterIsRefused)
{
	Rig rig;
	// The rig still holds its reference, so the pointer stays valid and the refusal comes from the
	// removed state alone.
	obs_source_remove(rig.filter.get());
	QWidget *capture = nullptr, *safety = nullptr, *background = nullptr;
	EXPECT_EQ(openRegionEditor(rig.filter.get(), rig.host.get(), &capture, &safety, &background), nullptr);
	EXPECT_TRUE(allNull(createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get())));
}

TEST(RegionEditorFrame, StandaloneEditorAndItsPages)
{
	Rig rig("一个很长的抠像滤镜名称，用于检查标签在中间省略而提示保留全名");
	QWidget *capture = nullptr, *safety = nullptr, *background = nullptr;
	RegionEditor *editor = openStandalone(rig, &capture, &safety, &background);
	ASSERT_TRUE(editor);
	EXPECT_EQ(editor->objectName(), QStringLiteral("regionEditor08"));
	EXPECT_EQ(editor->parentWidget(), rig.host.get());
	for (QWidget *page : {capture, safety, background}) {
		ASSERT_TRUE(page);
		EXPECT_EQ(page->parentWidget(), rig.host.get()) << "pages belong to the caller's parent";
	}
	// The caller puts the pages into its sections; they show there.
	QWidget sections;
	// The layout makes sections the parent of the pages. As sections is declared after the rig, it
	// is destroyed first and takes the pages along while the editor is still alive, so the editor
	// has to cope with that order.
	auto *layout = new QVBoxLayout(&sections);
	for (QWidget *page : {capture, safety, background})
		layout->addWidget(page);
	sections.show();
	for (QWidget *page : {capture, safety, background})
		EXPECT_TRUE(page->isVisible());
	auto *expand = editor->findChild<QPushButton *>(QStringLiteral("expandPreview09"));
	ASSERT_TRUE(expand);
	EXPECT_EQ(expand->accessibleName(), QStringLiteral("扩大预览"));
	EXPECT_TRUE(editor->frameTimer->isActive());
	// An interval of 33 ms gives about 30 polls a second; a precise timer keeps to the
	// millisecond, where Qt's coarse type may drift by 5 percent.
	EXPECT_EQ(editor->frameTimer->interval(), 33);
	EXPECT_EQ(editor->frameTimer->timerType(), Qt::PreciseTimer);
	// Index 1 is the default without a stored view. It holds here because no other test stores a
	// view under this filter name.
	EXPECT_EQ(editor->viewCombo->currentIndex(), 1);
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("等待画面"));
	EXPECT_TRUE(editor->statusLine->isHidden());
	bool nameShown = false;
	// The label is found by what it shows: its tooltip is the full name and its text differs from
	// it. That only happens if the name is long enough to be cut, hence the long one given to the
	// rig.
	for (QLabel *label : editor->findChildren<QLabel *>())
		nameShown |= label->toolTip() == QString::fromUtf8(obs_source_get_name(rig.filter.get())) &&
			     label->text() != label->toolTip();
	EXPECT_TRUE(nameShown) << "the filter's name, elided, with the full name as tooltip";

	editor->setStatus(QStringLiteral("x"));
	EXPECT_FALSE(editor->statusLine->isHidden());
	editor->setStatus(QString());
	EXPECT_TRUE(editor->statusLine->isHidden());
}

TEST(RegionEditorFrame, ViewBarDrivesTheCanvas)
{
	Rig rig;
	// The editor is on the stack although the host is its parent. It must be declared after the
	// rig so that it goes first; otherwise the host would delete an object that was never on the
	// heap.
	RegionEditor editor(rig.filter.get(), rig.host.get(), false);
	editor.resize(640, 480);
	editor.canvas->resize(600, 340);
	// Fitting 1280 x 720 into 600 x 340 takes a scale of about 0.47, so a zoom of 1.0 cannot be
	// mistaken for the fitted view.
	editor.canvas->frame = QImage(1280, 720, QImage::Format_RGBX8888);
	// Emitting activated stands for a user's pick without changing the index itself.
	editor.zoomCombo->activated(2); // "100%"
	EXPECT_FALSE(editor.canvas->fit);
	EXPECT_DOUBLE_EQ(editor.canvas->zoom, 1.0);
	// With no entry selected a combo box shows its placeholder, which lets the text follow a zoom
	// that need not be in the list.
	EXPECT_EQ(editor.zoomCombo->currentIndex(), -1);
	EXPECT_EQ(editor.zoomCombo->placeholderText(), QStringLiteral("100%"));
	for (QPushButton *button : editor.findChildren<QPushButton *>())
		if (button->toolTip() == QStringLiteral("放大预览"))
			button->click();
	// One step up from 1.0 gives 1.25, shown as 125%.
	EXPECT_NEAR(editor.canvas->zoom, 1.25, 1e-9);
	EXPECT_EQ(editor.zoomCombo->placeholderText(), QStringLiteral("125%"));
	for (QPushButton *button : editor.findChildren<QPushButton *>())
		if (button->text() == QStringLiteral("适应"))
			button->click();
	EXPECT_TRUE(editor.canvas->fit);
	EXPECT_EQ(editor.zoomCombo->placeholderText(), QStringLiteral("适应"));
}

TEST(RegionEditorFrame, WheelOverCombosChangesNothingAndScrollsThePage)
{
	Rig rig;
	RegionEditor editor(rig.filter.get(), rig.host.get(), false);
	editor.resize(500, 400);
	editor.show();
	for (QComboBox *combo : {editor.viewCombo, editor.zoomCombo, editor.backgroundMethodCombo}) {
		const int before = combo->currentIndex();
		// The combo gets the focus first, so it cannot pass merely because an unfocused one
		// ignores the wheel.
		combo->setFocus();
		// Left unaccepted: a real wheel event goes on to the page around.
		EXPECT_FALSE(testinput::wheel(combo, QPointF(5, 5), -120));
		// Both directions are needed: a combo on its first entry cannot go further up, nor one on
		// its last further down, so a single direction could pass without any guard.
		EXPECT_FALSE(testinput::wheel(combo, QPointF(5, 5), 120));
		EXPECT_EQ(combo->currentIndex(), before);
	}
}

// The stored view read back at construction, clamped.
struct ViewMemoryCase {
	// An invalid QVariant means that the key is absent from the store, not that it holds an empty
	// value.
	QVariant view, fit, zoom;
	int wantView;
	bool wantFit;
	double wantZoom;
};

TEST(RegionEditorFrame, ViewMemoryIsClamped)
{
	Rig rig("memory matting");
	const QString key = QStringLiteral("orv08/preview/memory matting");
	// The view index is held to 0 to 2 and the zoom to 0.05 to 8: stored 5 and 20.0 come back as 2
	// and 8.0, and -1 and 0.01 as 0 and 0.05. Values in range pass unchanged. The last case stores
	// nothing and gets the defaults: view 1, fit on, zoom 1.0.
	const ViewMemoryCase cases[] = {
		{5, false, 20.0, 2, false, 8.0},
		{-1, true, 0.01, 0, true, 0.05},
		{0, false, 2.5, 0, false, 2.5},
		{QVariant(), QVariant(), QVariant(), 1, true, 1.0},
	};
	for (const ViewMemoryCase &c : cases) {
		QSettings store;
		// The editor of the previous round wrote its view on destruction, so without clearing, the
		// case with no keys would read the values of the one before.
		store.clear();
		if (c.view.isValid()) {
			store.setValue(key + "/view", c.view);
			store.setValue(key + "/fit", c.fit);
			store.setValue(key + "/zoom", c.zoom);
			store.setValue(key + "/pan", QPointF(12, -7));
		}
		store.sync();
		auto editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false);
		EXPECT_EQ(editor->viewCombo->currentIndex(), c.wantView);
		EXPECT_EQ(editor->canvas->fit, c.wantFit);
		EXPECT_DOUBLE_EQ(editor->canvas->zoom, c.wantZoom);
		EXPECT_EQ(editor->canvas->panOffset, c.view.isValid() ? QPointF(12, -7) : QPointF());
	}
}

TEST(RegionEditorFrame, WindowWritesItsViewAndTheSavedOneDuringAPick)
{
	Rig rig("memory matting");
	const QString key = QStringLiteral("orv08/preview/memory matting");
	{
		// The view is written when the editor is destroyed, so the block has to end before the
		// store is read.
		RegionEditor editor(rig.filter.get(), rig.host.get(), false);
		editor.viewCombo->setCurrentIndex(2);
		editor.canvas->fit = false;
		editor.canvas->zoom = 3.0;
		editor.canvas->panOffset = QPointF(4, 5);
	}
	QSettings store;
	EXPECT_EQ(store.value(key + "/view").toInt(), 2);
	EXPECT_EQ(store.value(key + "/fit").toBool(), false);
	EXPECT_DOUBLE_EQ(store.value(key + "/zoom").toDouble(), 3.0);
	EXPECT_EQ(store.value(key + "/pan").toPointF(), QPointF(4, 5));
	{
		RegionEditor editor(rig.filter.get(), rig.host.get(), false);
		editor.picking = true; // the pick's own view is not remembered
		// While picking is set, the four saved fields go to the store instead of the live ones:
		// view 0 and zoom 1.5 here, not the 1 and 6.0 set below.
		editor.savedViewIndex = 0;
		editor.savedFit = true;
		editor.savedZoom = 1.5;
		editor.savedPan = QPointF();
		editor.viewCombo->setCurrentIndex(1);
		editor.canvas->zoom = 6.0;
	}
	EXPECT_EQ(store.value(key + "/view").toInt(), 0);
	EXPECT_EQ(store.value(key + "/fit").toBool(), true);
	EXPECT_DOUBLE_EQ(store.value(key + "/zoom").toDouble(), 1.5);
	{
		RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
		auto *editor = dynamic_cast<RegionEditor *>(h.editor);
		ASSERT_TRUE(editor);
		// The zoom differs from the stored 1.5, so a write by the embedded editor would show in
		// the last check.
		editor->canvas->zoom = 7.0;
		delete editor;
	}
	EXPECT_DOUBLE_EQ(store.value(key + "/zoom").toDouble(), 1.5) << "only windows remember their view";
}

TEST(RegionEditorEmbedded, HandleHoldsBarsAndPagesAndTheEditorStaysHidden)
{
	Rig rig;
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(editor);
	for (QWidget *w : {h.headerBar, h.capturePage, h.safetyPage, h.backgroundPage, h.statusBar}) {
		ASSERT_TRUE(w);
		// The bars and pages are children of the host's widget, not of the hidden editor,
		// otherwise they could not be shown without it.
		EXPECT_EQ(w->parentWidget(), rig.host.get());
	}
	EXPECT_TRUE(h.activate && h.deactivate);
	EXPECT_TRUE(editor->isHidden());
	EXPECT_TRUE(h.headerBar->isAncestorOf(editor->viewCombo));
	EXPECT_TRUE(h.statusBar->isAncestorOf(editor->statusLine));
	EXPECT_EQ(editor->viewCombo->currentIndex(), 2) << "the composite view";
	EXPECT_TRUE(editor->canvas->hostInput && editor->canvas->overlayOnly);
	EXPECT_FALSE(editor->frameTimer->isActive()) << "polls only while active";
	EXPECT_TRUE(editor->nativePreview);
	delete editor;
	// The callables in the handle outlive the editor, so a host may still call them late; they
	// have to notice that it is gone instead of using a dangling pointer.
	EXPECT_FALSE(h.activate == nullptr);
	h.activate(true, 2); // the editor is gone: nothing happens
	h.deactivate();
}

// Each waited read holds the UI thread for a frame of the host's rendering:
// a page built at a scene switch reads its pages' and its effect background's
// settings once, and its first activation uses that read.
TEST(RegionEditorEmbedded, BuiltAndActivatedWithOneWaitedRead)
{
	Rig rig;
	r417::SceneRef scene(obs_scene_create("waits scene"));
	// The camera has to be in the current scene, or there would be no scene whose effect
	// background could be read.
	obs_scene_add(scene.get(), rig.camera.get());
	fakefe::setCurrentScene(obs_scene_get_source(scene.get()));
	// The counter keeps running across tests, so only differences from a starting value mean
	// something.
	const int start = testenv::uiGraphicsWaits();
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(editor);
	h.activate(true, 0);
	// The count covers creation and activation together: the activation must add no wait of its
	// own.
	EXPECT_EQ(testenv::uiGraphicsWaits() - start, 1);
	EXPECT_FALSE(editor->effectSceneUuid.empty()) << "the effect background was read for the camera's scene";

	QCoreApplication::processEvents();
	h.activate(false, 0);
	const int later = testenv::uiGraphicsWaits();
	h.activate(true, 1);
	EXPECT_GE(testenv::uiGraphicsWaits() - later, 1) << "a later activation reads again";
	delete editor;
	// The current scene is set outside the rig and would outlast this test, so it is reset before
	// the scene is removed.
	fakefe::setCurrentScene(nullptr);
	obs_source_remove(obs_scene_get_source(scene.get()));
}

TEST(RegionEditorEmbedded, ActivateRepeatsAreIgnoredAndAnotherSectionLeavesTheTools)
{
	Rig rig;
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(editor);
	h.activate(true, 2);
	EXPECT_TRUE(editor->active);
	EXPECT_TRUE(editor->frameTimer->isActive());
	EXPECT_TRUE(editor->safetyPageShown());
	// These two values are planted as markers, with no tool really attached. A repeated activation
	// that ran the switch again would reset them to false and -1.
	editor->hostToolAttached = true;
	editor->toolPreviewKind = 1;
	h.activate(true, 2);
	EXPECT_TRUE(editor->hostToolAttached) << "the same pair again does nothing";
	EXPECT_EQ(editor->toolPreviewKind, 1);
	h.activate(true, 1);
	EXPECT_FALSE(editor->hostToolAttached) << "another section leaves the embedded tools first";
	EXPECT_EQ(editor->toolPreviewKind, -1);
	EXPECT_FALSE(editor->safetyPageShown());
	h.activate(false, 1);
	EXPECT_FALSE(editor->frameTimer->isActive());
	delete editor;
}

// The host's containers took the pages and bars over and went first (dock or
// main-window teardown); the editor must delete only what is still alive.
TEST(RegionEditorEmbedded, TheCapturePageIsAsTallAsTheBackgroundMethodShown)
{
	Rig rig;
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(editor);
	QStackedWidget *methods = editor->backgroundMethodStack;
	ASSERT_EQ(methods->count(), 2);
	// What a layout gives a page of this width.
	const auto needed = [](QWidget *w) {
		// Pages with wrapped text need more height when narrow, so all are measured at the same
		// width of 400; the others just report their size hint.
		return w->hasHeightForWidth() ? w->heightForWidth(400) : w->sizeHint().height();
	};
	QWidget *keyColours = methods->widget(0);
	QWidget *plate = methods->widget(1);
	// If both pages were equally tall, the comparison below would hold even with the gap, so the
	// difference is required first.
	ASSERT_LT(needed(keyColours), needed(plate)) << "the clean-plate page with its library is the taller";
	methods->setCurrentWidget(plate);
	const int withPlate = needed(h.capturePage);
	methods->setCurrentWidget(keyColours);
	const int withKeyColours = needed(h.capturePage);
	// The capture page must shrink by as much as the two method pages differ: with 300 and 120
	// needed, by 180, give or take 2 pixels. A plain QStackedWidget asks for the height of its
	// tallest page whichever one is shown, which would give a difference of 0.
	EXPECT_NEAR(withPlate - withKeyColours, needed(plate) - needed(keyColours), 2)
		<< "no gap of the hidden clean-plate page's height under the key colours";
	delete editor;
}

TEST(RegionEditorEmbedded, HostContainersDeletedBeforeTheEditor)
{
	Rig rig;
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	QPointer<QWidget> editor = h.editor;
	ASSERT_TRUE(editor);
	auto container = std::make_unique<QWidget>();
	auto *layout = new QVBoxLayout(container.get());
	for (QWidget *w : {h.headerBar, h.capturePage, h.safetyPage, h.backgroundPage, h.statusBar})
		layout->addWidget(w);
	// Adding the widgets to the layout made the container their parent, so all five die here while
	// the editor still exists.
	container.reset();
	// Deleting the editor must now skip the five widgets; deleting one of them a second time would
	// crash.
	delete editor.data();
	EXPECT_FALSE(editor);

	// The usual order: the editor first, taking its pages and bars along.
	RegionEditorHandle again = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	QPointer<QWidget> page = again.safetyPage, bar = again.headerBar;
	delete again.editor;
	EXPECT_FALSE(page);
	EXPECT_FALSE(bar);
}

TEST(RegionEditorEmbedded, RebindingTheCameraEndsARunningCapture)
{
	Rig rig;
	r417::SourceRef second = regionrig::makeCamera("second camera", 64, 36);
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(editor);
	// The running capture is put together by hand: the flag, a count of 3 and one frame in the
	// accumulator, so that each reset can be seen separately.
	editor->captureRunning = true;
	editor->captureCount = 3;
	QImage frame(64, 36, QImage::Format_RGBX8888);
	frame.fill(QColor(7, 7, 7));
	ASSERT_EQ(editor->capture.add(frame), PlateAccumulator::Step::Added);
	regionEditorSetSource(editor, rig.camera.get());
	EXPECT_TRUE(editor->captureRunning) << "the same camera: nothing";

	regionEditorSetSource(editor, second.get());
	EXPECT_FALSE(editor->capturing());
	EXPECT_EQ(editor->captureCount, 0);
	// The editor's own counter and the accumulator are separate state and both have to be emptied;
	// with a size left behind, the accumulator would still carry the old camera's dimensions.
	EXPECT_EQ(editor->capture.count(), 0);
	EXPECT_TRUE(editor->capture.size().isEmpty());
	EXPECT_EQ(editor->plateStatusText, QStringLiteral("摄像头已切换，本次采集取消，原空背景保留。"));
	// The editor holds only a weak reference to the camera, so the comparison goes through the
	// reference and not through the pointers.
	EXPECT_TRUE(obs_weak_source_references_source(editor->cameraRef, second.get()));

	// Armed but not yet running also counts as capturing, so unbinding has to clear this flag as
	// well.
	editor->captureArmed = true;
	regionEditorSetSource(editor, nullptr);
	EXPECT_FALSE(editor->capturing()) << "unbinding ends an armed capture too";
	EXPECT_EQ(editor->cameraRef, nullptr);
	delete editor;
}

} // namespace
