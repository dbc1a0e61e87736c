// The region editor's frame poll: which ticks fetch input snapshots and
// previews (counted through stand-in accessors), what a snapshot must be to be
// taken, that every host buffer is freed once, the refresh cadence and its
// reads queued without waiting, and the real filter's snapshot reaching the
// canvas.
#include "core/host/source_settings_txn.h"
#include "editors/region_editor.h"
#include "editors/safety_preview13.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/graphics_hold.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using r417::DataRef;
using r417::SourceRef;
using regionrig::Rig;

namespace {

// Stand-in accessors: each delivered buffer comes from the host allocator.
struct Feed {
	uint32_t width = 64, height = 36;
	// False makes the snapshot accessor refuse before it allocates, so a refused call leaves no
	// buffer to free.
	bool deliver = true;
	// False delivers a buffer under the previous stamp, as if no new frame had come.
	bool newStamps = true;
	// Shared by snapshots and previews and raised before it is handed out, so the first delivery
	// after a reset carries 1001.
	uint64_t stamp = 1000;
	// Counts the calls, refused ones included.
	int snapshots = 0;
	std::vector<uint64_t> since;
	// What the editor asked for, kept before the call's answer overwrites the stamp.
	struct PreviewCall {
		uint32_t view;
		bool full;
		uint64_t stamp;
		obs_source_t *source;
	};
	std::vector<PreviewCall> previews;
	bool deliverPreview = true;
	std::string targetUuid;
	obs_source_t *target = nullptr;

	// Ownership passes to the receiver, which has to give the memory back to the host allocator.
	// The minimum of 4 bytes means that a 0 x 36 delivery still hands over a real buffer that can
	// leak.
	static uint8_t *buffer(uint32_t w, uint32_t h, uint8_t value)
	{
		auto *pixels = static_cast<uint8_t *>(bmalloc(std::max<size_t>(size_t(w) * h * 4, 4)));
		std::memset(pixels, value, std::max<size_t>(size_t(w) * h * 4, 4));
		return pixels;
	}

	// The lambdas hold this Feed's address, so it must stay in place and outlive the editor using
	// them. Assigning a new Feed to the same variable is fine: the address stays and the counters
	// start over.
	RegionFrameAccess access()
	{
		RegionFrameAccess a;
		a.inputSnapshot = [this](obs_source_t *, uint8_t **pixels, uint32_t *w, uint32_t *h, uint64_t after,
					 uint64_t *out) {
			++snapshots;
			since.push_back(after);
			if (!deliver)
				return false;
			*pixels = buffer(width, height, 0x40);
			*w = width;
			*h = height;
			*out = newStamps ? ++stamp : stamp;
			return true;
		};
		// The stamp goes both ways: in comes the one the editor already has, with 0 for none, and
		// out goes the one of the delivered picture.
		a.preview = [this](obs_source_t *source, uint32_t view, bool full, uint8_t **pixels, uint32_t *w,
				   uint32_t *h, uint64_t *inout) {
			previews.push_back({view, full, *inout, source});
			if (!deliverPreview)
				return false;
			*pixels = buffer(width, height, 0x80);
			*w = width;
			*h = height;
			*inout = ++stamp;
			return true;
		};
		// The result owns a reference of its own, while the target pointer here is merely
		// borrowed. A null target still reports the uuid.
		a.overallTarget = [this](obs_source_t *, obs_source_t *) {
			RegionFrameAccess::Target t;
			if (target)
				t.source.reset(obs_source_get_ref(target));
			t.uuid = targetUuid;
			return t;
		};
		return a;
	}
};

class RegionEditorPoll : public ::testing::Test {
protected:
	// A shown window whose ticks the test makes itself.
	RegionEditor *window()
	{
		// The accessors are swapped in before the camera is set and the window shown, so the ticks
		// made later reach the feed. The timer is stopped last, after show(), leaving pollFrame()
		// calls as the ticks.
		editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false);
		editor->frameAccess = feed.access();
		editor->setSource(rig.camera.get());
		rig.host->show();
		editor->show();
		editor->frameTimer->stop();
		return editor.get();
	}
	// Places a frame on the canvas without a fetch, so snapshot counts start at zero. Its size
	// should equal the camera's, since a difference makes the next tick fetch and refresh.
	void withFrame(int w = 64, int h = 36)
	{
		editor->canvas->frame = QImage(w, h, QImage::Format_RGBX8888);
		editor->canvas->frame.fill(Qt::gray);
		editor->frameStamp = feed.stamp;
	}
	// Every graphics task queued before this one has run when it returns.
	void landQueuedTasks() { testenv::landQueuedTasks(rig.filter.get()); }
	// Changes the mode behind the editor's back. The method combo follows at the next refresh,
	// mode 2 showing as index 1, which makes it the tests' sign that a refresh took place.
	void externalMode(int mode)
	{
		DataRef patch(obs_data_create());
		obs_data_set_int(patch.get(), "background_mode", mode);
		DataRef snapshot(source_settings_exchange(rig.filter.get(), patch.get(), false));
	}

	// The order matters at destruction: the editor goes first, then the feed its accessors point
	// into, then the rig with the filter and host.
	Rig rig;
	Feed feed;
	std::unique_ptr<RegionEditor> editor;
};

// One editor state and what two ticks in it may fetch. The view is the combo index: 0 camera, 1
// matte, 2 composite.
struct PolicyCase {
	const char *name;
	int view;
	bool frame;
	bool picking, drawing, captureRunning, dragging;
	int wantSnapshots; // over two ticks
	bool wantPreview;
};

TEST_F(RegionEditorPoll, FetchPolicy)
{
	// The snapshot counts tell three behaviours apart: 0 when the tick needs no input frame, 1
	// when the first tick satisfies the need, and 2 when each tick wants a newer frame.
	const PolicyCase cases[] = {
		{"matte view, frame shown", 1, true, false, false, false, false, 0, true},
		{"composite view, frame shown", 2, true, false, false, false, false, 0, true},
		{"camera view", 0, true, false, false, false, false, 2, false},
		{"no frame yet", 1, false, false, false, false, false, 1, true},
		{"drawing a region in the window", 1, true, false, true, false, false, 2, true},
		{"capture running", 1, true, false, false, true, false, 2, true},
		{"waiting pick: one frame, then frozen", 1, true, true, false, false, false, 1, false},
		{"rectangle dragged", 0, true, false, false, false, true, 0, false},
	};
	for (const PolicyCase &c : cases) {
		SCOPED_TRACE(c.name);
		feed = Feed();
		window();
		editor->viewCombo->setCurrentIndex(c.view);
		if (c.frame)
			withFrame();
		editor->picking = c.picking;
		// A pick starts out waiting for a frame. The first tick takes one, freezes it and clears
		// the flag, so the second tick fetches nothing and the user picks from a still picture.
		editor->pickFrameWaiting = c.picking;
		editor->regionDrawing = c.drawing;
		editor->captureRunning = c.captureRunning;
		if (c.captureRunning)
			editor->captureClock.start();
		editor->canvas->rectDragging = c.dragging;
		editor->pollFrame();
		editor->pollFrame();
		EXPECT_EQ(feed.snapshots, c.wantSnapshots);
		EXPECT_EQ(!feed.previews.empty(), c.wantPreview);
		if (c.picking) {
			EXPECT_TRUE(editor->pickFrameFrozen);
			EXPECT_FALSE(editor->pickFrameWaiting);
			EXPECT_EQ(editor->statusLine->toolTip(),
				  QStringLiteral("点击右侧视频背景取色，或点击取消退出。"));
		}
		// The combo index is not the filter's view number: the matte at index 1 asks for view 0,
		// the composite at index 2 for view 2.
		if (c.wantPreview && !feed.previews.empty()) {
			EXPECT_EQ(feed.previews.front().view, c.view == 2 ? 2u : 0u);
		}
		// Ends the editor before the next round resets the feed, and drops the flags set above so
		// they cannot reach the next case.
		editor.reset();
	}
}

TEST_F(RegionEditorPoll, ArmedCaptureRunsFromItsFirstFrame)
{
	window();
	withFrame();
	// Only the flags are set, as if the capture had been requested; the tick itself has to turn
	// armed into running.
	editor->captureArmed = true;
	editor->captureClock.start();
	editor->pollFrame();
	EXPECT_FALSE(editor->captureArmed);
	EXPECT_TRUE(editor->captureRunning);
}

TEST_F(RegionEditorPoll, CameraSizeChangeForcesAFetchAndARefresh)
{
	window();
	withFrame();
	// A pending outside change that a plain tick leaves unseen, so the combo later proves that the
	// size change caused the refresh.
	externalMode(2);
	editor->pollFrame();
	EXPECT_EQ(feed.snapshots, 0);
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 0) << "no refresh on a plain tick";

	DataRef size(obs_data_create());
	obs_data_set_int(size.get(), "width", 80);
	obs_data_set_int(size.get(), "height", 45);
	obs_source_update(rig.camera.get(), size.get());
	// The source may apply its new settings on a later video tick, so the width is awaited before
	// the editor polls.
	ASSERT_TRUE(regionrig::waitFor([&] { return obs_source_get_width(rig.camera.get()) == 80; }));
	// The feed has to deliver the new size too. The second tick then finds frame and camera equal
	// and fetches nothing more.
	feed.width = 80;
	feed.height = 45;
	editor->pollFrame();
	EXPECT_EQ(feed.snapshots, 1) << "fetched although the view is the matte";
	EXPECT_EQ(editor->canvas->frame.size(), QSize(80, 45));
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 1) << "the new size refreshed the pages";
	editor->pollFrame();
	EXPECT_EQ(feed.snapshots, 1);
}

TEST_F(RegionEditorPoll, PeriodicRefreshReadsOnThe24thTickAndShowsTheReadOnceItLanded)
{
	window();
	withFrame();
	// Starts the count at a known point: 23 ticks bring it to 23, and the 24th wraps it to 0 and
	// queues the read.
	editor->refreshTick = 0;
	externalMode(2);
	for (int i = 0; i < 23; ++i)
		editor->pollFrame();
	EXPECT_FALSE(editor->refreshRead.pending());
	editor->pollFrame();
	EXPECT_EQ(editor->refreshTick, 0);
	EXPECT_TRUE(editor->refreshRead.pending()) << "the 24th tick queues a read";
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 0) << "shown only once it has landed";
	// Runs the queued read on the graphics thread. The page still waits for the following tick,
	// which picks the result up on the UI thread.
	landQueuedTasks();
	editor->pollFrame();
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 1);
	EXPECT_FALSE(editor->refreshRead.pending());
}

TEST_F(RegionEditorPoll, AReadOvertakenByANewerRefreshIsDropped)
{
	window();
	withFrame();
	// One short of the period, so a single tick queues the read.
	editor->refreshTick = RegionEditor::kRefreshTicks - 1;
	editor->pollFrame(); // reads mode 0
	ASSERT_TRUE(editor->refreshRead.pending());
	// The order is the point of the test: the queued read holds mode 0, the settings then move to
	// 2, and the direct refresh shows 2 before the older result is collected.
	externalMode(2); // lands after the read
	editor->refresh(false, false);
	ASSERT_EQ(editor->backgroundMethodCombo->currentIndex(), 1);
	landQueuedTasks();
	editor->pollFrame();
	EXPECT_FALSE(editor->refreshRead.pending());
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 1) << "the older read does not undo the newer page";
}

TEST_F(RegionEditorPoll, TicksNeverWaitForTheGraphicsThread)
{
	window();
	withFrame();
	externalMode(2);
	// A tick that waited for a graphics task would sit in the hold until it gives up.
	{
		// Keeps the graphics thread busy for this scope, so the reads queued by the ticks cannot
		// land while the loop runs.
		testenv::GraphicsHold hold;
		// The product of both periods is long enough for the slower effect read to be queued as
		// well as the page's.
		for (int i = 0; i < RegionEditor::kRefreshTicks * RegionEditor::kEffectTicks; ++i)
			editor->pollFrame();
		EXPECT_TRUE(hold.release()) << "a tick waited for the graphics thread";
	}
	EXPECT_TRUE(editor->refreshRead.pending());
	EXPECT_TRUE(editor->effectRead.pending());
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 0);
	landQueuedTasks();
	// Keeps the next tick from reaching the period and queuing a fresh read, which would leave
	// refreshRead pending again.
	editor->refreshTick = 0;
	editor->pollFrame();
	EXPECT_EQ(editor->backgroundMethodCombo->currentIndex(), 1) << "the held reads landed afterwards";
	EXPECT_FALSE(editor->refreshRead.pending());
	EXPECT_FALSE(editor->effectRead.pending());
}

TEST_F(RegionEditorPoll, PreviewStampsAndTheZoomedSlot)
{
	window();
	withFrame();
	editor->pollFrame();
	editor->pollFrame();
	ASSERT_EQ(feed.previews.size(), 2u);
	// Stamp 0 asks for whatever picture there is, since none is shown yet.
	EXPECT_EQ(feed.previews[0].stamp, 0u);
	EXPECT_FALSE(feed.previews[0].full);
	EXPECT_NE(feed.previews[1].stamp, 0u) << "asks for a newer picture than the one shown";
	EXPECT_FALSE(editor->mattePicture.isNull());
	// Equal cache keys mean both QImages share one pixel buffer: the matte is displayed without a
	// copy.
	EXPECT_EQ(editor->canvas->displayImage.cacheKey(), editor->mattePicture.cacheKey());

	// Leaving fit mode switches to the full-size picture. The old stamp belongs to the reduced
	// one, and keeping it could hold back the first full picture.
	editor->canvas->fit = false;
	editor->pollFrame();
	EXPECT_EQ(feed.previews[2].stamp, 0u) << "zooming resets the stamps";
	EXPECT_TRUE(feed.previews[2].full);

	// A refused preview keeps the picture shown.
	feed.deliverPreview = false;
	// The key changes when another image is assigned, so an equal key shows that the refused call
	// left the picture alone.
	const qint64 shown = editor->mattePicture.cacheKey();
	editor->pollFrame();
	EXPECT_EQ(editor->mattePicture.cacheKey(), shown);
}

TEST_F(RegionEditorPoll, GroupModeCompositeFollowsTheResolvedSource)
{
	window();
	withFrame();
	editor->viewCombo->setCurrentIndex(2);
	editor->groupMode = true;
	// The camera serves as the resolved source because it differs from the filter, so the recorded
	// pointer tells which of the two was asked.
	feed.target = rig.camera.get();
	feed.targetUuid = "group-a";
	editor->pollFrame();
	ASSERT_EQ(feed.previews.size(), 1u);
	EXPECT_EQ(feed.previews[0].source, rig.camera.get());
	// The resolved source is asked for view 0, whereas a composite from the filter itself uses
	// view 2.
	EXPECT_EQ(feed.previews[0].view, 0u);
	EXPECT_FALSE(editor->compositePicture.isNull());

	// The source pointer stays the same and just the uuid changes, so the uuid decides whose
	// picture it is. The preview is refused so that no new picture can hide the dropping of the
	// old one.
	feed.targetUuid = "group-b";
	feed.deliverPreview = false;
	editor->pollFrame();
	EXPECT_TRUE(editor->compositePicture.isNull()) << "another source's picture is dropped at once";
	EXPECT_EQ(editor->compositeSourceUuid, "group-b");

	editor->toolPreviewKind = 1; // a tool preview composes from the filter itself
	feed.deliverPreview = true;
	editor->pollFrame();
	EXPECT_EQ(feed.previews.back().source, rig.filter.get());

	editor->toolPreviewKind = -1;
	editor->setSource(nullptr);
	editor->groupMode = true; // as shown until the effect page's next refresh
	const size_t calls = feed.previews.size();
	editor->pollFrame();
	EXPECT_EQ(feed.previews.size(), calls) << "without a camera nothing resolves";
}

struct SnapshotCase {
	const char *name;
	uint32_t width, height;
	bool deliver, newStamp;
	bool taken;
};

// Against plain sources (no matting filter with workers of its own), so that
// the host allocator's count is the editor's and the feed's alone.
TEST(RegionEditorPollBuffers, SnapshotsAreCheckedAndEveryBufferIsFreedOnce)
{
	// There is no Rig here, so the test redirects the settings itself; the directory is declared
	// first to outlive the editors.
	QTemporaryDir settingsDir;
	QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
	fakefe::reset();
	SourceRef stand = regionrig::makeCamera("buffers filter", 64, 36);
	SourceRef camera = regionrig::makeCamera("buffers camera", 64, 36);
	QWidget host;
	host.show();
	Feed feed;
	// The host's one-time set-up of what an editor uses is not counted, nor
	// the camera's id, which the effect page's model gives it once.
	{
		// Created and destroyed before the baseline is read, so that one-time allocations are
		// already part of it.
		auto first = std::make_unique<RegionEditor>(stand.get(), &host, false);
		first->setSource(camera.get());
	}
	const long baseline = bnum_allocs();
	{
		auto editor = std::make_unique<RegionEditor>(stand.get(), &host, false);
		editor->frameAccess = feed.access();
		editor->setSource(camera.get());
		editor->show();
		editor->frameTimer->stop();
		editor->viewCombo->setCurrentIndex(0);
		// The rows build on each other. The first takes stamp 1001, the refusal leaves it there,
		// and the third delivers 1001 again. The zero and 16385 widths come with newer stamps, so
		// their size alone rules them out; 16384 is the largest width taken.
		const SnapshotCase cases[] = {
			{"first frame", 64, 36, true, true, true},
			{"nothing newer", 64, 36, false, true, false},
			{"the same stamp again", 64, 36, true, false, false},
			{"zero width", 0, 36, true, true, false},
			{"wider than 16384", 16385, 1, true, true, false},
			{"16384 wide", 16384, 1, true, true, true},
			{"back to the camera size", 64, 36, true, true, true},
		};
		for (const SnapshotCase &c : cases) {
			SCOPED_TRACE(c.name);
			feed.width = c.width;
			feed.height = c.height;
			feed.deliver = c.deliver;
			feed.newStamps = c.newStamp;
			// A replaced frame has a new cache key even when its size and pixels equal the old
			// ones.
			const qint64 before = editor->canvas->frame.cacheKey();
			editor->pollFrame();
			EXPECT_EQ(editor->canvas->frame.cacheKey() != before, c.taken);
			if (c.taken) {
				EXPECT_EQ(editor->frameStamp, feed.stamp);
			}
		}
		EXPECT_TRUE(feed.previews.empty()) << "the camera view takes no previews";
		// Shares the pixels with the canvas, so the buffer may be freed only when this last copy
		// goes at the end of the scope, before the count below is compared.
		QImage kept = editor->canvas->frame; // a copy outlives the editor
		editor.reset();
		EXPECT_EQ(kept.pixel(0, 0) & 0xFFFFFF, 0x404040u);
	}
	// Waits instead of comparing once, because work still queued when the editor ended may free
	// its memory a little later.
	EXPECT_TRUE(regionrig::waitFor([&] { return bnum_allocs() == baseline; }))
		<< "allocations left: " << bnum_allocs() - baseline;
	fakefe::teardown();
}

TEST_F(RegionEditorPoll, EmbeddedPagePollsOnlyWhileActive)
{
	RegionEditorHandle h = createEmbeddedRegionEditor(rig.filter.get(), rig.camera.get(), rig.host.get());
	auto *embedded = dynamic_cast<RegionEditor *>(h.editor);
	ASSERT_TRUE(embedded);
	embedded->frameAccess = feed.access();
	embedded->pollFrame();
	EXPECT_EQ(feed.snapshots, 0) << "inactive";
	h.activate(true, 1);
	// Activation starts the timer, so it is stopped here to keep the count to the two ticks made
	// by hand.
	embedded->frameTimer->stop();
	embedded->pollFrame();
	embedded->pollFrame();
	EXPECT_EQ(feed.snapshots, 1) << "the composite view takes one frame for the canvas";
	EXPECT_TRUE(feed.previews.empty()) << "the composite is not mirrored onto the host's preview";

	// A view that needs the host's preview, which this host does not offer.
	embedded->viewCombo->setCurrentIndex(0);
	embedded->pollFrame();
	EXPECT_EQ(embedded->viewCombo->currentIndex(), 2) << "the embedded tools were left";
	// Deleted by hand while the rig's filter and host are still alive; the fixture's own editor
	// stays empty in this test.
	delete embedded;
}

TEST_F(RegionEditorPoll, TheFiltersSnapshotReachesTheCanvas)
{
	// Built without window(), which would put the feed in place of the real accessors and stop the
	// timer this test relies on.
	editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false);
	editor->setSource(rig.camera.get());
	editor->viewCombo->setCurrentIndex(0);
	rig.host->show();
	editor->show();
	// A source on an output channel is rendered, and its filter with it; otherwise there might be
	// no frame to snapshot.
	obs_set_output_source(0, rig.camera.get());
	const bool shown = regionrig::waitFor([&] { return !editor->canvas->frame.isNull(); });
	// Cleared before the assertion, whose early return would otherwise leave the camera held by
	// the output channel.
	obs_set_output_source(0, nullptr);
	ASSERT_TRUE(shown);
	EXPECT_EQ(editor->canvas->frame.size(), QSize(64, 36));
	EXPECT_EQ(editor->canvas->frame.format(), QImage::Format_RGBX8888);
	// The source's colour is in ABGR order, so 0xFF3060C0 has red C0, green 60 and blue 30.
	// QImage::pixel() answers in ARGB order, hence 0xC06030 once the alpha is masked off.
	EXPECT_EQ(editor->canvas->frame.pixel(10, 10) & 0xFFFFFF, 0xC06030u) << "the camera's colour (0xFF3060C0)";
	EXPECT_NE(editor->frameStamp, 0u);
	EXPECT_EQ(editor->canvas->displayImage.cacheKey(), editor->canvas->frame.cacheKey());
}

} // namespace
