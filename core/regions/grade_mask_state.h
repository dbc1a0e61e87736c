// The raster of one grading mask's pen shapes: parsed on update, rasterised on
// the mask's own thread, uploaded and bound on the graphics thread. Update and
// bind touch the paths, target and texture and must be serialised by the owner
// (the composition's lock); the state's own mutex guards only the exchange with
// its thread.
#pragma once

#include "core/regions/raster_texture.h"

#include <obs.h>

#include <cstdint>

namespace r417 {

struct grade_mask_state;

// What one masked draw gets: "mask_curve_active", "mask_curve_pending",
// "mask_curve_uv_rect" and "mask_curve_texture" (R32F, owned by the state, valid
// until its next bind).
struct grade_mask_binding {
	bool active = false;
	bool pending = false;
	float uv_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	gs_texture_t *texture = nullptr;
};

struct grade_mask_stats {
	uint64_t jobs_posted = 0;
	uint64_t rasters_run = 0;
	uint64_t rasters_failed = 0;
	uint64_t uploads = 0;
	bool thread_started = false;
};

// A state without paths, texture or thread; null when it cannot be allocated.
// `ops` (kept) defaults to the host's texture functions.
grade_mask_state *grade_mask_create(const raster_texture_ops *ops = nullptr);
// Stops and joins the thread (if one was started), releases the texture inside
// the graphics context and frees the state. Null does nothing.
void grade_mask_destroy(grade_mask_state *state);
// Reads "grade08_mask" of the settings; posts a raster when the accepted shapes
// changed. True when the state holds at least one pen shape.
bool grade_mask_update(grade_mask_state *state, obs_data_t *settings);
// Posts a raster of the current paths for the current target (none without
// paths or target). Throws std::system_error when the thread cannot start.
void grade_mask_post_job(grade_mask_state *state);

// Graphics thread, once per masked draw: width and height of the frame, extents
// the share of the frame that the mask's coordinates span. Never waits.
grade_mask_binding grade_mask_prepare(grade_mask_state *state, uint32_t width, uint32_t height, float extent_x,
				      float extent_y);
// Sets the four parameters, each if the effect has it.
void grade_mask_apply(gs_effect_t *effect, const grade_mask_binding &binding);
// prepare + apply.
void grade_mask_bind(grade_mask_state *state, gs_effect_t *effect, uint32_t width, uint32_t height, float extent_x,
		     float extent_y);

// While held, the thread starts no raster: a job posted meanwhile waits until
// the hold is lifted (a raster already running finishes). Lets a caller see a
// post before its result.
void grade_mask_hold_worker(grade_mask_state *state, bool hold);

// Counters of the state; call it where update and bind are called.
grade_mask_stats grade_mask_get_stats(grade_mask_state *state);

} // namespace r417
