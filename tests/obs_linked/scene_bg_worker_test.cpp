// The prewarm worker with the host's graphics thread running: posts accepted
// and refused, coalescing while a render is in flight (held back by a gate task
// on the graphics queue), target sizes, and stop.
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace sbg;

namespace {

// Holds the graphics thread inside one task until opened.
class Gate {
public:
	// Returns once the graphics thread is inside run, so a graphics task queued afterwards has to
	// wait until open is called.
	Gate()
	{
		// The last argument asks libobs not to wait for the task. Waiting would block for good,
		// because run ends only after open, which nobody could call yet.
		obs_queue_task(OBS_TASK_GRAPHICS, run, this, false);
		std::unique_lock<std::mutex> lock(mutex_);
		cv_.wait(lock, [this] { return entered_; });
	}
	// run still uses this object's mutex and condition variable, so the members must outlive it:
	// open the gate, then wait for done_.
	~Gate()
	{
		open();
		std::unique_lock<std::mutex> lock(mutex_);
		cv_.wait(lock, [this] { return done_; });
	}
	void open()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		open_ = true;
		cv_.notify_all();
	}

private:
	static void run(void *param)
	{
		auto *gate = static_cast<Gate *>(param);
		std::unique_lock<std::mutex> lock(gate->mutex_);
		gate->entered_ = true;
		gate->cv_.notify_all();
		// The wait gives the mutex up while it sleeps, which lets open and the destructor take it.
		gate->cv_.wait(lock, [gate] { return gate->open_; });
		gate->done_ = true;
		gate->cv_.notify_all();
	}
	std::mutex mutex_;
	std::condition_variable cv_;
	bool entered_ = false, open_ = false, done_ = false;
};

// The counter is compared with a total and is not reset by a stop, so callers pass 1 for the first
// job and 2 for the second. Gives up and returns false after 30 seconds.
bool waitFinished(uint64_t finished)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (scene_bg08_worker_stats().finished < finished) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

class SceneBgWorker : public SceneBgTest {
protected:
	// The worker stops before the base fixture is torn down, because a job in flight holds a
	// reference to its source.
	void TearDown() override
	{
		scene_bg08_worker_stop();
		SceneBgTest::TearDown();
	}
};

} // namespace

TEST_F(SceneBgWorker, TenPostsWhileTheFirstIsQueuedRenderOnce)
{
	obs_source_t *bg = colour("bg", 0xFF0000FF, 1920, 1080);
	EXPECT_FALSE(scene_bg08_prewarm_source(bg)) << "not enabled yet";
	// A refused post leaves the posted counter alone.
	EXPECT_EQ(scene_bg08_worker_stats().posted, 0u);
	scene_bg08_worker_enable();
	{
		// While the gate is held no render can end, so the counters below are stable: of 10 posts,
		// 1 is queued and the other 9 are folded into it.
		Gate gate;
		for (int i = 0; i < 10; ++i)
			EXPECT_TRUE(scene_bg08_prewarm_source(bg));
		const auto s = scene_bg08_worker_stats();
		EXPECT_EQ(s.posted, 10u);
		EXPECT_EQ(s.queued, 1u);
		EXPECT_EQ(s.coalesced, 9u);
		EXPECT_EQ(s.finished, 0u);
	}
	// Leaving the block above has opened the gate, so the one queued job can now finish.
	ASSERT_TRUE(waitFinished(1));
	auto s = scene_bg08_worker_stats();
	EXPECT_EQ(s.rendered, 1u);
	EXPECT_EQ(s.targets_created, 1u);
	EXPECT_GT(s.render_ns, 0u);

	ASSERT_TRUE(scene_bg08_prewarm_source(bg));
	ASSERT_TRUE(waitFinished(2));
	s = scene_bg08_worker_stats();
	EXPECT_EQ(s.queued, 2u);
	EXPECT_EQ(s.rendered, 2u);
	EXPECT_EQ(s.targets_created, 1u) << "the target is reused";
}

TEST_F(SceneBgWorker, TargetSizes)
{
	// Widths above 640 are scaled down to 640, smaller sources keep their size. 1281x719 gives 719
	// * 640 / 1281 = 359.2, cut to 359; 2000x1 gives 0.32, which is raised to 1 so that no side is
	// zero.
	struct Case {
		uint32_t w, h, tw, th;
	} cases[] = {{1920, 1080, 640, 360}, {300, 1, 300, 1},      {2000, 1, 640, 1},
		     {640, 480, 640, 480},   {1281, 719, 640, 359}, {64, 36, 64, 36}};
	for (const Case &c : cases) {
		uint32_t tw = 0, th = 0;
		scene_bg08_prewarm_size(c.w, c.h, &tw, &th);
		EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
		EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
	}
}

TEST_F(SceneBgWorker, ZeroSizeSourceFinishesWithoutTarget)
{
	scene_bg08_worker_enable();
	// The post is accepted, as the size is looked at later. The job then counts as finished but
	// not as rendered.
	ASSERT_TRUE(scene_bg08_prewarm_source(colour("empty", 0xFF0000FF, 0, 0)));
	ASSERT_TRUE(waitFinished(1));
	const auto s = scene_bg08_worker_stats();
	EXPECT_EQ(s.rendered, 0u);
	EXPECT_EQ(s.targets_created, 0u);
}

TEST_F(SceneBgWorker, RefusedPosts)
{
	scene_bg08_worker_enable();
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	obs_sceneitem_t *cam = add(scene, camera);
	// This group has no camera uuid and is refused; the group made at the end differs in carrying
	// one and is accepted.
	obs_sceneitem_t *plainGroup = group(scene, "plain group", {add(scene, image("i"))});
	EXPECT_FALSE(scene_bg08_prewarm_source(nullptr));
	EXPECT_FALSE(scene_bg08_prewarm_source(camera)) << "not a background";
	EXPECT_FALSE(scene_bg08_prewarm_source(obs_sceneitem_get_source(plainGroup))) << "not a camera group";
	obs_source_t *removed = image("removed");
	// obs_source_remove just marks the source as removed, so the pointer still works while a
	// reference is held and it is the mark that gets the post refused.
	obs_source_remove(removed);
	EXPECT_FALSE(scene_bg08_prewarm_source(removed));
	// Starts as true so that a task that never ran would fail the check too.
	bool onGraphics = true;
	obs_source_t *bg = colour("bg");
	testenv::runGraphicsTask([&] { onGraphics = scene_bg08_prewarm_source(bg); });
	EXPECT_FALSE(onGraphics);
	// Covers all the refusals above at once: none of them was counted as a post.
	EXPECT_EQ(scene_bg08_worker_stats().posted, 0u);

	obs_sceneitem_t *cameraGroup = group(scene, "camera group", {cam}, compat::sourceUuid(camera));
	EXPECT_TRUE(scene_bg08_prewarm_source(obs_sceneitem_get_source(cameraGroup)));
	ASSERT_TRUE(waitFinished(1));
	EXPECT_EQ(scene_bg08_worker_stats().rendered, 1u);
}

// A background whose scene is on no output: the prewarm runs its grade filter.
TEST_F(SceneBgWorker, PrewarmRunsTheBackgroundsGradeFilter)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	scene_bg08_item_ref ref;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng("a.png", 0xFF0000FF), &ref, nullptr));
	SourceRef bg(compat::sourceByUuid(ref.source_uuid.c_str()));
	obs_source_t *grade = filtersOf(bg.get()).front();
	// Reads the filter's counters in a graphics task and returns the number of frames it has
	// presented so far.
	auto presented = [&] {
		r417::MattingFilterStats stats;
		testenv::runGraphicsTask([&] { r417::mattingFilterStats(grade, &stats); });
		return stats.frames_presented;
	};
	// Several ticks pass without a prewarm, which shows that nothing else renders the background,
	// so later frames come from the worker.
	testenv::waitTicks(3);
	EXPECT_EQ(presented(), 0u);
	scene_bg08_worker_enable();
	// One prewarm need not give a presented frame, so the loop posts again until a frame shows up
	// or 30 seconds have passed.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	uint64_t posts = 0;
	while (presented() == 0 && std::chrono::steady_clock::now() < end) {
		// Read before the post: read afterwards, the count could already include this job, and the
		// wait would be for one that never comes.
		const uint64_t finished = scene_bg08_worker_stats().finished;
		ASSERT_TRUE(scene_bg08_prewarm_source(bg.get()));
		ASSERT_TRUE(waitFinished(finished + 1));
		++posts;
	}
	EXPECT_GE(presented(), 1u) << "after " << posts << " prewarms";
}

// Stop while the graphics thread is busy: the job is either still waiting for
// the worker thread (dropped) or queued (stop waits for its render); either way
// it is finished and its source given back.
TEST_F(SceneBgWorker, StopEndsAJobInFlightThenStartsAgain)
{
	scene_bg08_worker_stop(); // never started: nothing happens
	scene_bg08_worker_enable();
	DataRef settings(obs_data_create_from_json("{\"width\": 32, \"height\": 32}"));
	obs_source_t *bg = obs_source_create("color_source_v3", "bg", settings.get(), nullptr);
	// A weak reference does not keep the source alive, so it can tell later whether the last
	// strong reference is gone.
	r417::WeakSourceRef weak(obs_source_get_weak_source(bg));
	auto gate = std::make_unique<Gate>();
	ASSERT_TRUE(scene_bg08_prewarm_source(bg));
	// The test's own reference goes here, and from now on just the job keeps the source alive.
	obs_source_release(bg);
	// Stop may have to wait for a render that the gate holds back. Called on this thread it would
	// never reach gate->open() below.
	std::thread stopper([] { scene_bg08_worker_stop(); });
	gate->open();
	stopper.join();
	auto s = scene_bg08_worker_stats();
	EXPECT_EQ(s.finished, 1u);
	// 0 if the job was dropped before it was queued, 1 if stop waited for its render.
	EXPECT_LE(s.rendered, 1u);
	EXPECT_TRUE(obs_weak_source_expired(weak.get())) << "the job's reference was released";

	obs_source_t *again = colour("again");
	EXPECT_FALSE(scene_bg08_prewarm_source(again)) << "stopped";
	const uint64_t renderedBefore = s.rendered;
	scene_bg08_worker_enable();
	ASSERT_TRUE(scene_bg08_prewarm_source(again));
	// The finished counter runs on across stop and enable, so the second job brings it to 2.
	ASSERT_TRUE(waitFinished(2));
	s = scene_bg08_worker_stats();
	EXPECT_EQ(s.rendered, renderedBefore + 1);
	// If the first job rendered, it made a target that stop freed, so there are now 2; if it was
	// dropped, this is the first.
	EXPECT_EQ(s.targets_created, renderedBefore + 1) << "stop freed the target";
}
