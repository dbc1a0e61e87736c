// The key-colour page of the region editor on the real matting filter: the
// pick's states (waiting, frozen, committed with the view put back), the
// add rule reaching the settings, the hex field, reset and cancel, and the
// controls each state enables.
#include "core/host/source_settings_txn.h"
#include "editors/key_colours.h"
#include "editors/region_editor.h"
#include "editors/safety_preview13.h"
#include "tests/obs_qt/region_editor_rig.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using r417::DataRef;
using regionrig::Rig;

namespace {

// Camera frames of one colour, each newer than the last.
struct ColourFeed {
	QColor colour{10, 200, 20};
	// Raised before it is handed out, so the first frame carries 101 and a test can tell a new
	// frame from a held one by the stamp alone.
	uint64_t stamp = 100;
	RegionFrameAccess access()
	{
		RegionFrameAccess a;
		// The lambda keeps a pointer to this feed and reads the colour at call time, so a test
		// changes the next frame by assigning colour. The feed must therefore outlive the editor
		// that holds the lambda.
		a.inputSnapshot = [this](obs_source_t *, uint8_t **pixels, uint32_t *w, uint32_t *h, uint64_t,
					 uint64_t *out) {
			*w = 64;
			*h = 36;
			*pixels = static_cast<uint8_t *>(bmalloc(64 * 36 * 4));
			// Tightly packed RGBA, 64 * 4 bytes to a row and one colour throughout, so the point a
			// test clicks makes no difference to the colour picked.
			for (int i = 0; i < 64 * 36; ++i) {
				(*pixels)[i * 4 + 0] = uint8_t(colour.red());
				(*pixels)[i * 4 + 1] = uint8_t(colour.green());
				(*pixels)[i * 4 + 2] = uint8_t(colour.blue());
				(*pixels)[i * 4 + 3] = 255;
			}
			*out = ++stamp;
			return true;
		};
		return a;
	}
};

// Drives a real editor by hand: the feed supplies frames, pollFrame takes one in, and the outcome
// is read from the filter's settings and the editor's widgets.
class KeyColourPage : public ::testing::Test {
protected:
	void SetUp() override
	{
		editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false);
		editor->frameAccess = feed.access();
		editor->setSource(rig.camera.get());
		rig.host->show();
		editor->show();
		// With the timer stopped, a frame arrives only when a test calls pollFrame, which makes
		// the waiting state something a test can hold and inspect.
		editor->frameTimer->stop();
		// A pick switches the view to index 0, so starting at 1 lets a test see that the view is
		// put back.
		editor->viewCombo->setCurrentIndex(1);
	}
	long long intSetting(const char *key) { return obs_data_get_int(rig.settings().get(), key); }
	QString status() { return editor->statusLine->toolTip(); }
	// Mode 0 replaces the main colour, 1 adds an extra one and -1 removes one; they map to buttons
	// 0, 2 and 1.
	QPushButton *button(int mode) { return editor->pickButtons[mode == 0 ? 0 : mode < 0 ? 1 : 2]; }
	// An eyedropper press, the poll's next frame, and a click in the picture.
	void pick(int mode, QColor colour)
	{
		// The colour is set before the poll because the polled frame is the one that gets frozen.
		// The poll must also come before the click, since a commit is ignored while the pick still
		// waits.
		feed.colour = colour;
		button(mode)->click();
		editor->pollFrame();
		editor->canvas->pointPicked(QPointF(0.5, 0.5));
	}

	// Members are destroyed in reverse order: the editor goes first, while the feed and the rig it
	// refers to still exist.
	Rig rig{"key colours", 64, 36};
	ColourFeed feed;
	std::unique_ptr<RegionEditor> editor;
};

uint32_t packed(QColor c)
{
	// Red sits in the low byte, the reverse of the #RRGGBB text: the default 6795097 is 0x67AF59
	// and is shown as #59AF67.
	return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

TEST_F(KeyColourPage, PickWaitsForANewerFrameThenCommitsOnce)
{
	editor->canvas->setZoom(2.0, QPointF(-1, -1));
	const double zoom = editor->canvas->zoom;
	button(0)->click();
	EXPECT_TRUE(editor->picking);
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("等待新取色帧"));
	EXPECT_EQ(editor->viewCombo->currentIndex(), 0) << "the pick shows the camera picture";
	EXPECT_EQ(editor->resetButton->text(), QStringLiteral("取消"));
	EXPECT_FALSE(editor->hexField->isEnabled());
	EXPECT_FALSE(editor->similaritySpin->isEnabled());
	EXPECT_TRUE(button(0)->isChecked());
	EXPECT_FALSE(button(1)->isChecked());
	EXPECT_FALSE(editor->canvas->pickMode) << "no clicks are picks before the frame is frozen";

	// Calls the commit directly, past the canvas, so the check covers the commit's own guard and
	// not just the canvas's pick mode.
	editor->commitPick(QPointF(0.5, 0.5));
	EXPECT_TRUE(editor->picking) << "ignored while waiting";
	EXPECT_EQ(intSetting("key_color"), 6795097);

	editor->pollFrame();
	EXPECT_TRUE(editor->pickFrameFrozen);
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("取色帧已冻结"));
	EXPECT_TRUE(editor->canvas->pickMode);
	EXPECT_TRUE(editor->canvas->pickCursor);
	const uint64_t frozen = editor->frameStamp;
	// The feed now offers magenta with a higher stamp. An unchanged frameStamp, and the green
	// committed below, show that the poll did not replace the frozen frame.
	feed.colour = QColor(255, 0, 255);
	editor->pollFrame();
	EXPECT_EQ(editor->frameStamp, frozen) << "the frozen picture is held";

	editor->canvas->pointPicked(QPointF(0.5, 0.5));
	EXPECT_FALSE(editor->picking);
	EXPECT_EQ(intSetting("key_color"), packed(QColor(10, 200, 20)));
	EXPECT_EQ(intSetting("background_mode"), 2);
	EXPECT_EQ(status(), QStringLiteral("主背景色已更新，附加色已清空。"));
	EXPECT_EQ(editor->viewCombo->currentIndex(), 1) << "the view from before the pick";
	EXPECT_DOUBLE_EQ(editor->canvas->zoom, zoom);
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("实时"));
	EXPECT_EQ(editor->hexField->text(), QStringLiteral("#0AC814"));
	EXPECT_TRUE(editor->hexField->isEnabled());
	EXPECT_EQ(editor->backgroundMethodStack->currentWidget(), editor->keyColourPage.data());
}

TEST_F(KeyColourPage, AddedColoursAreShownAndTheHexFieldEditsTheSelectedOne)
{
	pick(1, QColor(200, 30, 30));
	EXPECT_EQ(intSetting("gkey09_count"), 1);
	EXPECT_EQ(status(), QStringLiteral("已添加背景色：1 / 8。"));
	// Extra colours are selected by index from 0; -1 stands for the main colour.
	EXPECT_EQ(editor->selectedKeyColour, 0);
	EXPECT_EQ(editor->hexField->text(), QStringLiteral("#C81E1E")) << "the new colour is shown";
	EXPECT_EQ(editor->swatchButton->toolTip(), QStringLiteral("主色 + 1 个附加色；点击查看"));

	// Each channel is 20 away from the stored 200, 30, 30, so the duplicate rule works on
	// closeness and not on equality.
	pick(1, QColor(220, 50, 50));
	EXPECT_EQ(status(), QStringLiteral("该颜色已在采样中，无需重复添加。"));
	EXPECT_EQ(intSetting("gkey09_count"), 1);

	// The accepted text must stay last: the refused ones expect the field to return to #C81E1E,
	// which the accepted one overwrites.
	const struct {
		const char *text;
		bool accepted;
	} cases[] = {{"#0F0", false}, {"green", false}, {"00FF00", false}, {"#00ff00", true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// Clears the message of the previous case, which would otherwise satisfy the check even if
		// this case set none.
		editor->setStatus(QString());
		editor->hexField->setText(QString::fromUtf8(c.text));
		// setText does not emit editingFinished, so the signal is sent by hand.
		Q_EMIT editor->hexField->editingFinished();
		if (c.accepted) {
			EXPECT_EQ(intSetting("gkey09_color0"), 0x00FF00);
			EXPECT_EQ(intSetting("key_color"), 6795097) << "the selected extra colour was edited";
		} else {
			EXPECT_EQ(status(), QStringLiteral("请输入 #RRGGBB 格式的色号。"));
			EXPECT_EQ(editor->hexField->text(), QStringLiteral("#C81E1E")) << "the stored colour again";
		}
	}

	// The stored extra colour is now 0, 255, 0; a pick 5 away in green still removes it.
	pick(-1, QColor(0, 250, 0));
	EXPECT_EQ(intSetting("gkey09_count"), 0);
	EXPECT_EQ(editor->selectedKeyColour, -1);
	EXPECT_EQ(editor->hexField->text(), QStringLiteral("#59AF67")) << "back to the main colour";
}

TEST_F(KeyColourPage, TheColourMenuListsAndSelectsTheColours)
{
	editor->swatchButton->click();
	QMenu *menu = editor->findChild<QMenu *>();
	ASSERT_TRUE(menu);
	ASSERT_EQ(menu->actions().size(), 1);
	EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("主色  #59AF67"));
	EXPECT_TRUE(menu->actions()[0]->isChecked());
	menu->close();
	// A closed menu still queued for deletion would remain a child of the editor, and findChild
	// could return it in place of the next one.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

	pick(1, QColor(200, 30, 30));
	pick(1, QColor(30, 30, 200));
	editor->swatchButton->click();
	menu = editor->findChild<QMenu *>();
	ASSERT_TRUE(menu);
	QStringList texts;
	for (QAction *a : menu->actions())
		texts << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
	// The colour added last is the checked one. Labels count from 1, so 附加 2 is index 1.
	EXPECT_EQ(texts, (QStringList{QStringLiteral("主色  #59AF67"), QStringLiteral("附加 1  #C81E1E"),
				      QStringLiteral("附加 2  #1E1EC8 *")}));
	menu->actions()[0]->trigger();
	EXPECT_EQ(editor->selectedKeyColour, -1);
	EXPECT_EQ(editor->hexField->text(), QStringLiteral("#59AF67"));
	EXPECT_EQ(intSetting("gkey09_count"), 2) << "choosing changes no setting";
	menu->close();
}

TEST_F(KeyColourPage, ResetCancelsAPickOrRestoresTheDefaults)
{
	// The main colour has to be picked first, because committing it clears the extra colours and
	// the count of 1 expected below would be lost.
	pick(0, QColor(1, 100, 200));
	pick(1, QColor(200, 30, 30));
	editor->similaritySpin->setValue(0.3);
	EXPECT_DOUBLE_EQ(obs_data_get_double(rig.settings().get(), "similarity"), 0.3);

	button(0)->click();
	editor->resetButton->click();
	EXPECT_FALSE(editor->picking);
	EXPECT_EQ(status(), QStringLiteral("已取消本次取色。"));
	EXPECT_EQ(intSetting("gkey09_count"), 1) << "a cancel changes nothing";

	// The same button, now with no pick running, resets the settings instead of cancelling.
	editor->resetButton->click();
	EXPECT_EQ(status(), QStringLiteral("已重置全局背景色设置。"));
	EXPECT_EQ(intSetting("gkey09_count"), 0);
	EXPECT_EQ(intSetting("key_color"), 6795097);
	EXPECT_DOUBLE_EQ(obs_data_get_double(rig.settings().get(), "similarity"), 0.08);
	// Only the count drops to 0; the old colour stays in its slot, so a slot's value means nothing
	// without the count.
	EXPECT_EQ(intSetting("gkey09_color0"), packed(QColor(200, 30, 30))) << "the slots are not touched";
	EXPECT_EQ(intSetting("background_mode"), 2) << "nor the method";
}

TEST_F(KeyColourPage, TheSafetyEyedropperReplacesAndACaptureBlocksPicks)
{
	// Starts from the add mode, so the 0 below shows that the tool itself chose the mode.
	editor->pickMode = 1;
	editor->setRegionTool(4);
	EXPECT_TRUE(editor->picking);
	EXPECT_EQ(editor->pickMode, 0) << "the main colour";
	editor->endPick();

	// The flag is set directly, with no frame captured, which is why the label reads 0 / 8;
	// updateInteractionState then carries it to the controls.
	editor->captureArmed = true;
	editor->updateInteractionState();
	// Qt ignores click() on a disabled button, so no pick starts.
	button(1)->click();
	EXPECT_FALSE(editor->picking);
	for (QWidget *w : {static_cast<QWidget *>(button(0)), static_cast<QWidget *>(editor->resetButton),
			   static_cast<QWidget *>(editor->hexField), static_cast<QWidget *>(editor->captureButton),
			   static_cast<QWidget *>(editor->importPlateButton)})
		EXPECT_FALSE(w->isEnabled());
	EXPECT_EQ(editor->captureButton->text(), QStringLiteral("采集中…"));
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("采集 0 / 8"));
	// Undoes the flag set by hand, so the editor is torn down with no capture armed.
	editor->captureArmed = false;
}

} // namespace
