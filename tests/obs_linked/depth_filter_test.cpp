// The depth filter on a striped background with depth maps put into its Slot
// as the runtime would: pass-through without a usable map, blur only where the
// map lies out of focus, hostile replies and settings, status and restarts.
#include "depth/depth08_filter.h"
#include "depth/depth08_lens.h"
#include "depth/depth_services.h"

#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "tests/support/grey_frames.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using r417::DataRef;

namespace {

constexpr uint32_t kW = 64, kH = 36;

// One-pixel vertical stripes, opaque: black and white, or the grey levels
// "dark" and "light" of the settings.
struct Stripes {
	gs_texture_t *texture = nullptr;
	uint32_t dark = 0, light = 255;
	void read(obs_data_t *settings)
	{
		dark = uint32_t(obs_data_get_int(settings, "dark"));
		light = uint32_t(obs_data_get_int(settings, "light"));
	}
};

uint32_t greyPixel(uint32_t level)
{
	return 0xFF000000u | level << 16 | level << 8 | level;
}

void registerStripes()
{
	if (obs_source_get_display_name("depth_test_stripes"))
		return;
	obs_source_info info{};
	info.id = "depth_test_stripes";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) -> const char * {
		return "stripes";
	};
	info.get_defaults = [](obs_data_t *settings) {
		obs_data_set_default_int(settings, "dark", 0);
		obs_data_set_default_int(settings, "light", 255);
	};
	info.create = [](obs_data_t *settings, obs_source_t *) -> void * {
		auto *s = new Stripes;
		s->read(settings);
		return s;
	};
	info.update = [](void *data, obs_data_t *settings) {
		auto *s = static_cast<Stripes *>(data);
		s->read(settings);
		obs_enter_graphics();
		if (s->texture)
			gs_texture_destroy(s->texture);
		s->texture = nullptr;
		obs_leave_graphics();
	};
	info.destroy = [](void *data) {
		auto *s = static_cast<Stripes *>(data);
		obs_enter_graphics();
		if (s->texture)
			gs_texture_destroy(s->texture);
		obs_leave_graphics();
		delete s;
	};
	info.get_width = [](void *) -> uint32_t {
		return kW;
	};
	info.get_height = [](void *) -> uint32_t {
		return kH;
	};
	info.video_render = [](void *data, gs_effect_t *) {
		auto *s = static_cast<Stripes *>(data);
		if (!s->texture) {
			std::vector<uint32_t> px(kW * kH);
			for (uint32_t y = 0; y < kH; ++y)
				for (uint32_t x = 0; x < kW; ++x)
					px[y * kW + x] = greyPixel((x % 2) ? s->light : s->dark);
			const uint8_t *data8 = reinterpret_cast<const uint8_t *>(px.data());
			s->texture = gs_texture_create(kW, kH, GS_RGBA, 1, &data8, 0);
		}
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), s->texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(s->texture, 0, kW, kH);
	};
	obs_register_source(&info);
}

void registerDepthFilter()
{
	ASSERT_TRUE(testenv::registerLinkedFilters());
	if (!obs_source_get_display_name("orv_depth08"))
		obs_register_source(&orv_depth08);
	registerStripes();
}

std::string lensJson(const char *extra = "")
{
	return std::string(R"({"enabled":true,"auto_focus":false)") + extra + "}";
}

// A grey level per column of the middle row.
std::vector<int> row(const testenv::Image &image)
{
	std::vector<int> out;
	for (uint32_t x = 0; x < image.width; ++x)
		out.push_back(image.px(x, image.height / 2)[0]);
	return out;
}

// The largest step between neighbours over columns [from, to).
int contrast(const std::vector<int> &r, size_t from, size_t to)
{
	int most = 0;
	for (size_t x = from + 1; x < to; ++x)
		most = std::max(most, std::abs(r[x] - r[x - 1]));
	return most;
}

class DepthFilter : public ::testing::Test {
protected:
	obs_source_t *source = nullptr;
	obs_source_t *filter = nullptr;

	void SetUp() override
	{
		registerDepthFilter();
		source = obs_source_create("depth_test_stripes", "stripes", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		DataRef settings(obs_data_create());
		DataRef lens(obs_data_create_from_json(lensJson().c_str()));
		obs_data_set_obj(settings.get(), "lens", lens.get());
		obs_data_set_bool(settings.get(), "selection_active", true);
		obs_data_set_string(settings.get(), "camera_uuid", "camera-1");
		filter = obs_source_create_private("orv_depth08", "depth", settings.get());
		ASSERT_NE(filter, nullptr);
		obs_source_filter_add(source, filter);
	}
	void TearDown() override
	{
		if (filter) {
			obs_source_filter_remove(source, filter);
			obs_source_release(filter);
		}
		obs_source_release(source);
	}

	DepthFilter08 *instance() const { return static_cast<DepthFilter08 *>(obs_obj_get_data(filter)); }
	Slot &slot() const { return *instance()->slot; }

	void update(const std::string &json) const
	{
		DataRef settings(obs_data_create_from_json(json.c_str()));
		obs_source_update(filter, settings.get());
		testenv::waitTicks(2); // video filters apply updates at the next tick
	}

	// Puts a result into the Slot as the runtime stores one, for the Slot's
	// current generation, captured now.
	void putResult(const std::function<float(uint32_t x, uint32_t y)> &depth, const char *replyExtra,
		       uint32_t dw = kW, uint32_t dh = kH) const
	{
		QByteArray bytes(int(dw * dh * 4), '\0');
		for (uint32_t y = 0; y < dh; ++y)
			for (uint32_t x = 0; x < dw; ++x) {
				const float d = depth(x, y);
				std::memcpy(bytes.data() + (y * dw + x) * 4, &d, 4);
			}
		uint64_t gen;
		std::string id;
		{
			std::lock_guard<std::mutex> lock(slot().mutex);
			gen = slot().generation;
			id = slot().id;
		}
		const std::string json = "{\"id\":\"" + id + "\",\"generation\":" + std::to_string(gen) +
					 ",\"valid\":true,\"w\":" + std::to_string(dw) +
					 ",\"h\":" + std::to_string(dh) + ",\"status\":\"ok\"" + replyExtra + "}";
		const QJsonObject reply = QJsonDocument::fromJson(QByteArray(json.c_str())).object();
		ASSERT_TRUE(depth08_slot_store_reply(slot(), gen, reply, bytes, depth08_now_ms()));
	}

	// A frame as the host draws it; the first frames settle the asset generation.
	// One frame per graphics tick: the host renders a filter's input once per tick.
	testenv::Image frame() const
	{
		testenv::waitTicks(1);
		testenv::Image image;
		testenv::runGraphicsTask([&] { image = testenv::render(source, kW, kH); });
		return image;
	}
	void settle() const
	{
		for (int i = 0; i < 3; ++i)
			frame();
	}

	std::string status() const
	{
		calldata_t cd;
		calldata_init(&cd);
		proc_handler_call(obs_source_get_proc_handler(filter), "depth08_status", &cd);
		const char *json = calldata_string(&cd, "json");
		std::string out = json ? json : "";
		calldata_free(&cd);
		return out;
	}
};

constexpr float kFocus = 1.5f; // the reply's focus below

} // namespace

TEST_F(DepthFilter, PassesThroughWithoutAUsableMap)
{
	settle();
	const std::vector<int> r = row(frame());
	EXPECT_EQ(r[10], 0);
	EXPECT_EQ(r[11], 255);
	EXPECT_EQ(contrast(r, 0, kW), 255);
	EXPECT_EQ(instance()->render_amount.load(), 0.0);
}

// A deep-colour video arrives as a float texture of linear light; drawn into
// an 8-bit intermediate offered as sRGB it lost its encoding, and the lens
// showed the video about half as bright as it is.
TEST(DepthFilterInput, DeepColourVideoKeepsItsLevels)
{
	registerDepthFilter();
	testenv::registerGreyFramesSource();
	for (const video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_I010}) {
		SCOPED_TRACE(get_video_format_name(format));
		DataRef frames(obs_data_create());
		obs_data_set_int(frames.get(), "format", format);
		obs_data_set_int(frames.get(), "width", kW);
		obs_data_set_int(frames.get(), "height", kH);
		obs_source_t *source = obs_source_create_private("r417_test_grey_frames", "frames", frames.get());
		DataRef settings(obs_data_create());
		DataRef lens(obs_data_create_from_json(lensJson().c_str()));
		obs_data_set_obj(settings.get(), "lens", lens.get());
		obs_data_set_bool(settings.get(), "selection_active", true);
		obs_data_set_string(settings.get(), "camera_uuid", "camera-1");
		obs_source_t *filter = obs_source_create_private("orv_depth08", "depth", settings.get());
		obs_source_filter_add(source, filter);
		testenv::Image image;
		for (int i = 0; i < 50 && !(image.width && image.px(kW / 2, kH / 2)[3]); ++i) {
			testenv::waitTicks(1);
			testenv::runGraphicsTask([&] { image = testenv::render(source, kW, kH); });
		}
		EXPECT_TRUE(static_cast<DepthFilter08 *>(obs_obj_get_data(filter))->gpu_resident.load())
			<< "drawn by the filter, not passed through";
		EXPECT_LE(testenv::greyDistance(image, kW / 2, kH / 2, 128), 4);
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
}

TEST_F(DepthFilter, BlursWhereOutOfFocusOnly)
{
	// A long lens wide open: 20 m behind a 1.5 m focus blurs by the largest radius.
	update(R"({"selection_active":true,"camera_uuid":"camera-1","lens":)" +
	       lensJson(R"(,"focal_mm":300,"aperture":0.7)") + "}");
	settle();
	// Left half in focus, right half 20 m away.
	auto split = [](uint32_t x, uint32_t) {
		return x < kW / 2 ? kFocus : 20.0f;
	};
	putResult(split, R"(,"amount":1,"focus":1.5,"minimum":1.5,"maximum":20)");
	const std::vector<int> r = row(frame());
	EXPECT_GE(contrast(r, 2, kW / 2 - 8), 200) << "in focus stays sharp";
	EXPECT_LE(contrast(r, kW / 2 + 8, kW - 2), 60) << "far is blurred";
	const int mid = r[kW * 3 / 4];
	EXPECT_GT(mid, 60);
	EXPECT_LT(mid, 200);
	EXPECT_GT(instance()->render_amount.load(), 0.9);
	EXPECT_EQ(instance()->depth_uploads.load(), 1u);
}

// Black and white would hide a change of tone: grey stripes keep their levels
// through the filter, presented straight without a map and through every
// blur pass with a map in focus everywhere.
TEST_F(DepthFilter, MidTonesKeepTheirLevels)
{
	DataRef greys(obs_data_create_from_json(R"({"dark":40,"light":200})"));
	obs_source_update(source, greys.get());
	settle();
	auto levelsKept = [](const std::vector<int> &r, const char *what) {
		for (uint32_t x = 2; x + 2 < kW; ++x)
			EXPECT_NEAR(r[x], (x % 2) ? 200 : 40, 3) << what << ", column " << x;
	};
	levelsKept(row(frame()), "without a map");
	putResult([](uint32_t, uint32_t) { return kFocus; }, R"(,"amount":1,"focus":1.5,"minimum":1.5,"maximum":1.5)");
	levelsKept(row(frame()), "in focus");
	EXPECT_GT(instance()->render_amount.load(), 0.9) << "drawn through the blur passes";
}

TEST_F(DepthFilter, AmountZeroLeavesTheOutputUnchanged)
{
	settle();
	const testenv::Image before = frame();
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":0,"focus":1.5)");
	const testenv::Image after = frame();
	EXPECT_EQ(after.rgba, before.rgba);
}

// Replies a broken or hostile worker could send, put into the Slot through its
// store, and the same headers written into the Slot directly (bypassing the
// store): the frame is the input passed through or a bounded picture.
TEST_F(DepthFilter, HostileRepliesNeverReachTheOutput)
{
	settle();
	const testenv::Image sharp = frame();
	auto far = [](uint32_t, uint32_t) {
		return 20.0f;
	};
	struct Case {
		const char *name;
		const char *reply;
	};
	const Case cases[] = {
		{"focus 0", R"(,"amount":1,"focus":0)"},
		{"minimum 0 (an infinite near radius)", R"(,"amount":1,"minimum":0)"},
		{"maximum negative", R"(,"amount":1,"maximum":-3)"},
		{"amount a string", R"(,"amount":"1")"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		putResult(far, c.reply);
		EXPECT_EQ(frame().rgba, sharp.rgba);
		// Written around the store: the render checks again.
		{
			std::lock_guard<std::mutex> lock(slot().mutex);
			QJsonObject reply =
				QJsonDocument::fromJson(QByteArray("{\"valid\":true,\"w\":64,\"h\":36") + c.reply + "}")
					.object();
			slot().result.reply = reply;
			slot().result.depth = QByteArray(int(kW * kH * 4), '\x41');
			slot().result.stamp = depth08_now_ms();
			slot().result.generation = slot().generation;
		}
		EXPECT_EQ(frame().rgba, sharp.rgba);
	}
	// Sizes that do not match the bytes, written directly.
	for (const char *sizes : {R"("w":-1,"h":-2304)", R"("w":65536,"h":65536)", R"("w":640,"h":640)"}) {
		SCOPED_TRACE(sizes);
		std::lock_guard<std::mutex> lock(slot().mutex);
		slot().result.reply =
			QJsonDocument::fromJson(QByteArray("{\"valid\":true,\"amount\":1,") + sizes + "}").object();
		slot().result.depth = QByteArray(int(kW * kH * 4), '\x41');
		slot().result.stamp = depth08_now_ms();
		slot().result.generation = slot().generation;
	}
	EXPECT_EQ(frame().rgba, sharp.rgba);

	// A zoom of 1e9 is held to the small breathing band: the stripes survive.
	putResult([](uint32_t, uint32_t) { return kFocus; }, R"(,"amount":1,"focus":1.5,"zoom":1e9)");
	const std::vector<int> zoomed = row(frame());
	EXPECT_GE(contrast(zoomed, 0, kW), 100);
	EXPECT_LE(instance()->render_zoom.load(), kDepth08MaxZoom);
}

TEST_F(DepthFilter, StaleResultsFadeAndDrop)
{
	settle();
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1,"focus":1.5)");
	DepthResult08 result;
	uint64_t current;
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		result = slot().result;
		current = slot().generation;
	}
	const QJsonObject lens = QJsonDocument::fromJson(QByteArray(lensJson().c_str())).object();
	struct Case {
		double age;
		double amount;
	};
	for (const Case &c : {Case{0, 1.0}, Case{250, 1.0}, Case{400, 0.5}, Case{549, 1.0 / 300}, Case{550, 0.0}}) {
		SCOPED_TRACE(c.age);
		const Depth08FrameDecision d =
			depth08_decide_frame(instance(), lens, true, result, current, result.stamp + c.age);
		EXPECT_NEAR(d.amount, c.amount, 1e-9);
		EXPECT_EQ(d.usable, c.amount > 0);
	}
	// Another generation's result is never drawn.
	const Depth08FrameDecision other =
		depth08_decide_frame(instance(), lens, true, result, current + 1, result.stamp);
	EXPECT_FALSE(other.usable);
}

TEST_F(DepthFilter, AutoFocusEasesInAndHoldsALostTarget)
{
	settle();
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1,"focus":1.5,"zoom":1.02)");
	DepthResult08 good;
	uint64_t current;
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		good = slot().result;
		current = slot().generation;
	}
	const QJsonObject lens =
		QJsonDocument::fromJson(QByteArray(lensJson(R"(,"auto_focus":true)").c_str())).object();
	const double t0 = good.stamp;
	EXPECT_FALSE(depth08_decide_frame(instance(), lens, true, good, current, t0).usable) << "first frame: blend 0";
	EXPECT_NEAR(depth08_decide_frame(instance(), lens, true, good, current, t0 + 150).amount, 0.5, 1e-9);
	const Depth08FrameDecision full = depth08_decide_frame(instance(), lens, true, good, current, t0 + 200);
	EXPECT_GT(full.amount, 0.5);
	EXPECT_GT(full.zoom, 1.0);

	// The worker lost the focus target: the last good map eases out over 450 ms.
	DepthResult08 lost = good;
	lost.reply.insert("valid", false);
	lost.reply.insert("target_missing", true);
	lost.depth.clear();
	lost.stamp = t0 + 300;
	const Depth08FrameDecision holding = depth08_decide_frame(instance(), lens, true, lost, current, t0 + 300);
	EXPECT_TRUE(holding.usable);
	EXPECT_FALSE(holding.result.depth.isEmpty());
	const Depth08FrameDecision fading = depth08_decide_frame(instance(), lens, true, lost, current, t0 + 525);
	EXPECT_TRUE(fading.usable);
	EXPECT_LT(fading.amount, holding.amount);
	EXPECT_FALSE(depth08_decide_frame(instance(), lens, true, lost, current, t0 + 760).usable);
}

TEST_F(DepthFilter, SettingsRestartOnlyWhatTheMapDependsOn)
{
	settle();
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1)");
	auto snapshot = [&] {
		std::lock_guard<std::mutex> lock(slot().mutex);
		return std::make_tuple(slot().generation, slot().settings_revision, slot().result.depth.isEmpty());
	};
	const auto [gen0, rev0, empty0] = snapshot();
	ASSERT_FALSE(empty0);
	const std::string base = R"({"selection_active":true,"camera_uuid":"camera-1","lens":)";
	update(base + lensJson(R"(,"aperture":4)") + "}");
	const auto [gen1, rev1, empty1] = snapshot();
	EXPECT_EQ(gen1, gen0);
	EXPECT_EQ(rev1, rev0 + 1);
	EXPECT_FALSE(empty1) << "a blur-only change keeps the map";
	update(base + lensJson(R"(,"aperture":4,"background_m":8)") + "}");
	const auto [gen2, rev2, empty2] = snapshot();
	EXPECT_EQ(gen2, gen1 + 1);
	EXPECT_EQ(rev2, rev1 + 1);
	EXPECT_TRUE(empty2);

	// A lens with an unknown key or a value out of range falls back to the defaults whole.
	for (const char *bad : {R"(,"vignette":1)", R"(,"aperture":0.1)"}) {
		SCOPED_TRACE(bad);
		update(base + lensJson(bad) + "}");
		std::lock_guard<std::mutex> lock(slot().mutex);
		EXPECT_EQ(slot().lens, depth08_lens_defaults());
		EXPECT_FALSE(slot().active) << "the defaults are not enabled";
		EXPECT_EQ(slot().status, QString::fromUtf8("未选中或已关闭 · 不进行景深运算"));
	}
	// Enabled but not selected: inactive, and it passes its input through.
	update(R"({"selection_active":false,"camera_uuid":"camera-1","lens":)" + lensJson() + "}");
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		EXPECT_FALSE(slot().active);
	}
	EXPECT_EQ(contrast(row(frame()), 0, kW), 255);
}

TEST_F(DepthFilter, StatusReportsTheSlotAndTheRender)
{
	const QJsonObject before = QJsonDocument::fromJson(QByteArray(status().c_str())).object();
	EXPECT_EQ(before.value("status").toString(), QString::fromUtf8("景深准备中 · 保持清晰"));
	EXPECT_TRUE(before.value("active").toBool());
	EXPECT_NEAR(before.value("age_ms").toDouble(), depth08_now_ms(), 5000.0) << "no result: the clock itself";
	for (const char *key :
	     {"current_generation", "settings_revision", "submitted_jobs", "effect_failed", "gpu_resident",
	      "depth_uploads", "depth_uploads_reused", "idle_releases", "render_amount", "render_zoom"})
		EXPECT_TRUE(before.contains(key)) << key;

	settle();
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1,"focus":2.25,"extra":"kept")");
	frame();
	const QJsonObject after = QJsonDocument::fromJson(QByteArray(status().c_str())).object();
	EXPECT_EQ(after.value("status").toString(), QStringLiteral("ok"));
	EXPECT_EQ(after.value("extra").toString(), QStringLiteral("kept"));
	EXPECT_TRUE(after.value("gpu_resident").toBool());
	EXPECT_GT(after.value("render_amount").toDouble(), 0.0);
	EXPECT_LT(after.value("age_ms").toDouble(), 5000.0);
}

TEST_F(DepthFilter, BreathOnlyFollowsTheCameraZoom)
{
	obs_source_t *other = obs_source_create("depth_test_stripes", "other", nullptr, nullptr);
	DataRef settings(obs_data_create_from_json(
		(R"({"selection_active":true,"camera_uuid":"camera-1","breath_only":true,"lens":)" + lensJson() + "}")
			.c_str()));
	obs_source_t *breath = obs_source_create_private("orv_depth08", "breath", settings.get());
	obs_source_filter_add(other, breath);
	auto otherFrame = [&] {
		testenv::waitTicks(1);
		testenv::Image image;
		testenv::runGraphicsTask([&] { image = testenv::render(other, kW, kH); });
		return image;
	};
	const testenv::Image plain = otherFrame();
	EXPECT_EQ(contrast(row(plain), 0, kW), 255) << "no zoom from the camera: passed through";

	settle();
	putResult([](uint32_t, uint32_t) { return kFocus; }, R"(,"amount":1,"focus":1.5,"zoom":1.1)");
	frame();
	EXPECT_GT(instance()->render_zoom.load(), 1.05);
	// The camera's filter and the breath-only one drawn in one graphics task,
	// so the camera's zoom is a few milliseconds old; retried should the
	// machine stall the thread for 100 ms between the two.
	testenv::Image zoomed;
	for (int attempt = 0; attempt < 10 && (attempt == 0 || zoomed.rgba == plain.rgba); ++attempt) {
		testenv::waitTicks(1);
		testenv::runGraphicsTask([&] {
			testenv::render(source, kW, kH);
			zoomed = testenv::render(other, kW, kH);
		});
	}
	EXPECT_NE(zoomed.rgba, plain.rgba) << "drawn with the camera's zoom";
	auto *b = static_cast<DepthFilter08 *>(obs_obj_get_data(breath));
	EXPECT_EQ(b->render_amount.load(), 0.0) << "never blurred";
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		slot().zoom_stamp -= 200.0; // the camera's filter last drew long ago
	}
	EXPECT_EQ(otherFrame().rgba, plain.rgba);

	obs_source_filter_remove(other, breath);
	obs_source_release(breath);
	obs_source_release(other);
}

TEST_F(DepthFilter, StatusLineOfACamera)
{
	EXPECT_EQ(depth08_status_text(nullptr), QString::fromUtf8("未关联摄像头"));
	obs_source_t *camera = obs_source_create("depth_test_stripes", "camera", nullptr, nullptr);
	const std::string uuid = compat::sourceUuid(camera);
	EXPECT_EQ(depth08_status_text(camera), QString::fromUtf8("请选择背景图片或视频"));
	update(R"({"selection_active":true,"camera_uuid":")" + uuid + R"(","lens":)" + lensJson() + "}");
	settle();
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		slot().status = QStringLiteral("working");
	}
	EXPECT_EQ(depth08_status_text(camera), QStringLiteral("working"));
	putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1,"focus":2.345)");
	EXPECT_EQ(depth08_status_text(camera), QString::fromUtf8("ok · 焦点 2.35 m（估计）"));
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		slot().status = QStringLiteral("%2 %1"); // the worker's own text
	}
	EXPECT_EQ(depth08_status_text(camera), QString::fromUtf8("%2 %1 · 焦点 2.35 m（估计）"));

	// A reply the render no longer draws (a slow or stalled worker) claims no
	// focus, whatever the worker said; one still fading out keeps it.
	const QString timedOut = QString::fromUtf8("景深工作进程超时或退出 · 保持清晰");
	const struct {
		double age_ms;
		bool valid;
		QString expected;
	} cases[] = {
		{300.0, true, QString::fromUtf8("ok · 焦点 2.35 m（估计）")},
		{600.0, true, timedOut},
		{60000.0, true, timedOut},
		{600.0, false, timedOut},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.age_ms);
		putResult([](uint32_t, uint32_t) { return 20.0f; }, R"(,"amount":1,"focus":2.345)");
		{
			std::lock_guard<std::mutex> lock(slot().mutex);
			slot().result.stamp = depth08_now_ms() - c.age_ms;
			if (!c.valid)
				slot().result.reply.insert(QStringLiteral("valid"), false);
		}
		EXPECT_EQ(depth08_status_text(camera), c.expected);
	}
	obs_source_release(camera);
}

// After the module's shutdown there is no runtime: a filter created or updated
// then stays inactive and passes its input through, and no worker is started.
TEST_F(DepthFilter, AfterShutdownFiltersPassThrough)
{
	settle();
	shutdownDepthRuntime();
	EXPECT_EQ(depth08_runtime(), nullptr);
	update(R"({"selection_active":true,"camera_uuid":"camera-1","lens":)" + lensJson(R"(,"aperture":2)") + "}");
	{
		std::lock_guard<std::mutex> lock(slot().mutex);
		EXPECT_FALSE(slot().active);
	}
	DataRef settings(obs_data_create_from_json(
		(R"({"selection_active":true,"camera_uuid":"camera-1","lens":)" + lensJson() + "}").c_str()));
	obs_source_t *late = obs_source_create_private("orv_depth08", "late", settings.get());
	ASSERT_NE(late, nullptr);
	obs_source_t *other = obs_source_create("depth_test_stripes", "other", nullptr, nullptr);
	obs_source_filter_add(other, late);
	testenv::waitTicks(1);
	testenv::Image image;
	testenv::runGraphicsTask([&] { image = testenv::render(other, kW, kH); });
	EXPECT_EQ(contrast(row(image), 0, kW), 255);
	EXPECT_EQ(depth08_runtime(), nullptr) << "not created again";
	obs_source_filter_remove(other, late);
	obs_source_release(late);
	obs_source_release(other);
	EXPECT_EQ(contrast(row(frame()), 0, kW), 255);
}
