// Cost of one raster job of each worker thread (never run on the graphics
// thread): eight feathered safety regions on a 1920x1080 frame, and eight
// feathered pen shapes of a grading mask at its 1536-pixel cap; then, when a
// graphics device can be started, what the graphics thread spends turning one
// finished raster into its textures. Prints medians in milliseconds.
#include "bench/median_ms.h"
#include "bench/pen_blob.h"
#include "core/regions/grade_mask_raster.h"
#include "core/host/obs_holders.h"
#include "core/regions/raster_texture.h"
#include "core/regions/safety_region_raster.h"
#include "tests/support/obs_harness.h"

#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace r417;

namespace {

// One run count serves all four figures, and the summary line prints it beside them.
constexpr int kRuns = 15;

// A closed pen path of n Bezier nodes around (cx, cy), as JSON nodes.
std::string blob(double cx, double cy, double rx, double ry, int n)
{
	// The opening bracket makes the size 1, so the size test below leaves out the comma before the
	// first node only.
	std::string s = "[";
	for (const bench::BlobNode &b : bench::penBlob(cx, cy, rx, ry, n)) {
		char node[256];
		// With the fractions used here a node takes roughly 100 characters. Much longer numbers
		// would be cut at 256 and break the JSON.
		std::snprintf(node, sizeof(node),
			      "%s{\"x\":%.5f,\"y\":%.5f,\"in_x\":%.5f,\"in_y\":%.5f,\"out_x\":%.5f,\"out_y\":%.5f}",
			      s.size() > 1 ? "," : "", b.x, b.y, b.in_x, b.in_y, b.out_x, b.out_y);
		s += node;
	}
	return s + "]";
}

double medianMs(const std::function<void()> &run)
{
	return bench::medianMs(run, kRuns);
}

// Goes through settings and the parser, so the job holds entries as the parser delivers them.
safety_region_job safetyJob()
{
	DataRef s(obs_data_create());
	safety_region_defaults(s.get());
	// One buffer serves every key in turn, since obs_data keeps its own copy of a name.
	char key[kRegionKeySize];
	const auto set = [&](int i, const char *field, double v) {
		region_key(key, "mask", i, field);
		obs_data_set_double(s.get(), key, v);
	};
	for (int i = 0; i < 8; ++i) {
		// Region 5, for example, gets centre (0.65, 0.35), type 1, scope 3, shape 2 and feather
		// 0.04. Neighbours are 0.1 apart and 0.24 wide, so they overlap.
		const double cx = 0.15 + 0.1 * i, cy = 0.3 + 0.05 * (i % 4);
		set(i, "type", 1 + i % 5);
		set(i, "scope", 1 + i % 3);
		set(i, "shape", i % 2 ? 2 : 1);
		set(i, "x0", cx - 0.12);
		set(i, "y0", cy - 0.2);
		set(i, "x1", cx + 0.12);
		set(i, "y1", cy + 0.2);
		set(i, "feather", 0.03 + 0.01 * (i % 4));
		// The path is a string, so it can't go through set, which writes doubles.
		region_key(key, "mask", i, "path");
		obs_data_set_string(s.get(), key, blob(cx, cy, 0.12, 0.2, 24).c_str());
	}
	safety_region_parsed parsed = safety_region_parse(s.get());
	safety_region_job job;
	job.entries = parsed.entries;
	job.frame_width = 1920;
	job.frame_height = 1080;
	return job;
}

grade_mask_job maskJob()
{
	std::string shapes;
	for (int i = 0; i < 8; ++i) {
		char head[64];
		// Feathers run from 0.020 to 0.055 for the eighth shape.
		std::snprintf(head, sizeof(head), "%s{\"type\":2,\"feather\":%.3f,\"nodes\":", i ? "," : "",
			      0.02 + 0.005 * i);
		shapes += head + blob(0.15 + 0.1 * i, 0.35 + 0.04 * (i % 4), 0.1, 0.18, 24) + "}";
	}
	const std::string json = "{\"grade08_mask\":{\"enabled\":true,\"shapes\":[" + shapes + "]}}";
	DataRef s(obs_data_create_from_json(json.c_str()));
	grade_mask_job job;
	grade_mask_read_paths(s.get(), &job.paths, nullptr);
	job.target_width = 1920;
	job.target_height = 1080;
	return job;
}

} // namespace

int main(int argc, char **argv)
{
	// Qt picks its platform plugin while the application object is constructed, so the variable
	// has to be set before that.
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QGuiApplication app(argc, argv);

	const safety_region_job safety = safetyJob();
	const grade_mask_job mask = maskJob();
	// Shapes lost in parsing would make the raster look cheaper than it is, so the run fails
	// instead.
	if (mask.paths.size() != 8) {
		std::fprintf(stderr, "raster_bench: expected 8 pen shapes, got %zu\n", mask.paths.size());
		return 1;
	}
	uint32_t rw = 0, rh = 0;
	safety_region_raster_size(safety.frame_width, safety.frame_height, &rw, &rh);
	// The result is dropped inside the timed call, so releasing it counts too.
	const double safetyMs = medianMs([&] { safety_region_raster(safety); });
	// Used only for the sizes printed below; 0.055 equals the widest feather maskJob writes, so
	// change both together.
	const auto geometry = grade_mask_raster_geometry(1920, 1080, 1, 1, 0.055);
	const double maskMs = medianMs([&] { grade_mask_raster(mask); });
	std::printf("safety_raster_1080p_ms %.2f\n", safetyMs);
	std::printf("mask_raster_1536_ms %.2f\n", maskMs);
	std::printf("# median of %d runs; safety raster %ux%u, mask raster %ux%u (base %ux%u)\n", kRuns, rw, rh,
		    geometry.raster_width, geometry.raster_height, geometry.base_width, geometry.base_height);

	testenv::Options options;
	options.loadModule = false;
	options.hostFilters = false;
	// The raster figures are already printed, so a missing device still counts as success.
	if (!testenv::start(options)) {
		std::printf("# no graphics device: upload figures skipped\n");
		testenv::stop();
		return 0;
	}
	// Rastered once, outside the timed calls, so the figures below cover only texture work.
	const auto safetyResult = safety_region_raster(safety);
	const auto maskResult = grade_mask_raster(mask);
	const raster_texture_ops *ops = raster_texture_host_ops();
	// Held across both measurements: texture calls need the context, and taking it stays out of
	// the samples.
	obs_enter_graphics();
	const double safetyUpload = medianMs([&] {
		const auto &r = *safetyResult;
		// Four floats a pixel here and one in each of the other two, 24 bytes a pixel together.
		gs_texture_t *t[3] = {ops->create(r.raster_width, r.raster_height, GS_RGBA32F, r.mask_plane.data()),
				      ops->create(r.raster_width, r.raster_height, GS_R32F, r.background_plane.data()),
				      ops->create(r.raster_width, r.raster_height, GS_R32F, r.grade_plane.data())};
		// Submits the queued commands without waiting for the GPU to finish, so the figure is time
		// spent on this thread.
		gs_flush();
		for (gs_texture_t *texture : t)
			ops->destroy(texture);
	});
	const double maskUpload = medianMs([&] {
		const auto &r = *maskResult;
		gs_texture_t *t = ops->create(r.raster_width, r.raster_height, GS_R32F, r.plane.data());
		gs_flush();
		ops->destroy(t);
	});
	// Left before the stop, because libobs's own graphics thread needs the context to finish.
	obs_leave_graphics();
	testenv::stop();
	std::printf("safety_upload_1080p_ms %.2f\n", safetyUpload);
	std::printf("mask_upload_1536_ms %.2f\n", maskUpload);
	std::printf("# graphics thread, libobs-opengl: the three region textures / the mask texture of one raster\n");
	return 0;
}
