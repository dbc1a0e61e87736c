// Settings-transaction steps on settings objects, and the submission rule with
// no host running (libobs is never started in this binary).
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <gtest/gtest.h>

#include <functional>

using r417::DataArrayRef;
using r417::DataRef;

namespace {
// Also true for a key that has only a default, because libobs keeps defaults in the same items as
// user values. A false result therefore means the object knows nothing at all about the key.
bool hasItem(obs_data_t *data, const char *key)
{
	// The lookup hands out its own reference, so it has to be released. The result is worked out
	// first because the release acts on this same pointer. A null item is accepted there.
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const bool found = item != nullptr;
	obs_data_item_release(&item);
	return found;
}

// Defaults count as content here too: one defaulted key is enough to make the object non-empty.
bool isEmpty(obs_data_t *data)
{
	obs_data_item_t *item = obs_data_first(data);
	const bool empty = item == nullptr;
	obs_data_item_release(&item);
	return empty;
}
} // namespace

TEST(SourceSettingsReset, DefaultedKeysReturnToDefaultOthersDisappear)
{
	DataRef settings(obs_data_create());
	// The three keys cover the cases. "a" has a default of 5 under a user value of 9, "z" has a
	// user value and no default, and "kept" is not named in the reset.
	obs_data_set_default_int(settings.get(), "a", 5);
	obs_data_set_int(settings.get(), "a", 9);
	obs_data_set_int(settings.get(), "z", 1);
	obs_data_set_int(settings.get(), "kept", 2);

	// A key that was never set does not fail the call or stop the keys around it from being reset.
	EXPECT_TRUE(source_settings_reset_keys(settings.get(), {"a", "z", "never-set"}));
	EXPECT_FALSE(obs_data_has_user_value(settings.get(), "a"));
	EXPECT_EQ(obs_data_get_int(settings.get(), "a"), 5);
	EXPECT_FALSE(hasItem(settings.get(), "z"));
	EXPECT_EQ(obs_data_get_int(settings.get(), "kept"), 2);

	// False is the answer when there is nothing to work on, either an empty key list or a null
	// object.
	EXPECT_FALSE(source_settings_reset_keys(settings.get(), {}));
	EXPECT_FALSE(source_settings_reset_keys(nullptr, {"a"}));
}

TEST(SourceSettingsCopy, WithDefaultsMakesThemPlainValues)
{
	DataRef settings(obs_data_create());
	obs_data_set_default_string(settings.get(), "s", "dflt");
	obs_data_set_int(settings.get(), "b", 2);
	// The nested object has only a default, so the copy must go down into objects to turn "n" into
	// a user value. Flattening the top level alone would miss it.
	DataRef nested(obs_data_create());
	obs_data_set_default_int(nested.get(), "n", 7);
	obs_data_set_obj(settings.get(), "o", nested.get());

	DataRef full(source_settings_copy(settings.get(), true));
	EXPECT_TRUE(obs_data_has_user_value(full.get(), "s"));
	EXPECT_STREQ(obs_data_get_string(full.get(), "s"), "dflt");
	EXPECT_EQ(obs_data_get_int(full.get(), "b"), 2);
	DataRef fullNested(obs_data_get_obj(full.get(), "o"));
	ASSERT_TRUE(fullNested);
	EXPECT_TRUE(obs_data_has_user_value(fullNested.get(), "n"));

	DataRef raw(source_settings_copy(settings.get(), false));
	// The raw copy must not carry "s" even as a default, which is why this asks for the item and
	// not just for a user value.
	EXPECT_FALSE(hasItem(raw.get(), "s"));
	EXPECT_EQ(obs_data_get_int(raw.get(), "b"), 2);

	// A null source still yields an object, an empty one, so a caller can read the copy without a
	// null check.
	DataRef none(source_settings_copy(nullptr, true));
	ASSERT_TRUE(none);
	EXPECT_TRUE(isEmpty(none.get()));
}

// Lists from a remote tool or a hand-edited collection can hold millions of
// entries; the copies editors take at every poll keep a list's first 4096, and
// 65536 entries of a list and the lists in its entries, while the other lists
// and plain values stay whole.
TEST(SourceSettingsCopy, WithDefaultsBoundsLongLists)
{
	// Builds an array of n objects and lets fill write into each, given its index. The array takes
	// its own reference on push, so the local holder can let go of the element at the end of each
	// turn.
	auto objects = [](size_t n, const std::function<void(obs_data_t *, size_t)> &fill) {
		DataArrayRef array(obs_data_array_create());
		for (size_t i = 0; i < n; ++i) {
			DataRef element(obs_data_create());
			fill(element.get(), i);
			obs_data_array_push_back(array.get(), element.get());
		}
		return array;
	};
	DataRef settings(obs_data_create());
	obs_data_set_default_double(settings.get(), "gain", 1.5);
	// Every entry carries its own index, so the check below can tell which entries survived and
	// not only how many.
	DataArrayRef longList = objects(100000, [](obs_data_t *e, size_t i) { obs_data_set_int(e, "i", int(i)); });
	obs_data_set_array(settings.get(), "long", longList.get());
	// No single list here reaches 4096 entries, but 64 shapes with 2000 points each make 64 +
	// 128000 = 128064 entries. Only the limit on the total can cut this one.
	DataArrayRef points = objects(2000, [](obs_data_t *e, size_t) { obs_data_set_double(e, "x", 0.5); });
	DataArrayRef shapes =
		objects(64, [&points](obs_data_t *e, size_t) { obs_data_set_array(e, "points", points.get()); });
	DataRef mask(obs_data_create());
	obs_data_set_array(mask.get(), "shapes", shapes.get());
	obs_data_set_obj(settings.get(), "mask", mask.get());
	// A short list next to the two oversized ones. Cutting those must not cost it an entry.
	DataArrayRef mesh = objects(48, [](obs_data_t *e, size_t i) { obs_data_set_double(e, "x", double(i)); });
	obs_data_set_array(settings.get(), "mesh", mesh.get());

	DataRef full(source_settings_copy(settings.get(), true));
	EXPECT_DOUBLE_EQ(obs_data_get_double(full.get(), "gain"), 1.5);
	DataArrayRef kept(obs_data_get_array(full.get(), "long"));
	ASSERT_TRUE(kept);
	ASSERT_EQ(obs_data_array_count(kept.get()), 4096u);
	// Index 0 in first place and 4095 in last show that the front of the list was kept, in order.
	for (size_t i : {size_t(0), size_t(4095)}) {
		DataRef element(obs_data_array_item(kept.get(), i));
		EXPECT_EQ(obs_data_get_int(element.get(), "i"), int64_t(i));
	}
	DataArrayRef keptMesh(obs_data_get_array(full.get(), "mesh"));
	ASSERT_TRUE(keptMesh);
	EXPECT_EQ(obs_data_array_count(keptMesh.get()), 48u);
	DataRef keptMask(obs_data_get_obj(full.get(), "mask"));
	DataArrayRef keptShapes(obs_data_get_array(keptMask.get(), "shapes"));
	ASSERT_TRUE(keptShapes);
	// The shapes count towards the total along with their points. A shape left without a points
	// list adds nothing.
	size_t entries = obs_data_array_count(keptShapes.get());
	for (size_t i = 0; i < obs_data_array_count(keptShapes.get()); ++i) {
		DataRef shape(obs_data_array_item(keptShapes.get(), i));
		DataArrayRef shapePoints(obs_data_get_array(shape.get(), "points"));
		entries += shapePoints ? obs_data_array_count(shapePoints.get()) : 0;
	}
	EXPECT_LE(entries, 65536u);
	// The lower bound catches a copy that cuts far too much. The 64 shapes with 32 whole point
	// lists, for example, make 64064 entries, which lies within both bounds.
	EXPECT_GT(entries, 60000u);

	// The raw copy (user values, for diffs and writes) is not cut.
	DataRef raw(source_settings_copy(settings.get(), false));
	DataArrayRef rawLong(obs_data_get_array(raw.get(), "long"));
	EXPECT_EQ(obs_data_array_count(rawLong.get()), 100000u);
}

// libobs is not started: queueing a graphics task would crash or wait forever,
// so returning at all shows the transaction ran in place.
TEST(SourceSettingsTxnWithoutVideo, RunsInPlaceAndFillsRequestedSnapshots)
{
	// Everything below relies on this, so the test stops here if libobs is running.
	ASSERT_FALSE(obs_initialized());
	source_settings_txn txn;
	txn.want_snapshot = true;
	txn.with_defaults = true;
	txn.want_raw_snapshot = true;
	source_settings_txn_submit(txn);
	// The transaction hands its snapshots back as plain pointers. The holders take them over and
	// release them, also when an assertion leaves the test early.
	DataRef snapshot(txn.snapshot);
	DataRef raw(txn.raw_snapshot);
	ASSERT_TRUE(snapshot);
	ASSERT_TRUE(raw);
	EXPECT_TRUE(isEmpty(snapshot.get()));

	// With both pointers null the last argument decides: false gives back null, true gives back an
	// object that the caller has to release.
	EXPECT_EQ(source_settings_exchange(nullptr, nullptr, false), nullptr);
	DataRef read(source_settings_exchange(nullptr, nullptr, true));
	EXPECT_TRUE(read);

	// Null sources keep their place in the result, so entry i still belongs to source i.
	std::vector<obs_data_t *> all = source_settings_snapshot_all({nullptr, nullptr});
	ASSERT_EQ(all.size(), 2u);
	for (obs_data_t *data : all) {
		ASSERT_NE(data, nullptr);
		EXPECT_TRUE(isEmpty(data));
		// The vector holds plain pointers and each entry has its own reference, so each one is
		// released by hand.
		obs_data_release(data);
	}
}
