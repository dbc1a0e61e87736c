#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "tests/support/obs_harness.h"

#include <obs-frontend-api.h>

#include <gtest/gtest.h>

#include <string>

using r417::DataRef;
using r417::SourceRef;

namespace {
SourceRef makeColour(const char *name)
{
	return SourceRef(obs_source_create("color_source_v3", name, nullptr, nullptr));
}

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
	SourceRef found(compat::sourceByUuid("11111111-2222-4333-8444-555555555555"));
	EXPECT_EQ(found.get(), loaded.get());
	SourceRef filter(compat::sourceByUuid("66666666-7777-4888-9999-aaaaaaaaaaaa"));
	ASSERT_TRUE(filter);
	EXPECT_STREQ(obs_source_get_id(filter.get()), "r417_grade08_only");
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

TEST(CompatFrontend, LooksUpExportsOfTheLoadedLibrary)
{
	// The host links its front-end library; so does this test, by naming one of its calls.
	EXPECT_EQ(compat::frontendSymbol("obs_frontend_get_main_window"),
		  reinterpret_cast<void *>(&obs_frontend_get_main_window));
	EXPECT_EQ(compat::frontendSymbol("orv_frontend_preview_api08"), nullptr);
}
