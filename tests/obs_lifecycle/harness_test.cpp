// The headless host of the tests: what it leaves behind after a stop and the
// test types it registers from several threads.
#include "core/host/obs_compat.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Code linked into a test indexes the sources whose id it asks for; nothing
// unloads that code, so the harness's stop releases the index before it counts
// what the host still holds.
TEST(Harness, StopReleasesTheLinkedCodesSourceIndex)
{
	testenv::Options options;
	options.loadModule = false;
	ASSERT_TRUE(testenv::start(options));
	obs_source_t *source = obs_source_create("color_source_v3", "indexed", nullptr, nullptr);
	ASSERT_TRUE(source);
	EXPECT_FALSE(compat::sourceUuid(source).empty());
	obs_source_release(source);
	EXPECT_EQ(testenv::stop(), 0) << "allocations left after the stop";
}

// Several threads register the test types at once, before and after a
// restart of the host: each libobs gets each type once.
TEST(Harness, TestTypesRegisterOncePerHostFromManyThreads)
{
	for (int round = 0; round < 2; ++round) {
		testenv::LogCapture log;
		testenv::Options options;
		options.loadModule = false;
		ASSERT_TRUE(testenv::start(options));
		std::vector<std::thread> threads;
		for (int i = 0; i < 8; ++i)
			threads.emplace_back([] {
				testenv::registerSolidSource();
				testenv::registerLinkedFilters();
			});
		for (std::thread &t : threads)
			t.join();
		obs_source_t *solid = obs_source_create("r417_test_solid", "solid", nullptr, nullptr);
		EXPECT_TRUE(solid) << "round " << round;
		obs_source_release(solid);
		EXPECT_EQ(log.count("already exists"), 0) << "round " << round;
		testenv::stop();
	}
}
