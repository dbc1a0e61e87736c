// A grade editor on a camera that lives in its camera-and-background group:
// the targets are the grade objects of the scene, the editor follows the
// scene's selection, and each grade object keeps its own values.
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_background.h"
#include "core/scene_background/scene_bg08_worker.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/obs_qt/grade_editor_support.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/fake_preview_extension.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace sbg;

namespace {

using namespace gradetest;

// Starts each test from one scene: a camera with its matting filter, inside a group that also
// holds two backgrounds, the first of them selected. The tests change the scene through the item
// helpers below and then compare two views of it: the editor's own fields, and the grade filters
// as the scene resolves them.
class GradeEditorLinked : public LinkedFixture {
protected:
	void SetUp() override
	{
		LinkedFixture::SetUp();
		const std::string a = writePng("a.png", 0xFF0000FF), b = writePng("b.png", 0xFF00FF00);
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, a, &first, nullptr));
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, b, &second, nullptr));
		// Selected explicitly, so that every test starts on the first background whatever the two
		// adds left selected.
		ASSERT_TRUE(scene_bg08_select_background(camera, first));
		// Takes the last item of the scene to be the group. The assertion after it guards that
		// assumption, since itemOf() can only look inside a group.
		groupItem = itemsOf(scene).back();
		ASSERT_TRUE(obs_sceneitem_is_group(groupItem));
	}

	// Looks the item up by id inside the group's own scene, because the backgrounds are not items
	// of the outer scene. The returned pointer is borrowed, so look it up again rather than keep
	// it.
	obs_sceneitem_t *itemOf(const scene_bg08_item_ref &ref)
	{
		obs_scene_t *groupScene = obs_group_from_source(obs_sceneitem_get_source(groupItem));
		return obs_scene_find_sceneitem_by_id(groupScene, ref.item_id);
	}

	// Selects one item alone, as a click in the host's source list does.
	void selectOnly(obs_sceneitem_t *item)
	{
		// The other known items are deselected first, so the editor ends on a selection of one. An
		// item outside this list may be passed too; then all four are deselected.
		for (obs_sceneitem_t *other : {cameraItem, groupItem, itemOf(first), itemOf(second)})
			if (other != item)
				obs_sceneitem_select(other, false);
		obs_sceneitem_select(item, true);
		settle();
	}

	// Asks the scene afresh on each call instead of reading the editor's targetBindings, so it can
	// contradict the editor. The pointer is borrowed: the resolved binding is gone when the
	// function returns, and only the scene or another holder keeps the filter alive.
	obs_source_t *gradeFilterOf(int t) { return scene_bg08_resolve_grade_target(camera, filter, t).filter.get(); }

	obs_sceneitem_t *groupItem = nullptr;
	scene_bg08_item_ref first, second;
};

} // namespace

TEST_F(GradeEditorLinked, EachTargetWritesItsOwnGradeObject)
{
	ASSERT_TRUE(open());
	EXPECT_TRUE(editor->sceneLinked);
	EXPECT_EQ(editor->materialLabel->text(), QStringLiteral("当前调色：camera"));

	struct Case {
		int target;
		// Three different values, so that a write landing on the wrong grade object shows up as a
		// wrong number.
		float exposure;
	} cases[] = {{kGradeForeground, 0.5f}, {kGradeBackground, 1.0f}, {kGradeOverall, -1.0f}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.target);
		editor->switchTarget(c.target);
		ASSERT_EQ(editor->target, c.target);
		ASSERT_TRUE(editor->targetAvailable());
		editor->beginEdit();
		editor->params.exposure = c.exposure;
		ASSERT_TRUE(editor->apply(true));
		editor->showAppliedStatus();
		EXPECT_FLOAT_EQ(float(number(gradeFilterOf(c.target), "grade08_exposure")), c.exposure);
	}
	// Read again after the loop: the background and overall edits that followed must have left the
	// foreground's 0.5 alone.
	EXPECT_FLOAT_EQ(float(number(filter, "grade08_exposure")), 0.5f) << "the foreground is the matting filter";
	EXPECT_NE(gradeFilterOf(kGradeBackground), filter);
	EXPECT_NE(gradeFilterOf(kGradeOverall), gradeFilterOf(kGradeBackground));

	// The loop ended on the overall target, so this step takes its exposure from -1.0 back to 0.0
	// while the background stays at 1.0.
	editor->stepHistory(-1);
	EXPECT_FLOAT_EQ(float(number(gradeFilterOf(kGradeOverall), "grade08_exposure")), 0.0f);
	EXPECT_FLOAT_EQ(float(number(gradeFilterOf(kGradeBackground), "grade08_exposure")), 1.0f)
		<< "undo steps the current target only";
}

TEST_F(GradeEditorLinked, TheSceneSelectionPicksTheTarget)
{
	ASSERT_TRUE(open());
	ASSERT_EQ(editor->target, kGradeForeground);

	selectOnly(itemOf(second));
	EXPECT_EQ(editor->target, kGradeBackground) << "a background of the group";
	SourceRef secondSource(compat::sourceByUuid(second.source_uuid.c_str()));
	EXPECT_EQ(editor->targetBindings[kGradeBackground].target_source.get(), secondSource.get());
	EXPECT_EQ(editor->materialLabel->text(),
		  QStringLiteral("当前调色：") + QString::fromUtf8(obs_source_get_name(secondSource.get())));

	selectOnly(groupItem);
	EXPECT_EQ(editor->target, kGradeOverall) << "the group";
	selectOnly(cameraItem);
	EXPECT_EQ(editor->target, kGradeForeground) << "the camera";

	obs_source_t *stranger = colour("stranger");
	obs_sceneitem_t *strangerItem = add(scene, stranger);
	selectOnly(strangerItem);
	EXPECT_EQ(editor->target, kGradeForeground) << "an item outside the group switches nothing";
}

TEST_F(GradeEditorLinked, ABackgroundKeepsItsHistoryWhenItComesBackUnchanged)
{
	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	editor->beginEdit();
	editor->params.contrast = 30.0f;
	ASSERT_TRUE(editor->apply(true));
	editor->showAppliedStatus();
	// Two entries are the starting state and the edit; an untouched grade object has one.
	ASSERT_EQ(editor->histories[kGradeBackground].entries.size(), 2);

	selectOnly(itemOf(second));
	EXPECT_EQ(editor->histories[kGradeBackground].entries.size(), 1) << "another grade object, its own history";
	EXPECT_FLOAT_EQ(editor->params.contrast, 0.0f);

	// Coming back must restore the list and the position in it: contrast shows 30 again, and one
	// step back writes 0 to the first background's filter.
	selectOnly(itemOf(first));
	EXPECT_EQ(editor->histories[kGradeBackground].entries.size(), 2) << "the first one's history is back";
	EXPECT_FLOAT_EQ(editor->params.contrast, 30.0f);
	editor->stepHistory(-1);
	EXPECT_FLOAT_EQ(float(number(gradeFilterOf(kGradeBackground), "grade08_contrast")), 0.0f);
}

TEST_F(GradeEditorLinked, AGradeObjectDeletedUnderAnEditStopsTheEditNotTheEditor)
{
	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	obs_source_t *grade = gradeFilterOf(kGradeBackground);
	ASSERT_TRUE(grade);
	editor->beginEdit();
	editor->params.exposure = 2.0f;
	// Removed between beginEdit() and apply(), so apply() is the call that meets the missing
	// object. The grade pointer is not used after this, as the removal may drop the last
	// reference.
	obs_source_filter_remove(obs_filter_get_parent(grade), grade);
	EXPECT_FALSE(editor->apply(true));
	EXPECT_FALSE(editor->closed) << "the matting filter and the camera are still there";
	EXPECT_FALSE(editor->editing);
	EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("调色素材已改变，旧操作已停止。"));
	EXPECT_FALSE(editor->targetAvailable()) << "no grade object for the background now";
}

TEST_F(GradeEditorLinked, ASelectionChangeInTheMiddleOfAnEditKeepsItAsAStep)
{
	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	editor->beginEdit();
	editor->params.exposure = 1.5f;
	// The value is on the filter now, but showAppliedStatus() is left out on purpose, so the edit
	// is still open when the selection moves.
	ASSERT_TRUE(editor->apply(true));

	selectOnly(groupItem);
	ASSERT_EQ(editor->target, kGradeOverall);
	EXPECT_FALSE(editor->editing);
	EXPECT_FLOAT_EQ(float(number(gradeFilterOf(kGradeBackground), "grade08_exposure")), 1.5f)
		<< "the applied edit is not reverted";
	EXPECT_EQ(editor->histories[kGradeBackground].entries.size(), 2) << "it became a history step";
	EXPECT_TRUE(editor->dirty);
}

// A click on one background waits for its frame; when the selected background
// changes before that frame arrives, the sample is dropped rather than landing
// on the other grade object.
TEST_F(GradeEditorLinked, ASampleOfAGradeObjectThatChangedMeanwhileIsDropped)
{
	// Cleared before the editor opens, so that registeredSource() below reports this editor's
	// overlay.
	fakepx::reset();
	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	editor->setPicking(kGradeModuleHsl);
	ASSERT_EQ(editor->pickerMode, kGradeModuleHsl) << "the overlay starts on the background's item";
	EXPECT_EQ(fakepx::registeredSource(), editor->targetBindings[kGradeBackground].target_source.get());
	// Both are copies, because the rebuild replaces the binding. The shared pointer also keeps the
	// first grade object readable after the switch.
	const std::string firstKey = editor->targetBindings[kGradeBackground].identity_key;
	const std::shared_ptr<obs_source_t> firstGrade = editor->targetBindings[kGradeBackground].filter;
	editor->pickFromBackground(QPointF(0.5, 0.5));
	ASSERT_TRUE(editor->samplePending);
	EXPECT_EQ(editor->sampleObjectUuid, firstKey);

	const QString shown = editor->statusLabel->text();

	// The selection moves on before the editor hears of it.
	ASSERT_TRUE(scene_bg08_select_background(camera, second));
	QImage red(8, 8, QImage::Format_RGBA8888);
	red.fill(QColor(255, 0, 0));
	editor->sampleFrame = red;
	// The frame is handed over as the very one awaited, so a stale stamp cannot be the reason for
	// the drop; only the changed grade object can.
	editor->sampleStamp = editor->sampleStampWanted;
	editor->sampleColorAt();
	EXPECT_FALSE(editor->samplePending);
	EXPECT_NE(editor->targetBindings[kGradeBackground].identity_key, firstKey) << "the targets were rebuilt";
	// Checks the old and the new grade object, since a late sample could land on either. A missing
	// array counts as 0 as well.
	for (obs_source_t *grade : {firstGrade.get(), gradeFilterOf(kGradeBackground)}) {
		ASSERT_TRUE(grade);
		DataRef settings(obs_source_get_settings(grade));
		r417::DataArrayRef bands(obs_data_get_array(settings.get(), "grade08_hsl_custom"));
		EXPECT_EQ(obs_data_array_count(bands.get()), 0u) << "no band on either background";
	}
	EXPECT_NE(firstGrade.get(), gradeFilterOf(kGradeBackground));
	EXPECT_EQ(editor->statusLabel->text(), shown) << "dropped without a message";
	EXPECT_EQ(editor->params.hsl_custom_count, 0);
}

// A standalone editor of a background keeps it rendering off air while no
// fresh preview frame comes: at most one post per 33 ms, none for the
// foreground, none from the embedded page.
TEST_F(GradeEditorLinked, AStandaloneEditorKeepsItsBackgroundWarm)
{
	auto standalone = std::make_unique<GradeEditor>(filter, camera, nullptr);
	// The unique_ptr owns the editor, so closing must not delete it a second time.
	standalone->setAttribute(Qt::WA_DeleteOnClose, false);
	// With the timer stopped, only the explicit previewTick() calls below can post, which makes
	// the counts exact.
	standalone->previewTimer.stop();
	ASSERT_TRUE(standalone->sceneLinked);
	auto posts = [] {
		return scene_bg08_worker_stats().posted;
	};

	uint64_t before = posts();
	standalone->previewTick();
	EXPECT_EQ(posts(), before) << "the foreground is on air with the camera";

	standalone->switchTarget(kGradeBackground);
	// Taken again after the switch, so that posts made by switchTarget() itself are not counted.
	before = posts();
	standalone->previewTick();
	EXPECT_EQ(posts(), before + 1) << "no frame yet: the background is rendered once";
	standalone->previewTick();
	EXPECT_EQ(posts(), before + 1) << "not again within 33 ms";
	// Moves the last post 40 ms into the past, beyond the 33 ms limit, so the next tick is due
	// without a sleep.
	standalone->lastPrewarmMs = standalone->clock.elapsed() - 40;
	standalone->previewTick();
	EXPECT_EQ(posts(), before + 2);

	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	before = posts();
	editor->previewTick();
	EXPECT_EQ(posts(), before) << "the embedded page relies on the host's preview";
	standalone.reset();
	settle();
	scene_bg08_worker_stop(); // as the module's unload does
}

// The scene-linked poll reads every grade object of the scene in one queued
// read: it waits for no graphics frame and shows what landed at a later poll.
TEST_F(GradeEditorLinked, PollsNeverWaitForTheGraphicsThreadAndShowWhatLanded)
{
	ASSERT_TRUE(open());
	editor->switchTarget(kGradeBackground);
	editor->beginEdit();
	editor->params.exposure = 0.5f;
	ASSERT_TRUE(editor->apply(true));
	editor->showAppliedStatus();
	obs_source_t *background = gradeFilterOf(kGradeBackground);
	ASSERT_TRUE(background);
	// Changes the filter behind the editor's back: the scene says -0.75 while the editor still
	// shows 0.5.
	store(background, R"({"grade08_exposure": -0.75})");
	{
		// While this holds the graphics thread, a poll that waited for it would be stuck until the
		// release, which then reports it.
		GraphicsHold hold;
		for (int i = 0; i < 20; ++i)
			editor->pollSource();
		EXPECT_TRUE(hold.release()) << "a poll waited for the graphics thread";
	}
	EXPECT_FLOAT_EQ(editor->params.exposure, 0.5f);
	// Lets the queued read finish. The editor shows the result only at the next poll, so the order
	// of these two calls matters.
	landQueuedTasks(background);
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.exposure, -0.75f) << "the held read landed afterwards";
	EXPECT_EQ(editor->target, kGradeBackground);
}
