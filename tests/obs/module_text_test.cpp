// The locale lookup against the module's real locale files.
#include "core/module/module_state.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

TEST(ModuleLocale, SetReplacesFreeClears)
{
	r417::setModulePointer(testenv::moduleUnderTest());
	r417::setLocale("en-US");
	EXPECT_STREQ(obs_module_text("Filter.Name"), "Orvane · Direct Keying and Grading");
	r417::setLocale("zh-CN");
	EXPECT_STREQ(obs_module_text("Filter.Name"), "Orvane · 直连抠像调色");
	// A locale without a file falls back to the default zh-CN texts.
	r417::setLocale("fr-FR");
	EXPECT_STREQ(obs_module_text("Filter.Name"), "Orvane · 直连抠像调色");
	EXPECT_STREQ(obs_module_text("No.Such.Key"), "No.Such.Key");
	const char *out = nullptr;
	EXPECT_TRUE(r417::getString("Filter.Name", &out));
	EXPECT_STREQ(out, "Orvane · 直连抠像调色");
	r417::freeLocale();
	EXPECT_STREQ(obs_module_text("Filter.Name"), "Filter.Name");
	r417::freeLocale();
	EXPECT_FALSE(r417::localeLoaded());
	r417::setModulePointer(nullptr);
}
