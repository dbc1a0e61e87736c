#include "core/filter/matting_filter.h"

#include "core/composition/composition08.h"
#include "core/filter/clean_plate.h"
#include "core/filter/filter_pass_through.h"
#include "core/filter/matting_properties.h"
#include "core/filter/matting_registry.h"
#include "core/filter/matting_settings.h"
#include "core/filter/matting_stage.h"
#include "core/grade/grade08_lut_worker.h"
#include "core/grade/grade08_properties.h"
#include "core/grade/grade08_settings.h"
#include "core/host/callback_guard.h"
#include "core/host/effect_vec4_array.h"
#include "core/host/gs_scoped.h"
#include "core/host/module_log.h"
#include "core/host/properties_refresh.h"
#include "core/host/ui_calls.h"
#include "core/regions/safety_region_settings.h"
#include "core/regions/safety_region_state.h"

#include <util/platform.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace r417 {
namespace {

enum Target { kCapture = 0, kInitial, kPayload, kHint, kFinal, kTargetCount };

const char *const kTechniques[] = {"Initial", "Payload", "Hint", "Final", "Present"};

using Snapshot = direct_filter_snapshot;

struct direct_filter_instance {
	obs_source_t *source = nullptr;
	grade08_lut_worker *grade = nullptr;
	composition08_state *composition = nullptr;
	gs_texrender_t *ungraded_target = nullptr;
	gs_texture_t *composed_output = nullptr;
	bool composite_deferred = false; // the composition's last step is drawn by present
	safety_region_state *safety_regions = nullptr;
	bool grade_only = false;
	// A composite camera's own filter: moved between the camera's inputs, its
	// editors end with the camera, not when it leaves a source.
	std::atomic<bool> camera_owned{false};

	std::mutex snapshot_lock;
	Snapshot snapshot;
	gs_stagesurf_t *readback_surface = nullptr;

	gs_effect_t *effect = nullptr;
	gs_texrender_t *targets[kTargetCount] = {};
	gs_texture_t *builtin_plate = nullptr;
	MattingStageParams params;
	bool ready = false;
	bool auto_key = false;

	std::mutex settings_lock; // update may run on any thread; render takes a copy
	// Held while update reads the host's settings object and while the
	// module's own writers merge into it (direct_filter_merge_settings).
	std::mutex merge_lock;
	MattingSettings settings;       // matting values after clamping (plate path lives in `plate`)
	MattingSettings frame;          // render thread: the copy for the current frame
	uint64_t settings_revision = 0; // counts changes of `settings`
	uint64_t frame_revision = 0;    // the revision `frame` was copied at
	uint64_t frame_count = 0;
	// Counts the host's ticks of this filter: its capture of the input is
	// drawn once per tick, however often the filter renders in between.
	std::atomic<uint64_t> ticks{0};

	CleanPlate plate;
	FramePlate frame_plate;

	gs_color_format capture_format = GS_RGBA; // the host intermediate of the last capture

	// What Payload's target holds when Initial reads it as the frame before:
	// a matte of this size and mode, drawn at the last frame, or none; and
	// the tick, settings and plate it was drawn with.
	struct History {
		bool drawn = false;
		uint32_t width = 0, height = 0;
		bool key = false;
		uint64_t tick = 0, revision = 0;
		gs_texture_t *plate = nullptr;
	} history;

	MattingFilterStats stats;
	direct_filter_entry entry; // the accessors' view of this instance
};

direct_filter_instance *asInstance(void *data)
{
	return static_cast<direct_filter_instance *>(data);
}

// ---- Settings -------------------------------------------------------------------

void filter_get_defaults(obs_data_t *settings)
{
	obs_data_set_default_bool(settings, "matting13_enabled", true);
	grade08_params_defaults(settings);
	composition08_defaults(settings);
	safety_region_defaults(settings);
	mattingKeyDefaults(settings);
}

void filter_update(void *data, obs_data_t *settings)
{
	direct_filter_instance *f = asInstance(data);
	if (!f || !settings)
		return;
	guardCallback(r417_log_filter, "filter update", [&] {
		std::lock_guard<std::mutex> merging(f->merge_lock);
		MattingSettings s = readMattingSettings(settings);
		const std::string path = s.plate_path;
		{
			std::lock_guard<std::mutex> guard(f->settings_lock);
			f->settings = std::move(s);
			++f->settings_revision;
		}
		grade08_lut_worker_update(f->grade, settings);
		composition08_update(f->composition, settings);
		safety_region_update(f->safety_regions, settings);
		f->plate.request(path);
	});
}

// ---- What the property sheet reads --------------------------------------------------

} // namespace

obs_source_t *matting_instance_source(void *data)
{
	direct_filter_instance *f = asInstance(data);
	return f ? f->source : nullptr;
}

int64_t matting_instance_key_colour(void *data)
{
	direct_filter_instance *f = asInstance(data);
	if (!f)
		return 0;
	std::lock_guard<std::mutex> guard(f->settings_lock);
	return f->settings.key_color;
}

int32_t matting_instance_picker_status(void *data)
{
	direct_filter_instance *f = asInstance(data);
	if (!f)
		return kPickerIdle;
	std::lock_guard<std::mutex> guard(f->settings_lock);
	return f->settings.picker_status;
}

namespace {

const char *matting_get_name(void *)
{
	return obs_module_text("Filter.Name");
}

const char *grade_only_get_name(void *)
{
	return "前景 / 背景独立调色 08（曲线 / 蜘蛛网）";
}

// ---- Create and destroy --------------------------------------------------------------

gs_texture_t *create_builtin_plate()
{
	const uint8_t texel[4] = {0x59, 0xAF, 0x67, 0xFF};
	const uint8_t *planes[1] = {texel};
	return gs_texture_create(1, 1, GS_RGBA, 1, planes, 0);
}

void free_graphics(direct_filter_instance *f)
{
	obs_enter_graphics();
	gs_stagesurface_destroy(f->readback_surface);
	f->readback_surface = nullptr;
	f->plate.releaseGraphics();
	gs_texture_destroy(f->builtin_plate);
	f->builtin_plate = nullptr;
	gs_texrender_destroy(f->targets[kFinal]);
	gs_texrender_destroy(f->ungraded_target);
	gs_texrender_destroy(f->targets[kHint]);
	gs_texrender_destroy(f->targets[kPayload]);
	gs_texrender_destroy(f->targets[kInitial]);
	gs_texrender_destroy(f->targets[kCapture]);
	for (gs_texrender_t *&t : f->targets)
		t = nullptr;
	f->ungraded_target = nullptr;
	gs_effect_destroy(f->effect);
	f->effect = nullptr;
	obs_leave_graphics();
}

// The grade, the safety regions and the composition; each may be null.
void destroy_parts(direct_filter_instance *f)
{
	grade08_lut_worker_destroy(f->grade);
	safety_region_destroy(f->safety_regions);
	composition08_destroy(f->composition);
	f->grade = nullptr;
	f->safety_regions = nullptr;
	f->composition = nullptr;
}

void release_instance(direct_filter_instance *f)
{
	destroy_parts(f);
	bfree(f->snapshot.pixels);
	f->snapshot.pixels = nullptr;
	f->~direct_filter_instance();
	bfree(f);
}

void *filter_create(obs_data_t *settings, obs_source_t *source)
{
	void *memory = bzalloc(sizeof(direct_filter_instance));
	auto *f = new (memory) direct_filter_instance;
	f->source = source;
	f->composition = composition08_create(source);
	f->grade_only = std::strcmp(obs_source_get_id(source), kGradeOnlyFilterId) == 0;
	f->grade = grade08_lut_worker_create();
	f->safety_regions = safety_region_create();
	if (!f->composition || !f->grade || !f->safety_regions) {
		release_instance(f);
		return nullptr;
	}

	filter_update(f, settings);
	if (f->settings.picker_status == kPickerActive) {
		f->settings.picker_status = kPickerIdle;
		obs_data_set_int(settings, "picker_status", kPickerIdle);
	}
	f->frame = f->settings;

	char *effect_path = obs_module_file("r417_direct.effect");
	char *effect_error = nullptr;
	obs_enter_graphics();
	f->builtin_plate = create_builtin_plate();
	if (effect_path)
		f->effect = gs_effect_create_from_file(effect_path, &effect_error);
	f->targets[kCapture] = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	for (int t = kInitial; t < kTargetCount; ++t)
		f->targets[t] = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	const bool params_ok = matting_stage_params_load(f->effect, &f->params);
	bool techniques_ok = f->effect != nullptr;
	if (f->effect)
		for (const char *tech : kTechniques)
			techniques_ok = techniques_ok && gs_effect_get_technique(f->effect, tech);
	bool targets_ok = true;
	for (gs_texrender_t *t : f->targets)
		targets_ok = targets_ok && t;
	f->ready = f->effect && targets_ok && (f->grade_only || f->builtin_plate) && params_ok && techniques_ok;
	obs_leave_graphics();

	if (f->ready)
		r417_log_filter(LOG_INFO, "ready plate=%ux%u path=%s", 1u, 1u, "built-in key-color fallback");
	else
		r417_log_filter(LOG_ERROR, "create failed effect=%d plate=%d details=%s", f->effect ? 1 : 0,
				f->builtin_plate ? 1 : 0, effect_error ? effect_error : "none");
	bfree(effect_error);
	bfree(effect_path);
	f->stats.ready = f->ready;
	f->entry.source = source;
	f->entry.snapshot_lock = &f->snapshot_lock;
	f->entry.snapshot = &f->snapshot;
	f->entry.composition = f->composition;
	direct_filter_registry_add(&f->entry);
	return f;
}

void filter_destroy(void *data)
{
	direct_filter_instance *f = asInstance(data);
	if (!f)
		return;
	direct_filter_registry_remove(&f->entry);
	closeMattingSettingsFor(f->source);
	closeGradeEditorForSource(f->source);
	closeRegionEditorsForSource(f->source);
	destroy_parts(f);
	free_graphics(f);
	release_instance(f);
}

// Taken out of its source: an editor's queued reads hold the filter, so its
// window would stay on it for good; it ends as at destroy. A camera's own
// filter is only moving to the camera's next input.
void filter_removed_from_source(void *data, obs_source_t *)
{
	direct_filter_instance *f = asInstance(data);
	if (f && !f->camera_owned.load())
		guardCallback(r417_log_filter, "filter remove", [f] { closeGradeEditorForSource(f->source); });
}

// ---- The frame road ------------------------------------------------------------------

bool is_float_space(gs_color_space space)
{
	return space == GS_CS_SRGB_16F || space == GS_CS_709_EXTENDED || space == GS_CS_709_SCRGB;
}

bool capture_input(direct_filter_instance *f, obs_source_t *target, uint32_t width, uint32_t height)
{
	// sRGB first; an async source of a deep-colour format answers from this
	// list only, and one that heard sRGB alone would draw its float texture of
	// linear light into the 8-bit intermediate unencoded.
	const gs_color_space preferred[] = {GS_CS_SRGB, GS_CS_SRGB_16F};
	const gs_color_space space = obs_source_get_color_space(target, 2, preferred);
	const bool hdr = is_float_space(space);
	const gs_color_format format = hdr ? GS_RGBA16F : GS_RGBA;
	f->capture_format = format;
	f->stats.capture_format = uint32_t(format);
	if (!obs_source_process_filter_begin_with_color_space(f->source, format, space, OBS_NO_DIRECT_RENDERING))
		return false;
	gs_texrender_t *capture = f->targets[kCapture];
	gfx::ScopedSrgbOff srgb;
	// A float intermediate holds linear light: let the draw encode it, so that
	// the 8-bit capture holds sRGB values as it does for an 8-bit input.
	if (hdr)
		gs_set_linear_srgb(true);
	gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_ZERO);
	{
		// No clear: the draw replaces every pixel (blend one, zero).
		gfx::ScopedTarget scope(capture, width, height, gfx::TargetClear::kKeep);
		if (!scope.ok())
			return false;
		obs_source_process_filter_tech_end(f->source, obs_get_base_effect(OBS_EFFECT_DEFAULT), width, height,
						   "DrawAlphaDivide");
	}
	return gs_texrender_get_texture(capture) != nullptr;
}

bool keys_by_colour(const direct_filter_instance *f)
{
	return f->frame.background_mode == kBackgroundKey || !f->frame_plate.matches;
}

void set_stage_params(direct_filter_instance *f, uint32_t width, uint32_t height)
{
	const MattingSettings &s = f->frame;
	MattingStageInputs in;
	in.image = gs_texrender_get_texture(f->targets[kCapture]);
	in.clean_plate = f->frame_plate.texture;
	in.initial = gs_texrender_get_texture(f->targets[kInitial]);
	in.payload = gs_texrender_get_texture(f->targets[kPayload]);
	in.hint = gs_texrender_get_texture(f->targets[kHint]);
	in.width = width;
	in.height = height;
	in.use_key_color = keys_by_colour(f);
	f->stats.use_key_color = in.use_key_color ? 1 : 0;
	matting_stage_bind(f->params, s, in);

	grade08_lut_bind(f->grade, f->effect);
	safety_region_bind(f->safety_regions, f->effect, width, height, effectSetVec4Block);
	if (gs_eparam_t *only = gs_effect_get_param_by_name(f->effect, "grade08_only")) {
		const int value = f->grade_only || !f->frame.matting_enabled ? 1 : 0;
		gs_effect_set_int(only, value);
		f->stats.grade08_only = value;
	}
}

struct StageDraw {
	direct_filter_instance *f;
	gs_texrender_t *target;
	uint32_t width, height;
	bool history;
};

void bind_stage(void *context)
{
	const StageDraw &d = *static_cast<const StageDraw *>(context);
	direct_filter_instance *f = d.f;
	set_stage_params(f, d.width, d.height);
	if (d.target == f->targets[kInitial] && !d.history)
		gs_effect_set_texture(f->params.p[pStagePayload], nullptr);
	if (d.target == f->ungraded_target) {
		gs_effect_set_float(f->params.p[pGain], 1.0f);
		gs_effect_set_float(f->params.p[pSaturation], 1.0f);
		gfx::setBool(f->effect, "grade08_active", false);
	}
}

bool draw_stage(direct_filter_instance *f, gs_texrender_t *target, const char *technique, uint32_t width,
		uint32_t height)
{
	const direct_filter_instance::History &h = f->history;
	StageDraw d{f, target, width, height,
		    h.drawn && h.width == width && h.height == height && h.key == keys_by_colour(f)};
	return matting_stage_draw(f->effect, target, technique, gs_texrender_get_texture(f->targets[kCapture]), width,
				  height, bind_stage, &d);
}

void read_back_input(direct_filter_instance *f, uint32_t width, uint32_t height)
{
	const uint64_t now = os_gettime_ns();
	{
		std::lock_guard<std::mutex> guard(f->snapshot_lock);
		const Snapshot &s = f->snapshot;
		if (s.requested_ns <= s.taken_ns || now - s.requested_ns >= 2000000000ull)
			return;
		if (s.taken_ns != 0 && now - s.taken_ns < 180000000ull)
			return;
	}
	if (f->readback_surface && (gs_stagesurface_get_width(f->readback_surface) != width ||
				    gs_stagesurface_get_height(f->readback_surface) != height)) {
		gs_stagesurface_destroy(f->readback_surface);
		f->readback_surface = nullptr;
	}
	if (!f->readback_surface)
		f->readback_surface = gs_stagesurface_create(width, height, GS_RGBA);
	if (!f->readback_surface)
		return;
	gs_stage_texture(f->readback_surface, gs_texrender_get_texture(f->targets[kCapture]));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (!gs_stagesurface_map(f->readback_surface, &data, &linesize))
		return;
	auto *pixels = static_cast<uint8_t *>(bmalloc(size_t(width) * height * 4));
	for (uint32_t y = 0; y < height; ++y)
		std::memcpy(pixels + size_t(y) * width * 4, data + size_t(y) * linesize, size_t(width) * 4);
	gs_stagesurface_unmap(f->readback_surface);
	std::lock_guard<std::mutex> guard(f->snapshot_lock);
	bfree(f->snapshot.pixels);
	f->snapshot.pixels = pixels;
	f->snapshot.taken_ns = now;
	f->snapshot.width = width;
	f->snapshot.height = height;
}

bool present(direct_filter_instance *f, uint32_t width, uint32_t height)
{
	// The host's intermediate of this frame is not drawn again ("Present"
	// draws output_image); asking for the capture's format keeps the host
	// from re-creating it twice per frame for a float input.
	if (!obs_source_process_filter_begin_with_color_space(f->source, f->capture_format, GS_CS_SRGB,
							      OBS_NO_DIRECT_RENDERING))
		return false;
	gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	if (f->composite_deferred) {
		// The composite draws here what "Present" would draw of its target,
		// with the framebuffer the host's draw of a filter's texture sets
		// (linear light encoded on write for an sRGB-aware filter).
		const bool srgb = (obs_source_get_output_flags(f->source) & OBS_SOURCE_SRGB) != 0;
		const bool previous_linear = gs_set_linear_srgb(srgb);
		const bool previous = gs_framebuffer_srgb_enabled();
		gs_enable_framebuffer_srgb(srgb);
		composition08_draw_deferred(f->composition, width, height);
		gs_enable_framebuffer_srgb(previous);
		gs_set_linear_srgb(previous_linear);
		return true;
	}
	gs_texture_t *output = f->composed_output ? f->composed_output : gs_texrender_get_texture(f->targets[kFinal]);
	gs_effect_set_texture(f->params.p[pOutputImage], output);
	obs_source_process_filter_tech_end(f->source, f->effect, width, height, "Present");
	return true;
}

void filter_video_render(void *data, gs_effect_t *)
{
	direct_filter_instance *f = asInstance(data);
	if (!f)
		return;
	obs_source_t *target = obs_filter_get_target(f->source);
	obs_source_t *parent = obs_filter_get_parent(f->source);
	if (!target || !parent)
		return;
	if (!f->ready)
		return filterPassThrough(f->source);
	const uint32_t width = obs_source_get_base_width(target);
	const uint32_t height = obs_source_get_base_height(target);
	if (width == 0 || height == 0)
		return filterPassThrough(f->source);

	{
		std::lock_guard<std::mutex> guard(f->settings_lock);
		f->frame = f->settings;
		f->frame_revision = f->settings_revision;
	}
	if (f->plate.refresh(width, height))
		queuePropertiesRefresh(f->source);
	f->frame_plate = f->plate.choose(width, height, f->builtin_plate);
	f->stats.plate_loads = f->plate.loadsStarted();

	const bool auto_key = f->frame.background_mode == kBackgroundAuto && !f->frame_plate.matches;
	if (auto_key && !f->auto_key && !f->grade_only)
		r417_log_filter(
			LOG_WARNING,
			"auto uses key color: no successfully loaded custom clean plate exactly matches input=%ux%u status=%d",
			width, height, f->plate.status());
	f->auto_key = auto_key;

	gfx::ScopedSrgbOff saved;
	auto fail = [&]() {
		f->composed_output = nullptr;
		f->composite_deferred = false;
		saved.restore();
		filterPassThrough(f->source);
	};
	if (!capture_input(f, target, width, height))
		return fail();
	read_back_input(f, width, height);
	captureFocusMatte(f->source, gs_texrender_get_texture(f->targets[kCapture]), width, height);

	// A frame's second render (a preview or projector showing the camera
	// too) finds the frame's matte in place: drawing it again would take the
	// frame's own matte as the frame before and age the hold twice a frame.
	const uint64_t tick = f->ticks.load();
	const direct_filter_instance::History &h = f->history;
	const bool matte_drawn = h.drawn && h.tick == tick && h.width == width && h.height == height &&
				 h.key == keys_by_colour(f) && h.revision == f->frame_revision &&
				 h.plate == f->frame_plate.texture;
	if (!f->grade_only && f->frame.matting_enabled && !matte_drawn) {
		if (!draw_stage(f, f->targets[kInitial], "Initial", width, height))
			return fail();
		++f->stats.initial_draws;
		f->history.drawn = false;
		if (!draw_stage(f, f->targets[kPayload], "Payload", width, height))
			return fail();
		++f->stats.payload_draws;
		f->history = {true, width, height, keys_by_colour(f), tick, f->frame_revision, f->frame_plate.texture};
		// "Hint" draws no pixel and no pass reads its target: neither is
		// drawn nor cleared.
	} else if (!matte_drawn) {
		f->history.drawn = false;
	}
	if (!draw_stage(f, f->targets[kFinal], "Final", width, height))
		return fail();
	++f->stats.final_draws;

	gs_texture_t *ungraded = nullptr;
	if (composition08_needs_ungraded(f->composition)) {
		if (!f->ungraded_target)
			f->ungraded_target = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
		if (f->ungraded_target && draw_stage(f, f->ungraded_target, "Final", width, height))
			ungraded = gs_texrender_get_texture(f->ungraded_target);
	}
	gs_texture_t *final_texture = gs_texrender_get_texture(f->targets[kFinal]);
	f->composed_output = composition08_render_for_present(f->composition, final_texture, ungraded, width, height);
	f->composite_deferred = final_texture && !f->composed_output;
	saved.restore();

	if (!present(f, width, height))
		return filterPassThrough(f->source);
	++f->frame_count;
	f->stats.frames_presented = f->frame_count;
	if (f->frame_count == 1 || f->frame_count % 300 == 0)
		r417_log_filter(LOG_INFO, "processed frames=%llu size=%ux%u", (unsigned long long)f->frame_count, width,
				height);
}

void filter_video_tick(void *data, float)
{
	direct_filter_instance *f = asInstance(data);
	if (!f)
		return;
	f->ticks.fetch_add(1);
	guardCallback(r417_log_filter, "filter tick", [f] { composition08_tick(f->composition); });
}

enum gs_color_space filter_get_color_space(void *, size_t, const enum gs_color_space *)
{
	return GS_CS_SRGB;
}

obs_source_info makeInfo(const char *id, const char *(*getName)(void *), obs_properties_t *(*getProperties)(void *))
{
	obs_source_info info{};
	info.id = id;
	info.type = OBS_SOURCE_TYPE_FILTER;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
	info.get_name = getName;
	info.create = filter_create;
	info.destroy = filter_destroy;
	info.filter_remove = filter_removed_from_source;
	info.get_defaults = filter_get_defaults;
	info.get_properties = getProperties;
	info.update = filter_update;
	info.video_render = filter_video_render;
	info.video_tick = filter_video_tick;
	info.video_get_color_space = filter_get_color_space;
	return info;
}

bool isFilterSource(obs_source_t *source)
{
	if (!source)
		return false;
	const char *id = obs_source_get_id(source);
	return id && (std::strcmp(id, kMattingFilterId) == 0 || std::strcmp(id, kGradeOnlyFilterId) == 0);
}

} // namespace

const obs_source_info kMattingFilterInfo = makeInfo(kMattingFilterId, matting_get_name, matting_get_properties);
const obs_source_info kGradeOnlyFilterInfo =
	makeInfo(kGradeOnlyFilterId, grade_only_get_name, grade_only_get_properties);

bool mattingFilterStats(obs_source_t *filter, MattingFilterStats *out)
{
	if (!isFilterSource(filter) || !out)
		return false;
	direct_filter_instance *f = asInstance(obs_obj_get_data(filter));
	if (!f)
		return false;
	*out = f->stats;
	std::lock_guard<std::mutex> guard(f->settings_lock);
	out->picker_status = f->settings.picker_status;
	out->key_color = f->settings.key_color;
	out->low = f->settings.low;
	out->high = f->settings.high;
	return true;
}

} // namespace r417

void direct_filter_merge_settings(obs_source_t *source, obs_data_t *patch)
{
	if (!source)
		return;
	auto *f = r417::isFilterSource(source) ? r417::asInstance(obs_obj_get_data(source)) : nullptr;
	if (!f) {
		obs_source_update(source, patch);
		return;
	}
	std::lock_guard<std::mutex> merging(f->merge_lock);
	obs_source_update(source, patch);
}

void direct_filter_mark_camera_owned(obs_source_t *filter)
{
	auto *f = r417::isFilterSource(filter) ? r417::asInstance(obs_obj_get_data(filter)) : nullptr;
	if (f)
		f->camera_owned.store(true);
}

void direct_filter_reset_defaults(obs_source_t *filter)
{
	if (!filter)
		return;
	obs_data_t *values = r417::mattingResetValues();
	direct_filter_merge_settings(filter, values);
	obs_data_release(values);
	// The host runs the update callback at its next tick; a sheet rebuilt
	// before that (the reset button asks for it) must already compare against
	// the reset values.
	if (r417::isFilterSource(filter))
		if (auto *f = r417::asInstance(obs_obj_get_data(filter))) {
			obs_data_t *settings = obs_source_get_settings(filter);
			r417::MattingSettings now = r417::readMattingSettings(settings);
			obs_data_release(settings);
			std::lock_guard<std::mutex> guard(f->settings_lock);
			f->settings = std::move(now);
			++f->settings_revision;
		}
}

int32_t direct_filter_plate_status(void *instance)
{
	auto *f = r417::asInstance(instance);
	return f ? f->plate.status() : r417::kPlateDefault;
}
