// depth_render: GPU time per frame of the depth filter's lens blur at 1280×720
// in headless libobs, quality "A" (640 px, 64 samples) and "B" (960 px, 192
// samples), against the same source passed through by an inactive filter.
//
// The background is a grid of coloured squares; the depth map (320×180, 1 m at the left
// to 20 m at the right, focus 2 m) is put into the filter's Slot as the
// runtime stores one, re-stamped every frame so it stays fresh. Each frame is
// drawn into a 1280×720 target inside one graphics task with the GPU drained
// before and read back whole inside the timed span (the same for every case,
// so the difference to pass-through is the filter's own cost). Prints the median ms per
// frame of each case and the blur's own cost (the case minus pass-through).
//
//   depth_render [--frames N] [--png OUT.png]   (the last quality-B frame)
#include "bench/gl_finish.h"
#include "bench/median_ms.h"
#include "depth/depth08_filter.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <QImage>
#include <QJsonDocument>

#include <obs-module.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kW = 1280, kH = 720;
constexpr uint32_t kDw = 320, kDh = 180;

struct Noise {
	gs_texture_t *texture = nullptr;
};

void registerNoise()
{
	obs_source_info info{};
	info.id = "depth_bench_noise";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) -> const char * {
		return "noise";
	};
	info.create = [](obs_data_t *, obs_source_t *) -> void * {
		return new Noise;
	};
	info.destroy = [](void *data) {
		auto *n = static_cast<Noise *>(data);
		obs_enter_graphics();
		if (n->texture)
			gs_texture_destroy(n->texture);
		obs_leave_graphics();
		delete n;
	};
	info.get_width = [](void *) -> uint32_t {
		return kW;
	};
	info.get_height = [](void *) -> uint32_t {
		return kH;
	};
	info.video_render = [](void *data, gs_effect_t *) {
		auto *n = static_cast<Noise *>(data);
		if (!n->texture) {
			// Squares of 40 px in random colours with white grid lines.
			std::mt19937 rng(7);
			std::vector<uint32_t> cells((kW / 40 + 1) * (kH / 40 + 1));
			for (uint32_t &c : cells)
				c = 0xFF000000u | (rng() & 0xFFFFFFu);
			std::vector<uint32_t> px(kW * kH);
			for (uint32_t y = 0; y < kH; ++y)
				for (uint32_t x = 0; x < kW; ++x)
					px[y * kW + x] = (x % 40 < 2 || y % 40 < 2)
								 ? 0xFFFFFFFFu
								 : cells[(y / 40) * (kW / 40 + 1) + x / 40];
			const uint8_t *bytes = reinterpret_cast<const uint8_t *>(px.data());
			n->texture = gs_texture_create(kW, kH, GS_RGBA, 1, &bytes, 0);
		}
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), n->texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(n->texture, 0, kW, kH);
	};
	obs_register_source(&info);
}

QByteArray depthMap()
{
	QByteArray bytes(int(kDw * kDh * 4), '\0');
	for (uint32_t y = 0; y < kDh; ++y)
		for (uint32_t x = 0; x < kDw; ++x) {
			const float d = 1.0f + 19.0f * float(x) / float(kDw - 1);
			std::memcpy(bytes.data() + (y * kDw + x) * 4, &d, 4);
		}
	return bytes;
}

void putResult(Slot &slot, const QByteArray &depth)
{
	uint64_t gen;
	std::string id;
	{
		std::lock_guard<std::mutex> lock(slot.mutex);
		gen = slot.generation;
		id = slot.id;
	}
	QJsonObject reply;
	reply.insert("id", QString::fromStdString(id));
	reply.insert("generation", double(gen));
	reply.insert("valid", true);
	reply.insert("w", int(kDw));
	reply.insert("h", int(kDh));
	reply.insert("amount", 1.0);
	reply.insert("focus", 2.0);
	reply.insert("minimum", 1.0);
	reply.insert("maximum", 20.0);
	depth08_slot_store_reply(slot, gen, reply, depth, depth08_now_ms());
}

double measure(obs_source_t *source, Slot *slot, const QByteArray &depth, int frames, bench::GlFinish finish,
	       testenv::Image *last)
{
	std::vector<double> ms;
	// One frame per graphics tick: the host renders a filter's input once per tick.
	for (int i = 0; i < frames + 3; ++i) {
		if (slot)
			putResult(*slot, depth);
		testenv::waitTicks(1);
		testenv::runGraphicsTask([&] {
			gs_flush();
			if (finish)
				finish();
			const auto start = std::chrono::steady_clock::now();
			// The read-back of the whole frame waits for its work to finish.
			const testenv::Image image = testenv::render(source, kW, kH);
			const double elapsed =
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
					.count();
			if (i >= 3 && image.width == kW)
				ms.push_back(elapsed);
			if (last)
				*last = image;
		});
	}
	return bench::median(ms);
}

} // namespace

int main(int argc, char **argv)
{
	int frames = 30;
	const char *png = nullptr;
	for (int i = 1; i + 1 < argc; ++i) {
		if (std::strcmp(argv[i], "--frames") == 0)
			frames = std::max(1, std::atoi(argv[i + 1]));
		else if (std::strcmp(argv[i], "--png") == 0)
			png = argv[i + 1];
	}
	testenv::Options options;
	options.width = kW;
	options.height = kH;
	options.loadModule = false;
	if (!testenv::start(options) || !testenv::registerLinkedFilters()) {
		std::fprintf(stderr, "depth_render: libobs did not start\n");
		return 1;
	}
	obs_register_source(&orv_depth08);
	registerNoise();
	const bench::GlFinish finish = bench::findGlFinish();
	std::printf("drain %s\n", finish ? "gs_flush+glFinish" : "gs_flush only");
	const QByteArray depth = depthMap();

	struct Case {
		const char *name;
		const char *lens;
	};
	const Case cases[] = {
		{"pass_through", R"({"enabled":false})"},
		{"quality_A", R"({"enabled":true,"auto_focus":false,"quality":"A","aperture":1.4,"focal_mm":85})"},
		{"quality_B", R"({"enabled":true,"auto_focus":false,"quality":"B","aperture":1.4,"focal_mm":85})"},
	};
	double base = 0.0;
	for (const Case &c : cases) {
		obs_source_t *source = obs_source_create("depth_bench_noise", "noise", nullptr, nullptr);
		obs_data_t *settings = obs_data_create();
		obs_data_t *lens = obs_data_create_from_json(c.lens);
		obs_data_set_obj(settings, "lens", lens);
		obs_data_set_bool(settings, "selection_active", true);
		obs_data_set_string(settings, "camera_uuid", "bench-camera");
		obs_source_t *filter = obs_source_create_private("orv_depth08", "depth", settings);
		obs_data_release(lens);
		obs_data_release(settings);
		obs_source_filter_add(source, filter);
		auto *instance = static_cast<DepthFilter08 *>(obs_obj_get_data(filter));
		testenv::Image last;
		const double ms =
			measure(source, instance ? instance->slot.get() : nullptr, depth, frames, finish, &last);
		if (png && std::strcmp(c.name, "quality_B") == 0 && last.width == kW)
			QImage(last.rgba.data(), int(kW), int(kH), QImage::Format_RGBA8888).save(png);
		if (std::strcmp(c.name, "pass_through") == 0)
			base = ms;
		std::printf("depth_render %s 1280x720: %.2f ms/frame (blur share %.2f ms), amount %.2f, uploads %llu\n",
			    c.name, ms, ms - base, instance ? instance->render_amount.load() : 0.0,
			    instance ? (unsigned long long)instance->depth_uploads.load() : 0ull);
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
	testenv::stop();
	return 0;
}
