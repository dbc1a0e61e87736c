#include "workspace/deferred_call.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(DeferredCall, BurstRunsTheLastCallbackOnceOneIntervalAfterTheFirst)
{
	DeferredCall call(33);
	std::vector<std::string> ran;
	QElapsedTimer clock;
	clock.start();
	qint64 ranAt = -1;
	call.schedule([&] { ran.push_back("A"); });
	QTest::qWait(10);
	call.schedule([&] { ran.push_back("B"); });
	call.schedule([] {}); // replaced before it runs
	call.schedule([&] {
		ran.push_back("C");
		ranAt = clock.elapsed();
	});
	ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 2000));
	QTest::qWait(80);
	EXPECT_EQ(ran, std::vector<std::string>{"C"});
	// Counted from A, not from C; wide margins for a loaded machine.
	EXPECT_GE(ranAt, 30);
}

TEST(DeferredCall, SteadyStreamRunsRepeatedlyAtMostEveryInterval)
{
	DeferredCall call(33);
	QElapsedTimer clock;
	clock.start();
	std::vector<qint64> runs;
	while (clock.elapsed() < 400) {
		call.schedule([&] { runs.push_back(clock.elapsed()); });
		QTest::qWait(10);
	}
	call.flush();
	ASSERT_GE(runs.size(), 4u) << "a steady stream keeps producing runs, not one at the end";
	EXPECT_LE(runs.size(), 14u);
	for (size_t i = 1; i + 1 < runs.size(); ++i)
		EXPECT_GE(runs[i] - runs[i - 1], 28) << "run " << i;
}

TEST(DeferredCall, FlushCancelAndEmptyCallbacks)
{
	DeferredCall call(33);
	int runs = 0;

	// flush runs at once, in the caller; the timer then fires nothing.
	call.schedule([&] { ++runs; });
	call.flush();
	EXPECT_EQ(runs, 1);
	QTest::qWait(70);
	EXPECT_EQ(runs, 1);

	// flush with nothing pending does nothing.
	call.flush();
	EXPECT_EQ(runs, 1);

	// cancel drops the callback.
	call.schedule([&] { runs += 10; });
	call.cancel();
	QTest::qWait(70);
	EXPECT_EQ(runs, 1);

	// an empty callback neither cancels nor delays a pending one.
	QElapsedTimer clock;
	clock.start();
	qint64 ranAt = -1;
	call.schedule([&] {
		++runs;
		ranAt = clock.elapsed();
	});
	QTest::qWait(20);
	call.schedule(std::function<void()>());
	ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, 2000));
	EXPECT_LT(ranAt, 20 + 33 + 200);

	// cancel then schedule starts a fresh wait.
	call.schedule([&] { runs += 100; });
	QTest::qWait(20);
	call.cancel();
	clock.restart();
	call.schedule([&] {
		++runs;
		ranAt = clock.elapsed();
	});
	ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 3; }, 2000));
	EXPECT_GE(ranAt, 30);
}

TEST(DeferredCall, CallbackThatReschedulesRunsAgain)
{
	DeferredCall call(33);
	int runs = 0;
	std::function<void()> again = [&] {
		if (++runs < 3)
			call.schedule(std::function<void()>(again));
	};
	call.schedule(std::function<void()>(again));
	ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 3; }, 3000));
	QTest::qWait(80);
	EXPECT_EQ(runs, 3);
}

TEST(DeferredCall, DestroyingDropsAPendingCallback)
{
	int runs = 0;
	{
		std::unique_ptr<DeferredCall> call(makeDeferredCall());
		call->schedule([&] { ++runs; });
	}
	QTest::qWait(70);
	EXPECT_EQ(runs, 0);
}
