/*
 * Covers the path from values stored in an OBS data object to the parameter struct that
 * safety_region_read_params returns, then the frame-size match and the property sheet. The
 * settings tests start from freshSettings, write raw values by key and read them back. The struct
 * is a snapshot, so each change to the settings needs another read before it can be checked.
 * Out-of-range, missing and non-finite values are fed in on purpose, since the reader has to turn
 * them into usable numbers.
 */
#include "core/host/obs_holders.h"
#include "core/regions/safety_region_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace r417;

namespace {

constexpr long long kKeyColor = 0x0067af59; // r 0x59, g 0xaf, b 0x67

// Both calls write only defaults, which the getters return until a user value is set. That
// difference matters for the extra key colours: a slot without a user value takes key_color, while
// a stored 0 counts as a choice.
DataRef freshSettings()
{
	DataRef s(obs_data_create());
	safety_region_defaults(s.get());
	obs_data_set_default_int(s.get(), "key_color", kKeyColor);
	return s;
}

// Returns a string because the buffer dies with the call. Callers pass c_str() of the temporary
// directly, which is valid until the end of that full expression.
std::string key(const char *prefix, int i, const char *field)
{
	char buffer[kRegionKeySize];
	region_key(buffer, prefix, i, field);
	return buffer;
}

// Writes just the type and the two corners. Scope, enabled, feather and strength stay at their
// defaults unless a test sets them. The type is a double, so fractions and NaN can be stored, and
// the corners may come in either order.
void setMask(obs_data_t *s, int i, double type, float x0, float y0, float x1, float y1)
{
	obs_data_set_double(s, key("mask", i, "type").c_str(), type);
	obs_data_set_double(s, key("mask", i, "x0").c_str(), x0);
	obs_data_set_double(s, key("mask", i, "y0").c_str(), y0);
	obs_data_set_double(s, key("mask", i, "x1").c_str(), x1);
	obs_data_set_double(s, key("mask", i, "y1").c_str(), y1);
}

// Alpha is expected to be 1 in every case, even where the stored colour has a zero alpha byte.
void expectColor(const float *c, float r, float g, float b)
{
	EXPECT_FLOAT_EQ(c[0], r);
	EXPECT_FLOAT_EQ(c[1], g);
	EXPECT_FLOAT_EQ(c[2], b);
	EXPECT_FLOAT_EQ(c[3], 1.0f);
}

} // namespace

TEST(SafetyRegionParams, FreshFilterIsOffWithEveryKeySlotOnTheMainKeyColour)
{
	DataRef s = freshSettings();
	const safety_region_params p = safety_region_read_params(s.get());
	EXPECT_FALSE(p.enabled);
	EXPECT_FALSE(p.keep_original);
	EXPECT_FALSE(p.invert);
	EXPECT_EQ(p.key_count, 0);
	EXPECT_EQ(p.saved_width, 0u);
	for (int i = 0; i < kExtraKeyColorCount; ++i)
		expectColor(p.key_colors[i], 0x59 / 255.0f, 0xaf / 255.0f, 0x67 / 255.0f);
	for (int i = 0; i < kKeyRegionCount; ++i) {
		expectColor(p.key_region_colors[i], 0, 0, 0); // never written: black
		// Slot 0 is the on flag and slot 3 the softness, as the clamp test below shows by writing
		// them by name.
		EXPECT_FLOAT_EQ(p.key_controls[i][0], 0.0f);
		EXPECT_FLOAT_EQ(p.key_controls[i][1], 0.035f);
		EXPECT_FLOAT_EQ(p.key_controls[i][2], 0.08f);
		EXPECT_FLOAT_EQ(p.key_controls[i][3], 0.05f);
	}
	for (int i = 0; i < kSafetyRegionCount; ++i) {
		// The order is purpose, feather, strength, scope. Scope already reads 1 while the purpose
		// is still 0.
		EXPECT_FLOAT_EQ(p.mask_controls[i][0], 0.0f);
		EXPECT_FLOAT_EQ(p.mask_controls[i][1], 0.025f);
		EXPECT_FLOAT_EQ(p.mask_controls[i][2], 1.0f);
		EXPECT_FLOAT_EQ(p.mask_controls[i][3], 1.0f);
	}
}

TEST(SafetyRegionParams, ExtraKeyColoursCountOnlyInKeyModeAndFallBackPerSlot)
{
	// The count is used only with mode 2 and is held to 0..8: 12 gives 8 and -1 gives 0, while
	// mode 1 turns 12 into 0.
	struct Case {
		long long mode, count;
		int expected;
	} cases[] = {{2, 12, 8}, {1, 12, 0}, {0, 3, 0}, {2, 3, 3}, {2, -1, 0}, {2, 0, 0}};
	for (const Case &c : cases) {
		DataRef s = freshSettings();
		obs_data_set_int(s.get(), "background_mode", c.mode);
		obs_data_set_int(s.get(), "gkey09_count", c.count);
		EXPECT_EQ(safety_region_read_params(s.get()).key_count, c.expected) << c.mode << "/" << c.count;
	}
	// Neither the mode nor the count is set here, so the slots get their colours even while
	// key_count is 0.
	DataRef s = freshSettings();
	obs_data_set_int(s.get(), "gkey09_color3", 0x000000ff); // red, alpha byte 0 in storage
	const safety_region_params p = safety_region_read_params(s.get());
	expectColor(p.key_colors[3], 1, 0, 0);
	expectColor(p.key_colors[2], 0x59 / 255.0f, 0xaf / 255.0f, 0x67 / 255.0f);
	// An explicit 0 is a user value: black, not the key colour.
	obs_data_set_int(s.get(), "gkey09_color5", 0);
	expectColor(safety_region_read_params(s.get()).key_colors[5], 0, 0, 0);
}

TEST(SafetyRegionParams, PurposeScopeAndActivity)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// The type is cut to a whole number and held to 0..5: 4.7 gives 4, 9 gives 5 and NaN gives 0.
	// An unset or out-of-range scope becomes 3 for purpose 4 and 1 for the others. In the narrow
	// row the purpose drops to 0, yet the scope is still 3 because it comes from the stored type
	// 4; keep_original follows the active purpose and stays false.
	struct Case {
		double type;
		bool scopeSet;
		double scope;
		float x0, y0, x1, y1;
		float purpose;   // controls[0]
		float wantScope; // controls[3]
		bool keep;
	} cases[] = {
		{4.7, false, 0, 0.1f, 0.1f, 0.4f, 0.4f, 4, 3, true},
		{9, false, 0, 0.1f, 0.1f, 0.4f, 0.4f, 5, 1, false},
		{nan, false, 0, 0.1f, 0.1f, 0.4f, 0.4f, 0, 1, false},
		{1, true, 0, 0.1f, 0.1f, 0.4f, 0.4f, 1, 1, false}, // scope 0: default by purpose
		{4, true, 4, 0.1f, 0.1f, 0.4f, 0.4f, 4, 3, true},  // scope 4: default by purpose
		{4, true, 2, 0.1f, 0.1f, 0.4f, 0.4f, 4, 2, true},  // the record forces keep whatever the scope
		{3, true, 2.9, 0.1f, 0.1f, 0.4f, 0.4f, 3, 2, false},
		{4, false, 0, 0.2f, 0.1f, 0.200005f, 0.4f, 0, 3, false}, // narrower than 1e-5: inactive
		{2, false, 0, 0.6f, 0.9f, 0.2f, 0.3f, 2, 1, false},      // corners reordered
	};
	for (const Case &c : cases) {
		DataRef s = freshSettings();
		// Without the master switch the enabled check below would fail for every row with an
		// active mask.
		obs_data_set_bool(s.get(), "region08_enabled", true);
		setMask(s.get(), 0, c.type, c.x0, c.y0, c.x1, c.y1);
		if (c.scopeSet)
			obs_data_set_double(s.get(), key("mask", 0, "scope").c_str(), c.scope);
		const safety_region_params p = safety_region_read_params(s.get());
		SCOPED_TRACE(testing::Message() << "type " << c.type << " scope " << c.scope);
		EXPECT_FLOAT_EQ(p.mask_controls[0][0], c.purpose);
		EXPECT_FLOAT_EQ(p.mask_controls[0][3], c.wantScope);
		EXPECT_EQ(p.keep_original, c.keep);
		// Holds because mask 0 is the only one written; the other masks keep purpose 0.
		EXPECT_EQ(p.enabled, c.purpose > 0);
		// Rects are stored as left, top, right, bottom. The corners 0.6, 0.9 and 0.2, 0.3 come out
		// as 0.2, 0.3, 0.6, 0.9, and an inactive mask still gets its rect.
		EXPECT_FLOAT_EQ(p.mask_rects[0][0], std::min(c.x0, c.x1));
		EXPECT_FLOAT_EQ(p.mask_rects[0][2], std::max(c.x0, c.x1));
		EXPECT_FLOAT_EQ(p.mask_rects[0][1], std::min(c.y0, c.y1));
		EXPECT_FLOAT_EQ(p.mask_rects[0][3], std::max(c.y0, c.y1));
	}
}

TEST(SafetyRegionParams, SwitchDisabledMasksAndClamps)
{
	DataRef s = freshSettings();
	// Uses mask 2, so a reader that looked only at the first mask would fail here.
	setMask(s.get(), 2, 1, 0.1f, 0.1f, 0.5f, 0.5f);
	EXPECT_FALSE(safety_region_read_params(s.get()).enabled) << "master switch off";
	obs_data_set_bool(s.get(), "region08_enabled", true);
	EXPECT_TRUE(safety_region_read_params(s.get()).enabled);
	// The stored type stays 1; the mask's own switch alone makes the purpose read as 0, and with
	// no other mask active the whole filter reads as off.
	obs_data_set_bool(s.get(), key("mask", 2, "enabled").c_str(), false);
	safety_region_params p = safety_region_read_params(s.get());
	EXPECT_FALSE(p.enabled) << "switched on but no active mask";
	EXPECT_FLOAT_EQ(p.mask_controls[2][0], 0.0f);

	obs_data_set_bool(s.get(), key("mask", 2, "enabled").c_str(), true);
	// Each value lies outside its range: feather 0.9 drops to 0.5, x1 7 to 1 and the on flag 2 to
	// 1, while softness 0 rises to 0.001. Infinity is not treated as a large number, so strength
	// becomes 0 and not 1.
	obs_data_set_double(s.get(), key("mask", 2, "feather").c_str(), 0.9);
	obs_data_set_double(s.get(), key("mask", 2, "strength").c_str(), std::numeric_limits<double>::infinity());
	obs_data_set_double(s.get(), key("mask", 2, "x1").c_str(), 7.0);
	obs_data_set_double(s.get(), key("key", 1, "softness").c_str(), 0.0);
	obs_data_set_double(s.get(), key("key", 1, "on").c_str(), 2.0);
	// Blue sits in the third byte, so 0x00ff0000 reads as 0, 0, 1.
	obs_data_set_int(s.get(), key("key", 1, "color").c_str(), 0x00ff0000);
	obs_data_set_int(s.get(), "region08_width", 1920);
	obs_data_set_int(s.get(), "region08_height", 1080);
	obs_data_set_bool(s.get(), "region08_invert", true);
	p = safety_region_read_params(s.get());
	EXPECT_FLOAT_EQ(p.mask_controls[2][1], 0.5f);
	EXPECT_FLOAT_EQ(p.mask_controls[2][2], 0.0f) << "infinite gives the low end";
	EXPECT_FLOAT_EQ(p.mask_rects[2][2], 1.0f);
	EXPECT_FLOAT_EQ(p.key_controls[1][3], 0.001f);
	EXPECT_FLOAT_EQ(p.key_controls[1][0], 1.0f);
	expectColor(p.key_region_colors[1], 0, 0, 1);
	EXPECT_EQ(p.saved_width, 1920u);
	EXPECT_EQ(p.saved_height, 1080u);
	EXPECT_TRUE(p.invert);
}

TEST(SafetyRegionParams, FrameMatchRule)
{
	// The proportions are compared, not the sizes: 1920x1080 and 1280x720 are both 16:9. A small
	// difference is tolerated, as 1002 against 1000 passes and 1003 does not. A zero size on
	// either side never matches, which covers settings with no saved size.
	struct Case {
		uint32_t sw, sh, w, h;
		bool match;
	} cases[] = {
		{1920, 1080, 1920, 1080, true},  {1920, 1080, 1280, 720, true}, {1920, 1080, 1440, 1080, false},
		{0, 0, 1920, 1080, false},       {1920, 1080, 0, 1080, false},  {1000, 1000, 1002, 1000, true},
		{1000, 1000, 1003, 1000, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(region_frame_matches(c.sw, c.sh, c.w, c.h), c.match)
			<< c.sw << "x" << c.sh << " vs " << c.w << "x" << c.h;
}

TEST(SafetyRegionProperties, GroupAndButton)
{
	PropertiesRef props(obs_properties_create());
	safety_region_properties(props.get(), nullptr);
	// The lookup by name also searches inside groups, so the controls are found wherever the sheet
	// nests them.
	obs_property_t *enabled = obs_properties_get(props.get(), "region08_enabled");
	obs_property_t *button = obs_properties_get(props.get(), "region08_editor");
	obs_property_t *note = obs_properties_get(props.get(), "region08_note");
	// Has to be an ASSERT, since the checks below use these pointers.
	ASSERT_TRUE(enabled && button && note);
	EXPECT_EQ(obs_property_get_type(enabled), OBS_PROPERTY_BOOL);
	EXPECT_EQ(obs_property_get_type(button), OBS_PROPERTY_BUTTON);
	EXPECT_STREQ(obs_property_description(enabled), "启用安全区与分区取色");
	EXPECT_STREQ(obs_property_description(button), "打开区域 / 源视频吸管 / 空背景采集");
	EXPECT_EQ(obs_property_text_type(note), OBS_TEXT_INFO);
	// The host does not rebuild the sheet after the click.
	EXPECT_FALSE(obs_property_button_clicked(button, nullptr));
}
