// Settings of the matting filter: keys, defaults, clamping and reset, plus the
// enums that the settings and the property sheet share.
#pragma once

#include <obs.h>

#include <cstdint>
#include <string>

namespace r417 {

enum CleanPlateStatus : int32_t {
	kPlateDefault = 0,
	kPlatePending = 1,
	kPlateReady = 2,
	kPlateMissing = 3,
	kPlateLoadFailed = 4,
	kPlateSizeMismatch = 5,
};

enum BackgroundMode : int32_t {
	kBackgroundAuto = 0,
	kBackgroundFixed = 1,
	kBackgroundKey = 2,
};

enum PickerStatus : int32_t {
	kPickerIdle = 0,
	kPickerActive = 1,
	kPickerSampled = 2,
	kPickerCancelled = 3,
	kPickerError = 4,
};

constexpr int64_t kDefaultKeyColor = 6795097; // 0x67AF59
constexpr double kDefaultSimilarity = 0.08;
constexpr double kDefaultSoftness = 0.05;

// The matting values that update reads, after clamping.
struct MattingSettings {
	bool matting_enabled = true;
	int32_t preview_mode = 0;
	float low = 0.383f;
	float high = 0.82f;
	bool desaturate = true;
	float gain = 1.0f;
	float saturation = 1.0f;
	int32_t background_mode = kBackgroundAuto;
	int64_t key_color = kDefaultKeyColor;
	float key_rgba[4] = {0x59 / 255.0f, 0xAF / 255.0f, 0x67 / 255.0f, 1.0f};
	float similarity = 0.08f;
	float softness = 0.05f;
	float despill = 0.0f;
	float edge_adjust = 0.0f;
	bool core_stability = false;
	std::string plate_path;
	int32_t picker_status = kPickerIdle;
};

// min(hi, max(lo, float(value))); a value that is not a number gives lo.
float clampSetting(double value, float lo, float hi);

// An int setting as int32; a stored value outside the int32 range reads as 0
// (it is never cut to its low 32 bits).
int32_t int32Setting(obs_data_t *settings, const char *key);

// Registers the matting keys' defaults (not the grading, composition or
// region defaults).
void mattingKeyDefaults(obs_data_t *settings);
// Reads and clamps the matting keys.
MattingSettings readMattingSettings(obs_data_t *settings);
// The sixteen values that a reset writes back.
obs_data_t *mattingResetValues();

// Locale keys of the enum values; values out of range show as the first.
const char *clean_plate_status_name(int32_t value);
const char *picker_status_name(int32_t value);

} // namespace r417
