// Settings transactions against live host sources.
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

namespace {

// A source without video: the host runs its update at once, on the caller's
// thread, so each call is seen.
struct Counter {
	// Atomic because updates may run on the graphics thread while the test's thread reads the
	// count.
	std::atomic<int> updates{0};
	std::atomic<bool> onGraphics{false};
	// Written before the count goes up, and read by the tests only after the call that caused the
	// update has returned.
	std::thread::id thread;
};
// Shared by all sources of the type, since create returns its address; destroy therefore has
// nothing to free.
Counter g_counter;

void registerCounter()
{
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	obs_source_info info{};
	info.id = "r417_test_txn_counter";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = 0;
	info.get_name = [](void *) -> const char * {
		return "txn counter";
	};
	info.create = [](obs_data_t *, obs_source_t *) -> void * {
		return &g_counter;
	};
	info.destroy = [](void *) {
	};
	// Key "a" has a default that differs from the value makeCounter sets, so a reset shows as 9
	// turning into 5. Key "z" has none and disappears.
	info.get_defaults = [](obs_data_t *settings) {
		obs_data_set_default_int(settings, "a", 5);
		obs_data_set_default_string(settings, "s", "dflt");
	};
	info.update = [](void *, obs_data_t *) {
		g_counter.onGraphics = obs_in_task_thread(OBS_TASK_GRAPHICS);
		g_counter.thread = std::this_thread::get_id();
		++g_counter.updates;
	};
	obs_register_source(&info);
}

// Null gives an empty reference, which stands for a transaction without a patch.
DataRef parse(const char *json)
{
	return DataRef(json ? obs_data_create_from_json(json) : nullptr);
}

SourceRef makeCounter(const char *name)
{
	registerCounter();
	DataRef settings = parse(R"({"a": 9, "z": 1})");
	SourceRef source(obs_source_create("r417_test_txn_counter", name, settings.get(), nullptr));
	// Zeroed after the creation, so a test counts only the updates it causes itself. Because the
	// counter is shared, making a second source zeroes the count for the first as well.
	g_counter.updates = 0;
	return source;
}

// Finds an item even when it holds only a default, so a false result means the key is absent
// altogether. The lookup adds a reference that has to be released.
bool hasKey(obs_data_t *data, const char *key)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const bool found = item != nullptr;
	obs_data_item_release(&item);
	return found;
}

bool isEmpty(obs_data_t *data)
{
	obs_data_item_t *item = obs_data_first(data);
	const bool empty = item == nullptr;
	obs_data_item_release(&item);
	return empty;
}

} // namespace

TEST(SourceSettingsTxn, ResetPatchAndSnapshots)
{
	// Each case starts from a fresh source with "a" 9 and "z" 1.
	struct Case {
		const char *name;
		const char *patch;
		std::vector<std::string> reset;
		int updates;
		std::map<std::string, long long> snapshotInts; // with defaults; -1: key absent
		std::map<std::string, long long> rawInts;      // user values only; -1: key absent
	};
	// In "reset then patch" both keys are erased first, then "a" becomes 3: "z" stays gone, "a"
	// does not fall back to 5, and the two steps cost one update. "Neither" must not update the
	// source at all.
	const Case cases[] = {
		{"reset only", nullptr, {"a", "z"}, 1, {{"a", 5}, {"z", -1}}, {{"a", -1}, {"z", -1}}},
		{"patch only", R"({"b": 2})", {}, 1, {{"a", 9}, {"b", 2}, {"z", 1}}, {{"a", 9}, {"b", 2}, {"z", 1}}},
		{"reset then patch", R"({"a": 3})", {"a", "z"}, 1, {{"a", 3}, {"z", -1}}, {{"a", 3}, {"z", -1}}},
		{"neither", nullptr, {}, 0, {{"a", 9}, {"z", 1}}, {{"a", 9}, {"z", 1}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SourceRef source = makeCounter("txn");
		DataRef patch = parse(c.patch);
		source_settings_txn txn;
		txn.source = source.get();
		txn.patch = patch.get();
		txn.reset_keys = c.reset.empty() ? nullptr : &c.reset;
		txn.want_snapshot = true;
		txn.with_defaults = true;
		txn.want_raw_snapshot = true;
		source_settings_txn_submit(txn);
		// Both snapshots come back as references owned by the caller; the holders release them
		// even when an assertion below ends the test.
		DataRef snapshot(txn.snapshot);
		DataRef raw(txn.raw_snapshot);
		ASSERT_TRUE(snapshot);
		ASSERT_TRUE(raw);
		EXPECT_EQ(g_counter.updates, c.updates);
		for (const auto &[key, value] : c.snapshotInts) {
			SCOPED_TRACE("snapshot " + key);
			if (value < 0) {
				EXPECT_FALSE(hasKey(snapshot.get(), key.c_str()));
			} else {
				// After "reset only", the 5 in "a" comes from the defaults, yet here it has to
				// count as a set value.
				EXPECT_TRUE(obs_data_has_user_value(snapshot.get(), key.c_str()));
				EXPECT_EQ(obs_data_get_int(snapshot.get(), key.c_str()), value);
			}
		}
		for (const auto &[key, value] : c.rawInts) {
			SCOPED_TRACE("raw " + key);
			if (value < 0)
				EXPECT_FALSE(hasKey(raw.get(), key.c_str()));
			else
				EXPECT_EQ(obs_data_get_int(raw.get(), key.c_str()), value);
		}
		// Defaults appear as plain values only in the snapshot taken with them.
		EXPECT_STREQ(obs_data_get_string(snapshot.get(), "s"), "dflt");
		EXPECT_TRUE(obs_data_has_user_value(snapshot.get(), "s"));
		EXPECT_FALSE(hasKey(raw.get(), "s"));
		// The source's own settings keep the defaults as defaults.
		DataRef live(obs_source_get_settings(source.get()));
		EXPECT_FALSE(obs_data_has_user_value(live.get(), "s"));
	}
}

TEST(SourceSettingsTxn, ExchangeWritesOrReads)
{
	SourceRef source = makeCounter("exchange");
	DataRef patch = parse(R"({"b": 3})");
	// The last argument asks for a snapshot; without it the result is null and nothing needs
	// releasing.
	EXPECT_EQ(source_settings_exchange(source.get(), patch.get(), false), nullptr);
	EXPECT_EQ(g_counter.updates, 1);
	DataRef read(source_settings_exchange(source.get(), nullptr, true));
	ASSERT_TRUE(read);
	// Still 1: a null patch makes the exchange a pure read, with no update of the source.
	EXPECT_EQ(g_counter.updates, 1);
	EXPECT_EQ(obs_data_get_int(read.get(), "b"), 3);
	EXPECT_EQ(obs_data_get_int(read.get(), "a"), 9);
	EXPECT_TRUE(obs_data_has_user_value(read.get(), "s"));

	// A null source still yields an empty snapshot when one is asked for.
	DataRef empty(source_settings_exchange(nullptr, patch.get(), true));
	ASSERT_TRUE(empty);
	EXPECT_TRUE(isEmpty(empty.get()));
}

TEST(SourceSettingsTxn, RunsOnTheGraphicsThreadAndInPlaceThere)
{
	SourceRef source = makeCounter("threads");
	DataRef patch = parse(R"({"b": 4})");

	// From another thread: queued on the graphics task queue and waited for.
	g_counter.onGraphics = false;
	EXPECT_EQ(source_settings_exchange(source.get(), patch.get(), false), nullptr);
	EXPECT_EQ(g_counter.updates, 1);
	EXPECT_TRUE(g_counter.onGraphics);
	EXPECT_NE(g_counter.thread, std::this_thread::get_id());

	// On the graphics thread: in place, so it completes inside the task.
	std::thread::id taskThread;
	DataRef inTask;
	testenv::runGraphicsTask([&] {
		taskThread = std::this_thread::get_id();
		DataRef again = parse(R"({"b": 5})");
		// A call that queued itself and waited here would block the very thread that has to run
		// it.
		inTask.reset(source_settings_exchange(source.get(), again.get(), true));
	});
	ASSERT_TRUE(inTask);
	EXPECT_EQ(obs_data_get_int(inTask.get(), "b"), 5);
	// One update from each exchange, the second made on the task's own thread.
	EXPECT_EQ(g_counter.updates, 2);
	EXPECT_EQ(g_counter.thread, taskThread);
}

TEST(SourceSettingsTxn, SnapshotAllKeepsOrderWithGaps)
{
	SourceRef first = makeCounter("first");
	SourceRef second = makeCounter("second");
	DataRef other = parse(R"({"a": 11})");
	// Gives the second source a value of its own, 11 against 9, so swapped results would show.
	obs_source_update(second.get(), other.get());
	SourceRef removed = makeCounter("removed");
	// The holder keeps its reference, so the pointer stays valid in the list although the source
	// is marked as removed.
	obs_source_remove(removed.get());

	const std::vector<obs_source_t *> sources{first.get(), nullptr, removed.get(), second.get()};
	std::vector<obs_data_t *> snapshots = source_settings_snapshot_all(sources);
	// One result for each input at the same index: the null and the removed source get empty
	// objects and are not skipped, so the second source stays at index 3.
	ASSERT_EQ(snapshots.size(), sources.size());
	for (obs_data_t *snapshot : snapshots)
		ASSERT_NE(snapshot, nullptr);
	EXPECT_EQ(obs_data_get_int(snapshots[0], "a"), 9);
	EXPECT_TRUE(obs_data_has_user_value(snapshots[0], "s"));
	EXPECT_TRUE(isEmpty(snapshots[1]));
	EXPECT_TRUE(isEmpty(snapshots[2]));
	EXPECT_EQ(obs_data_get_int(snapshots[3], "a"), 11);
	// The vector holds bare pointers, so each reference is released by hand.
	for (obs_data_t *snapshot : snapshots)
		obs_data_release(snapshot);
}
