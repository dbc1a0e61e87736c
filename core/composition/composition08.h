// The composition after the matting filter's "Final": masked areas restored
// from the ungraded copy, a colour, image or video background fitted behind
// the person and graded on its own, the overall grade, and the preview images
// the editors poll. Its settings keys begin with "background08_",
// "composition08_", "background_grade08", "overall_grade08"; one grade is kept
// per background asset under "background08_assets".
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace r417 {

struct composition08_state;

// What a preview slot shows: the foreground alone, the background alone, or
// the composed picture.
enum PreviewView : uint32_t { kViewForeground = 0, kViewBackground = 1, kViewComposed = 2 };

constexpr int kPreviewSlotCount = 54;
// ((view × 3 + bypass) × 3 + target) × 2 + full
constexpr int previewSlotIndex(uint32_t view, uint32_t bypass, uint32_t target, bool full)
{
	return int(((view * 3 + bypass) * 3 + target) * 2 + (full ? 1 : 0));
}

// Null when the state, its grades or its mask states cannot be made.
composition08_state *composition08_create(obs_source_t *filter);
// Releases the media, the workers and (inside the graphics context) the
// effect and targets. Null is ignored.
void composition08_destroy(composition08_state *state);
void composition08_defaults(obs_data_t *settings);
// May write "background_grade08" and "background08_assets" back into settings.
void composition08_update(composition08_state *state, obs_data_t *settings);

// Graphics thread, outside any render call (the filter's video_tick): creates,
// releases, shows, hides, plays and pauses the background media as the last
// frames asked. Creating or releasing a host source inside the graphics
// context deadlocks against the graphics thread's tick, which holds the
// host's source list while it waits for that context.
void composition08_tick(composition08_state *state);
// Graphics thread: whether the filter must draw its ungraded "Final" copy.
bool composition08_needs_ungraded(composition08_state *state);
// Graphics thread: the texture to present (`final` when nothing is composed).
gs_texture_t *composition08_render(composition08_state *state, gs_texture_t *final, gs_texture_t *ungraded,
				   uint32_t width, uint32_t height);
// Graphics thread: as composition08_render, except that a composite that
// would be the frame's last draw (no overall grade, no preview slot live) is
// not drawn into its target; then it returns null and the caller draws it
// where it would have drawn that target, with composition08_draw_deferred,
// in the same frame. The bits are the same either way.
gs_texture_t *composition08_render_for_present(composition08_state *state, gs_texture_t *final, gs_texture_t *ungraded,
					       uint32_t width, uint32_t height);
// Graphics thread: draws the composite left by composition08_render_for_present
// onto the current target with the current blend state; false when none was
// left (or the draw failed).
bool composition08_draw_deferred(composition08_state *state, uint32_t width, uint32_t height);

// Copy of a preview slot (bmalloc'd, the caller bfree's it) whose frame time
// differs from *stamp and is under 1 s old; marks the slot requested. False when
// an out pointer is null, an index is 3 or more, or the composition is busy.
bool composition08_copy_preview(composition08_state *state, uint32_t view, uint32_t bypass, uint32_t target, bool full,
				uint8_t **pixels, uint32_t *width, uint32_t *height, uint64_t *stamp);
// Last composed frame's size and background placement; each out may be null.
// False when busy (outs untouched) or before the first composed frame.
bool composition08_get_geometry(composition08_state *state, uint32_t *frame_width, uint32_t *frame_height, float *x,
				float *y, float *width, float *height);
// 0 restart, 1 pause, 2 play, 3 seek to max(ms, 0). False without media or for
// another command.
bool composition08_media_control(composition08_state *state, uint32_t command, int64_t ms);
// Media time, duration and host media state (0 without media) and the status
// message; each out may be null. True for a live state.
bool composition08_media_status(composition08_state *state, int64_t *time_ms, int64_t *duration_ms,
				int32_t *media_state, char *text, size_t size);

// "%d:%s" of the kind and (kinds 2 and 3) the file, at most 4,095 characters.
std::string composition08_asset_key(int kind, const char *file);

// Nanosecond clock used for slot ages and the media timeout; null restores the
// host's clock.
using composition08_clock = uint64_t (*)();
void composition08_set_clock(composition08_clock clock);

struct composition08_stats {
	uint64_t composed_frames = 0;    // frames that drew something
	uint64_t passthrough_frames = 0; // frames that returned Final untouched
	uint64_t effect_loads = 0;       // attempts to open the effect file
	bool effect_failed = false;
	uint64_t media_draws = 0;
	uint64_t normalize_draws = 0;
	uint64_t mask_restore_draws = 0;
	uint64_t background_grade_draws = 0;
	uint64_t composite_draws = 0;
	uint64_t overall_grade_draws = 0;
	uint64_t preview_renders = 0;
	uint64_t media_created = 0; // private media sources made
	uint64_t media_swaps = 0;
	bool has_media = false;
	bool has_pending_media = false;
	bool media_showing = false;
	int32_t media_kind = 0;
	bool overall_on = false;
	bool enabled = false;
	std::string asset_key;
	std::string shown_key;
};
// Waits for the lock. False for a null state.
bool composition08_get_stats(composition08_state *state, composition08_stats *out);

} // namespace r417
