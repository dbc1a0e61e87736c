// Settings of the safety regions, key regions and extra key colours of the
// matting filter: their keys and defaults, the property group, and the record
// that update builds from them for the matting effect.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

namespace r417 {

constexpr int kSafetyRegionCount = 8;
constexpr int kKeyRegionCount = 4;
constexpr int kExtraKeyColorCount = 8;
constexpr size_t kRegionKeySize = 80;

// Everything the effect gets from the region settings. Each float4 array is laid
// out as the effect's array parameter expects: 16 bytes an element.
struct safety_region_params {
	bool enabled;       // "region08_enabled" and at least one active mask
	bool keep_original; // "region13_keep_original", or an active mask of purpose 4
	bool invert;        // "region08_invert"
	int32_t key_count;  // extra key colours in use, 0..8 (key mode only)
	float key_colors[kExtraKeyColorCount][4];
	uint32_t saved_width, saved_height;         // frame size the regions were drawn at
	float mask_rects[kSafetyRegionCount][4];    // (min x, min y, max x, max y)
	float mask_controls[kSafetyRegionCount][4]; // (purpose if active else 0, feather, strength, scope)
	float key_rects[kKeyRegionCount][4];
	float key_region_colors[kKeyRegionCount][4]; // (r, g, b, 1)
	float key_controls[kKeyRegionCount][4];      // (on, feather, similarity, softness)
};
static_assert(sizeof(safety_region_params::key_colors) == 128, "gkey09_colors block");
static_assert(sizeof(safety_region_params::mask_rects) == 128, "region08_masks block");
static_assert(sizeof(safety_region_params::mask_controls) == 128, "region08_controls block");
static_assert(sizeof(safety_region_params::key_rects) == 64, "region08_keys block");
static_assert(sizeof(safety_region_params::key_region_colors) == 64, "region08_colors block");
static_assert(sizeof(safety_region_params::key_controls) == 64, "region08_key_controls block");

struct region_rect {
	float x0, y0, x1, y1;
};

// What a mask region ("type") does inside it.
enum region_purpose : int32_t {
	kPurposeNone = 0,              // the region does nothing
	kPurposeDetail = 1,            // detail protection (legacy preset)
	kPurposeHair = 2,              // hair protection (legacy preset)
	kPurposeConfirmBackground = 3, // the area is background
	kPurposeSafetyKeep = 4,        // no matting inside: the original is kept
	kPurposeForceDelete = 5,       // the area is removed
};
constexpr int32_t kRegionPurposeMax = kPurposeForceDelete;

// One mask region "region08_mask<i>_*" as stored, read once for both the
// effect's record and the raster.
struct region_mask_values {
	bool enabled = true;    // "enabled": its user value, else true
	int32_t purpose = 0;    // "type" clamped to 0..5 and truncated, in double precision
	int32_t scope = 1;      // region_scope_default of "scope" for this purpose
	bool scope_set = false; // "scope" has a user value
	double scope_stored = 0.0;
	int32_t shape = 0;                             // "shape" clamped to 0..2 and truncated
	double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0; // clamped to 0..1 and ordered
	double feather = 0.0;                          // 0..0.5
	double strength = 0.0;                         // 0..1
	const char *path = "";                         // "path" text, owned by the settings
};
region_mask_values region_mask_read(obs_data_t *settings, int index);

// "region08_<prefix><index>_<field>" ("mask" or "key" as prefix) into an 80-byte buffer.
void region_key(char (&buffer)[kRegionKeySize], const char *prefix, int index, const char *field);
void region_default_double(obs_data_t *settings, const char *prefix, int index, const char *field, double value);
double region_get_double(obs_data_t *settings, const char *prefix, int index, const char *field);

// The stored double in single precision, limited to [low, high]; infinite or NaN gives low.
float region_clamp(double value, float low, float high);
// The same in double precision.
double region_clamp_double(double value, double low, double high);
// Corners clamped to 0..1 and ordered.
region_rect region_read_rect(obs_data_t *settings, const char *prefix, int index);
// The stored scope when it has a user value of 1, 2 or 3; else 3 for purpose 4, 1 otherwise.
int region_scope_default(int purpose, bool has_user_value, double stored);
// Both sizes non-zero and equal, or of the same aspect ratio within 0.2 %.
bool region_frame_matches(uint32_t saved_width, uint32_t saved_height, uint32_t width, uint32_t height);

// Host colour (red in the lowest byte) as (r, g, b, 1).
void region_color_float4(long long color, float out[4]);

// Registers the defaults of every region key.
void safety_region_defaults(obs_data_t *settings);
// The record built from the settings ("background_mode" and "key_color" are read, not owned).
safety_region_params safety_region_read_params(obs_data_t *settings);

// Adds the switch, the editor button (its data the filter's source) and the note.
void safety_region_properties(obs_properties_t *properties, obs_source_t *source);
// The button: opens the matting settings at the safety-region section; never rebuilds the sheet.
bool safety_region_editor_button(obs_properties_t *properties, obs_property_t *property, void *data);

} // namespace r417
