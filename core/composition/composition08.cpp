/*
 * Builds a filter's final picture from a graded foreground, an optional background (solid colour,
 * image or video) and an optional overall grade, and reads previews back for the accessors. Update
 * copies the settings into the state under its lock, the render draws from that state, and the
 * tick carries out the host calls the render queued. A new background loads beside the shown one,
 * and its picture, grade and masks replace the old ones in one step. Previews are drawn on demand:
 * asking for one marks its slot live, and later frames fill it. Code that calls into media sources
 * from outside the render takes its own reference under the lock and works after unlocking.
 */
#include "core/composition/composition08.h"

#include "core/grade/grade08_lut_worker.h"
#include "core/composition/still_picture_cache.h"
#include "core/host/effect_vec4_array.h"
#include "core/host/media_command.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_settings.h"
#include "core/regions/grade_mask_shapes.h"
#include "core/regions/grade_mask_state.h"
#include "core/host/media_file_gate.h"

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace r417 {
namespace {

constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kSlotLive = 500000000ull;
constexpr uint64_t kThumbInterval = 33000000ull;
constexpr uint64_t kFullInterval = 100000000ull;
constexpr uint64_t kMediaTimeout = 10 * kSecond;
constexpr uint32_t kThumbLongSide = 960;
constexpr const char *kMediaName = "Orvane · 效果背景";

// One render target per stage, because a stage samples the texture of the one before it while
// drawing. The two preview targets at the end keep preview variants from overwriting the frame's
// own composite and overall grade, which are still needed as the returned picture.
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

std::atomic<composition08_clock> g_clock{nullptr};

// The replaceable clock drives slot lifetimes, preview intervals and the media timeout.
// Differences are taken in unsigned arithmetic, so a clock set here must not run backwards.
uint64_t now_ns()
{
	composition08_clock clock = g_clock.load();
	return clock ? clock() : os_gettime_ns();
}

// One cached preview picture. The pixels come from bmalloc, four bytes per pixel with no row
// padding. A requested_ns of 0 means nobody has asked yet; frame_ns is the time of the frame shown
// and doubles as the stamp that callers compare.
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

bool maskUsed(const grade08_mask_arrays &m)
{
	return m.count > 0 || m.has_raster;
}

} // namespace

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
	grade_mask_state *mask_states[kMaskStateCount] = {};
	PreviewSlot slots[kPreviewSlotCount];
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
	// asset_key names the background the settings ask for, shown_key the one whose grade is in
	// use. While they differ, the new grade and masks live in the pending fields;
	// promotePendingGrade makes the keys equal again.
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
	gs_texrender_t *targets[kTargetCount] = {};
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
	// Host calls that take host-wide locks (source list, graphics) are queued
	// by the render and run by the tick (composition08_tick), outside any
	// render call: create, release, showing counts, play and pause.
	std::vector<MediaAction> actions;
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

namespace {

using State = composition08_state;

void setStatus(State *s, const char *text)
{
	std::snprintf(s->status, sizeof(s->status), "%s", text ? text : "");
}

// Media messages; a failed effect's message stays (nothing is drawn anyway).
void setMediaStatus(State *s, const char *text)
{
	if (!s->effect_failed)
		setStatus(s, text);
}

// With take_ref the action gets a new reference; without it the caller's own reference moves into
// the queue and the caller must forget its pointer.
void queue(State *s, MediaAction::Op op, obs_source_t *source, bool take_ref)
{
	s->actions.push_back(MediaAction{op, take_ref ? obs_source_get_ref(source) : source});
}

// Drops the field's source: its showing count and reference go on the queue.
void releaseSource(State *s, obs_source_t *&source, bool &showing)
{
	if (source) {
		// The showing count is dropped before the reference, and the queue keeps this order. The
		// source therefore stays alive until both have run, although the field is already null.
		if (showing)
			queue(s, MediaAction::kDecShowing, source, true);
		queue(s, MediaAction::kRelease, source, false);
	}
	showing = false;
	source = nullptr;
}

void releasePending(State *s)
{
	releaseSource(s, s->pending_media, s->pending_showing);
	// A kind of -1 matches no media kind, so the next wanted frame in
	// composition08_sync_background_media treats the settings as a new request and loads the file
	// again.
	s->pending_kind = -1;
	s->create_requested = false;
}

// Puts the pending grade on screen once the worker has been given its settings. Workers and raster
// states are swapped, so the old ones serve as the next pending slot; the mask arrays are copied,
// since the next pending update reads them anew. Calling it again after the keys match does
// nothing, which lets the solid branch call it on each frame.
void promotePendingGrade(State *s)
{
	if (s->asset_key.empty() || s->asset_key == s->shown_key || !s->pending_grade_ready)
		return;
	std::swap(s->background_grade, s->pending_background_grade);
	std::swap(s->background_identity, s->pending_background_identity);
	s->background_masks = s->pending_background_masks;
	std::swap(s->mask_states[msBackground], s->mask_states[msPendingBackground]);
	s->shown_key = s->asset_key;
}

obs_source_t *createMedia(int kind, const std::string &file, bool loop)
{
	obs_data_t *settings = obs_data_create();
	const char *id = kind == 2 ? "image_source" : "ffmpeg_source";
	if (kind == 2) {
		obs_data_set_string(settings, "file", file.c_str());
		// With "unload" the image source holds its picture only while it is showing, so the
		// showing count taken on the source decides when the file is loaded and freed.
		obs_data_set_bool(settings, "unload", true);
	} else {
		obs_data_set_bool(settings, "is_local_file", true);
		obs_data_set_string(settings, "local_file", file.c_str());
		obs_data_set_bool(settings, "looping", loop);
		obs_data_set_bool(settings, "restart_on_activate", false);
		obs_data_set_bool(settings, "close_when_inactive", true);
		// A video that does not loop keeps its last frame as the background when it ends, instead
		// of going blank.
		obs_data_set_bool(settings, "clear_on_media_end", false);
	}
	obs_source_t *source = obs_source_create_private(id, kMediaName, settings);
	obs_data_release(settings);
	return source;
}

// Tells whether a video has delivered a usable frame. The frame is only looked at, and it must be
// given back to the source it came from.
bool videoHasFrame(obs_source_t *source)
{
	obs_source_frame *frame = obs_source_get_frame(source);
	if (!frame)
		return false;
	const bool ok = frame->data[0] && frame->width > 0 && frame->height > 0;
	obs_source_release_frame(source, frame);
	return ok;
}

} // namespace

// ---- Background media ----------------------------------------------------------

void composition08_sync_background_media(State *s, bool wanted)
{
	if (wanted && (s->kind == 2 || s->kind == 3)) {
		// The pending fields describe the last request even after it was swapped in, failed or
		// timed out. An unchanged request therefore matches here and is not started again on the
		// next frame, which keeps a broken file from being reopened over and over.
		const bool same = s->pending_kind == s->kind && s->pending_file == s->file && s->pending_loop == s->loop;
		if (!same) {
			releaseSource(s, s->pending_media, s->pending_showing);
			s->create_requested = false;
			s->pending_file = s->file;
			s->pending_kind = s->kind;
			s->pending_loop = s->loop;
			setMediaStatus(s, "");
			if (s->file.empty()) {
				setMediaStatus(s, "请选择背景图片或视频");
			} else {
				// Made by the next tick (composition08_tick).
				s->create_requested = true;
				// The timeout runs from the request and not from the moment the tick has made the
				// source, so waiting for the tick counts too.
				s->pending_started_ns = now_ns();
			}
		}
	} else if (wanted) {
		// A wanted kind 0 or 1 has nothing to load, so old media goes at once. If the grade worker
		// has not yet been given the new settings, promotion does nothing now and is tried again
		// on the next wanted frame.
		releasePending(s);
		releaseSource(s, s->media, s->media_showing);
		s->media_kind = 0;
		setMediaStatus(s, "");
		promotePendingGrade(s);
	}

	if (s->pending_media) {
		// An image has no async frames to look at; its nonzero size, checked next, is the sign
		// that it has loaded. A video needs both a frame and a size.
		const bool ready = s->pending_kind == 2 || videoHasFrame(s->pending_media);
		const bool sized = obs_source_get_width(s->pending_media) > 0 &&
				   obs_source_get_height(s->pending_media) > 0;
		// The media swap and the grade promotion happen in the same call, before anything is
		// drawn, so no frame combines the new picture with the old grade. Until all three
		// conditions hold, the old background stays in use.
		if (ready && s->pending_grade_ready && sized) {
			releaseSource(s, s->media, s->media_showing);
			s->media = s->pending_media;
			// The showing count travels with the source, so nothing is queued for it. Clearing the
			// pending fields without releasing them keeps the single reference, now owned by
			// media.
			s->media_showing = s->pending_showing;
			s->pending_media = nullptr;
			s->pending_showing = false;
			s->media_kind = s->pending_kind;
			s->media_file = s->pending_file;
			// The new serial makes the picture in the media target stale: neither the still cache
			// nor the keep-last path accepts a picture drawn under another serial.
			++s->media_serial;
			s->picture_lost = false;
			++s->stats.media_swaps;
			promotePendingGrade(s);
		} else if (now_ns() - s->pending_started_ns > kMediaTimeout) {
			releaseSource(s, s->pending_media, s->pending_showing);
			setMediaStatus(s, "背景加载失败或超时，保留上一份可用背景");
		}
	}

	if (s->media && !s->media_showing) {
		queue(s, MediaAction::kIncShowing, s->media, true);
		s->media_showing = true;
	}
	// When the background is not wanted, the media source is kept without its showing count, and
	// the pending one is dropped. Since releasePending forgets the request, wanting the background
	// again starts a new load while the kept media can be shown meanwhile.
	if (!wanted) {
		releasePending(s);
		if (s->media && s->media_showing) {
			queue(s, MediaAction::kDecShowing, s->media, true);
			s->media_showing = false;
		}
	}
	// The tick has work when calls are queued, a source must be made, a pending image has to be
	// checked for a failed decode, or a shown video has to follow the paused setting. The last two
	// repeat on each synced frame for as long as they apply.
	s->tick_work = !s->actions.empty() || s->create_requested || (s->pending_media && s->pending_kind == 2) ||
		       (s->media && s->media_kind == 3);
}

namespace {

// Must run without the state's lock, since these calls take host locks. Each action releases its
// own reference last, after the showing call that may still need the source.
void runActions(std::vector<MediaAction> &actions)
{
	for (const MediaAction &a : actions) {
		if (a.op == MediaAction::kIncShowing)
			obs_source_inc_showing(a.source);
		else if (a.op == MediaAction::kDecShowing)
			obs_source_dec_showing(a.source);
		obs_source_release(a.source);
	}
	actions.clear();
}

} // namespace

namespace {

// Outside the lock: a requested media source is made, and it becomes
// pending_media when the request still stands. Files that the host's loaders
// must not open are refused first.
void createRequestedMedia(State *s, int kind, const std::string &file, bool loop)
{
	uint32_t width = 0, height = 0;
	const FileGate gate = kind == 2 ? imageFileGate(file, &width, &height) : fileGate(file);
	obs_source_t *source = gate == FileGate::kRegular ? createMedia(kind, file, loop) : nullptr;
	const char *failure = gate == FileGate::kRegular ? nullptr : fileGateReason(gate);
	// libobs hands out a placeholder for a missing type or a failed create.
	if (source && obs_obj_invalid(source)) {
		obs_source_release(source);
		source = nullptr;
	}
	if (!source && !failure)
		failure = "the host could not create its source";
	if (source) {
		// Background media is for its picture only, so a video's sound is kept out of the mix.
		obs_source_set_muted(source, true);
		// The count is raised before the source is installed, because an image loads only while
		// showing. pending_showing records that count, so whoever takes the source over later can
		// drop it exactly once.
		obs_source_inc_showing(source);
	}
	bool installed = false;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// The settings may have changed while the source was made without the lock. If the user
		// picked b.png while a.png was being opened, pending_file is b.png by now, so the a.png
		// source is discarded below and its failure would not touch the status text.
		const bool current = !s->pending_media && s->pending_kind == kind && s->pending_file == file &&
				     s->pending_loop == loop;
		if (current && source) {
			s->pending_media = source;
			s->pending_showing = true;
			++s->stats.media_created;
			installed = true;
		} else if (current) {
			setMediaStatus(s, "背景媒体无法打开，保留上一份可用背景");
		}
	}
	if (source && !installed) {
		obs_source_dec_showing(source);
		obs_source_release(source);
	}
	if (failure) {
		if (gate == FileGate::kImageTooLarge)
			blog(LOG_WARNING, "[composition08] background media not opened (%s, %ux%u): %s", failure, width,
			     height, file.c_str());
		else
			blog(LOG_WARNING, "[composition08] background media not opened (%s): %s", failure, file.c_str());
	}
}

// A shown background video follows "background08_paused" (media: a reference
// of the caller's, released here).
void alignPlayState(obs_source_t *media, bool paused)
{
	if (!media)
		return;
	// Only the playing and paused states are acted on. A video that is opening, stopped or ended
	// is left as it is, so a finished background is not restarted by this.
	const obs_media_state state = obs_source_media_get_state(media);
	if (state == OBS_MEDIA_STATE_PLAYING && paused)
		obs_source_media_play_pause(media, true);
	else if (state == OBS_MEDIA_STATE_PAUSED && !paused)
		obs_source_media_play_pause(media, false);
	obs_source_release(media);
}

// Under the lock. An image source loads its file when its first tick shows
// it; shown with a size of 0, the file could not be decoded. The name of the
// refused file is returned for the log.
bool dropUndecodedImage(State *s, std::string *file)
{
	obs_source_t *pending = s->pending_media;
	// A size of 0 proves nothing until the source is showing, because loading starts only then.
	// pending_kind and pending_file are left alone on a drop, so the same broken file is not
	// requested again by the next frame.
	if (!pending || s->pending_kind != 2 || !obs_source_showing(pending) ||
	    (obs_source_get_width(pending) > 0 && obs_source_get_height(pending) > 0))
		return false;
	*file = s->pending_file;
	releaseSource(s, s->pending_media, s->pending_showing);
	setMediaStatus(s, "背景媒体无法打开，保留上一份可用背景");
	return true;
}

} // namespace

void composition08_tick(composition08_state *s)
{
	if (!s)
		return;
	std::vector<MediaAction> actions;
	int kind = 0;
	std::string file;
	bool loop = false;
	std::string undecoded;
	bool dropped = false;
	obs_source_t *video = nullptr;
	bool paused = false;
	// The flag is cleared before the lock is taken. Work that a frame adds after this point sets
	// it again and is picked up by the next tick instead of being lost.
	if (!s->tick_work.exchange(false))
		return;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// This comes before the queue is swapped out, because dropping the image queues its own
		// release; in this order the release runs in the same tick.
		dropped = dropUndecodedImage(s, &undecoded);
		actions.swap(s->actions);
		if (s->create_requested) {
			s->create_requested = false;
			kind = s->pending_kind;
			file = s->pending_file;
			loop = s->pending_loop;
		}
		// Render may let go of the shown media as soon as the lock is free, so the video gets a
		// reference of its own, which alignPlayState releases.
		if (s->media && s->media_kind == 3)
			video = obs_source_get_ref(s->media);
		paused = s->paused;
	}
	runActions(actions);
	if (dropped)
		blog(LOG_WARNING, "[composition08] background media not opened (the image could not be decoded): %s",
		     undecoded.c_str());
	// kind is still 0 when nothing was requested, which skips the creation.
	if (kind == 2 || kind == 3)
		createRequestedMedia(s, kind, file, loop);
	alignPlayState(video, paused);
}

// ---- Create, destroy, settings ---------------------------------------------------

composition08_state *composition08_create(obs_source_t *filter)
{
	State *s = new (std::nothrow) State;
	if (!s)
		return nullptr;
	// The filter pointer is borrowed; no reference is taken here or released in
	// composition08_destroy.
	s->source = filter;
	s->pending_kind = -1;
	s->background_grade = grade08_lut_worker_create();
	s->pending_background_grade = grade08_lut_worker_create();
	s->overall_grade = grade08_lut_worker_create();
	bool ok = s->background_grade && s->pending_background_grade && s->overall_grade;
	for (grade_mask_state *&m : s->mask_states) {
		m = grade_mask_create();
		ok = ok && m;
	}
	if (!ok) {
		composition08_destroy(s);
		return nullptr;
	}
	return s;
}

// Takes no lock, so no render, tick or accessor may still be using the state. The media sources
// are released before the graphics objects are destroyed inside the graphics context.
void composition08_destroy(composition08_state *s)
{
	if (!s)
		return;
	releaseSource(s, s->pending_media, s->pending_showing);
	releaseSource(s, s->media, s->media_showing);
	// releaseSource only queues the calls, and no further tick will come to run them. They have to
	// run here or the sources would leak.
	runActions(s->actions);
	grade08_lut_worker_destroy(s->background_grade);
	grade08_lut_worker_destroy(s->pending_background_grade);
	grade08_lut_worker_destroy(s->overall_grade);
	for (grade_mask_state *m : s->mask_states)
		grade_mask_destroy(m);
	obs_enter_graphics();
	gs_effect_destroy(s->effect);
	for (gs_texrender_t *t : s->targets)
		gs_texrender_destroy(t);
	for (int i = 0; i < 2; ++i) {
		gs_texrender_destroy(s->preview_targets[i]);
		gs_stagesurface_destroy(s->preview_surfaces[i]);
	}
	obs_leave_graphics();
	for (PreviewSlot &slot : s->slots)
		bfree(slot.pixels);
	obs_data_release(s->grade_snapshot);
	delete s;
}

void composition08_defaults(obs_data_t *settings)
{
	obs_data_set_default_int(settings, "background08_kind", 0);
	// The byte order is 0xAABBGGRR, so this default is an opaque dark grey with 0x30 in each
	// colour channel.
	obs_data_set_default_int(settings, "background08_color", 0xff303030);
	obs_data_set_default_string(settings, "background08_file", "");
	obs_data_set_default_int(settings, "background08_fit", 0);
	obs_data_set_default_bool(settings, "background08_loop", true);
	obs_data_set_default_bool(settings, "background08_paused", false);
	obs_data_set_default_bool(settings, "composition08_enabled", false);
	obs_data_set_default_bool(settings, "composition08_scene_linked", false);
}

// The key under which a background's grade is remembered. Kind 2 with /a/b.png gives "2:/a/b.png",
// while kind 1 gives "1:" whatever file is still in the settings. Colour, fit and loop are not
// part of it, so changing them keeps the grade.
std::string composition08_asset_key(int kind, const char *file)
{
	char key[4096];
	std::snprintf(key, sizeof(key), "%d:%s", kind, (kind == 2 || kind == 3) && file ? file : "");
	return key;
}

namespace {

// The grade object of the key: a new reference, created empty when missing,
// with the grading defaults registered on it.
obs_data_t *gradeObject(obs_data_t *settings, const char *key)
{
	obs_data_t *grade = obs_data_get_obj(settings, key);
	if (!grade)
		grade = obs_data_create();
	grade08_params_defaults(grade);
	return grade;
}

// Compares the serialised text, so objects with the same values in another order count as
// different, and so does a failed serialisation.
bool sameJson(obs_data_t *a, obs_data_t *b)
{
	const char *ja = obs_data_get_json(a);
	const char *jb = obs_data_get_json(b);
	return ja && jb && std::strcmp(ja, jb) == 0;
}

// Copies through JSON, because obs_data objects are shared by reference: with a plain reference, a
// later edit of the settings would change the snapshot too.
obs_data_t *deepCopy(obs_data_t *data)
{
	const char *json = obs_data_get_json(data);
	obs_data_t *copy = json ? obs_data_create_from_json(json) : nullptr;
	return copy ? copy : obs_data_create();
}

bool isIdentity(obs_data_t *grade)
{
	grade08_params p;
	grade08_params_read(grade, &p);
	return grade08_params_is_identity(&p);
}

} // namespace

// Works in three steps: the settings are copied under the lock, the grade workers are updated
// without it so that a render need not wait, and a second lock publishes the result. The settings
// may be changed as well, when the background's key differs from the last one.
void composition08_update(composition08_state *s, obs_data_t *settings)
{
	if (!s || !settings)
		return;
	const int64_t stored_kind = obs_data_get_int(settings, "background08_kind");
	const int kind = stored_kind >= 0 && stored_kind <= 3 ? int(stored_kind) : 0;
	const std::string file = obs_data_get_string(settings, "background08_file");
	const std::string key = composition08_asset_key(kind, file.c_str());

	obs_data_t *background = gradeObject(settings, "background_grade08");
	obs_data_t *overall = gradeObject(settings, "overall_grade08");
	const bool overall_identity = isIdentity(overall);

	bool pending_slot;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// On a change from a.png to b.png, the last known grade of a.png is stored in
		// background08_assets under its own key. The snapshot is used because the settings may
		// already hold another grade. The first update has an empty asset_key and stores nothing.
		if (!s->asset_key.empty() && s->asset_key != key && s->grade_snapshot) {
			obs_data_t *assets = obs_data_get_obj(settings, "background08_assets");
			if (!assets)
				assets = obs_data_create();
			obs_data_t *stored = deepCopy(s->grade_snapshot);
			obs_data_set_obj(assets, s->asset_key.c_str(), stored);
			obs_data_release(stored);
			// If the grade in the settings is still the old background's, only the file was
			// changed, so the grade stored for the new key is loaded, or an empty one with
			// defaults. A grade that differs came along with the new file and is kept.
			if (sameJson(background, s->grade_snapshot)) {
				obs_data_t *next = obs_data_get_obj(assets, key.c_str());
				if (!next)
					next = obs_data_create();
				grade08_params_defaults(next);
				obs_data_set_obj(settings, "background_grade08", next);
				// The local variable now owns the reference to next, so the release at the end of
				// the function fits both cases.
				obs_data_release(background);
				background = next;
			}
			obs_data_set_obj(settings, "background08_assets", assets);
			obs_data_release(assets);
		}
		s->asset_key = key;
		obs_data_release(s->grade_snapshot);
		s->grade_snapshot = deepCopy(background);

		s->kind = kind;
		s->file = file;
		s->color = uint32_t(obs_data_get_int(settings, "background08_color"));
		s->fit = obs_data_get_int(settings, "background08_fit") == 1 ? 1 : 0;
		s->scene_linked = obs_data_get_bool(settings, "composition08_scene_linked");
		// Scene linking overrules the enabled setting here and the overall grade below;
		// renderFrame also drops the media then.
		s->enabled = !s->scene_linked && obs_data_get_bool(settings, "composition08_enabled");
		s->loop = obs_data_get_bool(settings, "background08_loop");
		s->paused = obs_data_get_bool(settings, "background08_paused");

		// True while the requested background is not the shown one. Its grade and masks then go to
		// the pending set, and the visible background keeps its look until the swap.
		pending_slot = s->shown_key != key;
		grade08_mask_read(settings, &s->foreground_masks);
		grade08_mask_arrays &bg_masks = pending_slot ? s->pending_background_masks : s->background_masks;
		grade08_mask_read(background, &bg_masks);
		grade08_mask_read(overall, &s->overall_masks);
		s->foreground_masks.has_raster = grade_mask_update(s->mask_states[msForeground], settings);
		bg_masks.has_raster = grade_mask_update(
			s->mask_states[pending_slot ? msPendingBackground : msBackground], background);
		s->overall_masks.has_raster = grade_mask_update(s->mask_states[msOverall], overall);
		// Cleared before the lock is dropped, so a frame rendered during the worker update cannot
		// promote the slot while its grade is half prepared.
		if (pending_slot)
			s->pending_grade_ready = false;
	}

	const bool background_identity = isIdentity(background);
	grade08_lut_worker_update(pending_slot ? s->pending_background_grade : s->background_grade, background);
	grade08_lut_worker_update(s->overall_grade, overall);

	{
		std::lock_guard<std::mutex> guard(s->lock);
		s->overall_on = !s->scene_linked && !overall_identity;
		(pending_slot ? s->pending_background_identity : s->background_identity) = background_identity;
		// Another update may have moved asset_key on between the two locks. The slot is then meant
		// for that other key, and this call must not declare it ready.
		if (pending_slot && s->asset_key == key)
			s->pending_grade_ready = true;
	}
	obs_data_release(background);
	obs_data_release(overall);
}

// ---- Render ------------------------------------------------------------------------

namespace {

// A slot stays live for half a second after its last request, so a preview stops being drawn soon
// after its viewer stops asking.
bool slotLive(const PreviewSlot &slot, uint64_t now)
{
	return slot.requested_ns != 0 && now - slot.requested_ns < kSlotLive;
}

// Slot fields: view, bypass, target, full.
struct SlotKey {
	int view, bypass, target, full;
};
// Splits index = view * 18 + bypass * 6 + target * 2 + full. For example, 27 gives view 27 / 18 =
// 1, bypass 4 % 3 = 1, target 13 % 3 = 1 and full 1. It has to stay the inverse of
// previewSlotIndex, and renderFrame relies on view 1 covering slots 18 to 35.
SlotKey slotKey(int index)
{
	return SlotKey{index / 18, (index / 6) % 3, (index / 2) % 3, index % 2};
}

// A bypass of 2 turns off all grading for the preview, while 1 turns off just the stage named by
// target: 0 foreground, 1 background, 2 overall.
bool showsUngradedForeground(const SlotKey &k)
{
	return k.bypass == 2 || (k.bypass == 1 && k.target == 0);
}

// This setter and the ones after it skip a parameter that the effect does not have.
void setBool(gs_effect_t *e, const char *name, bool v)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name))
		gs_effect_set_bool(p, v);
}
void setInt(gs_effect_t *e, const char *name, int v)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name))
		gs_effect_set_int(p, v);
}
void setVec2(gs_effect_t *e, const char *name, float x, float y)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name)) {
		vec2 v;
		vec2_set(&v, x, y);
		gs_effect_set_vec2(p, &v);
	}
}
void setVec4(gs_effect_t *e, const char *name, float x, float y, float z, float w)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name)) {
		vec4 v;
		vec4_set(&v, x, y, z, w);
		gs_effect_set_vec4(p, &v);
	}
}
void setTexture(gs_effect_t *e, const char *name, gs_texture_t *t)
{
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name))
		gs_effect_set_texture(p, t);
}

} // namespace

bool composition08_load_effect(State *s)
{
	if (s->effect)
		return true;
	// A failure is final for this state. Without this check a missing or broken effect file would
	// be read and logged again on each frame that needs it.
	if (s->effect_failed)
		return false;
	++s->stats.effect_loads;
	char *path = obs_module_file("composition08.effect");
	char *error = nullptr;
	if (path)
		s->effect = gs_effect_create_from_file(path, &error);
	if (!s->effect) {
		char message[256];
		std::snprintf(message, sizeof(message), "Composition effect failed: %.180s",
			      path && error && *error ? error : "missing file");
		// The status is written directly and before effect_failed is set; from then on
		// setMediaStatus leaves this message in place.
		setStatus(s, message);
		blog(LOG_ERROR, "[composition08] %s", message);
		s->effect_failed = true;
		s->stats.effect_failed = true;
	}
	bfree(error);
	bfree(path);
	return s->effect != nullptr;
}

// Draws one technique into a target that is created on first use. The format counts only at that
// creation, so a target must be used with one format. The texture returned belongs to the target
// and is overwritten by its next draw; null means that nothing was drawn, and callers fall back to
// their input.
gs_texture_t *composition08_draw_technique(State *s, gs_texrender_t *&target, const char *technique,
					   gs_texture_t *image, uint32_t width, uint32_t height, gs_color_format format)
{
	if (!target)
		target = gs_texrender_create(format, GS_ZS_NONE);
	if (!target)
		return nullptr;
	// A texrender refuses a second begin until it is reset, so without this the target would keep
	// its first picture.
	gs_texrender_reset(target);
	if (!gs_texrender_begin_with_color_space(target, width, height, GS_CS_SRGB))
		return nullptr;
	vec4 clear;
	vec4_zero(&clear);
	gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
	gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
	setTexture(s->effect, "image", image);
	bool drawn = false;
	// The loop runs once per pass and not at all when the effect lacks the technique, in which
	// case drawn stays false. The explicit size lets the sprite be drawn without a texture, as the
	// solid background needs.
	while (gs_effect_loop(s->effect, technique)) {
		gs_draw_sprite(image, 0, width, height);
		drawn = true;
	}
	gs_texrender_end(target);
	return drawn ? gs_texrender_get_texture(target) : nullptr;
}

namespace {

void setMaskPoints(gs_effect_t *e, const grade08_mask_arrays &m)
{
	// Prefers to set the points as one block. If the effect exposes them as numbered parameters
	// instead, point 2 of shape 1 is found under the index kMaskShapePoints + 2.
	if (gs_eparam_t *block = gs_effect_get_param_by_name(e, "mask_points")) {
		gs_effect_set_val(block, m.points, sizeof(m.points));
		return;
	}
	// Element form: only the points a shape reads are set.
	char name[32];
	for (int shape = 0; shape < m.count; ++shape) {
		const int n = std::min(int(m.meta[shape][1]), kMaskShapePoints);
		for (int i = 0; i < n; ++i) {
			std::snprintf(name, sizeof(name), "mask_points%d", shape * kMaskShapePoints + i);
			if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name))
				gs_effect_set_val(p, m.points[shape][i], sizeof(float) * 4);
		}
	}
}

} // namespace

// Loads the masks of one stage into the shared effect, replacing those of the stage before, so it
// has to be called right before that stage's draw.
void composition08_bind_masks(State *s, int mode)
{
	const grade08_mask_arrays &m = mode == kMaskForeground   ? s->foreground_masks
				       : mode == kMaskBackground ? s->background_masks
								 : s->overall_masks;
	grade_mask_state *raster = s->mask_states[mode == kMaskForeground   ? msForeground
						  : mode == kMaskBackground ? msBackground
									    : msOverall];
	gs_effect_t *e = s->effect;
	setInt(e, "mask_count", m.count);
	setBool(e, "mask_invert", m.invert);
	effectSetVec4Array(e, "mask_meta", &m.meta[0][0], kMaskShapeCount);
	setMaskPoints(e, m);
	setVec2(e, "source_size", float(s->frame_width), float(s->frame_height));
	const float *rect = s->background_rect;
	const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	// Background masks are placed relative to the picture and not to the frame, so they follow it
	// when it is letterboxed or cropped. This needs the background_rect that
	// composition08_render_background set earlier in the same frame.
	const float *uv = mode == kMaskBackground ? rect : unit;
	setVec4(e, "mask_uv_rect", uv[0], uv[1], uv[2], uv[3]);
	grade_mask_bind(raster, e, s->frame_width, s->frame_height, uv[2], uv[3]);
}

// The mode selects the masks and the lookup table together. If the draw fails, the ungraded input
// is returned, so the frame loses the grade but not the picture.
gs_texture_t *composition08_grade(State *s, gs_texrender_t *&target, gs_texture_t *image, int mode)
{
	composition08_bind_masks(s, mode);
	grade08_lut_bind(mode == kMaskBackground ? s->background_grade : s->overall_grade, s->effect);
	gs_texture_t *out =
		composition08_draw_technique(s, target, "Grade", image, s->frame_width, s->frame_height, GS_RGBA32F);
	return out ? out : image;
}

gs_texture_t *composition08_composite(State *s, gs_texture_t *foreground, gs_texture_t *background,
				      gs_texrender_t *&target)
{
	// The foreground is bound as "image" by the draw itself, so only the background has to be set
	// here. A failed draw returns the plain foreground.
	setTexture(s->effect, "background_image", background);
	gs_texture_t *out = composition08_draw_technique(s, target, "Composite", foreground, s->frame_width,
							 s->frame_height, GS_RGBA32F);
	++s->stats.composite_draws;
	return out ? out : foreground;
}

// Returns the background at frame size, before grading, and sets background_rect to the part of
// the frame it fills. Media is drawn or reused first; without a usable picture the result is a
// solid fill, which is transparent unless kind is 1. The texture stays owned by its target.
gs_texture_t *composition08_render_background(State *s)
{
	gs_effect_t *e = s->effect;
	const uint32_t W = s->frame_width, H = s->frame_height;
	s->background_rect[0] = 0.0f;
	s->background_rect[1] = 0.0f;
	s->background_rect[2] = 1.0f;
	s->background_rect[3] = 1.0f;
	const bool solid = s->kind == 0 || s->kind == 1;
	setBool(e, "solid_enabled", solid);
	const uint32_t c = s->color;
	// Red is the lowest byte. 0xff303030 gives 48 / 255, about 0.19, for red, green and blue, and
	// 1.0 for alpha.
	if (s->kind == 1)
		setVec4(e, "solid_color", float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
			float((c >> 16) & 0xff) / 255.0f, float((c >> 24) & 0xff) / 255.0f);
	else
		setVec4(e, "solid_color", 0.0f, 0.0f, 0.0f, 0.0f);

	gs_texture_t *media_texture = nullptr;
	if ((s->kind == 2 || s->kind == 3) && s->media) {
		gs_texrender_t *&target = s->targets[tMedia];
		if (!target)
			target = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
		const uint32_t mw = obs_source_get_width(s->media);
		const uint32_t mh = obs_source_get_height(s->media);
		// Shown media that gives no picture any more (its file replaced by
		// one the host cannot read) keeps the last picture it gave.
		gs_texture_t *last = target ? gs_texrender_get_texture(target) : nullptr;
		// The old picture counts only if this same media drew it at the current frame size; after
		// a swap or a resize it would be the wrong one. Its saved rectangle is restored with it,
		// so masks still line up.
		if (last && (!mw || !mh) && s->drawn_serial == s->media_serial && gs_texture_get_width(last) == W &&
		    gs_texture_get_height(last) == H) {
			std::copy(std::begin(s->drawn_rect), std::end(s->drawn_rect), s->background_rect);
			if (!s->picture_lost)
				blog(LOG_WARNING, "[composition08] background media gives no picture; keeping its last: %s",
				     s->media_file.c_str());
			s->picture_lost = true;
			return last;
		}
		// Holds the inputs the drawn picture depends on. A change in frame size, media size, fit
		// or serial makes the cached still invalid and forces a redraw.
		StillPictureKey key;
		key.serial = s->media_serial;
		key.width = W;
		key.height = H;
		key.media_width = mw;
		key.media_height = mh;
		key.fit = s->fit;
		const bool still = StillPictureCache::isStill(s->media_kind, s->media_file);
		const uint64_t now = now_ns();
		if (last && still && s->drawn_serial == s->media_serial && s->still.holds(key, now)) {
			std::copy(std::begin(s->drawn_rect), std::end(s->drawn_rect), s->background_rect);
			return last;
		}
		// Forgets the cached still before the target is reset. If the draw below fails, the next
		// frame then cannot take the emptied target for a valid picture.
		s->still.clear();
		if (target) {
			gs_texrender_reset(target);
			if (mw && mh && gs_texrender_begin_with_color_space(target, W, H, GS_CS_SRGB)) {
				vec4 clear;
				vec4_zero(&clear);
				gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
				gs_ortho(0.0f, float(W), 0.0f, float(H), -100.0f, 100.0f);
				// For a 1000x1000 picture in a 1920x1080 frame, sx is 1.92 and sy is 1.08. Fit 0
				// takes 1.08 and draws 1080x1080 with bars, giving the rectangle x 0.21875, y 0,
				// width 0.5625, height 1. Fit 1 takes 1.92 and draws 1920x1920, so y becomes about
				// -0.39 and height about 1.78, which crops top and bottom.
				const float sx = float(W) / float(mw), sy = float(H) / float(mh);
				const float scale = s->fit == 1 ? std::max(sx, sy) : std::min(sx, sy);
				const float dw = float(mw) * scale, dh = float(mh) * scale;
				s->background_rect[0] = (1.0f - dw / float(W)) / 2.0f;
				s->background_rect[1] = (1.0f - dh / float(H)) / 2.0f;
				s->background_rect[2] = dw / float(W);
				s->background_rect[3] = dh / float(H);
				gs_matrix_push();
				gs_matrix_translate3f((float(W) - dw) / 2.0f, (float(H) - dh) / 2.0f, 0.0f);
				gs_matrix_scale3f(scale, scale, 1.0f);
				// The source has to deliver linear colour into the float target. Both switches are
				// then put back to the off state that renderFrame set for the remaining draws.
				gs_set_linear_srgb(true);
				gs_enable_framebuffer_srgb(false);
				obs_source_video_render(s->media);
				gs_set_linear_srgb(false);
				gs_enable_framebuffer_srgb(false);
				gs_matrix_pop();
				gs_texrender_end(target);
				media_texture = gs_texrender_get_texture(target);
				++s->stats.media_draws;
				// Written only after a completed draw, so drawn_serial and drawn_rect describe
				// what the target really holds.
				s->drawn_serial = s->media_serial;
				std::copy(std::begin(s->background_rect), std::end(s->background_rect), s->drawn_rect);
				s->picture_lost = false;
				if (still)
					s->still.drawn(key, now);
			}
		}
	}
	// The media target already holds premultiplied linear colour: "Normalize"
	// (source_linear, not straight) would copy it.
	if (media_texture)
		return media_texture;
	const uint32_t solid_color = s->kind == 1 ? c : 0;
	if (s->kind == 2 || s->kind == 3) {
		// Media is wanted but has no picture yet: a transparent fill stands in, so the composite
		// still has a valid background texture.
		setBool(e, "solid_enabled", true);
		setVec4(e, "solid_color", 0.0f, 0.0f, 0.0f, 0.0f);
	}
	// A solid background is drawn once per colour and size.
	if (s->solid_cached && s->solid_cached_color == solid_color && s->solid_cached_width == W &&
	    s->solid_cached_height == H && s->targets[tNormalize]) {
		// Effect parameters keep their values between techniques, so the solid switch is turned
		// off again on both ways out.
		setBool(e, "solid_enabled", false);
		return gs_texrender_get_texture(s->targets[tNormalize]);
	}
	setBool(e, "source_linear", true);
	setBool(e, "source_straight", false);
	gs_texture_t *out = composition08_draw_technique(s, s->targets[tNormalize], "Normalize", nullptr, W, H,
							 GS_RGBA32F);
	++s->stats.normalize_draws;
	setBool(e, "solid_enabled", false);
	s->solid_cached = out != nullptr;
	s->solid_cached_color = solid_color;
	s->solid_cached_width = W;
	s->solid_cached_height = H;
	return out;
}

void composition08_render_preview_slot(State *s, int index, gs_texture_t *image, bool full, uint64_t now)
{
	if (!image)
		return;
	const uint32_t W = s->frame_width, H = s->frame_height;
	const uint32_t m = std::max(W, H);
	uint32_t w = W, h = H;
	bool full_preview = true;
	// A 1920x1080 frame gives a 960x540 thumbnail. The product is taken in 64 bits so that it
	// cannot overflow, and the lower limit of 1 keeps a very thin frame from getting a side of 0.
	// Frames whose long side is 960 or less are not scaled.
	if (!full && m > kThumbLongSide) {
		w = std::max<uint32_t>(1, uint32_t(uint64_t(W) * kThumbLongSide / m));
		h = std::max<uint32_t>(1, uint32_t(uint64_t(H) * kThumbLongSide / m));
		full_preview = false;
	}
	setBool(s->effect, "full_preview", full_preview);
	setVec2(s->effect, "preview_step", 1.0f / float(w), 1.0f / float(h));
	// Thumbnails and full previews have separate targets and surfaces, so drawing both in one
	// frame does not recreate the staging surface at each change of size.
	const int k = full ? 1 : 0;
	gs_texture_t *preview =
		composition08_draw_technique(s, s->preview_targets[k], "Preview", image, w, h, GS_RGBA);
	if (!preview)
		return;
	gs_stagesurf_t *&surface = s->preview_surfaces[k];
	if (surface && (gs_stagesurface_get_width(surface) != w || gs_stagesurface_get_height(surface) != h)) {
		gs_stagesurface_destroy(surface);
		surface = nullptr;
	}
	if (!surface)
		surface = gs_stagesurface_create(w, h, GS_RGBA);
	if (!surface)
		return;
	gs_stage_texture(surface, preview);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	// The surface is mapped right after the copy was issued, so the call can wait for the GPU. The
	// preview intervals limit how often that happens.
	if (!gs_stagesurface_map(surface, &data, &linesize))
		return;
	auto *pixels = static_cast<uint8_t *>(bmalloc(size_t(w) * h * 4));
	// Copied row by row, because a mapped row can be longer than w * 4 bytes while the slot's
	// pixels have no padding.
	for (uint32_t y = 0; y < h; ++y)
		std::memcpy(pixels + size_t(y) * w * 4, data + size_t(y) * linesize, size_t(w) * 4);
	gs_stagesurface_unmap(surface);
	PreviewSlot &slot = s->slots[index];
	// The old picture is freed only once the new one is complete; each earlier return leaves the
	// slot as it was.
	bfree(slot.pixels);
	slot.pixels = pixels;
	slot.width = w;
	slot.height = h;
	slot.frame_ns = now;
	++s->stats.preview_renders;
}

// Tells the caller whether this frame needs the foreground from before its grade: a foreground
// mask restores parts of it, and some live previews show it.
bool composition08_needs_ungraded(composition08_state *s)
{
	if (!s)
		return false;
	std::lock_guard<std::mutex> guard(s->lock);
	if (maskUsed(s->foreground_masks))
		return true;
	const uint64_t now = now_ns();
	for (int i = 0; i < kPreviewSlotCount; ++i)
		if (slotLive(s->slots[i], now) && showsUngradedForeground(slotKey(i)))
			return true;
	return false;
}

namespace {

gs_texture_t *renderFrame(composition08_state *s, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
			  uint32_t height)
{
	// Held for the whole frame, so an update cannot change masks or swap grades between two
	// stages. Accessors that only try the lock fail during this time.
	std::lock_guard<std::mutex> guard(s->lock);
	const uint64_t now = now_ns();
	const bool background_active = s->enabled && s->kind > 0;
	bool draw_background = background_active;
	bool any_live = false;
	for (int i = 0; i < kPreviewSlotCount; ++i) {
		PreviewSlot &slot = s->slots[i];
		if (slotLive(slot, now)) {
			any_live = true;
			// Slots 18 to 35 preview the background alone, so it is drawn for them even while the
			// composition is disabled and the output does not use it.
			if (i >= 18 && i < 36)
				draw_background = true;
		} else if (slot.pixels) {
			// Nobody has asked for this preview lately, so its pixels are freed. A zero frame_ns
			// lets the next request be drawn without waiting for an interval.
			bfree(slot.pixels);
			slot.pixels = nullptr;
			slot.width = slot.height = 0;
			slot.frame_ns = 0;
		}
	}
	if (s->scene_linked) {
		draw_background = false;
		releaseSource(s, s->media, s->media_showing);
		releasePending(s);
	}
	s->frame_width = width;
	s->frame_height = height;
	const bool fg_mask = maskUsed(s->foreground_masks);
	// Nothing would change the picture, so the input texture is returned untouched. The media sync
	// still runs, because it has to drop the showing count and any pending load.
	if (!background_active && !s->overall_on && !any_live && !fg_mask) {
		composition08_sync_background_media(s, draw_background);
		++s->stats.passthrough_frames;
		return final;
	}
	composition08_sync_background_media(s, draw_background);
	if (!composition08_load_effect(s))
		return final;
	++s->stats.composed_frames;

	const bool linear = gs_get_linear_srgb();
	const bool framebuffer = gs_framebuffer_srgb_enabled();
	gs_set_linear_srgb(false);
	gs_enable_framebuffer_srgb(false);
	gs_blend_state_push();
	// Stages replace the target's content instead of blending onto it; the shaders work out the
	// mix themselves. The saved blend and sRGB state is restored before returning, since the host
	// goes on drawing with it.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);

	gs_texture_t *base = final;
	if (ungraded && fg_mask) {
		composition08_bind_masks(s, kMaskForeground);
		setTexture(s->effect, "original_image", ungraded);
		if (gs_texture_t *t = composition08_draw_technique(s, s->targets[tMaskRestore], "MaskForeground", final,
								   width, height, GS_RGBA32F))
			base = t;
		++s->stats.mask_restore_draws;
	}

	gs_texture_t *raw_background = nullptr;
	gs_texture_t *graded_background = nullptr;
	if (draw_background) {
		raw_background = composition08_render_background(s);
		graded_background = raw_background;
		// An identity grade without a mask would copy its input.
		if (raw_background && (!s->background_identity || maskUsed(s->background_masks))) {
			graded_background = composition08_grade(s, s->targets[tBackgroundGrade], raw_background,
								kMaskBackground);
			++s->stats.background_grade_draws;
		}
	}

	gs_texture_t *output = base;
	// background_active is tested again because the background may have been drawn for a preview
	// alone, and then it must not reach the output.
	if (background_active && graded_background)
		output = composition08_composite(s, base, graded_background, s->targets[tComposite]);
	if (s->overall_on) {
		output = composition08_grade(s, s->targets[tOverallGrade], output, kMaskOverall);
		++s->stats.overall_grade_draws;
	}

	for (int i = 0; i < kPreviewSlotCount; ++i) {
		PreviewSlot &slot = s->slots[i];
		// A slot is drawn only if it was requested after its last picture. A thumbnail then waits
		// at least 33 ms and a full preview 100 ms from that picture, which allows about 30 and 10
		// readbacks per second.
		if (!slotLive(slot, now) || slot.requested_ns <= slot.frame_ns)
			continue;
		const SlotKey k = slotKey(i);
		const uint64_t interval = k.full ? kFullInterval : kThumbInterval;
		if (slot.frame_ns != 0 && now - slot.frame_ns < interval)
			continue;
		gs_texture_t *foreground = ungraded && showsUngradedForeground(k) ? ungraded : base;
		gs_texture_t *background =
			(k.bypass == 2 || (k.bypass == 1 && k.target == 1)) ? raw_background : graded_background;
		gs_texture_t *image = nullptr;
		if (k.view == 0) {
			image = foreground;
		} else if (k.view == 1) {
			image = background;
		} else if (k.bypass == 0) {
			// With nothing bypassed, the combined preview is the frame's own output, so no extra
			// stage is drawn.
			image = output;
		} else {
			image = foreground;
			// Variants with a bypass are composed again in the preview targets, because output may
			// still be the texture of tComposite or tOverallGrade and is returned after this loop.
			if (background_active && background)
				image = composition08_composite(s, foreground, background, s->targets[tPreviewComposite]);
			const bool skip_overall = k.bypass == 2 || (k.bypass == 1 && k.target == 2);
			if (!skip_overall && s->overall_on)
				image = composition08_grade(s, s->targets[tPreviewOverall], image, kMaskOverall);
		}
		composition08_render_preview_slot(s, i, image, k.full == 1, now);
	}

	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(framebuffer);
	gs_set_linear_srgb(linear);
	return output;
}

} // namespace

gs_texture_t *composition08_render(composition08_state *s, gs_texture_t *final, gs_texture_t *ungraded,
				   uint32_t width, uint32_t height)
{
	if (!s || !final)
		return final;
	return renderFrame(s, final, ungraded, width, height);
}

// ---- Accessor operations ------------------------------------------------------------

bool composition08_copy_preview(composition08_state *s, uint32_t view, uint32_t bypass, uint32_t target, bool full,
				uint8_t **pixels, uint32_t *width, uint32_t *height, uint64_t *stamp)
{
	if (!s || !pixels || !width || !height || !stamp || view >= 3 || bypass >= 3 || target >= 3)
		return false;
	// A caller does not wait for a running render; it gets false and has to ask again. A missed
	// lock also leaves the request unrecorded.
	std::unique_lock<std::mutex> guard(s->lock, std::try_to_lock);
	if (!guard.owns_lock())
		return false;
	const uint64_t now = now_ns();
	PreviewSlot &slot = s->slots[previewSlotIndex(view, bypass, target, full)];
	// Asking is what gets a preview drawn, so a first call normally returns false and a later one
	// finds the picture. Callers have to keep asking at least every half second to keep the slot
	// live.
	slot.requested_ns = now;
	// The stamp is the time of the picture the caller already has, so the same picture is not
	// copied twice. A picture one second old or more is withheld as stale. On success the caller
	// owns the copied pixels and frees them with bfree.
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
	// The values are those of the last rendered frame; false here means that no frame with a size
	// has been rendered yet, although the outputs were written.
	return s->frame_width != 0 && s->frame_height != 0;
}

bool composition08_media_control(composition08_state *s, uint32_t command, int64_t ms)
{
	if (!s || command > 3)
		return false;
	obs_source_t *media = nullptr;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// The reference keeps the media alive after the lock is dropped, so the command runs
		// without holding up the render.
		media = s->media ? obs_source_get_ref(s->media) : nullptr;
	}
	if (!media)
		return false;
	mediaCommand(media, command, ms);
	obs_source_release(media);
	return true;
}

bool composition08_media_status(composition08_state *s, int64_t *time_ms, int64_t *duration_ms,
				int32_t *media_state, char *text, size_t size)
{
	if (!s)
		return false;
	obs_source_t *media = nullptr;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		media = s->media ? obs_source_get_ref(s->media) : nullptr;
		if (text && size)
			std::snprintf(text, size, "%s", s->status);
	}
	// Without shown media the numbers are 0 and the call still succeeds, since the status text is
	// useful then too. Releasing a null source is a no-op in libobs.
	if (time_ms)
		*time_ms = media ? obs_source_media_get_time(media) : 0;
	if (duration_ms)
		*duration_ms = media ? obs_source_media_get_duration(media) : 0;
	if (media_state)
		*media_state = media ? int32_t(obs_source_media_get_state(media)) : 0;
	obs_source_release(media);
	return true;
}

// A null clock brings back the system time. The setting is shared by all composition states in the
// process.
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
	// The counters are kept as the work is done, while these fields are filled in from the state
	// at the moment of asking.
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
