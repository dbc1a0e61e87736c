/*
 * Holds the current region record and the raster worker, and brings both to the effect. An update
 * stores a new record and passes the settings to the worker; a draw goes through
 * safety_region_bind, which takes a copy in prepare and sets the effect's parameters from it in
 * apply. The mutex covers the record and the worker calls made by update and prepare, while apply
 * works on the copy without the lock.
 */
#include "core/regions/safety_region_state.h"

#include "core/host/module_log.h"

#include <cstring>
#include <mutex>
#include <new>

namespace r417 {

// The worker pointer is set once during creation and stays the same until destruction, so it is
// read without the mutex.
struct safety_region_state {
	std::mutex mutex;
	safety_region_params params;
	safety_region_worker *worker = nullptr;
};

// A null effect or a parameter the effect does not have is skipped silently.
void effect_set_block(gs_effect_t *effect, const char *name, const void *data, size_t size)
{
	if (gs_eparam_t *param = effect ? gs_effect_get_param_by_name(effect, name) : nullptr)
		gs_effect_set_val(param, data, size);
}

safety_region_state *safety_region_create(const raster_texture_ops *ops)
{
	safety_region_state *state = new (std::nothrow) safety_region_state;
	if (!state)
		return nullptr;
	// The zeroed record keeps the regions off until the first update.
	std::memset(&state->params, 0, sizeof(state->params));
	state->worker = safety_region_worker_start(ops);
	if (!state->worker) {
		delete state;
		return nullptr;
	}
	return state;
}

// The worker is stopped before the state is freed. No other call may still be using the state,
// because its mutex goes with it.
void safety_region_destroy(safety_region_state *state)
{
	if (!state)
		return;
	safety_region_worker_stop(state->worker);
	delete state;
}

void safety_region_update(safety_region_state *state, obs_data_t *settings)
{
	if (!state)
		return;
	try {
		// Read before locking, so a draw does not wait for the settings to be read. The lock then
		// spans both the record and the path parse, so prepare cannot run between them.
		const safety_region_params params = safety_region_read_params(settings);
		std::lock_guard<std::mutex> lock(state->mutex);
		state->params = params;
		safety_region_parse_path(state->worker, settings);
	} catch (...) {
		// Qt's allocations inside the parse are the only ones that can throw; the
		// previous regions stay.
		r417_log_regions(LOG_WARNING, "safety regions could not be read; keeping the previous regions");
	}
}

bool safety_region_prepare(safety_region_state *state, uint32_t width, uint32_t height, bool geometry_param,
			   safety_region_frame *frame)
{
	if (!state || !frame)
		return false;
	std::lock_guard<std::mutex> lock(state->mutex);
	frame->params = state->params;
	const bool geometry_ok =
		region_frame_matches(frame->params.saved_width, frame->params.saved_height, width, height);
	// A changed aspect ratio switches the regions off for this frame only; the stored record is
	// untouched, and they return when the ratio matches again.
	frame->regions_on = frame->params.enabled && geometry_ok;
	// An effect without the geometry parameter gets an empty geometry, and the worker is not asked
	// for one.
	frame->geometry = geometry_param
				  ? safety_region_geometry_update(state->worker, width, height, frame->regions_on)
				  : safety_region_geometry{};
	return true;
}

void safety_region_apply(gs_effect_t *effect, const safety_region_frame &frame, effect_block_setter set_block)
{
	if (!effect)
		return;
	if (!set_block)
		set_block = effect_set_block;
	const safety_region_params &p = frame.params;
	const auto setInt = [effect](const char *name, int value) {
		if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, name))
			gs_effect_set_int(param, value);
	};
	safety_region_geometry_apply(effect, frame.geometry);
	setInt("region13_keep_original", p.keep_original ? 1 : 0);
	setInt("region08_invert", p.invert ? 1 : 0);
	setInt("gkey09_count", p.key_count);
	set_block(effect, "gkey09_colors", p.key_colors, sizeof(p.key_colors));
	// The mask and key arrays are sent only to an effect that has this switch; the values above do
	// not depend on it.
	if (gs_eparam_t *param = gs_effect_get_param_by_name(effect, "region08_enabled")) {
		gs_effect_set_int(param, frame.regions_on ? 1 : 0);
		set_block(effect, "region08_masks", p.mask_rects, sizeof(p.mask_rects));
		set_block(effect, "region08_controls", p.mask_controls, sizeof(p.mask_controls));
		set_block(effect, "region08_keys", p.key_rects, sizeof(p.key_rects));
		set_block(effect, "region08_colors", p.key_region_colors, sizeof(p.key_region_colors));
		set_block(effect, "region08_key_controls", p.key_controls, sizeof(p.key_controls));
	}
}

void safety_region_bind(safety_region_state *state, gs_effect_t *effect, uint32_t width, uint32_t height,
			effect_block_setter set_block)
{
	if (!state || !effect)
		return;
	safety_region_frame frame;
	const bool geometry_param = gs_effect_get_param_by_name(effect, "region08_geometry") != nullptr;
	if (safety_region_prepare(state, width, height, geometry_param, &frame))
		safety_region_apply(effect, frame, set_block);
}

// Returns a copy taken under the lock; a null state gives a zeroed record.
safety_region_params safety_region_current(safety_region_state *state)
{
	safety_region_params p;
	std::memset(&p, 0, sizeof(p));
	if (!state)
		return p;
	std::lock_guard<std::mutex> lock(state->mutex);
	return state->params;
}

// The pointer is borrowed and ends with safety_region_destroy.
safety_region_worker *safety_region_state_worker(safety_region_state *state)
{
	return state ? state->worker : nullptr;
}

} // namespace r417
