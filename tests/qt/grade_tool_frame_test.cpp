// The tool frame: edit transactions around slider rows, Esc cancel, re-basing,
// frame sampling and the entry functions; and the small tool widgets.
#include "core/grade/engine/grade08_params.h"
#include "grade_tools/grade_tools.h"
#include "grade_tools/tool_base.h"
#include "grade_tools/tool_widgets.h"
#include "tests/support/qt_input.h"
#include "tests/support/tool_recorder.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A page with one row editing exposure over -2..2.
class FakeTool : public ToolBase {
public:
	// The virtual sync() call resolves to this class's own, since the object is already a FakeTool
	// in this body. It needs params filled in beforehand, because it reads exposure to place the
	// row.
	FakeTool(grade08_params *p, const GradeToolCallbacks08 &c) : ToolBase(p, c, nullptr)
	{
		auto *grid = new QGridLayout(this);
		row = number(grid, 0, QStringLiteral("Exposure"), -2.0, 2.0, 2,
			     [this](double v) { params->exposure = static_cast<float>(v); });
		sync();
		// Cleared so that the tests count only the syncs that come after construction.
		syncs = 0;
	}
	void sync() override
	{
		// The old flag is put back rather than set to false, so a sync nested in another one does
		// not end the outer one early. While the flag is set, applyEdit ignores edits, so showing
		// a value is not taken for changing it.
		const bool was = syncing;
		syncing = true;
		++syncs;
		row.setValue(params->exposure);
		syncing = was;
	}
	void setSamples(const std::vector<ToolSample08> &s) override
	{
		samples = s;
		++sampleCalls;
	}

	Number row;
	int syncs = 0;
	std::vector<ToolSample08> samples;
	int sampleCalls = 0;
};

struct FrameFixture : ::testing::Test {
	// Declared before the tool, as is the recorder, so the tool is destroyed first while the
	// parameters and callbacks it uses still exist.
	std::unique_ptr<grade08_params> params = std::make_unique<grade08_params>();
	ToolRecorder rec;
	std::unique_ptr<FakeTool> tool;

	void SetUp() override
	{
		// Must come before the tool is made, whose constructor already shows the exposure.
		grade08_params_reset(params.get());
		tool = std::make_unique<FakeTool>(params.get(), rec.callbacks());
		tool->resize(400, 60);
		tool->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get()));
	}

	// Worked out anew on every call, because the handle moves with the value; a stored point is
	// valid only until the next change.
	QPointF handleCentre() const
	{
		return QRectF(testinput::sliderPart(tool->row.slider, QStyle::SC_SliderHandle)).center();
	}
};

TEST_F(FrameFixture, SliderDragIsOneTransactionFromPressToRelease)
{
	QSlider *slider = tool->row.slider;
	const QPointF at = handleCentre();
	testinput::press(slider, at);
	// take() hands over the events so far and starts afresh, so each check sees just what happened
	// since the one before.
	EXPECT_EQ(rec.take(), (Events{"begin"}));
	testinput::move(slider, at + QPointF(40, 0));
	testinput::move(slider, at + QPointF(80, 0));
	EXPECT_EQ(rec.take(), (Events{"changed", "changed"}));
	EXPECT_GT(params->exposure, -2.0f);
	testinput::release(slider, at + QPointF(80, 0));
	EXPECT_EQ(rec.take(), (Events{"end"}));
	EXPECT_FALSE(tool->editing);
}

TEST_F(FrameFixture, KeyStepsAndConfirmedSpinValuesAreOneTransactionEach)
{
	tool->row.slider->setFocus();
	// A key step has no press and release to span, so two clicks must give two complete
	// transactions instead of one merged one.
	QTest::keyClick(tool->row.slider, Qt::Key_Right);
	QTest::keyClick(tool->row.slider, Qt::Key_Right);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end", "begin", "changed", "end"}));

	// The spin box's inner editor receives the typed text; the value counts as entered only once
	// Return confirms it.
	QLineEdit *edit = tool->row.spin->findChild<QLineEdit *>();
	ASSERT_NE(edit, nullptr);
	tool->row.spin->setFocus();
	edit->selectAll();
	QTest::keyClicks(edit, QStringLiteral("1.25"));
	EXPECT_TRUE(rec.take().empty()) << "typing alone changes nothing";
	QTest::keyClick(edit, Qt::Key_Return);
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_FLOAT_EQ(params->exposure, 1.25f);
}

TEST_F(FrameFixture, EveryKeyStepMovesTheSliderOnThoughTheValueIsStoredAsFloat)
{
	// Single steps of 1/10000 of the range, stored as float and shown again: a
	// step must never fall back to the position it came from.
	QSlider *slider = tool->row.slider;
	slider->setFocus();
	const int start = slider->value();
	float last = params->exposure;
	// The range of 4 makes one step 4 / 10000 = 0.0004, so 40 steps cover about 0.016. A float
	// that comes back slightly below its step would show up here as a repeated slider position.
	for (int i = 1; i <= 40; ++i) {
		QTest::keyClick(slider, Qt::Key_Right);
		ASSERT_EQ(slider->value(), start + i) << "step " << i;
		ASSERT_GT(params->exposure, last) << "step " << i;
		last = params->exposure;
	}
}

TEST_F(FrameFixture, EscDuringDragRestoresAndSwallowsTheRestOfTheGesture)
{
	QSlider *slider = tool->row.slider;
	const QPointF at = handleCentre();
	const float before = params->exposure;
	testinput::press(slider, at);
	testinput::move(slider, at + QPointF(100, 0));
	ASSERT_NE(params->exposure, before);
	// Discards the begin and changed of the drag, leaving only what Esc causes.
	rec.take();

	QTest::keyClick(slider, Qt::Key_Escape);
	// The restore is itself a change the host must hear of, so changed comes before the closing
	// end.
	EXPECT_EQ(rec.take(), (Events{"changed", "end"}));
	// An exact comparison: the very float from before the press must return, not one recomputed
	// from a slider position.
	EXPECT_EQ(params->exposure, before);
	const int position = slider->value();

	// The mouse button is still down after Esc. These leftovers must neither move the handle nor
	// open a new transaction.
	testinput::move(slider, at + QPointF(150, 0));
	testinput::release(slider, at + QPointF(150, 0));
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(slider->value(), position);
	EXPECT_EQ(params->exposure, before);

	// The next press works normally.
	testinput::press(slider, handleCentre());
	testinput::move(slider, handleCentre() + QPointF(60, 0));
	// handleCentre() is evaluated again after the move, so the release lands where the handle now
	// sits and adds no second changed.
	testinput::release(slider, handleCentre());
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	EXPECT_NE(params->exposure, before);
}

TEST_F(FrameFixture, EscWithoutTransactionAndIdleCancelDoNothing)
{
	tool->row.slider->setFocus();
	QTest::keyClick(tool->row.slider, Qt::Key_Escape);
	cancelToolInteraction08(tool.get());
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(tool->syncs, 0) << "an idle cancel does not refresh the page";
}

TEST_F(FrameFixture, ResetDropsTheOpenTransactionButNotFromInsideChanged)
{
	// Inside changed: ignored, the transaction closes normally.
	rec.onChanged = [this] {
		tool->reset();
	};
	// applyEdit runs begin, the lambda, changed and end in turn. Were the reset in the changed
	// hook to take effect, the transaction would be gone and its end would be missing.
	tool->applyEdit([this] { params->exposure = 0.5f; });
	EXPECT_EQ(rec.take(), (Events{"begin", "changed", "end"}));
	rec.onChanged = nullptr;

	// During an open transaction: dropped without endEdit; the next edit begins anew.
	tool->beginEdit();
	// Written straight to the parameters, so no changed is recorded for it.
	params->exposure = 1.0f;
	tool->reset();
	EXPECT_FALSE(tool->editing);
	// The reset takes the current values as the new base. A later revert therefore has 1.0 to go
	// back to, not the value from before beginEdit().
	EXPECT_EQ(tool->snapshot->exposure, 1.0f);
	tool->revertEdit();
	EXPECT_EQ(params->exposure, 1.0f) << "nothing left to revert";
	tool->applyEdit([this] { params->exposure = 0.25f; });
	// The first begin belongs to the dropped transaction and has no end; the other three come from
	// the applyEdit call.
	EXPECT_EQ(rec.take(), (Events{"begin", "begin", "changed", "end"}));
}

TEST_F(FrameFixture, ApplyEditIsIgnoredWhileSyncing)
{
	// Set by hand to imitate a refresh in progress.
	tool->syncing = true;
	bool ran = false;
	tool->applyEdit([&] { ran = true; });
	tool->syncing = false;
	EXPECT_FALSE(ran);
	EXPECT_TRUE(rec.take().empty());
}

TEST(ToolSampling, GridStepAlphaAndMalformedFrames)
{
	auto params = std::make_unique<grade08_params>();
	grade08_params_reset(params.get());
	ToolRecorder rec;
	FakeTool tool(params.get(), rec.callbacks());

	struct Case {
		uint32_t w, h;
		uint8_t alpha;
		int calls;
		size_t count;
	};
	// The counts agree with the smallest step that keeps the grid at 4096 points or fewer, with
	// partial cells rounded up. For 1920 × 1080, step 22 would give 88 × 50 = 4400, so 23 is used.
	// For 65 × 64, step 1 gives 4160, so 2 is used. The alpha limit lies between 8, which is
	// dropped, and 9, which counts.
	const Case cases[] = {
		{64, 64, 255, 1, 4096},     // step 1
		{1920, 1080, 255, 1, 3948}, // step 23: 84 × 47
		{64, 64, 8, 1, 0},          // nothing opaque: an empty list still arrives
		{65, 64, 9, 1, 33 * 32},    // step 2
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> frame(size_t(c.w) * c.h * 4, 0);
		for (size_t i = 0; i < frame.size(); i += 4) {
			frame[i] = 255;
			frame[i + 1] = 51;
			frame[i + 3] = c.alpha;
		}
		// Reset per case, so that one call for the empty result can be told from no call at all.
		tool.sampleCalls = 0;
		setToolSampleImage08(&tool, frame.data(), c.w, c.h, c.w * 4);
		EXPECT_EQ(tool.sampleCalls, c.calls) << c.w << "x" << c.h;
		EXPECT_EQ(tool.samples.size(), c.count) << c.w << "x" << c.h;
	}
	ASSERT_TRUE(tool.samples.size() > 0);
	// These samples are from the last case. Bytes are divided by 255, so 51 becomes 0.2, and the
	// low alpha of 9 does not darken the colour.
	EXPECT_FLOAT_EQ(tool.samples[0][0], 1.0f);
	EXPECT_FLOAT_EQ(tool.samples[0][1], 0.2f);
	EXPECT_FLOAT_EQ(tool.samples[0][2], 0.0f);

	// Rows follow the stride: a padded row's tail is never read as a pixel.
	std::vector<uint8_t> padded(2 * 12, 0);
	// One pixel per row takes 4 bytes of the 12-byte stride. Byte 3 is its alpha, while byte 11
	// would be the alpha of a third pixel if the tail were read.
	for (int y = 0; y < 2; ++y) {
		padded[y * 12 + 3] = 255;
		padded[y * 12 + 8 + 3] = 255; // padding bytes that look like an opaque pixel
	}
	setToolSampleImage08(&tool, padded.data(), 1, 2, 12);
	EXPECT_EQ(tool.samples.size(), 2u);

	std::vector<uint8_t> frame(64 * 4, 255);
	// Unlike a transparent frame, a refused one must not reach setSamples at all, so the samples
	// shown before stay.
	tool.sampleCalls = 0;
	setToolSampleImage08(&tool, frame.data(), 64, 1, 64 * 4 - 1); // stride short of 4 × width
	setToolSampleImage08(&tool, nullptr, 64, 1, 256);
	setToolSampleImage08(&tool, frame.data(), 0, 1, 256);
	setToolSampleImage08(&tool, frame.data(), 64, 0, 256);
	setToolSampleImage08(nullptr, frame.data(), 64, 1, 256);
	EXPECT_EQ(tool.sampleCalls, 0);
}

TEST(ToolEntryFunctions, WidgetsOfAnotherClassAreIgnored)
{
	auto params = std::make_unique<grade08_params>();
	grade08_params_reset(params.get());
	ToolRecorder rec;
	EXPECT_EQ(createCurvesTool08(nullptr, rec.callbacks(), nullptr), nullptr);

	QWidget plain;
	const float rgb[3] = {0.5f, 0.4f, 0.3f};
	EXPECT_FALSE(pickCurvesColor08(&plain, rgb));
	EXPECT_FALSE(pickCurvesColor08(nullptr, rgb));
	cancelToolInteraction08(&plain);
	resetCurvesTool08(&plain);
	setToolPickChecked08(&plain, true);

	// Made without a parent, so the test owns it.
	std::unique_ptr<QWidget> curves(createCurvesTool08(params.get(), rec.callbacks(), nullptr));
	ASSERT_NE(curves, nullptr);
	// A genuine tool, but of the wrong kind: the check must look at the exact class, not merely
	// for a ToolBase.
	EXPECT_FALSE(pickWarperColor08(curves.get(), rgb));
	EXPECT_FALSE(pickCurvesColor08(curves.get(), nullptr));
	resetWarperTool08(curves.get());
	EXPECT_TRUE(rec.take().empty());

	// The eyedropper button follows setToolPickChecked08 without emitting anything.
	auto *base = dynamic_cast<ToolBase *>(curves.get());
	ASSERT_NE(base, nullptr);
	ASSERT_NE(base->pickButton, nullptr);
	QSignalSpy toggled(base->pickButton, &QPushButton::toggled);
	setToolPickChecked08(curves.get(), true);
	EXPECT_TRUE(base->pickButton->isChecked());
	// A signal here would make a state set by the program look like a click by the user.
	EXPECT_EQ(toggled.count(), 0);
}

TEST(ToolWidgets, PickButtonClickEmitsButNeverChecks)
{
	ToolPickButton button(nullptr);
	QSignalSpy clicked(&button, &QPushButton::clicked);
	QTest::mouseClick(&button, Qt::LeftButton);
	EXPECT_EQ(clicked.count(), 1);
	// The click is only a request; the checked state is left to setToolPickChecked08.
	EXPECT_FALSE(button.isChecked());
}

TEST(ToolWidgets, CanvasLeavesAnUnhandledWheelToItsParentAndReportsUngrab)
{
	Canvas canvas(nullptr);
	// Ignored, so that the application hands a real wheel turn on to the
	// scroll area that holds the page.
	EXPECT_FALSE(testinput::wheel(&canvas, QPointF(50, 50), -120));
	int wheels = 0;
	canvas.onWheel = [&](QWheelEvent *) {
		++wheels;
	};
	testinput::wheel(&canvas, QPointF(50, 50), -120);
	EXPECT_EQ(wheels, 1);

	int ungrabs = 0;
	canvas.onUngrab = [&] {
		++ungrabs;
	};
	// Sent by hand, because a real loss of the mouse grab is hard to provoke in a test.
	QEvent ungrab(QEvent::UngrabMouse);
	QApplication::sendEvent(&canvas, &ungrab);
	EXPECT_EQ(ungrabs, 1);
}

TEST(ToolWidgets, IconButtonOutlineShowsCheckedAndFocusedStates)
{
	QWidget window;
	auto *button = new ToolbarIconButton(&window);
	// The grab's own background under the half-covered edge pixel: the panel's.
	QPalette palette = button->palette();
	palette.setColor(QPalette::Window, QColor(0x25, 0x25, 0x25));
	palette.setColor(QPalette::Button, QColor(0x25, 0x25, 0x25));
	button->setPalette(palette);
	auto *other = new QPushButton(QStringLiteral("x"), &window);
	other->move(40, 0);
	window.resize(120, 40);
	window.show();
	window.activateWindow();
	// Without an active window setFocus() does not make hasFocus() true, and the focused outline
	// could not be seen.
	ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

	// The outline's left edge runs through x = 1.5 at mid height.
	auto edge = [&] {
		return button->grab().toImage().pixelColor(1, 14);
	};
	const QColor accent(0x00, 0xc1, 0xcd);
	const QColor muted(0x89, 0x89, 0x90);
	// Sum of the channel differences. The panel grey is 361 away from the accent and 307 from the
	// muted colour, so even a half-covered pixel clears the limits of 60 and 40.
	auto near = [](const QColor &a, const QColor &b) {
		return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
	};
	// Focus is parked elsewhere so that the first two samples show no focus outline.
	other->setFocus();
	const QColor none = edge();
	button->setChecked(true);
	const QColor checked = edge();
	button->setFocus();
	ASSERT_TRUE(button->hasFocus());
	// Unchecked before sampling, so that the outline seen comes from the focus alone.
	button->setChecked(false);
	const QColor focused = edge();
	EXPECT_GT(near(checked, none), 60) << "checked draws an outline";
	EXPECT_LT(near(checked, accent), near(checked, muted)) << "in the accent colour";
	EXPECT_GT(near(focused, none), 40) << "focused draws an outline";
	EXPECT_LT(near(focused, muted), near(focused, accent)) << "in the muted colour";
}

TEST(ToolWidgets, StripIsAsTallAsItsRowPlusTheScrollBarOnlyWhenNarrow)
{
	QWidget page;
	auto *layout = new QVBoxLayout(&page);
	layout->setContentsMargins(0, 0, 0, 0);
	auto *row = new QWidget();
	auto *buttons = new QHBoxLayout(row);
	buttons->setContentsMargins(0, 0, 0, 0);
	// Keeps the row from shrinking below its buttons, so a narrow page has to scroll instead of
	// squeezing them.
	buttons->setSizeConstraint(QLayout::SetMinimumSize);
	for (int i = 0; i < 8; ++i)
		buttons->addWidget(new CurveModeButton(i % 7, QStringLiteral("m"), row));
	auto *strip = new CurveToolStrip(row);
	layout->addWidget(strip);
	// Takes up the spare height of the page, so the strip is left at the height it asks for.
	layout->addStretch(1);
	page.resize(600, 200);
	page.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
	// Lets pending layout events run before heights are read.
	QTest::qWait(20);
	const int rowHeight = std::max(row->sizeHint().height(), row->minimumSizeHint().height());
	EXPECT_EQ(strip->height(), rowHeight);
	for (QWidget *button : row->findChildren<CurveModeButton *>())
		EXPECT_TRUE(row->rect().contains(button->geometry())) << "the buttons sit inside the row as shown";

	page.resize(120, 200);
	QTest::qWait(20);
	// The scroll bar's height is added to the strip, so it does not cover the lower part of the
	// buttons.
	EXPECT_EQ(strip->height(), rowHeight + strip->horizontalScrollBar()->sizeHint().height());

	page.resize(600, 200);
	QTest::qWait(20);
	EXPECT_EQ(strip->height(), rowHeight);
}

} // namespace
