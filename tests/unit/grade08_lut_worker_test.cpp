// The lookup-table worker without a graphics device: builds, coalescing, the
// epoch rule, destroy during a build and the synchronous fallback (stand-in
// textures and thread start through the worker's hooks).
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/grade/grade08_lut_worker.h"
#include "tests/support/blog_capture.h"
#include "tests/support/grade08_sample_grades.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A stand-in texture holds a copy of the last table uploaded into it.
struct FakeLut {
	std::vector<float> texels;
};
// Creations minus destructions, shared by all tests of this program part, so a test that leaks a
// texture also upsets the zero checks after it.
std::atomic<int> g_liveTextures{0};

gs_texture_t *fakeCreate()
{
	++g_liveTextures;
	// The pointer is a FakeLut in disguise. The three texture hooks must therefore be replaced
	// together, or a real texture call would be handed this object.
	return reinterpret_cast<gs_texture_t *>(new FakeLut);
}
void fakeUpload(gs_texture_t *t, const float *table)
{
	// Copies the table, so the comparison does not depend on what happens to the source buffer
	// after the upload. The source must hold GRADE08_LUT_FLOATS floats.
	reinterpret_cast<FakeLut *>(t)->texels.assign(table, table + GRADE08_LUT_FLOATS);
}
void fakeDestroy(gs_texture_t *t)
{
	--g_liveTextures;
	delete reinterpret_cast<FakeLut *>(t);
}

// Holds every build at its start until opened; counts the builds that started;
// the first `failures` builds fail as if out of memory.
struct Gate {
	std::mutex mutex;
	std::condition_variable cv;
	// Open by default: a test that never calls close() only gets its builds counted.
	bool open = true;
	int entered = 0;
	int failures = 0;

	// Runs on whichever thread builds: the builder thread, or the updating thread in the fallback.
	// The entry is counted before the wait, so waitEntered can tell that a build has begun and is
	// being held.
	static bool hook(void *context)
	{
		auto *g = static_cast<Gate *>(context);
		std::unique_lock<std::mutex> lock(g->mutex);
		++g->entered;
		g->cv.notify_all();
		g->cv.wait(lock, [g] { return g->open; });
		// With failures = 3 the calls see 3, 2 and 1 and return false; the fourth sees 0 and
		// returns true. Later calls see negative values and go on succeeding.
		return g->failures-- <= 0;
	}
	// Holds only builds that reach the hook afterwards; one that is already past it runs to its
	// end. Nobody waits for the gate to shut, so there is nothing to notify.
	void close()
	{
		std::lock_guard<std::mutex> lock(mutex);
		open = false;
	}
	void release()
	{
		std::lock_guard<std::mutex> lock(mutex);
		open = true;
		cv.notify_all();
	}
	// The count is never reset within a test, so n includes earlier builds: after one finished
	// build, waitEntered(2) waits for the next.
	bool waitEntered(int n)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
	}
};

std::atomic<int> g_threadStarts{0};
int countingThreadCreate(pthread_t *thread, void *(*start)(void *), void *arg)
{
	++g_threadStarts;
	return pthread_create(thread, nullptr, start, arg);
}
// Counts the attempt although it fails, which lets a test see how often the start was tried.
int failingThreadCreate(pthread_t *, void *(*)(void *), void *)
{
	++g_threadStarts;
	return EAGAIN;
}

// An exposure of 0 leaves the record as reset, which the tests use as the identity grade.
std::unique_ptr<grade08_params> grade(float exposure)
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	p->exposure = exposure;
	return p;
}

class LutWorker : public ::testing::Test {
protected:
	// Only fills the hooks and creates no worker, so a test can still change hooks_ before it
	// calls make().
	void SetUp() override
	{
		g_threadStarts = 0;
		hooks_.thread_create = countingThreadCreate;
		hooks_.before_build = Gate::hook;
		hooks_.context = &gate_;
		hooks_.texture_create = fakeCreate;
		hooks_.texture_upload = fakeUpload;
		hooks_.texture_destroy = fakeDestroy;
	}
	void TearDown() override
	{
		// Must come before the destroy, which joins a running build: with the gate shut that build
		// would never end.
		gate_.release();
		grade08_lut_worker_destroy(w_);
		EXPECT_EQ(g_liveTextures.load(), 0) << "texture left after destroy";
	}
	void make()
	{
		w_ = grade08_lut_worker_create_with(&hooks_);
		ASSERT_NE(w_, nullptr);
	}
	// The temporary record is gone once this call returns, while the build may still run on
	// another thread, so the worker cannot depend on the caller's record staying alive.
	void update(float exposure) { grade08_lut_worker_update_params(w_, grade(exposure).get()); }
	grade08_lut_worker_stats stats() { return grade08_lut_worker_get_stats(w_); }
	// A draw that finds the builder's lock taken keeps what it had: the next
	// draw shows a table published a moment ago.
	bool acquireSoon()
	{
		const auto end = Clock::now() + std::chrono::seconds(5);
		while (Clock::now() < end) {
			if (grade08_lut_acquire(w_, nullptr))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
	// Waits until the newest request has been published (built == requested).
	bool waitBuilt()
	{
		const auto end = Clock::now() + std::chrono::seconds(20);
		while (Clock::now() < end) {
			const grade08_lut_worker_stats s = stats();
			// Says that the table is published, not that it is in the texture. The tests look at
			// `uploaded` only after an acquire.
			if (s.built == s.requested)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
	// Ignores what acquire returns, so the texture left behind by an inactive grade comes back
	// too. The worker owns it, and it is gone after destroy.
	const FakeLut *texture()
	{
		gs_texture_t *t = nullptr;
		grade08_lut_acquire(w_, &t);
		return reinterpret_cast<const FakeLut *>(t);
	}
	// The texture holds the plain path's table of `p`, bit for bit.
	bool holds(const grade08_params &p)
	{
		std::vector<float> want(GRADE08_LUT_FLOATS);
		const FakeLut *t = texture();
		// The pointer and the size are checked before memcmp reads. Comparing bytes is stricter
		// than comparing floats: 0 and -0 count as different.
		return grade08_lut_build_plain(&p, want.data()) && t && t->texels.size() == want.size() &&
		       std::memcmp(t->texels.data(), want.data(), want.size() * sizeof(float)) == 0;
	}
	// Polls with a fresh copy of the statistics each time, for states that the builder thread
	// reaches some time after the update has returned.
	template<typename Ready> bool waitFor(Ready ready)
	{
		const auto end = Clock::now() + std::chrono::seconds(20);
		while (Clock::now() < end) {
			if (ready(stats()))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}

	grade08_lut_hooks hooks_;
	Gate gate_;
	grade08_lut_worker *w_ = nullptr;
};

} // namespace

TEST(LutBuild, TableHoldsTheEvaluatorsGradeInItsLayout)
{
	const auto p = grade(0.7f);
	p->saturation = 30.f;
	for (auto build : {grade08_lut_build_plain, grade08_lut_build}) {
		std::vector<float> table(GRADE08_LUT_FLOATS);
		ASSERT_TRUE(build(p.get(), table.data()));
		EXPECT_FALSE(build(nullptr, table.data()));
		EXPECT_FALSE(build(p.get(), nullptr));
		grade08_evaluator *e = grade08_evaluator_create(p.get());
		ASSERT_NE(e, nullptr);
		// The single-axis corners tell the three strides apart, and the points with three
		// different coordinates show a swapped axis, which black or white could not.
		const int lattice[][3] = {{0, 0, 0},   {32, 0, 0},   {0, 32, 0}, {0, 0, 32},
					  {5, 17, 29}, {32, 32, 32}, {31, 2, 16}};
		for (const auto &l : lattice) {
			// There are 33 points per axis, so index 32 is exactly 1.
			const float in[3] = {l[0] / 32.f, l[1] / 32.f, l[2] / 32.f};
			float want[3];
			grade08_grade_color_prepared(e, in, want);
			// g outermost, then b, then r: texel (33 b + r, g) of a 1089-wide texture.
			const size_t texel =
				size_t(l[1]) * GRADE08_LUT_TEXTURE_WIDTH + size_t(l[2]) * 33 + size_t(l[0]);
			// For {5, 17, 29} the texel is 17 * 1089 + 29 * 33 + 5 = 19475, and its four floats
			// start at 77900. The values must match exactly, without a tolerance.
			for (int c = 0; c < 3; ++c)
				EXPECT_EQ(table[texel * 4 + c], want[c]) << l[0] << "," << l[1] << "," << l[2];
			EXPECT_EQ(table[texel * 4 + 3], 1.f);
		}
		grade08_evaluator_free(e);
	}
}

TEST_F(LutWorker, IdentityGradeStartsNoThreadAndCreatesNoTexture)
{
	make();
	for (int i = 0; i < 3; ++i) {
		update(0.f);
		update(0.f);
		// A non-null value that must never be dereferenced: it shows that acquire clears the
		// pointer even when it returns false.
		gs_texture_t *t = reinterpret_cast<gs_texture_t *>(1);
		EXPECT_FALSE(grade08_lut_acquire(w_, &t));
		EXPECT_EQ(t, nullptr);
	}
	const grade08_lut_worker_stats s = stats();
	EXPECT_FALSE(s.started);
	EXPECT_FALSE(s.active);
	EXPECT_EQ(s.builds, 0u);
	EXPECT_EQ(s.texture_creates, 0u);
	EXPECT_EQ(g_threadStarts.load(), 0);
	EXPECT_FALSE(grade08_lut_acquire(nullptr, nullptr)) << "no worker binds an inactive grade";
}

TEST_F(LutWorker, IdenticalSettingsBuildOnceAndChangesDuringABuildCoalesce)
{
	make();
	update(0.5f);
	ASSERT_TRUE(waitBuilt());
	update(0.5f);
	update(0.5f);
	ASSERT_TRUE(waitBuilt());
	EXPECT_EQ(stats().builds, 1u);
	EXPECT_EQ(stats().requested, 1u);
	EXPECT_EQ(g_threadStarts.load(), 1);

	// Ten changes while one build runs: one more build, of the newest record.
	gate_.close();
	// This build is held in the hook, so the ten records that follow all arrive while it is
	// unfinished.
	update(0.6f);
	ASSERT_TRUE(gate_.waitEntered(2));
	for (int i = 0; i < 10; ++i)
		update(0.7f + 0.01f * float(i));
	gate_.release();
	ASSERT_TRUE(waitBuilt());
	// Requests: 0.5, 0.6 and ten more make 12, while the two repeats of 0.5 do not count. Builds:
	// 0.5, 0.6 and the last of the ten make 3.
	const grade08_lut_worker_stats s = stats();
	EXPECT_EQ(s.builds, 3u);
	EXPECT_EQ(s.requested, 12u);
	EXPECT_EQ(s.built, 12u);
	EXPECT_EQ(g_threadStarts.load(), 1);

	const FakeLut *t = texture();
	ASSERT_NE(t, nullptr);
	std::vector<float> want(GRADE08_LUT_FLOATS);
	// Written like the loop's expression for i = 9 so that both round alike; a literal 0.79f could
	// differ in the last bit and fail the byte comparison.
	ASSERT_TRUE(grade08_lut_build(grade(0.7f + 0.01f * 9.f).get(), want.data()));
	EXPECT_EQ(std::memcmp(t->texels.data(), want.data(), want.size() * sizeof(float)), 0)
		<< "the texture holds the newest grade";
	EXPECT_EQ(stats().uploaded, 12u);
	EXPECT_EQ(stats().texture_creates, 1u);
}

TEST_F(LutWorker, ATableOfTheOtherIdentityStateIsNeverShown)
{
	make();
	update(0.5f);
	ASSERT_TRUE(waitBuilt());
	ASSERT_TRUE(acquireSoon());

	// To the identity: inactive at the next draw although the texture stays.
	update(0.f);
	// The return value decides whether to draw with the table; a non-null pointer alone does not
	// mean that the grade is active.
	gs_texture_t *t = nullptr;
	EXPECT_FALSE(grade08_lut_acquire(w_, &t));
	EXPECT_NE(t, nullptr);

	// Back to the same grade: inactive until the new epoch's table is uploaded.
	gate_.close();
	update(0.5f);
	ASSERT_TRUE(gate_.waitEntered(2));
	EXPECT_FALSE(grade08_lut_acquire(w_, nullptr));
	// A table built for an epoch that ended while it was built is dropped.
	update(0.f);
	update(0.5f);
	gate_.release();
	ASSERT_TRUE(waitBuilt());
	// Each of the five updates (0.5, 0, 0.5, 0, 0.5) crosses between identity and non-identity,
	// hence epoch 5. The builds are the first one, the held one and the one for the last epoch.
	const grade08_lut_worker_stats s = stats();
	EXPECT_EQ(s.epoch, 5u);
	EXPECT_EQ(s.builds, 3u) << "the table of the ended epoch was built, then discarded";
	EXPECT_TRUE(acquireSoon());
	EXPECT_EQ(stats().uploaded, s.requested);
	EXPECT_EQ(stats().texture_creates, 1u);
}

TEST_F(LutWorker, DestroyDuringABuildWaitsForItAndDiscardsTheTable)
{
	make();
	gate_.close();
	update(0.5f);
	ASSERT_TRUE(gate_.waitEntered(1));
	std::atomic<bool> destroyed{false};
	std::thread destroyer([&] {
		grade08_lut_worker_destroy(w_);
		destroyed = true;
	});
	// Gives the other thread time to get into destroy. If it is slower than that, the check below
	// still passes, so a busy machine cannot make it fail.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(destroyed.load()) << "destroy joins the build in flight";
	gate_.release();
	destroyer.join();
	EXPECT_TRUE(destroyed.load());
	// The worker is gone already; without this TearDown would destroy it a second time.
	w_ = nullptr;
	EXPECT_EQ(g_liveTextures.load(), 0);
}

TEST_F(LutWorker, SynchronousFallbackWhenTheThreadCannotStart)
{
	hooks_.thread_create = failingThreadCreate;
	testenv::BlogCapture log;
	make();
	const char *warning = "[grade08] LUT worker unavailable; using synchronous fallback";
	update(0.f);
	EXPECT_EQ(log.count(warning), 0) << "an identity grade needs no thread";
	update(0.5f);
	// Read without waiting: the fallback builds inside the update call, so the result is complete
	// when update returns.
	grade08_lut_worker_stats s = stats();
	EXPECT_EQ(log.count(warning), 1);
	EXPECT_EQ(s.sync_builds, 1u);
	EXPECT_EQ(s.built, s.requested) << "built at once";
	EXPECT_FALSE(s.started);
	EXPECT_TRUE(grade08_lut_acquire(w_, nullptr));

	update(0.5f);
	EXPECT_EQ(log.count(warning), 1) << "an unchanged record is not rebuilt";
	update(0.8f);
	s = stats();
	EXPECT_EQ(log.count(warning), 2) << "the thread is tried again at every accepted record";
	// One attempt each for 0.5 and 0.8; the identity record and the repeated 0.5 made none.
	EXPECT_EQ(g_threadStarts.load(), 2);
	EXPECT_EQ(s.sync_builds, 2u);
	EXPECT_TRUE(grade08_lut_acquire(w_, nullptr));
	EXPECT_EQ(stats().uploaded, s.requested);
}

TEST_F(LutWorker, TheDrawNeverWaitsForABuildHoldingTheLock)
{
	// The fallback builds under the worker's lock: a draw meanwhile keeps what it had.
	hooks_.thread_create = failingThreadCreate;
	make();
	update(0.5f);
	ASSERT_TRUE(grade08_lut_acquire(w_, nullptr));
	update(0.f);
	EXPECT_FALSE(grade08_lut_acquire(w_, nullptr));
	gate_.close();
	// Needs a thread of its own, because in the fallback the update itself builds and stays in the
	// hook until the gate opens.
	std::thread builder([&] { update(0.9f); });
	ASSERT_TRUE(gate_.waitEntered(2));
	// A draw that waited would not come back before the gate opens.
	auto draws = std::async(std::launch::async, [&] {
		bool any = false;
		// acquire stands on the left of the || so that it is called in each round, even after one
		// has returned true.
		for (int i = 0; i < 100; ++i)
			any = grade08_lut_acquire(w_, nullptr) || any;
		return any;
	});
	const bool returned = draws.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	EXPECT_TRUE(returned) << "a draw waited for the build";
	// Has to come before get(): if a draw did wait for the lock, get() would otherwise block for
	// good.
	gate_.release();
	EXPECT_FALSE(draws.get()) << "the previous state (inactive) is kept";
	builder.join();
	EXPECT_TRUE(grade08_lut_acquire(w_, nullptr));
}

TEST_F(LutWorker, ABuildOutOfMemoryIsLoggedOnceAndRetried)
{
	testenv::BlogCapture log;
	gate_.failures = 3;
	make();
	update(0.5f);
	ASSERT_TRUE(waitBuilt()) << "retried until it succeeds";
	// Three failed tries and the one that succeeded; `builds` below counts only the latter.
	EXPECT_EQ(gate_.entered, 4);
	EXPECT_EQ(log.count("[grade08] LUT build out of memory"), 1) << "once for the generation, not per retry";
	EXPECT_EQ(stats().builds, 1u);
	EXPECT_TRUE(grade08_lut_acquire(w_, nullptr));
}

// Atomic because the hook may be called on the builder thread while the test reads on its own.
std::atomic<uint64_t> g_published{0};
void countPublished(void *, uint64_t generation)
{
	g_published = generation;
}

TEST_F(LutWorker, TablesEqualThePlainPathAcrossADragAndTheCacheGoesWithTheIdentity)
{
	hooks_.published = countPublished;
	make();
	auto p = grade08_samples::heavyGrade();
	grade08_lut_worker_update_params(w_, p.get());
	ASSERT_TRUE(waitBuilt());
	EXPECT_TRUE(holds(*p));
	EXPECT_GT(stats().cache_bytes, 0u);
	// The steps add up, each starting from the point's current position. Only this one curve
	// changes, so a cached part that was wrongly kept would show against the plain path.
	for (int step = 0; step < 4; ++step) {
		ASSERT_TRUE(grade08_curve_move_point(&p->curve[0], 2, p->curve[0].point[2].x + 0.01f,
						     p->curve[0].point[2].y + 0.01f, false));
		grade08_lut_worker_update_params(w_, p.get());
		ASSERT_TRUE(waitBuilt());
		EXPECT_TRUE(holds(*p)) << "step " << step;
		// Read without a further wait, so the hook must have run by the time the statistics show
		// the generation as built.
		EXPECT_EQ(g_published.load(), stats().built) << "the publication is reported";
	}

	// Makes the grade an identity while all its other settings stay, so enabling it again needs
	// the same table, now built from an empty cache.
	p->enabled = 0;
	grade08_lut_worker_update_params(w_, p.get());
	EXPECT_TRUE(waitFor([](const grade08_lut_worker_stats &s) { return s.cache_bytes == 0; }))
		<< "the builder thread drops its cache once the grade is an identity";
	p->enabled = 1;
	grade08_lut_worker_update_params(w_, p.get());
	ASSERT_TRUE(waitBuilt());
	EXPECT_TRUE(holds(*p));
}

TEST_F(LutWorker, WithoutHelperThreadsTheWorkerBuildsAlone)
{
	grade08_lut_pool::hooks failing;
	// Fails only the pool's threads. The worker's own thread still starts through hooks_, so this
	// is not the synchronous fallback.
	failing.thread_create = failingThreadCreate;
	grade08_lut_pool pool(4, &failing);
	hooks_.pool = &pool;
	make();
	auto p = grade08_samples::heavyGrade();
	grade08_lut_worker_update_params(w_, p.get());
	ASSERT_TRUE(waitBuilt());
	EXPECT_TRUE(holds(*p));
	EXPECT_EQ(pool.helpers(), 0);
	// Destroyed here and not in TearDown, because the pool is a local of this test and would be
	// gone by then while the worker still refers to it.
	grade08_lut_worker_destroy(w_);
	w_ = nullptr;
}

TEST_F(LutWorker, DestroyWhileHelpersBuildWaitsForThem)
{
	make();
	gate_.close();
	grade08_lut_worker_update_params(w_, grade08_samples::heavyGrade().get());
	ASSERT_TRUE(gate_.waitEntered(1));
	// The build starts and spreads over the helpers; destroy joins it at once.
	gate_.release();
	grade08_lut_worker_destroy(w_);
	w_ = nullptr;
	EXPECT_EQ(g_liveTextures.load(), 0);
}

TEST(LutWorkers, ManyGradesBuildAtOnceOnTheSharedHelpers)
{
	constexpr int kWorkers = 6, kSteps = 5;
	std::vector<grade08_lut_worker *> workers;
	// Only the texture calls are replaced; thread start and pool keep their defaults, so real
	// threads are at work here.
	grade08_lut_hooks hooks;
	hooks.texture_create = fakeCreate;
	hooks.texture_upload = fakeUpload;
	hooks.texture_destroy = fakeDestroy;
	for (int k = 0; k < kWorkers; ++k)
		workers.push_back(grade08_lut_worker_create_with(&hooks));
	// Depends on nothing but its arguments, so the check at the end can rebuild exactly the record
	// that an updater sent.
	auto record = [](int worker, int step) {
		auto p = grade08_samples::heavyGrade();
		p->exposure = 0.1f * float(worker) - 0.2f;
		p->saturation = 5.f * float(step);
		p->soft_clip[worker % 3].high = 0.9f + 0.01f * float(step);
		return p;
	};
	std::vector<std::thread> updaters;
	// Each worker is fed by one thread only, which makes step 4 certain to be its newest request.
	for (int k = 0; k < kWorkers; ++k)
		updaters.emplace_back([&, k] {
			for (int step = 0; step < kSteps; ++step)
				grade08_lut_worker_update_params(workers[k], record(k, step).get());
		});
	for (std::thread &t : updaters)
		t.join();
	for (int k = 0; k < kWorkers; ++k) {
		SCOPED_TRACE(k);
		const auto end = Clock::now() + std::chrono::seconds(60);
		grade08_lut_worker_stats s = grade08_lut_worker_get_stats(workers[k]);
		while (s.built != s.requested && Clock::now() < end) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			s = grade08_lut_worker_get_stats(workers[k]);
		}
		ASSERT_EQ(s.built, s.requested);
		gs_texture_t *t = nullptr;
		EXPECT_TRUE(grade08_lut_acquire(workers[k], &t));
		std::vector<float> want(GRADE08_LUT_FLOATS);
		// Steps in between may have been coalesced away, so only the table of the last step can be
		// expected.
		ASSERT_TRUE(grade08_lut_build_plain(record(k, kSteps - 1).get(), want.data()));
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(std::memcmp(reinterpret_cast<FakeLut *>(t)->texels.data(), want.data(),
				      want.size() * sizeof(float)),
			  0);
	}
	for (grade08_lut_worker *w : workers)
		grade08_lut_worker_destroy(w);
	EXPECT_EQ(g_liveTextures.load(), 0);
}
