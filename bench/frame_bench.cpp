// frame_bench: GPU time per frame (1280×720 unless --size) in headless libobs of the
// matting filter (clean-plate mode, matting on) and of the host's chroma key
// on the same camera-like input, measured alternately in one run.
//
// One measured frame per graphics tick, from a main render callback (the host
// caches a filter's input per tick); the GPU is drained before each frame and
// the frame is forced to finish inside the timed span by reading back a 1×1
// reduction of it. Prints the median milliseconds of each chain and the
// median of the per-round ratios as `matting_vs_chromakey_ratio`.
//
// The job comparison: the matting filter keying against the plate, grading the
// person and composing over a background image, against the host's own chain
// for that job (chroma key and Apply LUT with a 33³ .cube on the camera, over
// an image source below it in a scene), with the same filter without its
// composition as a third chain for the composition's own share. Prints
// `job_vs_obs_chain_ratio`.
//
//   frame_bench [--frame F.png --plate P.png] [--rounds N] [--frames-per-round N] [--size WxH]
#include "bench/gl_finish.h"
#include "core/filter/matting_filter.h"
#include "core/filter/matting_registry.h"
#include "tests/support/linked_module.h"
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

// Set by --size while main parses its options, before the host starts, and unchanged from then on,
// so onRender reads both without taking the mutex.
uint32_t gWidth = 1280;
uint32_t gHeight = 720;

using bench::GlFinish;
using bench::findGlFinish;

// The first comparison fills slots 0 and 1, the job comparison slots 0 to 2.
constexpr int kMaxChains = 4;

// Shared by main, which starts rounds, and onRender, which measures them on the graphics thread.
// The mutex guards the hand-over through current, remaining and times; main changes chains only
// between rounds.
struct Bench {
	obs_source_t *chains[kMaxChains] = {};
	int current = -1; // chain measured on the next tick; -1 idle
	// Frames still to measure in the running round; onRender counts it down and ends the round at
	// zero.
	int remaining = 0;
	// Milliseconds per frame, appended in the order measured. Main cuts out single rounds by
	// index, so this order must be kept.
	std::vector<double> times[kMaxChains];
	gs_texrender_t *frame = nullptr;
	gs_texrender_t *tiny = nullptr;
	gs_stagesurf_t *stage = nullptr;
	GlFinish glFinish = nullptr;
	std::mutex mutex;
	std::condition_variable done;
};

// Makes the CPU wait for the frame: mapping the staging surface blocks until the copy into it is
// done, and that copy depends on the 1x1 draw, which samples the finished frame. One pixel keeps
// the transfer small, so the wait is mostly for the chain's own work.
void readTiny(Bench *b, gs_texture_t *texture)
{
	// A texrender refuses to begin again until it is reset, so without this only the first frame
	// would be drawn.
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
	// The mapped pixel is never read; the wait inside the map call is all that is wanted.
	// Unmapping belongs to a successful map only.
	if (gs_stagesurface_map(b->stage, &data, &linesize))
		gs_stagesurface_unmap(b->stage);
}

// The flush submits queued commands and glFinish waits until they are executed. Where glFinish was
// not found, the commands are submitted but not waited for.
void drain(Bench *b)
{
	gs_flush();
	if (b->glFinish)
		b->glFinish();
}

// Called by the host once per rendered tick. It measures one frame of the current chain, or
// returns at once while no round is running.
void onRender(void *param, uint32_t, uint32_t)
{
	auto *b = static_cast<Bench *>(param);
	int chain;
	{
		// Held just long enough to copy the index, so the drawing and the GPU waits below run
		// without the lock.
		std::lock_guard<std::mutex> lock(b->mutex);
		chain = b->current;
	}
	if (chain < 0)
		return;
	// Work queued earlier in the tick would otherwise finish inside the timed span and be charged
	// to this chain.
	drain(b);
	const uint64_t t0 = os_gettime_ns();
	gs_texrender_reset(b->frame);
	if (gs_texrender_begin(b->frame, gWidth, gHeight)) {
		vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, float(gWidth), 0.0f, float(gHeight), -100.0f, 100.0f);
		gs_blend_state_push();
		// Premultiplied blending: the source is added in full and the target scaled by one minus
		// the source alpha. On the target just cleared to zero, a first layer therefore lands
		// unchanged.
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		obs_source_video_render(b->chains[chain]);
		gs_blend_state_pop();
		gs_texrender_end(b->frame);
	}
	// Must come before t1: the draw calls above only queue work, and this read-back brings its
	// completion into the span.
	readTiny(b, gs_texrender_get_texture(b->frame));
	const uint64_t t1 = os_gettime_ns();
	// The sample is stored and the round closed under one lock, so when main sees current below
	// zero the last sample is already in times.
	std::lock_guard<std::mutex> lock(b->mutex);
	b->times[chain].push_back(double(t1 - t0) / 1e6);
	if (--b->remaining <= 0) {
		b->current = -1;
		b->done.notify_all();
	}
}

// Takes a copy, so sorting leaves the caller's samples in measuring order. An even count averages
// the middle two: 1, 2, 4, 9 gives 3. Empty input gives 0, which main checks for before dividing
// by a round's median.
double median(std::vector<double> v)
{
	if (v.empty())
		return 0.0;
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Builds an image source with one filter on it. The caller owns a reference to both the returned
// source and *filterOut, and releases each at the end; filterSettings remains the caller's to
// release. The filter id doubles as the source's name.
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

// Stretches a picture to exactly the benchmark size, ignoring its aspect ratio. Frame and plate
// both pass through here, so two inputs of equal size still match pixel for pixel. False if the
// input cannot be read or the output cannot be written.
bool scaled(const char *in, const QString &out)
{
	QImage image(QString::fromUtf8(in));
	if (image.isNull())
		return false;
	return image.scaled(int(gWidth), int(gHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
		.convertToFormat(QImage::Format_RGB32)
		.save(out);
}

// A .cube of 33³ entries (red fastest): a mild warm grade.
bool writeCube(const std::string &path)
{
	FILE *f = std::fopen(path.c_str(), "w");
	if (!f)
		return false;
	std::fprintf(f, "TITLE \"bench\"\nLUT_3D_SIZE 33\n");
	// Blue is the outer loop and red the inner one, as the format's entry order requires. Red is
	// raised by 5 % and capped: r = 16 gives 0.525, r = 32 gives 1.05, cut to 1.0. Blue tops out
	// at 0.95.
	for (int b = 0; b < 33; ++b)
		for (int g = 0; g < 33; ++g)
			for (int r = 0; r < 33; ++r)
				std::fprintf(f, "%.6f %.6f %.6f\n", std::min(1.0, r / 32.0 * 1.05), g / 32.0,
					     b / 32.0 * 0.95);
	// Output is buffered, so a full disk may show up only when closing; the result of fclose
	// therefore decides success.
	return std::fclose(f) == 0;
}

bool writeBackground(const QString &path)
{
	QImage image(int(gWidth), int(gHeight), QImage::Format_RGB32);
	// A gradient, red rising with x and green with y. Multiplying before the integer division
	// matters, since x / gWidth alone would be 0 throughout. At 1280x720 red runs from 40 to 189
	// and green from 60 to 179.
	for (int y = 0; y < int(gHeight); ++y)
		for (int x = 0; x < int(gWidth); ++x)
			image.setPixel(x, y, qRgb(40 + x * 150 / int(gWidth), 60 + y * 120 / int(gHeight), 140));
	return image.save(path);
}

obs_source_t *imageSource(const std::string &file, const char *name)
{
	obs_data_t *s = obs_data_create();
	obs_data_set_string(s, "file", file.c_str());
	obs_source_t *source = obs_source_create("image_source", name, s, nullptr);
	obs_data_release(s);
	return source;
}

} // namespace

int main(int argc, char **argv)
{
	// The matte development set lies beside the source tree.
	std::string frameIn = R417_SOURCE_DIR "/../shared/matte/dev/plate_07/frame.png";
	std::string plateIn = R417_SOURCE_DIR "/../shared/matte/dev/plate_07/plate.png";
	int rounds = 15, perRound = 20;
	// Options come as key and value pairs. An unknown key is skipped with its value, and a last
	// key without a value is ignored. A malformed --size ends the program with status 2; setup
	// failures below return 1.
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
		else if (key == "--size" && std::sscanf(argv[i + 1], "%ux%u", &gWidth, &gHeight) != 2)
			return 2;
	}
	// Deleted with its contents when main returns, so the pictures and the .cube exist for as long
	// as the sources that load them.
	QTemporaryDir dir;
	const QString frame = dir.filePath("frame.png"), plate = dir.filePath("plate.png");
	if (!dir.isValid() || !scaled(frameIn.c_str(), frame) || !scaled(plateIn.c_str(), plate)) {
		std::fprintf(stderr, "frame_bench: cannot prepare %s / %s at %ux%u\n", frameIn.c_str(), plateIn.c_str(),
			     gWidth, gHeight);
		return 1;
	}

	const QString background = dir.filePath("background.png");
	const std::string cube = dir.filePath("warm.cube").toStdString();
	if (!writeBackground(background) || !writeCube(cube)) {
		std::fprintf(stderr, "frame_bench: cannot write the background or the .cube\n");
		return 1;
	}

	testenv::Options options;
	options.width = gWidth;
	options.height = gHeight;
	options.fps = 60;
	options.loadModule = false; // the filter types come from the linked code
	if (!testenv::start(options) || !testenv::registerLinkedFilters())
		return 1;
	// Runs UI tasks at once on the calling thread, whatever the wait flag says, since this program
	// has no UI event loop to queue them to.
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

	// Creating GPU objects needs the graphics context, which main must enter because it is not the
	// graphics thread.
	obs_enter_graphics();
	bench.frame = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	bench.tiny = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	bench.stage = gs_stagesurface_create(1, 1, GS_RGBA);
	bench.glFinish = findGlFinish();
	obs_leave_graphics();
	std::printf("drain %s\n", bench.glFinish ? "gs_flush+glFinish" : "gs_flush only");
	obs_add_main_render_callback(onRender, &bench);

	// Starts a round and waits up to 60 seconds for its end. The count is set with the chain under
	// one lock, so onRender cannot see one without the other; the wait releases the mutex so that
	// onRender can take it.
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
	// Taken after the warm-up, so the differences printed later leave out its draws.
	r417::MattingFilterStats before;
	r417::mattingFilterStats(mattingFilter, &before);

	std::vector<double> ratios;
	for (int r = 0; r < rounds; ++r) {
		// Where this round's samples begin. With 20 frames per round, round index 2 covers samples
		// 40 to 59 of each chain.
		const size_t a0 = bench.times[0].size(), b0 = bench.times[1].size();
		runRound(0, perRound);
		runRound(1, perRound);
		std::vector<double> a(bench.times[0].begin() + long(a0), bench.times[0].end());
		std::vector<double> b(bench.times[1].begin() + long(b0), bench.times[1].end());
		// The ratio is formed within a round, from frames measured close together, so a slow drift
		// in machine speed largely cancels out. A zero median yields no ratio.
		const double mb = median(b);
		if (mb > 0)
			ratios.push_back(median(a) / mb);
	}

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
	// The slots are reused for the scenes below; these copies keep the first two sources reachable
	// for the teardown.
	obs_source_t *firstChains[2] = {bench.chains[0], bench.chains[1]};

	// ---- The job: ours (scene of the camera alone) vs the host's chain ----------
	obs_data_t *job = obs_data_create();
	obs_data_set_string(job, "clean_plate_path", plate.toUtf8().constData());
	obs_data_set_bool(job, "matting13_enabled", true);
	obs_data_set_double(job, "grade08_exposure", 0.25);
	obs_data_set_double(job, "grade08_saturation", 10.0);
	obs_data_set_bool(job, "composition08_enabled", true);
	obs_data_set_int(job, "background08_kind", 2);
	obs_data_set_string(job, "background08_file", background.toUtf8().constData());
	obs_source_t *jobFilter = nullptr, *plainFilter = nullptr, *hostKey = nullptr, *hostLut = nullptr;
	obs_source_t *jobCamera = imageChain(frame.toStdString(), r417::kMattingFilterId, job, &jobFilter);
	obs_data_set_bool(job, "composition08_enabled", false);
	obs_source_t *plainCamera = imageChain(frame.toStdString(), r417::kMattingFilterId, job, &plainFilter);
	obs_data_release(job);

	obs_data_t *key = obs_data_create();
	obs_data_set_string(key, "key_color_type", "green");
	obs_source_t *hostCamera = imageChain(frame.toStdString(), "chroma_key_filter_v2", key, &hostKey);
	obs_data_release(key);
	obs_data_t *lut = obs_data_create();
	obs_data_set_string(lut, "image_path", cube.c_str());
	obs_data_set_double(lut, "clut_amount", 1.0);
	hostLut = obs_source_create_private("clut_filter", "lut", lut);
	obs_data_release(lut);
	// Added after the key, so the LUT works on the keyed picture.
	obs_source_filter_add(hostCamera, hostLut);
	obs_source_t *hostBackground = imageSource(background.toStdString(), "background");

	obs_scene_t *ourScene = obs_scene_create_private("ours");
	obs_scene_add(ourScene, jobCamera);
	obs_scene_t *plainScene = obs_scene_create_private("plain");
	obs_scene_add(plainScene, plainCamera);
	obs_scene_t *hostScene = obs_scene_create_private("host");
	// Scene items are drawn in the order added, so the background has to go in before the camera.
	obs_scene_add(hostScene, hostBackground);
	obs_scene_add(hostScene, hostCamera);

	// Slot 0 is the full job, 1 the host's chain, 2 the job without composition; the indices of m
	// below follow this order. The scene sources are borrowed, so they last only while the scenes
	// are held.
	bench.chains[0] = obs_scene_get_source(ourScene);
	bench.chains[1] = obs_scene_get_source(hostScene);
	bench.chains[2] = obs_scene_get_source(plainScene);
	for (int c = 0; c < 3; ++c)
		bench.times[c].clear();
	// Warm-up: the composition's effect loaded and its background swapped in.
	for (int i = 0; i < 4; ++i)
		for (int c = 0; c < 3; ++c)
			runRound(c, 10);
	r417::composition08_stats compBefore;
	r417::direct_filter_composition_stats(jobFilter, &compBefore);
	for (int c = 0; c < 3; ++c)
		bench.times[c].clear();
	std::vector<double> jobRatios, shareRatios;
	for (int r = 0; r < rounds; ++r) {
		size_t start[3];
		for (int c = 0; c < 3; ++c)
			start[c] = bench.times[c].size();
		for (int c = 0; c < 3; ++c)
			runRound(c, perRound);
		double m[3];
		for (int c = 0; c < 3; ++c)
			m[c] = median(
				std::vector<double>(bench.times[c].begin() + long(start[c]), bench.times[c].end()));
		if (m[1] > 0)
			jobRatios.push_back(m[0] / m[1]);
		// The composition's share of the job: 2.0 ms with it and 1.5 ms without gives 0.25. Noise
		// can push it slightly below zero when the two are close.
		if (m[0] > 0)
			shareRatios.push_back((m[0] - m[2]) / m[0]);
	}
	// Must precede the teardown: onRender uses the scenes, the render targets and the Bench on
	// this stack frame.
	obs_remove_main_render_callback(onRender, &bench);
	r417::composition08_stats comp;
	r417::direct_filter_composition_stats(jobFilter, &comp);
	const double jobFrames = double(comp.composed_frames - compBefore.composed_frames);
	// Divides by the frames the filter itself counted as composed, not by the samples taken; if
	// none were composed it prints 0.
	auto perFrame = [&](uint64_t a, uint64_t b) {
		return jobFrames > 0 ? double(a - b) / jobFrames : 0.0;
	};
	// Kind 2 is the value set as background08_kind above, so 1 here means the filter reports the
	// kind of media it was given.
	std::printf("job_frames_per_chain %zu composition_media_shown %d\n", bench.times[0].size(),
		    comp.media_kind == 2 ? 1 : 0);
	std::printf("composition_draws_per_frame media %.2f normalize %.2f background_grade %.2f composite %.2f "
		    "overall_grade %.2f mask_restore %.2f\n",
		    perFrame(comp.media_draws, compBefore.media_draws),
		    perFrame(comp.normalize_draws, compBefore.normalize_draws),
		    perFrame(comp.background_grade_draws, compBefore.background_grade_draws),
		    perFrame(comp.composite_draws, compBefore.composite_draws),
		    perFrame(comp.overall_grade_draws, compBefore.overall_grade_draws),
		    perFrame(comp.mask_restore_draws, compBefore.mask_restore_draws));
	std::printf("job_ours_ms %.3f\n", median(bench.times[0]));
	std::printf("job_obs_chain_ms %.3f\n", median(bench.times[1]));
	std::printf("job_ours_without_composition_ms %.3f\n", median(bench.times[2]));
	std::printf("composition_share_of_job %.3f\n", median(shareRatios));
	std::printf("job_vs_obs_chain_ratio %.3f\n", median(jobRatios));
	obs_scene_release(ourScene);
	obs_scene_release(plainScene);
	obs_scene_release(hostScene);
	// Each filter is detached from its source first; the loop below then drops the references held
	// since creation.
	obs_source_filter_remove(jobCamera, jobFilter);
	obs_source_filter_remove(plainCamera, plainFilter);
	obs_source_filter_remove(hostCamera, hostKey);
	obs_source_filter_remove(hostCamera, hostLut);
	for (obs_source_t *s :
	     {jobFilter, plainFilter, hostKey, hostLut, jobCamera, plainCamera, hostCamera, hostBackground})
		obs_source_release(s);

	obs_enter_graphics();
	gs_stagesurface_destroy(bench.stage);
	gs_texrender_destroy(bench.tiny);
	gs_texrender_destroy(bench.frame);
	obs_leave_graphics();
	for (int i = 0; i < 2; ++i) {
		obs_source_t *filter = i == 0 ? mattingFilter : chromaFilter;
		obs_source_filter_remove(firstChains[i], filter);
		obs_source_release(filter);
		obs_source_release(firstChains[i]);
	}
	// Comes last, after every source, scene and GPU object made here has been let go.
	testenv::stop();
	return 0;
}
