/*
 * Looks up a filter's entry in the process-wide list and copies data out of it for callers on
 * other threads. Each accessor hands a lambda to direct_filter_with_entry, which runs it under the
 * list's shared lock, so an entry cannot be unlinked halfway through. Snapshot reads also take the
 * entry's own snapshot lock; the composition calls just pass the entry's composition on. A false
 * result can mean no entry or a refusal by the inner call.
 */
#include "core/filter/matting_filter_access.h"

#include "core/filter/matting_registry.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <mutex>

using r417::direct_filter_entry;
using r417::direct_filter_snapshot;

namespace {

constexpr uint64_t kSecond = 1000000000ull;

// Lock order is the list's shared lock first, then the snapshot lock taken here.
bool snapshotRead(direct_filter_entry &e, uint8_t **pixels, uint32_t *width, uint32_t *height, uint64_t since,
		  uint64_t *stamp)
{
	const uint64_t now = os_gettime_ns();
	std::lock_guard<std::mutex> guard(*e.snapshot_lock);
	direct_filter_snapshot &s = *e.snapshot;
	const bool fresh = s.pixels && s.taken_ns > since && now - s.taken_ns < kSecond;
	// A caller that polls passes the last stamp as since. With since at 5.0 s, a snapshot of 5.1 s
	// read at 5.5 s is returned and the request stays as it was; the next poll with since at 5.1 s
	// finds nothing newer, renews the request and returns false.
	if (!(since != 0 && fresh))
		s.requested_ns = now;
	if (!fresh)
		return false;
	*pixels = static_cast<uint8_t *>(bmemdup(s.pixels, size_t(s.width) * s.height * 4));
	*width = s.width;
	*height = s.height;
	*stamp = s.taken_ns;
	return true;
}

} // namespace

bool direct_filter_get_input_snapshot(obs_source_t *filter, uint8_t **pixels, uint32_t *width, uint32_t *height,
				      uint64_t since, uint64_t *stamp)
{
	if (!pixels || !width || !height || !stamp)
		return false;
	*pixels = nullptr;
	return r417::direct_filter_with_entry(filter, [&](direct_filter_entry &e) {
		return snapshotRead(e, pixels, width, height, since, stamp);
	});
}

bool direct_filter_get_latest_input_snapshot(obs_source_t *filter, uint8_t **pixels, uint32_t *width, uint32_t *height,
					     uint64_t *stamp)
{
	// A since of 0 accepts a snapshot of any stamp above 0 that is under a second old, and renews
	// the request on each call, even when one is returned.
	return direct_filter_get_input_snapshot(filter, pixels, width, height, 0, stamp);
}

bool direct_filter_get_composition_preview(obs_source_t *filter, uint32_t view, uint32_t bypass, uint32_t target,
					   bool full, uint8_t **pixels, uint32_t *width, uint32_t *height,
					   uint64_t *stamp)
{
	return r417::direct_filter_with_entry(filter, [&](direct_filter_entry &e) {
		return r417::composition08_copy_preview(e.composition, view, bypass, target, full, pixels, width,
							height, stamp);
	});
}

bool direct_filter_get_composition_geometry(obs_source_t *filter, uint32_t *frame_width, uint32_t *frame_height,
					    float *x, float *y, float *width, float *height)
{
	return r417::direct_filter_with_entry(filter, [&](direct_filter_entry &e) {
		return r417::composition08_get_geometry(e.composition, frame_width, frame_height, x, y, width, height);
	});
}

bool direct_filter_background_media_status(obs_source_t *filter, int64_t *time_ms, int64_t *duration_ms,
					   int32_t *media_state, char *message, size_t message_size)
{
	return r417::direct_filter_with_entry(filter, [&](direct_filter_entry &e) {
		return r417::composition08_media_status(e.composition, time_ms, duration_ms, media_state, message,
							message_size);
	});
}

bool direct_filter_background_media_control(obs_source_t *filter, uint32_t command, int64_t ms)
{
	return r417::direct_filter_with_entry(filter, [&](direct_filter_entry &e) {
		return r417::composition08_media_control(e.composition, command, ms);
	});
}
