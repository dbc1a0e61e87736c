// The workspace's Matting module built from the embedded matting panel with a
// stand-in region editor: its five pages, activation, cancel (Esc) in the
// middle of a drag or of typing, and release.
#include "tests/obs_qt/matting_settings_support.h"
#include "tests/support/fake_region_editor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

using namespace mstest;

namespace {

class MattingPages : public Fixture {
protected:
	void SetUp() override
	{
		Fixture::SetUp();
		filter = makeFilter("抠像 A");
		camera = makeSource("camera A");
	}

	void TearDown() override
	{
		// The layout goes first, so its pages are released while the filter, the camera and the
		// fake front-end still exist. The base class then removes those.
		layout.reset();
		Fixture::TearDown();
	}

	void build()
	{
		// The layout calls this when it needs a module's content. Modules other than Matting get
		// an empty Content, so a test can switch to one without building it.
		auto factory = [this](const QString &, WorkspaceLayout08::Module module, QWidget *owner) {
			if (module != WorkspaceLayout08::Matting)
				return WorkspaceLayout08::Content{};
			return createEmbeddedMattingPage(filter, camera, owner);
		};
		layout = std::make_unique<WorkspaceLayout08>(factory, nullptr);
		layout->resize(520, 900);
		layout->show();
		// Binding a source makes the layout ask the factory for its pages. Before this call there
		// is no module owner to search.
		layout->bindSource("uuid-A", "camera A");
		settle();
	}

	QWidget *owner() { return layout->findChild<QWidget *>("workspaceModuleOwner08"); }
	SettingsPanel *panel()
	{
		// The owner is missing when the module could not be built, hence the check. The cast
		// relies on the object name belonging to SettingsPanel alone.
		QWidget *o = owner();
		return o ? static_cast<SettingsPanel *>(o->findChild<QDialog *>("mattingSettings08")) : nullptr;
	}
	// Unlike panel(), this needs a module that was built: it does not check the owner for null.
	QDoubleSpinBox *spin(const char *key) { return owner()->findChild<QDoubleSpinBox *>(key); }
	// Emits the shortcut's signal instead of sending a key, so the test does not depend on which
	// window has the focus.
	void esc() { Q_EMIT layout->findChild<QShortcut *>("workspaceCancel08")->activated(); }

	FakeRegionEditor editor;
	obs_source_t *filter = nullptr;
	obs_source_t *camera = nullptr;
	std::unique_ptr<WorkspaceLayout08> layout;
};

QStringList headings(QWidget *root)
{
	QStringList out;
	for (QLabel *label : root->findChildren<QLabel *>())
		if (label->property("heading").toBool())
			out << label->text();
	return out;
}

} // namespace

TEST_F(MattingPages, FivePagesInTheirOrderWithHeaderAndFooter)
{
	build();
	ASSERT_TRUE(owner());
	auto *tabs = owner()->findChild<QTabBar *>("workspaceSections08");
	ASSERT_TRUE(tabs);
	EXPECT_EQ(tabs->count(), 5);
	EXPECT_EQ(tabs->currentIndex(), 1) << "a new camera starts on 抠像细节";
	auto *stack = owner()->findChild<QStackedWidget *>();
	QStringList order;
	for (int i = 0; i < stack->count(); ++i)
		order << headings(stack->widget(i));
	// Five pages give six headings, because the fourth page holds both the background and the
	// depth panel.
	EXPECT_EQ(order, QStringList({"背景采集", "抠像细节", "安全区域", "添加背景", "景深镜头", "高级"}))
		<< "the depth panel brings its own heading";
	EXPECT_TRUE(stack->widget(0)->findChild<QWidget *>("fakeCapturePage"));
	EXPECT_TRUE(stack->widget(2)->findChild<QWidget *>("fakeSafetyPage"));
	EXPECT_EQ(stack->widget(3)->objectName(), "backgroundDepthScroll08");
	auto *backgroundTabs = stack->widget(3)->findChild<QTabWidget *>("backgroundDepthTabs08");
	ASSERT_TRUE(backgroundTabs);
	EXPECT_EQ(backgroundTabs->tabText(0), "背景素材");
	ASSERT_EQ(backgroundTabs->count(), 2);
	EXPECT_EQ(backgroundTabs->tabText(1), "景深镜头");
	EXPECT_EQ(backgroundTabs->widget(1)->objectName(), "depth08Panel");

	bool mainPreview = false;
	for (QLabel *label : stack->widget(1)->findChildren<QLabel *>())
		mainPreview = mainPreview || label->text() == "先调整背景分离，再细调边缘。效果显示在 OBS 主预览。";
	EXPECT_TRUE(mainPreview) << "the workspace's description points at the host's preview";
	auto *header = owner()->findChild<QCheckBox *>("matting13_enabled");
	ASSERT_TRUE(header);
	EXPECT_TRUE(header->isChecked());
	EXPECT_TRUE(owner()->findChild<QWidget *>("fakeHeaderBar"));
	EXPECT_TRUE(owner()->findChild<QWidget *>("fakeStatusBar"));
	// The pages sit in the layout's stack while the panel stays behind them as a hidden child that
	// owns the logic.
	EXPECT_FALSE(panel()->isVisible()) << "the panel only lends its pages";
	EXPECT_FALSE(panel()->isWindow());
	EXPECT_EQ(editor.log.back(), "activate 1 1");
}

TEST_F(MattingPages, TheBackgroundTabsAreAsTallAsTheTabShown)
{
	build();
	auto *tabs = owner()->findChild<QTabWidget *>("backgroundDepthTabs08");
	auto *background = owner()->findChild<QLabel *>("fakeBackgroundPage");
	auto *depth = owner()->findChild<QWidget *>("depth08Panel");
	ASSERT_TRUE(tabs && background && depth);
	// Wrapped text, as on the real page: the layouts then ask each page's height for width.
	background->setWordWrap(true);
	owner()->findChild<QTabBar *>("workspaceSections08")->setCurrentIndex(3);
	settle();
	// The height of wrapped text depends on its width, so it can only be asked once the page is
	// shown and laid out. The minimum height counts too, since a layout goes no lower.
	const int backgroundHeight =
		std::max(background->heightForWidth(background->width()), background->minimumHeight());
	const int depthHeight = depth->minimumSizeHint().height();
	// The test needs the depth panel to be the taller one. Otherwise a background page stretched
	// to its height could not be told from a correct one.
	ASSERT_LT(backgroundHeight, depthHeight);
	// A few pixels of the tab widget's own may go to the page.
	EXPECT_NEAR(background->height(), backgroundHeight, 8) << "not stretched to the depth panel's height";

	tabs->setCurrentIndex(1);
	settle();
	EXPECT_GE(depth->height(), depthHeight) << "the depth panel gets its whole height";
	// Going back checks that the height shrinks again after the taller tab was shown.
	tabs->setCurrentIndex(0);
	settle();
	EXPECT_NEAR(background->height(), backgroundHeight, 8);
}

TEST_F(MattingPages, WithoutARegionEditorTheModuleShowsItsUnavailableLabel)
{
	// Set before build(), because the editor is requested while the page is being created.
	editor.refuseEmbedded = true;
	build();
	EXPECT_FALSE(owner());
	auto *label = layout->findChild<QLabel *>("workspaceUnavailable08");
	ASSERT_TRUE(label);
	EXPECT_EQ(label->text(), "此模块尚未接入；当前处理效果保持不变。");
	EXPECT_TRUE(layout->findChildren<QDialog *>("mattingSettings08").isEmpty()) << "the panel went with the owner";
	// Nothing is checked after these two calls. They have to cope with a module that has no pages
	// to release.
	layout->bindSource("uuid-B", "camera B");
	layout->showNoSource();
}

TEST_F(MattingPages, LeavingTheModuleSavesAtOnceComingBackReadsBack)
{
	build();
	const int saves = fakefe::saveCount();
	spin("despill")->setValue(0.4);
	// A value set outside a drag reaches the filter at once, while its save is still waiting for
	// the delay.
	EXPECT_EQ(stored(filter, "despill"), 0.4);
	layout->setModule(WorkspaceLayout08::Grading);
	EXPECT_EQ(fakefe::saveCount(), saves + 1) << "deactivation saves the pending change at once";
	EXPECT_EQ(editor.count("deactivate"), 1) << "the switch cancels the tools first";

	store(filter, "despill", 1.5);
	layout->setModule(WorkspaceLayout08::Matting);
	// No event loop runs between the switch and this check, so the read-back must happen inside
	// setModule and not at the next timer.
	EXPECT_EQ(spin("despill")->value(), 1.5) << "read back before the user sees the page";
}

TEST_F(MattingPages, EscInTheMiddleOfADragKeepsTheAppliedValueAndSwallowsTheRest)
{
	build();
	QSlider *slider = sliderOf(spin("similarity"));
	const int saves = fakefe::saveCount();
	Drag drag(slider);
	const int x = drag.at.x();
	drag.moveTo(x + 40);
	// 0.08 is the starting value. Waiting for it to change makes sure that one move was applied
	// before the next one is left pending.
	QTRY_VERIFY_WITH_TIMEOUT(stored(filter, "similarity") != 0.08, 20000); // the deferred apply
	const double applied = stored(filter, "similarity");
	drag.moveTo(x + 60); // waiting in the deferral when Esc comes
	// Taken without running the event loop, so the second move is still pending and not in the
	// count.
	const int updates = testenv::sourceUpdateCount(filter);

	esc();
	EXPECT_EQ(fakefe::saveCount(), saves + 1) << "the applied value is saved";
	EXPECT_FALSE(slider->isSliderDown());
	// The mouse button is still down as far as the user is concerned, so the rest of the gesture
	// keeps arriving after Esc and must have no effect.
	drag.moveTo(x + 80);
	drag.release();
	// About three times the 33 ms deferral, long enough for the pending move to be applied if Esc
	// had not dropped it.
	QTest::qWait(100);
	EXPECT_EQ(testenv::sourceUpdateCount(filter), updates) << "the rest of the drag and the release are swallowed";
	EXPECT_EQ(stored(filter, "similarity"), applied);
	panel()->syncRows();
	EXPECT_EQ(spin("similarity")->value(), std::round(applied * 1000) / 1000) << "the row shows the applied value";

	// The swallowing has to end with the release, or the slider would stay dead to later drags.
	Drag next(slider); // a new press works again
	next.moveTo(next.at.x() - 30);
	next.release();
	EXPECT_NE(stored(filter, "similarity"), applied);
}

TEST_F(MattingPages, EscWhileTypingRestoresTheTextAndAppliesNothing)
{
	build();
	QDoubleSpinBox *box = spin("softness");
	QLineEdit *edit = box->findChild<QLineEdit *>();
	const int updates = testenv::sourceUpdateCount(filter);
	edit->selectAll();
	QTest::keyClicks(box, "0.3");
	EXPECT_EQ(edit->text(), "0.3");
	esc();
	// The restored text is the filter's 0.05 shown with three decimals.
	EXPECT_EQ(edit->text(), "0.050");
	// Enter now commits the restored text. That equals the stored value, so the filter gets no
	// update.
	QTest::keyClick(box, Qt::Key_Return);
	EXPECT_EQ(testenv::sourceUpdateCount(filter), updates);
	EXPECT_EQ(stored(filter, "softness"), 0.05);
}

TEST_F(MattingPages, ReleaseDeletesEveryPageHeaderAndPanel)
{
	build();
	QPointer<QWidget> header = owner()->findChild<QWidget *>("fakeHeaderBar")->parentWidget();
	QPointer<SettingsPanel> kept = panel();
	std::vector<QPointer<QWidget>> pages;
	auto *stack = owner()->findChild<QStackedWidget *>();
	for (int i = 0; i < stack->count(); ++i)
		pages.emplace_back(static_cast<QScrollArea *>(stack->widget(i))->widget());
	// Leaves a save pending. The baseline below is read before it is written, so the release must
	// account for exactly one more.
	spin("despill")->setValue(0.7);
	const int saves = fakefe::saveCount();
	const int deactivations = editor.count("deactivate");

	layout->showNoSource();
	// Checked right after the call with no event loop in between, so the deletion has to be
	// immediate and not deferred.
	EXPECT_FALSE(kept);
	EXPECT_FALSE(header);
	for (const auto &page : pages)
		EXPECT_FALSE(page);
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_EQ(editor.count("deactivate"), deactivations + 2) << "once from cancel, once from the destructor";
}

TEST_F(MattingPages, GoneFilterDisablesThePagesAndStopsReadBack)
{
	build();
	// Removal only marks the source, and the fixture's reference keeps the pointer valid. The next
	// read-back has to notice the mark and disable the pages.
	obs_source_remove(filter);
	panel()->syncRows();
	auto *stack = owner()->findChild<QStackedWidget *>();
	for (int i = 0; i < stack->count(); ++i)
		EXPECT_FALSE(static_cast<QScrollArea *>(stack->widget(i))->widget()->isEnabled()) << i;
	EXPECT_TRUE(panel()) << "the page stays until the layout releases it";
}
