// The grade objects of a camera in its camera-and-background group: which
// objects a full preset covers, in which order and under which identities,
// and a full preset saved and loaded onto the scene's own grade sources.
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_background.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "grade/grade_objects.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/obs_qt/grade_editor_support.h"
#include "tests/support/fake_frontend.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace sbg;

namespace {

using namespace gradetest;

// Adds image backgrounds to the fixture's camera and answers the full preset dialog as a user
// would. The ASSERT checks in these helpers leave only the helper, so a test goes on after one
// fails.
class GradeObjectsLinked : public LinkedFixture {
protected:
	void addBackground(const std::string &file, scene_bg08_item_ref *ref)
	{
		// Creates a kind 2 background from a freshly written PNG. The reference filled in here
		// identifies its scene item and source, which tests use to select, remove or share it.
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng(file, 0xFF0000FF), ref, nullptr));
	}

	void choose(const std::string &path)
	{
		QFileDialog *dialog = fileDialog(editor, QStringLiteral("gradeFullPresetFileDialog08"));
		// The status text is printed on failure, since an editor that declines to open the dialog
		// gives its reason there.
		ASSERT_TRUE(dialog) << editor->statusLabel->text().toStdString();
		// Emitting the signal delivers the path without operating the dialog's widgets. The close
		// and settle then clear the dialog away, so the next lookup by name finds the newly opened
		// one.
		Q_EMIT dialog->fileSelected(QString::fromStdString(path));
		dialog->close();
		settle();
	}
};

} // namespace

TEST_F(GradeObjectsLinked, ForegroundEveryBackgroundThenOverall)
{
	scene_bg08_item_ref first, second;
	addBackground("a.png", &first);
	addBackground("b.png", &second);
	ASSERT_TRUE(open());
	ASSERT_TRUE(editor->sceneLinked);
	ASSERT_TRUE(editor->prepareGradeObjects());

	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	const scene_bg08_scene_model model = scene_bg08_build_scene_model(camera);
	EXPECT_EQ(set.state.sceneId, QString::fromStdString(model.scene_uuid));
	EXPECT_EQ(set.state.groupId, QString::fromStdString(model.group_uuid));
	EXPECT_FALSE(set.state.groupId.isEmpty());
	EXPECT_EQ(set.state.cameraId, QString::fromStdString(compat::sourceUuid(camera)));
	// One object per background, plus the foreground and the overall grade: with two backgrounds,
	// 2 + 2 = 4.
	ASSERT_EQ(set.state.objects.size(), 2 + model.backgrounds.size());
	ASSERT_EQ(model.backgrounds.size(), 2u);
	// Role 0 is the foreground, 1 a background and 2 the overall grade. Roles, targets and objects
	// share one index, so the order matters to all three.
	EXPECT_EQ(set.roles, (std::vector<int>{0, 1, 1, 2}));
	EXPECT_EQ(set.targets[0].filter.get(), filter) << "the foreground is the matting filter's own";
	for (size_t i = 0; i < set.state.objects.size(); ++i) {
		const FullPresetObject08 &o = set.state.objects[i];
		// Gain and saturation belong to the matting filter's own settings, so only object 0
		// carries them and validation is told which form to expect.
		EXPECT_EQ(o.params.contains("gain"), i == 0) << i;
		EXPECT_EQ(o.params.contains("saturation"), i == 0) << i;
		EXPECT_TRUE(validateObjectParameters(o.params, i == 0)) << i;
		if (set.roles[i] == 1) {
			// The foreground takes index 0, so object i belongs to background i - 1: objects 1 and
			// 2 match entries 0 and 1.
			const scene_bg08_background_entry &item = model.backgrounds[i - 1];
			EXPECT_EQ(o.sceneItem, item.ref.item_id);
			EXPECT_EQ(o.materialKind, 2);
			EXPECT_EQ(o.materialPath, QString::fromStdString(item.path));
			EXPECT_NE(set.targets[i].filter.get(), filter);
		} else {
			EXPECT_EQ(o.sceneItem, -1);
		}
	}
	EXPECT_NE(set.targets[1].filter, set.targets[2].filter);
	EXPECT_NE(set.targets[3].filter, set.targets[1].filter);
}

TEST_F(GradeObjectsLinked, FullPresetLoadsOntoEveryGradeSourceAndUndoesAtOnce)
{
	scene_bg08_item_ref first;
	addBackground("a.png", &first);
	ASSERT_TRUE(open());
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->prepareGradeObjects());
	ASSERT_TRUE(editor->collectGradeObjects(set));
	ASSERT_EQ(set.state.objects.size(), 3u);
	// Borrowed from set, which must stay in scope while these pointers are used.
	obs_source_t *grades[3] = {set.targets[0].filter.get(), set.targets[1].filter.get(),
				   set.targets[2].filter.get()};
	// Three different values, so a load that mixed up the objects would show.
	store(grades[0], R"({"grade08_exposure": 0.5})");
	store(grades[1], R"({"grade08_exposure": 1.0})");
	store(grades[2], R"({"grade08_exposure": -1.0})");

	const std::string path = dir.file("full.json");
	editor->openFullPresetDialog(true);
	choose(path);
	ASSERT_EQ(editor->statusLabel->text(), QStringLiteral("已保存全部调色参数（含隐藏背景）。"));
	// Overwrites what was saved, so the values found after the load can only come from the file.
	// The 3.0 is also the state that a single undo must bring back on all three sources.
	for (obs_source_t *grade : grades)
		store(grade, R"({"grade08_exposure": 3.0})");

	editor->openFullPresetDialog(false);
	choose(path);
	EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("已完整载入全部调色参数，可用 Ctrl+Z 一次撤销。"));
	EXPECT_EQ(number(grades[0], "grade08_exposure"), 0.5);
	EXPECT_EQ(number(grades[1], "grade08_exposure"), 1.0);
	EXPECT_EQ(number(grades[2], "grade08_exposure"), -1.0);
	DataRef overall(obs_source_get_settings(grades[2]));
	// Asks for a user value because a plain read could not tell a written gain from a default.
	EXPECT_FALSE(obs_data_has_user_value(overall.get(), "gain")) << "only the foreground carries gain";

	editor->stepHistory(-1);
	for (obs_source_t *grade : grades)
		EXPECT_EQ(number(grade, "grade08_exposure"), 3.0);
}

TEST_F(GradeObjectsLinked, AGroupWithoutBackgroundsHasTwoObjects)
{
	scene_bg08_item_ref first;
	addBackground("a.png", &first);
	ASSERT_TRUE(open());
	obs_sceneitem_t *groupItem = itemsOf(scene).back();
	obs_scene_t *groupScene = obs_group_from_source(obs_sceneitem_get_source(groupItem));
	// Removes the item directly in the group's scene, behind the editor's back, so the forced sync
	// below is needed before the objects are collected.
	obs_sceneitem_remove(obs_scene_find_sceneitem_by_id(groupScene, first.item_id));
	settle();
	editor->syncFromSource(true);
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	ASSERT_EQ(set.state.objects.size(), 2u);
	EXPECT_EQ(set.roles, (std::vector<int>{0, 2}));
}

// Two scene items of one background source share its grade source: listed as
// two objects, and a load that would give them different values is refused.
TEST_F(GradeObjectsLinked, ItemsSharingOneSourceMustAgree)
{
	scene_bg08_item_ref first;
	addBackground("a.png", &first);
	ASSERT_TRUE(open());
	obs_sceneitem_t *groupItem = itemsOf(scene).back();
	obs_scene_t *groupScene = obs_group_from_source(obs_sceneitem_get_source(groupItem));
	SourceRef shared(compat::sourceByUuid(first.source_uuid.c_str()));
	// Adds a second scene item for the same source. The grade filter belongs to the source, so
	// both items lead to one filter although their item ids differ.
	ASSERT_TRUE(obs_scene_add(groupScene, shared.get()));
	settle();
	ASSERT_TRUE(editor->prepareGradeObjects());
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	ASSERT_EQ(set.state.objects.size(), 4u);
	EXPECT_EQ(set.targets[1].filter, set.targets[2].filter);
	EXPECT_NE(set.state.objects[1].sceneItem, set.state.objects[2].sceneItem);

	FullPreset08 toApply = set.state;
	toApply.objects[1].params["grade08_exposure"] = 1.0;
	// Object 1 asks for exposure 1 while object 2 still has 0 for the same filter. Whichever was
	// written last would win, so the whole load is refused and the filter stays at 0.
	EXPECT_FALSE(editor->applyFullPreset(toApply, set.state));
	EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("同一背景源的多个场景项包含冲突参数，未载入任何参数。"));
	EXPECT_EQ(number(set.targets[1].filter.get(), "grade08_exposure"), 0.0);
	toApply.objects[2].params["grade08_exposure"] = 1.0;
	EXPECT_TRUE(editor->applyFullPreset(toApply, set.state));
	EXPECT_EQ(number(set.targets[1].filter.get(), "grade08_exposure"), 1.0);
}

// The embedded editor's module buttons in scene-linked mode: a module saved
// from the foreground is imported onto a background's own grade source as one
// undo step; another background selected while the dialog is open refuses it.
TEST_F(GradeObjectsLinked, ModulePresetFromTheForegroundOntoABackground)
{
	scene_bg08_item_ref first, second;
	addBackground("a.png", &first);
	addBackground("b.png", &second);
	ASSERT_TRUE(scene_bg08_select_background(camera, first));
	ASSERT_TRUE(open());
	store(filter, R"({"grade08_exposure": 1.5, "grade08_contrast": 20})");
	// The module is saved from the editor's working values, so they have to be brought up to the
	// 1.5 and 20 just stored.
	editor->syncFromSource(true);
	auto *save = page.findChild<QPushButton *>(QStringLiteral("gradeModule0Save"));
	auto *import = page.findChild<QPushButton *>(QStringLiteral("gradeModule0Import"));
	ASSERT_TRUE(save && import);
	const std::string path = dir.file("basic.json");
	save->click();
	// Answers whichever module dialog is open, for saving and importing alike; the path is the
	// same, so the import reads what the save wrote.
	auto answer = [&](const std::string &file) {
		QFileDialog *dialog = fileDialog(editor, QStringLiteral("gradeModuleFileDialog08"));
		ASSERT_TRUE(dialog);
		Q_EMIT dialog->fileSelected(QString::fromStdString(file));
		dialog->close();
		settle();
	};
	answer(path);
	ASSERT_EQ(editor->statusLabel->text(), QStringLiteral("专业调色参数已保存。"));

	editor->switchTarget(kGradeBackground);
	// Kept as a plain pointer to the first background's grade filter, because the binding may move
	// to another background later while the checks still concern this one.
	obs_source_t *background = editor->targetBindings[kGradeBackground].filter.get();
	ASSERT_TRUE(background && background != filter);
	import->click();
	answer(path);
	EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("专业调色参数已输入，可用 Ctrl+Z 撤销。"));
	EXPECT_EQ(number(background, "grade08_exposure"), 1.5);
	EXPECT_EQ(number(background, "grade08_contrast"), 20.0);
	editor->stepHistory(-1);
	EXPECT_EQ(number(background, "grade08_exposure"), 0.0);

	import->click();
	// Moves the selection while the import dialog is open, and the settle lets the editor notice.
	// The file was asked for on behalf of the first background, so the answer must not be applied
	// after the change.
	ASSERT_TRUE(scene_bg08_select_background(camera, second));
	settle();
	answer(path);
	EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("调色对象已改变，请重新选择输入文件。"));
	EXPECT_EQ(number(background, "grade08_exposure"), 0.0);
}
