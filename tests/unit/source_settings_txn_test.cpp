// Settings-transaction steps on settings objects, and the submission rule with
// no host running (libobs is never started in this binary).
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <gtest/gtest.h>

using r417::DataRef;

namespace {
bool hasItem(obs_data_t *data, const char *key)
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

TEST(SourceSettingsReset, DefaultedKeysReturnToDefaultOthersDisappear)
{
	DataRef settings(obs_data_create());
	obs_data_set_default_int(settings.get(), "a", 5);
	obs_data_set_int(settings.get(), "a", 9);
	obs_data_set_int(settings.get(), "z", 1);
	obs_data_set_int(settings.get(), "kept", 2);

	EXPECT_TRUE(source_settings_reset_keys(settings.get(), {"a", "z", "never-set"}));
	EXPECT_FALSE(obs_data_has_user_value(settings.get(), "a"));
	EXPECT_EQ(obs_data_get_int(settings.get(), "a"), 5);
	EXPECT_FALSE(hasItem(settings.get(), "z"));
	EXPECT_EQ(obs_data_get_int(settings.get(), "kept"), 2);

	EXPECT_FALSE(source_settings_reset_keys(settings.get(), {}));
	EXPECT_FALSE(source_settings_reset_keys(nullptr, {"a"}));
}

TEST(SourceSettingsCopy, WithDefaultsMakesThemPlainValues)
{
	DataRef settings(obs_data_create());
	obs_data_set_default_string(settings.get(), "s", "dflt");
	obs_data_set_int(settings.get(), "b", 2);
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
	EXPECT_FALSE(hasItem(raw.get(), "s"));
	EXPECT_EQ(obs_data_get_int(raw.get(), "b"), 2);

	DataRef none(source_settings_copy(nullptr, true));
	ASSERT_TRUE(none);
	EXPECT_TRUE(isEmpty(none.get()));
}

// libobs is not started: queueing a graphics task would crash or wait forever,
// so returning at all shows the transaction ran in place.
TEST(SourceSettingsTxnWithoutVideo, RunsInPlaceAndFillsRequestedSnapshots)
{
	ASSERT_FALSE(obs_initialized());
	source_settings_txn txn;
	txn.want_snapshot = true;
	txn.with_defaults = true;
	txn.want_raw_snapshot = true;
	source_settings_txn_submit(txn);
	DataRef snapshot(txn.snapshot);
	DataRef raw(txn.raw_snapshot);
	ASSERT_TRUE(snapshot);
	ASSERT_TRUE(raw);
	EXPECT_TRUE(isEmpty(snapshot.get()));

	EXPECT_EQ(source_settings_exchange(nullptr, nullptr, false), nullptr);
	DataRef read(source_settings_exchange(nullptr, nullptr, true));
	EXPECT_TRUE(read);

	std::vector<obs_data_t *> all = source_settings_snapshot_all({nullptr, nullptr});
	ASSERT_EQ(all.size(), 2u);
	for (obs_data_t *data : all) {
		ASSERT_NE(data, nullptr);
		EXPECT_TRUE(isEmpty(data));
		obs_data_release(data);
	}
}
