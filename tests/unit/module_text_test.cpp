/*
 * Checks that with no locale loaded a text lookup returns the key itself, while getString reports
 * false and leaves its output untouched.
 */
#include "core/module/module_state.h"

#include <gtest/gtest.h>

#include <string>

TEST(ModuleText, WithoutLocaleReturnsTheKey)
{
	r417::freeLocale();
	EXPECT_FALSE(r417::localeLoaded());
	EXPECT_STREQ(obs_module_text("Filter.Name"), "Filter.Name");
	const char *out = "untouched";
	EXPECT_FALSE(r417::getString("Filter.Name", &out));
	EXPECT_STREQ(out, "untouched");
	r417::freeLocale(); // a second free is harmless
	EXPECT_FALSE(r417::localeLoaded());
}
