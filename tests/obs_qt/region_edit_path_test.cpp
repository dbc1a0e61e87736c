// The region editor's edit path on the real matting filter with video
// running: what a change records and writes, undo per page with shared keys
// and later changes, the deferred save, where the transaction runs, and the
// coalesced, queued changes of a dragged slider row.
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "editors/region_edit_diff.h"
#include "editors/region_editor.h"
#include "tests/obs_qt/region_editor_rig.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using r417::DataRef;
using regionrig::Rig;

namespace {

class RegionEditPathTest : public ::testing::Test {
protected:
	void SetUp() override { editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false); }
	void TearDown() override { editor.reset(); }

	void set(const char *key, double value, int page)
	{
		const std::string k = key;
		editor->change([k, value](obs_data_t *s) { obs_data_set_double(s, k.c_str(), value); }, page);
	}
	double get(const char *key) { return obs_data_get_double(rig.settings().get(), key); }
	bool hasUser(const char *key) { return obs_data_has_user_value(rig.settings().get(), key); }
	size_t entries(int page) { return editor->editPath->undoStacks[size_t(page)].size(); }
	void external(const char *key, double value)
	{
		DataRef patch(obs_data_create());
		obs_data_set_double(patch.get(), key, value);
		DataRef snapshot(source_settings_exchange(rig.filter.get(), patch.get(), false));
	}
	QString status() { return editor->statusLine->toolTip(); }

	Rig rig;
	std::unique_ptr<RegionEditor> editor;
};

TEST_F(RegionEditPathTest, UndoTable)
{
	// The value a key already has: no entry, no write, no save.
	set("similarity", 0.08, kBackgroundPage);
	EXPECT_EQ(entries(kBackgroundPage), 0u);
	EXPECT_FALSE(editor->editPath->savePending());
	EXPECT_FALSE(hasUser("similarity"));

	// A change to the default value is stored as a user value.
	set("similarity", 0.2, kBackgroundPage);
	set("similarity", 0.08, kBackgroundPage);
	EXPECT_TRUE(hasUser("similarity"));
	EXPECT_DOUBLE_EQ(get("similarity"), 0.08);
	EXPECT_TRUE(editor->editPath->savePending());
	// Two changes of one key undone twice: the value between, then the original.
	editor->undoPage(kBackgroundPage);
	EXPECT_DOUBLE_EQ(get("similarity"), 0.2);
	editor->undoPage(kBackgroundPage);
	EXPECT_FALSE(hasUser("similarity")) << "undo removes a user value there was none of before";
	EXPECT_DOUBLE_EQ(get("similarity"), 0.08);
	EXPECT_EQ(status(), QStringLiteral("已撤销本页上一次修改；保留其他页面后续调整。"));

	// 30 changes: 24 undo steps, the 25th does nothing.
	for (int i = 1; i <= 30; ++i)
		set("region08_mask0_feather", i / 100.0, kSafetyPage);
	EXPECT_EQ(entries(kSafetyPage), 24u);
	EXPECT_TRUE(editor->undoButton->isEnabled());
	for (int i = 0; i < 24; ++i)
		editor->undoPage(kSafetyPage);
	EXPECT_DOUBLE_EQ(get("region08_mask0_feather"), 0.06) << "the oldest six are gone";
	EXPECT_FALSE(editor->undoButton->isEnabled());
	editor->undoPage(kSafetyPage);
	EXPECT_DOUBLE_EQ(get("region08_mask0_feather"), 0.06);
}

TEST_F(RegionEditPathTest, KeysOfNeitherPageAreIgnoredAndRemovedKeysAreReset)
{
	editor->change([](obs_data_t *s) { obs_data_set_bool(s, "matting13_enabled", false); }, kSafetyPage);
	editor->change([](obs_data_t *s) { obs_data_set_double(s, "similarity", 0.5); }, kSafetyPage);
	EXPECT_FALSE(hasUser("matting13_enabled"));
	EXPECT_FALSE(hasUser("similarity")) << "a key of the other page";
	EXPECT_EQ(entries(kSafetyPage), 0u);
	EXPECT_FALSE(editor->editPath->savePending());

	set("region08_mask1_strength", 0.5, kSafetyPage);
	editor->change([](obs_data_t *s) { obs_data_erase(s, "region08_mask1_strength"); }, kSafetyPage);
	EXPECT_FALSE(hasUser("region08_mask1_strength")) << "a key the edit removed goes back to its default";
	EXPECT_EQ(entries(kSafetyPage), 2u);
}

TEST_F(RegionEditPathTest, UndoAcrossPagesKeepsSharedKeysAndNewerValues)
{
	// A region drawn (page 1, with the shared keys), then a pick region (page 0).
	editor->change(
		[](obs_data_t *s) {
			obs_data_set_double(s, "region08_mask0_x1", 0.5);
			obs_data_set_double(s, "region08_mask0_type", 4);
			obs_data_set_bool(s, "region08_enabled", true);
			obs_data_set_int(s, "region08_width", 64);
			obs_data_set_int(s, "region08_height", 36);
		},
		kSafetyPage);
	set("region08_key0_on", 1.0, kBackgroundPage);
	editor->undoPage(kSafetyPage);
	EXPECT_FALSE(hasUser("region08_mask0_x1"));
	EXPECT_FALSE(hasUser("region08_mask0_type"));
	EXPECT_TRUE(obs_data_get_bool(rig.settings().get(), "region08_enabled")) << "the other family changed since";
	EXPECT_EQ(obs_data_get_int(rig.settings().get(), "region08_width"), 64);
	EXPECT_DOUBLE_EQ(get("region08_key0_on"), 1.0);
	EXPECT_EQ(status(), QStringLiteral("已撤销本页上一次修改；保留其他页面后续调整。"));

	// Without a change of the other family the shared keys are restored too.
	editor->change([](obs_data_t *s) { obs_data_set_bool(s, "region08_invert", true); }, kSafetyPage);
	editor->undoPage(kSafetyPage);
	EXPECT_FALSE(hasUser("region08_invert"));

	// A key changed afterwards outside the editor keeps its value.
	set("region08_mask2_feather", 0.2, kSafetyPage);
	external("region08_mask2_feather", 0.3);
	editor->undoPage(kSafetyPage);
	EXPECT_DOUBLE_EQ(get("region08_mask2_feather"), 0.3);
	EXPECT_EQ(status(), QStringLiteral("该项已被后续修改，本次未覆盖较新的设置。"));
	EXPECT_EQ(entries(kSafetyPage), 0u) << "the entry is used up";

	// No undo while a plate capture runs.
	set("region08_mask3_feather", 0.2, kSafetyPage);
	editor->captureRunning = true;
	editor->undoPage(kSafetyPage);
	EXPECT_EQ(entries(kSafetyPage), 1u);
	editor->captureRunning = false;
}

TEST_F(RegionEditPathTest, OneSaveAfterABurst)
{
	const int saves = fakefe::saveCount();
	for (int i = 0; i < 5; ++i)
		set("softness", 0.1 + i / 100.0, kBackgroundPage);
	QTimer &timer = editor->editPath->saveTimer;
	EXPECT_TRUE(timer.isActive());
	EXPECT_TRUE(timer.isSingleShot());
	EXPECT_EQ(timer.interval(), 350);
	EXPECT_EQ(fakefe::saveCount(), saves) << "not before the timer";
	ASSERT_TRUE(regionrig::waitFor([&] { return fakefe::saveCount() > saves; }));
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_FALSE(timer.isActive());
	EXPECT_FALSE(editor->editPath->savePending()) << "nothing left that could save again";

	// A save due when the filter is gone is dropped.
	set("softness", 0.3, kBackgroundPage);
	obs_source_remove(rig.filter.get());
	editor->flushPendingSave();
	EXPECT_EQ(fakefe::saveCount(), saves + 1);
	EXPECT_FALSE(editor->editPath->savePending());
}

TEST_F(RegionEditPathTest, FilterGoneClosesTheEditor)
{
	rig.host->show();
	ASSERT_TRUE(editor->isVisible());
	obs_source_remove(rig.filter.get());
	set("similarity", 0.3, kBackgroundPage);
	EXPECT_FALSE(editor->isVisible());
	EXPECT_EQ(entries(kBackgroundPage), 0u);
}

TEST_F(RegionEditPathTest, TheTransactionRunsOnTheGraphicsThreadWhileTheUiThreadWaits)
{
	ASSERT_TRUE(compat::graphicsTasksAvailable()) << "video runs in this tier";
	std::atomic<bool> uiInside{false};
	bool ranOnGraphics = false, ranOffUi = false, uiWasWaiting = false;
	uiInside = true;
	editor->change(
		[&](obs_data_t *s) {
			ranOnGraphics = obs_in_task_thread(OBS_TASK_GRAPHICS);
			ranOffUi = QThread::currentThread() != QCoreApplication::instance()->thread();
			uiWasWaiting = uiInside.load();
			obs_data_set_double(s, "softness", 0.25);
		},
		kBackgroundPage);
	uiInside = false;
	EXPECT_TRUE(ranOnGraphics);
	EXPECT_TRUE(ranOffUi);
	EXPECT_TRUE(uiWasWaiting);
	EXPECT_DOUBLE_EQ(get("softness"), 0.25) << "written by the time change() returns";
}

// A slider row dragged through many values: one queued change per 33 ms, one
// undo entry each, the last value applied exactly on release.
TEST_F(RegionEditPathTest, DraggedSliderRowCoalescesIntoQueuedChanges)
{
	QWidget page;
	auto *layout = new QVBoxLayout(&page);
	QDoubleSpinBox *spin = nullptr;
	QSlider *slider = nullptr;
	int applied = 0;
	editor->addSliderRow(layout, QStringLiteral("相似度"), 0.0, 1.0, &spin, &slider, [&](double v) {
		++applied;
		editor->change([v](obs_data_t *s) { obs_data_set_double(s, "similarity", v); }, kBackgroundPage);
	});
	ASSERT_TRUE(spin && slider);
	EXPECT_EQ(slider->maximum(), 1000);
	EXPECT_DOUBLE_EQ(spin->singleStep(), 0.001);

	// Ten bursts of ten moves, each burst applied once by its timer; the
	// eleventh burst is still pending at the release.
	slider->setSliderDown(true);
	int v = 100;
	for (int burst = 0; burst < 11; ++burst) {
		for (int move = 0; move < 10; ++move)
			slider->setValue(v += 3);
		if (burst < 10) {
			ASSERT_TRUE(regionrig::waitFor([&] { return applied == burst + 1; }));
		}
	}
	EXPECT_DOUBLE_EQ(spin->value(), v / 1000.0) << "the spin box follows at once";
	EXPECT_EQ(applied, 10);
	slider->setSliderDown(false); // the release applies the pending value, waited
	EXPECT_EQ(applied, 11);
	EXPECT_DOUBLE_EQ(get("similarity"), v / 1000.0);
	EXPECT_EQ(editor->editPath->liveInFlight(), 0u) << "the waited change ran after the queued ones";
	EXPECT_EQ(entries(kBackgroundPage), 11u) << "one entry per applied change";

	// Undo steps back through the applied values in order.
	double previous = get("similarity");
	for (int i = 0; i < 3; ++i) {
		editor->undoPage(kBackgroundPage);
		const double now = get("similarity");
		EXPECT_LT(now, previous);
		previous = now;
	}

	// A keyboard step (slider not held) applies at once.
	slider->setValue(500);
	EXPECT_DOUBLE_EQ(get("similarity"), 0.5);
	spin->setValue(0.125);
	EXPECT_EQ(slider->value(), 125);
	EXPECT_DOUBLE_EQ(get("similarity"), 0.125);
}

} // namespace
