/*
 * Follows the region state over successive frames, with its background worker running, fake
 * textures in place of GPU ones and a captured log. A test changes the settings, calls update, and
 * then prepares frames as a renderer would. The geometry state of each frame tells the outcome: 0
 * when no raster is wanted, 2 while one is pending and 1 when fitting textures are bound. Worker
 * counters, texture contents and warning counts show how that outcome was reached. The fault
 * counts outlive a single state object, so TearDown clears them.
 */
#include "core/host/obs_holders.h"
#include "core/regions/raster_fault.h"
#include "core/regions/safety_region_raster.h"
#include "core/regions/safety_region_state.h"
#include "tests/support/blog_capture.h"
#include "tests/support/fake_raster_textures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace r417;
using testenv::FakeRasterTextures;
using Clock = std::chrono::steady_clock;

namespace {

// These texts are looked up in the captured log, so they have to follow the wording of the logged
// messages or the counts will miss them.
constexpr const char *kRasterWarning = "safety-region raster allocation failed";
constexpr const char *kTextureWarning = "safety-region GPU texture allocation failed";

std::string key(int i, const char *field)
{
	char buffer[kRegionKeySize];
	region_key(buffer, "mask", i, field);
	return buffer;
}

// Scope, strength and path are not written and keep their defaults. Calling it again with the same
// index replaces the region's other values.
void putRegion(obs_data_t *s, int i, double shape, double x0, double y0, double x1, double y1, double feather = 0.03,
	       double type = 4)
{
	obs_data_set_double(s, key(i, "type").c_str(), type);
	obs_data_set_double(s, key(i, "shape").c_str(), shape);
	obs_data_set_double(s, key(i, "x0").c_str(), x0);
	obs_data_set_double(s, key(i, "y0").c_str(), y0);
	obs_data_set_double(s, key(i, "x1").c_str(), x1);
	obs_data_set_double(s, key(i, "y1").c_str(), y1);
	obs_data_set_double(s, key(i, "feather").c_str(), feather);
}

class SafetyRegionState : public ::testing::Test {
protected:
	void SetUp() override
	{
		state_ = safety_region_create(FakeRasterTextures::ops());
		ASSERT_TRUE(state_);
		settings_ = DataRef(obs_data_create());
		safety_region_defaults(settings_.get());
		// The saved size of 320x180 sets the 16:9 ratio that frames must share for regions to be
		// on. Without a saved width they stay off, as the last test checks.
		obs_data_set_bool(settings_.get(), "region08_enabled", true);
		obs_data_set_int(settings_.get(), "region08_width", 320);
		obs_data_set_int(settings_.get(), "region08_height", 180);
	}
	void TearDown() override
	{
		// Destroying comes before the texture count, since the state still owns its textures until
		// then. Clearing the faults matters most for a count of -1, which would keep failing in
		// the tests that follow.
		safety_region_destroy(state_);
		raster_fault_arm(raster_fault_site::safety_raster, 0);
		raster_fault_arm(raster_fault_site::safety_texture, 0);
		EXPECT_EQ(FakeRasterTextures::live(), 0u) << "textures left after destroy";
	}

	void update() { safety_region_update(state_, settings_.get()); }

	// Prepares one frame with the geometry parameter present. The call must succeed even when the
	// frame's ratio turns the regions off; that shows in regions_on, not in the return value.
	safety_region_frame frame(uint32_t w = 320, uint32_t h = 180)
	{
		safety_region_frame f;
		EXPECT_TRUE(safety_region_prepare(state_, w, h, true, &f));
		return f;
	}

	// Prepares frames (as the render thread would) until the geometry state is `want`.
	safety_region_frame waitFor(int want, uint32_t w = 320, uint32_t h = 180, int timeoutMs = 10000)
	{
		// A frame is prepared on each pass because the state is read from the frame itself. On
		// timeout the failure is recorded but the last frame is still returned, so a caller that
		// needs its textures has to check them.
		const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
		safety_region_frame f = frame(w, h);
		while (f.geometry.state != want && Clock::now() < end) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			f = frame(w, h);
		}
		EXPECT_EQ(f.geometry.state, want);
		return f;
	}

	safety_region_worker_stats stats()
	{
		return safety_region_worker_get_stats(safety_region_state_worker(state_));
	}

	safety_region_state *state_ = nullptr;
	DataRef settings_;
};

} // namespace

// Shape 0 is handled without mask textures: regions stay on while the geometry state is 0. Five
// frames are prepared to show that repeated frames do not post a job either.
TEST_F(SafetyRegionState, RectanglesOnlyNeedNoRaster)
{
	putRegion(settings_.get(), 0, 0, 0.1, 0.1, 0.5, 0.5);
	update();
	for (int i = 0; i < 5; ++i) {
		const safety_region_frame f = frame();
		EXPECT_EQ(f.geometry.state, 0);
		EXPECT_TRUE(f.regions_on);
		EXPECT_EQ(f.geometry.mask, nullptr);
	}
	EXPECT_EQ(stats().jobs_posted, 0u);
}

TEST_F(SafetyRegionState, PendingUntilTheRasterArrivesThenTexturesOfThatRaster)
{
	putRegion(settings_.get(), 0, 1, 0.2, 0.2, 0.7, 0.9);
	update();
	// Held, the raster cannot land between the post and the look at it.
	safety_region_worker_hold(safety_region_state_worker(state_), true);
	EXPECT_EQ(frame().geometry.state, 2) << "wanted, none fits yet";
	safety_region_worker_hold(safety_region_state_worker(state_), false);
	const safety_region_frame f = waitFor(1);
	ASSERT_TRUE(f.geometry.mask && f.geometry.background && f.geometry.grade);
	const testenv::FakeTexture *mask = FakeRasterTextures::get(f.geometry.mask);
	EXPECT_EQ(mask->format, GS_RGBA32F);
	EXPECT_EQ(FakeRasterTextures::get(f.geometry.grade)->format, GS_R32F);
	EXPECT_EQ(mask->width, 320u);
	EXPECT_EQ(mask->height, 180u);

	safety_region_parsed parsed = safety_region_parse(settings_.get());
	safety_region_job job;
	job.entries = parsed.entries;
	job.keep_original = parsed.keep_original;
	job.frame_width = 320;
	job.frame_height = 180;
	// Rasterising the same settings directly gives the expected texels. Both sides use the same
	// rasteriser, so the floats are compared exactly and a mismatch points to the job or the
	// upload.
	auto expected = safety_region_raster(job);
	ASSERT_TRUE(expected);
	EXPECT_EQ(mask->texels, expected->mask_plane);
	EXPECT_EQ(FakeRasterTextures::get(f.geometry.grade)->texels, expected->grade_plane);

	// Same settings again: no new raster, the same textures.
	update();
	// Equal settings give an equal signature, so this update must not replace the textures or
	// raise the job count above 1.
	EXPECT_EQ(frame().geometry.mask, f.geometry.mask);
	EXPECT_EQ(stats().jobs_posted, 1u);
}

TEST_F(SafetyRegionState, FrameChangesAndKeepOriginal)
{
	// Detail protection: a purpose-4 region would force keep-original by itself.
	putRegion(settings_.get(), 0, 1, 0.2, 0.2, 0.7, 0.9, 0.03, 1);
	update();
	gs_texture_t *first = waitFor(1).geometry.mask;

	// Same aspect, new size: pending at once, the old textures not bound.
	safety_region_frame f = frame(640, 360);
	EXPECT_EQ(f.geometry.state, 2);
	EXPECT_EQ(f.geometry.mask, nullptr);
	f = waitFor(1, 640, 360);
	EXPECT_NE(f.geometry.mask, first);
	EXPECT_EQ(FakeRasterTextures::get(f.geometry.mask)->width, 640u);
	// One set consists of the mask, background and grade textures, so three live textures mean
	// that the previous set is gone.
	EXPECT_EQ(FakeRasterTextures::live(), 3u) << "old textures replaced";

	// Keep-original switched: the old textures no longer count until the new raster.
	obs_data_set_bool(settings_.get(), "region13_keep_original", true);
	update();
	f = frame(640, 360);
	EXPECT_TRUE(f.params.keep_original);
	EXPECT_EQ(f.geometry.state, 2);
	waitFor(1, 640, 360);

	// Another aspect ratio: regions off, textures released.
	f = frame(400, 180);
	EXPECT_FALSE(f.regions_on);
	EXPECT_EQ(f.geometry.state, 0);
	EXPECT_EQ(FakeRasterTextures::live(), 0u);
	waitFor(1);

	// An effect without the geometry parameter asks for nothing.
	safety_region_frame none;
	// Passing false stands for an effect without the geometry parameter: the state is 0 although
	// the outline is still in the settings, and regions_on is not affected.
	ASSERT_TRUE(safety_region_prepare(state_, 320, 180, false, &none));
	EXPECT_EQ(none.geometry.state, 0);
	EXPECT_TRUE(none.regions_on);
}

TEST_F(SafetyRegionState, NewerSettingsWinOverARasterInFlight)
{
	// Eight widely feathered ellipses at 1920x1080 give the first raster much work, which makes it
	// likely to be still running when the newer settings arrive.
	for (int i = 0; i < 8; ++i)
		putRegion(settings_.get(), i, 1, 0.05 * i, 0.1, 0.4 + 0.05 * i, 0.9, 0.2);
	obs_data_set_int(settings_.get(), "region08_width", 1920);
	obs_data_set_int(settings_.get(), "region08_height", 1080);
	update();
	EXPECT_EQ(frame(1920, 1080).geometry.state, 2);
	putRegion(settings_.get(), 0, 1, 0.5, 0.5, 0.6, 0.6, 0.0);
	update();
	const safety_region_frame f = waitFor(1, 1920, 1080, 20000);
	EXPECT_EQ(stats().uploads, 1u) << "the raster of the older settings is never uploaded";
	safety_region_parsed parsed = safety_region_parse(settings_.get());
	safety_region_job job;
	job.entries = parsed.entries;
	job.frame_width = 1920;
	job.frame_height = 1080;
	auto expected = safety_region_raster(job);
	EXPECT_EQ(FakeRasterTextures::get(f.geometry.mask)->texels, expected->mask_plane);
}

TEST_F(SafetyRegionState, FailedRasterKeepsLastTexturesRetriesAndLogsOncePerRequest)
{
	testenv::BlogCapture log;
	putRegion(settings_.get(), 0, 1, 0.2, 0.2, 0.7, 0.9);
	update();
	gs_texture_t *good = waitFor(1).geometry.mask;

	// A count of -1 makes the allocation fail again and again until the site is armed with 0.
	raster_fault_arm(raster_fault_site::safety_raster, -1);
	putRegion(settings_.get(), 1, 1, 0.1, 0.1, 0.3, 0.3);
	update();
	// Retries while the allocation keeps failing, no sooner than 0.5 s apart, and
	// the last valid textures stay bound because they still fit the frame.
	std::vector<Clock::time_point> posts;
	uint64_t seen = stats().jobs_posted;
	// Posts at least half a second apart fit about four times into 1.8 s, at roughly 0, 0.5, 1.0
	// and 1.5 s. Three are required, which leaves room for a slow machine.
	const auto end = Clock::now() + std::chrono::milliseconds(1800);
	while (Clock::now() < end) {
		// Taken before the frame that may post, so the measured gaps can be shorter than the real
		// ones by the time a frame takes. The limit of 490 ms instead of 500 allows for that.
		const Clock::time_point before = Clock::now();
		const safety_region_frame f = frame();
		EXPECT_EQ(f.geometry.state, 1);
		EXPECT_EQ(f.geometry.mask, good);
		if (stats().jobs_posted != seen) {
			seen = stats().jobs_posted;
			posts.push_back(before);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_GE(posts.size(), 3u);
	for (size_t i = 1; i < posts.size(); ++i)
		EXPECT_GE(posts[i] - posts[i - 1], std::chrono::milliseconds(490)) << "retry " << i;
	// Lower than the number of posts because the last job may not have finished yet.
	EXPECT_GE(stats().rasters_failed, 2u);
	EXPECT_EQ(log.count(kRasterWarning), 1) << "one warning for the request, not one per retry";

	// A frame of another size no longer fits the old textures.
	EXPECT_EQ(frame(640, 360).geometry.state, 2);
	// Gives the worker time to fail, so that the next frame can pick up the failure and its
	// warning can be counted.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(frame(640, 360).geometry.state, 2);
	EXPECT_EQ(log.count(kRasterWarning), 2) << "the resized frame is a new request";

	raster_fault_arm(raster_fault_site::safety_raster, 0);
	const safety_region_frame f = waitFor(1, 640, 360, 5000);
	EXPECT_NE(f.geometry.mask, good);
	EXPECT_EQ(log.count(kRasterWarning), 2);

	// A new failing request logs again, once.
	raster_fault_arm(raster_fault_site::safety_raster, -1);
	putRegion(settings_.get(), 2, 1, 0.6, 0.6, 0.8, 0.8);
	update();
	// 700 ms is longer than the retry delay of half a second, so a warning repeated on each retry
	// would push the count above 3.
	const auto later = Clock::now() + std::chrono::milliseconds(700);
	while (Clock::now() < later) {
		frame(640, 360);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_EQ(log.count(kRasterWarning), 3);
}

TEST_F(SafetyRegionState, FailedTextureKeepsOldTexturesAndRetriesLater)
{
	testenv::BlogCapture log;
	putRegion(settings_.get(), 0, 1, 0.2, 0.2, 0.7, 0.9);
	update();
	gs_texture_t *good = waitFor(1).geometry.mask;

	// Two failures are armed, so the raster itself succeeds but its textures cannot be created at
	// first.
	raster_fault_arm(raster_fault_site::safety_texture, 2);
	putRegion(settings_.get(), 1, 1, 0.1, 0.1, 0.3, 0.3);
	update();
	const uint64_t uploads = stats().uploads;
	const auto end = Clock::now() + std::chrono::milliseconds(3000);
	safety_region_frame f = frame();
	// The upload counter rises only when a full set is in place. Until then each frame must still
	// carry the old mask; the loop ends with the frame that brought the new one.
	while (stats().uploads == uploads && Clock::now() < end) {
		EXPECT_EQ(f.geometry.state, 1);
		EXPECT_EQ(f.geometry.mask, good) << "old textures kept";
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		f = frame();
	}
	EXPECT_NE(f.geometry.mask, good);
	EXPECT_EQ(FakeRasterTextures::live(), 3u) << "the partial upload was released";
	// At least three jobs: the first good one, one whose upload failed and the one that replaced
	// the textures.
	EXPECT_GE(stats().jobs_posted, 3u) << "re-rastered after each failed upload";
	EXPECT_EQ(log.count(kTextureWarning), 1);
}

// Destroying must cope with a worker that is still busy. The large frame and wide feathers keep
// the job long, and TearDown then checks that no texture is left.
TEST_F(SafetyRegionState, DestroyWhileRasterising)
{
	for (int i = 0; i < 8; ++i)
		putRegion(settings_.get(), i, 1, 0.05 * i, 0.1, 0.4 + 0.05 * i, 0.9, 0.3);
	obs_data_set_int(settings_.get(), "region08_width", 3840);
	obs_data_set_int(settings_.get(), "region08_height", 2160);
	update();
	EXPECT_EQ(frame(3840, 2160).geometry.state, 2);
	// TearDown destroys the state now, with the raster in flight.
}

TEST_F(SafetyRegionState, EffectValuesFollowTheFrameMatch)
{
	putRegion(settings_.get(), 0, 0, 0.1, 0.1, 0.5, 0.5);
	obs_data_set_int(settings_.get(), "background_mode", 2);
	obs_data_set_int(settings_.get(), "gkey09_count", 2);
	update();
	// 1280x720 is larger than the saved 320x180 but has the same ratio, which is what decides
	// whether regions apply. 1440x1080 is 4:3 and turns them off.
	safety_region_frame f = frame(1280, 720);
	EXPECT_TRUE(f.regions_on);
	EXPECT_EQ(f.params.key_count, 2);
	f = frame(1440, 1080);
	EXPECT_FALSE(f.regions_on) << "another aspect ratio";
	EXPECT_EQ(f.params.key_count, 2) << "extra key colours whatever the frame";
	// Erasing the width alone is enough, even with the height still stored and a frame of the
	// former size.
	obs_data_erase(settings_.get(), "region08_width");
	update();
	EXPECT_FALSE(frame().regions_on) << "saved size never written";

	safety_region_frame ignored;
	// A null state makes prepare return false, and update and destroy must accept it without
	// effect.
	EXPECT_FALSE(safety_region_prepare(nullptr, 320, 180, true, &ignored));
	safety_region_update(nullptr, settings_.get());
	safety_region_destroy(nullptr);
}
