// The helper pool of the table builds: every item once, a caller waits for the
// chunks of its own that helpers run but never for another caller's work, and
// without helpers the caller does everything. Run these under ThreadSanitizer
// too (-DR417_SANITIZE=thread).
#include "core/grade/grade08_lut_pool.h"
#include "tests/support/blog_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper bound for waits on other threads. Each wait ends as soon as its condition holds, so the
// limit costs time only when something hangs, and then the test fails instead of blocking.
constexpr auto kPatience = std::chrono::seconds(30);

// Chunks that wait for an opening; counts who entered.
struct Gate {
	std::mutex mutex;
	std::condition_variable cv;
	bool open = false;
	int entered = 0;
	int helperEntered = 0;
	// Has to be set before the first chunk can enter: an entry from a thread with another id
	// counts as a helper's, and a default id matches no running thread.
	std::thread::id owner;

	// Counts the entry before blocking, so waitFor can see chunks that are still held. Held chunks
	// and waitFor share one condition variable, hence notify_all: notify_one could wake another
	// held chunk and leave waitFor asleep.
	void enter()
	{
		std::unique_lock<std::mutex> lock(mutex);
		++entered;
		if (std::this_thread::get_id() != owner)
			++helperEntered;
		cv.notify_all();
		cv.wait(lock, [this] { return open; });
	}
	void release()
	{
		std::lock_guard<std::mutex> lock(mutex);
		open = true;
		cv.notify_all();
	}
	// While the gate is shut nobody leaves enter(), so waitFor(2, 1) returning true means two
	// chunks are held at the same moment, at least one of them on a thread other than the owner.
	bool waitFor(int total, int helpers)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, kPatience, [&] { return entered >= total && helperEntered >= helpers; });
	}
};

struct Items {
	// Sized once in the constructor, since atomics can be neither copied nor moved and the vector
	// therefore cannot grow.
	std::vector<std::atomic<int>> seen;
	// Deliberately plain: two threads writing the same item, or a read before run has synchronised
	// with the helpers, is a data race that ThreadSanitizer can report.
	std::vector<std::thread::id> by;
	explicit Items(size_t n) : seen(n), by(n) {}
	static void run(void *context, size_t begin, size_t end)
	{
		auto *items = static_cast<Items *>(context);
		for (size_t i = begin; i < end; ++i) {
			items->seen[i].fetch_add(1);
			items->by[i] = std::this_thread::get_id();
		}
	}
};

// Items whose first chunk on the calling thread holds until a helper has run a
// chunk, when there is more than one chunk.
struct SharedItems : Items {
	std::mutex mutex;
	std::condition_variable cv;
	std::thread::id owner;
	int helperChunks = 0;
	bool waitForHelper = false;
	bool helperCame = true;
	using Items::Items;
	static void run(void *context, size_t begin, size_t end)
	{
		auto *items = static_cast<SharedItems *>(context);
		Items::run(context, begin, end);
		std::unique_lock<std::mutex> lock(items->mutex);
		// The wait gives up the mutex, so helpers can still get in and raise helperChunks. If a
		// helper took the chunk at 0, the caller never waits and helperChunks has been raised
		// anyway.
		if (std::this_thread::get_id() != items->owner) {
			++items->helperChunks;
			items->cv.notify_all();
		} else if (begin == 0 && items->waitForHelper) {
			items->helperCame =
				items->cv.wait_for(lock, kPatience, [items] { return items->helperChunks > 0; });
		}
	}
};

// Like pthread_create, reports the failure through the return value, not through errno.
int failingCreate(pthread_t *, void *(*)(void *), void *)
{
	return EAGAIN;
}

std::atomic<int> g_creates{0};
int thirdFails(pthread_t *thread, void *(*start)(void *), void *arg)
{
	return ++g_creates == 3 ? EAGAIN : pthread_create(thread, nullptr, start, arg);
}

} // namespace

TEST(LutPool, EveryItemRunsOnceAndHelpersTakePart)
{
	grade08_lut_pool pool(4);
	ASSERT_EQ(pool.helpers(), 4);
	// 256 items just fit one chunk and 257 need a second, so the list covers both sides of the
	// chunk size.
	for (size_t count : {1u, 7u, 256u, 257u, 10000u}) {
		SharedItems items(count);
		items.owner = std::this_thread::get_id();
		// With a single chunk no helper need come, and waiting for one would use up the whole of
		// kPatience.
		items.waitForHelper = count > 256;
		pool.run(count, 256, SharedItems::run, &items);
		for (size_t i = 0; i < count; ++i)
			ASSERT_EQ(items.seen[i].load(), 1) << "item " << i << " of " << count;
		EXPECT_TRUE(items.helperCame) << count;
		if (count > 256) {
			EXPECT_GT(items.helperChunks, 0) << count;
		}
	}
	EXPECT_GT(pool.helper_chunks(), 0u);
}

TEST(LutPool, ACallerReturnsOnlyAfterTheHelpersFinishedItsChunks)
{
	grade08_lut_pool pool(1);
	Gate gate;
	struct Context {
		Gate *gate;
		std::atomic<int> finished{0};
	} context{&gate};
	std::atomic<bool> returned{false};
	// Filled directly after run returns; -1 cannot be mistaken for a count of finished chunks.
	std::atomic<int> finishedAtReturn{-1};
	std::thread caller([&] {
		gate.owner = std::this_thread::get_id();
		pool.run(
			2, 1,
			[](void *c, size_t, size_t) {
				auto *ctx = static_cast<Context *>(c);
				ctx->gate->enter();
				ctx->finished.fetch_add(1);
			},
			&context);
		finishedAtReturn = context.finished.load();
		returned = true;
	});
	ASSERT_TRUE(gate.waitFor(2, 1)) << "the helper took one of the two chunks";
	EXPECT_FALSE(returned.load());
	gate.release();
	caller.join();
	EXPECT_EQ(finishedAtReturn.load(), 2) << "both chunks were done when run returned";
}

TEST(LutPool, ABuildNeverWaitsForAnotherGradesBuild)
{
	grade08_lut_pool pool(1);
	Gate gate;
	std::promise<void> ownerKnown;
	std::thread stuck([&] {
		gate.owner = std::this_thread::get_id();
		ownerKnown.set_value();
		// Two chunks hold both threads and 62 stay unclaimed. A second caller that picked up one
		// of those would get stuck in enter() too.
		pool.run(
			64, 1, [](void *g, size_t, size_t) { static_cast<Gate *>(g)->enter(); }, &gate);
	});
	ownerKnown.get_future().wait();
	// Its caller and the only helper are both held inside the first build.
	ASSERT_TRUE(gate.waitFor(2, 1));
	Items items(5000);
	auto other = std::async(std::launch::async, [&] { pool.run(items.seen.size(), 16, Items::run, &items); });
	// Checked while the gate is still shut; after release() the second build would finish either
	// way.
	EXPECT_EQ(other.wait_for(kPatience), std::future_status::ready) << "the second build waited for the first";
	gate.release();
	stuck.join();
	other.wait();
	for (auto &s : items.seen)
		ASSERT_EQ(s.load(), 1);
}

TEST(LutPool, WithoutHelpersTheCallerDoesEverything)
{
	testenv::BlogCapture log;
	grade08_lut_pool::hooks hooks;
	hooks.thread_create = failingCreate;
	grade08_lut_pool pool(4, &hooks);
	EXPECT_EQ(pool.helpers(), 0);
	EXPECT_EQ(log.count("LUT helper threads: 0 of 4 started"), 1);
	Items items(3000);
	pool.run(items.seen.size(), 256, Items::run, &items);
	for (size_t i = 0; i < items.seen.size(); ++i) {
		ASSERT_EQ(items.seen[i].load(), 1);
		ASSERT_EQ(items.by[i], std::this_thread::get_id());
	}

	g_creates = 0;
	hooks.thread_create = thirdFails;
	grade08_lut_pool partial(4, &hooks);
	// Calls 1 and 2 succeed and call 3 fails. A fourth call would succeed and give 3 helpers, so 2
	// means that the pool stops at the first failure.
	EXPECT_EQ(partial.helpers(), 2) << "the helpers that started are used";
	Items more(3000);
	partial.run(more.seen.size(), 256, Items::run, &more);
	for (auto &s : more.seen)
		ASSERT_EQ(s.load(), 1);
}

TEST(LutPool, StopJoinsTheHelpersAndALaterRunStartsThemAgain)
{
	grade08_lut_pool pool(3);
	Items first(1000);
	pool.run(first.seen.size(), 10, Items::run, &first);
	pool.stop();
	// A second stop has no helpers left to join and must simply return.
	pool.stop();
	Items second(1000);
	pool.run(second.seen.size(), 10, Items::run, &second);
	EXPECT_EQ(pool.helpers(), 3);
	for (auto &s : second.seen)
		ASSERT_EQ(s.load(), 1);
}

TEST(LutPool, ManyCallersAtOnce)
{
	grade08_lut_pool pool(4);
	std::vector<std::unique_ptr<Items>> work;
	// The sizes run from 20000 to 20259, so the last chunks differ in length: 20000 leaves 32
	// items after 78 full chunks, 20037 leaves 69.
	for (int k = 0; k < 8; ++k)
		work.push_back(std::make_unique<Items>(20000 + 37 * k));
	std::vector<std::thread> callers;
	for (auto &w : work)
		callers.emplace_back([&pool, &w] {
			for (int round = 0; round < 5; ++round)
				pool.run(w->seen.size(), 256, Items::run, w.get());
		});
	for (std::thread &t : callers)
		t.join();
	// Five rounds add one each: a lost item shows as less than 5, a repeated one as more.
	for (auto &w : work)
		for (auto &s : w->seen)
			ASSERT_EQ(s.load(), 5);
}
