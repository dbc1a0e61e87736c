// What the scene-background manager costs the UI thread (the model of a camera
// with eight backgrounds, a migration, adding and replacing a background) and
// how soon a new video background's first frame is drawn through its grade
// filter with and without prewarm. Headless libobs at 60 fps on llvmpipe.
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_background.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/test_clips.h"

#include <QColor>
#include <QImage>

#include <benchmark/benchmark.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::SceneRef;
using r417::SourceRef;

namespace {

testenv::TempDir *g_dir = nullptr;
std::string g_png, g_png2, g_clip;
int g_serial = 0;

std::string unique(const char *base)
{
	return std::string(base) + " " + std::to_string(++g_serial);
}

// A scene with a camera (a solid 64 × 36 frame and a matting filter) as the
// front-end's current scene.
struct Stage {
	SceneRef scene;
	SourceRef camera;
	SourceRef filter;
	explicit Stage(const std::string &filterJson = "{}")
	{
		scene.reset(obs_scene_create(unique("scene").c_str()));
		DataRef settings(obs_data_create_from_json("{\"width\": 64, \"height\": 36, \"color\": 4284985177}"));
		camera.reset(obs_source_create("r417_test_solid", unique("camera").c_str(), settings.get(), nullptr));
		DataRef filterSettings(obs_data_create_from_json(filterJson.c_str()));
		filter.reset(obs_source_create_private(r417::kMattingFilterId, "matte", filterSettings.get()));
		obs_source_filter_add(camera.get(), filter.get());
		fakefe::setCurrentScene(obs_scene_get_source(scene.get()));
	}
	~Stage()
	{
		fakefe::setCurrentScene(nullptr);
		obs_source_remove(obs_scene_get_source(scene.get()));
	}
	void addCamera() { obs_scene_add(scene.get(), camera.get()); }
};

SourceRef image(const std::string &path)
{
	DataRef settings(obs_data_create());
	obs_data_set_string(settings.get(), "file", path.c_str());
	return SourceRef(obs_source_create("image_source", unique("image").c_str(), settings.get(), nullptr));
}

// Arg 0: calls back to back, each right after the last graphics task ran, so
// each waits a whole frame for the next task slot (the worst case). Arg 1: calls
// at an arbitrary moment of the frame, as a UI event comes.
void BM_BuildModel(benchmark::State &state)
{
	const bool anyPhase = state.range(0) != 0;
	uint32_t seed = 12345;
	Stage stage;
	stage.addCamera();
	for (int i = 0; i < 8; ++i)
		scene_bg08_add_background(stage.camera.get(), stage.filter.get(), i % 2 ? 3 : 2, i % 2 ? g_clip : g_png,
					  nullptr, nullptr);
	size_t backgrounds = 0;
	for (auto _ : state) {
		if (anyPhase) {
			state.PauseTiming();
			seed = seed * 1664525u + 1013904223u;
			std::this_thread::sleep_for(std::chrono::microseconds((seed >> 8) % 16667));
			state.ResumeTiming();
		}
		const scene_bg08_model model = scene_bg08_build_model(stage.camera.get(), stage.filter.get());
		backgrounds = model.backgrounds.size();
		benchmark::DoNotOptimize(model.change_key.data());
	}
	state.counters["backgrounds"] = double(backgrounds);
}

void BM_Migrate(benchmark::State &state)
{
	const std::string json =
		"{\"composition08_enabled\": true, \"background08_kind\": 2, \"background08_file\": \"" + g_png2 +
		"\", \"background_grade08\": {\"grade08_exposure\": 0.2}}";
	for (auto _ : state) {
		state.PauseTiming();
		auto stage = std::make_unique<Stage>(json);
		SourceRef below = image(g_png);
		obs_scene_add(stage->scene.get(), below.get());
		stage->addCamera();
		state.ResumeTiming();
		const bool ok = scene_bg08_migrate_camera(stage->camera.get(), stage->filter.get(), nullptr);
		state.PauseTiming();
		if (!ok)
			state.SkipWithError("migration failed");
		stage.reset();
		state.ResumeTiming();
	}
}

void BM_AddBackground(benchmark::State &state)
{
	Stage stage;
	stage.addCamera();
	scene_bg08_migrate_camera(stage.camera.get(), stage.filter.get(), nullptr);
	for (auto _ : state) {
		if (!scene_bg08_add_background(stage.camera.get(), stage.filter.get(), 2, g_png, nullptr, nullptr))
			state.SkipWithError("add failed");
	}
}

void BM_ReplaceBackground(benchmark::State &state)
{
	const bool otherKind = state.range(0) != 0;
	Stage stage;
	stage.addCamera();
	scene_bg08_item_ref ref;
	scene_bg08_add_background(stage.camera.get(), stage.filter.get(), 2, g_png, &ref, nullptr);
	int n = 0;
	for (auto _ : state) {
		// Other kind: image ↔ video, each time a new source; same kind: a new image file.
		const int kind = otherKind ? (++n % 2 ? 3 : 2) : 2;
		const std::string &path = otherKind ? (kind == 3 ? g_clip : g_png) : (++n % 2 ? g_png2 : g_png);
		if (!scene_bg08_replace_background(stage.camera.get(), ref, kind, path, nullptr)) {
			state.SkipWithError("replace failed");
			break;
		}
		state.PauseTiming();
		const scene_bg08_scene_model model = scene_bg08_build_scene_model(stage.camera.get());
		ref = model.current;
		state.ResumeTiming();
	}
}

// ---- First frame of a new video background ------------------------------------

// Milliseconds from the add to the first frame the new background's grade filter
// draws (a frame of the clip's size), or −1 when none comes within 5 s.
double firstFrameMs(bool onProgram, bool prewarm)
{
	Stage stage;
	stage.addCamera();
	scene_bg08_migrate_camera(stage.camera.get(), stage.filter.get(), nullptr);
	if (onProgram)
		obs_set_output_source(0, obs_scene_get_source(stage.scene.get()));
	testenv::waitTicks(2);
	testenv::LogCapture log;
	const uint64_t start = os_gettime_ns();
	scene_bg08_item_ref ref;
	double result = -1.0;
	if (scene_bg08_add_background(stage.camera.get(), stage.filter.get(), 3, g_clip, &ref, nullptr)) {
		SourceRef video(compat::sourceByUuid(ref.source_uuid.c_str()));
		uint64_t lastPost = 0;
		while (os_gettime_ns() - start < 5000000000ULL) {
			const uint64_t now = os_gettime_ns();
			// The grade editor's preview timer posts at most every 33 ms.
			if (prewarm && now - lastPost >= 33000000ULL) {
				scene_bg08_prewarm_source(video.get());
				lastPost = now;
			}
			if (log.contains("processed frames=1 size=96x54")) {
				result = double(os_gettime_ns() - start) / 1e6;
				break;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		scene_bg08_remove_background(stage.camera.get(), ref);
	}
	if (onProgram)
		obs_set_output_source(0, nullptr);
	scene_bg08_worker_stop();
	return result;
}

void reportFirstFrames()
{
	scene_bg08_worker_enable();
	for (bool onProgram : {false, true}) {
		for (bool prewarm : {false, true}) {
			std::vector<double> runs;
			for (int i = 0; i < 5; ++i) {
				scene_bg08_worker_enable();
				runs.push_back(firstFrameMs(onProgram, prewarm));
			}
			std::vector<double> sorted = runs;
			std::sort(sorted.begin(), sorted.end());
			std::printf("first frame of a new video background, %s, %s prewarm: median %.1f ms (runs:",
				    onProgram ? "scene on the program output" : "scene on no output",
				    prewarm ? "with" : "without", sorted[sorted.size() / 2]);
			for (double ms : runs)
				std::printf(" %.1f", ms);
			std::printf("; -1 = no frame within 5 s)\n");
		}
	}
}

std::string writePng(const char *name, QColor colour)
{
	QImage picture(64, 36, QImage::Format_RGBA8888);
	picture.fill(colour);
	const std::string path = g_dir->file(name);
	picture.save(QString::fromStdString(path), "PNG");
	return path;
}

} // namespace

BENCHMARK(BM_BuildModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Migrate)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AddBackground)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReplaceBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv)
{
	testenv::Options options;
	options.fps = 60;
	options.loadModule = false;
	options.hostFfmpeg = true;
	if (!testenv::start(options) || !testenv::registerLinkedFilters()) {
		std::fprintf(stderr, "libobs did not start\n");
		return 1;
	}
	testenv::registerSolidSource();
	testenv::TempDir dir;
	g_dir = &dir;
	g_png = writePng("a.png", QColor(255, 0, 0));
	g_png2 = writePng("b.png", QColor(0, 0, 255));
	g_clip = dir.file("c.mkv");
	if (!testenv::makeClip(g_clip, "testsrc2=s=96x54:r=30", 3.0))
		return 1;

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	reportFirstFrames();
	testenv::stop();
	return 0;
}
