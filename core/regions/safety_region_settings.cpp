/*
 * Builds the region keys, registers their defaults and reads the values back limited to their
 * ranges. One reader, region_mask_read, serves both the effect's record and the outline parser, so
 * the two start from the same values for a mask region. The record adds the key colours and key
 * regions and decides which masks are active. Nothing is cached here: each read goes to the
 * settings object, and path text stays owned by it.
 */
#include "core/regions/safety_region_settings.h"

#include "core/host/ui_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace r417 {
namespace {

constexpr const char *kMask = "mask";
constexpr const char *kKey = "key";

// The 0 is not what an unset colour ends up as: safety_region_read_params looks for a user value
// and otherwise takes "key_color".
void setColorDefaults(obs_data_t *settings)
{
	char key[32];
	for (int i = 0; i < kExtraKeyColorCount; ++i) {
		std::snprintf(key, sizeof(key), "gkey09_color%d", i);
		obs_data_set_default_int(settings, key, 0);
	}
}

} // namespace

// For example "mask", 3 and "feather" give "region08_mask3_feather". A longer result is cut to the
// buffer and stays terminated.
void region_key(char (&buffer)[kRegionKeySize], const char *prefix, int index, const char *field)
{
	std::snprintf(buffer, sizeof(buffer), "region08_%s%d_%s", prefix, index, field);
}

void region_default_double(obs_data_t *settings, const char *prefix, int index, const char *field, double value)
{
	char key[kRegionKeySize];
	region_key(key, prefix, index, field);
	obs_data_set_default_double(settings, key, value);
}

// A key with neither a value nor a default reads as 0.
double region_get_double(obs_data_t *settings, const char *prefix, int index, const char *field)
{
	char key[kRegionKeySize];
	region_key(key, prefix, index, field);
	return obs_data_get_double(settings, key);
}

float region_clamp(double value, float low, float high)
{
	// Without this test positive infinity would end at the high limit; here it counts as unusable,
	// not as large.
	if (!std::isfinite(value))
		return low;
	return std::min(std::max(low, float(value)), high);
}

double region_clamp_double(double value, double low, double high)
{
	if (!std::isfinite(value))
		return low;
	return std::min(std::max(low, value), high);
}

namespace {

// The corners x0, y0, x1, y1 clamped to 0..1 and ordered.
void readCorners(obs_data_t *settings, const char *prefix, int index, double out[4])
{
	static const char *const fields[4] = {"x0", "y0", "x1", "y1"};
	for (int k = 0; k < 4; ++k)
		out[k] = region_clamp_double(region_get_double(settings, prefix, index, fields[k]), 0.0, 1.0);
	// Each axis is ordered separately, which keeps the same rectangle: x0 = 0.8 and x1 = 0.2
	// become 0.2 and 0.8. Later code can rely on widths and heights not being negative.
	if (out[0] > out[2])
		std::swap(out[0], out[2]);
	if (out[1] > out[3])
		std::swap(out[1], out[3]);
}

} // namespace

region_rect region_read_rect(obs_data_t *settings, const char *prefix, int index)
{
	// Clamped in double and converted: the same floats as a clamp in float.
	double c[4];
	readCorners(settings, prefix, index, c);
	return region_rect{float(c[0]), float(c[1]), float(c[2]), float(c[3])};
}

int region_scope_default(int purpose, bool has_user_value, double stored)
{
	// The range is tested before the conversion because converting an out-of-range double to int
	// is undefined. A stored 2.7 gives 2, while 0.5 truncates to 0 and falls through to the
	// default.
	if (has_user_value && std::isfinite(stored) && stored > -1.0 && stored < 4.0) {
		const int scope = int(std::trunc(stored));
		if (scope >= 1 && scope <= 3)
			return scope;
	}
	return purpose == kPurposeSafetyKeep ? 3 : 1;
}

// Null settings give the member defaults, a region without purpose. The returned path points into
// the settings, so use it before they change or are released.
region_mask_values region_mask_read(obs_data_t *settings, int index)
{
	region_mask_values v;
	if (!settings)
		return v;
	char key[kRegionKeySize];
	region_key(key, kMask, index, "enabled");
	// Asks for a user value so that a region counts as enabled even where no default was
	// registered.
	v.enabled = obs_data_has_user_value(settings, key) ? obs_data_get_bool(settings, key) : true;
	// Limited first and truncated after, so 7 becomes 5 and 2.9 becomes 2.
	v.purpose = int32_t(
		region_clamp_double(region_get_double(settings, kMask, index, "type"), 0.0, double(kRegionPurposeMax)));
	region_key(key, kMask, index, "scope");
	v.scope_set = obs_data_has_user_value(settings, key);
	v.scope_stored = obs_data_get_double(settings, key);
	// Resolved for the stored purpose even when the region is disabled. The outline parser treats
	// a disabled region as having no purpose, so it resolves the scope again from scope_set and
	// scope_stored.
	v.scope = region_scope_default(v.purpose, v.scope_set, v.scope_stored);
	v.shape = int32_t(region_clamp_double(region_get_double(settings, kMask, index, "shape"), 0.0, 2.0));
	double c[4];
	readCorners(settings, kMask, index, c);
	v.x0 = c[0];
	v.y0 = c[1];
	v.x1 = c[2];
	v.y1 = c[3];
	v.feather = region_clamp_double(region_get_double(settings, kMask, index, "feather"), 0.0, 0.5);
	v.strength = region_clamp_double(region_get_double(settings, kMask, index, "strength"), 0.0, 1.0);
	region_key(key, kMask, index, "path");
	const char *path = obs_data_get_string(settings, key);
	v.path = path ? path : "";
	return v;
}

bool region_frame_matches(uint32_t saved_width, uint32_t saved_height, uint32_t width, uint32_t height)
{
	if (!saved_width || !saved_height || !width || !height)
		return false;
	if (saved_width == width && saved_height == height)
		return true;
	// Cross products compare the aspect ratios without dividing, in 64 bits so that they cannot
	// overflow. Saved 1920 x 1080 against 1366 x 768 gives 1475280 and 1474560, a difference of
	// 0.05 %, which matches; 1440 x 1080 differs by 25 % and does not.
	const uint64_t a = uint64_t(width) * saved_height;
	const uint64_t b = uint64_t(height) * saved_width;
	const uint64_t diff = a > b ? a - b : b - a;
	return double(diff) / double(std::max(a, b)) <= 0.002;
}

// Bits above the low 24 have no effect, and alpha is 1 whatever was stored: 0xff8000 gives about
// (0, 0.502, 1, 1).
void region_color_float4(long long color, float out[4])
{
	const uint32_t packed = uint32_t(color) | 0xff000000u;
	out[0] = float(packed & 0xff) / 255.0f;
	out[1] = float((packed >> 8) & 0xff) / 255.0f;
	out[2] = float((packed >> 16) & 0xff) / 255.0f;
	out[3] = 1.0f;
}

// The saved frame size and the corners get no default and read as 0. Until they are stored, masks
// have no area and region_frame_matches refuses the frame.
void safety_region_defaults(obs_data_t *settings)
{
	if (!settings)
		return;
	obs_data_set_default_bool(settings, "region08_enabled", false);
	obs_data_set_default_bool(settings, "region08_invert", false);
	obs_data_set_default_bool(settings, "region13_keep_original", false);
	obs_data_set_default_int(settings, "gkey09_count", 0);
	setColorDefaults(settings);
	char key[kRegionKeySize];
	for (int i = 0; i < kSafetyRegionCount; ++i) {
		region_default_double(settings, kMask, i, "type", 0.0);
		// 0 lies outside the accepted scopes 1 to 3, so an untouched region gets the scope that
		// suits its purpose.
		region_default_double(settings, kMask, i, "scope", 0.0);
		region_default_double(settings, kMask, i, "shape", 0.0);
		region_key(key, kMask, i, "enabled");
		obs_data_set_default_bool(settings, key, true);
		region_key(key, kMask, i, "name");
		obs_data_set_default_string(settings, key, "");
		region_key(key, kMask, i, "path");
		obs_data_set_default_string(settings, key, "[]");
		region_default_double(settings, kMask, i, "feather", 0.025);
		region_default_double(settings, kMask, i, "strength", 1.0);
	}
	for (int i = 0; i < kKeyRegionCount; ++i) {
		region_default_double(settings, kKey, i, "on", 0.0);
		region_default_double(settings, kKey, i, "feather", 0.035);
		region_default_double(settings, kKey, i, "similarity", 0.08);
		region_default_double(settings, kKey, i, "softness", 0.05);
	}
}

safety_region_params safety_region_read_params(obs_data_t *settings)
{
	safety_region_params p;
	// Null settings return this zeroed record, in which the regions are off.
	std::memset(&p, 0, sizeof(p));
	if (!settings)
		return p;
	const bool switched_on = obs_data_get_bool(settings, "region08_enabled");
	p.keep_original = obs_data_get_bool(settings, "region13_keep_original");
	p.invert = obs_data_get_bool(settings, "region08_invert");
	p.saved_width = uint32_t(obs_data_get_int(settings, "region08_width"));
	p.saved_height = uint32_t(obs_data_get_int(settings, "region08_height"));

	const long long count = obs_data_get_int(settings, "gkey09_count");
	// Extra colours count only in background mode 2. A negative count leaves 0, and 12 is limited
	// to 8.
	if (obs_data_get_int(settings, "background_mode") == 2 && count >= 0)
		p.key_count = int32_t(std::min<long long>(count, kExtraKeyColorCount));

	const long long main_key = obs_data_get_int(settings, "key_color");
	char key[kRegionKeySize];
	// All eight slots are filled whatever the count; an unset one follows the main key colour.
	for (int i = 0; i < kExtraKeyColorCount; ++i) {
		std::snprintf(key, sizeof(key), "gkey09_color%d", i);
		const long long color = obs_data_has_user_value(settings, key) ? obs_data_get_int(settings, key)
									       : main_key;
		region_color_float4(color, p.key_colors[i]);
	}

	bool any_active = false;
	for (int i = 0; i < kSafetyRegionCount; ++i) {
		const region_mask_values v = region_mask_read(settings, i);
		// The effect works in single precision: the clamped, ordered corners
		// convert to the same floats as corners clamped in float would.
		float *rect = p.mask_rects[i];
		rect[0] = float(v.x0);
		rect[1] = float(v.y0);
		rect[2] = float(v.x1);
		rect[3] = float(v.y1);
		// An inactive mask keeps its rectangle and other controls in the record; the purpose of 0
		// in the first control is what marks it. The sides are measured after conversion to float,
		// the precision the effect receives.
		const bool active = v.enabled && v.purpose >= 1 && (rect[2] - rect[0]) >= 1e-5f &&
				    (rect[3] - rect[1]) >= 1e-5f;
		float *controls = p.mask_controls[i];
		controls[0] = active ? float(v.purpose) : 0.0f;
		controls[1] = float(v.feather);
		controls[2] = float(v.strength);
		controls[3] = float(v.scope);
		if (active) {
			any_active = true;
			if (v.purpose == kPurposeSafetyKeep)
				p.keep_original = true;
		}
	}
	// Key regions take no part in this: with the switch on but no active mask the result is still
	// false.
	p.enabled = switched_on && any_active;

	for (int i = 0; i < kKeyRegionCount; ++i) {
		const region_rect r = region_read_rect(settings, kKey, i);
		p.key_rects[i][0] = r.x0;
		p.key_rects[i][1] = r.y0;
		p.key_rects[i][2] = r.x1;
		p.key_rects[i][3] = r.y1;
		region_key(key, kKey, i, "color");
		region_color_float4(obs_data_get_int(settings, key), p.key_region_colors[i]);
		float *controls = p.key_controls[i];
		controls[0] = region_clamp(region_get_double(settings, kKey, i, "on"), 0.0f, 1.0f);
		controls[1] = region_clamp(region_get_double(settings, kKey, i, "feather"), 0.0f, 0.5f);
		controls[2] = region_clamp(region_get_double(settings, kKey, i, "similarity"), 0.0f, 1.0f);
		// The low limit is above zero, so a stored 0 or a NaN gives 0.001.
		controls[3] = region_clamp(region_get_double(settings, kKey, i, "softness"), 0.001f, 0.5f);
	}
	return p;
}

void safety_region_properties(obs_properties_t *properties, obs_source_t *source)
{
	if (!properties)
		return;
	obs_properties_add_bool(properties, "region08_enabled", "启用安全区与分区取色");
	// The source travels as the button's data and is cast back in safety_region_editor_button, so
	// the two types must stay the same.
	obs_properties_add_button2(properties, "region08_editor", "打开区域 / 源视频吸管 / 空背景采集",
				   safety_region_editor_button, source);
	obs_properties_add_text(properties, "region08_note",
				"区域按源视频坐标保存。尺寸变化自动停用；换机位请重画区域并重新采集空背景。",
				OBS_TEXT_INFO);
}

bool safety_region_editor_button(obs_properties_t *, obs_property_t *, void *data)
{
	openSettingsSection(static_cast<obs_source_t *>(data), false);
	return false;
}

} // namespace r417
