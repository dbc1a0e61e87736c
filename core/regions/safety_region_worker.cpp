/*
 * Keeps the three region textures of one filter in step with its settings and the frame size.
 * Parsing stores the entries and marks them dirty; the geometry update turns that mark or a new
 * size into a job for the raster thread, takes back a finished raster and uploads it. A generation
 * counter ties each raster to the request it answers, so outdated ones are dropped. The worker's
 * plain fields have no lock of their own, which is why parse and geometry calls must not overlap.
 */
#include "core/regions/safety_region_worker.h"

#include "core/host/module_log.h"
#include "core/regions/raster_fault.h"
#include "core/regions/raster_worker.h"
#include "core/regions/safety_region_raster.h"

#include <memory>
#include <mutex>
#include <utility>

namespace r417 {

struct safety_region_worker {
	const raster_texture_ops *ops = nullptr;

	// Parse and geometry only (serialised by the region state's mutex).
	QByteArray signature;
	region_entries entries;
	bool has_outline = false;
	bool invert = false;
	// Asks for a new raster even at an unchanged size, and is cleared once a job is posted. It
	// starts true so that the first wanted update posts.
	bool dirty = true;
	bool keep_original = false;
	// The keep_original value the current textures were rasterised with. The update compares it
	// with the parsed one, so textures of the other mode are not offered while their replacement
	// is pending.
	bool texture_keep_original = false;
	uint32_t texture_width = 0, texture_height = 0;
	// Size of the last posted job, not of the textures. 0 x 0 means nothing is requested, so the
	// next real frame size counts as a resize.
	uint32_t requested_width = 0, requested_height = 0;
	gs_texture_t *mask_texture = nullptr;
	gs_texture_t *background_texture = nullptr;
	gs_texture_t *grade_texture = nullptr;

	// The thread; started with the worker.
	raster_worker<safety_region_job, safety_region_raster_result> thread{
		safety_region_raster,
		"safety-region raster allocation failed; retaining last valid cache and retrying"};
};

namespace {

// Calls the destroy function directly, so it relies on running on the graphics thread. Nulling the
// pointers makes a second call harmless.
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
	// An injected fault looks like a failed creation, so upload() takes its ordinary failure path.
	if (raster_fault_take(raster_fault_site::safety_texture))
		return nullptr;
	return w->ops->create(width, height, format, data);
}

// Turns a matching raster into the three textures; the old ones stay when any fails.
void upload(safety_region_worker *w, const safety_region_raster_result &r)
{
	const uint32_t rw = r.raster_width, rh = r.raster_height;
	gs_texture_t *mask = createTexture(w, rw, rh, GS_RGBA32F, r.mask_plane.data());
	// Each texture is tried only after the one before it succeeded. A failure leaves the rest
	// null, and the loop below destroys just those that were made.
	gs_texture_t *background = mask ? createTexture(w, rw, rh, GS_R32F, r.background_plane.data()) : nullptr;
	gs_texture_t *grade = background ? createTexture(w, rw, rh, GS_R32F, r.grade_plane.data()) : nullptr;
	if (!mask || !background || !grade) {
		for (gs_texture_t *t : {mask, background, grade})
			if (t)
				w->ops->destroy(t);
		// Retried with a new raster no earlier than the retry delay from now.
		if (w->thread.failUpload(r.log_generation))
			r417_log_regions(LOG_WARNING,
					 "safety-region GPU texture allocation failed; retaining last valid cache");
		return;
	}
	destroyTextures(w);
	w->mask_texture = mask;
	w->background_texture = background;
	w->grade_texture = grade;
	// The frame size is recorded, not the raster size used to create the textures, because the
	// update compares it with the size of the draw.
	w->texture_width = r.frame_width;
	w->texture_height = r.frame_height;
	w->texture_keep_original = r.keep_original;
	w->thread.uploads.fetch_add(1);
}

} // namespace

safety_region_worker *safety_region_worker_start(const raster_texture_ops *ops)
{
	safety_region_worker *w = nullptr;
	// Both the allocation and the thread start may throw. If the allocation itself failed, w is
	// still null and the delete does nothing.
	try {
		w = new safety_region_worker;
		w->ops = ops ? ops : raster_texture_host_ops();
		w->thread.start();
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
	// The thread works on members of this object, so it has to be joined before the worker is
	// freed.
	w->thread.stopAndJoin();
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
		// A raster still running or waiting for the old entries now carries an outdated
		// generation, and the update will not upload it.
		w->thread.generation.fetch_add(1);
	}
}

// Example: the first wanted draw at 1920 x 1080 finds a requested size of 0 x 0, posts a job and
// returns state 2. Later draws return 2 until the matching raster has been uploaded, then 1.
safety_region_geometry safety_region_geometry_update(safety_region_worker *w, uint32_t width, uint32_t height,
						     bool wanted)
{
	safety_region_geometry out;
	if (!w)
		return out;
	if (wanted && w->has_outline && width && height) {
		uint64_t retry_of = 0;
		if (w->thread.takeDueRetry(&retry_of))
			w->dirty = true;
		const bool resized = width != w->requested_width || height != w->requested_height;
		if (w->dirty || resized) {
			auto job = std::make_unique<safety_region_job>();
			job->entries = w->entries;
			job->invert = w->invert;
			job->keep_original = w->keep_original;
			job->frame_width = width;
			job->frame_height = height;
			// fetch_add returns the old value, hence the + 1: with the counter at 4 the job gets
			// 5, and its raster is accepted only while the counter still reads 5.
			job->generation = w->thread.generation.fetch_add(1) + 1;
			// A retry at the same size logs under the generation takeDueRetry handed back, while a
			// resize counts as a new request with its own.
			job->log_generation = (retry_of && !resized) ? retry_of : job->generation;
			w->thread.post(std::move(job));
			w->requested_width = width;
			w->requested_height = height;
			w->dirty = false;
		}
		std::unique_ptr<safety_region_raster_result> result = w->thread.takeFinished();
		if (result && result->generation == w->thread.generation.load() && result->frame_width == width &&
		    result->frame_height == height)
			upload(w, *result);
		result.reset();

		// Tested apart from the upload: after a region edit at the same size and mode, the
		// previous textures still pass and bridge the wait for the new raster.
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
		raster_worker<safety_region_job, safety_region_raster_result> &t = w->thread;
		// The pending job and the finished result are shared with the thread, so they are dropped
		// under its mutex.
		std::lock_guard<std::mutex> lock(t.mutex);
		// Without this test, every draw with regions off would advance the generation. The bump
		// also invalidates a raster that is running right now and cannot be reset here.
		if (w->requested_width || w->requested_height || textures || t.pending_job || t.finished) {
			t.generation.fetch_add(1);
			t.pending_job.reset();
			t.finished.reset();
		}
		t.failed_generation = 0;
	}
	destroyTextures(w);
	w->texture_width = w->texture_height = 0;
	w->requested_width = w->requested_height = 0;
	// The textures are gone, so the next wanted draw must post a job even if the regions have not
	// changed.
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
	// Checked before the update runs, so an effect without the parameter posts no job and leaves
	// the worker's textures as they are.
	if (!effect || !gs_effect_get_param_by_name(effect, "region08_geometry"))
		return;
	safety_region_geometry_apply(effect, safety_region_geometry_update(w, width, height, wanted));
}

void safety_region_worker_hold(safety_region_worker *w, bool hold)
{
	if (w)
		w->thread.hold(hold);
}

safety_region_worker_stats safety_region_worker_get_stats(safety_region_worker *w)
{
	safety_region_worker_stats s;
	if (!w)
		return s;
	// The counters are read one after another, not as a single snapshot, so they may be slightly
	// out of step while the thread is running.
	s.jobs_posted = w->thread.jobs_posted.load();
	s.rasters_run = w->thread.rasters_run.load();
	s.rasters_failed = w->thread.rasters_failed.load();
	s.uploads = w->thread.uploads.load();
	return s;
}

} // namespace r417
