#include "core/regions/grade_mask_state.h"

#include "core/regions/grade_mask_raster.h"
#include "core/regions/raster_fault.h"
#include "core/regions/raster_retry.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace r417 {

struct grade_mask_state {
	const raster_texture_ops *ops = nullptr;

	// Update and bind only (under the owner's lock).
	std::vector<grade_mask_path> paths;
	QByteArray signature;
	uint32_t target_width = 0, target_height = 0;
	float extent_x = 1.0f, extent_y = 1.0f;
	gs_texture_t *texture = nullptr;
	uint32_t texture_raster_width = 0, texture_raster_height = 0;
	uint32_t texture_target_width = 0, texture_target_height = 0;
	float texture_extent_x = 1.0f, texture_extent_y = 1.0f;
	double texture_margin = 0.0;
	uint64_t texture_generation = 0;

	std::atomic<uint64_t> generation{1};
	std::atomic<bool> stop{false};
	std::mutex mutex;
	std::condition_variable wake;
	std::unique_ptr<grade_mask_job> pending_job;
	std::unique_ptr<grade_mask_raster_result> finished;
	bool held = false; // grade_mask_hold_worker
	std::thread thread;
	uint64_t failed_generation = 0;
	uint64_t logged_generation = 0;         // raster failures
	uint64_t texture_logged_generation = 0; // texture failures
	int64_t retry_at = 0;

	std::atomic<uint64_t> jobs_posted{0}, rasters_run{0}, rasters_failed{0}, uploads{0};
};

namespace {

void workerMain(grade_mask_state *s)
{
	for (;;) {
		std::unique_ptr<grade_mask_job> job;
		{
			std::unique_lock<std::mutex> lock(s->mutex);
			s->wake.wait(lock, [s] { return s->stop.load() || (s->pending_job != nullptr && !s->held); });
			if (s->stop.load())
				return;
			job = std::move(s->pending_job);
		}
		s->rasters_run.fetch_add(1);
		std::unique_ptr<grade_mask_raster_result> result;
		try {
			raster_cancel cancel;
			cancel.generation = &s->generation;
			cancel.stop = &s->stop;
			cancel.job_generation = job->generation;
			result = grade_mask_raster(*job, cancel);
		} catch (...) {
			s->rasters_failed.fetch_add(1);
			bool log = false;
			{
				std::lock_guard<std::mutex> lock(s->mutex);
				if (s->generation.load() == job->generation) {
					s->failed_generation = job->generation;
					s->retry_at = steadyNowNs() + kRasterRetryDelayNs;
					if (s->logged_generation != job->generation) {
						s->logged_generation = job->generation;
						log = true;
					}
				}
			}
			if (log)
				blog(LOG_WARNING, "[Orvane] grading mask raster allocation failed; protecting the target "
						  "and retrying");
		}
		if (result && !s->stop.load() && result->generation == s->generation.load()) {
			std::lock_guard<std::mutex> lock(s->mutex);
			if (result->generation == s->generation.load())
				s->finished = std::move(result);
		}
	}
}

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
	{
		std::lock_guard<std::mutex> lock(s->mutex);
		s->stop.store(true);
		s->generation.fetch_add(1);
	}
	s->wake.notify_all();
	if (s->thread.joinable())
		s->thread.join();
	raster_texture_release(s->ops, &s->texture, 1);
	delete s;
}

void grade_mask_post_job(grade_mask_state *s)
{
	if (!s || s->paths.empty() || !s->target_width || !s->target_height)
		return;
	if (!s->thread.joinable())
		s->thread = std::thread(workerMain, s);
	auto job = std::make_unique<grade_mask_job>();
	job->paths = s->paths;
	job->generation = s->generation.load();
	job->target_width = s->target_width;
	job->target_height = s->target_height;
	job->extent_x = s->extent_x;
	job->extent_y = s->extent_y;
	{
		std::lock_guard<std::mutex> lock(s->mutex);
		s->pending_job = std::move(job);
		s->finished.reset();
		s->failed_generation = 0;
	}
	s->jobs_posted.fetch_add(1);
	s->wake.notify_all();
}

bool grade_mask_update(grade_mask_state *s, obs_data_t *settings)
{
	if (!s)
		return false;
	try {
		std::vector<grade_mask_path> paths;
		QByteArray signature;
		grade_mask_read_paths(settings, &paths, &signature);
		if (signature != s->signature) {
			s->signature = signature;
			s->paths = std::move(paths);
			s->generation.fetch_add(1);
			{
				std::lock_guard<std::mutex> lock(s->mutex);
				s->pending_job.reset();
				s->finished.reset();
				s->failed_generation = 0;
			}
			grade_mask_post_job(s);
		}
	} catch (...) {
		blog(LOG_WARNING, "[Orvane] grading mask could not be read; protecting the target");
	}
	return !s->paths.empty();
}

grade_mask_binding grade_mask_prepare(grade_mask_state *s, uint32_t width, uint32_t height, float extent_x,
				      float extent_y)
{
	grade_mask_binding b;
	if (!s || s->paths.empty() || !width || !height || !std::isfinite(extent_x) || !std::isfinite(extent_y) ||
	    !(extent_x > 0.0f) || !(extent_y > 0.0f))
		return b;
	try {
		bool retry = false;
		{
			std::lock_guard<std::mutex> lock(s->mutex);
			if (s->failed_generation && s->failed_generation == s->generation.load() &&
			    steadyNowNs() >= s->retry_at) {
				s->failed_generation = 0;
				retry = true;
			}
		}
		if (retry)
			grade_mask_post_job(s);
		if (!sameTarget(s, width, height, extent_x, extent_y)) {
			s->target_width = width;
			s->target_height = height;
			s->extent_x = extent_x;
			s->extent_y = extent_y;
			s->generation.fetch_add(1);
			grade_mask_post_job(s);
		}
		std::unique_ptr<grade_mask_raster_result> result;
		{
			std::lock_guard<std::mutex> lock(s->mutex);
			result = std::move(s->finished);
		}
		const uint64_t generation = s->generation.load();
		if (result && result->generation == generation) {
			gs_texture_t *texture =
				raster_fault_take(raster_fault_site::mask_texture)
					? nullptr
					: s->ops->create(result->raster_width, result->raster_height, GS_R32F,
							 result->plane.data());
			if (texture) {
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
				s->uploads.fetch_add(1);
			} else {
				bool log = false;
				{
					std::lock_guard<std::mutex> lock(s->mutex);
					s->failed_generation = generation;
					s->retry_at = steadyNowNs() + kRasterRetryDelayNs;
					if (s->texture_logged_generation != generation) {
						s->texture_logged_generation = generation;
						log = true;
					}
				}
				if (log)
					blog(LOG_WARNING, "[Orvane] grading mask GPU texture allocation failed; protecting "
							  "the target and retrying");
			}
		}
		result.reset();
		if (s->texture && s->texture_generation == generation && s->texture_target_width == width &&
		    s->texture_target_height == height && s->texture_extent_x == extent_x &&
		    s->texture_extent_y == extent_y) {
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
		b = grade_mask_binding{};
		b.pending = true;
	}
	return b;
}

void grade_mask_apply(gs_effect_t *effect, const grade_mask_binding &b)
{
	if (!effect)
		return;
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, "mask_curve_uv_rect")) {
		vec4 rect;
		vec4_set(&rect, b.uv_rect[0], b.uv_rect[1], b.uv_rect[2], b.uv_rect[3]);
		gs_effect_set_vec4(p, &rect);
	}
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, "mask_curve_texture"))
		gs_effect_set_texture(p, b.active ? b.texture : nullptr);
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, "mask_curve_active"))
		gs_effect_set_bool(p, b.active);
	if (gs_eparam_t *p = gs_effect_get_param_by_name(effect, "mask_curve_pending"))
		gs_effect_set_bool(p, b.pending);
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
	{
		std::lock_guard<std::mutex> lock(s->mutex);
		s->held = hold;
	}
	s->wake.notify_all();
}

grade_mask_stats grade_mask_get_stats(grade_mask_state *s)
{
	grade_mask_stats st;
	if (!s)
		return st;
	st.jobs_posted = s->jobs_posted.load();
	st.rasters_run = s->rasters_run.load();
	st.rasters_failed = s->rasters_failed.load();
	st.uploads = s->uploads.load();
	st.thread_started = s->thread.joinable();
	return st;
}

} // namespace r417
