// The composite camera as the host drives it: its private input (the test
// video through the host's media source, or a stand-in camera type), its
// private matting filter, settings write-back and its property sheet.
#include "core/camera/camera_platform.h"
#include "core/camera/camera_source.h"
#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "tests/support/hostile_files.h"
#include "tests/support/obs_harness.h"
#include "tests/support/test_clips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::kCameraPlatform;
using r417::PropertiesRef;
using r417::SourceRef;

namespace {

// ---- A stand-in for the platform's camera capture type ---------------------------
// Draws a solid 32×16 frame; its create fails for the device "refuse"; its
// device list has two cameras and one entry without a value. It counts the
// calls of its properties callback without an instance, which the host's V4L2
// capture does not survive.
struct StubCamera {
	int dummy = 0;
};
// Counted by the stub's get_properties below; PropertySheet resets it and expects it to stay 0.
int g_propertiesWithoutInstance = 0;

void registerStubCamera()
{
	// SetUp runs for each test, but a source type is registered once per libobs session.
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	obs_source_info info{};
	// Takes the id the composite camera uses for its capture input, so that input is made from
	// this stub and no real device is needed.
	info.id = kCameraPlatform.inputId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO;
	info.get_name = [](void *) -> const char * {
		return "stub camera";
	};
	info.create = [](obs_data_t *settings, obs_source_t *) -> void * {
		// A null return means that creation failed; the tests use this to get a camera without an
		// input.
		if (std::strcmp(obs_data_get_string(settings, kCameraPlatform.deviceKey), "refuse") == 0)
			return nullptr;
		return new StubCamera;
	};
	info.destroy = [](void *data) {
		delete static_cast<StubCamera *>(data);
	};
	// Nothing to apply: libobs has already merged the new settings into the source, and the tests
	// read them from there.
	info.update = [](void *, obs_data_t *) {
	};
	info.get_width = [](void *) -> uint32_t {
		return 32;
	};
	info.get_height = [](void *) -> uint32_t {
		return 16;
	};
	info.video_render = [](void *, gs_effect_t *) {
	};
	info.get_properties = [](void *data) {
		if (!data)
			++g_propertiesWithoutInstance;
		obs_properties_t *props = obs_properties_create();
		// The middle entry has an empty value and must not reach the composite camera's list;
		// PropertySheet checks that it is left out.
		obs_property_t *list = obs_properties_add_list(props, kCameraPlatform.deviceKey, "Device",
							       OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
		obs_property_list_add_string(list, "Cam A", "dev-A");
		obs_property_list_add_string(list, "(none)", "");
		obs_property_list_add_string(list, "Cam B", "dev-B");
		return props;
	};
	obs_register_source(&info);
}

// ---- Helpers ------------------------------------------------------------------------

DataRef parse(const std::string &json)
{
	// libobs returns null for text that is not valid JSON, and the result is then empty.
	return DataRef(obs_data_create_from_json(json.c_str()));
}

std::string quotedPath(const std::string &path)
{
	// Nothing is escaped, so the path must not hold a quote or a backslash.
	return "\"" + path + "\"";
}

// Polls every 20 ms. The condition is tried once more after the deadline, so a success during the
// last sleep still counts.
bool waitFor(const std::function<bool()> &condition, int seconds = 10)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	while (std::chrono::steady_clock::now() < end) {
		if (condition())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return condition();
}

// Owns one reference to each private source, so a test that wants to see them destroyed must first
// reset this struct.
struct CameraSources {
	SourceRef input;
	SourceRef filter;
	// Stays -2 when the procedure call fails, a value no valid mode has.
	long long mode = -2;
};

// Asks twice: the query function gives the two references that are kept, the direct procedure call
// gives the mode, which the query function does not return.
CameraSources partsOf(obs_source_t *camera)
{
	CameraSources parts;
	obs_source_t *input = nullptr;
	obs_source_t *filter = nullptr;
	EXPECT_TRUE(camera08_query_sources(camera, &input, &filter));
	parts.input.reset(input);
	parts.filter.reset(filter);
	calldata_t data;
	calldata_init(&data);
	if (proc_handler_call(obs_source_get_proc_handler(camera), "orv08_sources", &data)) {
		// This call hands out references of its own. They are released at once, or the private
		// sources would outlive the camera. Without an input the pointer is null, which
		// obs_source_release accepts.
		obs_source_release(static_cast<obs_source_t *>(calldata_ptr(&data, "input")));
		obs_source_release(static_cast<obs_source_t *>(calldata_ptr(&data, "filter")));
		parts.mode = calldata_int(&data, "mode");
	}
	// The call data grows on the heap, so it is freed whether or not the call worked.
	calldata_free(&data);
	return parts;
}

DataRef settingsOf(obs_source_t *source)
{
	// This is the live settings object with a reference added, not a copy, so later updates of the
	// source show through it.
	return DataRef(obs_source_get_settings(source));
}

// Empty when the key holds no object, which is why callers assert the result before they read from
// it.
DataRef objectOf(obs_data_t *data, const char *key)
{
	return DataRef(obs_data_get_obj(data, key));
}

// The pointers are not referenced, so they are good for comparing while the test holds the sources
// by other means.
std::vector<obs_source_t *> enumerated(obs_source_t *camera)
{
	std::vector<obs_source_t *> children;
	obs_source_enum_active_sources(
		camera,
		[](obs_source_t *, obs_source_t *child, void *param) {
			static_cast<std::vector<obs_source_t *> *>(param)->push_back(child);
		},
		&children);
	return children;
}

void expectColour(const testenv::Image &image, uint32_t x, uint32_t y, uint32_t rgb)
{
	SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
	const uint8_t *p = image.px(x, y);
	// Splits 0xRRGGBB into channels: 0xC02040 gives 192, 32, 64. Each may be off by 6, so red
	// passes from 186 to 198, while alpha must be exactly 255.
	const int want[3] = {int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)};
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(int(p[c]), want[c], 6) << "channel " << c;
	EXPECT_EQ(p[3], 255);
}

class CameraSource : public ::testing::Test {
protected:
	void SetUp() override { registerStubCamera(); }
	void TearDown() override
	{
		// The output channel holds a reference of its own, so the channel is cleared first;
		// otherwise the reset below would not be the last release.
		obs_set_output_source(0, nullptr);
		camera_.reset();
	}

	// The parsed settings live until the end of the full expression, which is long enough for the
	// create call.
	obs_source_t *makeCamera(const std::string &json) { return makeCamera(parse(json).get()); }
	obs_source_t *makeCamera(obs_data_t *settings)
	{
		// Replaces the camera of an earlier call. The returned pointer is borrowed from camera_
		// and is good until the next call or TearDown.
		camera_.reset(obs_source_create(r417::kCameraSourceId, "camera", settings, nullptr));
		return camera_.get();
	}

	void update(const std::string &json)
	{
		DataRef patch = parse(json);
		obs_source_update(camera_.get(), patch.get());
		// libobs merges the settings at once but runs a video source's update callback on a later
		// tick, so without this wait the private sources would still have their old values.
		testenv::waitTicks(3);
	}

	SourceRef camera_;
};

// Left half 0xC02040, right half 0x2040C0.
const char *kTwoColours = "color=c=0xC02040:s=64x36:r=30,format=bgr0,"
			  "drawbox=x=32:y=0:w=32:h=36:color=0x2040C0:t=fill";

} // namespace

TEST_F(CameraSource, VideoModePlaysTheClipThroughItsPrivateFilter)
{
	testenv::TempDir dir;
	const std::string clip = dir.file("clip.mkv");
	ASSERT_TRUE(testenv::makeClip(clip, kTwoColours, 2.0));
	obs_source_t *camera = makeCamera(R"({"input_mode": 1, "video_file": )" + quotedPath(clip) + "}");
	ASSERT_NE(camera, nullptr);

	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	ASSERT_TRUE(parts.filter);
	EXPECT_EQ(parts.mode, 1);
	EXPECT_STREQ(obs_source_get_id(parts.input.get()), "ffmpeg_source");
	EXPECT_STREQ(obs_source_get_name(parts.input.get()), r417::kVideoInputName);
	// The test video's sound must not be heard, while the camera input in the next test is not
	// muted.
	EXPECT_TRUE(obs_source_muted(parts.input.get()));
	DataRef input = settingsOf(parts.input.get());
	EXPECT_TRUE(obs_data_get_bool(input.get(), "is_local_file"));
	EXPECT_EQ(obs_data_get_string(input.get(), "local_file"), clip);
	EXPECT_TRUE(obs_data_get_bool(input.get(), "looping"));
	EXPECT_TRUE(obs_data_get_bool(input.get(), "restart_on_activate"));
	EXPECT_FALSE(obs_data_get_bool(input.get(), "close_when_inactive"));
	EXPECT_STREQ(obs_source_get_id(parts.filter.get()), r417::kMattingFilterId);
	EXPECT_STREQ(obs_source_get_name(parts.filter.get()), r417::kCameraFilterName);
	// The filter sits on the private input and not on the camera itself, so a change of input has
	// to move it.
	EXPECT_EQ(obs_filter_get_parent(parts.filter.get()), parts.input.get());
	// The camera lists its input alone. The filter is reached through the input.
	EXPECT_EQ(enumerated(camera), std::vector<obs_source_t *>{parts.input.get()});

	// Shown on the output, the camera plays the clip (its input is an active child).
	obs_set_output_source(0, camera);
	// The width stays 0 until the media source has decoded a frame, so it serves as the sign that
	// the clip is playing.
	ASSERT_TRUE(waitFor([&] { return obs_source_get_width(camera) == 64; })) << "no frame from the clip";
	EXPECT_EQ(obs_source_get_height(camera), 36u);
	testenv::waitTicks(2);
	const testenv::Image image = testenv::render(camera, 64, 36);
	// The two samples lie well inside the halves, which meet at x = 32.
	expectColour(image, 8, 18, 0xC02040);
	expectColour(image, 56, 18, 0x2040C0);

	// The proc hands out references of the caller's own: once they and the
	// camera are released, the private sources go away.
	r417::WeakSourceRef weakInput(obs_source_get_weak_source(parts.input.get()));
	r417::WeakSourceRef weakFilter(obs_source_get_weak_source(parts.filter.get()));
	// Drops the test's own references first. While they exist the private sources could not
	// expire, whatever the camera does.
	parts = CameraSources();
	obs_set_output_source(0, nullptr);
	camera_.reset();
	// Sources may be destroyed on another thread after the last release, so expiry is polled for.
	EXPECT_TRUE(waitFor(
		[&] { return obs_weak_source_expired(weakInput.get()) && obs_weak_source_expired(weakFilter.get()); }));
}

TEST_F(CameraSource, ModeSwitchKeepsEachInputsSettings)
{
	// The settings of both modes are given from the start, so each can be checked for survival
	// while the other mode is in use.
	obs_source_t *camera = makeCamera(R"({"input_mode": 0, "camera_device": "dev-A",
		"camera_settings": {"extra": 5}, "video_file": "/nonexistent/clip.mkv"})");
	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	EXPECT_EQ(parts.mode, 0);
	EXPECT_STREQ(obs_source_get_id(parts.input.get()), kCameraPlatform.inputId);
	EXPECT_STREQ(obs_source_get_name(parts.input.get()), r417::kCameraInputName);
	EXPECT_FALSE(obs_source_muted(parts.input.get()));
	DataRef input = settingsOf(parts.input.get());
	EXPECT_STREQ(obs_data_get_string(input.get(), kCameraPlatform.deviceKey), "dev-A");
	// "extra" is no key of the composite camera. It shows that the stored input settings are
	// passed on whole.
	EXPECT_EQ(obs_data_get_int(input.get(), "extra"), 5);

	// The user picks another device in the input's own properties window.
	DataRef picked = parse(std::string(R"({")") + kCameraPlatform.deviceKey + R"(": "dev-B", "extra": 6})");
	// This changes the private input alone; the camera's own settings still say "dev-A".
	obs_source_update(parts.input.get(), picked.get());

	// The old input goes away with the switch, so its live settings must be copied into the
	// camera's settings first. Otherwise "dev-B" and 6 would be lost.
	update(R"({"input_mode": 1})");
	DataRef settings = settingsOf(camera);
	EXPECT_STREQ(obs_data_get_string(settings.get(), "camera_device"), "dev-B");
	DataRef kept = objectOf(settings.get(), "camera_settings");
	ASSERT_TRUE(kept);
	EXPECT_STREQ(obs_data_get_string(kept.get(), kCameraPlatform.deviceKey), "dev-B");
	EXPECT_EQ(obs_data_get_int(kept.get(), "extra"), 6);
	parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	EXPECT_EQ(parts.mode, 1);
	EXPECT_STREQ(obs_source_get_id(parts.input.get()), "ffmpeg_source");
	// The same filter now hangs on the new input.
	EXPECT_EQ(obs_filter_get_parent(parts.filter.get()), parts.input.get());

	update(R"({"video_loop": false})");
	// The parts were taken before this update, so the check also shows that the running input was
	// changed in place and not replaced.
	EXPECT_FALSE(obs_data_get_bool(settingsOf(parts.input.get()).get(), "looping"));

	// Any mode but 1 is the camera; the camera input comes back as it was.
	update(R"({"input_mode": 2})");
	// A mode of 2 is reported as 0, so the query gives the mode in effect and not the stored
	// number.
	parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	EXPECT_EQ(parts.mode, 0);
	EXPECT_STREQ(obs_source_get_id(parts.input.get()), kCameraPlatform.inputId);
	EXPECT_EQ(obs_filter_get_parent(parts.filter.get()), parts.input.get());
	input = settingsOf(parts.input.get());
	EXPECT_STREQ(obs_data_get_string(input.get(), kCameraPlatform.deviceKey), "dev-B");
	EXPECT_EQ(obs_data_get_int(input.get(), "extra"), 6);
	// The video's settings are kept under their own key while the camera runs, including the loop
	// choice made just before the switch.
	DataRef video = objectOf(settingsOf(camera).get(), "video_settings");
	ASSERT_TRUE(video);
	EXPECT_STREQ(obs_data_get_string(video.get(), "local_file"), "/nonexistent/clip.mkv");
	EXPECT_FALSE(obs_data_get_bool(video.get(), "looping"));
	// The video input must be gone from the list after the switch, not left beside the camera
	// input.
	EXPECT_EQ(enumerated(camera), std::vector<obs_source_t *>{parts.input.get()});
}

TEST_F(CameraSource, SaveWritesLiveSettingsBackUnlessTheSettingsAreAhead)
{
	obs_source_t *camera = makeCamera(R"({"camera_device": "dev-A", "matting_settings": {"similarity": 0.2}})");
	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	const std::string device = kCameraPlatform.deviceKey;

	// Changes made on the private sources themselves reach the camera's settings.
	DataRef picked = parse(R"({")" + device + R"(": "dev-B"})");
	// Goes to the private input directly, so the camera does not learn of it until it is saved.
	obs_source_update(parts.input.get(), picked.get());
	DataRef matting = parse(R"({"similarity": 0.3})");
	obs_source_update(parts.filter.get(), matting.get());
	// obs_save_source calls the camera's save callback before it returns the saved data, and that
	// callback is what collects the live values.
	DataRef saved(obs_save_source(camera));
	DataRef settings = objectOf(saved.get(), "settings");
	EXPECT_STREQ(obs_data_get_string(settings.get(), "camera_device"), "dev-B");
	EXPECT_STREQ(obs_data_get_string(objectOf(settings.get(), "camera_settings").get(), device.c_str()), "dev-B");
	EXPECT_DOUBLE_EQ(obs_data_get_double(objectOf(settings.get(), "matting_settings").get(), "similarity"), 0.3);

	// A change of the camera's own settings that update has not applied yet
	// (the host applies it on the next tick; nothing ticks inside a graphics
	// task) wins over the private sources' live values.
	testenv::runGraphicsTask([&] {
		DataRef ahead = parse(R"({"camera_device": "dev-C", "matting_settings": {"similarity": 0.5}})");
		// The camera's settings now say "dev-C" and 0.5, but its update callback is still pending,
		// so the private sources do not know yet.
		obs_source_update(camera, ahead.get());
		DataRef live = parse(R"({")" + device + R"(": "dev-D"})");
		// Makes the live value differ from both the old and the new setting, so the saved result
		// shows which side won: "dev-D" would mean that the live value did.
		obs_source_update(parts.input.get(), live.get());
		DataRef liveMatting = parse(R"({"similarity": 0.7})");
		obs_source_update(parts.filter.get(), liveMatting.get());
		// The save must happen inside the same graphics task; after it a tick could apply the
		// pending update and the conflict would be gone.
		saved.reset(obs_save_source(camera));
	});
	settings = objectOf(saved.get(), "settings");
	EXPECT_STREQ(obs_data_get_string(settings.get(), "camera_device"), "dev-C");
	EXPECT_DOUBLE_EQ(obs_data_get_double(objectOf(settings.get(), "matting_settings").get(), "similarity"), 0.5);

	// Once the ticks run, the pending update reaches the private sources and replaces "dev-D" and
	// 0.7.
	testenv::waitTicks(3);
	EXPECT_STREQ(obs_data_get_string(settingsOf(parts.input.get()).get(), device.c_str()), "dev-C");
	EXPECT_DOUBLE_EQ(obs_data_get_double(settingsOf(parts.filter.get()).get(), "similarity"), 0.5);
}

// An open property sheet compares the settings when it closes: a save that
// finds nothing changed since the input was made writes nothing new.
TEST_F(CameraSource, FirstSaveAfterCreateChangesNoSetting)
{
	// One case per mode, since each mode keeps its input's settings under a different key.
	for (const char *json : {R"({"input_mode": 1, "video_file": "/nonexistent/a.mkv"})",
				 R"({"input_mode": 0, "camera_device": "dev-A"})"}) {
		SCOPED_TRACE(json);
		obs_source_t *camera = makeCamera(json);
		ASSERT_TRUE(partsOf(camera).input);
		// Copied into a string, because the text belongs to the settings object and is replaced
		// when it is written out again.
		const std::string before = obs_data_get_json(settingsOf(camera).get());
		DataRef saved(obs_save_source(camera));
		EXPECT_EQ(obs_data_get_json(settingsOf(camera).get()), before);
	}
}

TEST_F(CameraSource, VideoFileChangeWaitingForUpdateIsNotOverwrittenBySave)
{
	// The file need not exist: the media source is made anyway and keeps its settings, which is
	// all this test reads.
	obs_source_t *camera = makeCamera(R"({"input_mode": 1, "video_file": "/nonexistent/a.mkv"})");
	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	// The input runs with a value its stored settings do not hold yet.
	DataRef live = parse(R"({"speed_percent": 50})");
	// A live value that the camera's stored settings lack; it marks a write-back, since it can get
	// there no other way.
	obs_source_update(parts.input.get(), live.get());
	DataRef saved;
	testenv::runGraphicsTask([&] {
		DataRef ahead = parse(R"({"video_file": "/nonexistent/b.mkv"})");
		obs_source_update(camera, ahead.get());
		// Saved while the input still runs with a.mkv. Copying its settings now would put the old
		// file back over the b.mkv that is waiting.
		saved.reset(obs_save_source(camera));
	});
	DataRef video = objectOf(objectOf(saved.get(), "settings").get(), "video_settings");
	ASSERT_TRUE(video);
	// Asks for a value that was really set, so a default for the key would not count.
	EXPECT_FALSE(obs_data_has_user_value(video.get(), "speed_percent"))
		<< "the stale input settings were written back";
	testenv::waitTicks(3);
	EXPECT_STREQ(obs_data_get_string(settingsOf(parts.input.get()).get(), "local_file"), "/nonexistent/b.mkv");

	// Once applied, the next save writes the live settings back.
	saved.reset(obs_save_source(camera));
	// The input has the new file by now, so stored and live settings agree and the write-back is
	// allowed again.
	video = objectOf(objectOf(saved.get(), "settings").get(), "video_settings");
	ASSERT_TRUE(video);
	EXPECT_STREQ(obs_data_get_string(video.get(), "local_file"), "/nonexistent/b.mkv");
}

TEST_F(CameraSource, CaptureDirectoryAloneTouchesOnlyThatKeyOfTheFilter)
{
	obs_source_t *camera = makeCamera(R"({"camera_device": "dev-A", "matting_settings": {"similarity": 0.2}})");
	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.filter);
	EXPECT_DOUBLE_EQ(obs_data_get_double(settingsOf(parts.filter.get()).get(), "similarity"), 0.2);

	// An editor changes the filter directly; the camera's copy is now stale.
	DataRef edited = parse(R"({"similarity": 0.4, "softness": 0.3})");
	// The filter now has 0.4, the camera's "matting_settings" still 0.2.
	obs_source_update(parts.filter.get(), edited.get());

	update(R"({"region08_capture_directory": "/tmp/plates"})");
	DataRef filter = settingsOf(parts.filter.get());
	EXPECT_STREQ(obs_data_get_string(filter.get(), "region08_capture_directory"), "/tmp/plates");
	// Handing over the whole matting settings for a change of folder would have set this back to
	// 0.2.
	EXPECT_DOUBLE_EQ(obs_data_get_double(filter.get(), "similarity"), 0.4);
	EXPECT_DOUBLE_EQ(obs_data_get_double(filter.get(), "softness"), 0.3);

	// A change of the matting settings themselves is handed over, with the folder.
	update(R"({"matting_settings": {"similarity": 0.6}})");
	// A real change of "matting_settings" does win over the filter's 0.4, and the folder set
	// before must survive it.
	filter = settingsOf(parts.filter.get());
	EXPECT_DOUBLE_EQ(obs_data_get_double(filter.get(), "similarity"), 0.6);
	EXPECT_STREQ(obs_data_get_string(filter.get(), "region08_capture_directory"), "/tmp/plates");
}

// The host corrupts an item when an update merges a value of another type over
// a key with a registered default, and crashes when it frees it: such values
// never reach the private filter.
TEST_F(CameraSource, MistypedMattingValuesStayWithTheCamera)
{
	testenv::LogCapture log;
	// A number is stored first so that there is a good value which the mistyped one could
	// overwrite.
	obs_source_t *camera = makeCamera(R"({"camera_device": "dev-A", "matting_settings": {"low": 0.5}})");
	testenv::waitTicks(3);
	// Three keys that hold numbers get an object, a string and an array; "gain" is valid and shows
	// that one bad key does not hold up the rest.
	update(R"({"matting_settings": {"low": {"x": 1}, "similarity": "far", "preview": [1], "gain": 1.5}})");
	CameraSources parts = partsOf(camera);
	ASSERT_TRUE(parts.filter);
	DataRef live = settingsOf(parts.filter.get());
	for (const char *key : {"low", "similarity", "preview"}) {
		SCOPED_TRACE(key);
		// Looks at the stored type itself, as the typed getters would hide a wrong type behind a
		// plain zero. The lookup adds a reference, released below.
		obs_data_item_t *item = obs_data_item_byname(live.get(), key);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(obs_data_item_gettype(item), OBS_DATA_NUMBER);
		obs_data_item_release(&item);
		EXPECT_TRUE(log.contains(std::string("[r417-direct] camera: matting setting '") + key + "' dropped"));
	}
	EXPECT_DOUBLE_EQ(obs_data_get_double(live.get(), "low"), 0.5) << "the last good value stays";
	EXPECT_DOUBLE_EQ(obs_data_get_double(live.get(), "gain"), 1.5) << "values of the right type pass";
	// Everything is let go and the destroy queue drained inside the test, so damage that shows
	// when the settings are freed appears here and not in a later test.
	live.reset();
	parts = CameraSources();
	camera_.reset();
	obs_wait_for_destroy_queue();
}

TEST_F(CameraSource, WithoutAnInputItHasNoSizeNoAudioAndNoChildren)
{
	testenv::LogCapture log;
	// Creating the private input fails, but the composite camera itself must still come into
	// being, with its filter.
	obs_source_t *camera = makeCamera(R"({"camera_device": "refuse"})");
	ASSERT_NE(camera, nullptr);
	CameraSources parts = partsOf(camera);
	EXPECT_FALSE(parts.input);
	EXPECT_TRUE(parts.filter);
	// The mode describes the settings, not whether an input exists.
	EXPECT_EQ(parts.mode, 0);
	EXPECT_TRUE(log.contains("could not be created"));
	EXPECT_EQ(obs_source_get_width(camera), 0u);
	EXPECT_EQ(obs_source_get_height(camera), 0u);
	EXPECT_TRUE(enumerated(camera).empty());
	// The module's own audio callback on the host's record of this camera.
	obs_source_audio_mix mix{};
	uint64_t timestamp = 0;
	// Called directly on the camera's instance data. False tells libobs that there is no audio to
	// mix, here because there is no child to take it from.
	EXPECT_FALSE(r417::kCameraSourceInfo.audio_render(obs_obj_get_data(camera), &timestamp, &mix, 1, 2, 48000));

	// A later update that succeeds brings the input.
	update(R"({"camera_device": "dev-A"})");
	// The failed input is not final: the next update with a usable device makes a new one, and the
	// waiting filter is attached to it.
	parts = partsOf(camera);
	ASSERT_TRUE(parts.input);
	EXPECT_EQ(obs_filter_get_parent(parts.filter.get()), parts.input.get());
	EXPECT_EQ(obs_source_get_width(camera), 32u);
}

TEST_F(CameraSource, PropertySheet)
{
	testenv::LogCapture log;
	obs_source_t *camera = makeCamera(R"({"camera_device": "dev-A"})");
	PropertiesRef props(obs_source_properties(camera));
	ASSERT_TRUE(props);
	std::vector<std::string> names;
	// Goes through all rows, hidden ones included, so the check covers the full set and its order.
	for (obs_property_t *p = obs_properties_first(props.get()); p; obs_property_next(&p))
		names.push_back(obs_property_name(p));
	EXPECT_EQ(names, (std::vector<std::string>{"input_mode", "camera_device", "camera_native", "video_file",
						   "video_loop", "matting", "grade", "notes"}));

	obs_property_t *devices = obs_properties_get(props.get(), "camera_device");
	// The prompt plus "Cam A" and "Cam B". The stub's "(none)" has an empty value, the same as the
	// prompt, and is dropped.
	ASSERT_EQ(obs_property_list_item_count(devices), 3u);
	EXPECT_STREQ(obs_property_list_item_name(devices, 0), "请选择摄像头");
	EXPECT_STREQ(obs_property_list_item_string(devices, 0), "");
	EXPECT_STREQ(obs_property_list_item_string(devices, 1), "dev-A");
	EXPECT_STREQ(obs_property_list_item_name(devices, 2), "Cam B");

	// The mode list shows the rows of the chosen mode.
	obs_property_t *mode = obs_properties_get(props.get(), "input_mode");
	EXPECT_EQ(obs_property_list_item_count(mode), 2u);
	DataRef video = parse(R"({"input_mode": 1})");
	// Runs the row's callback on settings made up here; the camera's own settings stay in mode 0.
	// True asks the window to redraw the rows.
	EXPECT_TRUE(obs_property_modified(mode, video.get()));
	EXPECT_FALSE(obs_property_visible(obs_properties_get(props.get(), "camera_device")));
	EXPECT_FALSE(obs_property_visible(obs_properties_get(props.get(), "camera_native")));
	EXPECT_TRUE(obs_property_visible(obs_properties_get(props.get(), "video_file")));
	EXPECT_TRUE(obs_property_visible(obs_properties_get(props.get(), "video_loop")));
	DataRef cameraMode = parse(R"({"input_mode": 0})");
	// Back to mode 0, to see that the callback shows rows again and does not just hide them.
	obs_property_modified(mode, cameraMode.get());
	EXPECT_TRUE(obs_property_visible(obs_properties_get(props.get(), "camera_device")));
	EXPECT_FALSE(obs_property_visible(obs_properties_get(props.get(), "video_file")));

	// Buttons ask for no refresh. "camera_native" hands the input to the host's
	// properties window (here a front-end without a window, which says so).
	for (const char *button : {"camera_native", "matting", "grade"})
		EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(props.get(), button), camera)) << button;
	EXPECT_TRUE(log.contains("obs_frontend_open_source_properties"));

	// Without a live camera input (no instance, or the test video playing) the
	// list has only its first entry: the capture type is never asked for its
	// properties without an instance.
	g_propertiesWithoutInstance = 0;
	// Asks by type id, so the callback gets no instance and there is no private input to take the
	// devices from.
	PropertiesRef typeProps(obs_get_source_properties(r417::kCameraSourceId));
	ASSERT_TRUE(typeProps);
	EXPECT_EQ(obs_property_list_item_count(obs_properties_get(typeProps.get(), "camera_device")), 1u);
	// The button must also cope with a null source, which is what a sheet made from the type alone
	// passes.
	EXPECT_FALSE(obs_property_button_clicked(obs_properties_get(typeProps.get(), "grade"), nullptr));
	update(R"({"input_mode": 1})");
	// Makes sure the switch has happened; with the camera input still there the count below would
	// mean nothing.
	ASSERT_STREQ(obs_source_get_id(partsOf(camera).input.get()), "ffmpeg_source");
	PropertiesRef videoProps(obs_source_properties(camera));
	EXPECT_EQ(obs_property_list_item_count(obs_properties_get(videoProps.get(), "camera_device")), 1u);
	EXPECT_EQ(g_propertiesWithoutInstance, 0);
}

namespace {

using testenv::Fill;

// Allocations held after more frames than before (see the filters' table).
long cameraAllocGrowth(obs_source_t *camera, int frames)
{
	// Five frames and a drained destroy queue first, so that buffers made once and leftovers of
	// earlier work do not count as growth.
	for (int i = 0; i < 5; ++i)
		testenv::render(camera, 64, 36);
	obs_wait_for_destroy_queue();
	testenv::waitTicks(2);
	// bnum_allocs counts the live libobs allocations of the whole process, so the result can also
	// be negative when others free memory meanwhile.
	const long before = bnum_allocs();
	for (int i = 0; i < frames; ++i)
		testenv::render(camera, 64, 36);
	return bnum_allocs() - before;
}

void row(const std::string &input, const std::string &outcome)
{
	std::printf("[hostile] camera | %s | %s\n", input.c_str(), outcome.c_str());
	// Flushed at once so that the row is not lost if a later case crashes or hangs.
	std::fflush(stdout);
}

} // namespace

// Hostile settings and video files for the composite camera: the camera must
// keep its input (or show nothing), never hang, log what it refused and not
// grow memory frame after frame. Each case prints one "[hostile]" row.
TEST_F(CameraSource, HostileInput)
{
	constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
	struct Case {
		const char *name;
		Fill fill;
		const char *line; // a log line the case must give, or null
	};
	// 4294967297 is 2^32 + 1 and would become 1, the video mode, if it were cut to 32 bits. The
	// NaN and 1e308 cases have no integer value at all.
	const Case cases[] = {
		{"wrong types for every key",
		 [](obs_data_t *s) {
			 // Each known key gets a value of another type, so each read in the camera meets a
			 // mismatch in a single create.
			 obs_data_set_string(s, "input_mode", "1");
			 obs_data_set_int(s, "camera_device", 5);
			 obs_data_set_int(s, "video_file", 7);
			 obs_data_set_string(s, "video_loop", "yes");
			 obs_data_set_string(s, "camera_settings", "settings");
			 testenv::setObjectArray(s, "video_settings", 3);
			 obs_data_set_string(s, "matting_settings", "matting");
			 testenv::setObject(s, "region08_capture_directory", {});
		 },
		 nullptr},
		{"input_mode 4294967297", [](obs_data_t *s) { obs_data_set_int(s, "input_mode", 4294967297ll); },
		 nullptr},
		{"input_mode -1", [](obs_data_t *s) { obs_data_set_int(s, "input_mode", -1); }, nullptr},
		{"input_mode NaN", [=](obs_data_t *s) { obs_data_set_double(s, "input_mode", kNaN); }, nullptr},
		{"input_mode 1e308", [](obs_data_t *s) { obs_data_set_double(s, "input_mode", 1e308); }, nullptr},
		{"matting values of the wrong type",
		 [](obs_data_t *s) {
			 // A string, an empty object and an array for keys that hold numbers. The log line
			 // asked for is the one for the array.
			 testenv::setObject(s, "matting_settings", [](obs_data_t *m) {
				 obs_data_set_string(m, "low", "low");
				 testenv::setObject(m, "similarity", {});
				 testenv::setObjectArray(m, "gain", 2);
			 });
		 },
		 "[r417-direct] camera: matting setting 'gain' dropped"},
		{"arrays of 100000 elements in the input and matting settings",
		 [](obs_data_t *s) {
			 // Large arrays under an unknown key of the input and under a key of the filter, so
			 // both ways of handing settings on are loaded.
			 testenv::setObject(s, "camera_settings",
					    [](obs_data_t *c) { testenv::setObjectArray(c, "list", 100000); });
			 testenv::setObject(s, "matting_settings",
					    [](obs_data_t *m) { testenv::setObjectArray(m, "grade08_mesh", 100000); });
		 },
		 nullptr},
		{"nesting 2000 deep in the input and matting settings",
		 [](obs_data_t *s) {
			 // Both input modes get deep settings although one input is made, because the other
			 // set is still stored and saved with the camera.
			 testenv::setNested(s, "camera_settings", "a", 2000);
			 testenv::setNested(s, "video_settings", "a", 2000);
			 testenv::setObject(s, "matting_settings", [](obs_data_t *m) {
				 testenv::setNested(m, "background_grade08", "a", 2000);
			 });
		 },
		 nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Declared first and so destroyed last: the 120 seconds also cover the release of the
		// objects declared after it.
		testenv::HangGuard guard(std::string("camera: ") + c.name, 120);
		testenv::LogCapture log;
		DataRef settings(obs_data_create());
		c.fill(settings.get());
		obs_source_t *camera = makeCamera(settings.get());
		ASSERT_NE(camera, nullptr);
		// The same settings go through create and then through update, since the two may take
		// different paths to the private sources.
		obs_source_update(camera, settings.get());
		testenv::waitTicks(3);
		CameraSources parts = partsOf(camera);
		ASSERT_TRUE(parts.filter) << "the private filter survives";
		if (c.line) {
			EXPECT_TRUE(log.contains(c.line)) << c.line;
		}
		const long growth = cameraAllocGrowth(camera, 60);
		// One allocation leaked per frame would give 60, well above the limit, while 30 leaves
		// room for unrelated work.
		EXPECT_LE(growth, 30);
		row(c.name, std::string("mode ") + std::to_string(parts.mode) + ", input " +
				    (parts.input ? obs_source_get_id(parts.input.get()) : "none") +
				    (c.line ? std::string(", line '") + c.line + "'" : std::string(", no line")) +
				    "; alloc growth " + std::to_string(growth));
		// The private sources are released before the camera, so nothing from this case is kept
		// alive into the next.
		parts = CameraSources();
		camera_.reset();
	}

	// Video files in test-video mode. The good clip is red; shown on the
	// output, the camera plays what its input can decode.
	testenv::TempDir dir;
	const std::string good = dir.file("red.mkv");
	ASSERT_TRUE(testenv::makeClip(good, "color=c=red:s=64x36:r=30", 2.0));
	for (testenv::HostileFile kind : testenv::kHostileFiles) {
		const std::string name = std::string("video file ") + testenv::hostileFileName(kind);
		SCOPED_TRACE(name);
		testenv::HangGuard guard("camera: " + name, 120);
		testenv::LogCapture log;
		// The hostile file is derived from the good clip, so a kind that still plays can be
		// recognised by the clip's width of 64.
		const std::string path = testenv::makeHostileFile(dir, kind, good, ".mkv");
		DataRef settings(obs_data_create());
		obs_data_set_int(settings.get(), "input_mode", 1);
		obs_data_set_string(settings.get(), "video_file", path.c_str());
		obs_source_t *camera = makeCamera(settings.get());
		obs_set_output_source(0, camera);
		// Three outcomes: paths that are no regular file are refused by the camera itself, two
		// kinds still decode, and the rest are handed on and fail in the host's media source.
		const bool refused = kind == testenv::HostileFile::kDirectory || kind == testenv::HostileFile::kFifo ||
				     kind == testenv::HostileFile::kDevZero;
		const bool plays = kind == testenv::HostileFile::kNonUtf8Name ||
				   kind == testenv::HostileFile::kTruncated;
		if (refused) {
			// Checked without waiting, because the refusal is logged while the camera is being
			// made.
			EXPECT_TRUE(log.contains("[r417-direct] camera video file not opened (not a regular file)"));
		} else if (plays) {
			EXPECT_TRUE(waitFor([&] { return obs_source_get_width(camera) == 64; })) << "the clip plays";
		} else {
			// This line comes from the media source and can arrive after creation, so it is polled
			// for.
			EXPECT_TRUE(waitFor([&] { return log.contains("MP: Failed to open media"); }))
				<< "the host's media source says so";
		}
		DataRef input = settingsOf(partsOf(camera).input.get());
		const std::string handed = obs_data_get_string(input.get(), "local_file");
		// A refused path must not reach the media source at all: it is given an empty file name
		// instead.
		EXPECT_EQ(handed, refused ? "" : path);
		const long growth = cameraAllocGrowth(camera, 60);
		EXPECT_LE(growth, 30);
		row(name,
		    std::string(refused ? "refused, line 'camera video file not opened (not a regular file)'"
				: plays ? "handed to the host's media source, plays"
					: "handed to the host's media source, its line 'MP: Failed to open media'") +
			    ", camera " + std::to_string(obs_source_get_width(camera)) + "x" +
			    std::to_string(obs_source_get_height(camera)) + "; alloc growth " + std::to_string(growth));
		obs_set_output_source(0, nullptr);
		camera_.reset();
		// Waits for the old media source to be gone before the next file is made and opened.
		obs_wait_for_destroy_queue();
	}

	// The clip replaced by another one while it plays: the host's media
	// source keeps the file it opened.
	{
		testenv::HangGuard guard("camera: clip replaced while playing", 120);
		const std::string path = dir.file("playing.mkv");
		// Plays a copy, so that replacing the file leaves the good clip as it was.
		std::filesystem::copy_file(good, path);
		DataRef settings(obs_data_create());
		obs_data_set_int(settings.get(), "input_mode", 1);
		obs_data_set_string(settings.get(), "video_file", path.c_str());
		obs_source_t *camera = makeCamera(settings.get());
		obs_set_output_source(0, camera);
		ASSERT_TRUE(waitFor([&] { return obs_source_get_width(camera) == 64; }));
		// Removing and writing anew puts a different file under the same path, whereas writing
		// into the open file would change what is being played.
		std::filesystem::remove(path);
		ASSERT_TRUE(testenv::makeClip(path, "color=c=blue:s=32x18:r=30", 1.0));
		testenv::waitTicks(10);
		// The printed size tells the clips apart: 64x36 is the one opened first, 32x18 would be
		// the replacement.
		row("video file replaced by another clip while playing",
		    "the host's media source plays on from the file it opened; camera " +
			    std::to_string(obs_source_get_width(camera)) + "x" +
			    std::to_string(obs_source_get_height(camera)));
		obs_set_output_source(0, nullptr);
		camera_.reset();
		obs_wait_for_destroy_queue();
	}
}
