// The safety-region raster worker of one matting filter: parses the regions on
// update, rasterises them on its own thread and, on the graphics thread, keeps
// the three geometry textures of the last valid raster.
#pragma once

#include "core/regions/raster_texture.h"

#include <obs.h>

#include <cstdint>

namespace r417 {

struct safety_region_worker;

// What one stage draw gets: "region08_geometry" (0 no raster wanted, 1 the three
// textures are valid for this frame, 2 wanted but none fits yet) and, with 1, the
// textures (owned by the worker, valid until its next geometry call).
struct safety_region_geometry {
	int state = 0;
	gs_texture_t *mask = nullptr;       // RGBA32F, "region08_geometry_mask"
	gs_texture_t *background = nullptr; // R32F, "region08_geometry_background"
	gs_texture_t *grade = nullptr;      // R32F, "region08_geometry_grade"
};

struct safety_region_worker_stats {
	uint64_t jobs_posted = 0;    // jobs handed to the thread
	uint64_t rasters_run = 0;    // jobs the thread rasterised (finished, failed or cancelled)
	uint64_t rasters_failed = 0; // rasters that threw
	uint64_t uploads = 0;        // rasters turned into textures
};

// Starts the worker and its thread; null when either cannot be made. `ops` (kept,
// not copied) defaults to the host's texture functions.
safety_region_worker *safety_region_worker_start(const raster_texture_ops *ops = nullptr);
// Stops and joins the thread, releases the textures inside the graphics context
// and frees the worker. Null does nothing.
void safety_region_worker_stop(safety_region_worker *worker);

// Parses the regions of the settings; a changed signature requests a new raster.
// Callers serialise this with the geometry calls (the region state's mutex).
void safety_region_parse_path(safety_region_worker *worker, obs_data_t *settings);

// Graphics thread, before a stage draw: posts a job when the regions or the frame
// size changed, uploads a finished raster and says what the effect may use.
// `wanted`: regions are on and the frame matches their saved size.
safety_region_geometry safety_region_geometry_update(safety_region_worker *worker, uint32_t width, uint32_t height,
						     bool wanted);
// Sets "region08_geometry" and the three textures (null unless the state is 1),
// each if the effect has it; nothing without "region08_geometry".
void safety_region_geometry_apply(gs_effect_t *effect, const safety_region_geometry &geometry);
// The update, bound to the matting effect: "region08_geometry" and the three textures
// (each if the effect has it). An effect without "region08_geometry" is left alone.
void safety_region_geometry_bind(safety_region_worker *worker, gs_effect_t *effect, uint32_t width, uint32_t height,
				 bool wanted);

safety_region_worker_stats safety_region_worker_get_stats(safety_region_worker *worker);
// While held, the thread starts no raster: a job posted meanwhile waits until
// the hold is lifted (a raster already running finishes). Null does nothing.
void safety_region_worker_hold(safety_region_worker *worker, bool hold);

} // namespace r417
