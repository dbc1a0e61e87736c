// Hostile settings for the depth filter: it passes its input through, whatever
// it is given, without a hang and without memory growing frame after frame.
// Each case prints one "[hostile]" row.
#include "tests/support/hostile_files.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

TEST(HostileInput, DepthFilter)
{
	constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
	constexpr double kInf = std::numeric_limits<double>::infinity();
	struct Case {
		const char *name;
		testenv::Fill fill;
	};
	const Case cases[] = {
		{"\"lens\" of the wrong type",
		 [](obs_data_t *s) {
			 obs_data_set_string(s, "lens", "wide");
		 }},
		{"NaN, Inf and 1e308 in the lens",
		 [=](obs_data_t *s) {
			 obs_data_t *lens = obs_data_create();
			 obs_data_set_double(lens, "focus", kNaN);
			 obs_data_set_double(lens, "aperture", kInf);
			 obs_data_set_double(lens, "blur", -1e308);
			 obs_data_set_int(lens, "layers", -1);
			 // 2^60 does not fit in 32 bits, and cut down to them it would be 0.
			 obs_data_set_int(lens, "samples", 1ll << 60);
			 obs_data_set_obj(s, "lens", lens);
			 // The parent object took its own reference in obs_data_set_obj, so this one is given
			 // up.
			 obs_data_release(lens);
		 }},
		{"arrays of 100000 elements",
		 [](obs_data_t *s) {
			 testenv::setObjectArray(s, "lens", 100000);
		 }},
		{"nesting 2000 deep",
		 [](obs_data_t *s) {
			 testenv::setNested(s, "lens", "lens", 2000);
		 }},
	};
	testenv::registerSolidSource();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		obs_data_t *solid = obs_data_create();
		obs_data_set_int(solid, "color", 0xFF0000FF);
		obs_data_set_int(solid, "width", 16);
		obs_data_set_int(solid, "height", 16);
		obs_source_t *source = obs_source_create("r417_test_solid", "solid", solid, nullptr);
		obs_data_release(solid);
		obs_data_t *settings = obs_data_create();
		c.fill(settings);
		// The same hostile settings go in twice, at creation and again through an update.
		obs_source_t *filter = obs_source_create_private("orv_depth08", "depth", settings);
		ASSERT_NE(filter, nullptr);
		obs_source_filter_add(source, filter);
		obs_source_update(filter, settings);
		obs_data_release(settings);
		// The host may defer the update to a tick, so it must have run before a frame is judged.
		testenv::waitTicks(2);
		testenv::Image out = testenv::render(source, 16, 16);
		// The first render and the emptied destroy queue keep one-time allocations and late frees
		// out of the baseline.
		obs_wait_for_destroy_queue();
		const long before = bnum_allocs();
		for (int i = 0; i < 60; ++i)
			out = testenv::render(source, 16, 16);
		const long growth = bnum_allocs() - before;
		// Pixel (8, 8) is in the middle of the 16 x 16 frame, where the solid source's own colour
		// must come out.
		EXPECT_EQ(out.at(8, 8), 0xFF0000FFu) << "the input passes through";
		// One block leaked per frame would add 60 over the loop, twice this limit, while a few
		// late allocations are tolerated.
		EXPECT_LE(growth, 30);
		std::printf("[hostile] depth filter | %s | input passed through (0x%08X); alloc growth %ld\n", c.name,
			    out.at(8, 8), growth);
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
}
