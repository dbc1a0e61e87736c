// Speed of the grade evaluator and of the 33 x 33 x 33 table builds. Google
// Benchmark gives ns per colour for an identity grade, a basic-only grade and a
// heavy grade with every module active, and each stage of the heavy grade on its
// own. Then, as medians of 31 builds of the heavy grade (30 steps for drags):
//   lut33_plain_ms           the reference build (grade08_lut_build_plain), one thread
//   lut33_heavy_ms           grade08_lut_build: deduplicated, AVX2 tone curves, one thread
//   lut33_heavy_scalar_ms    the same without AVX2
//   lut33_build_direct_ms    a whole build on this thread with the module's helpers
//   lut33_build_ms           a whole build through a worker and its helpers, update to table
//   lut33_drag_ms STAGE      one step of a slider drag through a worker (cache and helpers)
//   lut33_drag_alone_ms STAGE  the same step on one thread (cache only)
// Run it pinned (taskset -c 0-4) and unpinned, idle and with the machine loaded.
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/engine/grade08_tone_vector.h"
#include "core/grade/grade08_lut_builder.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/grade/grade08_lut_worker.h"
#include "tests/support/grade08_sample_grades.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

using EvaluatorPtr = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>;

EvaluatorPtr prepare(const grade08_params &p)
{
	return EvaluatorPtr(grade08_evaluator_create(&p), grade08_evaluator_free);
}

using grade08_samples::basicGrade;
using grade08_samples::heavyGrade;
using grade08_samples::resetGrade;

const std::vector<float> &lattice()
{
	static const std::vector<float> colours = [] {
		std::vector<float> v;
		v.reserve(33 * 33 * 33 * 3);
		for (int g = 0; g <= 32; ++g)
			for (int b = 0; b <= 32; ++b)
				for (int r = 0; r <= 32; ++r) {
					v.push_back(static_cast<float>(r) / 32.f);
					v.push_back(static_cast<float>(g) / 32.f);
					v.push_back(static_cast<float>(b) / 32.f);
				}
		return v;
	}();
	return colours;
}

const std::vector<float> &randomColours()
{
	static const std::vector<float> colours = [] {
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> unit(0.f, 1.f);
		std::vector<float> v(33 * 33 * 33 * 3);
		for (float &c : v)
			c = unit(rng);
		return v;
	}();
	return colours;
}

template<typename Fn> void runColours(benchmark::State &state, const std::vector<float> &colours, Fn fn)
{
	const size_t n = colours.size() / 3;
	std::vector<float> out(colours.size());
	for (auto _ : state) {
		for (size_t i = 0; i < n; ++i)
			fn(&colours[3 * i], &out[3 * i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
	state.counters["ns_per_colour"] = benchmark::Counter(
		static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void gradeBench(benchmark::State &state, std::unique_ptr<grade08_params> (*make)(), bool random)
{
	const auto p = make();
	const EvaluatorPtr e = prepare(*p);
	runColours(state, random ? randomColours() : lattice(),
		   [&](const float *in, float *out) { grade08_grade_color_prepared(e.get(), in, out); });
}

void BM_Identity(benchmark::State &state)
{
	gradeBench(state, resetGrade, false);
}
void BM_BasicOnly(benchmark::State &state)
{
	gradeBench(state, basicGrade, false);
}
void BM_BasicOnlyRandom(benchmark::State &state)
{
	gradeBench(state, basicGrade, true);
}
void BM_Heavy(benchmark::State &state)
{
	gradeBench(state, heavyGrade, false);
}
void BM_HeavyRandom(benchmark::State &state)
{
	gradeBench(state, heavyGrade, true);
}

// One stage of the heavy grade on its own, fed with what reaches it.
void stageBench(benchmark::State &state, int stage)
{
	const auto p = heavyGrade();
	const EvaluatorPtr e = prepare(*p);
	const std::vector<float> &colours = lattice();
	std::vector<float> entering(colours.size());
	const size_t n = colours.size() / 3;
	for (size_t i = 0; i < n; ++i) {
		float c[3];
		grade08_prepared::stageA(e.get(), &colours[3 * i], c);
		if (stage > 1)
			grade08_prepared::stageB(e.get(), c);
		if (stage > 2)
			grade08_prepared::stageWeb(e.get(), c);
		if (stage > 3)
			grade08_prepared::stageGrid(e.get(), c);
		std::copy(c, c + 3, &entering[3 * i]);
	}
	const std::vector<float> &input = stage == 0 ? colours : entering;
	runColours(state, input, [&](const float *in, float *out) {
		out[0] = in[0], out[1] = in[1], out[2] = in[2];
		switch (stage) {
		case 0:
			grade08_prepared::stageA(e.get(), in, out);
			break;
		case 1:
			grade08_prepared::stageB(e.get(), out);
			break;
		case 2:
			grade08_prepared::stageWeb(e.get(), out);
			break;
		case 3:
			grade08_prepared::stageGrid(e.get(), out);
			break;
		default:
			grade08_prepared::stageD(e.get(), out);
			break;
		}
	});
}

void BM_HeavyStageA_BasicHsl(benchmark::State &state)
{
	stageBench(state, 0);
}
void BM_HeavyStageB_CrossCurves(benchmark::State &state)
{
	stageBench(state, 1);
}
void BM_HeavyStageC_Web(benchmark::State &state)
{
	stageBench(state, 2);
}
void BM_HeavyStageC_Grids(benchmark::State &state)
{
	stageBench(state, 3);
}
void BM_HeavyStageD_ToneCurves(benchmark::State &state)
{
	stageBench(state, 4);
}

void BM_HeavyPrepare(benchmark::State &state)
{
	const auto p = heavyGrade();
	auto e = std::make_unique<grade08_evaluator>();
	for (auto _ : state) {
		grade08_evaluator_prepare(e.get(), p.get());
		benchmark::DoNotOptimize(e.get());
	}
}

// Repeated; the machine may be shared, so besides the median the minimum is kept.
double minimum(const std::vector<double> &v)
{
	return *std::min_element(v.begin(), v.end());
}

#define GRADE_BENCHMARK(fn) BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)

GRADE_BENCHMARK(BM_Identity);
GRADE_BENCHMARK(BM_BasicOnly);
GRADE_BENCHMARK(BM_BasicOnlyRandom);
GRADE_BENCHMARK(BM_Heavy);
GRADE_BENCHMARK(BM_HeavyRandom);
GRADE_BENCHMARK(BM_HeavyStageA_BasicHsl);
GRADE_BENCHMARK(BM_HeavyStageB_CrossCurves);
GRADE_BENCHMARK(BM_HeavyStageC_Web);
GRADE_BENCHMARK(BM_HeavyStageC_Grids);
GRADE_BENCHMARK(BM_HeavyStageD_ToneCurves);
GRADE_BENCHMARK(BM_HeavyPrepare);

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

template<typename Fn> double timeMs(Fn fn)
{
	const auto start = std::chrono::steady_clock::now();
	fn();
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kRuns = 31;

// One whole table of the heavy grade on the calling thread, kRuns times.
template<typename Build> std::vector<double> wholeBuildsMs(Build build)
{
	const auto p = heavyGrade();
	std::vector<float> table(GRADE08_LUT_FLOATS);
	std::vector<double> runs;
	for (int run = 0; run < kRuns; ++run) {
		runs.push_back(timeMs([&] { build(*p, table.data()); }));
		benchmark::DoNotOptimize(table.data());
	}
	return runs;
}

// A worker on the module's helper threads, timed from an update to its published
// table; the timing thread sleeps meanwhile.
class TimedWorker {
public:
	TimedWorker()
	{
		grade08_lut_hooks hooks;
		hooks.published = published;
		hooks.context = this;
		w_ = grade08_lut_worker_create_with(&hooks);
	}
	~TimedWorker() { grade08_lut_worker_destroy(w_); }
	double updateMs(const grade08_params &p)
	{
		return timeMs([&] {
			grade08_lut_worker_update_params(w_, &p);
			const uint64_t wanted = grade08_lut_worker_get_stats(w_).requested;
			std::unique_lock<std::mutex> lock(mutex_);
			cv_.wait(lock, [&] { return built_ >= wanted; });
		});
	}

private:
	static void published(void *context, uint64_t generation)
	{
		auto *self = static_cast<TimedWorker *>(context);
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->built_ = generation;
		self->cv_.notify_all();
	}

	grade08_lut_worker *w_ = nullptr;
	std::mutex mutex_;
	std::condition_variable cv_;
	uint64_t built_ = 0;
};

struct DragStage {
	const char *name;
	void (*edit)(grade08_params &p, int step);
};

// One slider step of each stage's drag, as the grade editor makes them.
const DragStage kDrags[] = {
	{"exposure",
	 [](grade08_params &p, int step) {
		 p.exposure = 0.35f + 0.01f * float(step);
	 }},
	{"hsl",
	 [](grade08_params &p, int step) {
		 p.sat[3] = -20.f + float(step);
	 }},
	{"cross",
	 [](grade08_params &p, int step) {
		 grade08_curve &c = p.secondary[1];
		 grade08_curve_move_point(&c, 1, c.point[1].x, 0.45f + 0.002f * float(step), true);
	 }},
	{"web",
	 [](grade08_params &p, int step) {
		 float x, y;
		 grade08_mesh_node_home(&p, 40, &x, &y);
		 grade08_mesh_set_node(&p, 40, x * 1.1f + 0.002f * float(step), y * 0.95f);
	 }},
	{"grid",
	 [](grade08_params &p, int step) {
		 grade08_cl_set_node(&p, 0, 14, 0.47f + 0.002f * float(step), 0.44f);
	 }},
	{"master",
	 [](grade08_params &p, int step) {
		 grade08_curve &c = p.curve[0];
		 grade08_curve_move_point(&c, 2, c.point[2].x, 0.52f + 0.002f * float(step), false);
	 }},
};

constexpr int kDragSteps = 30;

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	std::printf("lut_helpers %d\n", grade08_lut_pool::shared().helpers());
	std::printf("lut_avx2 %d\n", grade08_tone_vector::cpuHasAvx2() ? 1 : 0);
	{
		grade08_lut_builder builder;
		std::vector<float> table(GRADE08_LUT_FLOATS);
		builder.build(*heavyGrade(), table.data());
		std::printf("lut33_heavy_distinct %zu\n", builder.distinct_colours());
		std::printf("lut33_heavy_cache_bytes %zu\n", builder.cache_bytes());
	}
	const double plain =
		median(wholeBuildsMs([](const grade08_params &p, float *t) { grade08_lut_build_plain(&p, t); }));
	std::printf("lut33_plain_ms %.3f\n", plain);
	const double heavy = median(wholeBuildsMs([](const grade08_params &p, float *t) { grade08_lut_build(&p, t); }));
	std::printf("lut33_heavy_ms %.3f\n", heavy);
	{
		grade08_lut_builder_options o;
		o.cache = false;
		o.vector = false;
		grade08_lut_builder scalar(o);
		std::printf("lut33_heavy_scalar_ms %.3f\n",
			    median(wholeBuildsMs([&](const grade08_params &p, float *t) { scalar.build(p, t); })));
		o.vector = true;
		o.pool = &grade08_lut_pool::shared();
		grade08_lut_builder helped(o);
		std::printf("lut33_build_direct_ms %.3f\n",
			    median(wholeBuildsMs([&](const grade08_params &p, float *t) { helped.build(p, t); })));
	}
	{
		// Whole builds through a worker: records that differ in their basic steps.
		TimedWorker worker;
		auto p = heavyGrade();
		std::vector<double> runs;
		worker.updateMs(*p);
		for (int run = 0; run < kRuns; ++run) {
			p->exposure = run % 2 ? 0.35f : 0.36f;
			runs.push_back(worker.updateMs(*p));
		}
		std::printf("lut33_build_ms %.3f\n", median(runs));
	}
	for (const DragStage &drag : kDrags) {
		TimedWorker worker;
		auto p = heavyGrade();
		worker.updateMs(*p);
		std::vector<double> steps;
		for (int step = 1; step <= kDragSteps; ++step) {
			drag.edit(*p, step);
			steps.push_back(worker.updateMs(*p));
		}
		std::printf("lut33_drag_ms %s %.3f\n", drag.name, median(steps));
	}
	for (const DragStage &drag : kDrags) {
		// The same drag on one thread, without helpers.
		grade08_lut_builder alone;
		auto p = heavyGrade();
		std::vector<float> table(GRADE08_LUT_FLOATS);
		alone.build(*p, table.data());
		std::vector<double> steps;
		for (int step = 1; step <= kDragSteps; ++step) {
			drag.edit(*p, step);
			steps.push_back(timeMs([&] { alone.build(*p, table.data()); }));
		}
		std::printf("lut33_drag_alone_ms %s %.3f\n", drag.name, median(steps));
	}
	grade08_lut_pool::shared().stop();
	return 0;
}
