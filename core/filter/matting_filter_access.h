// Accessors of matting filters (both filter types) by their source, for the
// editors: the newest input snapshot, composition previews and geometry, the
// background media's status and commands. Safe from any thread; copies go to
// memory the caller owns (free images with bfree); none waits for a frame.
// Each returns false when no filter of that source is in the process-wide list.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

// The newest snapshot (8-bit RGBA, stride width × 4, top row first) when it is
// newer than `since` and under 1 s old; stamp = its time. Renews the read-back
// request unless it returns a fresh frame for since ≠ 0. *pixels is set to null
// first; false without touching anything when an out pointer is null.
bool direct_filter_get_input_snapshot(obs_source_t *filter, uint8_t **pixels, uint32_t *width, uint32_t *height,
				      uint64_t since, uint64_t *stamp);
bool direct_filter_get_latest_input_snapshot(obs_source_t *filter, uint8_t **pixels, uint32_t *width, uint32_t *height,
					     uint64_t *stamp);
// Preview slot (view, bypass, target each 0..2; full): see composition08.h.
bool direct_filter_get_composition_preview(obs_source_t *filter, uint32_t view, uint32_t bypass, uint32_t target,
					   bool full, uint8_t **pixels, uint32_t *width, uint32_t *height,
					   uint64_t *stamp);
bool direct_filter_get_composition_geometry(obs_source_t *filter, uint32_t *frame_width, uint32_t *frame_height,
					    float *x, float *y, float *width, float *height);
bool direct_filter_background_media_status(obs_source_t *filter, int64_t *time_ms, int64_t *duration_ms,
					   int32_t *media_state, char *message, size_t message_size);
// 0 restart, 1 pause, 2 play, 3 seek to ms (negative → 0).
bool direct_filter_background_media_control(obs_source_t *filter, uint32_t command, int64_t ms);
