// The safety-region and key-region state of one matting filter: the record built
// on update and its hand-over to the matting effect before every stage draw.
#pragma once

#include "core/regions/raster_texture.h"
#include "core/regions/safety_region_settings.h"
#include "core/regions/safety_region_worker.h"

#include <obs.h>

#include <cstddef>
#include <cstdint>

namespace r417 {

struct safety_region_state;

// Everything one stage draw sets from the regions, as plain values.
struct safety_region_frame {
	safety_region_params params;     // "region13_keep_original", "region08_invert", "gkey09_*" and the blocks
	bool regions_on = false;         // "region08_enabled": regions on and the frame matches their saved size
	safety_region_geometry geometry; // "region08_geometry" and its three textures
};

// Sets one raw block parameter (a float4 array) of an effect by name; does nothing
// when the effect has no such parameter. Hosts whose effects cannot hold array
// parameters hand in their own binder.
using effect_block_setter = void (*)(gs_effect_t *effect, const char *name, const void *data, size_t size);
// gs_effect_set_val on the parameter of that name, if any.
void effect_set_block(gs_effect_t *effect, const char *name, const void *data, size_t size);

// The filter's create: the state with its raster worker, or null.
safety_region_state *safety_region_create(const raster_texture_ops *ops = nullptr);
// The filter's destroy: stops the worker (joining its thread, releasing its
// textures inside the graphics context). Null does nothing.
void safety_region_destroy(safety_region_state *state);
// The filter's update: rebuilds the record and re-parses the regions.
void safety_region_update(safety_region_state *state, obs_data_t *settings);

// Graphics thread, before each stage draw, with the filter's input size. Never
// waits for a raster. `geometry_param`: the effect has "region08_geometry"
// (without it no raster is requested). False for a null state.
bool safety_region_prepare(safety_region_state *state, uint32_t width, uint32_t height, bool geometry_param,
			   safety_region_frame *frame);
// Sets the frame's values on the effect, each only where the effect has the
// parameter; the region blocks only when it has "region08_enabled".
void safety_region_apply(gs_effect_t *effect, const safety_region_frame &frame,
			 effect_block_setter set_block = effect_set_block);
// prepare + apply: what the stage-parameter step calls. Null state or effect does nothing.
void safety_region_bind(safety_region_state *state, gs_effect_t *effect, uint32_t width, uint32_t height,
			effect_block_setter set_block = effect_set_block);

// The current record (a copy).
safety_region_params safety_region_current(safety_region_state *state);
safety_region_worker *safety_region_state_worker(safety_region_state *state);

} // namespace r417
