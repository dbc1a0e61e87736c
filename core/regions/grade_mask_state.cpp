/*
 * Keeps one mask's raster texture in step with its paths and its target. A change of either raises
 * the worker's generation and posts a job; the thread rasterises it, and a later prepare takes the
 * result and uploads it. The texture is bound only while its generation, size and extents match
 * the draw, and until then the binding is pending. Failed rasters and uploads are posted again
 * from prepare, so they make progress only while draws go on.
 */
#include "core/regions/grade_mask_state.h"

#include "core/host/gs_scoped.h"
#include "core/host/module_log.h"
#include "core/regions/grade_mask_raster.h"
#include "core/regions/raster_fault.h"
#include "core/regions/raster_worker.h"

#include <cmath>
#include <memory>
#include <utility>

namespace r417 {

struct grade_mask_state {
	const raster_texture_ops *ops = nullptr;

	// Update and bind only (under the owner's lock).
	std::vector<grade_mask_path> paths;
	// Identifies the paths last accepted; an update that reads the same signature posts nothing.
	QByteArray signature;
	uint32_t target_width = 0, target_height = 0;
	float extent_x = 1.0f, extent_y = 1.0f;
	// The texture_ fields tell what this texture was made for. They lag behind the target fields
	// while a newer raster is under way.
	gs_texture_t *texture = nullptr;
	uint32_t texture_raster_width = 0, texture_raster_height = 0;
	uint32_t texture_target_width = 0, texture_target_height = 0;
	float texture_extent_x = 1.0f, texture_extent_y = 1.0f;
	double texture_margin = 0.0;
	uint64_t texture_generation = 0;

	// The thread; started by the first job.
	raster_worker<grade_mask_job, grade_mask_raster_result> worker{
		grade_mask_raster, "grading mask raster allocation failed; protecting the target and retrying"};
};

namespace {

bool sameTarget(const grade_mask_state *s, uint32_t width, uint32_t height, float ex, float ey)
{
	return s->target_width == width && s->target_height == height && s->extent_x == ex && s->extent_y == ey;
}

} // namespace

grade_mask_state *grade_mask_create(const raster_texture_ops *ops)
{
	try {
		auto *s = new grade_mask_state;
		s->ops = ops ? ops : raster_texture_host_ops();
		return s;
	} catch (...) {
		return nullptr;
	}
}

void grade_mask_destroy(grade_mask_state *s)
{
	if (!s)
		return;
	// After the join no thread uses the state. A raster in flight is told to cancel, but the call
	// waits until it returns.
	s->worker.stopAndJoin();
	raster_texture_release(s->ops, &s->texture, 1);
	delete s;
}

void grade_mask_post_job(grade_mask_state *s)
{
	// An update before the first prepare ends here, as the target is still 0 x 0; prepare posts
	// the job once it knows the size.
	if (!s || s->paths.empty() || !s->target_width || !s->target_height)
		return;
	s->worker.start();
	auto job = std::make_unique<grade_mask_job>();
	// The job owns a copy, so the thread never reads the state's paths, which an update may
	// replace meanwhile.
	job->paths = s->paths;
	job->generation = s->worker.generation.load();
	// A retry runs under the same generation and so the same log generation, which keeps a
	// repeated failure from being logged again.
	job->log_generation = job->generation;
	job->target_width = s->target_width;
	job->target_height = s->target_height;
	job->extent_x = s->extent_x;
	job->extent_y = s->extent_y;
	s->worker.post(std::move(job));
}

bool grade_mask_update(grade_mask_state *s, obs_data_t *settings)
{
	if (!s)
		return false;
	try {
		// Read into locals, so that a throw while reading leaves the previous paths and signature
		// as they were.
		std::vector<grade_mask_path> paths;
		QByteArray signature;
		grade_mask_read_paths(settings, &paths, &signature);
		if (signature != s->signature) {
			s->signature = signature;
			s->paths = std::move(paths);
			// Raised before the drop: the thread checks the generation under the mutex before it
			// stores a result, so no outdated one can turn up afterwards. The drop is needed on
			// its own because the post does nothing when the new paths are empty.
			s->worker.generation.fetch_add(1);
			s->worker.drop();
			grade_mask_post_job(s);
		}
	} catch (...) {
		r417_log_regions(LOG_WARNING, "grading mask could not be read; protecting the target");
	}
	return !s->paths.empty();
}

grade_mask_binding grade_mask_prepare(grade_mask_state *s, uint32_t width, uint32_t height, float extent_x,
				      float extent_y)
{
	grade_mask_binding b;
	// Here the binding is neither active nor pending, unlike the case of a raster that is still to
	// come.
	if (!s || s->paths.empty() || !width || !height || !std::isfinite(extent_x) || !std::isfinite(extent_y) ||
	    !(extent_x > 0.0f) || !(extent_y > 0.0f))
		return b;
	try {
		// Taking the retry clears the recorded failure, so one failure leads to one new post.
		if (s->worker.takeDueRetry())
			grade_mask_post_job(s);
		if (!sameTarget(s, width, height, extent_x, extent_y)) {
			s->target_width = width;
			s->target_height = height;
			s->extent_x = extent_x;
			s->extent_y = extent_y;
			// Going from 1920 x 1080 to 1280 x 720 moves generation 5 to 6, say: a raster of 5
			// still running is cancelled, and its texture no longer matches below.
			s->worker.generation.fetch_add(1);
			grade_mask_post_job(s);
		}
		std::unique_ptr<grade_mask_raster_result> result = s->worker.takeFinished();
		// Loaded after a possible change of target above, so a result for the old target is
		// discarded.
		const uint64_t generation = s->worker.generation.load();
		if (result && result->generation == generation) {
			gs_texture_t *texture = raster_fault_take(raster_fault_site::mask_texture)
							? nullptr
							: s->ops->create(result->raster_width, result->raster_height,
									 GS_R32F, result->plane.data());
			if (texture) {
				// The old texture is destroyed only once its replacement exists; after a failed
				// create it stays, but its older generation keeps it from being bound.
				if (s->texture)
					s->ops->destroy(s->texture);
				s->texture = texture;
				s->texture_target_width = result->target_width;
				s->texture_target_height = result->target_height;
				s->texture_extent_x = result->extent_x;
				s->texture_extent_y = result->extent_y;
				s->texture_raster_width = result->raster_width;
				s->texture_raster_height = result->raster_height;
				s->texture_margin = result->margin;
				s->texture_generation = result->generation;
				s->worker.uploads.fetch_add(1);
			} else if (s->worker.failUpload(generation)) {
				r417_log_regions(
					LOG_WARNING,
					"grading mask GPU texture allocation failed; protecting the target and retrying");
			}
		}
		result.reset();
		if (s->texture && s->texture_generation == generation && s->texture_target_width == width &&
		    s->texture_target_height == height && s->texture_extent_x == extent_x &&
		    s->texture_extent_y == extent_y) {
			// The rectangle is origin and size: a margin of 0.25 gives (-0.25, -0.25, 1.5, 1.5),
			// so the texture spans -0.25 to 1.25 on both axes.
			const float m = float(s->texture_margin);
			b.active = true;
			b.texture = s->texture;
			b.uv_rect[0] = -m;
			b.uv_rect[1] = -m;
			b.uv_rect[2] = 1.0f + 2.0f * m;
			b.uv_rect[3] = 1.0f + 2.0f * m;
		} else {
			b.pending = true;
		}
	} catch (...) {
		// A throw, such as from starting the thread, discards what was filled in so far.
		b = grade_mask_binding{};
		b.pending = true;
	}
	return b;
}

void grade_mask_apply(gs_effect_t *effect, const grade_mask_binding &b)
{
	if (!effect)
		return;
	gfx::setVec4(effect, "mask_curve_uv_rect", b.uv_rect[0], b.uv_rect[1], b.uv_rect[2], b.uv_rect[3]);
	gfx::setTexture(effect, "mask_curve_texture", b.active ? b.texture : nullptr);
	gfx::setBool(effect, "mask_curve_active", b.active);
	gfx::setBool(effect, "mask_curve_pending", b.pending);
}

void grade_mask_bind(grade_mask_state *s, gs_effect_t *effect, uint32_t width, uint32_t height, float extent_x,
		     float extent_y)
{
	grade_mask_apply(effect, grade_mask_prepare(s, width, height, extent_x, extent_y));
}

void grade_mask_hold_worker(grade_mask_state *s, bool hold)
{
	if (!s)
		return;
	s->worker.hold(hold);
}

grade_mask_stats grade_mask_get_stats(grade_mask_state *s)
{
	grade_mask_stats st;
	if (!s)
		return st;
	// The thread may advance its counters between these loads, so the values need not belong to
	// one moment.
	st.jobs_posted = s->worker.jobs_posted.load();
	st.rasters_run = s->worker.rasters_run.load();
	st.rasters_failed = s->worker.rasters_failed.load();
	st.uploads = s->worker.uploads.load();
	st.thread_started = s->worker.started();
	return st;
}

} // namespace r417
