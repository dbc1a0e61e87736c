/*
 * Exercises the host compatibility layer on live sources, the graphics thread and the loaded
 * front-end library. The id tests save, load or duplicate a source and look it up again by its id,
 * with the private settings carrying that id from step to step. The task tests hand callbacks with
 * a context pointer to the graphics thread and check that they ran, even across video resets.
 * Sources are held by owning references and removed from the host at the end of each id test.
 */
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "tests/support/obs_harness.h"

#include <obs-frontend-api.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

using r417::DataRef;
using r417::SourceRef;

namespace {
SourceRef makeColour(const char *name)
{
	return SourceRef(obs_source_create("color_source_v3", name, nullptr, nullptr));
}

// Reads the id straight from the private settings, so a test can tell what is stored from what
// sourceUuid returns.
std::string storedId(obs_source_t *source)
{
	DataRef priv(obs_source_get_private_settings(source));
	return obs_data_get_string(priv.get(), compat::kUuidKey);
}
} // namespace

TEST(CompatUuid, StableAcrossSaveAndLoad)
{
	SourceRef source = makeColour("uuid-save");
	const std::string id = compat::sourceUuid(source.get());
	ASSERT_FALSE(id.empty());
	EXPECT_EQ(compat::sourceUuid(source.get()), id);
	DataRef saved(obs_save_source(source.get()));
	// The original has to be gone before the load, or the lookup below could find it instead of
	// the loaded one.
	obs_source_remove(source.get());
	source.reset();

	SourceRef loaded(obs_load_source(saved.get()));
	ASSERT_TRUE(loaded);
	EXPECT_EQ(compat::sourceUuid(loaded.get()), id);
	SourceRef found(compat::sourceByUuid(id.c_str()));
	EXPECT_EQ(found.get(), loaded.get());
	obs_source_remove(loaded.get());
}

TEST(CompatUuid, DuplicateGetsItsOwnId)
{
	SourceRef source = makeColour("uuid-dup");
	const std::string id = compat::sourceUuid(source.get());
	SourceRef copy(obs_source_duplicate(source.get(), "uuid-dup-copy", false));
	ASSERT_TRUE(copy);
	// obs_source_duplicate may return a new reference to the same source for some types, which
	// would make the id checks meaningless.
	ASSERT_NE(copy.get(), source.get());
	const std::string copyId = compat::sourceUuid(copy.get());
	EXPECT_FALSE(copyId.empty());
	EXPECT_NE(copyId, id);
	EXPECT_EQ(compat::sourceUuid(source.get()), id);
	EXPECT_EQ(storedId(copy.get()), copyId);
	SourceRef a(compat::sourceByUuid(id.c_str()));
	SourceRef b(compat::sourceByUuid(copyId.c_str()));
	EXPECT_EQ(a.get(), source.get());
	EXPECT_EQ(b.get(), copy.get());
	obs_source_remove(copy.get());
	obs_source_remove(source.get());
}

TEST(CompatUuid, LoadedSourcesAndFiltersFoundWithoutBeingAskedFirst)
{
	const char *json = R"({"id":"color_source_v3","versioned_id":"color_source_v3","name":"uuid-loaded",
		"private_settings":{"compat_uuid":"11111111-2222-4333-8444-555555555555"},
		"filters":[{"id":"r417_grade08_only","versioned_id":"r417_grade08_only","name":"grade",
		            "private_settings":{"compat_uuid":"66666666-7777-4888-9999-aaaaaaaaaaaa"}}]})";
	DataRef data(obs_data_create_from_json(json));
	SourceRef loaded(obs_load_source(data.get()));
	ASSERT_TRUE(loaded);
	// No sourceUuid call comes first: the lookup must work from the ids in the saved data alone,
	// for the source and for its filter.
	SourceRef found(compat::sourceByUuid("11111111-2222-4333-8444-555555555555"));
	EXPECT_EQ(found.get(), loaded.get());
	SourceRef filter(compat::sourceByUuid("66666666-7777-4888-9999-aaaaaaaaaaaa"));
	ASSERT_TRUE(filter);
	EXPECT_STREQ(obs_source_get_id(filter.get()), "r417_grade08_only");
	// obs_filter_get_parent returns a borrowed pointer, so a reference is taken for the holder,
	// which releases what it holds.
	EXPECT_EQ(SourceRef(obs_filter_get_parent(filter.get())
				    ? obs_source_get_ref(obs_filter_get_parent(filter.get()))
				    : nullptr)
			  .get(),
		  loaded.get());
	EXPECT_FALSE(SourceRef(compat::sourceByUuid("no-such-id")));
	EXPECT_FALSE(SourceRef(compat::sourceByUuid("")));
	EXPECT_TRUE(compat::sourceUuid(nullptr).empty());
	obs_source_remove(loaded.get());
}

TEST(CompatGraphicsTasks, QueuedWhileVideoRunsInPlaceOnTheGraphicsThread)
{
	EXPECT_TRUE(compat::graphicsTasksAvailable());
	EXPECT_FALSE(compat::onGraphicsThread());
	bool onGraphics = false;
	compat::runGraphicsTaskWait([](void *p) { *static_cast<bool *>(p) = compat::onGraphicsThread(); }, &onGraphics);
	EXPECT_TRUE(onGraphics);
	// Nested: a waited task from the graphics thread runs at once instead of deadlocking.
	int depth = 0;
	testenv::runGraphicsTask(
		[&] { compat::runGraphicsTaskWait([](void *p) { ++*static_cast<int *>(p); }, &depth); });
	EXPECT_EQ(depth, 1);
	compat::setModuleUnloading(true);
	EXPECT_FALSE(compat::graphicsTasksAvailable());
	compat::setModuleUnloading(false);
}

TEST(CompatGraphicsTasks, TasksQueuedWhileTheHostResetsItsVideoAllRun)
{
	// A reset stops the graphics thread and frees its task queue, often within
	// one wait slice: a task queued in its last frame is never run by the host.
	obs_video_info ovi{};
	ASSERT_TRUE(obs_get_video_info(&ovi));
	std::atomic<bool> stop{false};
	std::atomic<int> waits{0}, waitedRuns{0}, queued{0}, queuedRuns{0};
	auto count = [](void *p) {
		++*static_cast<std::atomic<int> *>(p);
	};
	auto waiter = std::async(std::launch::async, [&] {
		while (!stop.load()) {
			compat::runGraphicsTaskWait(count, &waitedRuns);
			// Counted only after the wait returns, so at the end runs and waits must be equal.
			++waits;
		}
	});
	auto poster = std::async(std::launch::async, [&] {
		while (!stop.load()) {
			if (compat::graphicsTasksAvailable()) {
				compat::queueGraphicsTask(count, &queuedRuns);
				++queued;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(3));
		}
	});
	bool reset = true;
	for (int i = 0; i < 40 && reset; ++i) {
		obs_video_info next = ovi;
		reset = obs_reset_video(&next) == OBS_VIDEO_SUCCESS;
		// The pause cycles through 15, 25, 35 and 45 ms (i = 5 gives 15 + 1 * 10 = 25), so the
		// resets are not evenly spaced.
		std::this_thread::sleep_for(std::chrono::milliseconds(15 + i % 4 * 10));
	}
	stop.store(true);
	EXPECT_TRUE(reset);
	// A lost task would leave the waiter blocked for good; the time limit turns that into a failed
	// check.
	const bool ended = waiter.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
	poster.wait();
	EXPECT_TRUE(ended) << "a waited task was lost at a video reset (" << waits.load() << " waits ended)";
	EXPECT_EQ(waitedRuns.load(), waits.load());
	// Each empty task gives the graphics thread another turn at what is still queued, up to 200
	// times.
	for (int i = 0; i < 200 && queuedRuns.load() < queued.load(); ++i)
		testenv::runGraphicsTask([] {});
	EXPECT_EQ(queuedRuns.load(), queued.load()) << "queued tasks lost at a video reset";
	// Returning with a blocked waiter would hang as well, since the destructor of a std::async
	// future waits for its thread.
	if (!ended || queuedRuns.load() != queued.load())
		std::_Exit(1); // tasks that may still run write into this frame
}

TEST(CompatFrontend, LooksUpExportsOfTheLoadedLibrary)
{
	// The host links its front-end library; so does this test, by naming one of its calls.
	EXPECT_EQ(compat::frontendSymbol("obs_frontend_get_main_window"),
		  reinterpret_cast<void *>(&obs_frontend_get_main_window));
	EXPECT_EQ(compat::frontendSymbol("orv_frontend_preview_api08"), nullptr);
}
