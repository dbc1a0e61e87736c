// What a settings transaction costs its caller: queued from another thread
// (the caller waits for the graphics thread to reach its task queue) and the
// transaction's own work, run in place.
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"
#include "tests/support/obs_harness.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

namespace {

// The settings holder drops its reference on return; the caller owns the returned source through
// its SourceRef.
SourceRef makeColour(const std::string &name)
{
	DataRef settings(obs_data_create());
	obs_data_set_int(settings.get(), "color", 0xFF336699);
	obs_data_set_int(settings.get(), "width", 64);
	obs_data_set_int(settings.get(), "height", 64);
	return SourceRef(obs_source_create("color_source_v3", name.c_str(), settings.get(), nullptr));
}

void BM_ExchangeQueued(benchmark::State &state)
{
	SourceRef source = makeColour("queued");
	DataRef patch(obs_data_create());
	int64_t n = 0;
	for (auto _ : state) {
		// The counter fills the low 24 bits under a fixed FF alpha, giving 0xFF000001, then
		// 0xFF000002, so no patch repeats the colour before it.
		obs_data_set_int(patch.get(), "color", 0xFF000000 | (++n & 0xFFFFFF));
		DataRef snapshot(source_settings_exchange(source.get(), patch.get(), true));
		benchmark::DoNotOptimize(snapshot.get());
	}
}

void BM_ExchangeInPlace(benchmark::State &state)
{
	SourceRef source = makeColour("in-place");
	DataRef patch(obs_data_create());
	int64_t n = 0;
	for (auto _ : state) {
		obs_data_set_int(patch.get(), "color", 0xFF000000 | (++n & 0xFFFFFF));
		source_settings_txn txn;
		txn.source = source.get();
		txn.patch = patch.get();
		txn.want_snapshot = true;
		txn.with_defaults = true;
		source_settings_txn_run(txn);
		// The transaction holds the snapshot as a raw pointer, so it is released by hand on each
		// pass, inside the timed span.
		obs_data_release(txn.snapshot);
	}
}

void BM_SnapshotAllQueued(benchmark::State &state)
{
	// Keeps the references that the raw pointers in sources rely on; it must outlive the loop
	// below.
	std::vector<SourceRef> owned;
	std::vector<obs_source_t *> sources;
	for (int i = 0; i < state.range(0); ++i) {
		owned.push_back(makeColour("all-" + std::to_string(i)));
		sources.push_back(owned.back().get());
	}
	for (auto _ : state) {
		std::vector<obs_data_t *> snapshots = source_settings_snapshot_all(sources);
		for (obs_data_t *snapshot : snapshots)
			obs_data_release(snapshot);
	}
}

} // namespace

// At 60 fps a frame lasts about 16.7 ms, so 60 calls that each wait one frame take about a second.
BENCHMARK(BM_ExchangeQueued)->Unit(benchmark::kMillisecond)->Iterations(60);
// With no fixed count, the library picks the iterations itself.
BENCHMARK(BM_ExchangeInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotAllQueued)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv)
{
	testenv::Options options;
	options.fps = 60;
	if (!testenv::start(options)) {
		std::fprintf(stderr, "libobs did not start\n");
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// Each benchmark's sources are locals, already released when libobs stops here.
	testenv::stop();
	return 0;
}
