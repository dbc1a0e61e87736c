// The property sheets of the matting filter and the grade-only filter.
#include "core/filter/matting_properties.h"

#include "core/filter/clean_plate.h"
#include "core/filter/matting_filter.h"
#include "core/filter/matting_settings.h"
#include "core/grade/grade08_properties.h"
#include "core/host/ui_calls.h"
#include "core/regions/safety_region_settings.h"

#include <string>

namespace r417 {
namespace {

// Runs with the sheet's own settings, so the switch takes effect without a filter instance.
// Returning true makes the host refresh the sheet, which is what brings the group into view.
bool show_legacy_modified(obs_properties_t *props, obs_property_t *, obs_data_t *settings)
{
	obs_property_t *group = obs_properties_get(props, "settings08_legacy_controls");
	if (group)
		obs_property_set_visible(group, obs_data_get_bool(settings, "settings08_show_legacy"));
	return true;
}

// Runs when the user picks a colour and whenever the host builds the sheet.
// The host's reset (默认值) clears the settings and rebuilds the sheet before
// the deferred update has reached the instance: a colour without a user value
// is then no choice of the user's.
bool key_color_modified(void *data, obs_properties_t *, obs_property_t *, obs_data_t *settings)
{
	if (!data || !settings || !obs_data_has_user_value(settings, "key_color"))
		return false;
	// Both sides are cut to 32 bits before they are compared, so two stored forms of one colour
	// count as equal: -1 and 4294967295 both become 0xFFFFFFFF.
	const uint32_t stored = uint32_t(obs_data_get_int(settings, "key_color"));
	const int64_t current = matting_instance_key_colour(data);
	// An equal colour means the instance already uses it, as when the sheet is merely being built.
	// Without this test, opening the sheet would switch a filter in Auto or Fixed mode to Key.
	if (stored == uint32_t(current))
		return false;
	// A newly picked colour selects the key mode as well, so that the pick has an effect.
	// Returning true refreshes the sheet and lets the mode list show the new choice.
	obs_data_set_int(settings, "background_mode", kBackgroundKey);
	return true;
}

// The button handlers that open a panel return false because they change no property, so the sheet
// need not be refreshed. Without an instance there is no source and the click does nothing.
bool open_settings_clicked(obs_properties_t *, obs_property_t *, void *data)
{
	if (obs_source_t *source = matting_instance_source(data))
		openMattingSettingsFor(source);
	return false;
}

bool capture_plate_clicked(obs_properties_t *, obs_property_t *, void *data)
{
	if (obs_source_t *source = matting_instance_source(data))
		openSettingsForPlateCapture(source);
	return false;
}

bool picker_clicked(obs_properties_t *, obs_property_t *, void *data)
{
	if (obs_source_t *source = matting_instance_source(data))
		openSettingsSection(source, true);
	return false;
}

// Returns true, unlike the handlers that open panels: the reset writes new values into the
// settings, and the controls have to be drawn again to show them.
bool reset_clicked(obs_properties_t *, obs_property_t *, void *data)
{
	obs_source_t *source = matting_instance_source(data);
	if (!source)
		return false;
	direct_filter_reset_defaults(source);
	return true;
}

// The label is a locale key, not display text, and the long description is looked up under the
// same key with a suffix: "Gain" uses "Gain.Description". Each slider therefore needs both entries
// in the locale files.
void add_slider(obs_properties_t *props, const char *key, const char *label, double lo, double hi, double step)
{
	obs_property_t *p = obs_properties_add_float_slider(props, key, obs_module_text(label), lo, hi, step);
	const std::string desc = std::string(label) + ".Description";
	obs_property_set_long_description(p, obs_module_text(desc.c_str()));
}

} // namespace

// Builds a fresh sheet on each call and hands it to the caller. Null data is accepted: the source
// is then null and the statuses fall back, so the sheet can be built for the filter type alone.
// Only the intro, the open button and the switch sit at the top level; everything else goes into a
// nested set that the switch reveals.
obs_properties_t *matting_get_properties(void *data)
{
	void *f = data;
	obs_source_t *source = matting_instance_source(data);
	obs_properties_t *props = obs_properties_create();

	obs_properties_add_text(props, "settings08_intro", "抠像与调色 · 按分类调整，实时查看效果。", OBS_TEXT_INFO);
	obs_properties_add_button2(props, "settings08_open", "打开抠像与调色", open_settings_clicked, f);
	obs_property_t *legacy_switch = obs_properties_add_bool(props, "settings08_show_legacy", "显示原始参数");
	obs_property_set_modified_callback(legacy_switch, show_legacy_modified);

	// Filled first and attached to props at the end through obs_properties_add_group. From then on
	// the group owns it, so it must not be destroyed separately.
	obs_properties_t *legacy = obs_properties_create();
	grade08_properties(legacy, source);

	obs_property_t *mode = obs_properties_add_list(legacy, "background_mode", obs_module_text("BackgroundMode"),
						       OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
	obs_property_list_add_int(mode, obs_module_text("BackgroundMode.Auto"), kBackgroundAuto);
	obs_property_list_add_int(mode, obs_module_text("BackgroundMode.Fixed"), kBackgroundFixed);
	obs_property_list_add_int(mode, obs_module_text("BackgroundMode.Key"), kBackgroundKey);

	// The status text is fixed when the sheet is built; a later change of the plate shows only
	// after the sheet is built again.
	const int32_t plate_status = f ? direct_filter_plate_status(f) : kPlateDefault;
	obs_properties_add_text(legacy, "clean_plate_status_info",
				obs_module_text(clean_plate_status_name(plate_status)), OBS_TEXT_INFO);
	obs_property_t *path = obs_properties_add_path(legacy, "clean_plate_path", obs_module_text("CleanPlatePath"),
						       OBS_PATH_FILE, obs_module_text("CleanPlatePath.Filter"),
						       nullptr);
	obs_property_set_long_description(path, obs_module_text("CleanPlatePath.Description"));
	obs_property_t *capture = obs_properties_add_button2(
		legacy, "capture_clean_plate", obs_module_text("CaptureCleanPlate"), capture_plate_clicked, f);
	obs_property_set_long_description(capture, obs_module_text("CaptureCleanPlate.Description"));
	obs_properties_add_path(legacy, "region08_capture_directory", obs_module_text("CaptureDirectory"),
				OBS_PATH_DIRECTORY, nullptr, nullptr);

	obs_property_t *key = obs_properties_add_color(legacy, "key_color", obs_module_text("KeyColor"));
	obs_property_set_long_description(key, obs_module_text("KeyColor.Description"));
	// The second form of the callback is needed here because key_color_modified compares the
	// setting with the colour held by the instance, which it gets through f.
	obs_property_set_modified_callback2(key, key_color_modified, f);

	const int32_t picker = matting_instance_picker_status(data);
	obs_properties_add_text(legacy, "picker_status_info", obs_module_text(picker_status_name(picker)),
				OBS_TEXT_INFO);
	obs_properties_add_text(legacy, "picker_hex", obs_module_text("PickerHex"), OBS_TEXT_INFO);
	obs_properties_add_button2(legacy, "interactive_picker", obs_module_text("Picker.Start"), picker_clicked, f);

	// The slider ranges repeat the clamps in readMattingSettings, and the two have to change
	// together. If gain were allowed up to 3.0 here alone, a setting of 3.0 would still be read as
	// 2.0.
	add_slider(legacy, "similarity", "Similarity", 0.0, 1.0, 0.001);
	add_slider(legacy, "softness", "Softness", 0.001, 0.5, 0.001);
	add_slider(legacy, "low", "Low", 0.0, 0.999, 0.001);
	add_slider(legacy, "high", "High", 0.001, 1.0, 0.001);
	obs_property_t *desat = obs_properties_add_bool(legacy, "desaturate", obs_module_text("Desaturate"));
	obs_property_set_long_description(desat, obs_module_text("Desaturate.Description"));
	add_slider(legacy, "gain", "Gain", 0.25, 2.0, 0.01);
	add_slider(legacy, "saturation", "Saturation", 0.0, 2.0, 0.01);
	add_slider(legacy, "despill", "Despill", 0.0, 2.0, 0.01);
	add_slider(legacy, "edge_adjust", "EdgeAdjust", -1.0, 1.0, 0.01);
	obs_property_t *core = obs_properties_add_bool(legacy, "core_stability", obs_module_text("CoreStability"));
	obs_property_set_long_description(core, obs_module_text("CoreStability.Description"));

	obs_property_t *preview = obs_properties_add_list(legacy, "preview", obs_module_text("Preview"),
							  OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
	obs_property_list_add_int(preview, obs_module_text("Preview.RGBA"), 0);
	obs_property_list_add_int(preview, obs_module_text("Preview.Alpha"), 1);
	obs_property_list_add_int(preview, obs_module_text("Preview.Original"), 2);

	safety_region_properties(legacy, source);
	obs_properties_add_button2(legacy, "reset_defaults", obs_module_text("ResetDefaults"), reset_clicked, f);

	// show_legacy_modified finds the group by this exact name; if the names differ, the switch no
	// longer reveals anything.
	obs_property_t *group =
		obs_properties_add_group(props, "settings08_legacy_controls", "原始参数", OBS_GROUP_NORMAL, legacy);
	// Starts hidden whatever the stored switch says; show_legacy_modified then sets the visibility
	// from the settings when the host applies them to the sheet.
	obs_property_set_visible(group, false);
	return props;
}

// The grading controls go straight into the top level here, with no switch or nested group around
// them.
obs_properties_t *grade_only_get_properties(void *data)
{
	obs_properties_t *props = obs_properties_create();
	grade08_properties(props, matting_instance_source(data));
	return props;
}

} // namespace r417
