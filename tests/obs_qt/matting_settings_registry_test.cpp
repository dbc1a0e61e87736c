// The registry of standalone matting settings dialogs: one per filter,
// retargeting, opening at a section, closing from other threads, and the
// state after shutdown.
#include "tests/obs_qt/matting_settings_support.h"
#include "tests/support/fake_region_editor.h"
#include "tests/support/nested_warning.h"
#include "tests/support/obs_harness.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

using namespace mstest;

namespace {

// The tests call the registry's free functions as the rest of the program does, then look at the
// dialogs under the fake main window. A QPointer is used wherever a dialog may be deleted during
// the test.
class MattingRegistry : public Fixture {};

// Clicks the visible 导入参数 button among owner's widgets; the file dialog it opened.
QFileDialog *openImportDialog(QWidget *owner)
{
	// More than one button may carry this text, and only a visible one is something the user could
	// press.
	for (QPushButton *button : owner->findChildren<QPushButton *>())
		if (button->text() == QStringLiteral("导入参数") && button->isVisible()) {
			button->click();
			break;
		}
	// The file dialog is a window of its own, so it is searched among the application's windows
	// and not under owner. The click has returned by now with the dialog still open. Null means
	// that none was opened.
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
			return dialog;
	return nullptr;
}

} // namespace

// The filter's end under the import dialog's warning closes the warning, the
// file dialog and then the window, each after the loop inside it.
TEST_F(MattingRegistry, ClosingUnderTheFileDialogsWarningClosesAfterItsLoop)
{
	obs_source_t *filter = makeFilter("抠像 A");
	QPointer<SettingsPanel> dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	QPointer<QFileDialog> files = openImportDialog(dialog.data());
	ASSERT_TRUE(files);
	// The close request arrives while the warning's event loop is still on the stack. Deleting the
	// window there would destroy objects that the calls below still use, so it has to wait until
	// they have returned.
	EXPECT_TRUE(nestedwarning::duringAWarningOf(files.data(), [filter] { closeMattingSettingsFor(filter); }));
	EXPECT_TRUE(dialog) << "closed inside the nested loop";
	QTRY_VERIFY_WITH_TIMEOUT(!dialog, 5000);
	EXPECT_FALSE(files);
}

// The workspace releases its page at once (its camera left the program): the
// page's file dialog outlives it and closes after the loop of its warning.
TEST_F(MattingRegistry, ThePageReleasedUnderTheFileDialogsWarningLeavesTheDialogToCloseAfterIt)
{
	obs_source_t *filter = makeFilter("抠像 A");
	QWidget host;
	auto *parent = new QWidget(&host);
	WorkspaceLayout08::Content content = createEmbeddedMattingPage(filter, nullptr, parent);
	// The pages come without a layout. They are laid out and shown here because openImportDialog
	// accepts only a visible button.
	ASSERT_FALSE(content.pages.empty());
	auto *layout = new QVBoxLayout(parent);
	for (QWidget *page : content.pages)
		layout->addWidget(page);
	host.show();
	settle();
	QPointer<QFileDialog> files = openImportDialog(parent);
	ASSERT_TRUE(files);
	// Unlike the standalone window, the page is released at once, even inside the nested loop. The
	// file dialog whose code is still running must not be deleted along with it.
	EXPECT_TRUE(nestedwarning::duringAWarningOf(files.data(), [&content] { content.release(); }));
	settle();
	EXPECT_FALSE(files) << "the page's dialog outlived it";
}

TEST_F(MattingRegistry, OneDialogPerFilterRetargetedToAnotherCamera)
{
	FakeRegionEditor editor;
	obs_source_t *filter = makeFilter("抠像 A");
	obs_source_t *cameraA = makeSource("camera A");
	obs_source_t *cameraB = makeSource("camera B");

	SettingsPanel *dialog = openDialog(filter, cameraA);
	ASSERT_TRUE(dialog);
	// Opening the filter again has to find this same dialog and bring it back from its minimized
	// state, not build a second one.
	dialog->showMinimized();
	settle();
	EXPECT_EQ(openDialog(filter), dialog);
	EXPECT_EQ(dialogCount(), 1);
	EXPECT_FALSE(dialog->isMinimized()) << "re-shown normally";
	openMattingSettings(filter, cameraA);
	openMattingSettings(filter, cameraB);
	openMattingSettings(filter, nullptr);
	EXPECT_EQ(dialogCount(), 1);
	// Traced over the five calls: the first gives "open" and "setSource camera A"; the null
	// camera, camera A again and the final null add nothing; camera B adds the last entry.
	EXPECT_EQ(editor.log, (std::vector<std::string>{"open", "setSource camera A", "setSource camera B"}))
		<< "the same camera and a null camera keep the bound one";

	obs_source_t *other = makeFilter("抠像 B");
	openMattingSettings(other, nullptr);
	EXPECT_EQ(dialogCount(), 2);
}

TEST_F(MattingRegistry, OpensAtCaptureOrSafetyAndTogglesTheCapture)
{
	FakeRegionEditor editor;
	obs_source_t *filter = makeFilter("抠像 A");
	{
		QSettings store;
		// Marks the filter as opened before. Without the flag the stored offset would be ignored
		// anyway, and the check for 0 would prove nothing.
		store.setValue("orv08/settings/抠像 A/graphite15", true);
		store.setValue("orv08/settings/抠像 A/offset", 400);
	}
	openMattingSettingsAtCapture(filter, true);
	settle();
	SettingsPanel *dialog = dialogOf(filter);
	ASSERT_TRUE(dialog);
	auto *list = dialog->findChild<QListWidget *>();
	EXPECT_EQ(list->currentRow(), 0);
	EXPECT_EQ(dialog->findChild<QScrollArea *>()->verticalScrollBar()->value(), 0)
		<< "the stored offset is not applied after opening at a section";
	EXPECT_EQ(editor.count("toggle"), 1);
	openMattingSettingsAtCapture(filter, true);
	EXPECT_EQ(editor.count("toggle"), 2) << "a second call toggles the running capture off";
	// With false the call only shows the capture section and leaves the running state alone.
	openMattingSettingsAtCapture(filter, false);
	EXPECT_EQ(editor.count("toggle"), 2);

	openSettingsSection(filter, false); // the property sheet's region button
	settle();
	EXPECT_EQ(list->currentRow(), 2);
	EXPECT_EQ(dialogCount(), 1);
}

TEST_F(MattingRegistry, CloseForOneFilterFromAnotherThreadClosesOnlyItsDialog)
{
	obs_source_t *a = makeFilter("抠像 A");
	obs_source_t *b = makeFilter("抠像 B");
	QPointer<SettingsPanel> dialogA = openDialog(a);
	QPointer<SettingsPanel> dialogB = openDialog(b);
	ASSERT_TRUE(dialogA && dialogB);
	// The UI thread blocks in join and handles no events meanwhile, so the call must queue the
	// close and return. If it waited for the UI thread, the two would deadlock.
	std::thread closer([a] { closeMattingSettingsFor(a); });
	closer.join();
	QTRY_VERIFY_WITH_TIMEOUT(!dialogA, 20000);
	EXPECT_TRUE(dialogB);
	EXPECT_TRUE(QSettings().contains("orv08/settings/抠像 A/geometry")) << "a queued close saves the window state";
	EXPECT_FALSE(QSettings().contains("orv08/settings/抠像 B/geometry"));
}

TEST_F(MattingRegistry, DestroyingTheFilterClosesItsDialog)
{
	// Created directly and not with makeFilter, because the fixture would keep a reference and the
	// release below would not be the last one.
	obs_source_t *filter = obs_source_create(r417::kMattingFilterId, "抠像 gone", nullptr, nullptr);
	QPointer<SettingsPanel> dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	obs_source_remove(filter);
	obs_source_release(filter); // the host destroys it, on its own thread
	QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
}

TEST_F(MattingRegistry, CloseAllFromAnotherThreadWaitsAndNothingOpensAfterwards)
{
	obs_source_t *a = makeFilter("抠像 A");
	obs_source_t *b = makeFilter("抠像 B");
	QPointer<SettingsPanel> dialogA = openDialog(a);
	QPointer<SettingsPanel> dialogB = openDialog(b);
	ASSERT_TRUE(dialogA && dialogB);
	std::atomic<bool> done{false};
	std::thread closer([&done] {
		closeAllMattingSettings();
		done = true;
	});
	// Closing all waits for the UI thread, so this loop must keep handling events. Joining
	// straight away would deadlock. The flag is atomic because both threads use it.
	while (!done)
		QApplication::processEvents(QEventLoop::AllEvents, 10);
	// Checked with no further wait for the dialogs: they have to be gone by the time the call
	// returns on the other thread.
	EXPECT_FALSE(dialogA);
	EXPECT_FALSE(dialogB);
	closer.join();
	EXPECT_FALSE(QSettings().contains("orv08/settings/抠像 A/geometry")) << "deleted without a close";

	// From here on the registry refuses to open anything, until the fixture resets its state for
	// the next test.
	openMattingSettings(a, nullptr);
	openMattingSettingsAtCapture(a, true);
	settle();
	EXPECT_EQ(dialogCount(), 0);
	QWidget parent;
	// A refused page is an empty Content with no callbacks set, and the parent must not be left
	// with half-built children.
	const WorkspaceLayout08::Content content = createEmbeddedMattingPage(a, nullptr, &parent);
	EXPECT_FALSE(content.header || content.footer || content.activate || content.cancel || content.release);
	EXPECT_TRUE(content.pages.empty());
	EXPECT_TRUE(parent.findChildren<QWidget *>().isEmpty());
}

TEST_F(MattingRegistry, RefusedRequestsDoNothing)
{
	obs_source_t *filter = makeFilter("抠像 A");
	testenv::LogCapture log;
	std::thread worker([filter] { openMattingSettings(filter, nullptr); });
	worker.join();
	EXPECT_TRUE(log.contains("[settings08] Open requires OBS UI thread"));
	openMattingSettings(nullptr, nullptr);
	// An embedded page needs a parent to own its widgets, so a null one gives an empty Content.
	const WorkspaceLayout08::Content none = createEmbeddedMattingPage(filter, nullptr, nullptr);
	EXPECT_TRUE(none.pages.empty() && !none.header && !none.release);
	obs_source_t *removed = makeFilter("抠像 removed");
	// The fixture still holds a reference, so the pointer stays valid. It is the removed mark that
	// has to be refused.
	obs_source_remove(removed);
	openMattingSettings(removed, nullptr);
	settle();
	// One count covers the requests from the wrong thread, with a null filter and with a removed
	// filter.
	EXPECT_EQ(dialogCount(), 0);
}

// The filter's property-sheet buttons, pressed as the host's sheet presses them.
TEST_F(MattingRegistry, FilterButtonsOpenTheDialogAtTheirSections)
{
	FakeRegionEditor editor;
	obs_source_t *filter = makeFilter("抠像 A");
	r417::PropertiesRef properties(obs_source_properties(filter));
	auto press = [&](const char *name) {
		obs_property_t *button = obs_properties_get(properties.get(), name);
		EXPECT_TRUE(button) << name;
		// A failed EXPECT does not stop the test, so a missing button must not reach libobs.
		if (button)
			obs_property_button_clicked(button, filter);
		settle();
	};
	press("settings08_open");
	SettingsPanel *dialog = dialogOf(filter);
	ASSERT_TRUE(dialog);
	auto *list = dialog->findChild<QListWidget *>();
	press("region08_editor");
	EXPECT_EQ(list->currentRow(), 2);
	// The picker and the clean plate button both lead to the capture section, but only the second
	// also toggles the capture, so the count goes from 0 to 1.
	press("interactive_picker");
	EXPECT_EQ(list->currentRow(), 0);
	EXPECT_EQ(editor.count("toggle"), 0);
	press("capture_clean_plate");
	EXPECT_EQ(editor.count("toggle"), 1);
	EXPECT_EQ(dialogCount(), 1);
}
