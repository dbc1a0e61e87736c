// Matting keys: defaults, clamping, reset values and enum names.
#include "core/filter/matting_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

// Owns one settings object per case, with the defaults registered before the test stores anything,
// so a key the test leaves alone reads as its default. The destructor releases it however the test
// body is left.
struct Data {
	obs_data_t *d = obs_data_create();
	Data() { r417::mattingKeyDefaults(d); }
	~Data() { obs_data_release(d); }
};

} // namespace

TEST(MattingSettings, DefaultsReadBackAsTheirTable)
{
	Data data;
	// Registered by the test itself, so the check on matting_enabled does not rest on what
	// mattingKeyDefaults puts there.
	obs_data_set_default_bool(data.d, "matting13_enabled", true);
	const r417::MattingSettings s = r417::readMattingSettings(data.d);
	EXPECT_TRUE(s.matting_enabled);
	EXPECT_EQ(s.preview_mode, 0);
	EXPECT_FLOAT_EQ(s.low, 0.383f);
	EXPECT_FLOAT_EQ(s.high, 0.82f);
	EXPECT_TRUE(s.desaturate);
	EXPECT_FLOAT_EQ(s.gain, 1.0f);
	EXPECT_FLOAT_EQ(s.saturation, 1.0f);
	EXPECT_EQ(s.background_mode, 0);
	// 6795097 is 0x67AF59: red sits in the low byte (0x59), green in the next (0xAF), blue in the
	// third (0x67). The top byte is zero, yet alpha must read 1.
	EXPECT_EQ(s.key_color, 6795097);
	EXPECT_FLOAT_EQ(s.key_rgba[0], 0x59 / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[1], 0xAF / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[2], 0x67 / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[3], 1.0f);
	EXPECT_FLOAT_EQ(s.similarity, 0.08f);
	EXPECT_FLOAT_EQ(s.softness, 0.05f);
	EXPECT_FLOAT_EQ(s.despill, 0.0f);
	EXPECT_FLOAT_EQ(s.edge_adjust, 0.0f);
	EXPECT_FALSE(s.core_stability);
	EXPECT_EQ(s.plate_path, "");
	EXPECT_EQ(s.picker_status, 0);
}

TEST(MattingSettings, ClampingTable)
{
	struct Case {
		const char *key;
		double value;
		const char *field;
		float expected;
	};
	// NaN is expected to land on the lower bound. A plain std::clamp would let it through, because
	// both of its comparisons are false for NaN.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// Each row stores one key out of range and leaves the others at their defaults, so a wrong
	// result points at that key's own limits.
	const Case cases[] = {
		{"softness", 0.0, "softness", 0.001f},
		{"softness", 0.9, "softness", 0.5f},
		{"gain", 0.1, "gain", 0.25f},
		{"gain", 3.0, "gain", 2.0f},
		{"saturation", -1.0, "saturation", 0.0f},
		{"saturation", 2.5, "saturation", 2.0f},
		{"similarity", 1.5, "similarity", 1.0f},
		{"despill", 3.0, "despill", 2.0f},
		{"edge_adjust", -4.0, "edge_adjust", -1.0f},
		{"edge_adjust", nan, "edge_adjust", -1.0f},
		{"gain", nan, "gain", 0.25f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
		Data data;
		obs_data_set_double(data.d, c.key, c.value);
		const r417::MattingSettings s = r417::readMattingSettings(data.d);
		const std::string f = c.field;
		// The last branch takes whatever name is left, so a row for a new field needs its own
		// branch here or it is compared with edge_adjust.
		const float got = f == "softness"     ? s.softness
				  : f == "gain"       ? s.gain
				  : f == "saturation" ? s.saturation
				  : f == "similarity" ? s.similarity
				  : f == "despill"    ? s.despill
						      : s.edge_adjust;
		EXPECT_FLOAT_EQ(got, c.expected);
	}
}

// Both values are clamped first, low to at most 0.999 and high to at least 0.001; then high is
// lifted to 0.001 above low where it does not exceed it. The 0.999 cap on low is what leaves room
// for that gap below 1.
TEST(MattingSettings, HighIsRaisedAboveLow)
{
	struct Case {
		double low, high;
		float low_out, high_out;
	};
	const Case cases[] = {
		{0.5, 0.3, 0.5f, 0.501f}, // high below low
		{1.0, 1.0, 0.999f, 1.0f}, // low clamped to 0.999, high capped at 1
		{0.4, 0.4, 0.4f, 0.401f}, // equal
		{0.2, 0.0, 0.2f, 0.201f}, // high clamped to 0.001 first, then raised
		{-1.0, 0.5, 0.0f, 0.5f},  // in order after clamping
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.low) + " / " + std::to_string(c.high));
		Data data;
		obs_data_set_double(data.d, "low", c.low);
		obs_data_set_double(data.d, "high", c.high);
		const r417::MattingSettings s = r417::readMattingSettings(data.d);
		EXPECT_FLOAT_EQ(s.low, c.low_out);
		// The raised value is a float sum such as 0.5 + 0.001, so it is compared with a tolerance,
		// one that is a thousandth of the gap itself.
		EXPECT_NEAR(s.high, c.high_out, 1e-6);
		EXPECT_GT(s.high, s.low);
	}
}

// Valid modes end at 2: 3 is the first value past the end. Reading substitutes 0 in the returned
// struct only, and the stored number must survive the read unchanged.
TEST(MattingSettings, BackgroundModeOutOfRangeReadsAutoWithoutRewriting)
{
	for (int stored : {7, -1, 3}) {
		Data data;
		obs_data_set_int(data.d, "background_mode", stored);
		EXPECT_EQ(r417::readMattingSettings(data.d).background_mode, 0);
		EXPECT_EQ(obs_data_get_int(data.d, "background_mode"), stored);
	}
	Data data;
	obs_data_set_int(data.d, "background_mode", 2);
	EXPECT_EQ(r417::readMattingSettings(data.d).background_mode, 2);
}

// Integer keys are range-checked as stored (64 bits), never cut to 32 first.
TEST(MattingSettings, IntegersBeyondThirtyTwoBitsAreNotCut)
{
	struct Case {
		const char *key;
		long long stored;
		int32_t read;
	};
	// The large values are chosen so that cutting them to 32 bits would give a plausible answer:
	// 4294967298 is 2^32 + 2 and would become 2, while 4294967297 and -4294967295 would both
	// become 1. The row storing a plain 2 shows that preview does accept that value.
	const Case cases[] = {
		{"preview", 4294967298ll, 0},         {"preview", 2, 2},
		{"picker_status", 4294967297ll, 0},   {"picker_status", -4294967295ll, 0},
		{"background_mode", 4294967298ll, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
		Data data;
		obs_data_set_int(data.d, c.key, c.stored);
		const r417::MattingSettings s = r417::readMattingSettings(data.d);
		const int32_t read = std::string(c.key) == "preview"         ? s.preview_mode
				     : std::string(c.key) == "picker_status" ? s.picker_status
									     : s.background_mode;
		EXPECT_EQ(read, c.read);
	}
}

TEST(MattingSettings, KeyColourBytesBecomeRgba)
{
	Data data;
	obs_data_set_int(data.d, "key_color", 0xFF102030); // alpha byte ignored, B 0x10 G 0x20 R 0x30
	const r417::MattingSettings s = r417::readMattingSettings(data.d);
	// The bytes are taken from the low end: 0x30 is red, 0x20 green, 0x10 blue, each divided by
	// 255.
	EXPECT_FLOAT_EQ(s.key_rgba[0], 0x30 / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[1], 0x20 / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[2], 0x10 / 255.0f);
	EXPECT_FLOAT_EQ(s.key_rgba[3], 1.0f);
}

TEST(MattingSettings, ResetValuesAreExactlyTheSixteenKeys)
{
	// The caller owns the returned object, hence the release at the end of the test.
	obs_data_t *values = r417::mattingResetValues();
	std::set<std::string> keys;
	// obs_data_item_next releases the current item and leaves null after the last one, so running
	// the loop to its end leaves no item to release.
	for (obs_data_item_t *item = obs_data_first(values); item; obs_data_item_next(&item))
		keys.insert(obs_data_item_get_name(item));
	const std::set<std::string> expected = {
		"preview",
		"low",
		"high",
		"desaturate",
		"gain",
		"saturation",
		"background_mode",
		"key_color",
		"similarity",
		"softness",
		"despill",
		"edge_adjust",
		"core_stability",
		"clean_plate_path",
		"picker_status",
		"picker_hex",
	};
	// Comparing whole sets catches an extra key as well as a missing one, so a new reset key must
	// be added to this list. The enabled switch is not in it: these reset values say nothing about
	// it.
	EXPECT_EQ(keys, expected);
	EXPECT_DOUBLE_EQ(obs_data_get_double(values, "low"), 0.383);
	EXPECT_EQ(obs_data_get_int(values, "key_color"), 6795097);
	EXPECT_STREQ(obs_data_get_string(values, "clean_plate_path"), "");
	obs_data_release(values);
}

// Numbers outside the known range, negative ones included, give the name for value 0 rather than
// null, so the result can be used as a string without a check.
TEST(MattingSettings, EnumNamesFallBackToTheFirstValue)
{
	EXPECT_STREQ(r417::clean_plate_status_name(5), "CleanPlateStatus.SizeMismatch");
	EXPECT_STREQ(r417::clean_plate_status_name(9), "CleanPlateStatus.Default");
	EXPECT_STREQ(r417::clean_plate_status_name(-1), "CleanPlateStatus.Default");
	EXPECT_STREQ(r417::picker_status_name(3), "PickerStatus.Cancelled");
	EXPECT_STREQ(r417::picker_status_name(9), "PickerStatus.Idle");
}
