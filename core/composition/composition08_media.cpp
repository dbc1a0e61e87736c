// The background media: the private image or video source behind the
// person, made, swapped, shown and released outside any render call.
#include "core/composition/composition08_state.h"

#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"

#include <obs-module.h>
#include <obs.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace r417::composition {
namespace {

// Moves a background from request to display in two stages. syncBackgroundMedia compares the
// wanted background with the pending one, queues source actions and raises tick_work;
// composition08_tick takes the queue and any creation request under the lock and carries them out
// after unlocking. A new source waits in pending_media until picture, size and grade are ready,
// then replaces media, so the old background stays up meanwhile.
void queue(State *s, MediaAction::Op op, obs_source_t *source, bool take_ref)
{
	// With take_ref the action gets a reference of its own; without it the action takes over the
	// caller's.
	s->actions.push_back(MediaAction{op, take_ref ? obs_source_get_ref(source) : source});
}

// Grade, identity and mask state change hands together, so a picture is not shown with another
// asset's grade. Setting shown_key at the end makes a repeated call do nothing; a second swap
// would bring the old grade back.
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
	OBSDataAutoRelease settings = obs_data_create();
	const char *id = kind == 2 ? "image_source" : "ffmpeg_source";
	if (kind == 2) {
		obs_data_set_string(settings, "file", file.c_str());
		obs_data_set_bool(settings, "unload", true);
	} else {
		obs_data_set_bool(settings, "is_local_file", true);
		obs_data_set_string(settings, "local_file", file.c_str());
		obs_data_set_bool(settings, "looping", loop);
		obs_data_set_bool(settings, "restart_on_activate", false);
		obs_data_set_bool(settings, "close_when_inactive", true);
		// Keeps the last frame up when a video that does not loop reaches its end.
		obs_data_set_bool(settings, "clear_on_media_end", false);
	}
	return obs_source_create_private(id, kMediaName, settings);
}

bool videoHasFrame(obs_source_t *source)
{
	// A frame obtained here must go back through obs_source_release_frame, even when it turns out
	// to be unusable.
	obs_source_frame *frame = obs_source_get_frame(source);
	if (!frame)
		return false;
	const bool ok = frame->data[0] && frame->width > 0 && frame->height > 0;
	obs_source_release_frame(source, frame);
	return ok;
}

} // namespace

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

// Drops the field's source: its showing count and reference go on the queue.
void releaseSource(State *s, obs_source_t *&source, bool &showing)
{
	// A shown source queues two actions and gives up two references: the one taken for the lowered
	// count, then the field's own. The release comes last so the source outlives the count change.
	if (source) {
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
	// -1 matches neither media kind, so the next wanted media background counts as new even for
	// the same file.
	s->pending_kind = -1;
	s->create_requested = false;
}

void runActions(std::vector<MediaAction> &actions)
{
	// Every action ends by releasing its reference; for kRelease that is the whole work.
	for (const MediaAction &a : actions) {
		if (a.op == MediaAction::kIncShowing)
			obs_source_inc_showing(a.source);
		else if (a.op == MediaAction::kDecShowing)
			obs_source_dec_showing(a.source);
		obs_source_release(a.source);
	}
	actions.clear();
}

void syncBackgroundMedia(State *s, bool wanted)
{
	if (wanted && (s->kind == 2 || s->kind == 3)) {
		// The pending kind, file and loop flag stay set after a swap, failure or timeout, so the
		// same request is not made again each time this runs.
		const bool same = s->pending_kind == s->kind && s->pending_file == s->file &&
				  s->pending_loop == s->loop;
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
				// The timeout counts from the request, so the time spent creating the source is
				// included.
				s->pending_started_ns = nowNs();
			}
		}
	} else if (wanted) {
		// A background without media has no picture to wait for: both sources go and the grade is
		// promoted at once if ready.
		releasePending(s);
		releaseSource(s, s->media, s->media_showing);
		s->media_kind = 0;
		setMediaStatus(s, "");
		promotePendingGrade(s);
	}

	if (s->pending_media) {
		// An image source delivers no asynchronous frames, so its size alone shows that it has
		// loaded.
		const bool ready = s->pending_kind == 2 || videoHasFrame(s->pending_media);
		const bool sized = obs_source_get_width(s->pending_media) > 0 &&
				   obs_source_get_height(s->pending_media) > 0;
		if (ready && s->pending_grade_ready && sized) {
			releaseSource(s, s->media, s->media_showing);
			// The reference and the showing count move over unchanged; clearing pending_media
			// keeps a later releasePending from dropping the source now on show.
			s->media = s->pending_media;
			s->media_showing = s->pending_showing;
			s->pending_media = nullptr;
			s->pending_showing = false;
			s->media_kind = s->pending_kind;
			s->media_file = s->pending_file;
			++s->media_serial;
			s->picture_lost = false;
			++s->stats.media_swaps;
			promotePendingGrade(s);
		} else if (nowNs() - s->pending_started_ns > kMediaTimeout) {
			releaseSource(s, s->pending_media, s->pending_showing);
			setMediaStatus(s, "背景加载失败或超时，保留上一份可用背景");
		}
	}

	if (s->media && !s->media_showing) {
		queue(s, MediaAction::kIncShowing, s->media, true);
		// Set when the action is queued, not when it runs, so the next call does not raise the
		// count twice.
		s->media_showing = true;
	}
	// The current media is hidden but keeps its reference, so it can be shown again while a new
	// pending source is made.
	if (!wanted) {
		releasePending(s);
		if (s->media && s->media_showing) {
			queue(s, MediaAction::kDecShowing, s->media, true);
			s->media_showing = false;
		}
	}
	// A pending image keeps the tick running so a failed decode is noticed, and a video so its
	// play state follows the paused setting.
	s->tick_work = !s->actions.empty() || s->create_requested || (s->pending_media && s->pending_kind == 2) ||
		       (s->media && s->media_kind == 3);
}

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
		obs_source_set_muted(source, true);
		// Raised before the source is installed; pending_showing records it so that releaseSource
		// later lowers it.
		obs_source_inc_showing(source);
	}
	bool installed = false;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// The request may have changed while the source was being made without the lock, so it is
		// compared again. A stale result is undone below and leaves the status of the newer
		// request alone.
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
			r417_log_composition(LOG_WARNING, "background media not opened (%s, %ux%u): %s", failure, width,
					     height, file.c_str());
		else
			r417_log_composition(LOG_WARNING, "background media not opened (%s): %s", failure,
					     file.c_str());
	}
}

// A shown background video follows "background08_paused" (media: a reference
// of the caller's, released here).
void alignPlayState(obs_source_t *media, bool paused)
{
	if (!media)
		return;
	// States other than playing and paused are left alone, so an ended video is not restarted
	// here.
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
	if (!pending || s->pending_kind != 2 || !obs_source_showing(pending) ||
	    (obs_source_get_width(pending) > 0 && obs_source_get_height(pending) > 0))
		return false;
	*file = s->pending_file;
	// The pending kind and file are kept, unlike in releasePending, so the refused image is not
	// requested again until the settings differ.
	releaseSource(s, s->pending_media, s->pending_showing);
	setMediaStatus(s, "背景媒体无法打开，保留上一份可用背景");
	return true;
}

} // namespace
} // namespace r417::composition

namespace r417 {

using namespace composition;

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
	// Cleared before the state is read, so work flagged during this tick is kept for the next one;
	// an idle tick does not take the lock.
	if (!s->tick_work.exchange(false))
		return;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// Comes before the queue is taken, so the release it queues runs in this same tick.
		dropped = dropUndecodedImage(s, &undecoded);
		actions.swap(s->actions);
		if (s->create_requested) {
			s->create_requested = false;
			// Copied because the pending fields can change once the lock is dropped; kind stays 0
			// when nothing was requested.
			kind = s->pending_kind;
			file = s->pending_file;
			loop = s->pending_loop;
		}
		if (s->media && s->media_kind == 3)
			video = obs_source_get_ref(s->media);
		paused = s->paused;
	}
	runActions(actions);
	if (dropped)
		r417_log_composition(LOG_WARNING, "background media not opened (the image could not be decoded): %s",
				     undecoded.c_str());
	if (kind == 2 || kind == 3)
		createRequestedMedia(s, kind, file, loop);
	alignPlayState(video, paused);
}

} // namespace r417
