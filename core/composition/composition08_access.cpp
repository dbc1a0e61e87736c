// The accessors' operations: preview copies, geometry, media control and
// status, the clock and the counters. Each takes the lock briefly; the
// preview and geometry copies give up rather than wait for a frame.
#include "core/composition/composition08_state.h"

#include "core/host/media_command.h"

#include <obs-module.h>
#include <obs.hpp>
#include <util/platform.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace r417 {
namespace {

// Serves callers from the shared state and gives out only copies or references of its own: pixels
// are duplicated, counters copied, and the media source is referenced under the lock but queried
// or commanded after it is dropped. nowNs gives the preview ages here and the media timeout one
// time base, from a replaceable clock.
std::atomic<composition08_clock> g_clock{nullptr};

} // namespace

uint64_t composition::nowNs()
{
	// Loaded once, so a concurrent reset to null cannot fall between the test and the call.
	composition08_clock clock = g_clock.load();
	return clock ? clock() : os_gettime_ns();
}

using namespace composition;

bool composition08_copy_preview(composition08_state *s, uint32_t view, uint32_t bypass, uint32_t target, bool full,
				uint8_t **pixels, uint32_t *width, uint32_t *height, uint64_t *stamp)
{
	if (!s || !pixels || !width || !height || !stamp || view >= 3 || bypass >= 3 || target >= 3)
		return false;
	std::unique_lock<std::mutex> guard(s->lock, std::try_to_lock);
	if (!guard.owns_lock())
		return false;
	const uint64_t now = nowNs();
	// View 2, bypass 1, target 0, full gives ((2 × 3 + 1) × 3 + 0) × 2 + 1 = 43; the checks above
	// cap the index at 53, the last of 54 slots.
	PreviewSlot &slot = s->slots[previewSlotIndex(view, bypass, target, full)];
	// Stamped before the slot is examined, so a poll that finds it empty still registers the
	// demand.
	slot.requested_ns = now;
	// The age is unsigned: a frame time later than now wraps to a huge value and is refused as
	// stale.
	if (!slot.pixels || slot.frame_ns == *stamp || now - slot.frame_ns >= kSecond)
		return false;
	*pixels = static_cast<uint8_t *>(bmemdup(slot.pixels, size_t(slot.width) * slot.height * 4));
	*width = slot.width;
	*height = slot.height;
	*stamp = slot.frame_ns;
	return true;
}

bool composition08_get_geometry(composition08_state *s, uint32_t *frame_width, uint32_t *frame_height, float *x,
				float *y, float *width, float *height)
{
	if (!s)
		return false;
	std::unique_lock<std::mutex> guard(s->lock, std::try_to_lock);
	if (!guard.owns_lock())
		return false;
	if (frame_width)
		*frame_width = s->frame_width;
	if (frame_height)
		*frame_height = s->frame_height;
	if (x)
		*x = s->background_rect[0];
	if (y)
		*y = s->background_rect[1];
	if (width)
		*width = s->background_rect[2];
	if (height)
		*height = s->background_rect[3];
	// The outs are already written when this yields false; they then hold the state's present
	// values, including a zero frame size.
	return s->frame_width != 0 && s->frame_height != 0;
}

bool composition08_media_control(composition08_state *s, uint32_t command, int64_t ms)
{
	if (!s || command > 3)
		return false;
	OBSSourceAutoRelease media;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// The extra reference keeps the source alive after unlocking, when a swap may drop the
		// state's own.
		media = s->media ? obs_source_get_ref(s->media) : nullptr;
	}
	if (!media)
		return false;
	mediaCommand(media, command, ms);
	return true;
}

bool composition08_media_status(composition08_state *s, int64_t *time_ms, int64_t *duration_ms, int32_t *media_state,
				char *text, size_t size)
{
	if (!s)
		return false;
	OBSSourceAutoRelease media;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		media = s->media ? obs_source_get_ref(s->media) : nullptr;
		// Copied under the lock because the status buffer is rewritten in place; a longer message
		// is cut to size - 1 bytes.
		if (text && size)
			std::snprintf(text, size, "%s", s->status);
	}
	if (time_ms)
		*time_ms = media ? obs_source_media_get_time(media) : 0;
	if (duration_ms)
		*duration_ms = media ? obs_source_media_get_duration(media) : 0;
	if (media_state)
		*media_state = media ? int32_t(obs_source_media_get_state(media)) : 0;
	return true;
}

void composition08_set_clock(composition08_clock clock)
{
	g_clock.store(clock);
}

bool composition08_get_stats(composition08_state *s, composition08_stats *out)
{
	if (!s || !out)
		return false;
	std::lock_guard<std::mutex> guard(s->lock);
	*out = s->stats;
	// Taken from the live state at this moment, replacing whatever the copied counters held in
	// these fields.
	out->has_media = s->media != nullptr;
	out->has_pending_media = s->pending_media != nullptr;
	out->media_showing = s->media_showing;
	out->media_kind = s->media_kind;
	out->overall_on = s->overall_on;
	out->enabled = s->enabled;
	out->asset_key = s->asset_key;
	out->shown_key = s->shown_key;
	return true;
}

} // namespace r417
