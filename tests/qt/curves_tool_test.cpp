// The curve page: its controls and their transactions, the canvas mapping and
// painting, and the canvas interaction (hits, drags, snap, eyedropper, histogram).
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/curves_tool.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_widgets.h"
#include "tests/support/qt_input.h"
#include "tests/support/tool_recorder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Each test starts with a fresh page, params and event recorder. rec lists the callbacks in the
// order the page made them, and take() is used both to check them and to drop those left from
// setup steps.
struct CurvesFixture : ToolPageFixture<Curves, createCurvesTool08> {
	void SetUp() override { open(true); }

	// The second size fixes the canvas, so tests can count in pixels. The plot comes out at 238 ×
	// 248 px, which makes 1 px about 0.0042 in x and 0.0040 in y.
	void open(bool withModuleAction) { showTool(QSize(900, 760), QSize(280, 290), withModuleAction); }

	QPushButton *button(const char *objectName) const
	{
		return page->findChild<QPushButton *>(QString::fromLatin1(objectName));
	}
	// Finds buttons by their visible label, taking the first match. It returns null if the label
	// is not found, and callers click the result directly, so a label changed in the page must be
	// changed here too.
	QPushButton *buttonWithText(const char *utf8) const
	{
		for (QPushButton *b : page->findChildren<QPushButton *>())
			if (b->text() == QString::fromUtf8(utf8))
				return b;
		return nullptr;
	}
	// Curve values to canvas pixels. Value y grows upwards while widget y grows downwards, so a
	// pointer offset of (0, -4) raises the value.
	QPointF at(float x, float y) const { return page->valueToPlot(x, y); }
	// Points are appended as given, without sorting, so list them by rising x. They must also fit
	// the fixed point array.
	void setCurve(grade08_curve &c, std::initializer_list<grade08_point> points)
	{
		// Clears the handles and point data of an earlier case as well, and sets count to 0, which
		// the loop below uses as its append index.
		std::memset(&c, 0, sizeof c);
		for (const grade08_point &p : points)
			c.point[c.count++] = p;
		// The curve was written behind the page's back, so the controls must be told to read it
		// again.
		page->sync();
	}
	QImage render() { return page->canvas->grab().toImage(); }
};

TEST_F(CurvesFixture, StrengthRowsFollowTheIntensityLink)
{
	// Rows are in percent. With the link on, 40 in one row becomes 0.4 in all four intensities,
	// within a single transaction.
	page->strengthRows[1].spin->setValue(40.0);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	for (float s : params->curve_intensity)
		EXPECT_FLOAT_EQ(s, 0.4f);

	page->intensityLinkBox->click();
	EXPECT_TRUE(rec.take().empty()) << "the link is view state only";
	// With the link off, index 2 alone goes to 0.7 and the other three keep the 0.4 from the
	// linked edit.
	page->strengthRows[2].spin->setValue(70.0);
	EXPECT_FLOAT_EQ(params->curve_intensity[0], 0.4f);
	EXPECT_FLOAT_EQ(params->curve_intensity[1], 0.4f);
	EXPECT_FLOAT_EQ(params->curve_intensity[2], 0.7f);
	EXPECT_FLOAT_EQ(params->curve_intensity[3], 0.4f);
}

TEST_F(CurvesFixture, SoftClipKeepsLowUnderHighAndTheRgbLinkCopiesTheShownChannel)
{
	page->rgbLinkBox->click(); // off
	ASSERT_EQ(params->soft_clip_link, 0);
	page->softChannelButtons[1]->click(); // G
	// Rows 0 and 2 are in 10-bit code values, so 400 is stored as 400/1023, about 0.391. High is
	// lowered first, while low is still 0, so that the 600 set next for low lies above it.
	page->softClipRows[2].spin->setValue(400.0);
	page->softClipRows[0].spin->setValue(600.0);
	const grade08_soft_clip &g = params->soft_clip[1];
	EXPECT_FLOAT_EQ(g.high, 400.0f / 1023.0f);
	EXPECT_FLOAT_EQ(g.low, g.high) << "低区 above 高区 stores low = high";
	// Both ends now sit at 0.391. 100/1023 is about 0.098, below low, so high stops at low instead
	// of pushing low down.
	page->softClipRows[2].spin->setValue(100.0);
	EXPECT_FLOAT_EQ(g.high, g.low) << "高区 below 低区 stores high = low";
	page->softClipRows[3].spin->setValue(25.0);
	EXPECT_FLOAT_EQ(params->soft_clip[0].low, 0.0f) << "R untouched while unlinked";
	EXPECT_FLOAT_EQ(params->soft_clip[2].high, 1.0f) << "B untouched while unlinked";

	// Drops the events of the spin box edits above, so the next check sees the link click alone.
	rec.take();
	page->rgbLinkBox->click(); // on: G over R and B
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	// The byte comparison covers the softness fields too, so a link that copied just low and high
	// would fail here.
	for (int c : {0, 2})
		EXPECT_EQ(std::memcmp(&params->soft_clip[c], &params->soft_clip[1], sizeof(grade08_soft_clip)), 0) << c;
	// With the link on again, an edit of the shown channel reaches all three: 10 percent becomes
	// 0.1.
	page->softClipRows[1].spin->setValue(10.0);
	for (const grade08_soft_clip &clip : params->soft_clip)
		EXPECT_FLOAT_EQ(clip.low_soft, 0.1f);
}

TEST_F(CurvesFixture, InputRangeStopsShortOfNeighboursOutsideTheHueModes)
{
	struct Case {
		int mode;
		double lo, hi;
	};
	// The selected anchor at 0.5 has neighbours at 0.3 and 0.7, and a gap of 0.005 is kept to
	// each, giving 0.305 to 0.695. Modes 1 and 3 work in degrees and offer the full circle
	// whatever the neighbours are.
	const Case cases[] = {{0, 0.305, 0.695}, {4, 0.305, 0.695}, {6, 0.305, 0.695}, {1, 0, 360}, {3, 0, 360}};
	for (const Case &c : cases) {
		page->modeButtons[c.mode]->click();
		// Fetched after the mode click, because which curve is current depends on the mode.
		grade08_curve &curve = page->currentCurve();
		setCurve(curve, {{0.0f, 0.5f}, {0.3f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.5f}});
		// Set after the mode click, which clears the selection, and followed by another sync,
		// since the spin box range depends on the selected anchor.
		page->selected = 2;
		page->sync();
		EXPECT_NEAR(page->inputSpin->minimum(), c.lo, 1e-6) << "mode " << c.mode;
		EXPECT_NEAR(page->inputSpin->maximum(), c.hi, 1e-6) << "mode " << c.mode;
		EXPECT_TRUE(page->inputSpin->isEnabled());
	}
	page->selected = -1;
	page->sync();
	EXPECT_FALSE(page->inputSpin->isEnabled());
}

TEST_F(CurvesFixture, ValueSpinBoxesMoveTheSelectedAnchorInTheModesUnits)
{
	struct Case {
		int mode;
		double input, output;
		float x, y;
	};
	// Hue rotation shows (y − 0.5)·360, modes 2..6 show 2·y.
	const Case cases[] = {
		{0, 0.4, 0.3, 0.4f, 0.3f},    {1, 90.0, 90.0, 0.25f, 0.75f}, {1, 90.0, -180.0, 0.25f, 0.0f},
		{2, 90.0, 1.5, 0.25f, 0.75f}, {5, 0.6, 0.5, 0.6f, 0.25f},
	};
	for (const Case &c : cases) {
		// In the hue modes the input is degrees, so 90 becomes x = 90/360 = 0.25. An output of 90
		// in mode 1 becomes y = 90/360 + 0.5 = 0.75, and 1.5 in mode 2 becomes y = 1.5/2 = 0.75.
		page->modeButtons[c.mode]->click();
		setCurve(page->currentCurve(), {{0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}});
		page->selected = 1;
		page->sync();
		rec.take();
		page->inputSpin->setValue(c.input);
		page->outputSpin->setValue(c.output);
		// Each box makes a transaction of its own. Every case uses values other than those shown
		// for x = 0.5 and y = 0.5, because a spin box set to the value it already holds signals
		// nothing.
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end", "begin", "changed", "end"})) << c.mode;
		// The anchor is looked up through the page's selection, and this check keeps a cleared
		// selection of -1 from being used as an index.
		ASSERT_GE(page->selected, 0) << c.mode;
		const grade08_point &p = page->currentCurve().point[page->selected];
		EXPECT_NEAR(p.x, c.x, 1e-5f) << "mode " << c.mode;
		EXPECT_NEAR(p.y, c.y, 1e-5f) << "mode " << c.mode;
	}
}

TEST_F(CurvesFixture, ModeSwitchDuringADragCommitsOnceAndClearsTheSelection)
{
	QWidget *canvas = page->canvas;
	// There is no anchor near this point, so the press itself inserts one and starts dragging,
	// without waiting for a move.
	testinput::press(canvas, at(0.5f, 0.8f));
	ASSERT_TRUE(page->dragging);
	testinput::move(canvas, at(0.5f, 0.85f));
	page->modeButtons[1]->click();
	// The first changed is the insertion and the second the move. The mode click adds just the
	// end, which keeps the edit instead of undoing it.
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "end"}));
	EXPECT_EQ(page->mode, 1);
	EXPECT_EQ(page->selected, -1);
	EXPECT_FALSE(page->dragging);
	EXPECT_EQ(params->curve[0].count, 3) << "the inserted anchor stays";
	// The button comes up after the drag has already ended, and this late release must not send a
	// second end.
	testinput::release(canvas, at(0.5f, 0.85f));
	EXPECT_TRUE(rec.take().empty());
	EXPECT_FALSE(page->inspector->isVisible()) << "strengths and soft clip only in mode 0";
}

// A value box turned (as the wheel does over it) or an eyedropper pick while an
// anchor is dragged ends the drag first: each is an edit of its own, and the
// rest of the gesture reports nothing outside an edit.
TEST_F(CurvesFixture, OtherChangesDuringADragEndItFirst)
{
	const float orange[3] = {0.8f, 0.5f, 0.2f};
	struct Case {
		const char *name;
		std::function<void()> change;
	};
	const Case cases[] = {
		{"value box",
		 [this] {
			 page->softClipRows[3].spin->setValue(5.0);
		 }},
		{"eyedropper",
		 [&] {
			 EXPECT_TRUE(pickCurvesColor08(page, orange));
		 }},
	};
	for (const Case &c : cases) {
		// Resetting the params does not inform the page, so its own reset follows. Both are needed
		// for each case to start from the same curve and an idle canvas.
		grade08_params_reset(params.get());
		resetCurvesTool08(page);
		rec.take();
		testinput::press(page->canvas, at(0.5f, 0.8f));
		testinput::move(page->canvas, at(0.5f, 0.85f));
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed"})) << c.name;
		c.change();
		// The leading end closes the drag, and the other three events are the new edit. Any other
		// order would nest one transaction inside the other.
		EXPECT_EQ(rec.take(), (Events{"end", "begin", "changed", "end"})) << c.name;
		EXPECT_FALSE(page->dragging) << c.name;
		// The button still counts as held here, so the move looks like more of the same drag. It
		// must neither report nor pull the anchor down to 0.3.
		testinput::move(page->canvas, at(0.5f, 0.3f));
		testinput::release(page->canvas, at(0.5f, 0.3f));
		EXPECT_TRUE(rec.take().empty()) << c.name;
		const grade08_curve &curve = params->curve[0];
		// Searched by x instead of by index, because the eyedropper case adds anchors of its own
		// and can shift the dragged one along the array.
		const grade08_point *dragged =
			std::find_if(curve.point, curve.point + curve.count,
				     [](const grade08_point &p) { return std::fabs(p.x - 0.5f) < 0.002f; });
		ASSERT_NE(dragged, curve.point + curve.count) << c.name;
		EXPECT_NEAR(dragged->y, 0.85f, 0.01f) << c.name << ": the drag's end stays";
	}
}

TEST_F(CurvesFixture, ModuleButtonsGoToTheEditorAndAResetThereTakesEffect)
{
	// The handler resets the page on every action, so the first button already checks that a reset
	// is accepted from inside this callback.
	rec.onModuleAction = [this](int, int) {
		resetCurvesTool08(page);
	};
	// A marker: a reset that takes effect clears the bin to 0, and an ignored one leaves the 5.
	// This tells the two apart without changing any params.
	page->histogram[7] = 5;
	button("gradeModule2Reset")->click();
	button("gradeModule2Save")->click();
	button("gradeModule2Import")->click();
	page->pickButton->click();
	EXPECT_EQ(rec.take(), (Events{"action2,0", "action2,1", "action2,2", "pick2"}));
	EXPECT_FALSE(page->pickButton->isChecked()) << "only the editor checks the eyedropper";
	EXPECT_EQ(page->histogram[7], 0u) << "a reset from moduleAction re-bases the page";

	// From inside changed the same reset is ignored.
	rec.onModuleAction = nullptr;
	// changed arrives between begin and end, with the edit still open. A reset accepted there
	// would pull the page's state from under the running edit.
	rec.onChanged = [this] {
		resetCurvesTool08(page);
	};
	// The marker is set again, since the accepted reset above cleared it.
	page->histogram[7] = 5;
	page->strengthRows[0].spin->setValue(50.0);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_EQ(page->histogram[7], 5u);
}

TEST_F(CurvesFixture, WithoutAnActionHandlerResetIsLocalAndSaveDoesNothing)
{
	// Replaces the page from SetUp with one that has no module action handler, so the page has to
	// deal with the module buttons itself.
	open(false);
	// Every value below is moved off its default so that each reset shows what it touches. The
	// switch is turned off to prove that a reset does not turn it back on.
	params->curves_enabled = 0;
	params->curve[1].point[1].y = 0.5f;
	params->curve[2].point[1].y = 0.25f;
	params->curve_intensity[1] = 0.3f;
	params->soft_clip[0].high = 0.5f;
	// Comes last because setCurve also syncs the page, which picks up the direct writes above.
	setCurve(params->secondary[3], {{0.0f, 0.7f}, {1.0f, 0.7f}});

	// Chooses which curve and intensity the channel reset applies to. Index 1 is reset while index
	// 2 keeps its 0.25.
	page->channelButtons[1]->click();
	buttonWithText("重置当前通道")->click();
	EXPECT_FLOAT_EQ(params->curve[1].point[1].y, 1.0f);
	EXPECT_FLOAT_EQ(params->curve_intensity[1], 1.0f);
	EXPECT_FLOAT_EQ(params->curve[2].point[1].y, 0.25f) << "other channels stay";
	EXPECT_FLOAT_EQ(params->soft_clip[0].high, 0.5f) << "the soft clip stays";

	rec.take();
	button("gradeModule2Save")->click();
	button("gradeModule2Import")->click();
	EXPECT_TRUE(rec.take().empty());

	button("gradeModule2Reset")->click(); // mode 0: tone curves and soft clip
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FLOAT_EQ(params->curve[2].point[1].y, 1.0f);
	EXPECT_FLOAT_EQ(params->soft_clip[0].high, 1.0f);
	EXPECT_EQ(params->curves_enabled, 0);
	EXPECT_FLOAT_EQ(params->secondary[3].point[0].y, 0.7f) << "cross curves stay";

	// Cross curves are stored one place below their mode number, so mode 4 edits secondary[3]. Its
	// default is a flat line at 0.5 with two anchors, while the hue curve in secondary[0] starts
	// with none.
	page->modeButtons[4]->click(); // secondary[3] only
	button("gradeModule2Reset")->click();
	EXPECT_FLOAT_EQ(params->secondary[3].point[0].y, 0.5f);
	EXPECT_EQ(params->secondary[3].count, 2);
}

TEST_F(CurvesFixture, NarrowPageStacksTheInspectorUnderTheCanvas)
{
	page->resize(600, 760);
	// Runs the event loop briefly, so that the resize and the layout change it causes are done
	// before the checks.
	QTest::qWait(10);
	EXPECT_EQ(page->mainRow->direction(), QBoxLayout::TopToBottom);
	// The width cap has to go when stacked, or the inspector would stay 220 px wide under a wider
	// canvas. The wide layout puts the cap back.
	EXPECT_EQ(page->inspector->maximumWidth(), QWIDGETSIZE_MAX);
	page->resize(900, 760);
	QTest::qWait(10);
	EXPECT_EQ(page->mainRow->direction(), QBoxLayout::LeftToRight);
	EXPECT_EQ(page->inspector->maximumWidth(), 220);
}

TEST_F(CurvesFixture, PlotMappingOnTheMinimumCanvasClampsToTheUnitSquare)
{
	// The 280 × 290 canvas less margins of 28 px at the left and bottom and 14 px at the top and
	// right.
	EXPECT_EQ(page->plotRect(), QRectF(28, 14, 238, 248));
	EXPECT_EQ(at(0, 0), QPointF(28, 262));
	EXPECT_EQ(at(1, 1), QPointF(266, 14));
	struct Case {
		QPointF p;
		float x, y;
	};
	// The third point is the centre: (147 − 28)/238 = 0.5 and (262 − 138)/248 = 0.5. The others
	// lie in the margins or off the canvas, and each axis clamps by itself, so (20, 138) gives x =
	// 0 but keeps y = 0.5.
	const Case cases[] = {{{10, 300}, 0, 0}, {{300, 2}, 1, 1}, {{147, 138}, 0.5f, 0.5f}, {{20, 138}, 0, 0.5f}};
	for (const Case &c : cases) {
		const auto v = page->plotToValue(c.p);
		EXPECT_FLOAT_EQ(v.first, c.x) << c.p.x() << "," << c.p.y();
		EXPECT_FLOAT_EQ(v.second, c.y) << c.p.x() << "," << c.p.y();
	}
}

TEST_F(CurvesFixture, EmptyHistogramAndEmptyHueCurveDrawNothingExtra)
{
	const QImage plain = render();
	page->showHistogram = false;
	EXPECT_EQ(render(), plain) << "an all-zero histogram draws nothing";
	page->showHistogram = true;
	// The counter-check: one count in one bin must change the picture, otherwise the equality
	// above would prove nothing.
	page->histogram[0] = 1;
	EXPECT_NE(render(), plain);
	std::fill(std::begin(page->histogram), std::end(page->histogram), 0u);

	// An empty hue curve: stale point data is never drawn.
	page->modeButtons[1]->click();
	grade08_curve &hue = params->secondary[0];
	ASSERT_EQ(hue.count, 0);
	// Written beyond count on purpose. The point is moved between two renders, and the pictures
	// must match as long as count is 0.
	hue.point[0] = {0.25f, 0.9f};
	const QImage emptyA = render();
	hue.point[0] = {0.75f, 0.9f};
	EXPECT_EQ(render(), emptyA);
	// The same point counts now and must show, which proves that the comparison can see it.
	hue.count = 1;
	EXPECT_NE(render(), emptyA);
}

TEST_F(CurvesFixture, PressHitsAndDragThreshold)
{
	struct Case {
		const char *name;
		QPointF press;
		QPointF move; // relative to the press
		int selected;
		Events events;
	};
	// The anchors at 0.5 and 0.5625 are 0.0625 · 238, about 14.9 px, apart. The tie case presses
	// midway, about 7.4 px from each, so both are within reach.
	const QPointF first = at(0, 0);
	const Case cases[] = {
		{"5 px outside hits the end anchor", first - QPointF(5, 0), {0, 0}, 0, {}},
		{"9 px outside does nothing", QPointF(at(0, 0).x() - 9, at(0, 0.5f).y()), {0, 0}, -1, {}},
		{"3 px move opens no edit", at(0.5f, 0.5f), {3, 0}, 1, {}},
		{"4 px move drags", at(0.5f, 0.5f), {0, -4}, 1, {"begin", "changed", "end"}},
		{"tie picks the lower index", (at(0.5f, 0.5f) + at(0.5625f, 0.5f)) / 2, {0, 0}, 1, {}},
	};
	for (const Case &c : cases) {
		grade08_params_reset(params.get());
		resetCurvesTool08(page);
		setCurve(params->curve[0], {{0, 0}, {0.5f, 0.5f}, {0.5625f, 0.5f}, {1, 1}});
		// Taken after setCurve, so the comparison below covers what the press and move did and not
		// the setup.
		const grade08_params before = *params;
		rec.take();
		testinput::press(page->canvas, c.press);
		testinput::move(page->canvas, c.press + c.move);
		// Checked before the release: an anchor is selected by the press itself, even when the
		// pointer never moves far enough to drag.
		EXPECT_EQ(page->selected, c.selected) << c.name;
		testinput::release(page->canvas, c.press + c.move);
		EXPECT_EQ(rec.take(), c.events) << c.name;
		EXPECT_FALSE(page->dragging || page->pressPending) << c.name;
		// Cases without events must leave every byte of the params alone, so that nothing changes
		// without being reported.
		if (c.events.empty())
			EXPECT_EQ(std::memcmp(&before, params.get(), sizeof before), 0) << c.name;
		else
			EXPECT_NE(params->curve[0].point[1].y, 0.5f) << c.name;
	}
}

TEST_F(CurvesFixture, ToneAnchorsStopShortOfTheirNeighboursAndCrowdedInsertsAreRefused)
{
	struct Case {
		const char *name;
		float from;
		float to;
		float expected;
	};
	// Anchors at 0, 0.5, 1: a drag past a neighbour stops 0.005 before it.
	const Case cases[] = {
		{"middle past the last", 0.5f, 1.2f, 0.995f},
		{"middle past the first", 0.5f, -0.3f, 0.005f},
		{"first towards the middle", 0.0f, 0.8f, 0.495f},
	};
	for (const Case &c : cases) {
		setCurve(params->curve[0], {{0, 0}, {0.5f, 0.5f}, {1, 1}});
		rec.take();
		const int index = c.from == 0.0f ? 0 : 1;
		testinput::press(page->canvas, at(c.from, c.from));
		ASSERT_EQ(page->selected, index) << c.name;
		// Only x leaves the allowed range. y stays at the middle, so the case tests the stop
		// against the neighbours alone.
		const QPointF to(page->valueToPlot(c.to, 0.5f).x(), at(0.5f, 0.5f).y());
		testinput::move(page->canvas, to);
		testinput::release(page->canvas, to);
		EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << c.name;
		ASSERT_EQ(params->curve[0].count, 3) << c.name;
		EXPECT_NEAR(params->curve[0].point[index].x, c.expected, 1e-4f) << c.name;
		EXPECT_EQ(page->selected, index) << c.name;
	}

	// A click between two anchors 0.004 apart inserts nothing and selects nothing.
	setCurve(params->curve[0], {{0, 0}, {0.5f, 0.5f}, {0.504f, 0.5f}, {1, 1}});
	// Selected beforehand, so the final -1 shows that the refused click cleared the selection and
	// did not merely leave it empty.
	page->selected = 1;
	rec.take();
	const grade08_params before = *params;
	// At y = 0.9 the pointer is about 99 px above both anchors, so this is an attempt to insert
	// and not a hit. Neither side has the 0.005 gap that an anchor needs.
	const QPointF between = at(0.502f, 0.9f);
	testinput::press(page->canvas, between);
	testinput::release(page->canvas, between);
	// The edit is opened before the insert is tried, so a refusal still has to close it, but
	// without a changed.
	EXPECT_EQ(rec.take(), (Events{"begin", "end"}));
	EXPECT_EQ(std::memcmp(&before, params.get(), sizeof before), 0);
	EXPECT_EQ(page->selected, -1);
}

TEST_F(CurvesFixture, DraggingAHueAnchorAcrossAnotherKeepsItSelected)
{
	page->modeButtons[1]->click();
	setCurve(params->secondary[0], {{0.2f, 0.5f}, {0.4f, 0.5f}});
	testinput::press(page->canvas, at(0.2f, 0.5f));
	EXPECT_EQ(page->selected, 0);
	// Unlike tone anchors, hue anchors may pass each other. Moving 0.2 to 0.55 past 0.4 re-sorts
	// the array, so the selection must follow from index 0 to 1 or the drag would go on with the
	// wrong anchor.
	testinput::move(page->canvas, at(0.55f, 0.6f));
	testinput::release(page->canvas, at(0.55f, 0.6f));
	const grade08_curve &hue = params->secondary[0];
	ASSERT_EQ(hue.count, 2);
	EXPECT_FLOAT_EQ(hue.point[0].x, 0.4f) << "re-sorted";
	ASSERT_EQ(page->selected, 1) << "the dragged anchor stays selected";
	EXPECT_NEAR(hue.point[1].x, 0.55f, 1e-3f);
	EXPECT_NEAR(hue.point[1].y, 0.6f, 1e-2f);
}

TEST_F(CurvesFixture, BezierHandleOfTheSelectionTakesThePressOutHandleFirst)
{
	grade08_curve &tone = params->curve[0];
	grade08_curve_insert_point(&tone, 0.5f, 0.5f, false);
	grade08_curve_set_bezier(&tone, true, false);
	// Both handles lie 0.01, about 2.4 px, from the anchor, so a press on the anchor is within
	// reach of all three and the order of preference decides. activeHandle 1 is the out-handle,
	// and -1 means none.
	tone.in_handle[1] = {0.49f, 0.5f};
	tone.out_handle[1] = {0.51f, 0.5f};
	// Handles belong to the selected anchor, so it has to be selected before the press.
	page->selected = 1;
	page->sync();
	rec.take();

	testinput::press(page->canvas, at(0.5f, 0.5f));
	EXPECT_EQ(page->activeHandle, 1);
	EXPECT_EQ(page->selected, 1);
	testinput::move(page->canvas, at(0.6f, 0.7f));
	testinput::release(page->canvas, at(0.6f, 0.7f));
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FLOAT_EQ(tone.point[1].x, 0.5f) << "the anchor stays";
	EXPECT_FLOAT_EQ(tone.point[1].y, 0.5f);
	EXPECT_GT(tone.out_handle[1].y, 0.6f);

	// The first anchor's in-handle is never offered on a tone curve.
	page->selected = 0;
	// Placed about 34 px from its anchor, so the press below cannot be taken for a hit on the
	// anchor itself.
	tone.in_handle[0] = {0.1f, 0.1f};
	page->sync();
	testinput::press(page->canvas, at(0.1f, 0.1f));
	EXPECT_EQ(page->activeHandle, -1);
	testinput::release(page->canvas, at(0.1f, 0.1f));
}

TEST_F(CurvesFixture, CtrlClickSnapsOntoTheCurveWithinTwelvePixels)
{
	// The distance counts straight up or down: 13 px below the diagonal is only about 9 px from it
	// at right angles, yet the click is refused.
	testinput::press(page->canvas, at(0.5f, 0.5f) + QPointF(0, 13), Qt::LeftButton, Qt::ControlModifier);
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(params->curve[0].count, 2);

	testinput::press(page->canvas, at(0.5f, 0.5f) + QPointF(0, 11), Qt::LeftButton, Qt::ControlModifier);
	// A Ctrl click is a complete edit at the press, so no release is needed and no drag follows.
	// The status comes after the end.
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end", "status"}));
	EXPECT_EQ(rec.lastStatus, QString::fromUtf8("已贴合曲线建立锚点。"));
	ASSERT_EQ(params->curve[0].count, 3);
	EXPECT_FLOAT_EQ(params->curve[0].point[1].x, 0.5f);
	EXPECT_FLOAT_EQ(params->curve[0].point[1].y, 0.5f) << "on the curve, not at the pointer";
	EXPECT_EQ(page->selected, 1);

	page->selected = -1;
	// On an existing anchor a Ctrl click just selects. The end anchor has index 2 here because of
	// the anchor inserted above.
	testinput::press(page->canvas, at(1, 1), Qt::LeftButton, Qt::ControlModifier);
	EXPECT_EQ(rec.take(), (Events{"status"}));
	EXPECT_EQ(rec.lastStatus, QString::fromUtf8("已选择曲线锚点。"));
	EXPECT_EQ(page->selected, 2);
}

TEST_F(CurvesFixture, LostGrabOrEscRestoresTheCurveAsAtThePress)
{
	const grade08_params before = *params;
	testinput::press(page->canvas, at(0.4f, 0.7f));
	testinput::move(page->canvas, at(0.45f, 0.9f));
	ASSERT_EQ(params->curve[0].count, 3);
	QEvent ungrab(QEvent::UngrabMouse);
	QApplication::sendEvent(page->canvas, &ungrab);
	// Press and move give the first two changed. The third reports the restore, which comes before
	// the end, so the params are back to their old state when the edit closes.
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "changed", "end"}));
	EXPECT_EQ(std::memcmp(&before, params.get(), sizeof before), 0);
	EXPECT_FALSE(page->dragging);

	// The mouse taken away without an ungrab event (a popup, another grab):
	// the next move arrives without the button, or the next press with it.
	testinput::press(page->canvas, at(0.4f, 0.7f));
	testinput::move(page->canvas, at(0.45f, 0.9f));
	// A move without the button means that the release was lost, and it is handled like the
	// ungrab: restore, then end.
	testinput::move(page->canvas, at(0.5f, 0.9f), Qt::NoButton);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "changed", "end"}));
	EXPECT_EQ(std::memcmp(&before, params.get(), sizeof before), 0);
	testinput::move(page->canvas, at(0.6f, 0.2f), Qt::NoButton);
	EXPECT_TRUE(rec.take().empty()) << "the anchor no longer follows the pointer";

	testinput::press(page->canvas, at(0.4f, 0.7f));
	testinput::move(page->canvas, at(0.45f, 0.9f));
	testinput::press(page->canvas, at(0.9f, 0.1f));
	testinput::release(page->canvas, at(0.9f, 0.1f));
	// The new press first undoes the abandoned drag, with changed and end, and then opens its own
	// edit. The release adds just the end.
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "changed", "changed", "end", "begin", "changed", "end"}));
	EXPECT_EQ(params->curve[0].count, 3) << "only the second press's anchor remains";
	EXPECT_FLOAT_EQ(params->curve[0].point[1].x, page->plotToValue(at(0.9f, 0.1f)).first);
	grade08_params_reset(params.get());
	resetCurvesTool08(page);

	// Esc on a pending press of an anchor: nothing changes, no callback.
	testinput::press(page->canvas, at(1, 1));
	// A press on an existing anchor stays pending, with no edit open, until the pointer has moved
	// far enough. That is why Esc has nothing to restore or report.
	ASSERT_TRUE(page->pressPending);
	QTest::keyClick(page->canvas, Qt::Key_Escape);
	EXPECT_FALSE(page->pressPending);
	EXPECT_TRUE(rec.take().empty());
}

TEST_F(CurvesFixture, RightClickAndDeleteRemoveAnchorsTheCurveAllows)
{
	// The end anchors of a tone curve cannot be removed, so the count stays at 2.
	testinput::press(page->canvas, at(1, 1), Qt::RightButton);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"})) << "a refused removal still reports";
	EXPECT_EQ(params->curve[0].count, 2);
	EXPECT_EQ(page->selected, -1);

	page->modeButtons[1]->click();
	// A single anchor, so that deleting it takes the curve down to none, which a tone curve would
	// refuse.
	setCurve(params->secondary[0], {{0.3f, 0.6f}});
	page->selected = 0;
	page->canvas->setFocus();
	QTest::keyClick(page->canvas, Qt::Key_Delete);
	EXPECT_EQ(params->secondary[0].count, 0) << "a hue curve may become empty";
	EXPECT_EQ(page->selected, -1);
}

TEST_F(CurvesFixture, EyedropperPlacesOrReusesThreeAnchors)
{
	// Nearly black, so that the left anchor falls below zero: 0.02 − 0.083 = −0.063. The middle
	// one lands at 0.02 and the right one at about 0.103, so two new anchors join the two ends.
	const float grey[3] = {0.02f, 0.02f, 0.02f};
	float probed = 0;
	ASSERT_TRUE(grade08_probe(params.get(), grey, 0, 0, &probed));
	ASSERT_NEAR(probed, 0.02f, 1e-3f);

	EXPECT_TRUE(pickCurvesColor08(page, grey));
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	const grade08_curve &tone = params->curve[0];
	ASSERT_EQ(tone.count, 4) << "0 − 1/12 clamps to the end anchor at 0, which is reused";
	EXPECT_FLOAT_EQ(tone.point[0].x, 0.0f);
	EXPECT_FLOAT_EQ(tone.point[1].x, probed);
	EXPECT_FLOAT_EQ(tone.point[2].x, probed + 1.0f / 12.0f);
	EXPECT_FLOAT_EQ(tone.point[2].y, tone.point[2].x) << "anchors sit on the curve";
	EXPECT_EQ(page->selected, 1);
	EXPECT_TRUE(pickCurvesColor08(page, grey));
	EXPECT_EQ(tone.count, 4) << "picked again, the anchors are reused";

	// An empty hue curve: three anchors on the neutral line, 30° apart, the middle one selected.
	page->modeButtons[2]->click();
	const float orange[3] = {0.9f, 0.5f, 0.1f};
	EXPECT_TRUE(pickCurvesColor08(page, orange));
	const grade08_curve &hue = params->secondary[1];
	ASSERT_EQ(hue.count, 3);
	ASSERT_GE(page->selected, 0);
	float centre = 0;
	ASSERT_TRUE(grade08_probe(params.get(), orange, 2, 0, &centre));
	// The middle anchor is found through the selection, as its place in the sorted array depends
	// on the hue picked.
	EXPECT_FLOAT_EQ(hue.point[page->selected].x, centre);
	for (int i = 0; i < 3; ++i)
		EXPECT_FLOAT_EQ(hue.point[i].y, 0.5f);
}

TEST_F(CurvesFixture, HistogramBinsAndTheirLimits)
{
	const std::vector<ToolSample08> samples = {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
	page->setSamples(samples);
	// Full scale goes into the last bin, not one past it. The bin for 0.5 is not checked on its
	// own, since 0.5 · 255 = 127.5 could round either way.
	EXPECT_EQ(page->histogram[255], 2u);
	EXPECT_EQ(page->histogram[0], 1u);
	uint32_t total = 0;
	for (uint32_t bin : page->histogram)
		total += bin;
	// Four samples give four counts, so a sample is counted once and not once for each of its
	// three components.
	EXPECT_EQ(total, 4u);
	// New samples replace the old counts instead of adding to them, so an empty set clears the
	// histogram.
	page->setSamples({});
	EXPECT_EQ(page->histogram[255], 0u);
}

} // namespace
