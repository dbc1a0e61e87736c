// The composition behind the matting filters and the accessors that editors
// use: backgrounds (colour, image, video) and their fit, per-asset grades, the
// private background media's life, masks restored from the ungraded copy,
// preview slots, the effect's failure, and the polling contract.
#include "core/composition/composition08.h"
#include "core/filter/matting_filter.h"
#include "core/filter/matting_filter_access.h"
#include "core/filter/matting_registry.h"
#include "core/host/obs_holders.h"
#include "tests/support/filter_chain.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/test_clips.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <util/platform.h>
#include <vector>

using r417::DataRef;

namespace {

// Drives the background composition through a chain, a solid source with a filter on it: settings
// go in as JSON, frames are rendered, and pixels, counters and status text are read back. Media
// and grading tables become ready some time after they are asked for, so tests that need them
// render until a condition holds. Previews and snapshots are polled: one call places the request,
// a render fills it, and a later call hands over pixels that the test frees with bfree. The
// composition's clock is shared by the whole process, so tests that replace it set it back to null
// when they finish.
constexpr uint32_t kKeyAbgr = 0xFF67AF59; // the default key colour: keyed away
constexpr uint32_t kRedAbgr = 0xFF0000FF;
constexpr uint32_t kPurpleAbgr = 0xFF912C6A; // (106, 44, 145)

using testenv::Chain;
using testenv::makeSolid;
using testenv::writeImage;

// Compares byte by byte from the lowest, which is red in an ABGR value: kPurpleAbgr gives 0x6A =
// 106, 0x2C = 44, 0x91 = 145 and alpha 255. Alpha counts as well, so a keyed-out pixel does not
// match an opaque colour. The tolerance is inclusive: with 4, a difference of 4 passes and 5
// fails.
bool near(uint32_t abgr, const uint8_t *px, int tol = 4)
{
	for (int c = 0; c < 4; ++c)
		if (std::abs(int((abgr >> (8 * c)) & 0xff) - int(px[c])) > tol)
			return false;
	return true;
}

// The extra text is placed just before the closing brace, so it must be empty or start with a
// comma. The file name goes in unescaped and must hold no character that JSON would need escaped.
std::string backgroundJson(int kind, const std::string &file, const char *extra = "")
{
	return "{\"composition08_enabled\": true, \"background08_kind\": " + std::to_string(kind) +
	       ", \"background08_file\": \"" + file + "\", \"background08_color\": " + std::to_string(kPurpleAbgr) +
	       extra + "}";
}

// Added to the real time, so a test can jump past a time limit without sleeping while the clock
// still runs on. Zero gives the real time.
std::atomic<uint64_t> g_fake_offset{0};
uint64_t fakeClock()
{
	return os_gettime_ns() + g_fake_offset.load();
}

// The composition's clock held at one instant for the holder's life: slot ages
// stay 0 however long a frame takes.
std::atomic<uint64_t> g_frozen_ns{0};
uint64_t frozenClock()
{
	return g_frozen_ns.load();
}
struct FrozenClock {
	FrozenClock()
	{
		// The instant is stored before the clock is installed, so the first reading cannot return
		// 0 or the instant of an earlier test.
		g_frozen_ns = os_gettime_ns();
		r417::composition08_set_clock(frozenClock);
	}
	~FrozenClock() { r417::composition08_set_clock(nullptr); }
	// A copy's destructor would take the clock away while the first holder still relies on it.
	FrozenClock(const FrozenClock &) = delete;
	FrozenClock &operator=(const FrozenClock &) = delete;
};

} // namespace

TEST(Composition, NothingNeededPresentsFinalWithoutOpeningTheEffect)
{
	Chain chain(kRedAbgr, "{}");
	const testenv::Image out = chain.render();
	chain.render();
	EXPECT_TRUE(near(kRedAbgr, out.px(10, 10)));
	const r417::composition08_stats s = chain.stats();
	EXPECT_EQ(s.effect_loads, 0u);
	EXPECT_EQ(s.composed_frames, 0u);
	EXPECT_GE(s.passthrough_frames, 2u);
	// The key has the form "kind:file"; here kind 0, no background, with an empty file.
	EXPECT_EQ(s.asset_key, "0:");
}

TEST(Composition, SolidColourBehindThePersonAndKindOutOfRange)
{
	Chain chain(kKeyAbgr, backgroundJson(1, ""));
	const testenv::Image out = chain.render();
	EXPECT_TRUE(near(kPurpleAbgr, out.px(30, 18))) << std::hex << out.at(30, 18);
	// A plain colour needs no media source behind it.
	EXPECT_EQ(chain.stats().media_created, 0u);
	EXPECT_EQ(chain.stats().normalize_draws, 1u);

	// 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, the solid colour, so the range has
	// to be judged on the full 64-bit value.
	for (long long kind : {5ll, 4294967297ll}) {
		SCOPED_TRACE(kind);
		// Each bad value starts from a working colour background, so the empty picture afterwards
		// is the effect of that value and not left over from the previous round.
		chain.update(backgroundJson(1, ""));
		chain.render();
		chain.update("{\"background08_kind\": " + std::to_string(kind) + "}");
		const testenv::Image none = chain.render();
		EXPECT_EQ(none.px(30, 18)[3], 0) << "reads as none: the keyed person alone";
		EXPECT_EQ(chain.stats().asset_key, "0:");
	}
}

TEST(Composition, ImageFittedByContainAndCover)
{
	testenv::TempDir dir;
	const std::string file = writeImage(dir, "red.png", 48, 36, QColor(255, 0, 0)); // 4:3 into 16:9
	Chain chain(kKeyAbgr, "{}");
	// Preset to values a correct call would not leave, so the zeros checked below prove that the
	// refused call wrote them.
	uint32_t fw = 7, fh = 7;
	float x = -1, y = -1, w = -1, h = -1;
	EXPECT_FALSE(direct_filter_get_composition_geometry(chain.filter, &fw, &fh, &x, &y, &w, &h));
	EXPECT_EQ(fw, 0u);
	EXPECT_EQ(fh, 0u);

	chain.update(backgroundJson(2, file));
	ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));
	const testenv::Image out = chain.render();
	ASSERT_TRUE(direct_filter_get_composition_geometry(chain.filter, &fw, &fh, &x, &y, &w, &h));
	EXPECT_EQ(fw, 64u);
	EXPECT_EQ(fh, 36u);
	// Contain takes the smaller scale: min(64/48, 36/36) = 1, so the image stays 48 wide. That is
	// 48/64 = 0.75 of the frame, with (1 - 0.75) / 2 = 0.125 free on each side.
	EXPECT_NEAR(x, 0.125f, 1e-5);
	EXPECT_NEAR(y, 0.0f, 1e-5);
	EXPECT_NEAR(w, 0.75f, 1e-5);
	EXPECT_NEAR(h, 1.0f, 1e-5);
	EXPECT_TRUE(near(kRedAbgr, out.px(32, 18))) << std::hex << out.at(32, 18);
	// The image begins at 0.125 * 64 = 8, so column 2 lies in the empty strip.
	EXPECT_EQ(out.px(2, 18)[3], 0) << "contain leaves the sides empty";
	EXPECT_EQ(chain.status(), "");

	chain.update(backgroundJson(2, file, ", \"background08_fit\": 1"));
	const testenv::Image cover = chain.render();
	ASSERT_TRUE(direct_filter_get_composition_geometry(chain.filter, &fw, &fh, &x, &y, &w, &h));
	EXPECT_NEAR(x, 0.0f, 1e-5);
	// Cover takes the larger scale, 64/48, which makes the image 64 by 48. Its height is 48/36 =
	// 4/3 of the frame, and centring it gives y = (1 - 4/3) / 2 = -1/6, so the top and bottom are
	// cut off.
	EXPECT_NEAR(y, -1.0f / 6.0f, 1e-5);
	EXPECT_NEAR(w, 1.0f, 1e-5);
	EXPECT_NEAR(h, 4.0f / 3.0f, 1e-5);
	EXPECT_TRUE(near(kRedAbgr, cover.px(2, 18)));
}

// A still image is drawn into its target once per change of image, size or
// fit; the frames in between show that picture unchanged, byte for byte, and
// a fresh chain that draws it for the first time gives the same bytes.
TEST(Composition, StillImageDrawnOncePerChangeOfImageOrFit)
{
	testenv::TempDir dir;
	QImage pattern(40, 30, QImage::Format_RGB32); // 4:3 into 16:9: the fit shows
	for (int y = 0; y < pattern.height(); ++y)
		for (int x = 0; x < pattern.width(); ++x)
			pattern.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
	const std::string file = dir.file("pattern.png");
	ASSERT_TRUE(pattern.save(QString::fromStdString(file)));

	// Set by hand and not through FrozenClock, because the test itself moves this clock forward
	// between frames.
	g_frozen_ns = os_gettime_ns();
	r417::composition08_set_clock(frozenClock);
	struct Step {
		const char *what;
		std::string json;
	};
	const Step steps[] = {
		{"contain", backgroundJson(2, file)},
		{"cover", backgroundJson(2, file, ", \"background08_fit\": 1")},
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		Chain chain(kKeyAbgr, step.json);
		ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));
		const testenv::Image first = chain.render();
		// Waiting for the image may take any number of frames, so the test checks how the count
		// grows from here, not its absolute value.
		const uint64_t drawn = chain.stats().media_draws;
		for (int i = 0; i < 3; ++i) {
			const testenv::Image again = chain.render();
			EXPECT_EQ(again.rgba, first.rgba) << "frame " << i;
		}
		EXPECT_EQ(chain.stats().media_draws, drawn);
		// The frozen clock moves on by one second. The image is then drawn again although nothing
		// changed, which must add exactly one draw and leave the bytes the same.
		g_frozen_ns += 1000000000ull;
		EXPECT_EQ(chain.render().rgba, first.rgba);
		EXPECT_EQ(chain.stats().media_draws, drawn + 1) << "drawn again a second on";
	}
	// The first chain switched from contain to cover shows what a fresh cover
	// chain shows.
	Chain switched(kKeyAbgr, steps[0].json);
	ASSERT_TRUE(switched.renderUntil([&] { return switched.stats().media_kind == 2; }));
	// Makes sure the contain picture has been drawn before the count is taken, so the one extra
	// draw below belongs to the switch to cover.
	switched.render();
	const uint64_t drawn = switched.stats().media_draws;
	switched.update(steps[1].json);
	const testenv::Image cover = switched.render();
	EXPECT_EQ(switched.stats().media_draws, drawn + 1);
	Chain fresh(kKeyAbgr, steps[1].json);
	ASSERT_TRUE(fresh.renderUntil([&] { return fresh.stats().media_kind == 2; }));
	EXPECT_EQ(fresh.render().rgba, cover.rgba);
	r417::composition08_set_clock(nullptr);
}

// An image background with no file chosen is answered with a status text asking for an image or
// video; no media source is made for it.
TEST(Composition, EmptyFileAskedForAndNoSource)
{
	Chain chain(kKeyAbgr, backgroundJson(2, ""));
	chain.render();
	EXPECT_EQ(chain.status(), "请选择背景图片或视频");
	EXPECT_EQ(chain.stats().media_created, 0u);
}

TEST(Composition, OneGradePerBackgroundAsset)
{
	ASSERT_TRUE(testenv::registerLinkedFilters());
	// A bare state with no filter behind it and no rendering: the grades are swapped entirely in
	// composition08_update, which changes the settings object it is given.
	r417::composition08_state *state = r417::composition08_create(nullptr);
	ASSERT_NE(state, nullptr);
	DataRef settings(obs_data_create());
	// A missing grade and a grade without an exposure set by the user both read as 0.0, so
	// "defaults" and "nothing stored" look alike here.
	auto exposureOf = [&](obs_data_t *grade) {
		return grade && obs_data_has_user_value(grade, "grade08_exposure")
			       ? obs_data_get_double(grade, "grade08_exposure")
			       : 0.0;
	};
	// Acts like an editor changing the file and perhaps the grade in one step. With a null
	// exposure the settings still hold the previous file's grade when the update runs, and the
	// update has to replace it with the new file's own. The return value is the exposure that the
	// update left behind.
	auto choose = [&](const char *file, const char *exposure) {
		obs_data_set_int(settings.get(), "background08_kind", 2);
		obs_data_set_string(settings.get(), "background08_file", file);
		if (exposure) {
			DataRef grade(obs_data_create_from_json(
				(std::string("{\"grade08_exposure\": ") + exposure + "}").c_str()));
			obs_data_set_obj(settings.get(), "background_grade08", grade.get());
		}
		r417::composition08_update(state, settings.get());
		// obs_data_get_obj returns a new reference, which the holder releases; the same goes for
		// the two lookups in the next helper.
		DataRef grade(obs_data_get_obj(settings.get(), "background_grade08"));
		return exposureOf(grade.get());
	};
	// Looks up the grade filed under an asset's "kind:file" key, for example "2:/a.png", or 0.0 if
	// there is none.
	auto stored = [&](const char *key) {
		DataRef assets(obs_data_get_obj(settings.get(), "background08_assets"));
		DataRef grade(assets ? obs_data_get_obj(assets.get(), key) : nullptr);
		return exposureOf(grade.get());
	};

	EXPECT_DOUBLE_EQ(choose("/a.png", "0.5"), 0.5);
	// The settings still carry A's 0.5 at this call. The update files it under A and gives B the
	// defaults, as the next check shows.
	EXPECT_DOUBLE_EQ(choose("/b.png", nullptr), 0.0) << "B starts with the grading defaults";
	EXPECT_DOUBLE_EQ(stored("2:/a.png"), 0.5);
	EXPECT_DOUBLE_EQ(choose("/b.png", "-0.25"), -0.25);
	EXPECT_DOUBLE_EQ(choose("/a.png", nullptr), 0.5) << "A's own grade comes back";
	EXPECT_DOUBLE_EQ(stored("2:/b.png"), -0.25);
	// File and grade change together. The 1.5 differs from the grade A had, so it is taken as an
	// edit meant for C and is neither replaced by defaults nor filed under A, which keeps 0.5.
	EXPECT_DOUBLE_EQ(choose("/c.png", "1.5"), 1.5) << "a file change with a grade edit keeps the edit";
	EXPECT_DOUBLE_EQ(stored("2:/a.png"), 0.5);
	r417::composition08_destroy(state);
}

TEST(Composition, VideoSwappedInWhenItHasAFramePausedAndReleased)
{
	testenv::TempDir dir;
	const std::string clip = dir.file("blue.mkv");
	ASSERT_TRUE(testenv::makeClip(clip, "color=c=blue:s=32x18:r=30", 3.0));
	Chain chain(kKeyAbgr, backgroundJson(3, clip));
	testenv::Image out;
	// The condition renders its own frame and looks at a pixel as well as the kind, so it holds
	// once the blue clip is really on screen and not merely chosen.
	EXPECT_TRUE(chain.renderUntil([&] {
		out = chain.render();
		return chain.stats().media_kind == 3 && out.px(32, 18)[2] > 200 && out.px(32, 18)[0] < 40;
	}))
		<< std::hex << out.at(32, 18);

	int32_t state = -1;
	chain.update(backgroundJson(3, clip, ", \"background08_paused\": true"));
	EXPECT_TRUE(chain.renderUntil([&] {
		direct_filter_background_media_status(chain.filter, nullptr, nullptr, &state, nullptr, 0);
		return state == OBS_MEDIA_STATE_PAUSED;
	}))
		<< "state " << state;
	// Command 3 seeks, and a negative position is accepted and lands at the start; command 4 is
	// refused.
	EXPECT_TRUE(direct_filter_background_media_control(chain.filter, 3, -500));
	EXPECT_FALSE(direct_filter_background_media_control(chain.filter, 4, 0));
	// Starting at -1 makes a time of 0 or more proof that the call wrote it. The clip is paused,
	// so the position stays near 0 once the seek is done.
	int64_t time = -1, duration = -1;
	EXPECT_TRUE(chain.renderUntil([&] {
		direct_filter_background_media_status(chain.filter, &time, &duration, nullptr, nullptr, 0);
		return time >= 0 && time < 200;
	}))
		<< "a negative seek goes to 0, time " << time;

	// Off: the media is kept without its showing count; scene-linked: released.
	chain.update("{\"composition08_enabled\": false}");
	chain.render();
	EXPECT_TRUE(chain.stats().has_media);
	EXPECT_FALSE(chain.stats().media_showing);
	chain.update("{\"composition08_enabled\": true, \"composition08_scene_linked\": true}");
	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t stamp = 0;
	// Asks for the background slot although the mode is scene-linked, so the checks below show
	// that even a wanted preview does not keep the media alive.
	direct_filter_get_composition_preview(chain.filter, 1, 0, 0, false, &pixels, &w, &h, &stamp);
	const testenv::Image linked = chain.render();
	EXPECT_FALSE(chain.stats().has_media);
	EXPECT_FALSE(chain.stats().has_pending_media);
	EXPECT_EQ(linked.px(32, 18)[3], 0) << "no background in scene-linked mode";
	EXPECT_FALSE(direct_filter_background_media_control(chain.filter, 0, 0)) << "no media to command";
}

TEST(Composition, MediaThatNeverLoadsTimesOutAndTheOldBackgroundStays)
{
	testenv::TempDir dir;
	const std::string image = writeImage(dir, "red.png", 64, 36, QColor(255, 0, 0));
	const std::string broken = dir.file("broken.mkv");
	// The file exists, so a media source can be made for it, but it holds no video and no frame
	// will come.
	std::ofstream(broken) << "not a video";
	Chain chain(kKeyAbgr, backgroundJson(2, image));
	ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));

	// Installed once the image is already showing, so that load ran on real time. The offset is 0
	// here, so the change of clock causes no jump.
	r417::composition08_set_clock(fakeClock);
	chain.update(backgroundJson(3, broken));
	chain.render();
	chain.render();
	EXPECT_TRUE(chain.stats().has_pending_media);
	// Makes the pending media 11 seconds older at once, which is past the loading limit, so the
	// next frame gives it up.
	g_fake_offset = 11ull * 1000000000ull;
	const testenv::Image out = chain.render();
	// The real clock comes back before the offset is cleared; in the other order a frame in
	// between could see time run 11 seconds backwards.
	r417::composition08_set_clock(nullptr);
	g_fake_offset = 0;
	EXPECT_FALSE(chain.stats().has_pending_media);
	EXPECT_EQ(chain.stats().media_kind, 2);
	EXPECT_EQ(chain.status(), "背景加载失败或超时，保留上一份可用背景");
	EXPECT_TRUE(near(kRedAbgr, out.px(32, 18))) << "the image stays on screen";
}

namespace {

// A source whose tick, while armed, enters the graphics context as the
// host's own sources do (an image source loading its file), and does so only
// after another thread has taken that context: the graphics thread then waits
// for it while it holds the host's source list.
struct GraphicsTicker {
	std::mutex mutex;
	std::condition_variable cv;
	bool armed = false;
	bool in_tick = false; // the tick holds the source list and waits
	bool held = false;    // the other thread holds the graphics context
};
GraphicsTicker g_ticker;

obs_source_t *makeGraphicsTicker()
{
	// The source type is registered once per process; later calls just create another source of
	// it.
	static bool registered = false;
	if (!registered) {
		registered = true;
		obs_source_info info{};
		info.id = "r417_test_graphics_tick";
		info.type = OBS_SOURCE_TYPE_INPUT;
		info.output_flags = OBS_SOURCE_VIDEO;
		info.get_name = [](void *) -> const char * {
			return "graphics ticker";
		};
		info.create = [](obs_data_t *, obs_source_t *) -> void * {
			// Every source of this type shares the one global object, so destroy has nothing to
			// free.
			return &g_ticker;
		};
		info.destroy = [](void *) {
		};
		info.get_width = [](void *) -> uint32_t {
			return 0;
		};
		info.get_height = [](void *) -> uint32_t {
			return 0;
		};
		info.video_render = [](void *, gs_effect_t *) {
		};
		info.video_tick = [](void *, float) {
			{
				std::unique_lock<std::mutex> lock(g_ticker.mutex);
				// Ticks that were not armed return at once, so ordinary frames are not slowed
				// down.
				if (!g_ticker.armed)
					return;
				// Disarms itself, so one arming blocks one tick and later ticks run freely.
				g_ticker.armed = false;
				g_ticker.in_tick = true;
				g_ticker.cv.notify_all();
				// The wait lets go of the mutex, which the renderer needs to set held. The
				// 10-second limit keeps the graphics thread from hanging if no renderer turns up.
				g_ticker.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_ticker.held; });
			}
			// Entered after the mutex is released. The renderer takes the context first and the
			// mutex second; holding the mutex here could lock the two threads against each other.
			obs_enter_graphics();
			obs_leave_graphics();
		};
		obs_register_source(&info);
	}
	return obs_source_create_private("r417_test_graphics_tick", "ticker", nullptr);
}

// Renders the chain from this thread, as the harness and the benchmarks do,
// while the graphics thread's tick waits for the context this thread holds.
// False when the render did not come back (the process cannot go on then).
bool renderWhileTheTickWaits(const Chain &chain, bool *tickWaited)
{
	{
		std::unique_lock<std::mutex> lock(g_ticker.mutex);
		// Both flags are still set from the previous round and must be cleared before arming, or
		// the waits would end at once.
		g_ticker.in_tick = g_ticker.held = false;
		g_ticker.armed = true;
		*tickWaited = g_ticker.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_ticker.in_tick; });
	}
	std::atomic<bool> done{false};
	// The render has a thread of its own so that this one can give up on it after a time limit.
	std::thread renderer([&] {
		// The context is taken before held is announced, so the tick finds it occupied when it
		// tries to enter.
		obs_enter_graphics();
		{
			std::lock_guard<std::mutex> guard(g_ticker.mutex);
			g_ticker.held = true;
		}
		g_ticker.cv.notify_all();
		testenv::render(chain.source, chain.w, chain.h);
		obs_leave_graphics();
		done = true;
	});
	// Up to 3000 * 10 ms, about 30 seconds, before the render counts as stuck.
	for (int i = 0; i < 3000 && !done; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	if (!done) {
		// Joining a stuck thread would block this one too. The detached thread still refers to
		// this function's locals, so the caller must end the process, as the test below does.
		renderer.detach();
		return false;
	}
	renderer.join();
	return true;
}

} // namespace

// The composition makes, shows, hides and releases its media in the filter's
// tick, never inside a render that holds the graphics context.
TEST(Composition, MediaIsMadeAndReleasedOutsideTheGraphicsContext)
{
	testenv::TempDir dir;
	const std::string image = writeImage(dir, "red.png", 64, 36, QColor(255, 0, 0));
	r417::SourceRef ticker(makeGraphicsTicker());
	ASSERT_TRUE(ticker);
	Chain chain(kKeyAbgr, backgroundJson(2, image));
	// The first round has the image to request. Its end switches to a solid colour, so in the
	// second round there is an image to release.
	for (const char *step : {"request", "release"}) {
		SCOPED_TRACE(step);
		bool tickWaited = false;
		if (!renderWhileTheTickWaits(chain, &tickWaited)) {
			ADD_FAILURE()
				<< "deadlock: the render made or released a host source inside the graphics context";
			// _Exit does not flush streams, so the failure message is written out by hand first.
			std::fflush(stdout);
			std::_Exit(1);
		}
		EXPECT_TRUE(tickWaited) << "the graphics thread's tick waited for the context";
		if (std::string(step) == "request") {
			ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));
			chain.update(backgroundJson(1, ""));
		}
	}
	// The release happens in a tick, not in the render, so ticks must pass before the media can be
	// expected gone.
	testenv::waitTicks(2);
	EXPECT_FALSE(chain.stats().has_media);
	EXPECT_EQ(chain.stats().media_created, 1u);
}

TEST(Composition, MaskedAreasRestoredFromTheUngradedCopy)
{
	// Gain 0.5 in the graded Final; the left half is masked.
	const char *json = R"({"gain": 0.5, "grade08_mask": {"enabled": true, "shapes": [
		{"type": 0, "points": [{"x": 0, "y": 0}, {"x": 0.5, "y": 1}]}]}})";
	testenv::LogCapture log;
	// The grade-only filter does no keying, so the picture is the solid red with the gain and the
	// mask applied.
	Chain chain(kRedAbgr, json, 64, 36, r417::kGradeOnlyFilterId);
	chain.render();
	chain.render();
	const testenv::Image out = chain.render();
	// The points no shape reads have a value at every draw (the host drops the
	// values after each technique): the program logs none as unset.
	EXPECT_FALSE(log.contains("set to invalid size"));
	// The rectangle from x 0 to 0.5 covers columns 0 to 31 of 64. Column 8 is inside and shows the
	// ungraded red; column 56 is outside and keeps the reduced gain.
	EXPECT_TRUE(near(kRedAbgr, out.px(8, 18))) << std::hex << out.at(8, 18);
	EXPECT_LT(out.px(56, 18)[0], 200) << std::hex << out.at(56, 18);
	// One restore draw for each of the three frames.
	EXPECT_EQ(chain.stats().mask_restore_draws, 3u);
}

// The host drops every value an effect was given after each technique, and a
// program logs each uniform left without one: a grade of the background and of
// the whole picture without masks draws frame after frame without a log line.
TEST(Composition, GradesWithoutMasksLeaveNoUniformUnset)
{
	testenv::LogCapture log;
	Chain chain(kKeyAbgr, backgroundJson(1, "",
					     ", \"background_grade08\": {\"grade08_exposure\": -0.5}, "
					     "\"overall_grade08\": {\"grade08_exposure\": 0.5}"));
	for (int i = 0; i < 3; ++i)
		chain.render();
	// The whole-picture grade must be drawn in each of the three frames; for the background, whose
	// colour does not change, a single draw is enough.
	EXPECT_GE(chain.stats().overall_grade_draws, 3u);
	EXPECT_GE(chain.stats().background_grade_draws, 1u);
	EXPECT_FALSE(log.contains("set to invalid size"));
}

TEST(Composition, PreviewSlotSizesAndArguments)
{
	struct Case {
		uint32_t w, h;
		bool full;
		uint32_t ew, eh;
	};
	// Without the full flag 1920x1080 is halved to 960x540, while 640x480 keeps its size; with the
	// flag the slot has the size of the frame.
	const Case cases[] = {{1920, 1080, false, 960, 540},
			      {1920, 1080, true, 1920, 1080},
			      {640, 480, false, 640, 480}};
	for (const Case &c : cases) {
		Chain chain(kRedAbgr, "{}", c.w, c.h, r417::kGradeOnlyFilterId);
		uint8_t *pixels = nullptr;
		uint32_t w = 0, h = 0;
		uint64_t stamp = 0;
		// Slot 3 is refused, and the render after it shows that a refused call places no request.
		EXPECT_FALSE(
			direct_filter_get_composition_preview(chain.filter, 3, 0, 0, c.full, &pixels, &w, &h, &stamp));
		chain.render();
		EXPECT_EQ(chain.stats().preview_renders, 0u) << "a refused argument marks nothing";
		EXPECT_FALSE(
			direct_filter_get_composition_preview(chain.filter, 2, 0, 0, c.full, nullptr, &w, &h, &stamp));
		// The first valid call returns false as there is no picture yet, but it places the request
		// that the next render fills.
		EXPECT_FALSE(
			direct_filter_get_composition_preview(chain.filter, 2, 0, 0, c.full, &pixels, &w, &h, &stamp));
		chain.render();
		ASSERT_TRUE(
			direct_filter_get_composition_preview(chain.filter, 2, 0, 0, c.full, &pixels, &w, &h, &stamp));
		EXPECT_EQ(w, c.ew);
		EXPECT_EQ(h, c.eh);
		// Rows are packed at 4 bytes a pixel. For 960x540 the centre is (270 * 960 + 480) * 4 =
		// byte 1038720.
		EXPECT_TRUE(near(kRedAbgr, pixels + (size_t(h / 2) * w + w / 2) * 4));
		bfree(pixels);
		pixels = nullptr;
		// The stamp is read as well as written: it still names the frame just taken, so there is
		// nothing newer to hand out.
		EXPECT_FALSE(
			direct_filter_get_composition_preview(chain.filter, 2, 0, 0, c.full, &pixels, &w, &h, &stamp))
			<< "the same frame again";
	}
}

TEST(Composition, BackgroundSlotDrawsTheBackgroundWhileTheCompositionIsOff)
{
	// The enabling key is left out, so the slot's request alone is the reason to draw a
	// background.
	Chain chain(kKeyAbgr,
		    "{\"background08_kind\": 1, \"background08_color\": " + std::to_string(kPurpleAbgr) + "}");
	const FrozenClock clock; // a slow frame must not outlive the slot's request
	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t stamp = 0;
	direct_filter_get_composition_preview(chain.filter, 1, 0, 0, false, &pixels, &w, &h, &stamp);
	const testenv::Image out = chain.render();
	ASSERT_TRUE(direct_filter_get_composition_preview(chain.filter, 1, 0, 0, false, &pixels, &w, &h, &stamp));
	EXPECT_TRUE(near(kPurpleAbgr, pixels + (size_t(h / 2) * w + w / 2) * 4));
	bfree(pixels);
	EXPECT_EQ(out.px(32, 18)[3], 0) << "the presented picture has no background";
}

TEST(Composition, MissingEffectLogsOnceAndPresentsFinal)
{
	testenv::TempDir dir;
	// The matting effect and the file it includes, without the composition's effect.
	for (const char *name : {"r417_direct.effect", "r417_colour.effect"}) {
		std::ifstream in(std::string(R417_MODULE_DATA) + "/" + name, std::ios::binary);
		std::ofstream(dir.file(name), std::ios::binary) << in.rdbuf();
	}
	ASSERT_TRUE(testenv::registerLinkedFilters());
	// Must stay in place over all the renders below, because the composition's effect is looked
	// for when a frame first needs it.
	testenv::setLinkedDataDir(dir.path());
	testenv::LogCapture log;
	{
		Chain chain(kKeyAbgr, backgroundJson(1, ""));
		const testenv::Image out = chain.render();
		chain.render();
		chain.render();
		testenv::setLinkedDataDir("");
		EXPECT_EQ(out.px(32, 18)[3], 0) << "Final, keyed";
		EXPECT_EQ(log.count("[composition08] Composition effect failed: missing file"), 1);
		// Three frames but a single attempt to load: the failure is remembered and not retried on
		// each frame.
		EXPECT_EQ(chain.stats().effect_loads, 1u);
		EXPECT_EQ(chain.status(), "Composition effect failed: missing file");
	}
	testenv::setLinkedDataDir("");
}

TEST(FilterAccessors, UnknownSourceAndNullOuts)
{
	obs_source_t *solid = makeSolid(kRedAbgr, 8, 8);
	uint8_t dummy = 0;
	// Not null at the start, so the checks show that a refused call clears the pointer and leaves
	// the caller nothing to free by mistake.
	uint8_t *pixels = &dummy;
	uint32_t w = 0, h = 0;
	uint64_t stamp = 0;
	EXPECT_FALSE(direct_filter_get_input_snapshot(solid, &pixels, &w, &h, 0, &stamp));
	EXPECT_EQ(pixels, nullptr);
	pixels = &dummy;
	EXPECT_FALSE(direct_filter_get_latest_input_snapshot(solid, &pixels, &w, &h, &stamp));
	EXPECT_EQ(pixels, nullptr);
	EXPECT_FALSE(direct_filter_get_composition_geometry(solid, &w, &h, nullptr, nullptr, nullptr, nullptr));
	EXPECT_FALSE(direct_filter_background_media_status(solid, nullptr, nullptr, nullptr, nullptr, 0));
	EXPECT_FALSE(direct_filter_background_media_control(solid, 0, 0));
	obs_source_t *filter;
	{
		Chain chain(kRedAbgr, "{}");
		// Kept as a bare address beyond the chain's life, to ask the accessors about a filter that
		// no longer exists.
		filter = chain.filter;
		EXPECT_FALSE(direct_filter_get_latest_input_snapshot(chain.filter, nullptr, &w, &h, &stamp));
		// All outputs of the status call are optional, so it can serve as a plain test of whether
		// the filter is known, as the loop below uses it.
		EXPECT_TRUE(direct_filter_background_media_status(chain.filter, nullptr, nullptr, nullptr, nullptr, 0));
	}
	// The host may destroy a released filter on its destruction thread.
	bool gone = false;
	// Waits up to 100 * 20 ms, about 2 seconds.
	for (int i = 0; i < 100 && !gone; ++i) {
		gone = !direct_filter_background_media_status(filter, nullptr, nullptr, nullptr, nullptr, 0);
		if (!gone)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	EXPECT_TRUE(gone) << "a destroyed filter is out of the list";
	obs_source_release(solid);
}

TEST(FilterAccessors, SnapshotPollingContract)
{
	Chain chain(kRedAbgr, "{}", 16, 8);
	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t first = 0, stamp = 0;
	// Returns nothing but places the request, which the render below fulfils.
	EXPECT_FALSE(direct_filter_get_latest_input_snapshot(chain.filter, &pixels, &w, &h, &first)) << "none yet";
	chain.render();
	ASSERT_TRUE(direct_filter_get_latest_input_snapshot(chain.filter, &pixels, &w, &h, &first));
	EXPECT_EQ(w, 16u);
	EXPECT_EQ(h, 8u);
	EXPECT_TRUE(near(kRedAbgr, pixels));
	bfree(pixels);
	ASSERT_TRUE(direct_filter_get_latest_input_snapshot(chain.filter, &pixels, &w, &h, &stamp));
	bfree(pixels);
	EXPECT_EQ(stamp, first) << "stamp 0 returns the same snapshot again";

	// The stamp-0 reads renewed the request: after 180 ms a new snapshot.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	chain.render();
	// A read with a stamp gives a snapshot newer than that stamp, so success here means the render
	// after the pause took a new one.
	ASSERT_TRUE(direct_filter_get_input_snapshot(chain.filter, &pixels, &w, &h, first, &stamp));
	bfree(pixels);
	const uint64_t second = stamp;
	EXPECT_GT(second, first);
	// 1 is older than any real stamp, so the current snapshot is handed out again. Such a
	// successful read must not ask for another one.
	ASSERT_TRUE(direct_filter_get_input_snapshot(chain.filter, &pixels, &w, &h, 1, &stamp));
	bfree(pixels);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	chain.render();
	// No request was open during the last render, so nothing newer than the second snapshot
	// exists. This failed read is what places the next request.
	EXPECT_FALSE(direct_filter_get_input_snapshot(chain.filter, &pixels, &w, &h, second, &stamp))
		<< "fresh since-based reads renewed nothing";
	EXPECT_EQ(pixels, nullptr);
	chain.render(); // that false read renewed the request
	ASSERT_TRUE(direct_filter_get_input_snapshot(chain.filter, &pixels, &w, &h, second, &stamp));
	bfree(pixels);
	EXPECT_GT(stamp, second);
}

TEST(FilterAccessors, FiltersCreatedAndDestroyedWhileOthersPoll)
{
	ASSERT_TRUE(testenv::registerLinkedFilters());
	constexpr int kSlots = 4;
	// The slots start as null, so the accessors are also called with no source at all.
	std::atomic<obs_source_t *> live[kSlots] = {};
	std::atomic<bool> done{false};
	std::vector<std::thread> pollers;
	for (int t = 0; t < 3; ++t) {
		pollers.emplace_back([&, t] {
			uint64_t n = 0;
			while (!done.load()) {
				// Each poller starts at a different slot and walks round all four, so the threads
				// spread over the live filters.
				obs_source_t *f = live[(n++ + t) % kSlots].load();
				uint8_t *pixels = nullptr;
				uint32_t w = 0, h = 0, fw = 0, fh = 0;
				uint64_t stamp = 0;
				if (direct_filter_get_latest_input_snapshot(f, &pixels, &w, &h, &stamp))
					bfree(pixels);
				pixels = nullptr;
				if (direct_filter_get_composition_preview(f, 2, 0, 0, false, &pixels, &w, &h, &stamp))
					bfree(pixels);
				direct_filter_get_composition_geometry(f, &fw, &fh, nullptr, nullptr, nullptr, nullptr);
				char text[64];
				direct_filter_background_media_status(f, nullptr, nullptr, nullptr, text, sizeof(text));
				direct_filter_background_media_control(f, 1, 0);
			}
		});
	}
	std::vector<std::thread> makers;
	for (int t = 0; t < 2; ++t) {
		makers.emplace_back([&, t] {
			for (int i = 0; i < 12; ++i) {
				obs_source_t *solid = makeSolid(kKeyAbgr, 32, 18);
				DataRef s(obs_data_create_from_json(backgroundJson(1, "").c_str()));
				// Odd rounds use the grade-only filter and even rounds the matting filter, so both
				// kinds come and go while being polled.
				obs_source_t *filter = obs_source_create_private(
					i % 2 ? r417::kGradeOnlyFilterId : r417::kMattingFilterId, "stress", s.get());
				obs_source_filter_add(solid, filter);
				// The makers' slots overlap: round 2 of the first and round 0 of the second both
				// give slot 2. One may clear what the other published, which just makes the
				// pollers see null sooner.
				live[(t * 2 + i) % kSlots].store(filter);
				testenv::render(solid, 32, 18);
				testenv::render(solid, 32, 18);
				// Unpublished before the release, yet a poller may have read the pointer just
				// before this and still call with it. The accessors must cope with that address,
				// and this is the case the test is after.
				live[(t * 2 + i) % kSlots].store(nullptr);
				obs_source_filter_remove(solid, filter);
				obs_source_release(filter);
				obs_source_release(solid);
			}
		});
	}
	for (std::thread &m : makers)
		m.join();
	// Set after the makers are joined, so polling covers every creation and destruction.
	done = true;
	for (std::thread &p : pollers)
		p.join();
	// There is no value to compare; reaching this line without a crash or a hang is the result.
	SUCCEED();
}

TEST(Composition, BackgroundAndWholePictureGradedThroughTheirOwnTables)
{
	// Tables are built on the workers' threads: each case renders until the
	// pixel moves (or about a second passes).
	struct Case {
		const char *what;
		uint32_t input;
		const char *filter;
		const char *settings; // the grade switched on
		int channel;
		int sign; // expected direction of the change, 0 none
	};
	// 4284506208 is 0xFF606060, a mid grey of 96 in each channel, which leaves room to become both
	// brighter and darker.
	const std::string grey =
		R"("composition08_enabled": true, "background08_kind": 1, "background08_color": 4284506208)";
	const std::string bgGrade = R"("background_grade08": {"grade08_exposure": 1.0})";
	const std::string allGrade = R"("overall_grade08": {"grade08_exposure": -1.0})";
	// The table below stores plain pointers into these four strings, so they must outlive it and
	// cannot be temporaries.
	const std::string bgOn = "{" + grey + ", " + bgGrade + "}";
	const std::string allOn = "{" + grey + ", " + allGrade + "}";
	const std::string personBg = "{" + bgGrade + "}";
	const std::string personAll = "{" + allGrade + "}";
	const Case cases[] = {
		{"background grade brightens the background", kKeyAbgr, r417::kMattingFilterId, bgOn.c_str(), 1, +1},
		{"overall grade darkens the background", kKeyAbgr, r417::kMattingFilterId, allOn.c_str(), 1, -1},
		{"background grade leaves the person", kRedAbgr, r417::kGradeOnlyFilterId, personBg.c_str(), 0, 0},
		{"overall grade darkens the person", kRedAbgr, r417::kGradeOnlyFilterId, personAll.c_str(), 0, -1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const bool keyed = c.input == kKeyAbgr;
		// Keyed cases begin with the ungraded grey background and the person cases with no
		// background, so the first value is the picture before the grade is switched on.
		Chain chain(c.input, keyed ? "{" + grey + "}" : std::string("{}"), 64, 36, c.filter);
		const int v0 = chain.render().px(32, 18)[c.channel];
		chain.update(c.settings);
		int v = v0;
		// Ends as soon as the channel has moved by more than 20. The case that expects no change
		// runs all 50 rounds, which gives an unwanted grade about a second to show itself.
		for (int i = 0; i < 50 && std::abs(v - v0) <= 20; ++i) {
			v = chain.render().px(32, 18)[c.channel];
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		// A change of up to 20 counts as none, the same limit that ends the loop.
		const int sign = std::abs(v - v0) <= 20 ? 0 : (v > v0 ? 1 : -1);
		EXPECT_EQ(sign, c.sign) << v0 << " -> " << v;
	}
}

// The composite that ends a frame is drawn by the filter's present straight
// onto the host's target, unless a preview slot needs it in its own target:
// both give the same bits, on a half-transparent person over a colour.
TEST(Composition, CompositeDrawnByThePresentGivesTheSameBitsAsItsTarget)
{
	// Alpha 0x80 is 128 of 255, about half, so the background shows through and a difference in
	// blending would alter the bits.
	const uint32_t halfRed = 0x800000FF;
	Chain chain(halfRed, backgroundJson(1, ""));
	const FrozenClock clock; // the slot stays live over the frames below
	const testenv::Image direct = chain.render();
	const uint64_t composites = chain.stats().composite_draws;
	EXPECT_EQ(chain.render().rgba, direct.rgba);
	EXPECT_EQ(chain.stats().composite_draws, composites + 1);
	const uint8_t *mid = direct.px(32, 18);
	EXPECT_EQ(mid[3], 255);
	// The bounds are 106 + 20 = 126 and 255 - 20 = 235: clearly between pure purple and pure red,
	// without fixing the exact blend.
	EXPECT_GT(mid[0], 0x6A + 20) << "red over the purple";
	EXPECT_LT(mid[0], 0xFF - 20) << "half of it";

	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t stamp = 0;
	// The result is ignored; the call is made to request the composed slot, so the next frame has
	// to use a target of its own.
	direct_filter_get_composition_preview(chain.filter, r417::kViewComposed, 0, 0, false, &pixels, &w, &h, &stamp);
	const testenv::Image viaTarget = chain.render();
	ASSERT_TRUE(direct_filter_get_composition_preview(chain.filter, r417::kViewComposed, 0, 0, false, &pixels, &w,
							  &h, &stamp));
	bfree(pixels);
	EXPECT_EQ(viaTarget.rgba, direct.rgba);
	// One more composite than after the second frame: the picture drawn into the target is also
	// the one presented, not composited a second time.
	EXPECT_EQ(chain.stats().composite_draws, composites + 2);
}
