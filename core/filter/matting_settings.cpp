/*
 * Defines the matting keys in one table and turns stored settings into values that are ready to
 * use. mattingKeyDefaults and mattingResetValues both walk the table, the first to register
 * defaults and the second to produce a patch of explicit values. readMattingSettings names its
 * keys itself and brings out-of-range numbers back into range, since stored settings may hold
 * values that no slider would allow. The two name functions map status numbers to locale keys.
 */
#include "core/filter/matting_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace r417 {

float clampSetting(double value, float lo, float hi)
{
	const float v = float(value);
	// Comparisons with NaN are false, so without this test the result would hang on the argument
	// order of std::max and std::min.
	if (std::isnan(v))
		return lo;
	return std::min(hi, std::max(lo, v));
}

namespace {

// The matting keys with their defaults; "reset to defaults" restores those marked.
struct KeyValue {
	// Integers and flags travel in number as doubles, which hold whole numbers exactly up to 2^53,
	// so the default key colour 6795097 survives the trip. Only kString uses text.
	enum Kind { kInt, kDouble, kBool, kString } kind;
	const char *key;
	double number;
	const char *text;
	bool reset;
};

// A new key needs a row here and also a line in readMattingSettings. The capture directory is the
// one row a reset leaves alone, so the user's chosen folder is kept.
const KeyValue kMattingKeys[] = {
	{KeyValue::kInt, "preview", 0, nullptr, true},
	{KeyValue::kDouble, "low", 0.383, nullptr, true},
	{KeyValue::kDouble, "high", 0.82, nullptr, true},
	{KeyValue::kBool, "desaturate", 1, nullptr, true},
	{KeyValue::kDouble, "gain", 1.0, nullptr, true},
	{KeyValue::kDouble, "saturation", 1.0, nullptr, true},
	{KeyValue::kInt, "background_mode", kBackgroundAuto, nullptr, true},
	{KeyValue::kInt, "key_color", double(kDefaultKeyColor), nullptr, true},
	{KeyValue::kDouble, "similarity", kDefaultSimilarity, nullptr, true},
	{KeyValue::kDouble, "softness", kDefaultSoftness, nullptr, true},
	{KeyValue::kDouble, "despill", 0.0, nullptr, true},
	{KeyValue::kDouble, "edge_adjust", 0.0, nullptr, true},
	{KeyValue::kBool, "core_stability", 0, nullptr, true},
	{KeyValue::kString, "clean_plate_path", 0, "", true},
	{KeyValue::kString, "region08_capture_directory", 0, "", false},
	{KeyValue::kInt, "picker_status", kPickerIdle, nullptr, true},
	{KeyValue::kString, "picker_hex", 0, "", true},
};

// As the default of the key, or as its value.
void setKey(obs_data_t *data, const KeyValue &k, bool asDefault)
{
	// Defaults and explicit values are stored apart in obs_data: a default does not count as a
	// user value, which is what key_color_modified checks for.
	switch (k.kind) {
	case KeyValue::kInt:
		(asDefault ? obs_data_set_default_int : obs_data_set_int)(data, k.key, (long long)k.number);
		break;
	case KeyValue::kDouble:
		(asDefault ? obs_data_set_default_double : obs_data_set_double)(data, k.key, k.number);
		break;
	case KeyValue::kBool:
		(asDefault ? obs_data_set_default_bool : obs_data_set_bool)(data, k.key, k.number != 0);
		break;
	case KeyValue::kString:
		(asDefault ? obs_data_set_default_string : obs_data_set_string)(data, k.key, k.text);
		break;
	}
}

} // namespace

void mattingKeyDefaults(obs_data_t *settings)
{
	for (const KeyValue &k : kMattingKeys)
		setKey(settings, k, true);
}

int32_t int32Setting(obs_data_t *settings, const char *key)
{
	const int64_t value = obs_data_get_int(settings, key);
	// The range is tested on the 64-bit value before narrowing: 4294967297 gives 0, where a plain
	// cast would give 1.
	return value >= INT32_MIN && value <= INT32_MAX ? int32_t(value) : 0;
}

MattingSettings readMattingSettings(obs_data_t *settings)
{
	MattingSettings s;
	s.preview_mode = int32Setting(settings, "preview");
	s.low = clampSetting(obs_data_get_double(settings, "low"), 0.0f, 0.999f);
	s.high = clampSetting(obs_data_get_double(settings, "high"), 0.001f, 1.0f);
	// Each threshold is valid alone by now, but the pair may be crossed or equal. Low wins and
	// high moves just above it: 0.9 and 0.5 become 0.9 and 0.901. Low is at most 0.999, so there
	// is room for high below or at 1.
	if (s.low >= s.high)
		s.high = std::min(1.0f, s.low + 0.001f);
	s.desaturate = obs_data_get_bool(settings, "desaturate");
	s.gain = clampSetting(obs_data_get_double(settings, "gain"), 0.25f, 2.0f);
	s.saturation = clampSetting(obs_data_get_double(settings, "saturation"), 0.0f, 2.0f);
	const int64_t mode = obs_data_get_int(settings, "background_mode");
	s.background_mode = mode >= 0 && mode <= 2 ? int32_t(mode) : kBackgroundAuto;
	s.key_color = obs_data_get_int(settings, "key_color");
	// Red is in the lowest byte, then green, then blue. 0x67AF59 gives red 0x59 = 89, green 0xAF =
	// 175 and blue 0x67 = 103, or about 0.349, 0.686 and 0.404. A stored alpha byte is ignored.
	s.key_rgba[0] = float(s.key_color & 0xFF) / 255.0f;
	s.key_rgba[1] = float((s.key_color >> 8) & 0xFF) / 255.0f;
	s.key_rgba[2] = float((s.key_color >> 16) & 0xFF) / 255.0f;
	s.key_rgba[3] = 1.0f;
	s.similarity = clampSetting(obs_data_get_double(settings, "similarity"), 0.0f, 1.0f);
	s.softness = clampSetting(obs_data_get_double(settings, "softness"), 0.001f, 0.5f);
	s.despill = clampSetting(obs_data_get_double(settings, "despill"), 0.0f, 2.0f);
	s.edge_adjust = clampSetting(obs_data_get_double(settings, "edge_adjust"), -1.0f, 1.0f);
	s.core_stability = obs_data_get_bool(settings, "core_stability");
	const char *path = obs_data_get_string(settings, "clean_plate_path");
	s.plate_path = path ? path : "";
	s.picker_status = int32Setting(settings, "picker_status");
	// This key has no row in kMattingKeys, so mattingKeyDefaults and a reset both leave it
	// untouched.
	s.matting_enabled = obs_data_get_bool(settings, "matting13_enabled");
	return s;
}

// The caller owns the returned object and releases it with obs_data_release. Its entries are
// explicit values, so they replace the user's own when merged into the settings.
obs_data_t *mattingResetValues()
{
	obs_data_t *d = obs_data_create();
	for (const KeyValue &k : kMattingKeys)
		if (k.reset)
			setKey(d, k, false);
	return d;
}

const char *clean_plate_status_name(int32_t value)
{
	static const char *const names[] = {
		"CleanPlateStatus.Default", "CleanPlateStatus.Pending",    "CleanPlateStatus.Ready",
		"CleanPlateStatus.Missing", "CleanPlateStatus.LoadFailed", "CleanPlateStatus.SizeMismatch",
	};
	// The names stand in the order of CleanPlateStatus; a new status needs a name at its own index
	// and a higher bound here.
	return value >= 0 && value <= 5 ? names[value] : names[0];
}

const char *picker_status_name(int32_t value)
{
	static const char *const names[] = {
		"PickerStatus.Idle",      "PickerStatus.Active", "PickerStatus.Sampled",
		"PickerStatus.Cancelled", "PickerStatus.Error",
	};
	return value >= 0 && value <= 4 ? names[value] : names[0];
}

} // namespace r417
