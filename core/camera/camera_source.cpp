/*
 * Wraps a private camera capture or media file input, with a private matting filter attached to
 * it, as one host source. An update copies the settings, retires the input if the mode changed,
 * updates the live input or creates a new one, and merges the matting settings into the filter.
 * Size, drawing, audio and child enumeration go to the current input through a reference taken
 * under the camera's lock. The applied_* fields remember which settings last took effect: update
 * finds changes with them, and save tells whether the settings have moved past the running input
 * and filter. The filter must exist before the first update, which attaches it to the new input.
 */
#include "core/camera/camera_source.h"

#include "core/camera/camera_platform.h"
#include "core/filter/matting_filter.h"
#include "core/host/callback_guard.h"
#include "core/host/data_json.h"
#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"
#include "core/host/obs_holders.h"
#include "core/host/ui_calls.h"

#include <obs-frontend-api.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace r417 {
namespace {

constexpr const char *kVideoInputId = "ffmpeg_source";
// The same key is used at two levels: in the camera's own settings and in the settings of the
// private filter, into which updateMatting copies it.
constexpr const char *kDirKey = "region08_capture_directory";
constexpr const char *kVideoFilter = "Video files (*.mp4 *.mkv *.mov *.avi);;All files (*.*)";

// State of one camera, zeroed by bzalloc, so each applied_* string starts as null. The record owns
// one reference each to input and filter; owner is the host's source and is never released here.
// The filter is set once in create and stays until destroy, while the input comes and goes under
// the lock. A mode of -1 means that no update has run yet.
struct camera08_instance {
	obs_source_t *owner;
	obs_source_t *input;
	obs_source_t *filter;
	pthread_mutex_t lock;
	int32_t mode;
	char *applied_device;
	char *applied_file;
	char *applied_capture_directory;
	char *applied_camera_json;
	char *applied_video_json;
	char *applied_matting_json;
	bool applied_loop;
};

// Holds the mutex for a scope. The mutex has default attributes, so it must not be locked twice by
// one thread: code inside such a scope must not call inputRef, filterRef or anything else here
// that takes the lock of the same camera.
class Locked {
public:
	explicit Locked(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
	~Locked() { pthread_mutex_unlock(&mutex_); }
	Locked(const Locked &) = delete;
	Locked &operator=(const Locked &) = delete;

private:
	pthread_mutex_t &mutex_;
};

// ---- Settings helpers ----------------------------------------------------------

obs_data_t *copyOfChild(obs_data_t *settings, const char *key)
{
	DataRef child(obs_data_get_obj(settings, key));
	return r417::dataCopy(child.get());
}

obs_data_t *copyOfLive(obs_source_t *source)
{
	DataRef live(obs_source_get_settings(source));
	return r417::dataCopy(live.get());
}

// A null record means nothing was applied yet and differs from everything, even from an empty
// string, so a first update counts each value as changed. A null new value is compared as an empty
// string.
bool differs(const char *applied, const char *now)
{
	return !applied || std::strcmp(applied, now ? now : "") != 0;
}

bool differs(const char *applied, const std::string &now)
{
	return differs(applied, now.c_str());
}

// The old string is freed before the new one is copied, so value must not point into *slot. Null
// is stored as an empty string, which keeps a null slot reserved for "never applied".
void store(char **slot, const char *value)
{
	bfree(*slot);
	*slot = bstrdup(value ? value : "");
}

// Only 1 selects the video file; any other stored number, such as 7, falls back to the camera.
int32_t wantedMode(obs_data_t *settings)
{
	return obs_data_get_int(settings, "input_mode") == 1 ? 1 : 0;
}

const char *modeKey(int32_t mode)
{
	return mode == 1 ? "video_settings" : "camera_settings";
}

// Each mode has its own record, so the JSON kept for the camera survives a spell in video mode,
// and the other way round.
char **appliedJsonSlot(camera08_instance *camera, int32_t mode)
{
	return mode == 1 ? &camera->applied_video_json : &camera->applied_camera_json;
}

// A path that names something other than a regular file (a FIFO would block
// the media source's thread, and its destroy with it) is not handed over.
void completeVideoSettings(obs_data_t *input, const char *file, bool loop)
{
	const bool usable = fileGate(file) != FileGate::kNotRegular;
	if (!usable)
		r417_log_filter(LOG_WARNING, "camera video file not opened (not a regular file): %s", file);
	// These keys are rewritten on each call, over whatever the input settings held for them. The
	// camera's own file and loop values therefore win over the copies in video_settings.
	obs_data_set_bool(input, "is_local_file", true);
	obs_data_set_string(input, "local_file", usable ? file : "");
	obs_data_set_bool(input, "looping", loop);
	obs_data_set_bool(input, "restart_on_activate", true);
	obs_data_set_bool(input, "close_when_inactive", false);
}

// Returns an own reference, or an empty one without an input. The caller can go on using the input
// after the lock is dropped, even if an update detaches it in the meantime.
SourceRef inputRef(camera08_instance *camera)
{
	Locked lock(camera->lock);
	return SourceRef(camera->input ? obs_source_get_ref(camera->input) : nullptr);
}

// ---- Private input ---------------------------------------------------------------

// A new private input, or null when the host cannot create it (its type is
// missing or its create callback failed).
obs_source_t *createInput(int32_t mode, obs_data_t *settings)
{
	const char *id = mode == 1 ? kVideoInputId : kCameraPlatform.inputId;
	obs_source_t *input = obs_source_create_private(id, mode == 1 ? kVideoInputName : kCameraInputName, settings);
	// libobs can return a source object whose create callback failed. It still has to be released
	// before it is treated as missing.
	if (input && obs_obj_invalid(input)) {
		obs_source_release(input);
		input = nullptr;
	}
	if (!input) {
		r417_log_filter(LOG_WARNING, "camera input '%s' could not be created; the camera shows nothing", id);
		return nullptr;
	}
	// The sound of a video file is muted; a camera input keeps the host's own audio settings.
	if (mode == 1)
		obs_source_set_muted(input, true);
	return input;
}

// Must be called without the lock, which it takes itself for the short moments when the pointer
// changes. On success the reference from createInput passes to camera->input; on refusal it is
// released here and the camera is left without an input.
void attachNewInput(camera08_instance *camera, int32_t mode, obs_data_t *settings)
{
	obs_source_t *input = createInput(mode, settings);
	if (!input)
		return;
	// The filter goes on before the input is published, so a render that picks the input up at
	// once already draws it with matting.
	obs_source_filter_add(input, camera->filter);
	{
		Locked lock(camera->lock);
		camera->input = input;
	}
	if (obs_source_add_active_child(camera->owner, input))
		return;
	r417_log_filter(LOG_WARNING, "camera input refused as active child; dropped");
	{
		Locked lock(camera->lock);
		// The lock was dropped during the host call, so the pointer is cleared only if it still
		// names this input.
		if (camera->input == input)
			camera->input = nullptr;
	}
	obs_source_filter_remove(input, camera->filter);
	obs_source_release(input);
}

// Undoes attachNewInput and drops the reference. The caller must already have taken the input out
// of the camera under the lock, so no new reader can find it here.
void detachInput(camera08_instance *camera, obs_source_t *input)
{
	obs_source_remove_active_child(camera->owner, input);
	if (camera->filter)
		obs_source_filter_remove(input, camera->filter);
	obs_source_release(input);
}

// What an update reads of the camera's settings, read in one step at its start.
// The host applies a remote edit (obs-websocket's SetInputSettings) to the live
// settings on its own thread, also while the deferred update runs; the update
// works on these copies, so its reads of the live object stay one short step
// however long the rest takes.
struct CameraView {
	int32_t mode = 0;
	DataRef child; // a copy of the wanted mode's input settings
	std::string device, file, dir;
	bool loop = false;
	DataRef matting; // a copy of the matting settings
};

// Strings are copied into std::string at once, because the pointers from obs_data_get_string
// belong to the settings and can go stale when the settings change.
CameraView readView(obs_data_t *settings)
{
	CameraView view;
	view.mode = wantedMode(settings);
	view.child.reset(copyOfChild(settings, modeKey(view.mode)));
	view.device = obs_data_get_string(settings, "camera_device");
	view.file = obs_data_get_string(settings, "video_file");
	view.loop = obs_data_get_bool(settings, "video_loop");
	view.matting.reset(copyOfChild(settings, "matting_settings"));
	view.dir = obs_data_get_string(settings, kDirKey);
	return view;
}

// Writes to both the view and the settings, so that the rest of the update, the applied record and
// the stored camera_device agree.
void setDevice(obs_data_t *settings, CameraView &view, const char *device)
{
	view.device = device ? device : "";
	obs_data_set_string(settings, "camera_device", view.device.c_str());
}

// Under the lock: the old input's live settings go back into the camera's
// settings so that switching back restores them.
void keepInputSettings(camera08_instance *camera, obs_data_t *settings, CameraView &view)
{
	DataRef live(obs_source_get_settings(camera->input));
	DataRef copy(r417::dataCopy(live.get()));
	obs_data_set_obj(settings, modeKey(camera->mode), copy.get());
	// Recording the JSON just written keeps the stored child and its record equal; otherwise a
	// later switch back would look like an edit of these settings.
	store(appliedJsonSlot(camera, camera->mode), r417::dataJson(copy.get()).c_str());
	// The device may have been changed in the input's own property sheet, so the live one is taken
	// as camera_device before the input goes away.
	if (camera->mode == 0 && live)
		setDevice(settings, view, obs_data_get_string(live.get(), kCameraPlatform.deviceKey));
}

const char *typeName(obs_data_type type)
{
	switch (type) {
	case OBS_DATA_STRING:
		return "string";
	case OBS_DATA_NUMBER:
		return "number";
	case OBS_DATA_BOOLEAN:
		return "bool";
	case OBS_DATA_OBJECT:
		return "object";
	case OBS_DATA_ARRAY:
		return "array";
	default:
		return "none";
	}
}

// Removes from the matting settings that go to the private filter every value
// whose type differs from the filter's registered default for that key, and
// logs each. libobs 29 corrupts an item when an update merges a value of
// another type over a key with a default, and crashes when it frees it.
void dropMistypedMatting(obs_data_t *matting)
{
	DataRef defaults(obs_get_source_defaults(kMattingFilterId));
	if (!defaults)
		return;
	// Names are collected first and erased after the loop, since erasing an item during the walk
	// would disturb the iteration. obs_data_item_next releases the current item as it moves on, so
	// only the item from obs_data_item_byname needs its own release.
	std::vector<std::string> dropped;
	for (obs_data_item_t *item = obs_data_first(matting); item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		obs_data_item_t *expected = obs_data_item_byname(defaults.get(), name);
		// A key without a registered default has no type to compare with and is kept.
		if (!expected)
			continue;
		const obs_data_type want = obs_data_item_gettype(expected);
		const obs_data_type got = obs_data_item_gettype(item);
		obs_data_item_release(&expected);
		if (want == got)
			continue;
		r417_log_filter(LOG_WARNING,
				"camera: matting setting '%s' dropped (stored as %s; the filter keeps a %s)", name,
				typeName(got), typeName(want));
		dropped.emplace_back(name);
	}
	for (const std::string &name : dropped)
		obs_data_erase(matting, name.c_str());
}

// Under the lock.
void updateMatting(camera08_instance *camera, CameraView &view)
{
	DataRef matting(std::move(view.matting));
	// The JSON is taken before mistyped values are dropped, because later updates and saves
	// compare the record with the settings as stored. Recording the reduced form would make the
	// same stored settings look changed each time.
	const std::string mattingJson = r417::dataJson(matting.get());
	const bool mattingChanged = differs(camera->applied_matting_json, mattingJson);
	const bool dirChanged = differs(camera->applied_capture_directory, view.dir);
	// If only the directory changed, the merge starts from the filter's live settings. Values
	// changed directly on the filter then stay, instead of being replaced by the older stored
	// copy.
	if (!mattingChanged && dirChanged)
		matting.reset(copyOfLive(camera->filter));
	if (mattingChanged || dirChanged) {
		dropMistypedMatting(matting.get());
		obs_data_set_string(matting.get(), kDirKey, view.dir.c_str());
		direct_filter_merge_settings(camera->filter, matting.get());
	}
	store(&camera->applied_matting_json, mattingJson.c_str());
	store(&camera->applied_capture_directory, view.dir.c_str());
}

// ---- Source callbacks ------------------------------------------------------------

const char *camera08_get_name(void *)
{
	return "Orvane摄像头";
}

// Works in three steps: take out the old input under the lock, settle the settings and records
// under the lock, then create a new input without it. An existing input of the same mode is
// updated in place and keeps its identity.
void updateCamera(camera08_instance *camera, obs_data_t *settings)
{
	CameraView view = readView(settings);
	const int32_t wanted = view.mode;
	bool modeChanged = false;
	obs_source_t *oldInput = nullptr;
	{
		Locked lock(camera->lock);
		// The first update finds mode -1 and is not a switch, so it neither saves old input
		// settings nor refreshes the property sheet.
		modeChanged = camera->mode >= 0 && camera->mode != wanted;
		if (camera->input && modeChanged) {
			// The settings must be kept while camera->input is still set, because
			// keepInputSettings reads them from it and files them under the old camera->mode.
			keepInputSettings(camera, settings, view);
			oldInput = std::exchange(camera->input, nullptr);
		}
	}
	// Detached outside the lock, since this calls into the host and could come back to a callback
	// that takes the lock.
	if (oldInput)
		detachInput(camera, oldInput);

	DataRef createWith;
	{
		Locked lock(camera->lock);
		camera->mode = wanted;
		DataRef child(std::move(view.child));
		const std::string childJson = r417::dataJson(child.get());
		// Without a chosen device, a new camera input takes the one from its stored settings. With
		// camera_device "" and camera_settings naming "/dev/video0", the view, the settings and
		// later applied_device all become "/dev/video0".
		if (wanted == 0 && !camera->input) {
			const char *childDevice = obs_data_get_string(child.get(), kCameraPlatform.deviceKey);
			if (view.device.empty() && childDevice && *childDevice)
				setDevice(settings, view, childDevice);
		}
		const std::string &device = view.device;
		const std::string &file = view.file;
		const bool loop = view.loop;
		const bool jsonChanged = differs(*appliedJsonSlot(camera, wanted), childJson);
		const bool deviceChanged = differs(camera->applied_device, device);
		const bool videoChanged = differs(camera->applied_file, file) || loop != camera->applied_loop;

		// An unchanged child means the live input may hold newer values, so its settings are the
		// base. If the child JSON changed, or there is no input, the stored child is used instead.
		DataRef input(camera->input && !jsonChanged ? copyOfLive(camera->input) : child.release());
		// In camera mode the device is written only if camera_device changed or a new input is
		// made. If camera_device stays "A" while the edited child names "B", the update passes on
		// "B".
		if (wanted == 1)
			completeVideoSettings(input.get(), file.c_str(), loop);
		else if (deviceChanged || !camera->input)
			obs_data_set_string(input.get(), kCameraPlatform.deviceKey, device.c_str());
		// With no input, createWith is set whatever has changed. If creation failed before, the
		// next update tries again even though the applied records already match.
		if (!camera->input)
			createWith = std::move(input);
		else if (jsonChanged || (wanted == 1 ? videoChanged : deviceChanged))
			obs_source_update(camera->input, input.get());

		store(appliedJsonSlot(camera, wanted), childJson.c_str());
		store(&camera->applied_device, device.c_str());
		store(&camera->applied_file, file.c_str());
		camera->applied_loop = loop;
		updateMatting(camera, view);
	}
	if (createWith)
		attachNewInput(camera, wanted, createWith.get());
	// The device list is read from the live input, so a sheet opened before the switch has to be
	// rebuilt once the new input is in place.
	if (modeChanged)
		obs_source_update_properties(camera->owner);
}

void camera08_update(void *data, obs_data_t *settings)
{
	auto *camera = static_cast<camera08_instance *>(data);
	if (!camera || !settings)
		return;
	guardCallback(r417_log_filter, "camera update", [&] { updateCamera(camera, settings); });
}

// Input and filter are handed out with a reference each, or as null, and the caller must release
// them. All three values are read under one lock, so they belong together.
void proc_sources(void *data, calldata_t *params)
{
	auto *camera = static_cast<camera08_instance *>(data);
	Locked lock(camera->lock);
	calldata_set_ptr(params, "input", camera->input ? obs_source_get_ref(camera->input) : nullptr);
	calldata_set_ptr(params, "filter", camera->filter ? obs_source_get_ref(camera->filter) : nullptr);
	calldata_set_int(params, "mode", camera->mode);
}

// Frees the strings, the mutex and the record only. The references to input and filter must be
// gone by then, and nobody may still hold the lock.
void freeRecord(camera08_instance *camera)
{
	for (char **slot : {&camera->applied_device, &camera->applied_file, &camera->applied_capture_directory,
			    &camera->applied_camera_json, &camera->applied_video_json, &camera->applied_matting_json})
		bfree(*slot);
	pthread_mutex_destroy(&camera->lock);
	bfree(camera);
}

void camera08_save(void *data, obs_data_t *settings);

void *camera08_create(obs_data_t *settings, obs_source_t *source)
{
	auto *camera = static_cast<camera08_instance *>(bzalloc(sizeof(camera08_instance)));
	camera->owner = source;
	camera->mode = -1;
	if (pthread_mutex_init(&camera->lock, nullptr) != 0) {
		bfree(camera);
		return nullptr;
	}
	DataRef matting(copyOfChild(settings, "matting_settings"));
	dropMistypedMatting(matting.get());
	camera->filter = obs_source_create_private(kMattingFilterId, kCameraFilterName, matting.get());
	// A filter that exists but failed to initialise is also refused. Releasing a null source does
	// nothing in libobs, so both cases share the path below.
	if (!camera->filter || obs_obj_invalid(camera->filter)) {
		r417_log_filter(LOG_ERROR, "camera: private matting filter could not be created");
		obs_source_release(camera->filter);
		freeRecord(camera);
		return nullptr;
	}
	direct_filter_mark_camera_owned(camera->filter);
	camera08_update(camera, settings);
	// The settings take what the new input and filter run with, as a save would,
	// so the host's first save changes nothing (an open property sheet would
	// otherwise see a change the user never made).
	camera08_save(camera, settings);
	proc_handler_add(obs_source_get_proc_handler(source),
			 "void orv08_sources(out ptr input, out ptr filter, out int mode)", proc_sources, camera);
	return camera;
}

// Both pointers are taken out under the lock first, so a late callback finds no input and does
// nothing. The host calls follow without the lock, and the record is freed last.
void camera08_destroy(void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	if (!camera)
		return;
	obs_source_t *input = nullptr;
	obs_source_t *filter = nullptr;
	{
		Locked lock(camera->lock);
		input = std::exchange(camera->input, nullptr);
		filter = std::exchange(camera->filter, nullptr);
	}
	// Windows opened for the filter are closed while its reference is still held, so the pointer
	// they are looked up by is valid.
	if (filter) {
		closeMattingSettingsFor(filter);
		closeGradeEditorForSource(filter);
		closeRegionEditorsForSource(filter);
	}
	if (input) {
		obs_source_remove_active_child(camera->owner, input);
		if (filter)
			obs_source_filter_remove(input, filter);
		obs_source_release(input);
	}
	obs_source_release(filter);
	freeRecord(camera);
}

uint32_t camera08_get_width(void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	return input ? obs_source_get_width(input.get()) : 0;
}

uint32_t camera08_get_height(void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	return input ? obs_source_get_height(input.get()) : 0;
}

void camera08_get_defaults(obs_data_t *settings)
{
	obs_data_set_default_int(settings, "input_mode", 0);
	obs_data_set_default_string(settings, "camera_device", "");
	obs_data_set_default_string(settings, "video_file", "");
	obs_data_set_default_bool(settings, "video_loop", true);
	obs_data_set_default_string(settings, kDirKey, "");
}

void camera08_video_render(void *data, gs_effect_t *)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	if (input)
		obs_source_video_render(input.get());
}

// Reports the input as the only child. The callback runs without the lock, with the reference
// keeping the input alive for the call.
void camera08_enum_sources(void *data, obs_source_enum_proc_t callback, void *param)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	if (input && callback)
		callback(camera->owner, input.get(), param);
}

// Copies the live settings of input and filter into the camera's settings, so edits made in their
// own dialogs are stored. It does this only where the settings still equal what was last applied:
// if input_mode already says 1 while mode 0 runs, an update is pending, and copying the live state
// over it would lose that edit.
void camera08_save(void *data, obs_data_t *settings)
{
	auto *camera = static_cast<camera08_instance *>(data);
	if (!camera || !settings)
		return;
	Locked lock(camera->lock);
	const int32_t mode = camera->mode;
	if (camera->input && mode >= 0) {
		DataRef stored(copyOfChild(settings, modeKey(mode)));
		bool ahead = wantedMode(settings) != mode ||
			     differs(*appliedJsonSlot(camera, mode), r417::dataJson(stored.get()));
		if (mode == 0)
			ahead = ahead ||
				differs(camera->applied_device, obs_data_get_string(settings, "camera_device"));
		else
			ahead = ahead || differs(camera->applied_file, obs_data_get_string(settings, "video_file")) ||
				obs_data_get_bool(settings, "video_loop") != camera->applied_loop;
		if (!ahead) {
			DataRef live(obs_source_get_settings(camera->input));
			DataRef copy(r417::dataCopy(live.get()));
			obs_data_set_obj(settings, modeKey(mode), copy.get());
			// The records move along with the settings, so the next update sees no difference and
			// does not push the input's own values back to it.
			store(appliedJsonSlot(camera, mode), r417::dataJson(copy.get()).c_str());
			if (mode == 0 && live) {
				const char *device = obs_data_get_string(live.get(), kCameraPlatform.deviceKey);
				obs_data_set_string(settings, "camera_device", device);
				store(&camera->applied_device, device);
			}
		}
	}
	// Checked apart from the input, so a pending change of camera or file does not keep matting
	// changes from being saved.
	if (camera->filter) {
		DataRef stored(copyOfChild(settings, "matting_settings"));
		const bool ahead = differs(camera->applied_matting_json, r417::dataJson(stored.get())) ||
				   differs(camera->applied_capture_directory, obs_data_get_string(settings, kDirKey));
		if (!ahead) {
			DataRef live(obs_source_get_settings(camera->filter));
			DataRef copy(r417::dataCopy(live.get()));
			obs_data_set_obj(settings, "matting_settings", copy.get());
			store(&camera->applied_matting_json, r417::dataJson(copy.get()).c_str());
			const char *dir = live ? obs_data_get_string(live.get(), kDirKey) : "";
			// The filter's directory is lifted back to the camera's own key, the value from which
			// the next update compares and copies it.
			obs_data_set_string(settings, kDirKey, dir);
			store(&camera->applied_capture_directory, dir);
		}
	}
}

bool camera08_audio_render(void *data, uint64_t *ts_out, struct obs_source_audio_mix *audio_output, uint32_t mixers,
			   size_t channels, size_t)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	if (!input || !audio_output)
		return false;
	const uint64_t timestamp = obs_source_get_audio_timestamp(input.get());
	// No timestamp or audio still pending means there is nothing to mix yet; false tells the host
	// to go without this source for now.
	if (!timestamp || obs_source_audio_pending(input.get()))
		return false;
	obs_source_audio_mix mix{};
	obs_source_get_audio_mix(input.get(), &mix);
	camera08_copy_audio(mix, audio_output, mixers, channels);
	if (ts_out)
		*ts_out = timestamp;
	return true;
}

enum gs_color_space camera08_get_color_space(void *, size_t, const enum gs_color_space *)
{
	return GS_CS_SRGB;
}

// ---- Property sheet ----------------------------------------------------------------

bool inputModeModified(obs_properties_t *props, obs_property_t *, obs_data_t *settings)
{
	const bool video = obs_data_get_int(settings, "input_mode") == 1;
	for (const char *name : {"camera_device", "camera_native"})
		obs_property_set_visible(obs_properties_get(props, name), !video);
	for (const char *name : {"video_file", "video_loop"})
		obs_property_set_visible(obs_properties_get(props, name), video);
	return true;
}

// The device list of the live camera input; none without one. The camera
// type is never asked for its properties without an instance: the host's
// V4L2 capture crashes when its properties callback gets no data.
void addDevices(obs_property_t *list, camera08_instance *camera)
{
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	if (!input || std::strcmp(obs_source_get_id(input.get()), kCameraPlatform.inputId) != 0)
		return;
	PropertiesRef props(obs_source_properties(input.get()));
	obs_property_t *devices = props ? obs_properties_get(props.get(), kCameraPlatform.deviceKey) : nullptr;
	if (!devices || obs_property_get_type(devices) != OBS_PROPERTY_LIST ||
	    obs_property_list_format(devices) != OBS_COMBO_FORMAT_STRING)
		return;
	const size_t count = obs_property_list_item_count(devices);
	for (size_t i = 0; i < count; ++i) {
		const char *value = obs_property_list_item_string(devices, i);
		// Empty values are skipped, since the list already starts with an entry for "no device
		// chosen".
		if (value && *value)
			obs_property_list_add_string(list, obs_property_list_item_name(devices, i), value);
	}
}

bool openNativeProperties(obs_properties_t *, obs_property_t *, void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef input = camera ? inputRef(camera) : SourceRef();
	if (input)
		obs_frontend_open_source_properties(input.get());
	return false;
}

SourceRef filterRef(camera08_instance *camera)
{
	Locked lock(camera->lock);
	return SourceRef(camera->filter ? obs_source_get_ref(camera->filter) : nullptr);
}

bool openMatting(obs_properties_t *, obs_property_t *, void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef filter = camera ? filterRef(camera) : SourceRef();
	// The workspace is asked first; the separate settings window opens only if it reports that it
	// did not show the source.
	if (filter && !workspace_show_for_source(camera->owner, 0, -1))
		openMattingSettings(filter.get(), camera->owner);
	return false;
}

bool openGrade(obs_properties_t *, obs_property_t *, void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	SourceRef filter = camera ? filterRef(camera) : SourceRef();
	if (filter && !workspace_show_for_source(camera->owner, 1, -1))
		openGradeEditor(filter.get(), camera->owner);
	return false;
}

// Also works without an instance: the device list then holds just its first entry, and the buttons
// get null and do nothing.
obs_properties_t *camera08_get_properties(void *data)
{
	auto *camera = static_cast<camera08_instance *>(data);
	obs_properties_t *props = obs_properties_create();
	obs_property_t *mode =
		obs_properties_add_list(props, "input_mode", "输入来源", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
	obs_property_list_add_int(mode, "摄像头", 0);
	obs_property_list_add_int(mode, "视频文件（测试）", 1);
	obs_property_set_modified_callback(mode, inputModeModified);

	obs_property_t *devices = obs_properties_add_list(props, "camera_device", "摄像头设备", OBS_COMBO_TYPE_LIST,
							  OBS_COMBO_FORMAT_STRING);
	obs_property_list_add_string(devices, "请选择摄像头", "");
	addDevices(devices, camera);

	obs_properties_add_button2(props, "camera_native", "原生视频设置…", openNativeProperties, camera);
	obs_properties_add_path(props, "video_file", "视频文件", OBS_PATH_FILE, kVideoFilter, nullptr);
	obs_properties_add_bool(props, "video_loop", "循环播放");
	obs_properties_add_button2(props, "matting", "抠像与调色…", openMatting, camera);
	obs_properties_add_button2(props, "grade", "打开调色…", openGrade, camera);
	obs_properties_add_text(props, "notes", "完整源尺寸自动采集，无需画框。摄像头音频沿用原生视频采集设备设置。",
				OBS_TEXT_INFO);
	return props;
}

obs_source_info makeInfo()
{
	obs_source_info info{};
	info.id = kCameraSourceId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	// CUSTOM_DRAW fits a render callback that ignores the passed effect and lets the input draw
	// itself. COMPOSITE goes with audio_render and the child enumeration, as the sound comes from
	// the child. DO_NOT_DUPLICATE makes the host share the source instead of copying it.
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_COMPOSITE |
			    OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_SRGB;
	info.icon_type = OBS_ICON_TYPE_CAMERA;
	info.get_name = camera08_get_name;
	info.create = camera08_create;
	info.destroy = camera08_destroy;
	info.get_width = camera08_get_width;
	info.get_height = camera08_get_height;
	info.get_defaults = camera08_get_defaults;
	info.get_properties = camera08_get_properties;
	info.update = camera08_update;
	info.video_render = camera08_video_render;
	info.enum_active_sources = camera08_enum_sources;
	info.enum_all_sources = camera08_enum_sources;
	info.save = camera08_save;
	info.audio_render = camera08_audio_render;
	info.video_get_color_space = camera08_get_color_space;
	return info;
}

} // namespace

const obs_source_info kCameraSourceInfo = makeInfo();

// Copies the mixes whose bit is set in mixers: 5 (binary 101) with 2 channels copies channels 0
// and 1 of mixes 0 and 2. Buffers that are not selected, or are null on either side, stay
// untouched, so the target is not cleared here.
void camera08_copy_audio(const obs_source_audio_mix &from, obs_source_audio_mix *to, uint32_t mixers, size_t channels)
{
	if (!to)
		return;
	channels = std::min<size_t>(channels, MAX_AUDIO_CHANNELS);
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; ++mix) {
		if (!(mixers & (1u << mix)))
			continue;
		for (size_t channel = 0; channel < channels; ++channel) {
			const float *source = from.output[mix].data[channel];
			float *target = to->output[mix].data[channel];
			if (source && target)
				std::memcpy(target, source, AUDIO_OUTPUT_FRAMES * sizeof(float));
		}
	}
}

} // namespace r417

// Returns true if the camera answered, which it can also do with a null input. Each non-null
// result carries a reference that the caller must release; a result the caller did not ask for is
// released here. Both outputs are nulled first, so they are defined on failure too.
bool camera08_query_sources(obs_source_t *camera, obs_source_t **input, obs_source_t **filter)
{
	if (input)
		*input = nullptr;
	if (filter)
		*filter = nullptr;
	if (!camera || obs_source_removed(camera) || std::strcmp(obs_source_get_id(camera), r417::kCameraSourceId) != 0)
		return false;
	proc_handler_t *procs = obs_source_get_proc_handler(camera);
	calldata_t data;
	calldata_init(&data);
	const bool ok = procs && proc_handler_call(procs, "orv08_sources", &data);
	// The pointers are read before calldata_free, which frees the parameter storage but does not
	// release the sources.
	obs_source_t *gotInput = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "input")) : nullptr;
	obs_source_t *gotFilter = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "filter")) : nullptr;
	calldata_free(&data);
	if (input)
		*input = gotInput;
	else
		obs_source_release(gotInput);
	if (filter)
		*filter = gotFilter;
	else
		obs_source_release(gotFilter);
	return ok;
}

// Finds the camera that owns a private matting filter, or else the public source a filter sits on.
// The result carries a reference for the caller to release, or is null.
obs_source_t *camera08_camera_of_filter(obs_source_t *filter)
{
	if (!filter || obs_source_removed(filter))
		return nullptr;
	struct Search {
		obs_source_t *filter;
		obs_source_t *camera;
	} search{filter, nullptr};
	obs_enum_sources(
		[](void *param, obs_source_t *source) {
			auto *s = static_cast<Search *>(param);
			obs_source_t *own = nullptr;
			// The pointer is only compared, so the reference from the query is released in each
			// round, match or not. Returning false after a hit ends the enumeration.
			if (camera08_query_sources(source, nullptr, &own) && own == s->filter)
				s->camera = obs_source_get_ref(source);
			obs_source_release(own);
			return s->camera == nullptr;
		},
		&search);
	if (search.camera)
		return search.camera;
	obs_source_t *parent = obs_filter_get_parent(filter);
	// A camera's filter sits on a private input, which is not accepted as an answer; this path
	// serves a filter added directly to a public source. obs_filter_get_parent adds no reference,
	// so one is taken here.
	if (parent && !obs_obj_is_private(parent) && !obs_source_removed(parent))
		return obs_source_get_ref(parent);
	return nullptr;
}
