#include "core/regions/safety_region_worker.h"

#include "core/host/module_log.h"
#include "core/regions/raster_fault.h"
#include "core/regions/raster_retry.h"
#include "core/regions/safety_region_raster.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace r417 {

struct safety_region_worker {
	const raster_texture_ops *ops = nullptr;

	// Parse and geometry only (serialised by the region state's mutex).
	QByteArray signature;
	region_entries entries;
	bool has_outline = false;
	bool invert = false;
	bool dirty = true;
	bool keep_original = false;
	bool texture_keep_original = false;
	uint32_t texture_width = 0, texture_height = 0;
	uint32_t requested_width = 0, requested_height = 0;
	gs_texture_t *mask_texture = nullptr;
	gs_texture_t *background_texture = nullptr;
	gs_texture_t *grade_texture = nullptr;

	// The exchange with the thread.
	std::mutex mutex;
	std::condition_variable wake;
	std::unique_ptr<safety_region_job> pending_job;
	std::unique_ptr<safety_region_raster_result> finished;
	uint64_t failed_generation = 0;
	uint64_t failed_log_generation = 0; // the request the failed job belonged to
	uint64_t logged_generation = 0;     // raster failures
	uint64_t texture_logged_generation = 0;
	int64_t retry_at = 0;
	std::atomic<uint64_t> generation{1};
	std::atomic<bool> stop{false};
	std::thread thread;

	std::atomic<uint64_t> jobs_posted{0}, rasters_run{0}, rasters_failed{0}, uploads{0};
};

namespace {

void workerMain(safety_region_worker *w)
{
	for (;;) {
		std::unique_ptr<safety_region_job> job;
		{
			std::unique_lock<std::mutex> lock(w->mutex);
			w->wake.wait(lock, [w] { return w->stop.load() || w->pending_job != nullptr; });
			if (w->stop.load())
				return;
			job = std::move(w->pending_job);
		}
		w->rasters_run.fetch_add(1);
		std::unique_ptr<safety_region_raster_result> result;
		try {
			raster_cancel cancel;
			cancel.generation = &w->generation;
			cancel.stop = &w->stop;
			cancel.job_generation = job->generation;
			result = safety_region_raster(*job, cancel);
		} catch (...) {
			w->rasters_failed.fetch_add(1);
			bool log = false;
			{
				std::lock_guard<std::mutex> lock(w->mutex);
				if (w->generation.load() == job->generation) {
					w->failed_generation = job->generation;
					w->failed_log_generation = job->log_generation;
					w->retry_at = steadyNowNs() + kRasterRetryDelayNs;
					if (w->logged_generation != job->log_generation) {
						w->logged_generation = job->log_generation;
						log = true;
					}
				}
			}
			if (log)
				r417_log_regions(LOG_WARNING, "safety-region raster allocation failed; retaining last valid "
						  "cache and retrying");
		}
		if (result && !w->stop.load() && w->generation.load() == job->generation) {
			std::lock_guard<std::mutex> lock(w->mutex);
			if (w->generation.load() == job->generation)
				w->finished = std::move(result);
		}
	}
}

void destroyTextures(safety_region_worker *w)
{
	gs_texture_t *textures[3] = {w->mask_texture, w->background_texture, w->grade_texture};
	for (gs_texture_t *t : textures)
		if (t)
			w->ops->destroy(t);
	w->mask_texture = w->background_texture = w->grade_texture = nullptr;
}

gs_texture_t *createTexture(safety_region_worker *w, uint32_t width, uint32_t height, gs_color_format format,
			    const float *data)
{
	if (raster_fault_take(raster_fault_site::safety_texture))
		return nullptr;
	return w->ops->create(width, height, format, data);
}

// Turns a matching raster into the three textures; the old ones stay when any fails.
void upload(safety_region_worker *w, const safety_region_raster_result &r)
{
	const uint32_t rw = r.raster_width, rh = r.raster_height;
	gs_texture_t *mask = createTexture(w, rw, rh, GS_RGBA32F, r.mask_plane.data());
	gs_texture_t *background = mask ? createTexture(w, rw, rh, GS_R32F, r.background_plane.data()) : nullptr;
	gs_texture_t *grade = background ? createTexture(w, rw, rh, GS_R32F, r.grade_plane.data()) : nullptr;
	if (!mask || !background || !grade) {
		for (gs_texture_t *t : {mask, background, grade})
			if (t)
				w->ops->destroy(t);
		bool log = false;
		{
			std::lock_guard<std::mutex> lock(w->mutex);
			// Retried with a new raster no earlier than 0.5 s from now.
			w->failed_generation = w->generation.load();
			w->failed_log_generation = r.log_generation;
			w->retry_at = steadyNowNs() + kRasterRetryDelayNs;
			if (w->texture_logged_generation != r.log_generation) {
				w->texture_logged_generation = r.log_generation;
				log = true;
			}
		}
		if (log)
			r417_log_regions(LOG_WARNING, "safety-region GPU texture allocation failed; retaining last valid cache");
		return;
	}
	destroyTextures(w);
	w->mask_texture = mask;
	w->background_texture = background;
	w->grade_texture = grade;
	w->texture_width = r.frame_width;
	w->texture_height = r.frame_height;
	w->texture_keep_original = r.keep_original;
	w->uploads.fetch_add(1);
}

} // namespace

safety_region_worker *safety_region_worker_start(const raster_texture_ops *ops)
{
	safety_region_worker *w = nullptr;
	try {
		w = new safety_region_worker;
		w->ops = ops ? ops : raster_texture_host_ops();
		w->thread = std::thread(workerMain, w);
		return w;
	} catch (...) {
		delete w;
		return nullptr;
	}
}

void safety_region_worker_stop(safety_region_worker *w)
{
	if (!w)
		return;
	{
		std::lock_guard<std::mutex> lock(w->mutex);
		w->stop.store(true);
		w->generation.fetch_add(1);
	}
	w->wake.notify_all();
	if (w->thread.joinable())
		w->thread.join();
	gs_texture_t *textures[3] = {w->mask_texture, w->background_texture, w->grade_texture};
	raster_texture_release(w->ops, textures, 3);
	w->mask_texture = w->background_texture = w->grade_texture = nullptr;
	delete w;
}

void safety_region_parse_path(safety_region_worker *w, obs_data_t *settings)
{
	if (!w)
		return;
	safety_region_parsed parsed = safety_region_parse(settings);
	w->entries = std::move(parsed.entries);
	w->has_outline = parsed.has_outline;
	w->invert = parsed.invert;
	w->keep_original = parsed.keep_original;
	if (parsed.signature != w->signature) {
		w->signature = parsed.signature;
		w->dirty = true;
		w->generation.fetch_add(1);
	}
}

safety_region_geometry safety_region_geometry_update(safety_region_worker *w, uint32_t width, uint32_t height,
						     bool wanted)
{
	safety_region_geometry out;
	if (!w)
		return out;
	if (wanted && w->has_outline && width && height) {
		uint64_t retry_of = 0;
		{
			std::lock_guard<std::mutex> lock(w->mutex);
			if (w->failed_generation && w->failed_generation == w->generation.load() &&
			    steadyNowNs() >= w->retry_at) {
				w->failed_generation = 0;
				retry_of = w->failed_log_generation;
				w->dirty = true;
			}
		}
		const bool resized = width != w->requested_width || height != w->requested_height;
		if (w->dirty || resized) {
			auto job = std::make_unique<safety_region_job>();
			job->entries = w->entries;
			job->invert = w->invert;
			job->keep_original = w->keep_original;
			job->frame_width = width;
			job->frame_height = height;
			job->generation = w->generation.fetch_add(1) + 1;
			job->log_generation = (retry_of && !resized) ? retry_of : job->generation;
			{
				std::lock_guard<std::mutex> lock(w->mutex);
				w->pending_job = std::move(job);
				w->finished.reset();
				w->failed_generation = 0;
			}
			w->requested_width = width;
			w->requested_height = height;
			w->dirty = false;
			w->jobs_posted.fetch_add(1);
			w->wake.notify_all();
		}
		std::unique_ptr<safety_region_raster_result> result;
		{
			std::lock_guard<std::mutex> lock(w->mutex);
			result = std::move(w->finished);
		}
		if (result && result->generation == w->generation.load() && result->frame_width == width &&
		    result->frame_height == height)
			upload(w, *result);
		result.reset();

		if (w->mask_texture && w->background_texture && w->grade_texture && w->texture_width == width &&
		    w->texture_height == height && w->texture_keep_original == w->keep_original) {
			out.state = 1;
			out.mask = w->mask_texture;
			out.background = w->background_texture;
			out.grade = w->grade_texture;
		} else {
			out.state = 2;
		}
		return out;
	}

	const bool textures = w->mask_texture || w->background_texture || w->grade_texture;
	{
		std::lock_guard<std::mutex> lock(w->mutex);
		if (w->requested_width || w->requested_height || textures || w->pending_job || w->finished) {
			w->generation.fetch_add(1);
			w->pending_job.reset();
			w->finished.reset();
		}
		w->failed_generation = 0;
	}
	destroyTextures(w);
	w->texture_width = w->texture_height = 0;
	w->requested_width = w->requested_height = 0;
	w->dirty = true;
	return out;
}

void safety_region_geometry_apply(gs_effect_t *effect, const safety_region_geometry &geometry)
{
	gs_eparam_t *state = effect ? gs_effect_get_param_by_name(effect, "region08_geometry") : nullptr;
	if (!state)
		return;
	gs_effect_set_int(state, geometry.state);
	// Without valid geometry the texture parameters are cleared rather than left
	// holding textures that may since have been destroyed.
	const bool valid = geometry.state == 1;
	const std::pair<const char *, gs_texture_t *> textures[] = {
		{"region08_geometry_mask", valid ? geometry.mask : nullptr},
		{"region08_geometry_background", valid ? geometry.background : nullptr},
		{"region08_geometry_grade", valid ? geometry.grade : nullptr},
	};
	for (const auto &t : textures)
		if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, t.first))
			gs_effect_set_texture(param, t.second);
}

void safety_region_geometry_bind(safety_region_worker *w, gs_effect_t *effect, uint32_t width, uint32_t height,
				 bool wanted)
{
	if (!effect || !gs_effect_get_param_by_name(effect, "region08_geometry"))
		return;
	safety_region_geometry_apply(effect, safety_region_geometry_update(w, width, height, wanted));
}

safety_region_worker_stats safety_region_worker_get_stats(safety_region_worker *w)
{
	safety_region_worker_stats s;
	if (!w)
		return s;
	s.jobs_posted = w->jobs_posted.load();
	s.rasters_run = w->rasters_run.load();
	s.rasters_failed = w->rasters_failed.load();
	s.uploads = w->uploads.load();
	return s;
}

} // namespace r417
