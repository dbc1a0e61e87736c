// Create, destroy and the settings: the background kind, file, colour and
// fit, the background and overall grades (one stored per background asset)
// and their masks.
#include "core/composition/composition08_state.h"

#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_lut_worker.h"
#include "core/grade/grade08_settings.h"
#include "core/host/callback_guard.h"
#include "core/host/data_json.h"
#include "core/host/module_log.h"
#include "core/regions/grade_mask_state.h"

#include <obs.hpp>

#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace r417 {

using namespace composition;

// Returns a complete state or null. A partial failure goes through composition08_destroy, which
// works on a half-built state because every handle starts as null.
composition08_state *composition08_create(obs_source_t *filter)
{
	State *s = new (std::nothrow) State;
	if (!s)
		return nullptr;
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

// Releasing the sources only queues the host calls, so runActions has to follow or their
// references would never be dropped. It runs before the graphics context is entered, as those
// calls take host-wide locks.
void composition08_destroy(composition08_state *s)
{
	if (!s)
		return;
	releaseSource(s, s->pending_media, s->pending_showing);
	releaseSource(s, s->media, s->media_showing);
	runActions(s->actions);
	grade08_lut_worker_destroy(s->background_grade);
	grade08_lut_worker_destroy(s->pending_background_grade);
	grade08_lut_worker_destroy(s->overall_grade);
	for (grade_mask_state *m : s->mask_states)
		grade_mask_destroy(m);
	// Effects, render targets and staging surfaces may only be destroyed inside the graphics
	// context.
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

// Defaults apply only where the settings hold no value. With kind 0 and the composition disabled,
// a new filter passes its frames through. Grade defaults are not set here; gradeObject adds them
// to its private copies.
void composition08_defaults(obs_data_t *settings)
{
	obs_data_set_default_int(settings, "background08_kind", 0);
	obs_data_set_default_int(settings, "background08_color", 0xff303030);
	obs_data_set_default_string(settings, "background08_file", "");
	obs_data_set_default_int(settings, "background08_fit", 0);
	obs_data_set_default_bool(settings, "background08_loop", true);
	obs_data_set_default_bool(settings, "background08_paused", false);
	obs_data_set_default_bool(settings, "composition08_enabled", false);
	obs_data_set_default_bool(settings, "composition08_scene_linked", false);
}

// Names the background a grade is stored under. Kind 2 with a.png gives "2:a.png". Kinds 0 and 1
// ignore a file left in the settings, so all solid colours share the key "1:" and one grade.
std::string composition08_asset_key(int kind, const char *file)
{
	char key[4096];
	std::snprintf(key, sizeof(key), "%d:%s", kind, (kind == 2 || kind == 3) && file ? file : "");
	return key;
}

namespace {

// A private copy of the key's grade object (empty when missing) with the
// grading defaults registered on it. The update runs deferred on the graphics
// thread while host threads read and serialize the settings, so it registers
// nothing on the host's object: a default added to an item moves it.
obs_data_t *gradeObject(obs_data_t *settings, const char *key)
{
	OBSDataAutoRelease stored = obs_data_get_obj(settings, key);
	obs_data_t *grade = r417::dataCopy(stored);
	grade08_params_defaults(grade);
	return grade;
}

// Compares the serialized text; if either object is missing the answer is false.
bool sameJson(obs_data_t *a, obs_data_t *b)
{
	return a && b && r417::dataJson(a) == r417::dataJson(b);
}

bool isIdentity(obs_data_t *grade)
{
	grade08_params p;
	grade08_params_read(grade, &p);
	return grade08_params_is_identity(&p);
}

} // namespace

namespace {

// Works in three steps: the settings and masks under the lock, the grade workers without it, then
// the flags that switch the grades on under the lock again. A frame can therefore run between the
// steps.
void updateSettings(composition08_state *s, obs_data_t *settings)
{
	const int64_t stored_kind = obs_data_get_int(settings, "background08_kind");
	// The range is checked on the 64-bit value, before narrowing: 4294967298 would otherwise turn
	// into kind 2. Anything outside 0 to 3 becomes 0.
	const int kind = stored_kind >= 0 && stored_kind <= 3 ? int(stored_kind) : 0;
	const std::string file = obs_data_get_string(settings, "background08_file");
	const std::string key = composition08_asset_key(kind, file.c_str());

	OBSDataAutoRelease background = gradeObject(settings, "background_grade08");
	OBSDataAutoRelease overall = gradeObject(settings, "overall_grade08");
	const bool overall_identity = isIdentity(overall);

	bool pending_slot;
	{
		std::lock_guard<std::mutex> guard(s->lock);
		// The background has changed, so the previous one's grade is filed under its old key. On
		// the first update asset_key is empty and nothing is filed.
		if (!s->asset_key.empty() && s->asset_key != key && s->grade_snapshot) {
			OBSDataAutoRelease assets = obs_data_get_obj(settings, "background08_assets");
			if (!assets)
				assets = obs_data_create();
			OBSDataAutoRelease stored = r417::dataCopy(s->grade_snapshot);
			obs_data_set_obj(assets, s->asset_key.c_str(), stored);
			// An unchanged grade means only the background was switched, so the grade stored for
			// the new one is loaded, or defaults if there is none. If the same update also brought
			// a different grade, that one is kept.
			if (sameJson(background, s->grade_snapshot)) {
				OBSDataAutoRelease next = obs_data_get_obj(assets, key.c_str());
				if (!next)
					next = obs_data_create();
				grade08_params_defaults(next);
				obs_data_set_obj(settings, "background_grade08", next);
				background = std::move(next);
			}
			obs_data_set_obj(settings, "background08_assets", assets);
		}
		s->asset_key = key;
		obs_data_release(s->grade_snapshot);
		// This copy is what the next update compares with and files under this key, so it must be
		// taken after any swap of `background` above.
		s->grade_snapshot = r417::dataCopy(background);

		s->kind = kind;
		s->file = file;
		s->color = uint32_t(obs_data_get_int(settings, "background08_color"));
		s->fit = obs_data_get_int(settings, "background08_fit") == 1 ? 1 : 0;
		s->scene_linked = obs_data_get_bool(settings, "composition08_scene_linked");
		// Scene linking overrules the enabled setting, so renderFrame sees no active background.
		s->enabled = !s->scene_linked && obs_data_get_bool(settings, "composition08_enabled");
		s->loop = obs_data_get_bool(settings, "background08_loop");
		s->paused = obs_data_get_bool(settings, "background08_paused");

		// While the new background is not yet the shown one, its masks and grade go to the pending
		// set. The picture still on screen keeps its own until then.
		pending_slot = s->shown_key != key;
		grade08_mask_read(settings, &s->foreground_masks);
		grade08_mask_arrays &bg_masks = pending_slot ? s->pending_background_masks : s->background_masks;
		grade08_mask_read(background, &bg_masks);
		grade08_mask_read(overall, &s->overall_masks);
		s->foreground_masks.has_raster = grade_mask_update(s->mask_states[msForeground], settings);
		bg_masks.has_raster = grade_mask_update(
			s->mask_states[pending_slot ? msPendingBackground : msBackground], background);
		s->overall_masks.has_raster = grade_mask_update(s->mask_states[msOverall], overall);
		// Lowered before the pending worker gets the new grade, so that a frame running in between
		// does not take the old one for ready.
		if (pending_slot)
			s->pending_grade_ready = false;
	}

	const bool background_identity = isIdentity(background);
	// Called without the lock, so a frame being rendered does not have to wait for the workers.
	grade08_lut_worker_update(pending_slot ? s->pending_background_grade : s->background_grade, background);
	grade08_lut_worker_update(s->overall_grade, overall);

	{
		std::lock_guard<std::mutex> guard(s->lock);
		s->overall_on = !s->scene_linked && !overall_identity;
		(pending_slot ? s->pending_background_identity : s->background_identity) = background_identity;
		// The lock was released in between, so another update may have chosen a different
		// background; its grade must not be marked ready by this one.
		if (pending_slot && s->asset_key == key)
			s->pending_grade_ready = true;
	}
}

} // namespace

// A null state or null settings leave everything as it is. The update builds strings and takes
// locks, which can throw, so it runs through guardCallback.
void composition08_update(composition08_state *s, obs_data_t *settings)
{
	if (!s || !settings)
		return;
	guardCallback(r417_log_composition, "composition update", [&] { updateSettings(s, settings); });
}

} // namespace r417
