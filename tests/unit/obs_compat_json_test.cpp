/*
 * Checks the compatibility layer where there is no host application behind it. Settings objects
 * are built with a mix of defaults and stored values, written out as JSON with the defaults
 * included, and parsed back to see what survived. The remaining tests ask for frontend symbols and
 * graphics tasks without a host library or video.
 */
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"

#include <gtest/gtest.h>

using r417::DataArrayRef;
using r417::DataRef;

namespace {
// The returned holder takes over the new reference. It is empty if the text does not parse, so a
// test checks it before reading nested values.
DataRef parse(const std::string &json)
{
	return DataRef(obs_data_create_from_json(json.c_str()));
}
} // namespace

TEST(CompatJsonWithDefaults, EffectiveValuesThroughNestedObjectsAndArrays)
{
	// Defaults are placed at every level the writer has to walk: on the top object, as a whole
	// default object, inside a stored object and inside an array element.
	DataRef data(obs_data_create());
	obs_data_set_default_int(data.get(), "a", 5);
	obs_data_set_int(data.get(), "b", 2);
	obs_data_set_default_double(data.get(), "g", 1.5);
	DataRef defObj(obs_data_create());
	obs_data_set_int(defObj.get(), "x", 1);
	obs_data_set_default_obj(data.get(), "o", defObj.get());
	DataRef user(obs_data_create());
	obs_data_set_default_string(user.get(), "k", "dflt");
	obs_data_set_bool(user.get(), "u", true);
	obs_data_set_obj(data.get(), "p", user.get());
	DataArrayRef list(obs_data_array_create());
	DataRef element(obs_data_create());
	obs_data_set_default_int(element.get(), "n", 7);
	obs_data_array_push_back(list.get(), element.get());
	obs_data_set_array(data.get(), "list", list.get());

	DataRef got = parse(compat::dataJsonWithDefaults(data.get()));
	ASSERT_TRUE(got);
	EXPECT_EQ(obs_data_get_int(got.get(), "a"), 5);
	EXPECT_EQ(obs_data_get_int(got.get(), "b"), 2);
	EXPECT_DOUBLE_EQ(obs_data_get_double(got.get(), "g"), 1.5);
	// Getting an object, an array or an array item hands out a new reference, so each one goes
	// into a holder that releases it.
	DataRef o(obs_data_get_obj(got.get(), "o"));
	ASSERT_TRUE(o);
	EXPECT_EQ(obs_data_get_int(o.get(), "x"), 1);
	DataRef p(obs_data_get_obj(got.get(), "p"));
	ASSERT_TRUE(p);
	EXPECT_STREQ(obs_data_get_string(p.get(), "k"), "dflt");
	EXPECT_TRUE(obs_data_get_bool(p.get(), "u"));
	DataArrayRef gotList(obs_data_get_array(got.get(), "list"));
	ASSERT_TRUE(gotList);
	ASSERT_EQ(obs_data_array_count(gotList.get()), 1u);
	DataRef gotElement(obs_data_array_item(gotList.get(), 0));
	EXPECT_EQ(obs_data_get_int(gotElement.get(), "n"), 7);

	// Every value is a user value in the copy: nothing depends on defaults.
	EXPECT_TRUE(obs_data_has_user_value(got.get(), "a"));
	EXPECT_TRUE(obs_data_has_user_value(p.get(), "k"));
}

TEST(CompatJsonWithDefaults, PlainJsonKeepsItsDefaultsOut)
{
	DataRef data(obs_data_create());
	obs_data_set_default_int(data.get(), "a", 5);
	// The contrast to the test above: the ordinary JSON writer leaves out values that exist only
	// as defaults.
	DataRef plain = parse(obs_data_get_json(data.get()));
	EXPECT_FALSE(obs_data_has_user_value(plain.get(), "a"));
	// A null object gives an empty string, not the text of an empty object.
	EXPECT_TRUE(compat::dataJsonWithDefaults(nullptr).empty());
}

TEST(CompatFrontend, NoSymbolWithoutTheHostLibrary)
{
	// A lookup that cannot succeed returns null, so callers must test the pointer before calling
	// through it. A null name is accepted and gives the same answer.
	EXPECT_EQ(compat::frontendSymbol("orv_frontend_preview_api08"), nullptr);
	EXPECT_EQ(compat::frontendSymbol(nullptr), nullptr);
}

TEST(CompatGraphicsTasks, RunInPlaceWithoutVideo)
{
	EXPECT_FALSE(compat::graphicsTasksAvailable());
	int runs = 0;
	// Without video the task runs before the call returns, which is why a pointer to a local
	// counter can be passed and read straight afterwards.
	compat::runGraphicsTaskWait([](void *p) { ++*static_cast<int *>(p); }, &runs);
	EXPECT_EQ(runs, 1);
}
