// The depth panel on a camera with two image backgrounds in a scene: following
// the background chosen in the scene, loading its lens, cancelling a drag or
// typed text, saving after the routing has written, and a camera that goes.
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_background.h"
#include "depth/depth08_filter.h"
#include "depth/depth08_lens.h"
#include "depth/depth08_panel.h"
#include "depth/depth08_routing.h"
#include "depth/depth_services.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/obs_qt/matting_settings_support.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/graphics_gate.h"
#include "tests/support/nested_warning.h"
#include "tests/support/scene_render_hold.h"
#include "tests/support/source_update_counter.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace sbg;

namespace {

// Each test starts with the camera and two image backgrounds, A and B, in one group, with A
// selected. A test opens the panel itself, so it can first rename the camera or prepare a render
// hold. Results are read from the depth filter's settings on A or B as well as from the widgets.
class DepthPanelCycle : public SceneBgTest {
protected:
	void SetUp() override
	{
		SceneBgTest::SetUp();
		// The display name is null until the type is registered, so later tests in the same
		// process skip the second registration.
		if (!obs_source_get_display_name("orv_depth08"))
			obs_register_source(&orv_depth08);
		fakefe::reset();
		scene = makeScene("scene");
		makeCamera();
		add(scene, camera);
		ASSERT_TRUE(
			scene_bg08_add_background(camera, filter, 2, writePng("a.png", 0xFF0000FF), &refA, nullptr));
		ASSERT_TRUE(
			scene_bg08_add_background(camera, filter, 2, writePng("b.png", 0xFF00FF00), &refB, nullptr));
		// Taken after both backgrounds are in: the group is found as the scene's last item, and
		// itemOf() and choose() search inside it.
		groupItem = itemsOf(scene).back();
		a = obs_sceneitem_get_source(itemOf(refA));
		b = obs_sceneitem_get_source(itemOf(refB));
		choose(refA);
	}
	void TearDown() override
	{
		// The panel goes first, while A and B still exist, because the wait below polls their
		// filters until neither is active.
		panel.reset();
		mstest::settle();
		// The panel's final pass is written before the sources go.
		ASSERT_TRUE(QTest::qWaitFor([&] { return !activeOf(a) && !activeOf(b); }, 10000));
		mstest::settle();
		SceneBgTest::TearDown();
		fakefe::teardown();
	}

	// Looks the item up afresh by its id, so it gives null once the item has left the group.
	obs_sceneitem_t *itemOf(const scene_bg08_item_ref &ref)
	{
		for (obs_sceneitem_t *item : itemsOf(obs_sceneitem_group_get_scene(groupItem)))
			if (obs_sceneitem_get_id(item) == ref.item_id)
				return item;
		return nullptr;
	}
	// Sets the selection flag of each item in the group, which deselects the old choice in the
	// same pass.
	void choose(const scene_bg08_item_ref &ref)
	{
		for (obs_sceneitem_t *item : itemsOf(obs_sceneitem_group_get_scene(groupItem)))
			obs_sceneitem_select(item, obs_sceneitem_get_id(item) == ref.item_id);
	}
	// The panel has no parent widget, so the unique_ptr alone owns it; panel.reset() is how a test
	// closes it.
	void open()
	{
		panel.reset(createDepthPanel(camera, filter, nullptr));
		panel->resize(420, 900);
		panel->show();
		waitLoaded();
	}
	// The aperture box stays disabled until a lens is loaded, so its enabled state serves as the
	// signal. A failed assertion here leaves this helper, not the calling test.
	void waitLoaded()
	{
		ASSERT_TRUE(QTest::qWaitFor([&] { return spin("aperture")->isEnabled(); }, 10000))
			<< status().toStdString();
	}

	QDoubleSpinBox *spin(const char *key)
	{
		// The key completes the object name: "aperture" finds depth08_aperture. An unknown key
		// gives null, which the callers dereference.
		return panel->findChild<QDoubleSpinBox *>(QStringLiteral("depth08_") + QString::fromUtf8(key));
	}
	// The slider is found through the parent it shares with the spin box, so that parent must hold
	// just the one slider.
	QSlider *slider(const char *key) { return spin(key)->parentWidget()->findChild<QSlider *>(); }
	QString status() { return panel->findChild<QLabel *>("depth08_status")->text(); }
	bool linesShow(const QString &text)
	{
		for (QLabel *label : panel->findChildren<QLabel *>())
			if (label->text() == text)
				return true;
		return false;
	}
	// Read as the module reads them, on the graphics task queue: its own writes
	// of a filter's settings run there.
	QJsonObject settingsOf(obs_source_t *f)
	{
		DataRef s(source_settings_exchange(f, nullptr, true));
		// The JSON text belongs to s; the QByteArray copies it before s is released.
		return QJsonDocument::fromJson(QByteArray(obs_data_get_json(s.get()))).object();
	}
	// The returned pointer is borrowed: the reference taken by the lookup ends with this call, and
	// the filter lives on through the source it is attached to.
	obs_source_t *depthOf(obs_source_t *source)
	{
		r417::SourceRef f(Depth08::Routing::findDepthFilter(source, compat::sourceUuid(camera)));
		return f.get();
	}
	double apertureOn(obs_source_t *source)
	{
		obs_source_t *f = depthOf(source);
		// -1 stands for no filter, so a wait for more than 1.85 also covers the time before the
		// filter exists.
		return f ? settingsOf(f)["lens"].toObject()["aperture"].toDouble() : -1;
	}
	bool activeOf(obs_source_t *source)
	{
		obs_source_t *f = depthOf(source);
		// A source without a filter counts as inactive, so !activeOf() holds both before the
		// filter is created and after it is switched off.
		return f && settingsOf(f)["selection_active"].toBool();
	}
	// Presses the slider's handle and moves it right; the button stays down.
	void dragRight(QSlider *s, int pixels)
	{
		const QPoint at = mstest::handleCentre(s);
		mstest::mouse(s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
		mstest::mouse(s, QEvent::MouseMove, at + QPoint(pixels, 0), Qt::NoButton, Qt::LeftButton);
		// Remembered so that a test can go on with the same drag: after 60 pixels, a move to
		// dragAt + 40 lies 100 pixels from the press.
		dragAt = at + QPoint(pixels, 0);
	}

	obs_scene_t *scene = nullptr;
	obs_sceneitem_t *groupItem = nullptr;
	scene_bg08_item_ref refA, refB;
	// Borrowed from the scene items; a test that removes an item must hold its own reference to
	// keep reading the source.
	obs_source_t *a = nullptr, *b = nullptr;
	std::unique_ptr<QWidget> panel;
	QPoint dragAt;
};

} // namespace

TEST_F(DepthPanelCycle, ChoosingAnotherBackgroundRevertsTheDragAndLoadsItsLens)
{
	open();
	ASSERT_TRUE(depthOf(a)) << "the chosen background gets its filter";
	EXPECT_TRUE(activeOf(a));
	EXPECT_TRUE(linesShow(QStringLiteral("camera\n仅作用于所选背景：Orvane · 背景")));

	// B carries a lens of its own from an earlier session.
	{
		QJsonObject lens = depth08_lens_defaults();
		// Differs from the 1.8 the panel otherwise starts with, so a 5.6 in the box can only come
		// from B's filter.
		lens["aperture"] = 5.6;
		QJsonObject s{{"lens", lens}, {"camera_uuid", QString::fromStdString(compat::sourceUuid(camera))}};
		DataRef settings(obs_data_create_from_json(QJsonDocument(s).toJson().constData()));
		r417::SourceRef f(obs_source_create_private("orv_depth08", "earlier", settings.get()));
		// B holds its own reference to the filter, which therefore outlives f at the end of this
		// block.
		obs_source_filter_add(b, f.get());
	}

	dragRight(slider("aperture"), 60);
	// The drag starts at 1.8, so 1.85 is passed by a real step of the drag while the button is
	// still down.
	ASSERT_TRUE(QTest::qWaitFor([&] { return apertureOn(a) > 1.85; }, 5000)) << "the drag is written while held";

	choose(refB);
	// The disabled state has to be seen first: waitLoaded() alone could succeed at once on the
	// boxes still enabled for A.
	ASSERT_TRUE(QTest::qWaitFor([&] { return !spin("aperture")->isEnabled(); }, 5000));
	EXPECT_EQ(status(), QStringLiteral("正在读取所选背景参数…"));
	waitLoaded();
	EXPECT_DOUBLE_EQ(spin("aperture")->value(), 5.6) << "the new background's lens is loaded";
	EXPECT_TRUE(QTest::qWaitFor([&] { return apertureOn(a) == 1.8; }, 5000)) << "the drag was reverted on A";
	EXPECT_FALSE(activeOf(a));
	// Being the chosen background and having the lens switched on are separate flags: B is active
	// here although the status below says depth of field is off.
	EXPECT_TRUE(activeOf(b));
	EXPECT_EQ(status(), QStringLiteral("景深已关闭 · 原画面输出"));

	mstest::mouse(slider("aperture"), QEvent::MouseMove, dragAt + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
	EXPECT_DOUBLE_EQ(spin("aperture")->value(), 5.6) << "the rest of the old drag is swallowed";
	mstest::mouse(slider("aperture"), QEvent::MouseButtonRelease, dragAt, Qt::LeftButton, Qt::NoButton);
}

// A drag's later steps never wait while the graphics thread renders the
// scene; its first step reads the scene as it is: the chosen background's
// item removed just before is not written through.
TEST_F(DepthPanelCycle, ADragsStepsNeverWaitForTheRenderAndItsFirstStepReadsTheSceneAsItIs)
{
	// Nothing is held until engage(), so the panel loads and the drag's first step runs as usual.
	testenv::SceneRenderHold hold(scene);
	open();
	dragRight(slider("aperture"), 30);
	const double first = spin("aperture")->value();
	EXPECT_GT(first, 1.8);
	hold.engage();
	for (int step = 1; step <= 3; ++step) {
		// The steps land 10, 20 and 30 pixels past the first one, so 40, 50 and 60 pixels from the
		// press.
		mstest::mouse(slider("aperture"), QEvent::MouseMove, dragAt + QPoint(10 * step, 0), Qt::NoButton,
			      Qt::LeftButton);
		QTest::qWait(120); // the status poll runs meanwhile
	}
	EXPECT_GT(spin("aperture")->value(), first);
	EXPECT_TRUE(hold.release()) << "a step of the drag waited for the scene's render";
	// Released where the last step ended, so the value stays the one that step chose.
	mstest::mouse(slider("aperture"), QEvent::MouseButtonRelease, dragAt + QPoint(30, 0), Qt::LeftButton,
		      Qt::NoButton);
	EXPECT_TRUE(QTest::qWaitFor([&] { return apertureOn(a) == spin("aperture")->value(); }, 5000));
	const double written = apertureOn(a);

	// Removing the item drops the scene's reference to A; this one keeps the source readable for
	// the comparison below.
	const r417::SourceRef keep(obs_source_get_ref(a));
	obs_sceneitem_remove(itemOf(refA));
	dragRight(slider("aperture"), 30);
	mstest::mouse(slider("aperture"), QEvent::MouseButtonRelease, dragAt, Qt::LeftButton, Qt::NoButton);
	// Gives a write that was queued by mistake the time to land before the values are compared.
	QTest::qWait(150);
	EXPECT_EQ(apertureOn(a), written) << "the removed item's source is not written";
	EXPECT_FALSE(spin("aperture")->isEnabled());
}

TEST_F(DepthPanelCycle, EscapeDuringADragWritesThePreDragLensThenSaves)
{
	open();
	const int saves = fakefe::saveCount();
	dragRight(slider("aperture"), 60);
	ASSERT_TRUE(QTest::qWaitFor([&] { return apertureOn(a) > 1.85; }, 5000));
	QTest::keyClick(panel.get(), Qt::Key_Escape);
	EXPECT_DOUBLE_EQ(spin("aperture")->value(), 1.8);
	EXPECT_TRUE(QTest::qWaitFor([&] { return apertureOn(a) == 1.8; }, 5000));
	EXPECT_TRUE(QTest::qWaitFor([&] { return fakefe::saveCount() == saves + 1; }, 5000));
	// The button was still down when Escape ended the drag; its release must neither apply the
	// dragged value nor start a new edit.
	mstest::mouse(slider("aperture"), QEvent::MouseButtonRelease, dragAt, Qt::LeftButton, Qt::NoButton);
	QTest::qWait(150);
	EXPECT_EQ(apertureOn(a), 1.8);
}

TEST_F(DepthPanelCycle, TypedTextIsDiscardedByTheWorkspaceCancel)
{
	open();
	const int updates = testenv::sourceUpdateCount(depthOf(a));
	QLineEdit *edit = spin("aperture")->findChild<QLineEdit *>();
	edit->setFocus();
	// Changes only the text of the line edit; the spin box's value stays at 1.8 because nothing
	// has committed it.
	edit->setText(QStringLiteral("f/ 9.9"));
	cancelDepthPanel(panel.get());
	EXPECT_EQ(edit->text(), QStringLiteral("f/ 1.8"));
	EXPECT_EQ(spin("aperture")->value(), 1.8);
	QTest::qWait(150);
	EXPECT_EQ(testenv::sourceUpdateCount(depthOf(a)), updates) << "nothing committed";
	// Null and a widget that is not a depth panel must both be accepted, so here it is enough that
	// the calls return.
	flushDepthPanel(nullptr);
	QLabel other;
	flushDepthPanel(&other);

	EXPECT_EQ(status(), QStringLiteral("景深已关闭 · 原画面输出"));
	panel->findChild<QCheckBox *>("depth08_enabled")->click();
	EXPECT_TRUE(QTest::qWaitFor(
		[&] { return activeOf(a) && settingsOf(depthOf(a))["lens"].toObject()["enabled"].toBool(); }, 5000));
	EXPECT_TRUE(QTest::qWaitFor([&] { return status() == depth08_status_text(camera); }, 5000))
		<< "switched on: the camera's depth status";
	EXPECT_NE(status(), QStringLiteral("景深已关闭 · 原画面输出"));
}

TEST_F(DepthPanelCycle, ClosingRightAfterAnEditSavesOnlyAfterTheLastPass)
{
	open();
	const int saves = fakefe::saveCount();
	{
		// Holds back the graphics queue until the end of this block, so the panel closes while its
		// edit is still unwritten.
		testenv::GraphicsGate gate; // the edit's pass waits
		spin("aperture")->setValue(4.0);
		panel.reset();
		mstest::settle();
		EXPECT_EQ(fakefe::saveCount(), saves) << "not before the routing has written";
	}
	ASSERT_TRUE(QTest::qWaitFor([&] { return fakefe::saveCount() == saves + 1; }, 5000));
	// The edit made just before closing still reaches the filter, though the widget it came from
	// is gone.
	EXPECT_EQ(apertureOn(a), 4.0);
	EXPECT_FALSE(activeOf(a)) << "the closed panel's last pass switched it off";
}

TEST_F(DepthPanelCycle, HidingTheChoiceResubmitsWithoutCancelling)
{
	open();
	obs_sceneitem_set_visible(itemOf(refA), false);
	ASSERT_TRUE(QTest::qWaitFor([&] { return !activeOf(a); }, 5000));
	// The controls are usable while the background is hidden: the choice is paused, not dropped,
	// and showing the item again is enough to resume.
	waitLoaded();
	EXPECT_EQ(status(), QStringLiteral("所选背景已隐藏，景深暂停"));
	obs_sceneitem_set_visible(itemOf(refA), true);
	EXPECT_TRUE(QTest::qWaitFor([&] { return activeOf(a); }, 5000));
}

TEST_F(DepthPanelCycle, ADeletedCameraWithdrawsTheSelectionOnce)
{
	// A name holding a place marker: filling the text with two arg() calls in a row would replace
	// the %2 inside the name with the second value.
	obs_source_set_name(camera, "cam %2");
	open();
	EXPECT_TRUE(linesShow(QStringLiteral("cam %2\n仅作用于所选背景：Orvane · 背景"))) << "no second substitution";
	obs_source_remove(camera);
	ASSERT_TRUE(QTest::qWaitFor([&] { return !activeOf(a); }, 5000));
	// Counted after the withdrawal, so that a poll repeating the write within the next 300 ms
	// would raise it.
	const int updates = testenv::sourceUpdateCount(depthOf(a));
	QTest::qWait(300);
	EXPECT_EQ(testenv::sourceUpdateCount(depthOf(a)), updates) << "withdrawn once";
	EXPECT_EQ(status(), QStringLiteral("请选择 Orvane摄像头"));
	EXPECT_TRUE(linesShow(QStringLiteral("未关联 Orvane摄像头")));
	EXPECT_FALSE(spin("aperture")->isEnabled());
}

// The workspace deletes its page at once (the camera left the program), maybe
// inside the nested loop of the lens file dialog's own warning: the dialog and
// the box outlive the panel and close after that loop.
TEST_F(DepthPanelCycle, ThePanelEndingUnderItsFileDialogsWarningLeavesTheDialogToCloseAfterIt)
{
	QWidget host;
	host.resize(420, 900);
	// The page is a child of the host window and is deleted by the test itself, so the fixture's
	// panel member stays empty.
	QWidget *page = createDepthPanel(camera, filter, &host);
	host.show();
	QPushButton *load = nullptr;
	for (QPushButton *button : page->findChildren<QPushButton *>())
		if (button->text() == QStringLiteral("输入"))
			load = button;
	ASSERT_TRUE(load);
	ASSERT_TRUE(QTest::qWaitFor([&] { return load->isEnabled(); }, 10000));
	load->click();
	// Searching direct children only shows that the dialog hangs on the window; as a child of the
	// page it would die with it. The QPointer turns null when the dialog is destroyed.
	QPointer<QFileDialog> dialog = host.findChild<QFileDialog *>(QString(), Qt::FindDirectChildrenOnly);
	ASSERT_TRUE(dialog) << "the dialog belongs to the window";
	EXPECT_TRUE(nestedwarning::duringAWarningOf(dialog.data(), [page] { delete page; }))
		<< "the warning stayed open";
	EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "the dialog outlived its loop";
}
