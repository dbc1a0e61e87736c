// The safety-regions page of the standalone region editor on the real
// matting filter: new regions and their slots, committed rectangles, delete
// and undo, the handlers' edits, the region list, and the safety-regions file
// through the editor's file dialog.
#include "editors/region_editor.h"
#include "editors/region_editor_services.h"
#include "editors/safety_preview13.h"
#include "editors/safety_region_file.h"
#include "editors/safety_region_model.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/qt_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

using r417::DataRef;
using regionrig::Rig;

namespace {

// Drives the safety-regions page through the canvas signals and widgets a user would reach, then
// reads the outcome from the filter's settings, the region list, the summary and the status text.
// Regions live in eight slots counted from 0, each with its own keys in the settings; a free slot
// has type 0 but keeps its other keys, which several tests build on. The fixture opens a
// standalone editor, shows it with its page in the host and gives the canvas a 1920 x 1080 frame,
// whose aspect later regions and imports are compared with. The embedded case at the end does
// without the fixture.
class SafetyPageTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		QWidget *capture = nullptr, *background = nullptr;
		editor = dynamic_cast<RegionEditor *>(
			openRegionEditor(rig.filter.get(), rig.host.get(), &capture, &safety, &background));
		ASSERT_TRUE(editor);
		auto *layout = new QVBoxLayout(rig.host.get());
		layout->addWidget(editor, 1);
		layout->addWidget(safety);
		rig.host->show();
		// The tests rely on the page counting as shown, so the setup waits for that before it
		// hands over the frame.
		ASSERT_TRUE(regionrig::waitFor([&] { return editor->safetyPageShown(); }));
		setFrame(1920, 1080);
	}
	// The editor goes before the rig, a member of the fixture that is destroyed only after
	// TearDown, so its filter and host are still there.
	void TearDown() override { delete editor.data(); }

	void setFrame(int width, int height)
	{
		QImage frame(width, height, QImage::Format_RGBX8888);
		frame.fill(Qt::darkGray);
		// The frame is put in directly and nothing is refreshed, so labels that depend on the
		// aspect stay as they are until a refresh.
		editor->canvas->frame = frame;
	}
	DataRef settings() { return rig.settings(); }
	double get(int slot, const char *field) { return region08_get(settings().get(), kRegionMask, slot, field); }
	std::string text(int slot, const char *field)
	{
		// The C string belongs to the settings, and their reference ends with this statement, so
		// it is copied into a std::string first.
		return obs_data_get_string(settings().get(), region08_key(kRegionMask, slot, field).constData());
	}
	bool flag(const char *key) { return obs_data_get_bool(settings().get(), key); }
	QString status() { return editor->statusLine->toolTip(); }
	// A shape finished on the canvas, as the canvas reports it.
	void draw(QRectF rect, int kind = 0) { editor->canvas->created(kind, rect, QJsonArray()); }
	// A row number is not a slot number once a slot in between is free: with slots 0 and 2 in use,
	// row 1 is slot 2. The slot is therefore read from the item's data.
	std::vector<int> listedSlots()
	{
		std::vector<int> slots;
		for (int i = 0; i < editor->safetyList->count(); ++i)
			slots.push_back(editor->safetyList->item(i)->data(Qt::UserRole).toInt());
		return slots;
	}
	// The file dialog the page opened, answered with a file.
	void choose(bool save, const QString &path)
	{
		editor->safetyPreset13(save);
		// A failed assertion only leaves this helper and not the test calling it; the checks after
		// the call then fail on their own.
		ASSERT_TRUE(editor->fileDialog) << status().toStdString();
		QFileDialog *dialog = editor->fileDialog.data();
		Q_EMIT dialog->fileSelected(path);
		dialog->close();
		// Running the deferred deletion empties fileDialog, so the next call starts without the
		// old dialog.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	// The name comes back as the source name in the exported file.
	Rig rig{"safety page", 64, 36};
	QPointer<RegionEditor> editor;
	QWidget *safety = nullptr;
};

TEST_F(SafetyPageTest, NewShapesFillTheLowestFreeSlotAsKeepAreas)
{
	editor->featherSpin->setValue(0.2); // writes the feather of the empty current slot 0
	draw(QRectF(0.1, 0.1, 0.2, 0.2));
	draw(QRectF(0.4, 0.1, 0.2, 0.2));
	draw(QRectF(0.7, 0.1, 0.2, 0.2));
	// Slots 0, 1 and 2 are filled in order and the middle one is freed, so the next shape has to
	// go to 1 and not to 3.
	editor->canvas->selection = {1};
	editor->deleteShapes13();
	ASSERT_EQ(listedSlots(), (std::vector<int>{0, 2}));

	// Purpose and scope combos show something else: a new shape is still 4 and 3.
	editor->purposeCombo->setCurrentIndex(editor->purposeCombo->findData(3));
	editor->scopeCombo->setCurrentIndex(editor->scopeCombo->findData(2));
	// With signals blocked the spin box changes without writing to any slot, so the 0.125 found in
	// slot 1 later can only have been taken over by the new shape.
	editor->featherSpin->blockSignals(true);
	editor->featherSpin->setValue(0.125);
	editor->featherSpin->blockSignals(false);
	// Keep-original is switched off beforehand to show that drawing switches it on.
	obs_data_set_bool(settings().get(), "region13_keep_original", false);
	draw(QRectF(0.3, 0.5, 0.3, 0.3), 1);
	EXPECT_EQ(status().toStdString(), "区域已保存。可修改名称，使用选择工具调整形状。");
	EXPECT_EQ(get(1, "type"), 4.0);
	EXPECT_EQ(get(1, "scope"), 3.0);
	EXPECT_EQ(get(1, "feather"), 0.125);
	// Default names count from 1 with two digits, so slot 1 is 02.
	EXPECT_EQ(text(1, "name"), "安全区 02");
	EXPECT_TRUE(flag("region13_keep_original"));
	EXPECT_EQ(editor->canvas->selection, std::vector<int>{1});
	EXPECT_EQ(editor->currentSlot->currentIndex(), 1);
	EXPECT_EQ(editor->purposeCombo->currentData().toInt(), 4) << "the refresh shows the new region";
	EXPECT_EQ(editor->safetyList->item(1)->text().toStdString(), "安全区 02 · 圆形");
	EXPECT_EQ(editor->regionSummary->text().toStdString(),
		  "已启用 3 / 3 个区域：抠像 3，前景调色 3。区域外正常处理。");

	// Another aspect is refused before the full set.
	setFrame(1440, 1080);
	// 1440 x 1080 is 4:3, while the stored regions belong to a 16:9 frame.
	draw(QRectF(0.1, 0.6, 0.1, 0.1));
	EXPECT_EQ(status().toStdString(), "源画面比例已变化，请删除旧区域后重新绘制。");
	setFrame(1280, 720);
	// Three regions exist, so these five fill the set of eight. 1280 x 720 is smaller but also
	// 16:9, which shows that the ratio counts and not the size.
	for (int i = 0; i < 5; ++i)
		draw(QRectF(0.1 * i, 0.8, 0.05, 0.05));
	EXPECT_EQ(listedSlots().size(), 8u) << "the same aspect is accepted";
	draw(QRectF(0.5, 0.5, 0.1, 0.1));
	EXPECT_EQ(status().toStdString(), "最多 8 个安全区域，请先删除不需要的区域。");
	setFrame(1440, 1080);
	// Both reasons to refuse apply now, a full set and another aspect, and the aspect is the one
	// reported.
	draw(QRectF(0.5, 0.5, 0.1, 0.1));
	EXPECT_EQ(status().toStdString(), "源画面比例已变化，请删除旧区域后重新绘制。");
	editor->refresh(false, false);
	EXPECT_EQ(editor->regionSummary->text().toStdString(),
		  "源画面比例已变化，安全区已停用；请重画或导入匹配预设。");
	EXPECT_FALSE(editor->canvas->active);
}

// A rectangle committed into the current slot replaces a pen path there and,
// in a freed slot, the stale name and switch.
TEST_F(SafetyPageTest, CommittedRectangleIsARectangle)
{
	// Slot 0 first gets a pen triangle, so that a path exists which the rectangle has to replace.
	Shape13 pen;
	pen.id = 0;
	pen.shape = 2;
	pen.path = QJsonArray{makePathNode({0.2, 0.2}), makePathNode({0.8, 0.2}), makePathNode({0.5, 0.8})};
	pen.rect = shapeBounds(pen);
	editor->canvas->created(2, pen.rect, pen.path);
	ASSERT_EQ(get(0, "shape"), 2.0);
	// Deleting keeps a slot's keys, so this name and the switched-off state are still in the freed
	// slot when the rectangle arrives.
	obs_data_set_string(settings().get(), "region08_mask0_name", "旧钢笔");
	obs_data_set_bool(settings().get(), "region08_mask0_enabled", false);
	editor->canvas->selection = {0};
	editor->deleteShapes13();

	editor->currentSlot->setCurrentIndex(0);
	// Set by hand as if a region tool had been chosen; without it a picked rectangle is ignored.
	editor->regionDrawing = true;
	editor->purposeCombo->setCurrentIndex(editor->purposeCombo->findData(1));
	// On this path purpose and scope do come from the combos, unlike for a shape reported through
	// created, which gets 4 and 3.
	editor->scopeCombo->setCurrentIndex(editor->scopeCombo->findData(1));
	editor->canvas->rectPicked(QRectF(0.1, 0.2, 0.3, 0.4));
	EXPECT_EQ(status().toStdString(), "区域已保存并启用，按固定源坐标生效。");
	EXPECT_FALSE(editor->regionDrawing);
	EXPECT_EQ(get(0, "type"), 1.0);
	// Shape 0 with an empty path is a plain rectangle; if the old path stayed, the slot would
	// still describe the triangle.
	EXPECT_EQ(get(0, "shape"), 0.0);
	EXPECT_EQ(text(0, "path"), "[]");
	EXPECT_EQ(text(0, "name"), "安全区 01");
	EXPECT_TRUE(obs_data_get_bool(settings().get(), "region08_mask0_enabled"));
	ASSERT_EQ(editor->canvas->shapes.size(), 1u);
	EXPECT_EQ(editor->canvas->shapes[0].shape, 0) << "the canvas shows the rectangle";
	EXPECT_TRUE(editor->canvas->shapes[0].path.isEmpty());
	EXPECT_EQ(editor->safetyList->item(0)->text().toStdString(), "安全区 01 · 矩形");

	// The first rectangle ended the drawing state, so this one must leave x0 at 0.1.
	editor->canvas->rectPicked(QRectF(0.5, 0.5, 0.1, 0.1));
	EXPECT_DOUBLE_EQ(get(0, "x0"), 0.1) << "no region tool chosen: nothing";
}

TEST_F(SafetyPageTest, DeletingTheLastRegionSwitchesOffAndUndoBringsItBack)
{
	draw(QRectF(0.1, 0.1, 0.2, 0.2));
	draw(QRectF(0.5, 0.5, 0.2, 0.2));
	editor->invertBox->click();
	ASSERT_TRUE(flag("region08_invert"));
	editor->canvas->selection = {0};
	// One region is left after this, so protection and inversion stay on; only deleting the last
	// one switches both off.
	editor->deleteShapes13();
	EXPECT_EQ(status().toStdString(), "已删除选中区域，可撤销。");
	EXPECT_TRUE(flag("region08_enabled"));
	EXPECT_TRUE(flag("region08_invert"));
	EXPECT_TRUE(editor->canvas->selection.empty());

	editor->canvas->selection = {1};
	editor->deleteShapes13();
	EXPECT_FALSE(flag("region08_enabled"));
	EXPECT_FALSE(flag("region08_invert"));
	EXPECT_TRUE(listedSlots().empty());
	EXPECT_EQ(text(1, "name"), "安全区 02") << "a freed slot keeps its keys";
	EXPECT_EQ(editor->regionSummary->text().toStdString(), "尚未绘制安全区域；开关不会产生空保护。");

	// One undo takes back one deletion: the region in slot 1 returns together with both switches,
	// while slot 0 stays free.
	editor->undoButton->click();
	EXPECT_TRUE(flag("region08_enabled"));
	EXPECT_TRUE(flag("region08_invert"));
	EXPECT_EQ(get(1, "type"), 4.0);
	EXPECT_EQ(listedSlots(), std::vector<int>{1});

	editor->canvas->selection.clear();
	editor->deleteShapes13(); // nothing selected: nothing
	EXPECT_EQ(listedSlots(), std::vector<int>{1});
}

TEST_F(SafetyPageTest, HandlersEditTheirTargets)
{
	draw(QRectF(0.1, 0.1, 0.2, 0.2));
	draw(QRectF(0.4, 0.1, 0.2, 0.2));
	draw(QRectF(0.7, 0.1, 0.2, 0.2));

	// Feather with nothing selected goes to the current slot, even a free one.
	editor->canvas->selection.clear();
	editor->currentSlot->setCurrentIndex(5);
	editor->featherSpin->setValue(0.3);
	EXPECT_EQ(get(5, "feather"), 0.3);
	EXPECT_EQ(get(5, "type"), 0.0);
	editor->canvas->selection = {0, 2};
	// The slider counts in thousandths, so 100 is a feather of 0.1, written to both selected
	// slots; slot 1 keeps the 0.025 it was drawn with.
	editor->featherSlider->setValue(100);
	EXPECT_EQ(get(0, "feather"), 0.1);
	EXPECT_EQ(get(2, "feather"), 0.1);
	EXPECT_EQ(get(1, "feather"), 0.025);

	// Row check: a selected row applies to the selection, another row to itself.
	editor->refresh(false, false);
	// All three slots are in use, so row and slot numbers agree here. Row 2 is part of the
	// selection 0 and 2, so unchecking it also switches off slot 0.
	editor->safetyList->item(2)->setCheckState(Qt::Unchecked);
	EXPECT_FALSE(obs_data_get_bool(settings().get(), "region08_mask0_enabled"));
	EXPECT_FALSE(obs_data_get_bool(settings().get(), "region08_mask2_enabled"));
	editor->safetyList->item(1)->setCheckState(Qt::Unchecked);
	EXPECT_FALSE(obs_data_get_bool(settings().get(), "region08_mask1_enabled"));
	EXPECT_FALSE(obs_data_get_bool(settings().get(), "region08_mask0_enabled"));

	// Scope of the selection; purpose 4 with nothing selected only sets keep-original.
	testinput::choose(editor->scopeCombo, editor->scopeCombo->findData(2));
	EXPECT_EQ(get(0, "scope"), 2.0);
	EXPECT_EQ(get(2, "scope"), 2.0);
	EXPECT_EQ(get(1, "scope"), 3.0);
	editor->canvas->selection.clear();
	obs_data_set_bool(settings().get(), "region13_keep_original", false);
	testinput::choose(editor->purposeCombo, editor->purposeCombo->findData(4));
	EXPECT_TRUE(flag("region13_keep_original"));

	// A name is trimmed; clearing it shows the default again.
	editor->canvas->selection = {1};
	// The selection was set directly on the canvas, so a refresh is needed before the name field
	// follows it and can be edited.
	editor->refresh(false, false);
	ASSERT_TRUE(editor->regionName->isEnabled());
	editor->regionName->setText(QStringLiteral("  画框  "));
	// Setting the text from code does not emit editingFinished, so the signal is sent by hand.
	Q_EMIT editor->regionName->editingFinished();
	EXPECT_EQ(text(1, "name"), "画框");
	EXPECT_EQ(editor->safetyList->item(1)->text().toStdString(), "画框 · 矩形");
	editor->regionName->clear();
	Q_EMIT editor->regionName->editingFinished();
	EXPECT_EQ(editor->safetyList->item(1)->text().toStdString(), "安全区 02 · 矩形");
	// The default name appears only in the list; the field stays empty, so it is not mistaken for
	// a name the user typed.
	EXPECT_TRUE(editor->regionName->text().isEmpty());

	// The enable box without any region stays off with a message.
	for (int slot : {0, 1, 2}) {
		editor->canvas->selection = {slot};
		editor->deleteShapes13();
	}
	// The click checks the box first, so the handler has to put back the widget as well as keep
	// the setting off.
	editor->regionsEnabledBox->click();
	EXPECT_FALSE(flag("region08_enabled"));
	EXPECT_FALSE(editor->regionsEnabledBox->isChecked());
	EXPECT_EQ(status().toStdString(), "请先绘制安全区域，再启用保护。");
}

TEST_F(SafetyPageTest, ListRowsStayUnlessTheirSlotsOrTextsChange)
{
	draw(QRectF(0.1, 0.1, 0.2, 0.2));
	draw(QRectF(0.4, 0.1, 0.2, 0.2));
	// The item's address tells an update from a rebuild: updated rows keep their items, a rebuilt
	// list has new ones.
	QListWidgetItem *first = editor->safetyList->item(0);
	editor->featherSpin->setValue(0.4);
	EXPECT_EQ(editor->safetyList->item(0), first) << "a feather change updates the rows in place";

	// Stands in for a drag in progress. The new region reaches the settings, but the list keeps
	// its two rows until the refresh after the drag.
	editor->canvas->dragging = true;
	draw(QRectF(0.7, 0.1, 0.2, 0.2)); // stored, but not shown during a drag
	EXPECT_EQ(editor->safetyList->count(), 2);
	editor->canvas->dragging = false;
	editor->refresh(false, false);
	EXPECT_EQ(listedSlots(), (std::vector<int>{0, 1, 2}));
	EXPECT_NE(editor->safetyList->item(0), first) << "a new slot rebuilds the list";

	// A click on overlapping regions makes the higher slot current.
	draw(QRectF(0.15, 0.15, 0.3, 0.3));
	// The point lies in slot 0, which spans 0.1 to 0.3, and in slot 3, which spans 0.15 to 0.45 on
	// both axes. Slot 3 wins and is counted from 1 in the message, as 4 of 8.
	editor->canvas->clicked(QPointF(0.2, 0.2));
	EXPECT_EQ(editor->currentSlot->currentIndex(), 3);
	EXPECT_EQ(status().toStdString(), "当前区域：4 / 8；可调整用途和羽化。");
}

TEST_F(SafetyPageTest, FileExportImportThroughTheDialog)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	draw(QRectF(0.1, 0.1, 0.2, 0.2));
	Shape13 pen;
	pen.shape = 2;
	pen.path = QJsonArray{makePathNode({0.2, 0.5}), makePathNode({0.8, 0.5}), makePathNode({0.5, 0.9})};
	editor->canvas->created(2, shapeBounds(pen), pen.path);
	editor->canvas->selection = {1};
	// Slot 1 gets a scope other than the 3 of new shapes, so the import has to restore it from the
	// file and cannot be right by default.
	testinput::choose(editor->scopeCombo, editor->scopeCombo->findData(1));
	// The whole settings are kept as text, so a change to any key would show in the comparison
	// after the import.
	const std::string before = obs_data_get_json(settings().get());

	const QString path = dir.filePath("regions.json");
	choose(true, path);
	EXPECT_EQ(status().toStdString(), "安全区已导出，包含来源、保护范围、形状、羽化与反选设置。");
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
	file.close();
	EXPECT_TRUE(validateSafetyRegions(document));
	EXPECT_EQ(document["source"].toObject()["name"].toString().toStdString(), "safety page");

	// Back onto the same frame: nothing changes, and no undo entry is left.
	const size_t entries = editor->editPath->undoStacks[kSafetyPage].size();
	choose(false, path);
	EXPECT_EQ(status().toStdString(), "安全区已导入，可撤销。");
	EXPECT_EQ(obs_data_get_json(settings().get()), before);
	EXPECT_EQ(editor->editPath->undoStacks[kSafetyPage].size(), entries);

	// Onto 1280 x 720 after the regions were deleted: the resized message, one undo step.
	for (int slot : {0, 1}) {
		editor->canvas->selection = {slot};
		editor->deleteShapes13();
	}
	setFrame(1280, 720);
	choose(false, path);
	// 1280 x 720 has the ratio of the exported 1920 x 1080, so the regions are accepted, and the
	// stored width becomes that of the new frame.
	EXPECT_EQ(status().toStdString(), "安全区已按相同比例迁移并导入，可撤销。");
	EXPECT_EQ(listedSlots(), (std::vector<int>{0, 1}));
	EXPECT_EQ(get(1, "scope"), 1.0);
	EXPECT_EQ(obs_data_get_int(settings().get(), "region08_width"), 1280);
	// Two deletions and one import make three entries more than before; the import that changed
	// nothing added none.
	EXPECT_EQ(editor->editPath->undoStacks[kSafetyPage].size(), entries + 3);
	editor->undoButton->click();
	EXPECT_TRUE(listedSlots().empty()) << "the import is one undo step";

	// Onto 1440 x 1080: refused, nothing changed.
	setFrame(1440, 1080);
	// Taken after the frame change, so the comparison covers the refused import alone.
	const std::string refusedBefore = obs_data_get_json(settings().get());
	choose(false, path);
	EXPECT_EQ(status().toStdString(), "安全区源画面比例与当前视频不一致，未导入。");
	EXPECT_EQ(obs_data_get_json(settings().get()), refusedBefore);

	// No frame: the dialog does not open.
	editor->canvas->frame = QImage();
	// Without a frame there is no size to check or store regions against, so the call only leaves
	// a message.
	editor->safetyPreset13(false);
	EXPECT_FALSE(editor->fileDialog);
	EXPECT_EQ(status().toStdString(), "等待源视频就绪后再导入或导出安全区。");
}

// While the host preview cannot be attached (here: the camera is in no scene)
// the embedded page's region tools stay off and its canvas is not editable.
TEST(SafetyPageEmbedded, RegionToolsNeedTheHostPreview)
{
	Rig rig("embedded safety", 64, 36);
	RegionEditorHandle handle = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *editor = dynamic_cast<RegionEditor *>(handle.editor);
	ASSERT_TRUE(editor && handle.safetyPage);
	handle.activate(true, RegionEditor::kSafetySection);
	ASSERT_TRUE(editor->safetyPageShown());
	EXPECT_FALSE(editor->hostToolAttached);
	// The click goes through the button as a user's would, and the refusal also has to move the
	// checked state back to the first tool, or the bar would show a tool that is not in use.
	editor->toolButtons[1]->click();
	EXPECT_FALSE(editor->regionDrawing) << "the rectangle tool needs the host preview";
	EXPECT_TRUE(editor->toolButtons[0]->isChecked());
	// Editability is worked out on a refresh, so one is run before the canvas is checked.
	editor->refresh(false, false);
	EXPECT_FALSE(editor->canvas->editable);
	handle.activate(false, RegionEditor::kSafetySection);
	delete handle.editor;
}

} // namespace
