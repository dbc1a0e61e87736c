// The module as the host sees it: its four source types.
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Collects the ids in the order the host enumerates them, which the order check below relies on.
// The enumeration returns false past the last type and so ends the loop.
std::vector<std::string> registeredTypes()
{
	std::vector<std::string> ids;
	const char *id = nullptr;
	for (size_t i = 0; obs_enum_source_types(i, &id); ++i)
		ids.push_back(id);
	return ids;
}
} // namespace

TEST(Registration, FourTypesInOrderWithTheirFlags)
{
	struct Case {
		const char *id;
		uint32_t flags;
		obs_source_type type;
	};
	const Case cases[] = {
		{"r417_direct_filter_isolated_candidate", 0x8009, OBS_SOURCE_TYPE_FILTER},
		{"r417_grade08_only", 0x8009, OBS_SOURCE_TYPE_FILTER},
		{"o_camera08", 0x80c9, OBS_SOURCE_TYPE_INPUT},
		{"orv_depth08", 0x8009, OBS_SOURCE_TYPE_FILTER},
	};
	const auto ids = registeredTypes();
	// Positions may have gaps but must not go back: 12, 13, 15, 16 would pass, while 13 followed
	// by 12 fails. Starting at 0 lets the first type sit anywhere.
	size_t last = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		EXPECT_EQ(obs_get_source_output_flags(c.id), c.flags);
		auto it = std::find(ids.begin(), ids.end(), c.id);
		ASSERT_NE(it, ids.end());
		const size_t index = size_t(it - ids.begin());
		EXPECT_GE(index, last);
		last = index;
		std::vector<std::string> ofType;
		const char *id = nullptr;
		// Filters and inputs have separate enumerations, so a type registered under the wrong kind
		// is missing from the list searched here.
		for (size_t i = 0;
		     c.type == OBS_SOURCE_TYPE_FILTER ? obs_enum_filter_types(i, &id) : obs_enum_input_types(i, &id);
		     ++i)
			ofType.push_back(id);
		EXPECT_NE(std::find(ofType.begin(), ofType.end(), c.id), ofType.end());
	}
	EXPECT_EQ(obs_source_get_icon_type("o_camera08"), OBS_ICON_TYPE_CAMERA);
	EXPECT_EQ(obs_source_get_icon_type("r417_direct_filter_isolated_candidate"), OBS_ICON_TYPE_UNKNOWN);
}

TEST(Registration, NamesFromLocaleAndFixedTexts)
{
	// The harness runs the host in en-US; the matting filter's name is a locale text.
	EXPECT_STREQ(obs_source_get_display_name("r417_direct_filter_isolated_candidate"),
		     "Orvane · Direct Keying and Grading");
	EXPECT_STREQ(obs_source_get_display_name("r417_grade08_only"), "前景 / 背景独立调色 08（曲线 / 蜘蛛网）");
	EXPECT_STREQ(obs_source_get_display_name("o_camera08"), "Orvane摄像头");
	EXPECT_STREQ(obs_source_get_display_name("orv_depth08"), "Orvane · 景深镜头（实验版）");
}

TEST(Registration, FiltersPassTheirInputThrough)
{
	obs_data_t *settings = obs_data_create();
	// Read from the high byte down: alpha FF, blue 20, green 80, red C0.
	obs_data_set_int(settings, "color", 0xFF2080C0); // ABGR
	obs_data_set_int(settings, "width", 16);
	obs_data_set_int(settings, "height", 16);
	obs_source_t *source = obs_source_create("color_source_v3", "colour", settings, nullptr);
	obs_data_release(settings);
	ASSERT_NE(source, nullptr);
	// Taken before a filter is added, as the reference for each filtered picture.
	const testenv::Image plain = testenv::render(source, 16, 16);
	for (const char *id : {"r417_direct_filter_isolated_candidate", "r417_grade08_only", "orv_depth08"}) {
		SCOPED_TRACE(id);
		// Null settings leave the filter at its defaults, the state in which it must not change
		// the picture.
		obs_source_t *filter = obs_source_create_private(id, "filter", nullptr);
		ASSERT_NE(filter, nullptr);
		obs_source_filter_add(source, filter);
		const testenv::Image filtered = testenv::render(source, 16, 16);
		EXPECT_EQ(filtered.at(8, 8), plain.at(8, 8));
		// Removed in each round, so one filter at a time is on the source.
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
	}
	// Checks the reference itself; without this, a source that rendered black would let the
	// comparisons above pass.
	EXPECT_EQ(plain.at(8, 8), 0xFF2080C0u);
	obs_source_release(source);
}

TEST(Registration, DepthFilterDefaultsHoldALensObject)
{
	obs_data_t *defaults = obs_get_source_defaults("orv_depth08");
	ASSERT_NE(defaults, nullptr);
	// Finds the object though it is only a default value. It comes with its own reference,
	// released apart from the defaults.
	obs_data_t *lens = obs_data_get_obj(defaults, "lens");
	EXPECT_NE(lens, nullptr);
	obs_data_release(lens);
	obs_data_release(defaults);
}
