#include "core/filter/matting_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace r417 {

float clampSetting(double value, float lo, float hi)
{
	const float v = float(value);
	if (std::isnan(v))
		return lo;
	return std::min(hi, std::max(lo, v));
}

void mattingKeyDefaults(obs_data_t *settings)
{
	obs_data_set_default_int(settings, "preview", 0);
	obs_data_set_default_double(settings, "low", 0.383);
	obs_data_set_default_double(settings, "high", 0.82);
	obs_data_set_default_bool(settings, "desaturate", true);
	obs_data_set_default_double(settings, "gain", 1.0);
	obs_data_set_default_double(settings, "saturation", 1.0);
	obs_data_set_default_int(settings, "background_mode", kBackgroundAuto);
	obs_data_set_default_int(settings, "key_color", kDefaultKeyColor);
	obs_data_set_default_double(settings, "similarity", kDefaultSimilarity);
	obs_data_set_default_double(settings, "softness", kDefaultSoftness);
	obs_data_set_default_double(settings, "despill", 0.0);
	obs_data_set_default_double(settings, "edge_adjust", 0.0);
	obs_data_set_default_bool(settings, "core_stability", false);
	obs_data_set_default_string(settings, "clean_plate_path", "");
	obs_data_set_default_string(settings, "region08_capture_directory", "");
	obs_data_set_default_int(settings, "picker_status", kPickerIdle);
	obs_data_set_default_string(settings, "picker_hex", "");
}

int32_t int32Setting(obs_data_t *settings, const char *key)
{
	const int64_t value = obs_data_get_int(settings, key);
	return value >= INT32_MIN && value <= INT32_MAX ? int32_t(value) : 0;
}

MattingSettings readMattingSettings(obs_data_t *settings)
{
	MattingSettings s;
	s.preview_mode = int32Setting(settings, "preview");
	s.low = clampSetting(obs_data_get_double(settings, "low"), 0.0f, 0.999f);
	s.high = clampSetting(obs_data_get_double(settings, "high"), 0.001f, 1.0f);
	if (s.low >= s.high)
		s.high = std::min(1.0f, s.low + 0.001f);
	s.desaturate = obs_data_get_bool(settings, "desaturate");
	s.gain = clampSetting(obs_data_get_double(settings, "gain"), 0.25f, 2.0f);
	s.saturation = clampSetting(obs_data_get_double(settings, "saturation"), 0.0f, 2.0f);
	const int64_t mode = obs_data_get_int(settings, "background_mode");
	s.background_mode = mode >= 0 && mode <= 2 ? int32_t(mode) : kBackgroundAuto;
	s.key_color = obs_data_get_int(settings, "key_color");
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
	s.matting_enabled = obs_data_get_bool(settings, "matting13_enabled");
	return s;
}

obs_data_t *mattingResetValues()
{
	obs_data_t *d = obs_data_create();
	obs_data_set_int(d, "preview", 0);
	obs_data_set_double(d, "low", 0.383);
	obs_data_set_double(d, "high", 0.82);
	obs_data_set_bool(d, "desaturate", true);
	obs_data_set_double(d, "gain", 1.0);
	obs_data_set_double(d, "saturation", 1.0);
	obs_data_set_int(d, "background_mode", kBackgroundAuto);
	obs_data_set_int(d, "key_color", kDefaultKeyColor);
	obs_data_set_double(d, "similarity", kDefaultSimilarity);
	obs_data_set_double(d, "softness", kDefaultSoftness);
	obs_data_set_double(d, "despill", 0.0);
	obs_data_set_double(d, "edge_adjust", 0.0);
	obs_data_set_bool(d, "core_stability", false);
	obs_data_set_string(d, "clean_plate_path", "");
	obs_data_set_int(d, "picker_status", kPickerIdle);
	obs_data_set_string(d, "picker_hex", "");
	return d;
}

const char *clean_plate_status_name(int32_t value)
{
	static const char *const names[] = {
		"CleanPlateStatus.Default", "CleanPlateStatus.Pending",    "CleanPlateStatus.Ready",
		"CleanPlateStatus.Missing", "CleanPlateStatus.LoadFailed", "CleanPlateStatus.SizeMismatch",
	};
	return value >= 0 && value <= 5 ? names[value] : names[0];
}

const char *picker_status_name(int32_t value)
{
	static const char *const names[] = {
		"PickerStatus.Idle", "PickerStatus.Active", "PickerStatus.Sampled",
		"PickerStatus.Cancelled", "PickerStatus.Error",
	};
	return value >= 0 && value <= 4 ? names[value] : names[0];
}

} // namespace r417
