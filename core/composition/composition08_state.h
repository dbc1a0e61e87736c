// The composition's state and what its files share: the background media
// (composition08_media.cpp), create and settings (composition08_settings.cpp),
// the frame (composition08_render.cpp) and the accessors
// (composition08_access.cpp).
#pragma once

#include "core/composition/composition08.h"
#include "core/composition/still_picture_cache.h"
#include "core/regions/grade_mask_shapes.h"

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct grade08_lut_worker;

namespace r417 {

struct grade_mask_state;

namespace composition {

constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kSlotLive = 500000000ull;
constexpr uint64_t kThumbInterval = 33000000ull;
constexpr uint64_t kFullInterval = 100000000ull;
constexpr uint64_t kMediaTimeout = 10 * kSecond;
constexpr uint32_t kThumbLongSide = 960;
constexpr const char *kMediaName = "Orvane · 效果背景";

enum Target {
	tMedia = 0,
	tNormalize,
	tBackgroundGrade,
	tMaskRestore,
	tComposite,
	tOverallGrade,
	tPreviewComposite,
	tPreviewOverall,
	kTargetCount
};
enum MaskMode { kMaskForeground = 0, kMaskBackground = 1, kMaskOverall = 2 };
enum MaskState { msForeground = 0, msBackground, msOverall, msPendingBackground, kMaskStateCount };

struct PreviewSlot {
	uint8_t *pixels = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	uint64_t requested_ns = 0;
	uint64_t frame_ns = 0;
};

struct MediaAction {
	enum Op { kRelease, kIncShowing, kDecShowing } op;
	obs_source_t *source; // a reference of the action's own
};

inline bool maskUsed(const grade08_mask_arrays &m)
{
	return m.count > 0 || m.has_raster;
}

// The composition's clock (composition08_set_clock), in nanoseconds.
uint64_t nowNs();

} // namespace composition

struct composition08_state {
	obs_source_t *source = nullptr;
	obs_source_t *media = nullptr;
	obs_source_t *pending_media = nullptr;
	std::mutex lock;
	grade08_lut_worker *background_grade = nullptr;
	grade08_lut_worker *pending_background_grade = nullptr;
	grade08_lut_worker *overall_grade = nullptr;
	grade08_mask_arrays pending_background_masks{};
	grade08_mask_arrays foreground_masks{};
	grade08_mask_arrays background_masks{};
	grade08_mask_arrays overall_masks{};
	grade_mask_state *mask_states[composition::kMaskStateCount] = {};
	composition::PreviewSlot slots[kPreviewSlotCount];
	int32_t kind = 0;
	int32_t media_kind = 0;
	int32_t fit = 0;
	uint32_t color = 0xff303030;
	bool scene_linked = false;
	bool enabled = false;
	bool overall_on = false;
	bool loop = true;
	bool paused = false;
	bool media_showing = false;
	bool pending_showing = false;
	bool effect_failed = false;
	std::string file;
	std::string pending_file;
	std::string asset_key;
	std::string shown_key;
	int32_t pending_kind = -1;
	bool pending_loop = false;
	bool pending_grade_ready = false;
	// Whether the shown / pending background grade changes nothing: its draw is
	// skipped when no mask needs it either.
	bool background_identity = true;
	bool pending_background_identity = true;
	obs_data_t *grade_snapshot = nullptr;
	char status[256] = {};
	uint64_t pending_started_ns = 0;
	gs_effect_t *effect = nullptr;
	gs_texrender_t *targets[composition::kTargetCount] = {};
	gs_texrender_t *preview_targets[2] = {};
	gs_stagesurf_t *preview_surfaces[2] = {};
	uint32_t frame_width = 0;
	uint32_t frame_height = 0;
	float background_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	// What the Normalize target holds: a solid colour (0xAABBGGRR) at a size.
	bool solid_cached = false;
	uint32_t solid_cached_color = 0;
	uint32_t solid_cached_width = 0, solid_cached_height = 0;
	composition08_stats stats;
	// The last step of a frame left to the caller's present: "image" (the
	// person) over "background_image", drawn onto the caller's target.
	gs_texture_t *deferred_foreground = nullptr;
	gs_texture_t *deferred_background = nullptr;
	// Host calls that take host-wide locks (source list, graphics) are queued
	// by the render and run by the tick (composition08_tick), outside any
	// render call: create, release, showing counts, play and pause.
	std::vector<composition::MediaAction> actions;
	bool create_requested = false;
	// Set by a frame that left work for the tick; the tick takes the lock only
	// then, so that it does not make the accessors' try-lock fail for nothing.
	std::atomic<bool> tick_work{false};
	// The media target's picture: which shown media drew it (serials count
	// swaps), where, and whether that media has stopped giving a picture.
	uint64_t media_serial = 0;
	uint64_t drawn_serial = 0;
	float drawn_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	bool picture_lost = false;
	std::string media_file;
	StillPictureCache still;
};

namespace composition {

using State = composition08_state;

void setStatus(State *s, const char *text);
// Media messages; a failed effect's message stays (nothing is drawn anyway).
void setMediaStatus(State *s, const char *text);
// Drops the field's source: its showing count and reference go on the queue.
void releaseSource(State *s, obs_source_t *&source, bool &showing);
void releasePending(State *s);
// Runs and clears queued host calls; outside the lock and any render call.
void runActions(std::vector<MediaAction> &actions);
// Under the lock, from the frame: follows the wanted background media
// (requests, swaps in a ready pending source, times out, showing counts).
void syncBackgroundMedia(State *s, bool wanted);

} // namespace composition
} // namespace r417
