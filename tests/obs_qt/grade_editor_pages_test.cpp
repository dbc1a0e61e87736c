// The grade editor's basic and HSL pages on the real matting filter in headless
// libobs: the parameter rows and their slider scale, drags through the mouse,
// the quick presets, the reset of the current object, the HSL swatches and the
// two surfaces (window and workspace page) with their screenshots.
#include "core/filter/matting_filter.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "grade_tools/warper_tool.h"
#include "tests/obs_qt/grade_editor_support.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

namespace {

using namespace gradetest;

// Sends a left-button mouse event to w at p (buttons held as given).
void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons held)
{
	// sendEvent delivers the event before it returns, so a test can check the slider's state on
	// the next line without running the event loop. The held argument is the button state after
	// the event, which is why releases pass NoButton while presses and moves pass LeftButton.
	const QPointF local(p);
	QMouseEvent event(type, local, QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
	QApplication::sendEvent(w, &event);
}

using testinput::handleCentre;

// Saves a grab of w under the folder named by R417_SCREENS (when set).
void keepScreenshot(QWidget *w, const char *name)
{
	// With the variable unset nothing is grabbed or written, so the tests run the same with or
	// without screenshots. Otherwise the folder is created first, because saving an image does not
	// create missing directories.
	const QByteArray dir = qgetenv("R417_SCREENS");
	if (dir.isEmpty())
		return;
	QDir().mkpath(QString::fromLocal8Bit(dir));
	w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + QString::fromUtf8(name));
}

// Fixture for the tests that need a laid-out window or count history steps. Tests that use no
// widget geometry call makeEditor directly and leave the editor hidden, which is why they ask
// isVisibleTo instead of isVisible.
class GradePagesTest : public EditorFixture {
protected:
	// The window shown on the basic page, with its rows laid out.
	GradeEditor *shownEditor(obs_source_t *filter, int module = kGradeModuleBasic)
	{
		// The tab is chosen before the window is shown, so the first layout is already that of the
		// wanted page. Mouse tests depend on this, since they compute press points from the
		// slider's real width. The wait is an EXPECT because the ASSERT macros return without a
		// value and cannot stand in a function that returns a pointer.
		GradeEditor *editor = makeEditor(filter);
		editor->moduleTabs->setCurrentIndex(module);
		editor->show();
		EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
		settle();
		return editor;
	}

	// Counts the history entries of the current target, not of all targets. An untouched editor
	// already holds one entry, its starting state, so a single edit is seen as 2 and a drag still
	// running as 1.
	static int steps(GradeEditor *editor) { return int(editor->histories[editor->target].entries.size()); }
};

// ---- Parameter rows -----------------------------------------------------------------

TEST(ParamSliderScale, PositionsAndValues)
{
	// The slider runs from 0 to 2000 whatever the parameter's range: position = (value - min) /
	// (max - min) * 2000, rounded. For 1.17 in -5 to 5 that is 6.17 / 10 * 2000 = 1234; for 1 in
	// 0.25 to 2 it is 0.75 / 1.75 * 2000 = 857.14, stored as 857.
	struct Case {
		double min, max, value;
		int position;
	} cases[] = {
		{-100, 100, -100, 0}, {-100, 100, 100, 2000}, {-100, 100, 0, 1000}, {-5, 5, 1.17, 1234},
		{0.25, 2, 1, 857},    {-60, 60, 60, 2000},    {-60, 60, -60, 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(param_slider_position(c.value, c.min, c.max), c.position) << c.value;
		// The way back is checked at the ends and the middle, where it is exact. Elsewhere
		// rounding loses something: position 857 in 0.25 to 2 gives 0.999875, not 1.
		if (c.position == 0 || c.position == 2000 || c.position == 1000) {
			EXPECT_DOUBLE_EQ(param_slider_value(c.position, c.min, c.max), c.value);
		}
	}
	// Half a step rounds away from zero; values beyond the range stay on the slider.
	EXPECT_EQ(param_slider_position(-5 + 0.0025, -5, 5), 1);
	// Unclamped, 9 in -5 to 5 would land on 2800 and -9 on -800. NaN needs its own rule because
	// converting it to an integer is undefined in C++; it goes to the low end.
	EXPECT_EQ(param_slider_position(9, -5, 5), 2000);
	EXPECT_EQ(param_slider_position(-9, -5, 5), 0);
	EXPECT_EQ(param_slider_position(std::nan(""), -5, 5), 0);
}

// A slider step (key or wheel) is one committed edit that stores the number box's
// rounded value, in the record and in the source's settings.
TEST_F(GradePagesTest, SliderStepsStoreTheNumberBoxValue)
{
	// The position alone does not decide what is stored, the box's decimals do. Gain at 1143 on
	// the 0.25 to 2 scale is 1.250125 and is stored as 1.25; contrast at 1001 on -100 to 100 is
	// 0.1.
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	struct Case {
		int index, position;
		double stored;
		const char *key;
	} cases[] = {
		{0, 0, -100, "grade08_temperature"}, {0, 2000, 100, "grade08_temperature"},
		{2, 1234, 1.17, "grade08_exposure"}, {2, 2000, 5, "grade08_exposure"},
		{3, 1001, 0.1, "grade08_contrast"},  {5, 1143, 1.25, "gain"},
		{6, 1999, 2.0, "saturation"},        {8, 1, -100, "grade08_sat0"},
		{7, 1013, 1, "grade08_hue0"},        {9, 1987, 99, "grade08_lum0"},
	};
	for (const Case &c : cases) {
		// Read anew in each turn because the history keeps growing over the table. Each position
		// differs from the one its slider already holds; setValue with an unchanged value emits no
		// signal and would add no step.
		const int before = steps(editor);
		editor->sliders[c.index]->setValue(c.position);
		EXPECT_FALSE(editor->editing);
		EXPECT_DOUBLE_EQ(editor->valueBoxes[c.index]->value(), c.stored) << c.key;
		// The record holds floats while the settings hold doubles, so 1.17 may come back off by a
		// few hundred-millionths. The box itself is compared as a double.
		EXPECT_NEAR(number(filter, c.key), c.stored, 1e-6) << c.key;
		EXPECT_EQ(steps(editor), before + 1) << c.key;
	}
	// Exposure: every position stores exactly the box's two-decimal value.
	for (int position : {1, 3, 999, 1001, 1999}) {
		// One slider step of exposure is 10 / 2000 = 0.005, so these odd positions fall halfway
		// between two hundredths: position 1 is -4.995 and 1001 is 0.005. The record must take the
		// value the box settled on, not the raw slider value.
		editor->sliders[2]->setValue(position);
		const double box = editor->valueBoxes[2]->value();
		EXPECT_DOUBLE_EQ(box, std::round(box * 100.0) / 100.0);
		EXPECT_EQ(editor->params.exposure, float(box)) << position;
	}
	// The HSL rows store whole numbers whatever the position.
	editor->sliders[7]->setValue(1017);
	// A value equal to its own rounding has no fraction, so this holds without fixing which whole
	// number the position gives.
	EXPECT_EQ(editor->params.hue[0], std::round(editor->params.hue[0]));
}

TEST_F(GradePagesTest, NumberBoxEntryMovesItsSliderAndCommits)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	// The opposite direction of the slider test: 50 in -100 to 100 is 150 / 200 * 2000 = 1500.
	// Moving the slider to follow must not count as a second edit, hence two entries and not
	// three.
	editor->valueBoxes[0]->setValue(50.0);
	EXPECT_EQ(editor->sliders[0]->value(), 1500);
	EXPECT_EQ(number(filter, "grade08_temperature"), 50.0);
	EXPECT_EQ(steps(editor), 2);
	EXPECT_FALSE(editor->editing);
}

TEST_F(GradePagesTest, SetBasicParamIgnoresIndexesOutsideTheRows)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	// The copy is compared byte by byte, so a write to any field of the record is noticed without
	// naming the fields. Valid rows are 0 to 9, which makes 10 the first index past the end.
	const grade08_params before = editor->params;
	for (int index : {-1, 10, 1000}) {
		editor->setBasicParam(index, 7.0);
		EXPECT_EQ(std::memcmp(&before, &editor->params, sizeof before), 0) << index;
		// These two live in the editor beside the record, so the byte comparison does not cover
		// them. The record has a saturation field of its own, stored under a different key.
		EXPECT_EQ(editor->gain, 1.0);
		EXPECT_EQ(editor->saturation, 1.0);
		EXPECT_EQ(editor->changedBits, 0u);
	}
}

// A mouse drag is one edit, written while it runs and committed at the release.
TEST_F(GradePagesTest, MouseDragIsOneStepCommittedAtTheRelease)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = shownEditor(filter);
	ParamSlider *slider = editor->sliders[0];
	// The press point is taken from the handle's position before the drag. If the press missed the
	// handle, the moves below would not be a drag of it, so isSliderDown is asserted before going
	// on.
	const QPoint centre = handleCentre(slider);
	mouse(slider, QEvent::MouseButtonPress, centre, Qt::LeftButton);
	ASSERT_TRUE(slider->isSliderDown());
	EXPECT_TRUE(editor->editing);
	mouse(slider, QEvent::MouseMove, centre + QPoint(slider->width() / 5, 0), Qt::LeftButton);
	mouse(slider, QEvent::MouseMove, centre + QPoint(slider->width() / 4, 0), Qt::LeftButton);
	// Remembered after the last move; the release happens at the same point, so the committed
	// value must equal this one. It is compared as a float because that is the record's precision.
	const float dragged = editor->params.temperature;
	EXPECT_GT(dragged, 0.0f);
	EXPECT_EQ(steps(editor), 1) << "no step while the drag runs";
	mouse(slider, QEvent::MouseButtonRelease, centre + QPoint(slider->width() / 4, 0), Qt::NoButton);
	EXPECT_FALSE(editor->editing);
	EXPECT_FLOAT_EQ(float(number(filter, "grade08_temperature")), dragged);
	EXPECT_EQ(steps(editor), 2);
}

// A mouse gesture on a slider is one step whichever button the style acts on
// and wherever it presses: a press that sets the handle starts the drag.
TEST_F(GradePagesTest, EveryMouseGestureOnASliderIsOneStep)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = shownEditor(filter);
	ParamSlider *slider = editor->sliders[0];
	struct Case {
		const char *name;
		Qt::MouseButton button;
		bool onHandle;
	} cases[] = {
		{"left on the handle", Qt::LeftButton, true},
		{"left on the groove", Qt::LeftButton, false},
		{"absolute-set button on the handle", Qt::NoButton, true},
		{"absolute-set button on the groove", Qt::NoButton, false},
	};
	// The lowest button but the left one with which the style sets the handle.
	const int others = slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons) & ~int(Qt::LeftButton);
	// A number ANDed with its negative keeps its lowest set bit. If the style names left and
	// middle, 1 | 4, removing left leaves 4 and the result is the middle button. If it names left
	// alone, the result is 0, which is NoButton.
	const auto absolute = Qt::MouseButton(others & -others);
	for (const Case &c : cases) {
		// NoButton in the table is a placeholder for the button found above. When the style has
		// none, the two cases that use it are skipped.
		const Qt::MouseButton button = c.button == Qt::NoButton ? absolute : c.button;
		if (button == Qt::NoButton)
			continue; // the style sets the handle with no other button
		const int before = steps(editor);
		const double start = editor->valueBoxes[0]->value();
		// The groove press is 4 pixels from the right end, far from the handle, which stands in
		// the middle at value 0. From there the drag has to go left, as there is no room to the
		// right; from the handle it goes right.
		const QPoint from = c.onHandle ? handleCentre(slider)
					       : QPoint(slider->width() - 4, slider->height() / 2);
		const QPoint to = from + QPoint((c.onHandle ? 1 : -1) * slider->width() / 8, 0);
		testinput::press(slider, from, button);
		testinput::move(slider, to, button);
		testinput::release(slider, to, button);
		settle();
		// What the press itself does depends on the style: it may jump the handle there, move it
		// by a page or just take hold of it. The test asks only that the value changed and that
		// press, move and release together made one step.
		EXPECT_FALSE(editor->editing) << c.name;
		EXPECT_NE(editor->valueBoxes[0]->value(), start) << c.name;
		EXPECT_EQ(steps(editor), before + 1) << c.name;
		EXPECT_FLOAT_EQ(float(number(filter, "grade08_temperature")), float(editor->valueBoxes[0]->value()))
			<< c.name;
		// Puts the handle back in the middle for the next case. This is an edit with its own step,
		// which does no harm because the step count is read again at the top of the loop.
		editor->valueBoxes[0]->setValue(0.0);
	}
}

// A drag stopped from outside goes back to its start, and the release that
// follows neither commits nor applies.
TEST_F(GradePagesTest, DragStoppedFromOutsideLeavesNoChange)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = shownEditor(filter);
	ParamSlider *slider = editor->sliders[0];
	const QPoint centre = handleCentre(slider);
	mouse(slider, QEvent::MouseButtonPress, centre, Qt::LeftButton);
	mouse(slider, QEvent::MouseMove, centre + QPoint(slider->width() / 4, 0), Qt::LeftButton);
	// Writes made during a drag are deferred. Flushing puts the dragged value into the filter's
	// settings now, so the checks after the stop prove that a value already written is taken back,
	// not merely that a waiting write was dropped.
	editor->deferredApply.flush();
	ASSERT_GT(number(filter, "grade08_temperature"), 0.0);

	editor->stopInteraction();
	EXPECT_FALSE(slider->isSliderDown());
	EXPECT_EQ(number(filter, "grade08_temperature"), 0.0);
	EXPECT_EQ(editor->valueBoxes[0]->value(), 0.0);
	EXPECT_EQ(slider->value(), 1000);
	// Taken after the stop, because restoring the start value may itself apply. From here on the
	// count must stand still although the mouse still moves and is then released.
	const int applies = editor->applyCount;
	mouse(slider, QEvent::MouseMove, centre + QPoint(slider->width() / 3, 0), Qt::LeftButton);
	mouse(slider, QEvent::MouseButtonRelease, centre + QPoint(slider->width() / 3, 0), Qt::NoButton);
	settle();
	EXPECT_EQ(editor->applyCount, applies);
	EXPECT_FALSE(editor->editing);
	EXPECT_EQ(steps(editor), 1);
	EXPECT_EQ(slider->value(), 1000);

	// The next press is an ordinary drag again.
	mouse(slider, QEvent::MouseButtonPress, centre, Qt::LeftButton);
	EXPECT_TRUE(editor->editing);
	mouse(slider, QEvent::MouseButtonRelease, centre, Qt::NoButton);
	EXPECT_FALSE(editor->editing);
}

TEST_F(GradePagesTest, ForegroundGroupAndTargetMarksFollowTheTarget)
{
	obs_source_t *filter = makeFilter("调色 A", R"({"background08_kind": 1})");
	GradeEditor *editor = makeEditor(filter);
	// The order ends on 0 so that the foreground group has to come back after being hidden, not
	// just stay as it was when the editor opened.
	for (int t : {1, 2, 0}) {
		editor->switchTarget(t);
		EXPECT_EQ(editor->basicExtra->isVisibleTo(editor->basicExtra->parentWidget()), t == 0) << t;
		for (int b = 0; b < 3; ++b)
			EXPECT_EQ(editor->targetButtons[b]->isChecked(), b == t) << t << " " << b;
	}
}

// ---- Quick presets and the reset of the current object ---------------------------------

TEST_F(GradePagesTest, QuickPresetsReplaceTheRecordInOneStep)
{
	// The settings mix values a preset replaces (temperature, a fixed band's hue) with values it
	// must leave alone (gain and the mask), so both sides of that border are checked after one
	// click.
	obs_source_t *filter =
		makeFilter("调色 A",
			   R"({"grade08_temperature": 30, "grade08_hue2": 20, "grade08_hsl_enabled": true, "gain": 1.5,
			"grade08_mask": {"enabled": true, "invert": true, "shapes": []}})");
	GradeEditor *editor = makeEditor(filter);
	auto *combo = editor->findChild<QComboBox *>(QStringLiteral("gradeQuickPreset"));
	auto *apply = editor->findChild<QPushButton *>(QStringLiteral("gradeApplyQuickPreset"));
	ASSERT_TRUE(combo && apply);
	ASSERT_EQ(combo->count(), 5);

	combo->setCurrentIndex(0);
	apply->click();
	EXPECT_EQ(number(filter, "grade08_temperature"), 0.0);
	EXPECT_EQ(number(filter, "grade08_hue2"), 0.0);
	EXPECT_EQ(number(filter, "gain"), 1.5) << "gain is not part of a preset";
	DataRef settings(obs_source_get_settings(filter));
	DataRef mask(obs_data_get_obj(settings.get(), "grade08_mask"));
	EXPECT_TRUE(obs_data_get_bool(mask.get(), "enabled") && obs_data_get_bool(mask.get(), "invert"))
		<< "nor is the mask";
	EXPECT_EQ(editor->valueBoxes[0]->value(), 0.0) << "the controls show the preset";
	EXPECT_EQ(steps(editor), 2);

	// The expected values come from a new record in each turn, while the editor applies each
	// preset on top of the one before. Agreement shows that the former preset's temperature and
	// saturation do not leak into the next.
	for (int preset = 1; preset < 5; ++preset) {
		grade08_params expected;
		grade08_params_apply_preset(&expected, preset);
		combo->setCurrentIndex(preset);
		apply->click();
		EXPECT_FLOAT_EQ(editor->params.temperature, expected.temperature) << preset;
		EXPECT_FLOAT_EQ(editor->params.saturation, expected.saturation) << preset;
		EXPECT_NEAR(number(filter, "grade08_saturation"), expected.saturation, 1e-4) << preset;
	}
	// Five presets were applied, 0 to 4, so five undos must land exactly on the opening state with
	// its temperature of 30. A preset that took two steps would leave the history short of it.
	editor->stepHistory(-1);
	editor->stepHistory(-1);
	editor->stepHistory(-1);
	editor->stepHistory(-1);
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_temperature"), 30.0) << "each preset was one step";
}

TEST_F(GradePagesTest, ResetCurrentObjectTouchesGainOnlyOnTheForeground)
{
	const char *json = R"({"background08_kind": 1, "grade08_exposure": 1, "gain": 1.5, "saturation": 0.5,
		"background_grade08": {"grade08_exposure": 2}})";
	// Target 0 keeps its values at the top level of the settings, target 1 in the sub-object named
	// here. Resetting target 1 must leave gain at 1.5 and saturation at 0.5.
	struct Case {
		int target;
		double gain, saturation;
		const char *sub;
	} cases[] = {{0, 1.0, 1.0, nullptr}, {1, 1.5, 0.5, "background_grade08"}};
	for (const Case &c : cases) {
		obs_source_t *filter = makeFilter("调色 A", json);
		GradeEditor *editor = makeEditor(filter);
		editor->switchTarget(c.target);
		auto *reset = editor->findChild<QPushButton *>(QStringLiteral("gradeResetObject"));
		ASSERT_TRUE(reset);
		reset->click();
		EXPECT_EQ(number(filter, "grade08_exposure", c.sub), 0.0) << c.target;
		EXPECT_EQ(number(filter, "gain"), c.gain) << c.target;
		EXPECT_EQ(number(filter, "saturation"), c.saturation) << c.target;
		EXPECT_EQ(steps(editor), 2) << c.target;
		// One undo has to bring back everything the reset changed. On the foreground this includes
		// gain, which sits outside the record; on the background gain never moved, so 1.5 is right
		// for both.
		editor->stepHistory(-1);
		EXPECT_EQ(number(filter, "grade08_exposure", c.sub), c.target == 0 ? 1.0 : 2.0);
		EXPECT_EQ(number(filter, "gain"), 1.5);
	}
}

// ---- HSL page -----------------------------------------------------------------------

// Three sampled bands at 0.05, 0.4 and 0.7 of a turn.
const char *kThreeSampled = R"({"grade08_hsl_enabled": true, "grade08_hsl_custom": [
	{"center": 0.05, "hue": 5, "sat": 10, "lum": 1},
	{"center": 0.4, "hue": 6, "sat": 20, "lum": 2},
	{"center": 0.7, "hue": 7, "sat": 30, "lum": 3}]})";

TEST_F(GradePagesTest, SwatchesShowTheBandsAndSelectWithoutAnEdit)
{
	obs_source_t *filter = makeFilter("调色 A", kThreeSampled);
	GradeEditor *editor = shownEditor(filter, kGradeModuleHsl);
	// Eight fixed bands come first and the sampled ones follow, so three samples make 11 and
	// swatch 9 is the second sample. The 16 swatches exist from the start and are shown or hidden
	// by the band count.
	ASSERT_EQ(grade08_hsl_band_count(&editor->params), 11);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(editor->swatches[i]->isVisible(), i < 11) << i;
	EXPECT_EQ(editor->swatches[9]->toolTip(), QStringLiteral("采样颜色 2 · 右击删除"));
	EXPECT_EQ(editor->swatches[2]->toolTip(), QStringLiteral("基础颜色 3"));
	EXPECT_TRUE(editor->hslExtra->isChecked());

	const int applies = editor->applyCount;
	// Selecting a band changes what the rows show and nothing else: no write to the filter and no
	// history step, otherwise looking through the bands would fill the undo list.
	editor->swatches[9]->click();
	EXPECT_EQ(editor->hslBand, 9);
	EXPECT_EQ(editor->applyCount, applies);
	EXPECT_EQ(steps(editor), 1);
	EXPECT_EQ(editor->valueBoxes[8]->value(), 20.0) << "the rows show the selected band";

	// The rows edit the selected band, here the second sampled one.
	editor->valueBoxes[9]->setValue(-40);
	DataRef settings(obs_source_get_settings(filter));
	// Swatch 9 maps to array item 9 - 8 = 1.
	r417::DataArrayRef custom(obs_data_get_array(settings.get(), "grade08_hsl_custom"));
	DataRef second(obs_data_array_item(custom.get(), 1));
	EXPECT_EQ(obs_data_get_double(second.get(), "lum"), -40.0);
	// The fixed band with the same small index must stay untouched; writing the sampled band's
	// value there would be the mix-up to expect from a wrong offset.
	EXPECT_EQ(number(filter, "grade08_lum1"), 0.0);

	// Painting: the selected swatch is filled with its colour, the others are black inside.
	const QImage selected = editor->swatches[9]->grab().toImage();
	const QImage other = editor->swatches[0]->grab().toImage();
	const QPoint inside(selected.width() / 2, selected.height() / 2);
	// A center of 0.4 of a turn is a hue of 144 degrees. Only the hue is compared, with 2 degrees
	// of slack, because the painted pixel has 8 bits per channel and does not give back the exact
	// angle.
	const QColor expect = QColor::fromHsvF(0.4f, 0.85f, 0.93f, 1.0f);
	EXPECT_LE(std::abs(QColor(selected.pixel(inside)).hue() - expect.hue()), 2);
	EXPECT_EQ(QColor(other.pixel(inside)), QColor(Qt::black));
	keepScreenshot(editor, "grade_editor_hsl.png");
}

TEST_F(GradePagesTest, DeletingASampledBandSelectsTheBandInItsPlace)
{
	// The selection stays at the removed index, or moves to the last band if that index is gone.
	// Of 11 bands, removing 9 leaves 9 selected, now the former 10; removing 10 selects 9.
	// Removing the single sample at 8 falls back to the fixed band 7.
	struct Case {
		const char *json;
		int removed, selectedAfter, countAfter;
	} cases[] = {
		{kThreeSampled, 9, 9, 10},
		{kThreeSampled, 10, 9, 10},
		{R"({"grade08_hsl_custom": [{"center": 0.3, "hue": 9}]})", 8, 7, 8},
	};
	for (const Case &c : cases) {
		obs_source_t *filter = makeFilter("调色 A", c.json);
		GradeEditor *editor = makeEditor(filter);
		// Starts on an unrelated band, so the result can only come from the removed index and not
		// from the earlier selection.
		editor->hslBand = 2;
		editor->removeHslBand(c.removed);
		EXPECT_EQ(editor->hslBand, c.selectedAfter) << c.removed;
		EXPECT_EQ(grade08_hsl_band_count(&editor->params), c.countAfter);
		DataRef settings(obs_source_get_settings(filter));
		r417::DataArrayRef custom(obs_data_get_array(settings.get(), "grade08_hsl_custom"));
		// The stored array holds just the sampled bands, so its length is the total less the eight
		// fixed ones: 10 bands leave 2 items.
		EXPECT_EQ(int(obs_data_array_count(custom.get())), c.countAfter - 8);
		EXPECT_EQ(steps(editor), 2);
		EXPECT_FALSE(editor->swatches[c.countAfter]->isVisibleTo(editor->swatches[0]->parentWidget()));
	}
	// Fixed bands cannot be deleted and have no menu.
	obs_source_t *filter = makeFilter("调色 B", kThreeSampled);
	// Index 3 lies below 8, so the call must change nothing. The menu policies are checked on both
	// sides of the border, with 8 as the first band that can be deleted.
	GradeEditor *editor = makeEditor(filter);
	editor->removeHslBand(3);
	EXPECT_EQ(grade08_hsl_band_count(&editor->params), 11);
	EXPECT_EQ(editor->swatches[3]->contextMenuPolicy(), Qt::DefaultContextMenu);
	EXPECT_EQ(editor->swatches[8]->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(GradePagesTest, SelectionBeyondAReloadedBandSetIsClamped)
{
	obs_source_t *filter = makeFilter("调色 A", kThreeSampled);
	GradeEditor *editor = makeEditor(filter);
	editor->swatches[10]->click();
	// obs_source_update merges into the present settings and keeps keys that are not given. The
	// bands are therefore cleared with an explicit empty array; an empty object would leave them
	// in place.
	DataRef none(obs_data_create_from_json(R"({"grade08_hsl_custom": []})"));
	obs_source_update(filter, none.get());
	editor->syncFromSource(true);
	EXPECT_EQ(editor->hslBand, 0) << "a reload selects the first band";
	// The reload has already set the selection to 0, so the clamp is tested by setting an index
	// past the end by hand. With eight bands left, 12 becomes 7.
	editor->hslBand = 12;
	editor->refreshHslSwatches();
	EXPECT_EQ(editor->hslBand, 7);
}

TEST_F(GradePagesTest, HslSwitchIsOneEditAndQuietDuringARefresh)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	// The test flips whatever state it finds, so it does not depend on the switch's default.
	const bool was = editor->hslExtra->isChecked();
	editor->hslExtra->setChecked(!was);
	DataRef settings(obs_source_get_settings(filter));
	EXPECT_EQ(obs_data_get_bool(settings.get(), "grade08_hsl_enabled"), !was);
	EXPECT_EQ(steps(editor), 2);

	// The busy flag marks control changes made by a refresh. While it is set the box may toggle,
	// but the settings keep the earlier value and no step is added; without this, showing a record
	// would write it back.
	editor->busy = true;
	editor->hslExtra->setChecked(was);
	editor->busy = false;
	settings = DataRef(obs_source_get_settings(filter));
	EXPECT_EQ(obs_data_get_bool(settings.get(), "grade08_hsl_enabled"), !was);
	EXPECT_EQ(steps(editor), 2);
}

// ---- Surfaces -----------------------------------------------------------------------

TEST_F(GradePagesTest, WindowShowsTheModulePagesInOrder)
{
	obs_source_t *filter = makeFilter("调色 A", R"({"grade08_temperature": 25, "gain": 1.25})");
	GradeEditor *editor = shownEditor(filter);
	ASSERT_EQ(editor->pageStack->count(), int(kGradeModuleCount));
	ASSERT_EQ(editor->moduleTabs->count(), int(kGradeModuleCount));
	// The stack holds scroll areas, and the real page is the widget inside. The cast is unchecked,
	// so each module's page has to stay wrapped in a QScrollArea.
	auto pageOf = [editor](int i) {
		return static_cast<QScrollArea *>(editor->pageStack->widget(i))->widget();
	};
	EXPECT_TRUE(pageOf(kGradeModuleBasic)->isAncestorOf(editor->sliders[0]));
	EXPECT_TRUE(pageOf(kGradeModuleBasic)->isAncestorOf(editor->basicExtra));
	EXPECT_TRUE(pageOf(kGradeModuleHsl)->isAncestorOf(editor->sliders[7]));
	EXPECT_TRUE(pageOf(kGradeModuleHsl)->isAncestorOf(editor->hslExtra));
	EXPECT_EQ(pageOf(kGradeModuleMask), editor->maskPanel);
	EXPECT_EQ(editor->valueBoxes[0]->value(), 25.0);
	// 25 in -100 to 100 is 125 / 200 * 2000 = 1250, so values loaded at opening reach the slider
	// as well as the box.
	EXPECT_EQ(editor->sliders[0]->value(), 1250);
	for (const char *name : {"gradeModule0Reset", "gradeModule0Save", "gradeModule0Import", "gradeModule1Reset",
				 "gradeResetObject", "gradeSaveFullPreset", "gradeLoadFullPreset"})
		EXPECT_TRUE(editor->findChild<QPushButton *>(QString::fromUtf8(name))) << name;
	ASSERT_TRUE(editor->zoomLabel);
	EXPECT_EQ(editor->zoomLabel->text(), QStringLiteral("适应"));
	keepScreenshot(editor, "grade_editor_window_basic.png");

	editor->moduleTabs->setCurrentIndex(kGradeModuleCurves);
	EXPECT_EQ(editor->pageStack->currentIndex(), int(kGradeModuleCurves));
	// Opening the curve page is what turns the request for samples on.
	EXPECT_TRUE(editor->wantSamples);
	editor->switchTarget(kGradeOverall);
	editor->moduleTabs->setCurrentIndex(kGradeModuleBasic);
	settle();
	keepScreenshot(editor, "grade_editor_window_overall.png");
}

// The curve page edits the editor's record: its switch is one step of the
// editor's history, and an undo of the editor shows again on the page.
TEST_F(GradePagesTest, CurvePageEditsAreStepsOfTheEditor)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = shownEditor(filter, kGradeModuleCurves);
	ASSERT_TRUE(editor->curvesTool);
	EXPECT_EQ(static_cast<QScrollArea *>(editor->pageStack->widget(kGradeModuleCurves))->widget(),
		  editor->curvesTool);
	// The warper tool may be absent, so its checks are conditional, while the curve tool is
	// required by the assertion above.
	if (editor->warperTool) {
		EXPECT_EQ(static_cast<QScrollArea *>(editor->pageStack->widget(kGradeModuleWarper))->widget(),
			  editor->warperTool);
	}
	auto *curves = editor->curvesTool->findChild<QCheckBox *>(QStringLiteral("curveEnabled08"));
	ASSERT_TRUE(curves);
	const bool was = curves->isChecked();
	curves->click();
	DataRef settings(obs_source_get_settings(filter));
	EXPECT_EQ(obs_data_get_bool(settings.get(), "grade08_curves_enabled"), !was);
	EXPECT_EQ(steps(editor), 2);
	EXPECT_FALSE(editor->editing);

	// The undo is made on the editor, not on the page, so the checkbox can return to its old state
	// only if the page is refreshed from the record.
	editor->stepHistory(-1);
	settings = DataRef(obs_source_get_settings(filter));
	EXPECT_EQ(obs_data_get_bool(settings.get(), "grade08_curves_enabled"), was);
	EXPECT_EQ(curves->isChecked(), was) << "the page re-reads the record after the undo";
	keepScreenshot(editor, "grade_editor_window_curves.png");
	editor->moduleTabs->setCurrentIndex(kGradeModuleWarper);
	settle();
	if (editor->warperTool) {
		// The colour field is built on a worker; the shot shows it in.
		auto *warper = static_cast<Warper *>(editor->warperTool);
		warper->buildPreviewImage();
		warper->waitForField();
	}
	keepScreenshot(editor, "grade_editor_window_warper.png");
}

// The workspace page: header, five pages and footer in the page widget, the
// module index from activation, and Esc of the workspace ending a drag.
TEST_F(GradePagesTest, WorkspacePageActivatesAndCancelsADrag)
{
	obs_source_t *filter = makeFilter("调色 A");
	QWidget page;
	page.setObjectName(QStringLiteral("workspaceModuleOwner08"));
	// The layout and the widgets parented to the page are deleted with it. The page itself is on
	// the stack and must not be given a parent that deletes it.
	auto *column = new QVBoxLayout(&page);
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, nullptr, &page);
	ASSERT_EQ(content.pages.size(), size_t(kGradeModuleCount));
	auto *editor = page.findChild<GradeEditor *>();
	ASSERT_TRUE(editor);
	EXPECT_TRUE(content.pages[kGradeModuleBasic]->isAncestorOf(editor->sliders[0]));
	EXPECT_TRUE(content.pages[kGradeModuleHsl]->isAncestorOf(editor->swatches[0]));
	EXPECT_TRUE(content.footer->isAncestorOf(editor->statusLabel));
	EXPECT_TRUE(content.footer->isAncestorOf(page.findChild<QPushButton *>(QStringLiteral("gradeLoadFullPreset"))));
	EXPECT_TRUE(content.header->isAncestorOf(editor->targetButtons[0]));

	// The test plays the host here and puts the returned parts together itself. Just the basic
	// page goes into the column and takes the spare height; the others are hidden so that they do
	// not lie over it.
	column->addWidget(content.header);
	column->addWidget(content.pages[kGradeModuleBasic], 1);
	for (size_t i = 1; i < content.pages.size(); ++i)
		content.pages[i]->hide();
	column->addWidget(content.footer);
	page.resize(460, 900);
	page.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
	content.activate(true, kGradeModuleBasic);
	settle();
	keepScreenshot(&page, "grade_editor_workspace_basic.png");

	ParamSlider *slider = editor->sliders[1];
	const QPoint centre = handleCentre(slider);
	mouse(slider, QEvent::MouseButtonPress, centre, Qt::LeftButton);
	mouse(slider, QEvent::MouseMove, centre + QPoint(slider->width() / 4, 0), Qt::LeftButton);
	// As in the window's test, the flush makes the dragged value reach the filter, so cancel has a
	// real write to take back.
	editor->deferredApply.flush();
	ASSERT_GT(number(filter, "grade08_tint"), 0.0);
	content.cancel();
	EXPECT_EQ(number(filter, "grade08_tint"), 0.0);
	// The release arrives after the cancel and must not commit: the history still holds its
	// opening entry alone.
	mouse(slider, QEvent::MouseButtonRelease, centre + QPoint(slider->width() / 4, 0), Qt::NoButton);
	EXPECT_EQ(editor->histories[0].entries.size(), 1);

	content.activate(true, kGradeModuleCurves);
	EXPECT_EQ(editor->currentModule(), int(kGradeModuleCurves));
	EXPECT_TRUE(editor->wantSamples);
	// Activation leaves the time of the last sample at -1000, so any clock that counts up from
	// zero is already at least 1000 past it.
	EXPECT_EQ(editor->lastSampleMs, -1000);
	// Called while the page and the editor inside it still exist; both go when the page leaves
	// scope.
	content.release();
}

} // namespace
