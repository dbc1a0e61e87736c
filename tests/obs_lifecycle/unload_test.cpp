// Start-up and shut-down of the whole host around the module.
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <media-io/video-io.h>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <thread>

namespace {
// Fails the process if shut-down hangs.
class Watchdog {
public:
	explicit Watchdog(int seconds)
		: thread_([this, seconds] {
			  for (int i = 0; i < seconds * 10 && !done_; ++i)
				  std::this_thread::sleep_for(std::chrono::milliseconds(100));
			  if (!done_) {
				  std::fprintf(stderr, "[watchdog] shut-down hung\n");
				  std::_Exit(3);
			  }
		  })
	{
	}
	~Watchdog()
	{
		done_ = true;
		thread_.join();
	}

private:
	std::atomic<bool> done_{false};
	std::thread thread_;
};
} // namespace

TEST(ModuleLifecycle, LoadAndUnloadLinesWhenNothingWasStarted)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	EXPECT_EQ(log.count("[r417-direct] loaded 0.5.7"), 1);
	{
		Watchdog watchdog(30);
		EXPECT_EQ(testenv::stop(), 0);
	}
	EXPECT_EQ(log.count("[r417-direct] unloaded 0.5.7"), 1);
}

TEST(ModuleLifecycle, WaitedGraphicsTaskFromUnloadReturns)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	ASSERT_NE(testenv::loadModule(R417_UNLOAD_PROBE_SO, R417_MODULE_DATA), nullptr);
	{
		Watchdog watchdog(30);
		testenv::stop();
	}
	EXPECT_TRUE(log.contains("[unload-probe] tasks available: no"));
	EXPECT_TRUE(log.contains("[unload-probe] waited task ran"));
}

TEST(ModuleLifecycle, SourcesOfEveryTypeAreReleasedCleanly)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	obs_source_t *camera = obs_source_create("o_camera08", "camera", nullptr, nullptr);
	obs_source_t *colour = obs_source_create("color_source_v3", "colour", nullptr, nullptr);
	for (const char *id : {"r417_direct_filter_isolated_candidate", "r417_grade08_only", "orv_depth08"}) {
		obs_source_t *filter = obs_source_create_private(id, id, nullptr);
		obs_source_filter_add(colour, filter);
		obs_source_release(filter);
	}
	testenv::render(colour, 8, 8);
	obs_source_release(camera);
	obs_source_release(colour);
	Watchdog watchdog(30);
	EXPECT_EQ(testenv::stop(), 0);
}

TEST(ModuleLifecycle, SettingsTransactionFromUnloadReturns)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	ASSERT_NE(testenv::loadModule(R417_TXN_UNLOAD_PROBE_SO, R417_MODULE_DATA), nullptr);
	// An output channel holds it until the host frees its sources, after the
	// modules have unloaded (a reference kept here would never be released).
	obs_source_t *target = obs_source_create("color_source_v3", "txn-unload-target", nullptr, nullptr);
	ASSERT_NE(target, nullptr);
	obs_set_output_source(0, target);
	obs_source_release(target);
	{
		Watchdog watchdog(30);
		testenv::stop();
	}
	EXPECT_TRUE(log.contains("[txn-probe] exchange returned from_unload=7"));
}

// A host without a UI task handler (this one) runs no property-sheet refresh:
// what a clean-plate status change queued is let go at unload.
TEST(ModuleLifecycle, PropertySheetRefreshesThatNeverRanLeaveNothing)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	obs_source_t *colour = obs_source_create("color_source_v3", "colour", nullptr, nullptr);
	obs_data_t *settings = obs_data_create_from_json(R"({"clean_plate_path": "/nonexistent/plate.png"})");
	obs_source_t *filter = obs_source_create_private("r417_direct_filter_isolated_candidate", "matte", settings);
	obs_data_release(settings);
	obs_source_filter_add(colour, filter);
	testenv::render(colour, 8, 8);
	EXPECT_TRUE(log.contains("[r417-plate] custom unavailable reason=file-not-found"));
	EXPECT_TRUE(log.contains("UI task could not be queued"));
	obs_source_filter_remove(colour, filter);
	obs_source_release(filter);
	obs_source_release(colour);
	Watchdog watchdog(30);
	EXPECT_EQ(testenv::stop(), 0);
}

namespace {
// Holds the graphics thread until the host stops its video output, so that a
// render task queued meanwhile never runs.
struct HoldUntilVideoStops {
	std::atomic<bool> entered{false};
	static void run(void *param)
	{
		static_cast<HoldUntilVideoStops *>(param)->entered = true;
		while (!video_output_stopped(obs_get_video()))
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
};

template<typename Fn> Fn probeExport(const char *name)
{
	void *lib = dlopen(R417_SCENE_BG_PROBE_SO, RTLD_LAZY | RTLD_NOLOAD);
	void *symbol = lib ? dlsym(lib, name) : nullptr;
	if (lib)
		dlclose(lib);
	return reinterpret_cast<Fn>(symbol);
}
} // namespace

// The worker stops in a module's unload, after the host stopped its graphics
// thread: its render target is freed in place and the job whose render task
// can no longer run gives its source back.
TEST(ModuleLifecycle, PrewarmWorkerStopsAtUnloadAndReleasesItsJob)
{
	testenv::LogCapture log;
	ASSERT_TRUE(testenv::start());
	ASSERT_NE(testenv::loadModule(R417_SCENE_BG_PROBE_SO, R417_MODULE_DATA), nullptr);
	auto post = probeExport<bool (*)(obs_source_t *)>("scene_bg_probe_post");
	auto finished = probeExport<uint64_t (*)()>("scene_bg_probe_finished");
	ASSERT_TRUE(post && finished);

	obs_source_t *bg = obs_source_create("color_source_v3", "prewarmed", nullptr, nullptr);
	ASSERT_TRUE(post(bg));
	for (int i = 0; i < 3000 && finished() < 1; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	ASSERT_EQ(finished(), 1u) << "the first prewarm rendered and made the target";

	HoldUntilVideoStops hold;
	obs_queue_task(OBS_TASK_GRAPHICS, HoldUntilVideoStops::run, &hold, false);
	while (!hold.entered)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(post(bg));
	obs_source_release(bg);
	{
		Watchdog watchdog(30);
		EXPECT_EQ(testenv::stop(), 0);
	}
	EXPECT_TRUE(log.contains("[bg-probe] stopped: queued=2 finished=2 rendered=1 targets=1"));
	EXPECT_FALSE(log.contains("were remaining")) << "the second job's source was released";
}
