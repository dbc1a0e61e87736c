// Speed of the grade evaluator: ns per colour for an identity grade, a basic-only
// grade and a heavy grade with every module active, each stage of the heavy grade
// on its own, and the time of one 33 x 33 x 33 table of the heavy grade.
// Besides Google Benchmark's output it prints "lut33_heavy_ms <median>" and
// "lut33_build_ms <median>" (the whole grade08_lut_build of the heavy grade).
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/grade08_lut_worker.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using EvaluatorPtr = std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)>;

EvaluatorPtr prepare(const grade08_params &p)
{
	return EvaluatorPtr(grade08_evaluator_create(&p), grade08_evaluator_free);
}

std::unique_ptr<grade08_params> identityGrade()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

std::unique_ptr<grade08_params> basicGrade()
{
	auto p = identityGrade();
	p->exposure = 0.35f;
	p->temperature = 14.f;
	p->tint = -6.f;
	p->contrast = 18.f;
	p->saturation = 12.f;
	return p;
}

void bezierToneCurve(grade08_curve *c, std::initializer_list<grade08_point> inner)
{
	for (const grade08_point &pt : inner)
		grade08_curve_insert_point(c, pt.x, pt.y, false);
	grade08_curve_set_bezier(c, true, false);
	grade08_curve_move_handle(c, 1, false, c->point[1].x + 0.08f, c->point[1].y + 0.05f, false);
	grade08_curve_move_handle(c, 1, true, c->point[1].x - 0.05f, c->point[1].y - 0.08f, false);
}

// Every module active: basic values, eight fixed bands and four custom bands,
// Bezier tone curves with strengths, soft clip, all six cross curves, an edited
// 12 x 12 web and both edited grids.
std::unique_ptr<grade08_params> heavyGrade()
{
	auto p = basicGrade();
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		p->hue[b] = static_cast<float>((b * 7) % 23) - 11.f;
		p->sat[b] = static_cast<float>((b * 13) % 41) - 20.f;
		p->lum[b] = static_cast<float>((b * 5) % 17) - 8.f;
	}
	for (float hue : {0.04f, 0.27f, 0.55f, 0.81f}) {
		const int band = grade08_hsl_add_band(p.get(), hue);
		p->hue[band] = 9.f;
		p->sat[band] = -15.f;
		p->lum[band] = 6.f;
	}
	bezierToneCurve(&p->curve[0], {{0.25f, 0.2f}, {0.5f, 0.52f}, {0.75f, 0.8f}});
	bezierToneCurve(&p->curve[1], {{0.3f, 0.33f}, {0.7f, 0.68f}});
	bezierToneCurve(&p->curve[2], {{0.4f, 0.38f}, {0.8f, 0.82f}});
	bezierToneCurve(&p->curve[3], {{0.2f, 0.24f}, {0.6f, 0.58f}});
	p->curve_intensity[0] = 0.9f;
	p->curve_intensity[2] = 0.75f;
	for (int k = 0; k < 3; ++k)
		p->soft_clip[k] = {0.02f, 0.97f, 0.4f, 0.5f};
	for (int k = 0; k < GRADE08_PERIODIC_CROSS_CURVES; ++k) {
		grade08_curve *c = &p->secondary[k];
		grade08_curve_insert_point(c, 0.05f + 0.1f * k, 0.56f, true);
		grade08_curve_insert_point(c, 0.35f + 0.1f * k, 0.45f, true);
		grade08_curve_insert_point(c, 0.62f, 0.53f, true);
		grade08_curve_insert_point(c, 0.88f, 0.5f, true);
	}
	for (int k = GRADE08_PERIODIC_CROSS_CURVES; k < GRADE08_CROSS_CURVES; ++k) {
		grade08_curve *c = &p->secondary[k];
		grade08_curve_insert_point(c, 0.3f, 0.56f, false);
		grade08_curve_insert_point(c, 0.7f, 0.46f, false);
	}
	grade08_mesh_resize(p.get(), 12, 12);
	for (int i : {14, 40, 77, 101}) {
		float x, y;
		grade08_mesh_node_home(p.get(), i, &x, &y);
		grade08_mesh_set_node(p.get(), i, x * 1.1f + 0.03f, y * 0.95f - 0.02f);
	}
	p->mesh[50].luma = 1.15f;
	grade08_mesh_relax(p.get());
	grade08_cl_set_node(p.get(), 0, 14, 0.47f, 0.44f);
	grade08_cl_set_node(p.get(), 1, 21, 0.62f, 0.57f);
	p->cl_angle = 25.f;
	return p;
}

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
	state.counters["ns_per_colour"] = benchmark::Counter(static_cast<double>(n),
							     benchmark::Counter::kIsIterationInvariantRate |
								     benchmark::Counter::kInvert);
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
	gradeBench(state, identityGrade, false);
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

#define GRADE_BENCHMARK(fn) \
	BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)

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

// Times of one table: prepare the heavy grade, then 35,937 lattice colours.
std::vector<double> lut33HeavyRunsMs()
{
	const auto p = heavyGrade();
	auto e = std::make_unique<grade08_evaluator>();
	std::vector<float> table(33 * 33 * 33 * 4);
	std::vector<double> runs;
	for (int run = 0; run < 31; ++run) {
		const auto start = std::chrono::steady_clock::now();
		grade08_evaluator_prepare(e.get(), p.get());
		size_t t = 0;
		for (int g = 0; g <= 32; ++g)
			for (int b = 0; b <= 32; ++b)
				for (int r = 0; r <= 32; ++r) {
					const float in[3] = {static_cast<float>(r) / 32.f, static_cast<float>(g) / 32.f,
							     static_cast<float>(b) / 32.f};
					grade08_grade_color_prepared(e.get(), in, &table[t]);
					table[t + 3] = 1.f;
					t += 4;
				}
		benchmark::DoNotOptimize(table.data());
		const auto end = std::chrono::steady_clock::now();
		runs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
	}
	std::sort(runs.begin(), runs.end());
	return runs;
}

// Times of the whole grade08_lut_build of the heavy grade (evaluator allocation,
// preparation and the 35,937 lattice colours).
std::vector<double> lut33BuildRunsMs()
{
	const auto p = heavyGrade();
	std::vector<float> table(GRADE08_LUT_FLOATS);
	std::vector<double> runs;
	for (int run = 0; run < 31; ++run) {
		const auto start = std::chrono::steady_clock::now();
		grade08_lut_build(p.get(), table.data());
		benchmark::DoNotOptimize(table.data());
		const auto end = std::chrono::steady_clock::now();
		runs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
	}
	std::sort(runs.begin(), runs.end());
	return runs;
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	const std::vector<double> runs = lut33HeavyRunsMs();
	std::printf("lut33_heavy_ms %.3f\n", runs[runs.size() / 2]);
	std::printf("lut33_heavy_min_ms %.3f\n", runs.front());
	const std::vector<double> build = lut33BuildRunsMs();
	std::printf("lut33_build_ms %.3f\n", build[build.size() / 2]);
	std::printf("lut33_build_min_ms %.3f\n", build.front());
	return 0;
}
