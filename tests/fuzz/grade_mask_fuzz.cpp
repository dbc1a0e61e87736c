// The grading-mask readers on any stored grade: the pen shapes of the raster
// (grade_mask_read_paths) and the analytic shapes of the composition
// (grade08_mask_read). Both stay within their limits and ranges, reading twice
// gives the same signature, and a small raster of what was read stays in 0..1.
#include "core/regions/grade_mask_raster.h"
#include "core/regions/grade_mask_shapes.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace r417;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;

	grade_mask_job job;
	QByteArray signature;
	grade_mask_read_paths(settings.get(), &job.paths, &signature);
	FUZZ_CHECK(job.paths.size() <= 8, "%zu pen shapes", job.paths.size());
	for (const grade_mask_path &p : job.paths) {
		FUZZ_CHECK(p.feather >= 0.0 && p.feather <= 1.0, "feather %g", p.feather);
		const QRectF box = p.path.boundingRect();
		FUZZ_CHECK(box.left() >= 0.0 && box.top() >= 0.0 && box.right() <= 1.0 && box.bottom() <= 1.0,
			   "path outside the mask's area");
	}
	QByteArray again;
	grade_mask_read_paths(settings.get(), nullptr, &again);
	FUZZ_CHECK(again == signature, "the signature changed between two reads");

	grade08_mask_arrays arrays;
	grade08_mask_read(settings.get(), &arrays);
	FUZZ_CHECK(arrays.count >= 0 && arrays.count <= kMaskShapeCount, "%d analytic shapes", int(arrays.count));
	FUZZ_CHECK(!arrays.has_raster, "the reader claims a raster");
	for (int i = 0; i < arrays.count; ++i) {
		const float type = arrays.meta[i][0], points = arrays.meta[i][1], feather = arrays.meta[i][2];
		FUZZ_CHECK(type == 0.f || type == 1.f || type == 2.f, "type %g", type);
		FUZZ_CHECK(points >= 2.f && points <= float(kMaskShapePoints), "%g points", points);
		FUZZ_CHECK(feather >= 0.f && feather <= 1.f, "feather %g", feather);
		for (int j = 0; j < int(points); ++j)
			for (int c = 0; c < 2; ++c)
				FUZZ_CHECK(arrays.points[i][j][c] >= 0.f && arrays.points[i][j][c] <= 1.f,
					   "point out of 0..1");
	}

	if (!job.paths.empty()) {
		job.generation = 1;
		job.target_width = 24;
		job.target_height = 16;
		const auto raster = grade_mask_raster(job);
		FUZZ_CHECK(raster, "an uncancelled raster gave nothing");
		for (float v : raster->plane)
			FUZZ_CHECK(v >= 0.f && v <= 1.f, "coverage %g", v);
	}
	return 0;
}
