// The standalone matting settings dialog with the real matting filter: its
// rows, the apply path (deferral, comparison, delayed save), read-back,
// persistence of its window state, the title-bar switch and the reset.
#include "tests/obs_qt/matting_settings_support.h"
#include "tests/support/fake_region_editor.h"
#include "tests/support/obs_harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <cmath>

using namespace mstest;

namespace {

// Each test gets the fixture's fake main window and its own temporary settings folder. The panel
// is opened through openDialog, its widgets are found by object name, which for a row is the
// settings key, and what they show is compared with what stored() reads from the filter.
class MattingDialog : public Fixture {};

// Pass the widget that wraps slider and spin box, not the spin box, because the buddy is compared
// with exactly that pointer. Only direct children of the row are looked at, so a label nested
// inside the control is not taken for the row's own. Null when no label names the control.
QLabel *rowLabel(QWidget *control)
{
	// The row: [label][control]; the label's buddy is the control.
	const auto labels = control->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
	for (QLabel *label : labels)
		if (label->buddy() == control)
			return label;
	return nullptr;
}

// Answers the next modal question box with `button`.
void answerNextQuestion(QMessageBox::StandardButton button)
{
	// Call this before the click that asks. The click does not return until the box is answered,
	// so the zero timer has to be queued already and is run by the box's own event loop. It fires
	// once, and does nothing if no message box is the active modal widget by then.
	QTimer::singleShot(0, [button] {
		auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
		if (box)
			box->button(button)->click();
	});
}

} // namespace

TEST_F(MattingDialog, BuiltAsTheWindowOfFiveSectionsWithTheirRows)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->windowTitle(), "抠像设置");
	// 1320 × 820 bounded by the screen (the offscreen platform's is 800 × 600), never below the minimum.
	const QSize room = dialog->screen()->availableGeometry().size() - QSize(40, 60);
	// The minimum is applied last, so it wins over the screen: 800 × 600 less 40 × 60 leaves 760 ×
	// 540, which is then raised to 940 × 620.
	EXPECT_EQ(dialog->size(), QSize(1320, 820).boundedTo(room).expandedTo(QSize(940, 620)));
	EXPECT_EQ(dialog->minimumSize(), QSize(940, 620));
	EXPECT_TRUE(dialog->isVisible());
	EXPECT_EQ(dialog->parentWidget(), fakefe::mainWindow());

	auto *list = dialog->findChild<QListWidget *>();
	ASSERT_TRUE(list);
	QStringList titles;
	for (int i = 0; i < list->count(); ++i)
		titles << list->item(i)->text();
	EXPECT_EQ(titles, QStringList({"背景采集", "抠像细节", "安全区域", "添加背景", "高级"}));
	QStringList headings;
	// Headings are marked by a dynamic property, not by a name. They come back in the order of the
	// widget tree, so comparing them with the list's titles checks the order of the sections as
	// well as their text.
	for (QLabel *label : dialog->findChildren<QLabel *>())
		if (label->property("heading").toBool())
			headings << label->text();
	EXPECT_EQ(headings, titles);

	const struct {
		const char *key;
		const char *label;
		double min, max, step;
		// positions is the number of steps between the ends, (max - min) / step: softness has (0.5
		// - 0.001) / 0.001 = 499, edge_adjust has (1 - -1) / 0.01 = 200. A slider holds only
		// integers from 0, so each row maps its position back with min + position * step.
		int decimals, positions;
		const char *tooltip;
	} rows[] = {
		{"similarity", "颜色相似度", 0, 1, 0.001, 3, 1000, "提高可移除更多接近背景色的像素。"},
		{"softness", "过渡柔和度", 0.001, 0.5, 0.001, 3, 499, "控制前景与透明区域之间的过渡。"},
		{"low", "透明下限", 0, 0.999, 0.001, 3, 999, "调整透明区域的判定下限。"},
		{"high", "保留下限", 0.001, 1, 0.001, 3, 999, "调整完全保留前景的判定阈值。"},
		{"edge_adjust", "边缘收放", -1, 1, 0.01, 2, 200, "负值收缩边缘，正值扩张边缘。"},
		{"despill", "背景溢色抑制", 0, 2, 0.01, 2, 200, "减轻人物边缘受到的背景色污染。"},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.key);
		auto *spin = dialog->findChild<QDoubleSpinBox *>(row.key);
		ASSERT_TRUE(spin);
		EXPECT_EQ(spin->minimum(), row.min);
		EXPECT_EQ(spin->maximum(), row.max);
		EXPECT_EQ(spin->singleStep(), row.step);
		EXPECT_EQ(spin->decimals(), row.decimals);
		// With tracking off a spin box holds back valueChanged while digits are typed, so a
		// half-typed number never reaches the filter.
		EXPECT_FALSE(spin->keyboardTracking());
		EXPECT_EQ(spin->parentWidget()->toolTip().toStdString(), row.tooltip);
		QSlider *slider = sliderOf(spin);
		ASSERT_TRUE(slider);
		EXPECT_EQ(slider->minimum(), 0);
		EXPECT_EQ(slider->maximum(), row.positions);
		EXPECT_EQ(slider->accessibleName(), row.label);
		QLabel *label = rowLabel(spin->parentWidget());
		ASSERT_TRUE(label);
		EXPECT_EQ(label->text(), row.label);
		// Compared exactly, without a tolerance: filling the rows must not shift a value by
		// rounding.
		EXPECT_EQ(spin->value(), stored(filter, row.key)) << "the rows show the filter's values";
	}
	EXPECT_EQ(sliderOf(dialog->findChild<QDoubleSpinBox *>("edge_adjust"))->value(), 100) << "position 100 is 0.00";
	auto *desaturate = dialog->findChild<QCheckBox *>("desaturate");
	ASSERT_TRUE(desaturate);
	EXPECT_EQ(desaturate->text(), "启用");
	EXPECT_TRUE(desaturate->isChecked());
	auto *preview = dialog->findChild<QComboBox *>("preview");
	ASSERT_TRUE(preview);
	EXPECT_EQ(preview->count(), 3);
	EXPECT_EQ(preview->itemText(1), "透明蒙版");
	EXPECT_TRUE(dialog->findChild<QCheckBox *>("core_stability"));

	// A push button in a QDialog is auto-default unless told otherwise, and Enter would then press
	// it. In this dialog Enter also commits a typed number, so only the finishing button may react
	// to it.
	for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
		if (button->text() == "完成")
			EXPECT_TRUE(button->isDefault());
		else
			EXPECT_FALSE(button->autoDefault())
				<< button->text().toStdString() << ": Enter must not press it";
	}

	// The region editor beside the column, its pages in their sections; the
	// top bar's expand button drives the editor's.
	auto *editor = dialog->findChild<QWidget *>("regionEditor08");
	ASSERT_TRUE(editor);
	EXPECT_TRUE(editor->isVisible());
	for (QLabel *label : dialog->findChildren<QLabel *>())
		EXPECT_NE(label->text(), "安全区域暂不可用，请重新打开此来源设置。");
	auto *expand = dialog->findChild<QWidget *>("topBar15")->findChild<QPushButton *>();
	ASSERT_TRUE(expand);
	EXPECT_TRUE(expand->isEnabled());
}

// A one-second drag with a move every 5 ms: the filter hears at most one
// update per 33 ms, ends at the release position, and the scene collection is
// saved once, 350 ms after the release, never during the drag.
TEST_F(MattingDialog, DragUpdatesAtMostEvery33MsAndSavesOnceAfterRelease)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	auto *spin = dialog->findChild<QDoubleSpinBox *>("similarity");
	QSlider *slider = sliderOf(spin);
	// The drag below travels 90 pixels to the right from the handle, which a narrower slider would
	// not have room for.
	ASSERT_GT(slider->width(), 100);
	const int saves = fakefe::saveCount();
	const int updates = testenv::sourceUpdateCount(filter);

	Drag drag(slider);
	ASSERT_TRUE(slider->isSliderDown());
	const int startX = drag.at.x();
	QElapsedTimer clock;
	clock.start();
	for (int i = 1; i <= 200; ++i) {
		// Integer division spreads 90 pixels over 200 moves, so neighbouring moves often land on
		// the same pixel: i = 1 and 2 give 0, i = 3 gives 1, i = 200 gives 90.
		drag.moveTo(startX + (i * 90) / 200);
		// Waiting through qWait keeps the event loop running. The deferred updates depend on it,
		// and a plain sleep would hold them all back until the end.
		QTest::qWait(5);
	}
	const qint64 dragMs = clock.elapsed();
	const int duringDrag = testenv::sourceUpdateCount(filter) - updates;
	EXPECT_EQ(fakefe::saveCount(), saves) << "no save while the slider is held";
	drag.release();
	QElapsedTimer sinceRelease;
	sinceRelease.start();
	// Read before the event loop runs again, so the difference to duringDrag is what the release
	// itself applied.
	const int total = testenv::sourceUpdateCount(filter) - updates;

	std::printf("[ drag     ] %d updates in %lld ms of drag, %d with the release\n", duringDrag,
		    static_cast<long long>(dragMs), total);
	EXPECT_GE(duringDrag, 1);
	// The bound uses the measured time, since 200 waits of 5 ms take longer than a second on a
	// slow machine. For exactly 1000 ms it is 30 + 2 updates, the two extra covering both ends of
	// the drag.
	EXPECT_LE(duringDrag, int(dragMs / 33) + 2) << "at most one update per 33 ms";
	// The release adds no update when the last deferred one had already applied the final
	// position.
	EXPECT_LE(total, duringDrag + 1);
	// The row starts at 0, so position times step is the whole mapping. The product has to be
	// formed just as the panel forms it, because the next check compares doubles exactly.
	const double released = slider->value() * 0.001;
	EXPECT_EQ(stored(filter, "similarity"), released) << "the filter ends at the release position";
	// The spin box rounds to its three decimals, so it can differ from the stored product in the
	// last bits. Rounding here gives the same number.
	EXPECT_EQ(spin->value(), std::round(released * 1000) / 1000);

	EXPECT_EQ(fakefe::saveCount(), saves);
	QTRY_COMPARE_WITH_TIMEOUT(fakefe::saveCount(), saves + 1, 20000);
	// QTimer is coarse by default and may fire up to 5% early, which for 350 ms is 332.5 ms. The
	// bound sits just below that.
	EXPECT_GE(sinceRelease.elapsed(), 330) << "the save waits for 350 ms of quiet";
	// Longer than the save delay, so a second save still pending would show up here.
	QTest::qWait(500);
	EXPECT_EQ(fakefe::saveCount(), saves + 1) << "one save for the whole drag";
}

TEST_F(MattingDialog, EditsThatChangeNothingNeitherUpdateNorSave)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	const int saves = fakefe::saveCount();
	const int updates = testenv::sourceUpdateCount(filter);

	auto *preview = dialog->findChild<QComboBox *>("preview");
	// A combo box emits activated even when the user picks the current entry again, and the panel
	// has to notice that nothing changed.
	Q_EMIT preview->activated(0); // the entry already chosen
	// One value each of type double, bool, int and string, all equal to what the filter holds, so
	// the comparison is exercised for every type used here.
	dialog->patch([](obs_data_t *d) {
		obs_data_set_double(d, "similarity", 0.08);
		obs_data_set_bool(d, "desaturate", true);
		obs_data_set_int(d, "preview", 0);
		obs_data_set_string(d, "clean_plate_path", "");
	});
	auto *switch14 = dialog->findChild<QCheckBox *>("matting13_enabled");
	// Off and on again: the filter ends where it began, yet both steps are real changes.
	switch14->click();
	switch14->click();
	// The baseline was taken before the combo box and the patch, so exactly two also proves that
	// those added no update.
	EXPECT_EQ(testenv::sourceUpdateCount(filter) - updates, 2) << "each toggle changes the value";
	const int afterToggles = testenv::sourceUpdateCount(filter);
	dialog->patch([](obs_data_t *d) { obs_data_set_bool(d, "matting13_enabled", true); });
	EXPECT_EQ(testenv::sourceUpdateCount(filter), afterToggles);

	// Writes a pending save now instead of after the delay. Both toggles fall into one pending
	// save, and a flush with nothing pending writes nothing, as the last lines check.
	dialog->flushSave();
	EXPECT_EQ(fakefe::saveCount(), saves + 1) << "the toggles' save; the identical edits add none";
	dialog->patch([](obs_data_t *d) { obs_data_set_double(d, "despill", 0.0); });
	dialog->flushSave();
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
}

TEST_F(MattingDialog, TypedValueIsAppliedExactlyOnEnterAndDroppedOnSectionChange)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	auto *spin = dialog->findChild<QDoubleSpinBox *>("edge_adjust");
	QLineEdit *edit = spin->findChild<QLineEdit *>();
	const int updates = testenv::sourceUpdateCount(filter);

	// Selecting the old text first makes the typed keys replace it. Otherwise they would be
	// inserted into it.
	edit->selectAll();
	QTest::keyClicks(spin, "0.57");
	EXPECT_EQ(testenv::sourceUpdateCount(filter), updates) << "nothing until Enter";
	QTest::keyClick(spin, Qt::Key_Return);
	EXPECT_EQ(stored(filter, "edge_adjust"), 0.57) << "the typed value, not the slider's 157 * 0.01 - 1";
	// Proves that the check above can tell the two apart: in doubles 157 * 0.01 - 1 is not the
	// nearest value to 0.57, so a value that had passed through the slider would fail it.
	EXPECT_NE(157 * 0.01 - 1.0, 0.57);
	// The slider still follows the typed number: (0.57 + 1) / 0.01 = 157.
	EXPECT_EQ(sliderOf(spin)->value(), 157);

	edit->selectAll();
	QTest::keyClicks(spin, "-0.3");
	dialog->findChild<QListWidget *>()->setCurrentRow(4); // another section abandons the typing
	EXPECT_EQ(edit->text(), "0.57");
	// Losing focus and pressing Enter are the two ways a spin box commits its text. After the
	// section change neither may bring back -0.3.
	spin->clearFocus();
	QTest::keyClick(spin, Qt::Key_Return);
	settle();
	EXPECT_EQ(stored(filter, "edge_adjust"), 0.57);
}

TEST_F(MattingDialog, ReadBackFollowsOutsideChangesButSkipsTheRowInHand)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	auto *despill = dialog->findChild<QDoubleSpinBox *>("despill");
	auto *similarity = dialog->findChild<QDoubleSpinBox *>("similarity");

	store(filter, "despill", 1.25);
	QTRY_COMPARE_WITH_TIMEOUT(despill->value(), 1.25, 20000); // the 900 ms read-back
	EXPECT_EQ(sliderOf(despill)->value(), 125);

	QSlider *held = sliderOf(similarity);
	// The press alone puts the row in hand. No move is needed for the read-back to pass it over.
	Drag drag(held);
	store(filter, "similarity", 0.5);
	store(filter, "despill", 0.5);
	// Counted after both stores, so only an update caused by the read-back itself could raise it.
	const int updates = testenv::sourceUpdateCount(filter);
	// Called directly so that the test need not wait for the timer. The despill row changing shows
	// that the read-back ran, which gives the untouched similarity row its meaning.
	dialog->syncRows();
	EXPECT_EQ(despill->value(), 0.5);
	EXPECT_NE(similarity->value(), 0.5) << "the held row is left alone";
	EXPECT_EQ(testenv::sourceUpdateCount(filter), updates) << "a read-back never edits";
	drag.release();
}

TEST_F(MattingDialog, TitleSwitchShowsOnWithoutAUserValueAndPatchesTheKey)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	auto *toggle = dialog->findChild<QWidget *>("topBar15")->findChild<QCheckBox *>("matting13_enabled");
	ASSERT_TRUE(toggle);
	EXPECT_EQ(toggle->accessibleName(), "抠像开关");
	EXPECT_TRUE(toggle->isChecked());
	EXPECT_EQ(toggle->toolTip(), "抠像开启");

	toggle->click();
	r417::DataRef settings(obs_source_get_settings(filter));
	// A user value is one that was set explicitly, unlike a default. The switch was on without
	// one, and the click must store an explicit false.
	EXPECT_TRUE(obs_data_has_user_value(settings.get(), "matting13_enabled"));
	EXPECT_FALSE(obs_data_get_bool(settings.get(), "matting13_enabled"));
	EXPECT_EQ(toggle->toolTip(), "抠像关闭");

	r417::DataRef on(obs_data_create());
	obs_data_set_bool(on.get(), "matting13_enabled", true);
	obs_source_update(filter, on.get());
	// The update above went around the dialog, so the switch keeps its old state until the rows
	// are read back.
	dialog->syncRows();
	EXPECT_TRUE(toggle->isChecked());
}

// The first opening lays out afresh whatever is stored; later ones restore
// geometry, splitter and scroll offset.
TEST_F(MattingDialog, FirstOpeningLaysOutAfreshLaterOnesRestore)
{
	obs_source_t *filter = makeFilter("抠像 A");
	{
		// A real splitter supplies a state that restoreState would accept. Its first pane of 700
		// is far from the fresh layout's 390, so restoring it by mistake could not go unnoticed.
		QSplitter other;
		other.addWidget(new QWidget);
		other.addWidget(new QWidget);
		other.resize(1184, 600);
		other.setSizes({700, 484});
		QSettings store;
		store.setValue("orv08/settings/抠像 A/splitter", other.saveState());
		store.setValue("orv08/settings/抠像 A/offset", 200);
	}
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	auto *splitter = dialog->findChild<QSplitter *>();
	auto *area = dialog->findChild<QScrollArea *>();
	auto *list = dialog->findChild<QListWidget *>();
	settle();
	EXPECT_EQ(splitter->sizes().value(0), 390) << "a stored splitter state is ignored the first time";
	// This flag is what tells later openings that the filter had its fresh layout and that stored
	// state may be used.
	EXPECT_TRUE(QSettings().value("orv08/settings/抠像 A/graphite15").toBool());
	EXPECT_EQ(list->currentRow(), 1) << "the Details section is brought to the top";
	const int detailsTop = area->verticalScrollBar()->value();
	EXPECT_NE(detailsTop, 200) << "the stored offset is ignored the first time";

	// Size, split and offset are all moved away from the fresh layout, so the second opening can
	// only match them by restoring.
	dialog->resize(1100, 700);
	splitter->setSizes({480, 600});
	area->verticalScrollBar()->setValue(detailsTop + 150);
	// The raw pointer dangles once the dialog is deleted. The QPointer turns null instead and can
	// still be asked.
	QPointer<SettingsPanel> first(dialog);
	dialog->close();
	settle();
	EXPECT_FALSE(first) << "closing deletes the dialog";

	dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	settle();
	EXPECT_EQ(dialog->size(), QSize(1100, 700));
	EXPECT_EQ(dialog->findChild<QSplitter *>()->sizes().value(0), 480);
	EXPECT_EQ(dialog->findChild<QScrollArea *>()->verticalScrollBar()->value(), detailsTop + 150);
}

TEST_F(MattingDialog, BackgroundRowAsksTheEditorAndExpandTogglesTheColumn)
{
	FakeRegionEditor editor;
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	ASSERT_TRUE(editor.lastEditor);
	EXPECT_EQ(editor.lastEditor->parentWidget(), dialog->findChild<QSplitter *>());
	EXPECT_TRUE(dialog->findChild<QWidget *>("fakeCapturePage")) << "the editor's pages sit in their sections";

	auto *list = dialog->findChild<QListWidget *>();
	Q_EMIT list->itemClicked(list->item(1));
	EXPECT_EQ(editor.count("background"), 0);
	// Only the row for adding a background asks the editor to act, while the row before it merely
	// shows its section. A mouse click and a keyboard activation each count once.
	Q_EMIT list->itemClicked(list->item(3));
	Q_EMIT list->itemActivated(list->item(3));
	EXPECT_EQ(editor.count("background"), 2);

	auto *expand = dialog->findChild<QWidget *>("topBar15")->findChild<QPushButton *>();
	auto *own = editor.lastEditor->findChild<QPushButton *>("expandPreview09");
	auto *area = dialog->findChild<QScrollArea *>();
	ASSERT_TRUE(expand->isEnabled());
	// Collapsed with the top bar's button and brought back with the editor's own, which works only
	// if both share one state.
	expand->click();
	EXPECT_FALSE(area->isVisible());
	EXPECT_FALSE(dialog->findChild<QWidget *>("side08")->isVisible());
	EXPECT_EQ(own->toolTip(), "恢复控制区");
	own->click();
	EXPECT_TRUE(area->isVisible());
	EXPECT_TRUE(dialog->findChild<QWidget *>("side08")->isVisible());
	EXPECT_EQ(own->toolTip(), "扩大预览");
}

TEST_F(MattingDialog, ResetAsksFirstAndRestoresEveryRow)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	store(filter, "similarity", 0.7);
	r417::DataRef plate(obs_data_create());
	obs_data_set_string(plate.get(), "clean_plate_path", "/nowhere/plate.png");
	obs_data_set_int(plate.get(), "preview", 2);
	obs_source_update(filter, plate.get());
	// libobs merges an update into the live settings on the calling thread
	// and reads them on the graphics thread at its next tick: the reset's
	// merge must not overlap the read of the update above.
	testenv::waitTicks(2);
	// Brings the changed values into the rows first. Without it they might still show the
	// defaults, and the checks after the reset would prove nothing.
	dialog->syncRows();
	QPushButton *reset = nullptr;
	for (QPushButton *button : dialog->findChildren<QPushButton *>())
		if (button->text() == "恢复抠像默认值…")
			reset = button;
	ASSERT_TRUE(reset);

	answerNextQuestion(QMessageBox::No);
	reset->click();
	// Answering No must leave the changed value alone. The same button is then pressed again for
	// the Yes branch.
	EXPECT_EQ(stored(filter, "similarity"), 0.7);

	answerNextQuestion(QMessageBox::Yes);
	reset->click();
	r417::DataRef settings(obs_source_get_settings(filter));
	EXPECT_EQ(obs_data_get_double(settings.get(), "similarity"), 0.08);
	EXPECT_STREQ(obs_data_get_string(settings.get(), "clean_plate_path"), "");
	EXPECT_EQ(dialog->findChild<QDoubleSpinBox *>("similarity")->value(), 0.08) << "rows re-read at once";
	EXPECT_EQ(dialog->findChild<QComboBox *>("preview")->currentIndex(), 0);
}
