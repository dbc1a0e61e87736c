// frame_bench: GPU time per frame at 1280×720 in headless libobs of the
// matting filter (clean-plate mode, matting on) and of the host's chroma key
// on the same camera-like input, measured alternately in one run.
//
// One measured frame per graphics tick, from a main render callback (the host
// caches a filter's input per tick); the GPU is drained before each frame and
// the frame is forced to finish inside the timed span by reading back a 1×1
// reduction of it. Prints the median milliseconds of each chain and the
// median of the per-round ratios as `matting_vs_chromakey_ratio`.
//
//   frame_bench [--frame F.png --plate P.png] [--rounds N] [--frames-per-round N]
//               [--module-data DIR]   (the module's data from DIR: another effect file)
#include "core/matting_filter.h"
#include "tests/support/obs_harness.h"

#include <QImage>
#include <QTemporaryDir>

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;

using GlFinish = void (*)();

GlFinish findGlFinish()
{
	if (void *sym = dlsym(RTLD_DEFAULT, "glFinish"))
		return reinterpret_cast<GlFinish>(sym);
	for (const char *lib : {"libGL.so.1", "libOpenGL.so.0", "libGLESv2.so.2"}) {
		if (void *handle = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD))
			if (void *sym = dlsym(handle, "glFinish"))
				return reinterpret_cast<GlFinish>(sym);
	}
	return nullptr;
}

struct Bench {
	obs_source_t *chains[2] = {};
	int current = -1; // chain measured on the next tick; -1 idle
	int remaining = 0;
	std::vector<double> times[2];
	gs_texrender_t *frame = nullptr;
	gs_texrender_t *tiny = nullptr;
	gs_stagesurf_t *stage = nullptr;
	GlFinish glFinish = nullptr;
	std::mutex mutex;
	std::condition_variable done;
};

void readTiny(Bench *b, gs_texture_t *texture)
{
	gs_texrender_reset(b->tiny);
	if (gs_texrender_begin(b->tiny, 1, 1)) {
		gs_ortho(0.0f, 1.0f, 0.0f, 1.0f, -100.0f, 100.0f);
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(texture, 0, 1, 1);
		gs_texrender_end(b->tiny);
	}
	gs_stage_texture(b->stage, gs_texrender_get_texture(b->tiny));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(b->stage, &data, &linesize))
		gs_stagesurface_unmap(b->stage);
}

void drain(Bench *b)
{
	gs_flush();
	if (b->glFinish)
		b->glFinish();
}

void onRender(void *param, uint32_t, uint32_t)
{
	auto *b = static_cast<Bench *>(param);
	int chain;
	{
		std::lock_guard<std::mutex> lock(b->mutex);
		chain = b->current;
	}
	if (chain < 0)
		return;
	drain(b);
	const uint64_t t0 = os_gettime_ns();
	gs_texrender_reset(b->frame);
	if (gs_texrender_begin(b->frame, kW, kH)) {
		vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, float(kW), 0.0f, float(kH), -100.0f, 100.0f);
		gs_blend_state_push();
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		obs_source_video_render(b->chains[chain]);
		gs_blend_state_pop();
		gs_texrender_end(b->frame);
	}
	readTiny(b, gs_texrender_get_texture(b->frame));
	const uint64_t t1 = os_gettime_ns();
	std::lock_guard<std::mutex> lock(b->mutex);
	b->times[chain].push_back(double(t1 - t0) / 1e6);
	if (--b->remaining <= 0) {
		b->current = -1;
		b->done.notify_all();
	}
}

double median(std::vector<double> v)
{
	if (v.empty())
		return 0.0;
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

obs_source_t *imageChain(const std::string &file, const char *filterId, obs_data_t *filterSettings,
			 obs_source_t **filterOut)
{
	obs_data_t *s = obs_data_create();
	obs_data_set_string(s, "file", file.c_str());
	obs_source_t *source = obs_source_create("image_source", filterId, s, nullptr);
	obs_data_release(s);
	obs_source_t *filter = obs_source_create_private(filterId, "filter", filterSettings);
	obs_source_filter_add(source, filter);
	*filterOut = filter;
	return source;
}

bool scaled(const char *in, const QString &out)
{
	QImage image(QString::fromUtf8(in));
	if (image.isNull())
		return false;
	return image.scaled(int(kW), int(kH), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
		.convertToFormat(QImage::Format_RGB32)
		.save(out);
}

} // namespace

int main(int argc, char **argv)
{
	std::string frameIn = "/work/shared/matte/dev/plate_07/frame.png";
	std::string plateIn = "/work/shared/matte/dev/plate_07/plate.png";
	std::string moduleData;
	int rounds = 15, perRound = 20;
	for (int i = 1; i + 1 < argc; i += 2) {
		const std::string key = argv[i];
		if (key == "--frame")
			frameIn = argv[i + 1];
		else if (key == "--plate")
			plateIn = argv[i + 1];
		else if (key == "--rounds")
			rounds = std::max(1, std::atoi(argv[i + 1]));
		else if (key == "--frames-per-round")
			perRound = std::max(1, std::atoi(argv[i + 1]));
		else if (key == "--module-data")
			moduleData = argv[i + 1];
	}
	QTemporaryDir dir;
	const QString frame = dir.filePath("frame.png"), plate = dir.filePath("plate.png");
	if (!dir.isValid() || !scaled(frameIn.c_str(), frame) || !scaled(plateIn.c_str(), plate)) {
		std::fprintf(stderr, "frame_bench: cannot prepare %s / %s at %ux%u\n", frameIn.c_str(), plateIn.c_str(),
			     kW, kH);
		return 1;
	}

	testenv::Options options;
	options.width = kW;
	options.height = kH;
	options.fps = 60;
	options.loadModule = moduleData.empty();
	if (!testenv::start(options))
		return 1;
	if (!moduleData.empty() && !testenv::loadModule(R417_MODULE_SO, moduleData.c_str())) {
		testenv::stop();
		return 1;
	}
	obs_set_ui_task_handler([](obs_task_t task, void *param, bool) { task(param); });

	Bench bench;
	obs_data_t *matting = obs_data_create();
	obs_data_set_string(matting, "clean_plate_path", plate.toUtf8().constData());
	obs_data_set_bool(matting, "matting13_enabled", true);
	obs_source_t *mattingFilter = nullptr, *chromaFilter = nullptr;
	bench.chains[0] = imageChain(frame.toStdString(), r417::kMattingFilterId, matting, &mattingFilter);
	obs_data_release(matting);
	obs_data_t *chroma = obs_data_create();
	obs_data_set_string(chroma, "key_color_type", "green");
	bench.chains[1] = imageChain(frame.toStdString(), "chroma_key_filter_v2", chroma, &chromaFilter);
	obs_data_release(chroma);

	obs_enter_graphics();
	bench.frame = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	bench.tiny = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	bench.stage = gs_stagesurface_create(1, 1, GS_RGBA);
	bench.glFinish = findGlFinish();
	obs_leave_graphics();
	std::printf("drain %s\n", bench.glFinish ? "gs_flush+glFinish" : "gs_flush only");
	obs_add_main_render_callback(onRender, &bench);

	auto runRound = [&](int chain, int frames) {
		std::unique_lock<std::mutex> lock(bench.mutex);
		bench.remaining = frames;
		bench.current = chain;
		bench.done.wait_for(lock, std::chrono::seconds(60), [&] { return bench.current < 0; });
	};
	// Warm-up: shaders compiled, plate loaded.
	runRound(0, 10);
	runRound(1, 10);
	bench.times[0].clear();
	bench.times[1].clear();
	r417::MattingFilterStats before;
	r417::mattingFilterStats(mattingFilter, &before);

	std::vector<double> ratios;
	for (int r = 0; r < rounds; ++r) {
		const size_t a0 = bench.times[0].size(), b0 = bench.times[1].size();
		runRound(0, perRound);
		runRound(1, perRound);
		std::vector<double> a(bench.times[0].begin() + long(a0), bench.times[0].end());
		std::vector<double> b(bench.times[1].begin() + long(b0), bench.times[1].end());
		const double mb = median(b);
		if (mb > 0)
			ratios.push_back(median(a) / mb);
	}
	obs_remove_main_render_callback(onRender, &bench);

	r417::MattingFilterStats after;
	r417::mattingFilterStats(mattingFilter, &after);
	const uint64_t measured = bench.times[0].size();
	std::printf("frames_per_chain %llu rounds %d\n", (unsigned long long)measured, rounds);
	std::printf("matting_stage_draws_per_frame initial %.2f payload %.2f hint %.2f final %.2f use_key_color %d\n",
		    double(after.initial_draws - before.initial_draws) / double(measured),
		    double(after.payload_draws - before.payload_draws) / double(measured),
		    double(after.hint_draws - before.hint_draws) / double(measured),
		    double(after.final_draws - before.final_draws) / double(measured), after.use_key_color);
	std::printf("matting_ms %.3f\n", median(bench.times[0]));
	std::printf("chromakey_ms %.3f\n", median(bench.times[1]));
	std::printf("matting_vs_chromakey_ratio %.3f\n", median(ratios));

	obs_enter_graphics();
	gs_stagesurface_destroy(bench.stage);
	gs_texrender_destroy(bench.tiny);
	gs_texrender_destroy(bench.frame);
	obs_leave_graphics();
	for (int i = 0; i < 2; ++i) {
		obs_source_t *filter = i == 0 ? mattingFilter : chromaFilter;
		obs_source_filter_remove(bench.chains[i], filter);
		obs_source_release(filter);
		obs_source_release(bench.chains[i]);
	}
	testenv::stop();
	return 0;
}
