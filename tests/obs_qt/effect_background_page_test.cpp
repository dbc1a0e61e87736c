// The region editor's effect background page on the real matting filter and
// headless scenes with the host's image, media and colour sources: filter-mode
// writes, the move into the camera's camera-and-background group, actions on
// a selection that changed underneath, the file and colour pickers' checks on
// confirmation, refreshes that write nothing, and the periodic refresh's
// queued read.
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_background.h"
#include "editors/effect_background_texts.h"
#include "editors/region_editor.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/fake_preview_extension.h"
#include "tests/support/hostile_files.h"
#include "tests/support/source_update_counter.h"
#include "tests/support/test_clips.h"
#include "tests/support/qt_input.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using r417::DataRef;
using r417::SourceRef;
using regionrig::Rig;

namespace {

// Compared character for character with the name of the group that adding a background creates.
const char *kGroupName = "Orvane · 摄像头与背景";

// Each test drives the real widgets of the editor and its effect page, then reads the result back
// from libobs. The page starts in filter mode, where choices are written to the matting filter's
// settings. Once a camera in the current scene is bound, adding a file or asking for the group
// moves it to group mode, where backgrounds are scene items listed in the page.
class EffectPageTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		QWidget *capture = nullptr, *safety = nullptr;
		editor = dynamic_cast<RegionEditor *>(
			openRegionEditor(rig.filter.get(), rig.host.get(), &capture, &safety, &page));
		// The cast gives null for any other widget, and the assertion then ends the setup before
		// the layout uses it.
		ASSERT_TRUE(editor);
		auto *layout = new QVBoxLayout(rig.host.get());
		layout->addWidget(editor, 1);
		layout->addWidget(page);
		rig.host->show();
	}
	void TearDown() override
	{
		// The editor goes first, while the scenes and the rig it works on still exist. The
		// QPointer makes this harmless if a test has already deleted it.
		delete editor.data();
		// The frontend lets go of the scene before the scenes are removed and their references
		// dropped.
		fakefe::setCurrentScene(nullptr);
		for (r417::SceneRef &scene : scenes)
			obs_source_remove(obs_scene_get_source(scene.get()));
		scenes.clear();
	}

	// A scene holding the rig's camera, made the host's current scene.
	obs_scene_t *sceneWithCamera(const char *name, bool current = true)
	{
		obs_scene_t *scene = obs_scene_create(name);
		// The list takes over the reference from obs_scene_create(), so the returned pointer is
		// borrowed and good until TearDown().
		scenes.emplace_back(scene);
		obs_scene_add(scene, rig.camera.get());
		// With current set to false the scene exists beside the current one, ready for a test to
		// switch to it later.
		if (current)
			fakefe::setCurrentScene(obs_scene_get_source(scene));
		return scene;
	}
	void bindCamera()
	{
		editor->setSource(rig.camera.get());
		// A camera that could not be bound would leave the page in its camera-less behaviour and
		// make the later checks meaningless.
		ASSERT_TRUE(editor->cameraRef);
	}

	// Writes a real, decodable 32×18 picture, since the page checks a file before it takes it.
	std::string png(const char *name)
	{
		QImage picture(32, 18, QImage::Format_RGBA8888);
		picture.fill(QColor(230, 190, 60));
		const std::string path = dir.file(name);
		EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
		return path;
	}
	std::string clip(const char *name)
	{
		const std::string path = dir.file(name);
		// One second at 30 frames per second: a 64×36 red clip of 30 frames.
		EXPECT_TRUE(testenv::makeClip(path, "color=c=red:s=64x36:r=30", 1.0));
		return path;
	}

	// The kind combo set to that kind, as a user picks it.
	void pickKind(int kind) { testinput::choose(editor->effectKindCombo, editor->effectKindCombo->findData(kind)); }
	QFileDialog *openedFileDialog()
	{
		// The editor keeps one pointer for its file dialogs; the object name tells the background
		// dialog from the others, which count as none here.
		QFileDialog *dialog = editor->fileDialog.data();
		return dialog && dialog->objectName() == QStringLiteral("backgroundFileDialog08") ? dialog : nullptr;
	}
	// The open background file dialog answered with a file.
	void answer(const std::string &path)
	{
		QFileDialog *dialog = openedFileDialog();
		ASSERT_TRUE(dialog) << status();
		// Emitting the signal stands for the user's confirmation, so no click in the dialog is
		// needed.
		Q_EMIT dialog->fileSelected(QString::fromStdString(path));
		dialog->close();
		// Carries out the pending deleteLater() calls now. No event loop runs between the steps of
		// a test, and a dialog left over would be found by the next openedFileDialog().
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}
	// Picks the kind and adds this file through the add button.
	void add(int kind, const std::string &path)
	{
		pickKind(kind);
		editor->effectAddButton->click();
		answer(path);
	}
	QColorDialog *colourDialog()
	{
		// Null when no colour dialog is open, which answerColour() ensures by delivering the
		// deferred delete after closing.
		return editor->findChild<QColorDialog *>(QStringLiteral("backgroundColorDialog08"));
	}
	void answerColour(const QColor &colour)
	{
		QColorDialog *dialog = colourDialog();
		ASSERT_TRUE(dialog);
		Q_EMIT dialog->colorSelected(colour);
		dialog->close();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	// The message is read from the status line's tool tip, not from its displayed text.
	std::string status() const { return editor->statusLine->toolTip().toStdString(); }
	long long settingInt(const char *key) { return obs_data_get_int(rig.settings().get(), key); }
	// The text belongs to the settings object, a temporary here, and is copied into the string
	// before that object is released.
	std::string settingText(const char *key) { return obs_data_get_string(rig.settings().get(), key); }
	// Rows come in list order, which in group mode is bottom first: row 0 is the lowest
	// background.
	std::vector<std::string> rows() const
	{
		std::vector<std::string> out;
		for (int i = 0; i < editor->effectList->count(); ++i)
			out.push_back(editor->effectList->item(i)->text().toStdString());
		return out;
	}
	// Built anew from the scene at each call, so it shows the present state even when the page has
	// not refreshed yet.
	scene_bg08_scene_model model() { return scene_bg08_build_scene_model(rig.camera.get()); }
	// The source names of the group of the camera in the current scene, bottom first.
	std::vector<std::string> groupMembers()
	{
		std::vector<std::string> names;
		const scene_bg08_scene_model m = model();
		SourceRef group(compat::sourceByUuid(m.group_uuid.c_str()));
		obs_scene_t *scene = group ? obs_group_from_source(group.get()) : nullptr;
		// No group gives an empty list, so a comparison with expected names fails cleanly instead
		// of touching a null scene.
		if (!scene)
			return names;
		obs_scene_enum_items(
			scene,
			[](obs_scene_t *, obs_sceneitem_t *item, void *param) {
				// The enumeration takes a plain C callback, so the lambda captures nothing and
				// receives the list through param.
				static_cast<std::vector<std::string> *>(param)->push_back(
					obs_source_get_name(obs_sceneitem_get_source(item)));
				// True goes on to the next item; false would end the enumeration early.
				return true;
			},
			&names);
		return names;
	}

	// Declared first and therefore destroyed last, after the scene references and the temporary
	// directory.
	Rig rig{"effect page", 64, 36};
	QPointer<RegionEditor> editor;
	// Not deleted by the fixture: the layout makes it a child of the rig's host widget.
	QWidget *page = nullptr;
	testenv::TempDir dir;
	std::vector<r417::SceneRef> scenes;
};

TEST_F(EffectPageTest, FilterModeWithoutCameraWritesTheChosenImage)
{
	// The composition has no media yet: pause writes nothing.
	const int before = testenv::sourceUpdateCount(rig.filter.get());
	// click() does nothing on a disabled button, so it is enabled by force to show that the
	// handler itself refuses.
	editor->effectPauseButton->setEnabled(true);
	editor->effectPauseButton->click();
	EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), before);
	// No user value means the key was not stored at all, not merely stored as false.
	EXPECT_FALSE(obs_data_has_user_value(rig.settings().get(), "background08_paused"));

	pickKind(2);
	EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), before) << "choosing 图片 writes nothing by itself";
	editor->effectAddButton->click();
	QFileDialog *dialog = openedFileDialog();
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择背景图片"));
	EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
	EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)")});
	const std::string file = png("room.png");
	answer(file);

	EXPECT_EQ(settingInt("background08_kind"), 2);
	EXPECT_EQ(settingText("background08_file"), file);
	// Without a camera there is no group to build: the image stays in the filter's settings, the
	// list stays hidden and the output box is shown.
	EXPECT_FALSE(editor->groupMode);
	EXPECT_TRUE(editor->effectList->isHidden());
	EXPECT_FALSE(editor->effectOutputBox->isHidden());
	EXPECT_EQ(editor->effectFileLabel->text(), QStringLiteral("room.png"));
	EXPECT_EQ(editor->effectStatusLabel->text(), QStringLiteral("仅工具预览；不改变 OBS 输出"))
		<< "no camera to miss in the scene";
	EXPECT_EQ(editor->effectKindCombo->currentData().toInt(), 2);
	EXPECT_EQ(editor->viewCombo->currentIndex(), 2);
	// Writing the settings only schedules the save of the scene collection; it is still waiting
	// here.
	EXPECT_TRUE(editor->editPath->savePending());
	EXPECT_TRUE(editor->editPath->undoStacks[0].empty()) << "the page's writes leave no undo entry";
}

TEST_F(EffectPageTest, FilterModeHandlersWriteTheirKeys)
{
	// A video comes first because the loop case below needs an enabled loop box.
	add(3, clip("filter.mkv"));
	ASSERT_EQ(settingInt("background08_kind"), 3);
	ASSERT_TRUE(editor->effectLoopBox->isEnabled());
	const auto flag = [&](const char *key) {
		return obs_data_get_bool(rig.settings().get(), key);
	};
	// A case pairs one user action with a check of the settings key it must change; the name
	// labels a failure.
	struct Case {
		const char *name;
		std::function<void()> act;
		std::function<bool()> written;
	};
	// The cases run in this order on the same settings. Looping starts switched on, so one click
	// must clear it, and the removal at the end takes away the solid colour chosen just before.
	const Case cases[] = {
		{"fit", [&] { Q_EMIT editor->effectFitCombo->activated(1); },
		 [&] {
			 return settingInt("background08_fit") == 1;
		 }},
		{"loop", [&] { editor->effectLoopBox->click(); },
		 [&] {
			 return !flag("background08_loop");
		 }},
		{"output", [&] { editor->effectOutputBox->click(); },
		 [&] {
			 return flag("composition08_enabled");
		 }},
		{"kind 纯色", [&] { pickKind(1); },
		 [&] {
			 return settingInt("background08_kind") == 1;
		 }},
		{"remove", [&] { editor->effectRemoveButton->click(); },
		 [&] {
			 return settingInt("background08_kind") == 0 && settingText("background08_file").empty();
		 }},
	};
	for (const Case &c : cases) {
		// Clears what the previous case left pending, so that a pending save afterwards belongs to
		// this case.
		editor->flushPendingSave();
		c.act();
		EXPECT_TRUE(c.written()) << c.name;
		EXPECT_TRUE(editor->editPath->savePending()) << c.name;
		EXPECT_TRUE(editor->editPath->undoStacks[0].empty() && editor->editPath->undoStacks[1].empty())
			<< c.name;
	}
}

TEST_F(EffectPageTest, GroupModeHandlersActOnTheSelectedBackground)
{
	sceneWithCamera("main");
	bindCamera();
	add(2, png("still.png"));
	add(3, clip("moving.mkv"));
	// The background added last is the selected one, so the first cases act on the video.
	ASSERT_EQ(editor->selectedEffectEntry()->kind, SCENE_BG08_KIND_VIDEO);
	// Counted after the move into the group, which writes to the filter itself; from here on its
	// settings must stay untouched.
	const int filterWrites = testenv::sourceUpdateCount(rig.filter.get());
	const auto video = [&] {
		// Index 0 is the video although it was added second, because a new background goes below
		// the others.
		return model().backgrounds[0];
	};
	struct Case {
		const char *name;
		std::function<void()> act;
		std::function<bool()> done;
	};
	// The order matters: the image must be selected before the removal, or the video would go
	// instead and the last check would find an image.
	const Case cases[] = {
		{"fit", [&] { Q_EMIT editor->effectFitCombo->activated(1); },
		 [&] {
			 return video().fit == 1;
		 }},
		{"loop", [&] { editor->effectLoopBox->click(); },
		 [&] {
			 return !video().looping;
		 }},
		{"visibility", [&] { editor->effectList->item(0)->setCheckState(Qt::Unchecked); },
		 [&] {
			 return !video().visible;
		 }},
		{"select the image", [&] { editor->effectList->setCurrentRow(1); },
		 [&] {
			 return model().current.item_id == model().backgrounds[1].ref.item_id;
		 }},
		{"remove it", [&] { editor->effectRemoveButton->click(); },
		 [&] {
			 return model().backgrounds.size() == 1 && model().backgrounds[0].kind == SCENE_BG08_KIND_VIDEO;
		 }},
	};
	for (const Case &c : cases) {
		// Starts each case with no save pending, so an action that schedules none is noticed.
		editor->flushPendingSave();
		c.act();
		EXPECT_TRUE(c.done()) << c.name;
		EXPECT_TRUE(editor->editPath->savePending()) << c.name;
	}
	// The remaining background keeps its number 2; names are not renumbered when another one goes.
	EXPECT_EQ(rows(), (std::vector<std::string>{"视频 · Orvane · 背景 2"}));
	EXPECT_TRUE(effectbg::sameItem(editor->effectSelection, model().current))
		<< "the page shows the model's choice";
	EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), filterWrites) << "the filter's settings stay";
}

TEST_F(EffectPageTest, RefusedFilesChangeNothing)
{
	const std::string folder = dir.file("folder");
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	const std::string fifo = dir.file("pipe.png");
	// A named pipe with an image's extension: opening it for reading would block until a writer
	// appears, so it has to be refused by its file type before it is opened.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const struct {
		std::string path;
		const char *message;
	} cases[] = {
		{dir.file("missing.png"), "文件不存在，保留当前背景。"},
		{folder, "所选路径不是普通文件，保留当前背景。"},
		{fifo, "所选路径不是普通文件，保留当前背景。"},
		{testenv::makeOversizedPng(dir, "huge.png"), "图片尺寸过大（超过 8192×8192），保留当前背景。"},
	};
	for (const auto &c : cases) {
		// Taken anew for each file, so a write caused by one refused file is not blamed on the
		// next.
		const int before = testenv::sourceUpdateCount(rig.filter.get());
		add(2, c.path);
		EXPECT_EQ(status(), c.message) << c.path;
		EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), before) << c.path;
		// Kind 0 is the starting state: a refused file leaves no background behind, not even an
		// empty one.
		EXPECT_EQ(settingInt("background08_kind"), 0) << c.path;
	}
}

TEST_F(EffectPageTest, AVideoForAnUngroupedCameraBuildsTheGroup)
{
	sceneWithCamera("main");
	bindCamera();
	// Having a camera bound and in the scene is not enough for group mode; the first added file
	// brings it.
	EXPECT_FALSE(editor->groupMode);
	add(3, clip("walk.mkv"));

	EXPECT_TRUE(editor->groupMode) << status();
	const scene_bg08_scene_model m = model();
	EXPECT_TRUE(m.in_group);
	SourceRef group(compat::sourceByUuid(m.group_uuid.c_str()));
	ASSERT_TRUE(group);
	EXPECT_STREQ(obs_source_get_name(group.get()), kGroupName);
	// Listed bottom first: the background lies under the camera, as it must to be seen behind it.
	EXPECT_EQ(groupMembers(), (std::vector<std::string>{"Orvane · 背景", "rig camera"}));
	EXPECT_EQ(rows(), (std::vector<std::string>{"视频 · Orvane · 背景"}));
	EXPECT_EQ(editor->effectList->currentRow(), 0);
	EXPECT_FALSE(editor->effectList->isHidden());
	EXPECT_TRUE(editor->effectOutputBox->isHidden());
	// The new background is a video, kind 3, yet the combo stands at 2: it does not follow the
	// item's kind at this moment.
	EXPECT_EQ(editor->effectKindCombo->currentData().toInt(), 2) << "group mode has just begun";
	EXPECT_TRUE(editor->effectPauseButton->isEnabled());
	EXPECT_TRUE(editor->editPath->savePending());

	// Refreshes keep 图片 until the selection changes.
	editor->refreshEffectBackground();
	EXPECT_EQ(editor->effectKindCombo->currentData().toInt(), 2);
	// The filter's own composition is off once the group holds the backgrounds.
	EXPECT_TRUE(obs_data_get_bool(rig.settings().get(), "composition08_scene_linked"));
}

TEST_F(EffectPageTest, TheWorkspacesGroupRequestMigratesOrSaysWhyNot)
{
	// Without a camera nothing happens; with one outside the scene the manager's reason shows.
	editor->applyBackgroundGroup();
	EXPECT_EQ(status(), "");
	bindCamera();
	// The camera is bound but no current scene holds it, so the request fails with a message and
	// leaves mode and save state alone.
	editor->applyBackgroundGroup();
	EXPECT_EQ(status(), "当前场景中没有可用摄像头");
	EXPECT_FALSE(editor->editPath->savePending());
	EXPECT_FALSE(editor->groupMode);

	// The same request succeeds once the camera is in the current scene. The group then holds no
	// background, so the controls that act on a selected one are disabled.
	sceneWithCamera("main");
	editor->applyBackgroundGroup();
	EXPECT_TRUE(editor->groupMode);
	EXPECT_TRUE(editor->editPath->savePending());
	EXPECT_EQ(editor->effectKindCombo->currentData().toInt(), 2);
	EXPECT_FALSE(editor->effectFitCombo->isEnabled()) << "no background selected yet";
	EXPECT_EQ(editor->effectFileLabel->text(), QStringLiteral("选择列表中的素材进行调色或更换"));
	EXPECT_FALSE(editor->effectReplaceButton->isEnabled());
	EXPECT_FALSE(editor->effectRemoveButton->isEnabled());
	EXPECT_FALSE(editor->effectPauseButton->isEnabled());
}

TEST_F(EffectPageTest, ReplaceInFilterModeWithACameraAddsIntoTheGroup)
{
	sceneWithCamera("main");
	bindCamera();
	// Replace can be used although no scene background exists yet; in that state it must behave
	// like Add.
	ASSERT_TRUE(editor->effectReplaceButton->isEnabled());
	pickKind(2);
	editor->effectReplaceButton->click();
	answer(png("new.png"));
	// The message about a background gone from the scene would mean that the page had looked for
	// an item to replace.
	EXPECT_EQ(status().find("背景已从当前场景移除"), std::string::npos) << status();
	EXPECT_TRUE(editor->groupMode);
	EXPECT_EQ(rows(), (std::vector<std::string>{"图片 · Orvane · 背景"}));
}

TEST_F(EffectPageTest, GroupModeToolPreviewsAndReplacingAnImageByAVideo)
{
	sceneWithCamera("main");
	bindCamera();
	add(2, png("first.png"));
	ASSERT_TRUE(editor->groupMode);
	// The number of real scene items before the previews; it must be the same after each of them.
	const size_t items = model().backgrounds.size();

	// 纯色 and 透明棋盘格 are tool previews, never scene items; a row click ends them.
	for (int kind : {1, 0}) {
		pickKind(kind);
		EXPECT_EQ(editor->toolPreviewKind, kind);
		EXPECT_EQ(editor->viewCombo->currentIndex(), 2);
		EXPECT_EQ(editor->effectStatusLabel->text(),
			  QStringLiteral("纯色与棋盘格仅用于工具预览；OBS 输出仍按来源列表显示。"));
		// Add is pressed while a preview kind is chosen: it must open no file dialog and put
		// nothing into the scene.
		editor->effectAddButton->click();
		EXPECT_EQ(model().backgrounds.size(), items);
		EXPECT_FALSE(openedFileDialog());
		// The row is already the current one, so no row change would be signalled; the click
		// signal has to end the preview. -1 means no preview.
		Q_EMIT editor->effectList->itemClicked(editor->effectList->item(0));
		EXPECT_EQ(editor->toolPreviewKind, -1);
	}
	// Clicking the selected row again without a tool preview does nothing.
	const int writes = testenv::sourceUpdateCount(rig.filter.get());
	// Starts with no save pending, so the click that follows must not schedule one.
	editor->editPath->flushPendingSave();
	Q_EMIT editor->effectList->itemClicked(editor->effectList->item(0));
	EXPECT_FALSE(editor->editPath->savePending());
	EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), writes);

	// Replace with 视频 chosen: a video takes the image's place.
	pickKind(3);
	// The selected item is an image while the combo asks for a video, so the dialog follows the
	// combo and offers video files.
	editor->effectReplaceButton->click();
	QFileDialog *dialog = openedFileDialog();
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择背景视频"));
	EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("视频 (*.mp4 *.mov *.mkv *.webm *.avi)")});
	answer(clip("swap.mkv"));
	// Still one row: the video has taken the image's place under a name of its own, and it is the
	// selected item.
	EXPECT_EQ(rows(), (std::vector<std::string>{"视频 · Orvane · 背景 · 替换"})) << status();
	EXPECT_EQ(editor->selectedEffectEntry()->kind, SCENE_BG08_KIND_VIDEO);
	EXPECT_TRUE(editor->effectSeekSlider->isEnabled());
}

// What a host image source with the asynchronous load report would answer.
struct LoadReport {
	// In the cases below 1 is loading, 2 loaded, 3 failed and 0 idle.
	int state = 0;
	std::string requested, committed, error;
};

// Reads the report through the pointer it was registered with, so the test changes the next answer
// by assigning to its report. The generation stays at 1 throughout.
void answerLoadState(void *data, calldata_t *call)
{
	const LoadReport *report = static_cast<const LoadReport *>(data);
	calldata_set_bool(call, "supported", true);
	calldata_set_int(call, "state", report->state);
	calldata_set_int(call, "generation", 1);
	calldata_set_string(call, "requested_file", report->requested.c_str());
	calldata_set_string(call, "committed_file", report->committed.c_str());
	calldata_set_string(call, "error", report->error.c_str());
}

TEST_F(EffectPageTest, ImageLoadReportsOfTheHostReachTheStatusLine)
{
	sceneWithCamera("main");
	bindCamera();
	const std::string file = png("shown.png");
	add(2, file);
	ASSERT_TRUE(editor->groupMode);
	const std::string plain = editor->effectStatusLabel->text().toStdString();
	EXPECT_EQ(plain, "勾选切换显隐；选中素材后调色，仅作用于该素材。") << "the stock image source reports nothing";

	// Held by reference while the test adds a procedure to it; the uuid comes from the page's own
	// selection.
	SourceRef image(compat::sourceByUuid(editor->effectSelection.source_uuid.c_str()));
	ASSERT_TRUE(image);
	LoadReport report;
	// Gives the stock image source the procedure it lacks, so that the page's query gets an answer
	// from the test.
	proc_handler_add(obs_source_get_proc_handler(image.get()),
			 "void get_ov_image_load_state(out bool supported, out int state, out int generation, "
			 "out string requested_file, out string committed_file, out string error)",
			 answerLoadState, &report);
	// The path takes part in the result: with state 1, a request for the chosen file reads as
	// loading, while a request for /elsewhere.png reads as an updated request.
	const struct {
		const char *name;
		LoadReport report;
		std::string text, toolTip;
	} cases[] = {
		{"loading", {1, file, "", ""}, "正在加载图片…", ""},
		{"a newer request", {1, "/elsewhere.png", "", ""}, "图片请求已更新，正在等待加载状态。", ""},
		{"loaded", {2, file, file, ""}, "图片已加载；显隐与 OBS 来源同步，调色仅作用于选中素材。", ""},
		{"failed over the old picture",
		 {3, file, "/old.png", "bad data"},
		 "图片加载失败，仍显示旧图；请重新选择有效图片。",
		 "bad data 当前显示：/old.png 旧图仅保留在本次运行中，请更换为有效文件后保存。"},
		{"idle with a picture", {0, "", file, ""}, plain, ""},
	};
	for (const auto &c : cases) {
		report = c.report;
		// Refreshes directly instead of waiting for the periodic tick, so the text belongs to the
		// report just set.
		editor->refreshEffectBackground();
		EXPECT_EQ(editor->effectStatusLabel->text().toStdString(), c.text) << c.name;
		EXPECT_EQ(editor->effectStatusLabel->toolTip().toStdString(), c.toolTip) << c.name;
	}
	// A tool preview's text comes first.
	report = {3, file, "", "bad data"};
	// The failed report is still in place, so this shows that the preview's text wins and that the
	// error's tool tip is cleared as well.
	pickKind(1);
	EXPECT_EQ(editor->effectStatusLabel->text(),
		  QStringLiteral("纯色与棋盘格仅用于工具预览；OBS 输出仍按来源列表显示。"));
	EXPECT_TRUE(editor->effectStatusLabel->toolTip().isEmpty());
}

TEST_F(EffectPageTest, ActionsOnASelectionChangedUnderneathAreRefused)
{
	sceneWithCamera("main");
	bindCamera();
	add(2, png("a.png"));
	add(3, clip("b.mkv"));
	// Bottom first: each new background goes under the others.
	ASSERT_EQ(rows(), (std::vector<std::string>{"视频 · Orvane · 背景 2", "图片 · Orvane · 背景"}));
	ASSERT_EQ(editor->selectedEffectEntry()->kind, SCENE_BG08_KIND_VIDEO);
	// Copies, because the refreshes in the loop below rebuild the page's entries.
	const scene_bg08_item_ref video = editor->effectEntries[0].ref;
	const scene_bg08_item_ref image = editor->effectEntries[1].ref;

	struct Action {
		const char *name;
		std::function<void()> run;
	};
	// The shown selection alternates, starting with the video: remove acts on the video, fit on
	// the image, loop on the video, replace on the image. Keeping this order has the loop box
	// clicked while a video is shown.
	const Action actions[] = {
		{"remove",
		 [&] {
			 editor->effectRemoveButton->click();
		 }},
		{"fit",
		 [&] {
			 Q_EMIT editor->effectFitCombo->activated(1);
		 }},
		{"loop",
		 [&] {
			 editor->effectLoopBox->click();
		 }},
		{"replace",
		 [&] {
			 editor->effectReplaceButton->click();
		 }},
	};
	for (const Action &action : actions) {
		// The host selects the other background; the page has not refreshed yet.
		ASSERT_TRUE(scene_bg08_select_background(
			rig.camera.get(), editor->effectSelection.item_id == video.item_id ? image : video));
		// Copied before the action, whose refusal also refreshes the page; the last check needs
		// the old selection.
		const scene_bg08_item_ref shown = editor->effectSelection;
		const std::vector<scene_bg08_background_entry> before = model().backgrounds;
		// All the actions are refused with the same message, so the one from the previous round
		// has to be cleared.
		editor->setStatus(QString());
		action.run();
		EXPECT_EQ(status(), "当前素材已切换，请重新操作。") << action.name;
		EXPECT_FALSE(openedFileDialog()) << action.name;
		const std::vector<scene_bg08_background_entry> after = model().backgrounds;
		// The same number of items with the same fit and looping: the action touched neither the
		// shown background nor the newly selected one.
		ASSERT_EQ(after.size(), before.size()) << action.name;
		for (size_t i = 0; i < after.size(); ++i) {
			EXPECT_EQ(after[i].fit, before[i].fit) << action.name;
			EXPECT_EQ(after[i].looping, before[i].looping) << action.name;
		}
		EXPECT_NE(editor->effectSelection.item_id, shown.item_id) << "the refresh shows the new selection";
	}
}

TEST_F(EffectPageTest, AFileConfirmedAfterItsCameraOrSceneChangedIsNotUsed)
{
	sceneWithCamera("main");
	// Holds the same camera but is not current, so the switch below changes the scene and not the
	// camera.
	obs_scene_t *other = sceneWithCamera("other", false);
	bindCamera();
	const std::string file = png("late.png");
	// A late file has two places to go wrong, a new group in the scene or the filter's own
	// settings; both must still be empty.
	const auto idle = [&] {
		EXPECT_FALSE(model().in_group);
		EXPECT_EQ(settingInt("background08_kind"), 0);
		EXPECT_EQ(settingText("background08_file"), "");
	};

	// The host switches to another scene while the dialog is open.
	pickKind(2);
	editor->effectAddButton->click();
	// The dialog was opened for the first scene; its answer arrives when the camera is also in the
	// new one, and is still refused.
	fakefe::setCurrentScene(obs_scene_get_source(other));
	answer(file);
	EXPECT_EQ(status(), "场景已切换，请在当前场景重新添加素材。");
	idle();

	// The editor is bound to another camera meanwhile.
	editor->effectAddButton->click();
	r417::SourceRef second = regionrig::makeCamera("second camera", 64, 36);
	// The kind combo still stands at image, so the second dialog needs no new choice before Add.
	editor->setSource(second.get());
	answer(file);
	EXPECT_EQ(status(), "编辑来源已切换，请重新选择文件。");
	idle();

	// The camera is removed meanwhile: the file does not go into the filter.
	editor->setSource(rig.camera.get());
	editor->effectAddButton->click();
	// With no source bound the page could pass for one in filter mode, which writes a file into
	// the filter. The dialog has to remember that it was opened for a camera.
	editor->setSource(nullptr);
	second.reset();
	obs_source_remove(rig.camera.get());
	answer(file);
	EXPECT_EQ(status(), "编辑来源已切换，请重新选择文件。");
	idle();
}

TEST_F(EffectPageTest, PeriodicRefreshesWriteNothing)
{
	sceneWithCamera("main");
	bindCamera();
	// Update counts of the filter, the camera and each background source, so a write to any of
	// them shows up in one comparison.
	const auto counts = [&] {
		std::vector<int> out{testenv::sourceUpdateCount(rig.filter.get()),
				     testenv::sourceUpdateCount(rig.camera.get())};
		for (const scene_bg08_background_entry &entry : model().backgrounds) {
			SourceRef source(compat::sourceByUuid(entry.ref.source_uuid.c_str()));
			out.push_back(testenv::sourceUpdateCount(source.get()));
		}
		return out;
	};
	const auto poll = [&] {
		// One periodic refresh falls on every kEffectTicks frames, so this runs twenty of them.
		for (int i = 0; i < RegionEditor::kEffectTicks * 20; ++i)
			editor->pollFrame();
	};
	// Filter mode, then group mode with a video and an image selected in turn.
	std::vector<int> before = counts();
	poll();
	EXPECT_EQ(counts(), before) << "filter mode";
	add(3, clip("loop.mkv"));
	add(2, png("still.png"));
	editor->flushPendingSave();
	const int saves = fakefe::saveCount();
	// The image was added last and is selected in row 0, so going to row 1 first makes both steps
	// real selection changes.
	for (int row : {1, 0}) {
		editor->effectList->setCurrentRow(row);
		editor->flushPendingSave();
		// Counted after the selection change and its flushed save, so that only what the polling
		// does is measured.
		before = counts();
		const std::vector<QListWidgetItem *> items{editor->effectList->item(0), editor->effectList->item(1)};
		poll();
		EXPECT_EQ(counts(), before) << "row " << row;
		EXPECT_FALSE(editor->editPath->savePending()) << "row " << row;
		EXPECT_EQ(editor->effectList->currentRow(), row);
		// Compares the item pointers, not their texts: a list rebuilt with equal rows would fail
		// here.
		EXPECT_EQ(items,
			  (std::vector<QListWidgetItem *>{editor->effectList->item(0), editor->effectList->item(1)}))
			<< "rows are reused";
	}
	EXPECT_GE(fakefe::saveCount(), saves);
}

TEST_F(EffectPageTest, PeriodicRefreshShowsItsQueuedReadOnlyForTheSceneItWasTakenOf)
{
	sceneWithCamera("main");
	bindCamera();
	add(2, png("a.png"));
	add(2, png("b.png"));
	// From here frames come only from the test's own pollFrame() calls, so a read cannot be
	// started or collected in between.
	editor->frameTimer->stop();
	ASSERT_EQ(editor->effectList->count(), 2);
	const auto rowSources = [&] {
		std::vector<std::string> out;
		for (int i = 0; i < editor->effectList->count(); ++i)
			out.push_back(editor->effectList->item(i)->data(Qt::UserRole).toString().toStdString());
		return out;
	};
	// Each row's tool tip is the file of the row's own source.
	const auto rowsShowTheirOwnFiles = [&] {
		// Catches a read matched to rows by position: after a swap, a row would show the file of
		// its neighbour.
		for (int i = 0; i < editor->effectList->count(); ++i) {
			QListWidgetItem *item = editor->effectList->item(i);
			SourceRef source(
				compat::sourceByUuid(item->data(Qt::UserRole).toString().toUtf8().constData()));
			DataRef settings(source ? obs_source_get_settings(source.get()) : nullptr);
			if (!settings ||
			    item->toolTip() != QString::fromUtf8(obs_data_get_string(settings.get(), "file")))
				return false;
		}
		return true;
	};
	const auto periodicTick = [&] {
		// One short of the limit, so the next frame is the one that does the periodic refresh.
		editor->effectTick = RegionEditor::kEffectTicks - 1;
		editor->pollFrame();
	};
	// Every graphics task queued before has run when this returns.
	const auto land = [&] {
		DataRef none(source_settings_exchange(rig.filter.get(), nullptr, true));
	};
	// The editor's scene walk asked for now has landed: the next tick reads with it.
	const auto walkNow = [&] {
		// The first wait finishes older tasks, latest() then asks for a new walk, and the second
		// wait lets that walk arrive.
		land();
		editor->sceneWalk.latest();
		land();
	};

	// A file changed outside the editor shows once the tick's read has landed.
	const std::vector<std::string> order = rowSources();
	SourceRef bottom(compat::sourceByUuid(order[0].c_str()));
	const std::string changed = png("c.png");
	DataRef patch(obs_data_create());
	obs_data_set_string(patch.get(), "file", changed.c_str());
	// Goes straight to the source, past the editor, so only a periodic read can bring the new path
	// into the row.
	obs_source_update(bottom.get(), patch.get());
	// The first tick has no walk of the scene yet: it asks for its read on
	// the frame after the walk landed.
	periodicTick();
	EXPECT_FALSE(editor->effectRead.pending());
	land();
	// The walk has landed by now, so this frame can start the read that the tick before had to put
	// off.
	editor->pollFrame();
	ASSERT_TRUE(editor->effectRead.pending());
	EXPECT_NE(editor->effectList->item(0)->toolTip().toStdString(), changed) << "not before the read landed";
	land();
	// Landing alone changes nothing on the page; the next frame collects the result and updates
	// the row.
	editor->pollFrame();
	EXPECT_FALSE(editor->effectRead.pending());
	EXPECT_EQ(editor->effectList->item(0)->toolTip().toStdString(), changed);

	// The backgrounds swap places while a read is on its way: that read is
	// dropped rather than matched to the wrong rows; the next one shows the swap.
	periodicTick();
	// The read now under way belongs to this order; the model is kept to find the item to move and
	// to compare with afterwards.
	const scene_bg08_scene_model now = model();
	SourceRef group(compat::sourceByUuid(now.group_uuid.c_str()));
	obs_scene_t *groupScene = group ? obs_group_from_source(group.get()) : nullptr;
	ASSERT_TRUE(groupScene);
	obs_sceneitem_t *item = obs_scene_find_sceneitem_by_id(groupScene, now.backgrounds[0].ref.item_id);
	ASSERT_TRUE(item);
	// Moves the lower background up one place, past the other one: order[0], order[1] becomes
	// order[1], order[0].
	obs_sceneitem_set_order(item, OBS_ORDER_MOVE_UP);
	ASSERT_NE(model().backgrounds[0].ref.source_uuid, now.backgrounds[0].ref.source_uuid);
	// Gives the editor a walk with the new order while the finished read still describes the old
	// one.
	walkNow();
	editor->pollFrame();
	EXPECT_FALSE(editor->effectRead.pending());
	EXPECT_EQ(rowSources(), order) << "the read of the old order is not shown";
	EXPECT_TRUE(rowsShowTheirOwnFiles());
	walkNow();
	// A new read on top of a fresh walk: both now describe the swapped order, so the page may show
	// it.
	periodicTick();
	land();
	editor->pollFrame();
	EXPECT_EQ(rowSources(), (std::vector<std::string>{order[1], order[0]}));
	EXPECT_TRUE(rowsShowTheirOwnFiles());
}

// A hidden editor keeps no walk of the scene (it holds the items of every
// scene): a background removed meanwhile goes at once.
TEST_F(EffectPageTest, AHiddenEditorKeepsNoWalkOfTheScene)
{
	sceneWithCamera("main");
	bindCamera();
	add(2, png("a.png"));
	editor->frameTimer->stop();
	const auto land = [&] {
		DataRef none(source_settings_exchange(rig.filter.get(), nullptr, true));
	};
	editor->sceneWalk.latest();
	land();
	// Makes sure that the editor really holds a walk; without one, the check at the end would pass
	// for nothing.
	ASSERT_TRUE(editor->sceneWalk.latest());
	const scene_bg08_scene_model now = model();
	ASSERT_EQ(now.backgrounds.size(), 1u);
	SourceRef group(compat::sourceByUuid(now.group_uuid.c_str()));
	obs_scene_t *groupScene = group ? obs_group_from_source(group.get()) : nullptr;
	ASSERT_TRUE(groupScene);
	obs_sceneitem_t *item = obs_scene_find_sceneitem_by_id(groupScene, now.backgrounds[0].ref.item_id);
	ASSERT_TRUE(item);
	// A reference of the test's own for the removal below, and a weak one to ask afterwards
	// whether anybody else still holds the source.
	SourceRef background(obs_source_get_ref(obs_sceneitem_get_source(item)));
	r417::WeakSourceRef weak(obs_source_get_weak_source(background.get()));

	// Hiding must drop the walk at this point, before the item is removed, because its references
	// would keep the source alive.
	rig.host->hide();
	obs_sceneitem_remove(item);
	obs_source_remove(background.get());
	// The test's own reference has to go before the question below; otherwise it would be the one
	// that keeps the source.
	background.reset();
	// A weak reference yields null once the last strong one is gone, so a source found here is
	// still held by someone.
	SourceRef alive(obs_weak_source_get_source(weak.get()));
	EXPECT_FALSE(alive) << "the hidden editor's walk kept the removed background";
}

TEST_F(EffectPageTest, ColourChoices)
{
	// Filter mode: the filter's colour, packed with alpha high.
	editor->effectColourButton->click();
	ASSERT_TRUE(colourDialog());
	EXPECT_EQ(colourDialog()->currentColor(), QColor(48, 48, 48, 255));
	EXPECT_TRUE(colourDialog()->testOption(QColorDialog::ShowAlphaChannel));
	answerColour(QColor(255, 128, 0, 255));
	// Red 255, green 128, blue 0 and alpha 255 pack as alpha, blue, green, red: FF, 00, 80, FF.
	EXPECT_EQ(settingInt("background08_color"), 0xFF0080FFll);
	EXPECT_EQ(settingInt("background08_kind"), 1);
	editor->effectOutputBox->click();
	EXPECT_TRUE(obs_data_get_bool(rig.settings().get(), "composition08_enabled"));

	// Group mode (the filter's colour moves into the group as a colour item) with an image selected: a tool preview only.
	sceneWithCamera("main");
	bindCamera();
	add(2, png("under.png"));
	ASSERT_TRUE(editor->groupMode);
	// Counted after the move into the group, so the preview's colour must not add a write to the
	// filter.
	const int filterWrites = testenv::sourceUpdateCount(rig.filter.get());
	editor->effectColourButton->click();
	ASSERT_TRUE(colourDialog());
	EXPECT_EQ(colourDialog()->currentColor(), QColor(48, 48, 48, 255)) << "the tool preview's colour";
	answerColour(QColor(10, 200, 30, 255));
	EXPECT_EQ(editor->toolPreviewKind, 1);
	EXPECT_EQ(editor->toolPreviewColour, QColor(10, 200, 30, 255));
	EXPECT_EQ(editor->effectKindCombo->currentData().toInt(), 1);
	// The list still has the image and the colour item moved from the filter: the colour just
	// picked made no third row.
	EXPECT_EQ(rows(), (std::vector<std::string>{"图片 · Orvane · 背景", "纯色 · Orvane · 纯色背景"}));
	EXPECT_EQ(testenv::sourceUpdateCount(rig.filter.get()), filterWrites);
	EXPECT_EQ(editor->effectStatusLabel->text(),
		  QStringLiteral("纯色与棋盘格仅用于工具预览；OBS 输出仍按来源列表显示。"));

	// A colour item: another background selected while its dialog is open.
	editor->effectList->setCurrentRow(1);
	// Selecting a real item ends the tool preview, so the colour button now edits that item.
	ASSERT_EQ(editor->toolPreviewKind, -1);
	ASSERT_EQ(editor->selectedEffectEntry()->kind, SCENE_BG08_KIND_COLOR);
	// Kept by reference, so its colour can still be read after the selection has moved to the
	// image.
	SourceRef colourSource(compat::sourceByUuid(editor->effectSelection.source_uuid.c_str()));
	const auto colourOf = [&] {
		DataRef settings(obs_source_get_settings(colourSource.get()));
		return obs_data_get_int(settings.get(), "color");
	};
	const long long before = colourOf();
	editor->effectColourButton->click();
	ASSERT_TRUE(colourDialog());
	EXPECT_EQ((long long)effectbg::packColour(colourDialog()->currentColor()), before);
	// The page is not told: its own selection still names the colour item when the dialog is
	// answered.
	ASSERT_TRUE(scene_bg08_select_background(rig.camera.get(), editor->effectEntries[0].ref));
	answerColour(QColor(1, 2, 3, 255));
	EXPECT_EQ(status(), "当前素材已切换，本次颜色修改已取消。");
	EXPECT_EQ(colourOf(), before);

	// The same item confirmed unchanged underneath: its colour changes.
	editor->refreshEffectBackground();
	editor->effectList->setCurrentRow(1);
	editor->effectColourButton->click();
	answerColour(QColor(1, 2, 3, 255));
	// Red 1, green 2, blue 3 and alpha 255 pack to FF, 03, 02, 01.
	EXPECT_EQ(colourOf(), 0xFF030201ll);
}

} // namespace

namespace {

// The embedded page's tool previews go onto the host's main preview, and end
// when that cannot be attached.
TEST(EffectPageEmbedded, ToolPreviewsNeedTheHostPreview)
{
	Rig rig("embedded effect", 64, 36);
	fakepx::reset();
	r417::SceneRef scene(obs_scene_create("embedded main"));
	obs_scene_add(scene.get(), rig.camera.get());
	// The camera's scene must be current before the group request below, which looks for the
	// camera there.
	fakefe::setCurrentScene(obs_scene_get_source(scene.get()));
	RegionEditorHandle handle = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(handle.editor);
	ASSERT_TRUE(editor && handle.backgroundPage);
	handle.activate(true, 3);
	editor->applyBackgroundGroup();
	ASSERT_TRUE(editor->groupMode);
	const auto pick = [&](int kind) {
		QComboBox *combo = editor->effectKindCombo;
		testinput::choose(combo, combo->findData(kind));
	};

	pick(1);
	EXPECT_EQ(editor->toolPreviewKind, 1);
	EXPECT_TRUE(fakepx::active()) << "the solid colour is shown on the host's preview";
	pick(2);
	EXPECT_EQ(editor->toolPreviewKind, -1);
	EXPECT_FALSE(fakepx::active()) << "image and video end the tool preview";

	// From here the host's preview refuses to be taken over, so a preview that starts must be
	// undone at once and leave the kind at -1.
	fakepx::refuseBegin(true);
	for (int kind : {0, 1}) {
		pick(kind);
		EXPECT_EQ(editor->toolPreviewKind, -1) << kind;
		// Pressing Add with a preview kind still chosen must not leave a preview marked as running
		// either.
		editor->effectAddButton->click();
		EXPECT_EQ(editor->toolPreviewKind, -1) << kind;
	}
	EXPECT_FALSE(fakepx::active());
	handle.activate(false, 3);
	// The editor goes while the scene and the camera it is bound to still exist; only then is the
	// scene cleared and removed.
	delete handle.editor;
	fakefe::setCurrentScene(nullptr);
	obs_source_remove(obs_scene_get_source(scene.get()));
}

} // namespace
