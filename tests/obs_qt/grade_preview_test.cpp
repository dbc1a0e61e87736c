// The grade editor's live preview and eyedropper on a real matting filter in
// headless libobs: the standalone picture, its view and zoom, the rate log,
// HSL colour sampling from the sample frames, and the embedded editor's
// overlay on the (fake) main preview.
#include "core/filter/matting_filter.h"
#include "core/filter/matting_filter_access.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/fake_preview_extension.h"
#include "tests/support/filter_chain.h"
#include "tests/support/obs_harness.h"
#include "tests/support/qt_input.h"
#include "tests/support/test_clips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using r417::DataRef;
using testenv::Chain;

namespace {

// The bytes run alpha, blue, green, red from the top, so 0xFF0000FF is opaque red. The grey has
// equal channels and thus no hue, and the last one has an alpha of 0; the refusal test needs both.
constexpr uint32_t kRedAbgr = 0xFF0000FF;
constexpr uint32_t kGreyAbgr = 0xFF808080;
constexpr uint32_t kClearAbgr = 0x00000000;

using testinput::settle;

// Renders the chain and runs the editor's tick until pred holds (about 150 frames at most).
bool tickUntil(const Chain &chain, GradeEditor *editor, const std::function<bool()> &pred)
{
	// Rendering comes before the tick, so each tick can pick up what was just drawn. pred is
	// tested after the tick, which means at least one always runs. The pauses add up to 150 × 15
	// ms, about 2.25 s, before the wait gives up. The loop runs no Qt event loop of its own.
	for (int i = 0; i < 150; ++i) {
		chain.render();
		editor->previewTick();
		if (pred())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(15));
	}
	return false;
}

// Takes the first button with exactly this text and returns null when there is none, so callers
// check the result before clicking.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
	for (QPushButton *b : root->findChildren<QPushButton *>())
		if (b->text() == text)
			return b;
	return nullptr;
}

class GradePreview : public ::testing::Test {
protected:
	void SetUp() override
	{
		fakefe::reset();
		fakepx::reset();
		gradeEditors::resetState();
	}

	// The editor is built on the chain's filter, so it goes first, together with any editor still
	// registered. The chain follows after a settle, and the fake frontend is taken down last.
	void TearDown() override
	{
		editor.reset();
		closeAllGradeEditors();
		settle();
		gradeEditors::resetState();
		chain.reset();
		settle();
		fakepx::reset();
		fakefe::teardown();
	}

	GradeEditor *standalone(uint32_t abgr, const std::string &json = "{}")
	{
		// The new chain replaces the old one while an earlier editor could still be using its
		// filter. A test that calls this more than once therefore has to reset editor first.
		chain = std::make_unique<Chain>(abgr, json);
		editor = std::make_unique<GradeEditor>(chain->filter, nullptr, nullptr);
		// The unique_ptr owns the editor. If closing the window deleted it too, it would be freed
		// twice.
		editor->setAttribute(Qt::WA_DeleteOnClose, false);
		editor->previewTimer.stop(); // the test ticks by hand
		return editor.get();
	}

	QString status() const { return editor->statusLabel->text(); }

	// Turns the HSL eyedropper on, clicks at point and ticks until the click is resolved.
	bool sampleHsl(QPointF point)
	{
		// Calling setPicking with the running mode turns the eyedropper off, so it is called only
		// when HSL is not already on.
		if (editor->pickerMode != kGradeModuleHsl)
			editor->setPicking(kGradeModuleHsl);
		editor->pickFromBackground(point);
		// True means that the click is no longer waiting, whether its colour was taken or refused.
		// Callers tell the two apart by the status text and the parameters.
		return tickUntil(*chain, editor.get(), [&] { return !editor->samplePending; });
	}

	// Declared before editor on purpose: members are destroyed in reverse order, so the editor
	// goes before the chain it was built on even without TearDown.
	std::unique_ptr<Chain> chain;
	std::unique_ptr<GradeEditor> editor;
};

} // namespace

TEST_F(GradePreview, StandaloneShowsTheGradedPictureAndMarksTheBackgroundsPlace)
{
	testenv::TempDir dir;
	const std::string file = testenv::writeImage(dir, "bg.png", 48, 36, QColor(0, 0, 255)); // 4:3 into 16:9
	GradeEditor *e = standalone(kRedAbgr, "{\"composition08_enabled\": true, \"background08_kind\": 2, "
					      "\"background08_file\": \"" +
						      file + "\"}");
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->frame.isNull(); }));
	EXPECT_EQ(e->frame.format(), QImage::Format_RGBA8888);
	// The centre pixel is compared with wide margins, since what counts is which picture is shown,
	// not its exact colour values.
	const QColor centre = e->frame.pixelColor(e->frame.width() / 2, e->frame.height() / 2);
	EXPECT_GT(centre.red(), 200) << "the foreground slot shows the red camera";
	EXPECT_LT(centre.blue(), 60);
	EXPECT_EQ(e->viewRect, QRectF(0, 0, 1, 1));

	e->switchTarget(kGradeBackground);
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->frame.isNull(); }));
	// A 4:3 picture fitted into 16:9 fills the height and (4/3) / (16/9) = 0.75 of the width. The
	// remaining 0.25 is split between the two sides, which puts the left edge at 0.125.
	EXPECT_NEAR(e->viewRect.x(), 0.125, 1e-5) << "the contained background's place in the frame";
	EXPECT_NEAR(e->viewRect.width(), 0.75, 1e-5);
	EXPECT_NEAR(e->viewRect.height(), 1.0, 1e-5);
	const QColor background = e->frame.pixelColor(e->frame.width() / 2, e->frame.height() / 2);
	EXPECT_GT(background.blue(), 200) << "the background slot shows the picture";

	// A click outside the background's place is refused with a message.
	e->setPicking(kGradeModuleHsl);
	// x = 0.05 lies left of 0.125, in the empty bar beside the picture; 0.5 lies inside the range
	// from 0.125 to 0.875.
	e->pickFromBackground(QPointF(0.05, 0.5));
	EXPECT_FALSE(e->samplePending);
	EXPECT_EQ(status(), QStringLiteral("请在背景画面范围内采样。"));
	e->pickFromBackground(QPointF(0.5, 0.5));
	EXPECT_TRUE(e->samplePending);

	e->switchTarget(kGradeOverall);
	EXPECT_FALSE(e->samplePending) << "a target switch drops the click";
	EXPECT_EQ(e->pickerMode, 0);
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->frame.isNull(); }));
	EXPECT_EQ(e->viewRect, QRectF(0, 0, 1, 1));
}

TEST_F(GradePreview, ZoomRowStepsFromTheFittedViewAndTheExpandButtonHidesTheTools)
{
	GradeEditor *e = standalone(kRedAbgr);
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->frame.isNull(); }));
	e->resize(1200, 800);
	e->show();
	settle();
	ASSERT_TRUE(e->zoomLabel);
	EXPECT_EQ(e->zoomLabel->text(), QStringLiteral("适应"));

	// The row has a fixed order: fit, out, in and, at index 3, the expand button.
	QPushButton *fit = e->zoomButtons[0], *out = e->zoomButtons[1], *in = e->zoomButtons[2];
	ASSERT_TRUE(out && in && fit);
	EXPECT_EQ(fit->text(), QStringLiteral("适应"));
	// The labels are the true minus sign and the full-width plus, not the ASCII characters, and
	// the comparison is exact.
	EXPECT_EQ(out->text(), QStringLiteral("−"));
	EXPECT_EQ(in->text(), QStringLiteral("＋"));
	// A step is a factor of 1.25. From the fitted view, counted as 100 %, one step out gives 100 /
	// 1.25 = 80 %; two steps in then give 100 % and 125 %.
	out->click();
	EXPECT_EQ(e->zoomLabel->text(), QStringLiteral("80%")) << "one step out of the fitted view starts at 100 %";
	in->click();
	in->click();
	EXPECT_EQ(e->zoomLabel->text(), QStringLiteral("125%"));
	fit->click();
	EXPECT_EQ(e->zoomLabel->text(), QStringLiteral("适应"));

	QPushButton *expand = e->zoomButtons[3];
	ASSERT_TRUE(expand && e->toolPanel);
	EXPECT_EQ(expand->toolTip(), QStringLiteral("展开预览"));
	EXPECT_FALSE(expand->icon().isNull());
	EXPECT_EQ(expand->iconSize(), QSize(18, 18));
	expand->click();
	// isHidden asks whether the panel itself was hidden, so the result does not depend on the
	// state of its parent windows.
	EXPECT_TRUE(e->toolPanel->isHidden());
	expand->click();
	EXPECT_FALSE(e->toolPanel->isHidden());
	e->hide();
}

TEST_F(GradePreview, RateLogCountsTheShownFramesOncePerFiveSeconds)
{
	GradeEditor *e = standalone(kRedAbgr);
	testenv::LogCapture log;
	// Two shown frames give the log line a rate above zero. The wait is far shorter than five
	// seconds, so no line may have been written yet.
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return e->framesSinceLog >= 2; }));
	EXPECT_EQ(log.count("[grade08-qt-preview] fps="), 0) << "under five seconds of ticking";
	const int shown = e->framesSinceLog;
	// The time of the last log is moved back instead of waiting, so the next tick finds the
	// interval complete.
	e->lastFpsLogMs = e->clock.elapsed() - 5000; // five seconds have passed
	e->previewTick();
	ASSERT_EQ(log.count("[grade08-qt-preview] fps="), 1);
	EXPECT_EQ(e->framesSinceLog, 0);
	// The log restarted both the counter and the interval, so a tick right after it must stay
	// silent.
	e->previewTick();
	EXPECT_EQ(log.count("[grade08-qt-preview] fps="), 1);
	// At most `shown` + 1 frames in (about) five seconds.
	for (const std::string &line : log.lines())
		if (line.find("fps=") != std::string::npos) {
			const double fps = std::stod(line.substr(line.find("fps=") + 4));
			EXPECT_GT(fps, 0.0);
			// The tick that writes the line may itself show one more frame, hence shown + 1. With
			// 2 frames before it the bound is 3 × 1000 / 5000 = 0.6 fps; the real interval is
			// slightly over five seconds, which can only lower the rate.
			EXPECT_LE(fps, (shown + 1) * 1000.0 / 5000.0 + 1e-6);
			EXPECT_NE(line.find("picker=0 target=0"), std::string::npos) << line;
		}
}

// Esc and a module switch turn a running eyedropper off and the status line
// says so, instead of still asking for a click on the picture; with no
// eyedropper running they leave the status line alone.
TEST_F(GradePreview, EscAndModuleSwitchSayTheEyedropperIsOff)
{
	GradeEditor *e = standalone(kRedAbgr);
	QShortcut *esc = nullptr;
	// The shortcut is found by its key and triggered through its signal, so the test depends
	// neither on keyboard focus nor on a visible window.
	for (QShortcut *shortcut : e->findChildren<QShortcut *>())
		if (shortcut->key() == QKeySequence(Qt::Key_Escape))
			esc = shortcut;
	ASSERT_TRUE(esc);
	struct Case {
		const char *name;
		int module;
		std::function<void()> leave;
	};
	const Case cases[] = {
		{"Esc", kGradeModuleCurves,
		 [&] {
			 Q_EMIT esc->activated();
		 }},
		{"module switch", kGradeModuleWarper,
		 [&] {
			 e->moduleTabs->setCurrentIndex(kGradeModuleBasic);
		 }},
	};
	for (const Case &c : cases) {
		// The tab is set before the eyedropper is turned on, because a change of tab would end it
		// again.
		e->moduleTabs->setCurrentIndex(c.module);
		e->setPicking(c.module);
		ASSERT_EQ(e->pickerMode, c.module) << c.name;
		c.leave();
		EXPECT_EQ(e->pickerMode, 0) << c.name;
		EXPECT_EQ(status(), QStringLiteral("已退出吸管。")) << c.name;
		// A marker text: leaving without a running eyedropper must not overwrite it, while the
		// same action just above had to replace the status.
		e->setStatus(QStringLiteral("其他"));
		e->moduleTabs->setCurrentIndex(c.module);
		c.leave();
		EXPECT_EQ(status(), QStringLiteral("其他")) << c.name << " without an eyedropper";
	}
}

TEST_F(GradePreview, HslEyedropperAddsOneBandPerHueAndStaysOn)
{
	GradeEditor *e = standalone(kRedAbgr);
	e->moduleTabs->setCurrentIndex(kGradeModuleHsl);

	e->setPicking(kGradeModuleHsl);
	EXPECT_EQ(e->pickerMode, kGradeModuleHsl);
	// The comparison is exact, including the space at the end of the text.
	EXPECT_EQ(status(), QStringLiteral("在 OBS 主预览左键采样；Esc 退出吸管。 "));
	EXPECT_TRUE(e->wantSamples);
	e->setPicking(kGradeModuleHsl);
	EXPECT_EQ(e->pickerMode, 0) << "the same eyedropper again turns it off";
	EXPECT_EQ(status(), QStringLiteral("已退出吸管。"));
	e->setPicking(kGradeModuleHsl);
	e->setPicking(kGradeModuleCurves);
	EXPECT_EQ(e->pickerMode, kGradeModuleCurves) << "another module's eyedropper switches in one step";

	// The HSL page's button toggles it and shows its state.
	ASSERT_TRUE(e->hslPickButton);
	// The curves eyedropper is still on here, so the first click switches to HSL in one step and
	// the second turns it off. The button's checked state has to follow pickerMode in both
	// directions.
	e->hslPickButton->click();
	EXPECT_EQ(e->pickerMode, kGradeModuleHsl);
	EXPECT_TRUE(e->hslPickButton->isChecked());
	e->hslPickButton->click();
	EXPECT_EQ(e->pickerMode, 0);
	EXPECT_FALSE(e->hslPickButton->isChecked());
	e->setPicking(kGradeModuleCurves);
	EXPECT_FALSE(e->hslPickButton->isChecked()) << "another module's eyedropper unchecks it";

	e->stopInteraction();
	e->pickFromBackground(QPointF(0.5, 0.5));
	EXPECT_FALSE(e->samplePending) << "no click is taken while the eyedropper is off";

	e->setPicking(kGradeModuleHsl);
	// NaN makes every ordered comparison false, so a plain test for a point outside 0 to 1 would
	// let it through.
	e->pickFromBackground(QPointF(std::nan(""), 0.5));
	EXPECT_FALSE(e->samplePending) << "a point that is not a number is no click";
	e->setPicking(7);
	EXPECT_EQ(e->pickerMode, 0) << "an unknown module turns the eyedropper off";

	const int applies = e->applyCount;
	ASSERT_TRUE(sampleHsl(QPointF(0.5, 0.5)));
	EXPECT_EQ(status(), QStringLiteral("已采集颜色，可继续左键采集。"));
	EXPECT_EQ(e->pickerMode, kGradeModuleHsl) << "the HSL eyedropper stays on for the next colour";
	EXPECT_EQ(e->params.hsl_custom_count, 1);
	// The first colour taken gets index 8, so custom bands are numbered on from 8 and the new one
	// is selected at once.
	EXPECT_EQ(e->hslBand, 8);
	EXPECT_GT(e->applyCount, applies);
	DataRef settings(obs_source_get_settings(chain->filter));
	r417::DataArrayRef bands(obs_data_get_array(settings.get(), "grade08_hsl_custom"));
	EXPECT_EQ(obs_data_array_count(bands.get()), 1u) << "the band reached the filter";
	// The history begins with one entry for the starting state, and the sample adds one more.
	EXPECT_EQ(e->histories[kGradeForeground].entries.size(), 2) << "one undo step";

	// The same hue again selects that band; a corner averages what exists.
	ASSERT_TRUE(sampleHsl(QPointF(1.0, 1.0)));
	EXPECT_EQ(e->params.hsl_custom_count, 1);
	EXPECT_EQ(e->hslBand, 8);

	// Esc ends the eyedropper and drops a waiting click.
	e->pickFromBackground(QPointF(0.5, 0.5));
	ASSERT_TRUE(e->samplePending);
	e->stopInteraction();
	EXPECT_FALSE(e->samplePending);
	EXPECT_EQ(e->pickerMode, 0);
}

// On the curves and web pages the page's own eyedropper button turns the
// eyedropper on; one sampled colour selects its control point and ends it.
TEST_F(GradePreview, ToolEyedroppersEndAfterOnePick)
{
	struct Case {
		int module;
		const char *button;
	};
	const Case cases[] = {{kGradeModuleCurves, "curveEyedropper08"}, {kGradeModuleWarper, "warperEyedropper08"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.button);
		// The old editor has to be gone before standalone replaces the chain it was built on.
		editor.reset();
		GradeEditor *e = standalone(kRedAbgr);
		e->moduleTabs->setCurrentIndex(c.module);
		ASSERT_TRUE(e->curvesTool && e->warperTool);
		auto *button = e->findChild<QAbstractButton *>(QString::fromUtf8(c.button));
		ASSERT_TRUE(button);
		button->click();
		ASSERT_EQ(e->pickerMode, c.module);
		EXPECT_TRUE(button->isChecked());
		EXPECT_TRUE(e->wantSamples);

		e->pickFromBackground(QPointF(0.5, 0.5));
		ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->samplePending; }));
		// Unlike the HSL eyedropper, which stays on to collect further colours, these select one
		// control point and are then finished.
		EXPECT_EQ(e->pickerMode, 0) << "one pick ends the eyedropper";
		EXPECT_FALSE(button->isChecked());
		EXPECT_EQ(status(), QStringLiteral("已选择采样颜色对应的控制点。"));
		EXPECT_FALSE(e->hslPickButton->isChecked());

		// Turned on a second time, as the first round ended with the pick and the tab change needs
		// a running eyedropper to end.
		button->click();
		ASSERT_EQ(e->pickerMode, c.module);
		e->moduleTabs->setCurrentIndex(kGradeModuleBasic);
		EXPECT_EQ(e->pickerMode, 0) << "a module tab change ends it";
		EXPECT_FALSE(button->isChecked());
	}
}

TEST_F(GradePreview, ColoursWithoutAHueOrAlphaAreRefusedWithTheirMessages)
{
	struct Case {
		uint32_t abgr;
		const char *status;
	};
	const Case cases[] = {
		{kGreyAbgr, "此颜色没有可采集的色相，或采样颜色已满。"},
		{kClearAbgr, "此处为透明区域，请选择有颜色的画面。"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.status);
		editor.reset();
		GradeEditor *e = standalone(c.abgr);
		// The click counts as resolved even though its colour is refused, so this holds for both
		// colours; the checks below show that nothing was taken.
		ASSERT_TRUE(sampleHsl(QPointF(0.5, 0.5)));
		EXPECT_EQ(status(), QString::fromUtf8(c.status));
		EXPECT_EQ(e->pickerMode, kGradeModuleHsl) << "the eyedropper stays on";
		EXPECT_EQ(e->params.hsl_custom_count, 0);
		// A refusal must not leave an edit open, or a later change would be joined to it.
		EXPECT_FALSE(e->editing);
		EXPECT_EQ(e->histories[kGradeForeground].entries.size(), 1) << "no undo step";
	}
}

// The background material changes between the click and its frame: the band
// is refused by the filter, and the editor says so instead of reporting it taken.
TEST_F(GradePreview, AnHslSampleTheFilterRefusesIsNotReportedAsTaken)
{
	GradeEditor *e = standalone(kRedAbgr, "{\"background08_kind\": 1}");
	e->switchTarget(kGradeBackground);
	e->setPicking(kGradeModuleHsl);
	e->pickFromBackground(QPointF(0.5, 0.5));
	ASSERT_TRUE(e->samplePending);
	DataRef other(obs_data_create_from_json("{\"background08_kind\": 2}"));
	// The material is changed on the source directly, past the editor, which therefore still works
	// for kind 1 when its band reaches the filter.
	obs_source_update(chain->filter, other.get());

	QImage red(4, 4, QImage::Format_RGBA8888);
	red.fill(QColor(255, 0, 0));
	e->sampleFrame = red;
	// The frame is stamped as the one the click waits for, so sampleColorAt accepts it and goes on
	// to the write, the step that is meant to fail.
	e->sampleStamp = e->sampleStampWanted;
	e->sampleColorAt();
	EXPECT_FALSE(e->samplePending);
	EXPECT_EQ(status(), QStringLiteral("背景素材已切换，请在新素材上继续编辑。"));
	DataRef settings(obs_source_get_settings(chain->filter));
	DataRef background(obs_data_get_obj(settings.get(), "background_grade08"));
	// The background's sub-object may not exist when nothing was stored in it. The null array then
	// counts as 0, which is the expected result.
	r417::DataArrayRef bands(background ? obs_data_get_array(background.get(), "grade08_hsl_custom") : nullptr);
	EXPECT_EQ(obs_data_array_count(bands.get()), 0u);
}

TEST_F(GradePreview, APendingClickWaitsForAFrameOfItsModeAndTarget)
{
	GradeEditor *e = standalone(kRedAbgr);
	e->setPicking(kGradeModuleHsl);
	e->pickFromBackground(QPointF(0.5, 0.5));
	ASSERT_TRUE(e->samplePending);
	QImage red(4, 4, QImage::Format_RGBA8888);
	red.fill(QColor(255, 0, 0));

	struct Case {
		const char *what;
		std::function<void()> set;
	};
	const uint64_t wanted = e->sampleStampWanted;
	// Each entry spoils one of the conditions a frame has to meet. The stamp of wanted - 1 is the
	// nearest one that is still too old.
	const Case cases[] = {
		{"no frame",
		 [&] {
			 e->sampleFrame = QImage();
		 }},
		{"a frame older than the click",
		 [&] {
			 e->sampleFrame = red;
			 e->sampleStamp = wanted - 1;
		 }},
		{"another eyedropper mode",
		 [&] {
			 e->samplePickerMode = kGradeModuleCurves;
		 }},
		{"another target",
		 [&] {
			 e->sampleTarget = kGradeOverall;
		 }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// All conditions are first set to matching values, so what a previous case spoiled does
		// not carry over and the case below fails by its own change.
		e->sampleFrame = red;
		e->sampleStamp = wanted;
		e->samplePickerMode = kGradeModuleHsl;
		e->sampleTarget = kGradeForeground;
		c.set();
		e->sampleColorAt();
		EXPECT_TRUE(e->samplePending);
		EXPECT_EQ(e->params.hsl_custom_count, 0);
	}
	// With the same values and none spoiled the click is resolved, so the refusals above were due
	// to the single difference in each case.
	e->sampleFrame = red;
	e->sampleStamp = wanted;
	e->samplePickerMode = kGradeModuleHsl;
	e->sampleTarget = kGradeForeground;
	e->sampleColorAt();
	EXPECT_FALSE(e->samplePending);
	EXPECT_EQ(e->params.hsl_custom_count, 1);
}

TEST_F(GradePreview, EmbeddedOverlayFollowsTheEyedropperAndTheHost)
{
	chain = std::make_unique<Chain>(kRedAbgr, "{}");
	obs_scene_t *scene = obs_scene_create("preview scene");
	// The fake frontend reports this as the current scene, and that is where the camera must have
	// an item before the overlay can start.
	fakefe::setCurrentScene(obs_scene_get_source(scene));
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(chain->filter, chain->source, &page);
	auto *e = page.findChild<GradeEditor *>();
	ASSERT_TRUE(e && e->nativePreview);

	// Inactive: the ticks do nothing, and the timer does not run.
	e->moduleTabs->setCurrentIndex(kGradeModuleCurves);
	EXPECT_TRUE(e->wantSamples);
	for (int i = 0; i < 5; ++i) {
		chain->render();
		e->previewTick();
	}
	EXPECT_TRUE(e->sampleFrame.isNull());
	EXPECT_FALSE(e->previewTimer.isActive());

	content.activate(true, kGradeModuleHsl);
	EXPECT_TRUE(e->previewTimer.isActive());
	// Activation starts the timer; from here on the test ticks by hand so that no tick comes
	// between its steps.
	e->previewTimer.stop();
	// The camera is not in the scene: the overlay cannot start and the eyedropper stays off.
	e->setPicking(kGradeModuleHsl);
	// A failed start leaves the mode at 0, so the editor does not wait for clicks on a preview
	// that has no overlay.
	EXPECT_EQ(e->pickerMode, 0);
	EXPECT_FALSE(fakepx::active());

	obs_sceneitem_t *item = obs_scene_add(scene, chain->source);
	ASSERT_TRUE(item);
	// The same call now succeeds without rebuilding the editor: the scene is searched again at
	// every start.
	e->setPicking(kGradeModuleHsl);
	ASSERT_EQ(e->pickerMode, kGradeModuleHsl);
	EXPECT_TRUE(fakepx::active());
	EXPECT_EQ(fakepx::registeredSource(), chain->source);
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->sampleFrame.isNull(); }))
		<< "the eyedropper fetches sample frames for the overlay";

	e->pickFromBackground(QPointF(0.5, 0.5));
	ASSERT_TRUE(tickUntil(*chain, e, [&] { return !e->samplePending; }));
	EXPECT_EQ(e->params.hsl_custom_count, 1);
	EXPECT_TRUE(fakepx::active()) << "the overlay stays for the next colour";

	// The host ends the overlay: the next tick ends the eyedropper.
	fakepx::endByHost();
	// The editor learns in its tick that the host has ended the overlay, so one tick is needed
	// before the mode can be checked.
	e->previewTick();
	EXPECT_EQ(e->pickerMode, 0);

	e->setPicking(kGradeModuleHsl);
	ASSERT_EQ(e->pickerMode, kGradeModuleHsl);
	// Deactivation has to end the eyedropper, the overlay and the timer together, or a hidden page
	// would go on taking clicks from the main preview.
	content.activate(false, kGradeModuleHsl);
	EXPECT_EQ(e->pickerMode, 0);
	EXPECT_FALSE(fakepx::active()) << "leaving the module detaches the overlay";
	EXPECT_FALSE(e->previewTimer.isActive());

	// The editor is released and events are settled while scene and camera still exist.
	// obs_scene_get_source gives a borrowed pointer, so what has to be given back is the reference
	// from obs_scene_create, and that comes last.
	content.release();
	settle();
	obs_source_remove(obs_scene_get_source(scene));
	obs_scene_release(scene);
}

// Drawing a mask in the embedded page runs on the host's main preview: the
// panel's tool waits for the overlay, the hidden preview takes the shapes, and
// the host ending the overlay ends the drawing.
TEST_F(GradePreview, EmbeddedMaskDrawingHoldsTheOverlayUntilTheHostEndsIt)
{
	chain = std::make_unique<Chain>(kRedAbgr, "{}");
	obs_scene_t *scene = obs_scene_create("mask scene");
	fakefe::setCurrentScene(obs_scene_get_source(scene));
	QWidget page;
	WorkspaceLayout08::Content content = createEmbeddedGradeEditor(chain->filter, chain->source, &page);
	auto *e = page.findChild<GradeEditor *>();
	ASSERT_TRUE(e && e->maskPanel);
	content.activate(true, kGradeModuleMask);
	e->previewTimer.stop();
	QPushButton *rectangle = buttonWithText(e->maskPanel, QStringLiteral("矩形"));
	ASSERT_TRUE(rectangle);

	// The click is refused, so the button has to return to unchecked; otherwise the panel would
	// show a tool that cannot draw.
	rectangle->click();
	EXPECT_FALSE(e->nativeMaskPick) << "no item of the camera in the scene: no overlay";
	EXPECT_FALSE(rectangle->isChecked()) << "the tool stays off";

	obs_sceneitem_t *item = obs_scene_add(scene, chain->source);
	ASSERT_TRUE(item);
	// With an item in the scene the same click succeeds, so the earlier refusal left nothing
	// behind that blocks a new start.
	rectangle->click();
	ASSERT_TRUE(e->nativeMaskPick);
	EXPECT_TRUE(rectangle->isChecked());
	EXPECT_TRUE(fakepx::active());
	chain->render();
	// No eyedropper runs here and pickerMode plays no part, so the tick must not take the overlay
	// for one that is no longer needed.
	e->previewTick();
	EXPECT_TRUE(fakepx::active()) << "the tick keeps the mask overlay";
	EXPECT_TRUE(e->sampleFrame.isNull()) << "the mask tool needs no sample frames";

	fakepx::endByHost();
	// As with the eyedropper, the end by the host is noticed in the tick, which clears the flag
	// and the panel's button together.
	e->previewTick();
	EXPECT_FALSE(e->nativeMaskPick);
	EXPECT_FALSE(rectangle->isChecked()) << "back to the select tool";

	content.release();
	settle();
	obs_source_remove(obs_scene_get_source(scene));
	obs_scene_release(scene);
}
