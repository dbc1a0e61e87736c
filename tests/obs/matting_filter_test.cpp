// The matting filter and the grade-only filter in a running host: keying,
// preview modes, stage selection, log lines, HDR capture, property sheets and
// reset.
#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "tests/support/grey_frames.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kW = 64;
constexpr uint32_t kH = 36;
constexpr uint32_t kKeyAbgr = 0xFF67AF59; // the default key colour as a host colour
constexpr uint32_t kRedAbgr = 0xFF0000FF;

obs_source_t *makeSolid(uint32_t abgr, uint32_t w = kW, uint32_t h = kH)
{
	testenv::registerSolidSource();
	obs_data_t *s = obs_data_create();
	obs_data_set_int(s, "color", abgr);
	obs_data_set_int(s, "width", w);
	obs_data_set_int(s, "height", h);
	obs_source_t *source = obs_source_create("r417_test_solid", "solid", s, nullptr);
	obs_data_release(s);
	return source;
}

// A source, one filter on it, both released at the end.
struct Chain {
	obs_source_t *source = nullptr;
	obs_source_t *filter = nullptr;
	Chain(uint32_t abgr, const char *id, const char *json = nullptr)
	{
		source = makeSolid(abgr);
		obs_data_t *s = json ? obs_data_create_from_json(json) : obs_data_create();
		filter = obs_source_create_private(id, "matte", s);
		obs_data_release(s);
		obs_source_filter_add(source, filter);
	}
	~Chain()
	{
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
	testenv::Image render() const { return testenv::render(source, kW, kH); }
	r417::MattingFilterStats stats() const
	{
		r417::MattingFilterStats s;
		EXPECT_TRUE(r417::mattingFilterStats(filter, &s));
		return s;
	}
	void update(const char *json) const
	{
		obs_data_t *s = obs_data_create_from_json(json);
		obs_source_update(filter, s);
		obs_data_release(s);
		testenv::waitTicks(2);
	}
};

} // namespace

TEST(MattingFilter, GoldenKeyingAndPreviewModes)
{
	struct Case {
		const char *what;
		uint32_t input;
		int preview;
		uint32_t expected; // 0xAABBGGRR as read back from the premultiplied target
	};
	const Case cases[] = {
		{"key colour keys out", kKeyAbgr, 0, 0x00000000},
		{"far colour stays", kRedAbgr, 0, kRedAbgr},
		{"alpha preview: background black", kKeyAbgr, 1, 0xFF000000},
		{"alpha preview: person white", kRedAbgr, 1, 0xFFFFFFFF},
		{"original preview keeps the key colour", kKeyAbgr, 2, kKeyAbgr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string json = "{\"preview\": " + std::to_string(c.preview) + "}";
		Chain chain(c.input, r417::kMattingFilterId, json.c_str());
		ASSERT_TRUE(chain.stats().ready);
		const testenv::Image out = chain.render();
		EXPECT_EQ(out.at(kW / 2, kH / 2), c.expected);
		EXPECT_EQ(out.at(2, 2), c.expected) << "corner";
		EXPECT_EQ(chain.stats().use_key_color, 1);
	}
}

// The host detaches a filter that is removed from its source while a frame
// renders it; that frame then draws nothing (the host's own skip call would
// read the missing parent).
TEST(MattingFilter, DetachedFilterDrawsNothing)
{
	for (const char *id : {r417::kMattingFilterId, r417::kGradeOnlyFilterId, "orv_depth08"}) {
		SCOPED_TRACE(id);
		obs_source_t *filter = obs_source_create_private(id, "detached", nullptr);
		ASSERT_NE(filter, nullptr);
		const testenv::Image out = testenv::render(filter, kW, kH);
		EXPECT_EQ(out.at(kW / 2, kH / 2), 0x00000000u);
		obs_source_release(filter);
	}
}

TEST(MattingFilter, GradeOnlyAndMattingOffSkipTheMattingStages)
{
	struct Case {
		const char *id;
		const char *json;
		bool stages;
	};
	const Case cases[] = {
		{r417::kGradeOnlyFilterId, "{}", false},
		{r417::kMattingFilterId, "{\"matting13_enabled\": false}", false},
		{r417::kMattingFilterId, "{}", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.id) + " " + c.json);
		Chain chain(kKeyAbgr, c.id, c.json);
		const testenv::Image out = chain.render();
		testenv::waitTicks(1); // the stages draw once per frame
		chain.render();
		const r417::MattingFilterStats s = chain.stats();
		EXPECT_TRUE(s.ready);
		EXPECT_EQ(s.final_draws, 2u);
		EXPECT_EQ(s.initial_draws, c.stages ? 2u : 0u);
		EXPECT_EQ(s.payload_draws, c.stages ? 2u : 0u);
		EXPECT_EQ(s.hint_draws, 0u) << "nothing reads the hint target";
		EXPECT_EQ(s.grade08_only, c.stages ? 0 : 1);
		// Without matting the key colour is not keyed.
		EXPECT_EQ(out.at(kW / 2, kH / 2), c.stages ? 0x00000000u : kKeyAbgr);
	}
}

// A colour a little short of the key's low threshold (the key green with
// its red and blue pulled seven levels apart) stays person where the frame
// before was person, and is keyed where the filter has no matte of the frame
// before at this size: first frame, new size, matting off in between.
TEST(MattingFilter, TheMatteOfTheFrameBeforeHoldsThePersonAtTheThreshold)
{
	constexpr uint32_t kNearKeyAbgr = 0xFF60AF60;
	struct Case {
		const char *what;
		bool personFirst;
		const char *sourceChange; // applied with the near-key colour
		const char *filterOffOn;
		uint8_t alpha;
	};
	const Case cases[] = {
		{"person before", true, "{}", nullptr, 255},
		{"no frame before", false, "{}", nullptr, 0},
		{"new size", true, "{\"width\": 48}", nullptr, 0},
		{"matting off in between", true, "{}", "matting13_enabled", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Chain chain(c.personFirst ? kRedAbgr : kNearKeyAbgr, r417::kMattingFilterId);
		chain.render();
		obs_data_t *s = obs_data_create_from_json(c.sourceChange);
		obs_data_set_int(s, "color", kNearKeyAbgr);
		obs_source_update(chain.source, s);
		obs_data_release(s);
		testenv::waitTicks(2);
		if (c.filterOffOn) {
			chain.update("{\"matting13_enabled\": false}");
			chain.render();
			chain.update("{\"matting13_enabled\": true}");
		}
		const testenv::Image out = chain.render();
		EXPECT_EQ(out.at(8, kH / 2) >> 24, c.alpha);
	}
}

TEST(MattingFilter, AutoKeyWarningOncePerTurnOn)
{
	const std::string line = "[r417-direct] auto uses key color";
	testenv::LogCapture log;
	Chain chain(kRedAbgr, r417::kMattingFilterId);
	for (int i = 0; i < 3; ++i)
		chain.render();
	EXPECT_EQ(log.count(line), 1);
	EXPECT_TRUE(log.contains("input=64x36 status=0"));

	chain.update("{\"background_mode\": 2}");
	chain.render();
	EXPECT_EQ(chain.stats().use_key_color, 1);
	EXPECT_EQ(log.count(line), 1);

	chain.update("{\"background_mode\": 1}");
	chain.render();
	EXPECT_EQ(chain.stats().use_key_color, 1) << "fixed mode without a plate keys the colour";
	EXPECT_EQ(log.count(line), 1) << "fixed mode does not warn";

	chain.update("{\"background_mode\": 0}");
	chain.render();
	chain.render();
	EXPECT_EQ(log.count(line), 2);

	Chain gradeOnly(kRedAbgr, r417::kGradeOnlyFilterId);
	gradeOnly.render();
	EXPECT_EQ(gradeOnly.stats().final_draws, 1u);
	EXPECT_EQ(log.count(line), 2) << "a grade-only filter keys nothing";
}

TEST(MattingFilter, ProcessedFramesLineAtFirstAndEveryThreeHundredth)
{
	testenv::LogCapture log;
	Chain chain(kRedAbgr, r417::kMattingFilterId);
	const std::string line = "[r417-direct] processed frames=";
	chain.render();
	EXPECT_EQ(log.count(line + "1 size=64x36"), 1);
	for (int i = 2; i <= 299; ++i)
		chain.render();
	EXPECT_EQ(log.count(line), 1);
	chain.render();
	EXPECT_EQ(log.count(line + "300 size=64x36"), 1);
	for (int i = 301; i <= 600; ++i)
		chain.render();
	EXPECT_EQ(log.count(line + "600 size=64x36"), 1);
	EXPECT_EQ(log.count(line), 3);
}

TEST(MattingFilter, StoredActivePickerReadsBackIdle)
{
	// 4294967297 is not 1: a value beyond 32 bits is never cut to its low word.
	struct Case {
		long long stored, kept;
		int32_t instance;
	};
	for (const Case &c : {Case{1, 0, 0}, Case{3, 3, 3}, Case{4294967297ll, 4294967297ll, 0}}) {
		SCOPED_TRACE(c.stored);
		const std::string json = "{\"picker_status\": " + std::to_string(c.stored) + "}";
		Chain chain(kRedAbgr, r417::kMattingFilterId, json.c_str());
		obs_data_t *settings = obs_source_get_settings(chain.filter);
		EXPECT_EQ(obs_data_get_int(settings, "picker_status"), c.kept);
		obs_data_release(settings);
		EXPECT_EQ(chain.stats().picker_status, c.instance);
	}
}

namespace {
// A source in an extended (linear, float) colour space drawing one colour.
struct HdrSolid {
	float value;
};

void registerHdrSource()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	obs_source_info info{};
	info.id = "r417_test_hdr_solid";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
	info.get_name = [](void *) -> const char * {
		return "hdr solid";
	};
	info.create = [](obs_data_t *s, obs_source_t *) -> void * {
		return new HdrSolid{float(obs_data_get_double(s, "value"))};
	};
	info.destroy = [](void *d) {
		delete static_cast<HdrSolid *>(d);
	};
	info.get_width = [](void *) -> uint32_t {
		return kW;
	};
	info.get_height = [](void *) -> uint32_t {
		return kH;
	};
	info.video_get_color_space = [](void *, size_t, const enum gs_color_space *) {
		return GS_CS_709_EXTENDED;
	};
	info.video_render = [](void *d, gs_effect_t *) {
		const float v = static_cast<HdrSolid *>(d)->value;
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_SOLID);
		vec4 color;
		vec4_set(&color, v, v, v, 1.0f);
		gs_effect_set_vec4(gs_effect_get_param_by_name(effect, "color"), &color);
		while (gs_effect_loop(effect, "Solid"))
			gs_draw_sprite(nullptr, 0, kW, kH);
	};
	obs_register_source(&info);
}
} // namespace

TEST(MattingFilter, HdrInputIsCapturedThroughAFloatIntermediate)
{
	registerHdrSource();
	obs_data_t *s = obs_data_create();
	obs_data_set_double(s, "value", 0.2140); // linear light; sRGB-encoded about 0.5
	obs_source_t *source = obs_source_create("r417_test_hdr_solid", "hdr", s, nullptr);
	obs_data_release(s);
	obs_data_t *fs = obs_data_create_from_json("{\"preview\": 2}");
	obs_source_t *filter = obs_source_create_private(r417::kMattingFilterId, "matte", fs);
	obs_data_release(fs);
	obs_source_filter_add(source, filter);
	EXPECT_EQ(obs_source_get_color_space(filter, 0, nullptr), GS_CS_SRGB);
	const testenv::Image out = testenv::render(source, kW, kH);
	r417::MattingFilterStats stats;
	ASSERT_TRUE(r417::mattingFilterStats(filter, &stats));
	EXPECT_EQ(stats.capture_format, uint32_t(GS_RGBA16F));
	EXPECT_EQ(stats.frames_presented, 1u);
	EXPECT_LE(testenv::greyDistance(out, kW / 2, kH / 2, 128), 3);
	obs_source_filter_remove(source, filter);
	obs_source_release(filter);
	obs_source_release(source);

	// An SDR input takes the 8-bit intermediate.
	Chain chain(kRedAbgr, r417::kMattingFilterId);
	chain.render();
	EXPECT_EQ(chain.stats().capture_format, uint32_t(GS_RGBA));
}

// The host converts a deep-colour frame into a float texture of linear light;
// offered only sRGB, it reports sRGB for it and draws it unencoded, so the
// filter saw the frame about half as bright as it is and keyed nothing.
TEST(MattingFilter, DeepColourVideoIsCapturedAtItsBrightness)
{
	testenv::registerGreyFramesSource();
	struct Case {
		video_format format;
		gs_color_format capture;
	} const cases[] = {{VIDEO_FORMAT_I420, GS_RGBA}, {VIDEO_FORMAT_I010, GS_RGBA16F}};
	for (const Case &c : cases) {
		SCOPED_TRACE(get_video_format_name(c.format));
		obs_data_t *ss = obs_data_create();
		obs_data_set_int(ss, "format", c.format);
		obs_data_set_int(ss, "width", kW);
		obs_data_set_int(ss, "height", kH);
		obs_source_t *source = obs_source_create_private("r417_test_grey_frames", "frames", ss);
		obs_data_release(ss);
		obs_data_t *fs = obs_data_create_from_json("{\"preview\": 2}");
		obs_source_t *filter = obs_source_create_private(r417::kMattingFilterId, "matte", fs);
		obs_data_release(fs);
		obs_source_filter_add(source, filter);
		testenv::Image out;
		for (int i = 0; i < 50 && !(out.width && out.px(kW / 2, kH / 2)[3]); ++i) {
			testenv::waitTicks(1);
			out = testenv::render(source, kW, kH);
		}
		r417::MattingFilterStats stats;
		ASSERT_TRUE(r417::mattingFilterStats(filter, &stats));
		EXPECT_EQ(stats.capture_format, uint32_t(c.capture));
		EXPECT_LE(testenv::greyDistance(out, kW / 2, kH / 2, 128), 4);
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
}

namespace {
obs_property_t *findProperty(obs_properties_t *props, const char *name)
{
	if (obs_property_t *p = obs_properties_get(props, name))
		return p;
	obs_property_t *group = obs_properties_get(props, "settings08_legacy_controls");
	return group ? obs_properties_get(obs_property_group_content(group), name) : nullptr;
}
} // namespace

TEST(MattingFilter, PropertySheetsWithAndWithoutAnInstance)
{
	const char *legacy[] = {"grade08_group",
				"background_mode",
				"clean_plate_status_info",
				"clean_plate_path",
				"capture_clean_plate",
				"region08_capture_directory",
				"key_color",
				"picker_status_info",
				"picker_hex",
				"interactive_picker",
				"similarity",
				"softness",
				"low",
				"high",
				"desaturate",
				"gain",
				"saturation",
				"despill",
				"edge_adjust",
				"core_stability",
				"preview",
				"region08_enabled",
				"region08_editor",
				"region08_note",
				"reset_defaults"};
	Chain chain(kRedAbgr, r417::kMattingFilterId, "{\"picker_status\": 3}");
	obs_properties_t *with = obs_source_properties(chain.filter);
	obs_properties_t *without = obs_get_source_properties(r417::kMattingFilterId);
	for (obs_properties_t *props : {with, without}) {
		ASSERT_NE(props, nullptr);
		const char *top[] = {"settings08_intro", "settings08_open", "settings08_show_legacy",
				     "settings08_legacy_controls"};
		obs_property_t *p = obs_properties_first(props);
		for (const char *name : top) {
			ASSERT_NE(p, nullptr);
			EXPECT_STREQ(obs_property_name(p), name);
			obs_property_next(&p);
		}
		obs_property_t *group = obs_properties_get(props, "settings08_legacy_controls");
		EXPECT_FALSE(obs_property_visible(group));
		obs_property_t *q = obs_properties_first(obs_property_group_content(group));
		for (const char *name : legacy) {
			ASSERT_NE(q, nullptr) << name;
			EXPECT_STREQ(obs_property_name(q), name);
			obs_property_next(&q);
		}
	}
	EXPECT_STREQ(obs_property_description(findProperty(with, "picker_status_info")),
		     obs_module_get_locale_text(testenv::moduleUnderTest(), "PickerStatus.Cancelled"));
	EXPECT_STREQ(obs_property_description(findProperty(without, "picker_status_info")),
		     obs_module_get_locale_text(testenv::moduleUnderTest(), "PickerStatus.Idle"));
	EXPECT_STREQ(obs_property_description(findProperty(without, "clean_plate_status_info")),
		     obs_module_get_locale_text(testenv::moduleUnderTest(), "CleanPlateStatus.Default"));

	// The legacy switch shows and hides the group.
	obs_data_t *settings = obs_data_create();
	obs_data_set_bool(settings, "settings08_show_legacy", true);
	EXPECT_TRUE(obs_property_modified(obs_properties_get(with, "settings08_show_legacy"), settings));
	EXPECT_TRUE(obs_property_visible(obs_properties_get(with, "settings08_legacy_controls")));
	obs_data_release(settings);
	obs_properties_destroy(with);
	obs_properties_destroy(without);

	obs_properties_t *grade = obs_get_source_properties(r417::kGradeOnlyFilterId);
	ASSERT_NE(grade, nullptr);
	EXPECT_STREQ(obs_property_name(obs_properties_first(grade)), "grade08_group") << "the grade group alone";
	for (const char *name :
	     {"background_mode", "clean_plate_path", "settings08_legacy_controls", "region08_enabled"})
		EXPECT_EQ(findProperty(grade, name), nullptr) << name;
	obs_properties_destroy(grade);
}

TEST(MattingFilter, NewKeyColourSwitchesToKeyMode)
{
	Chain chain(kRedAbgr, r417::kMattingFilterId);
	obs_properties_t *props = obs_source_properties(chain.filter);
	obs_property_t *key = findProperty(props, "key_color");
	ASSERT_NE(key, nullptr);

	obs_data_t *same = obs_data_create();
	obs_data_set_int(same, "key_color", 6795097);
	obs_data_set_int(same, "background_mode", 0);
	EXPECT_FALSE(obs_property_modified(key, same)) << "opening the sheet changes nothing";
	EXPECT_EQ(obs_data_get_int(same, "background_mode"), 0);
	obs_data_release(same);

	obs_data_t *changed = obs_data_create();
	obs_data_set_int(changed, "key_color", 0x00FF0000);
	obs_data_set_int(changed, "background_mode", 0);
	EXPECT_TRUE(obs_property_modified(key, changed));
	EXPECT_EQ(obs_data_get_int(changed, "background_mode"), 2);
	obs_data_release(changed);
	obs_properties_destroy(props);
}

TEST(MattingFilter, ResetWritesOnlyTheMattingDefaults)
{
	Chain chain(kRedAbgr, r417::kMattingFilterId,
		    "{\"matting13_enabled\": false, \"low\": 0.5, \"key_color\": 255, \"background_mode\": 2,"
		    " \"clean_plate_path\": \"/nowhere.png\", \"region08_enabled\": true,"
		    " \"grade08_exposure\": 0.25, \"region08_capture_directory\": \"/captures\"}");
	direct_filter_reset_defaults(chain.filter);
	direct_filter_reset_defaults(nullptr);
	testenv::waitTicks(2);
	obs_data_t *s = obs_source_get_settings(chain.filter);
	EXPECT_DOUBLE_EQ(obs_data_get_double(s, "low"), 0.383);
	EXPECT_EQ(obs_data_get_int(s, "key_color"), 6795097);
	EXPECT_EQ(obs_data_get_int(s, "background_mode"), 0);
	EXPECT_STREQ(obs_data_get_string(s, "clean_plate_path"), "");
	EXPECT_FALSE(obs_data_get_bool(s, "matting13_enabled"));
	EXPECT_TRUE(obs_data_get_bool(s, "region08_enabled"));
	EXPECT_DOUBLE_EQ(obs_data_get_double(s, "grade08_exposure"), 0.25);
	EXPECT_STREQ(obs_data_get_string(s, "region08_capture_directory"), "/captures");
	obs_data_release(s);
	const r417::MattingFilterStats stats = chain.stats();
	EXPECT_FLOAT_EQ(stats.low, 0.383f);
	EXPECT_EQ(stats.key_color, 6795097);
}

// The sheet's reset button and the host's own reset (默认值) both rebuild the
// sheet, which runs the key-colour callback, before the deferred update has
// reached the instance. Inside one graphics task no tick can run in between:
// the callback sees the instance's old key colour then.
TEST(MattingFilter, ResetFromTheSheetGivesTheDefaultsWhateverRunsFirst)
{
	const char *kind[] = {"the sheet's reset button", "the host's reset"};
	for (int host_reset = 0; host_reset < 2; ++host_reset) {
		SCOPED_TRACE(kind[host_reset]);
		Chain chain(kRedAbgr, r417::kMattingFilterId, "{\"key_color\": 255, \"background_mode\": 0}");
		testenv::waitTicks(2);
		ASSERT_EQ(chain.stats().key_color, 255);
		obs_data_t *settings = obs_source_get_settings(chain.filter);
		testenv::runGraphicsTask([&] {
			obs_properties_t *props = obs_source_properties(chain.filter);
			if (host_reset) {
				obs_data_clear(settings);
				obs_source_update(chain.filter, nullptr);
			} else {
				EXPECT_TRUE(obs_property_button_clicked(findProperty(props, "reset_defaults"),
									chain.filter));
			}
			obs_properties_destroy(props);
			// The host rebuilds the sheet and applies the settings to it.
			props = obs_source_properties(chain.filter);
			obs_properties_apply_settings(props, settings);
			obs_properties_destroy(props);
		});
		EXPECT_EQ(obs_data_get_int(settings, "background_mode"), 0);
		obs_data_release(settings);
		testenv::waitTicks(2);
		EXPECT_EQ(chain.stats().key_color, 6795097);
	}
}

// This host has no media source type (obs-ffmpeg is not loaded): libobs hands
// out a placeholder for the background video, which counts as media that could
// not be opened, at once rather than after the 10 s wait for a frame.
TEST(MattingFilter, BackgroundMediaOfAMissingTypeIsNotOpened)
{
	testenv::LogCapture log;
	const std::string clip = std::string(R417_MODULE_DATA) + "/r417_direct.effect"; // any regular file
	const std::string json =
		"{\"composition08_enabled\": true, \"background08_kind\": 3, \"background08_file\": \"" + clip + "\"}";
	Chain chain(kKeyAbgr, r417::kMattingFilterId, json.c_str());
	for (int i = 0; i < 4; ++i) {
		chain.render();
		testenv::waitTicks(1);
	}
	EXPECT_TRUE(log.contains(
		"[composition08] background media not opened (the host could not create its source): " + clip));
}

// libobs merges a patch into the live settings on the caller's thread and
// reads them for the filter's update at its next tick, on the graphics
// thread. A path that grows at every merge makes every merge reallocate its
// item (the plate's path sits early in the settings, so the update's lookups
// walk past it); under the address sanitizer an update walking a freed item
// fails this test.
TEST(MattingFilter, OwnMergesNeverResizeTheSettingsUnderTheUpdate)
{
	Chain chain(kRedAbgr, r417::kMattingFilterId);
	std::string path = "/nowhere/";
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
	for (int merges = 0; std::chrono::steady_clock::now() < end && merges < 20000; ++merges) {
		path += 'x';
		r417::DataRef patch(obs_data_create());
		obs_data_set_string(patch.get(), "clean_plate_path", path.c_str());
		obs_data_set_double(patch.get(), "similarity", merges % 2 ? 0.2 : 0.1);
		direct_filter_merge_settings(chain.filter, patch.get());
		std::this_thread::yield();
	}
	testenv::waitTicks(2);
	r417::DataRef settings(obs_source_get_settings(chain.filter));
	EXPECT_EQ(std::string(obs_data_get_string(settings.get(), "clean_plate_path")), path);
}
