/*
 * Draws the depth-of-field picture of one filter. Each frame copies the slot's settings under its
 * lock and draws the source into an 8-bit input, which at intervals is read back small and
 * submitted as a job. The slot's current result is then judged by age and generation, giving a
 * blur amount and a zoom for the blur passes and the final draw. Breath-only filters skip jobs and
 * blur and follow the zoom that the camera's other filters leave in their slots. The tick frees
 * the GPU objects after ten seconds without a draw.
 */
#include "depth/depth08_filter.h"

#include "core/filter/filter_pass_through.h"
#include "core/host/module_log.h"
#include "core/host/obs_holders.h"

#include <obs-module.h>

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// At most eight submits a second, however fast the host renders.
constexpr double kSubmitIntervalMs = 125.0;
// Up to this age a result counts in full; from here its amount fades to 0 at kDepth08StaleMs.
constexpr double kFreshMs = 250.0;
constexpr double kBreathWindowMs = 100.0;
constexpr double kIdleReleaseMs = 10000.0;

// A missing key or one that is not a number reads as 0.
double lensNumber(const QJsonObject &lens, const char *key)
{
	return lens.value(QLatin1String(key)).toDouble(0.0);
}

bool lensBool(const QJsonObject &lens, const char *key)
{
	return lens.value(QLatin1String(key)).toBool(false);
}

bool qualityA(const QJsonObject &lens)
{
	return lens.value(QLatin1String("quality")).toString() == QLatin1String("A");
}

void destroyTarget(gs_texrender_t *&target)
{
	if (target)
		gs_texrender_destroy(target);
	target = nullptr;
}

// ---- Parameter recording ----------------------------------------------------

void setValue(DepthFilter08 *f, const char *name, const void *bytes, size_t size)
{
	// Values are recorded, not set: a later write to the same parameter replaces the earlier one,
	// and applyParams hands over the whole set before a draw. A name the effect lacks is skipped.
	gs_eparam_t *param = gs_effect_get_param_by_name(f->effect, name);
	if (param)
		f->value_params[param] = QByteArray(static_cast<const char *>(bytes), static_cast<int>(size));
}

void setFloat(DepthFilter08 *f, const char *name, float value)
{
	setValue(f, name, &value, sizeof value);
}

void setInt(DepthFilter08 *f, const char *name, int value)
{
	setValue(f, name, &value, sizeof value);
}

void setVec2(DepthFilter08 *f, const char *name, float x, float y)
{
	const float v[2] = {x, y};
	setValue(f, name, v, sizeof v);
}

void setTexture(DepthFilter08 *f, const char *name, gs_texture_t *texture)
{
	gs_eparam_t *param = gs_effect_get_param_by_name(f->effect, name);
	if (param)
		f->texture_params[param] = texture;
}

// Hands over everything recorded so far, so a value such as render_size stays in force for later
// passes until it is overwritten.
void applyParams(DepthFilter08 *f)
{
	for (const auto &entry : f->value_params)
		gs_effect_set_val(entry.first, entry.second.constData(), static_cast<size_t>(entry.second.size()));
	for (const auto &entry : f->texture_params)
		gs_effect_set_texture(entry.first, entry.second);
}

gs_texture_t *targetTexture(gs_texrender_t *target)
{
	return target ? gs_texrender_get_texture(target) : nullptr;
}

// ---- Passes -------------------------------------------------------------------

bool drawStraight(DepthFilter08 *f, obs_source_t *target, uint32_t w, uint32_t h)
{
	// An async source of a deep-colour format answers from this list only; one
	// that heard sRGB alone would draw its float texture of linear light into
	// an 8-bit intermediate unencoded. A float intermediate's linear light is
	// encoded by the draw below (the filter is sRGB-aware).
	const gs_color_space preferred[] = {GS_CS_SRGB, GS_CS_SRGB_16F};
	const bool deep = obs_source_get_color_space(target, 2, preferred) == GS_CS_SRGB_16F;
	f->input_format = deep ? GS_RGBA16F : GS_RGBA;
	if (!obs_source_process_filter_begin_with_color_space(
		    f->source, f->input_format, deep ? GS_CS_SRGB_16F : GS_CS_SRGB, OBS_ALLOW_DIRECT_RENDERING))
		return false;
	if (!f->input_target)
		f->input_target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	if (!f->input_target)
		return false;
	// A texrender refuses to begin a second time until it is reset.
	gs_texrender_reset(f->input_target);
	if (!gs_texrender_begin_with_color_space(f->input_target, w, h, GS_CS_SRGB))
		return false;
	struct vec4 clear;
	vec4_zero(&clear);
	gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
	gs_ortho(0.0f, float(w), 0.0f, float(h), -100.0f, 100.0f);
	// This technique divides colour by alpha, so the input holds straight alpha, which renderFrame
	// later reports to the last draw as output_straight.
	obs_source_process_filter_tech_end(f->source, obs_get_base_effect(OBS_EFFECT_DEFAULT), w, h, "DrawAlphaDivide");
	gs_texrender_end(f->input_target);
	return targetTexture(f->input_target) != nullptr;
}

// Draws source through one technique into a float target made on first use. A null source, such as
// the texture of a target never drawn, fails the pass, and so does a technique that runs no pass.
bool drawPass(DepthFilter08 *f, gs_texrender_t **target, const char *technique, gs_texture_t *source, uint32_t w,
	      uint32_t h)
{
	if (!*target)
		*target = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	if (!*target || !source)
		return false;
	gs_texrender_reset(*target);
	if (!gs_texrender_begin_with_color_space(*target, w, h, GS_CS_SRGB))
		return false;
	gs_ortho(0.0f, float(w), 0.0f, float(h), -100.0f, 100.0f);
	setTexture(f, "image", source);
	applyParams(f);
	bool ran = false;
	while (gs_effect_loop(f->effect, technique)) {
		gs_draw_sprite(source, 0, w, h);
		ran = true;
	}
	gs_texrender_end(*target);
	return ran && targetTexture(*target) != nullptr;
}

// ---- Depth map ------------------------------------------------------------------

bool uploadDepth(DepthFilter08 *f, const DepthResult08 &result, const Depth08ReplyValues &values)
{
	const uint32_t dw = static_cast<uint32_t>(values.width);
	const uint32_t dh = static_cast<uint32_t>(values.height);
	// The Slot stores only maps of exactly w × h floats; a result that does not
	// match (filled another way) draws no blur.
	if (dw == 0 || dh == 0 || result.depth.size() != static_cast<qsizetype>(dw) * dh * 4)
		return false;
	// A new size needs a new texture. Forgetting the stamp and bytes of the old one makes the
	// check below fill it.
	if (!f->depth_texture || f->depth_width != dw || f->depth_height != dh) {
		if (f->depth_texture)
			gs_texture_destroy(f->depth_texture);
		f->depth_texture = gs_texture_create(dw, dh, GS_R32F, 1, nullptr, GS_DYNAMIC);
		f->depth_width = f->depth_texture ? dw : 0;
		f->depth_height = f->depth_texture ? dh : 0;
		f->uploaded_stamp = 0;
		f->uploaded_depth.clear();
	}
	if (!f->depth_texture)
		return false;
	// The stamp test spares the byte comparison while one result is drawn over several frames. A
	// new stamp with equal bytes skips the upload too, but is remembered.
	if (result.stamp != f->uploaded_stamp) {
		if (result.depth != f->uploaded_depth) {
			gs_texture_set_image(f->depth_texture,
					     reinterpret_cast<const uint8_t *>(result.depth.constData()), dw * 4,
					     false);
			f->uploaded_depth = result.depth;
			f->depth_uploads.fetch_add(1);
		} else {
			f->depth_uploads_reused.fetch_add(1);
		}
		f->uploaded_stamp = result.stamp;
	}
	return true;
}

// Runs the blur passes; the "Combine" texture, or null when a pass failed.
gs_texture_t *drawBlur(DepthFilter08 *f, const QJsonObject &lens, const Depth08FrameDecision &frame,
		       gs_texture_t *input, uint32_t w, uint32_t h)
{
	// For 1920 × 1080, quality "A" works at 640 × 360 and any other at 960 × 540. The radius limit
	// is a tenth of that width, kept within 48 and 160: 64 and 96 pixels here.
	const float base = qualityA(lens) ? 640.0f : 960.0f;
	const float s = std::min(base / float(std::max(w, h)), 1.0f);
	const uint32_t rw = std::max(1u, static_cast<uint32_t>(std::floor(float(w) * s)));
	const uint32_t rh = std::max(1u, static_cast<uint32_t>(std::floor(float(h) * s)));
	const double maxRadius = std::max(48.0, std::min(0.1 * rw, 160.0));
	const Depth08ReplyValues &v = frame.values;

	setFloat(f, "focus_m", float(v.focus));
	setFloat(f, "focal_mm", float(lensNumber(lens, "focal_mm")));
	setFloat(f, "aperture", float(lensNumber(lens, "aperture")));
	setFloat(f, "sensor_mm", float(lensNumber(lens, "sensor_mm")));
	setFloat(f, "render_width", float(rw));
	setFloat(f, "max_radius", float(maxRadius));
	setFloat(f, "amount", float(frame.amount));
	setFloat(f, "roundness", float(lensNumber(lens, "roundness")));
	setInt(f, "blades", static_cast<int>(lensNumber(lens, "blades")));
	setVec2(f, "render_size", float(rw), float(rh));
	setTexture(f, "depth_image", f->depth_texture);

	bool ok = drawPass(f, &f->scene_target, "Scene", input, rw, rh) &&
		  drawPass(f, &f->far_chain[0], "FarLayer", input, rw, rh) &&
		  drawPass(f, &f->near_chain[0], "NearLayer", input, rw, rh);
	// Each level halves the one before and never drops below 1 pixel: 960, 480, 240 and so on.
	// step_uv is the texel size of the level being read, so level 1 gets 1/960 of the width.
	for (int i = 1; ok && i < kDepth08Levels; ++i) {
		const uint32_t pw = std::max(1u, rw >> (i - 1)), ph = std::max(1u, rh >> (i - 1));
		const uint32_t lw = std::max(1u, rw >> i), lh = std::max(1u, rh >> i);
		setVec2(f, "step_uv", 1.0f / float(pw), 1.0f / float(ph));
		ok = drawPass(f, &f->far_chain[i], "Downsample", targetTexture(f->far_chain[i - 1]), lw, lh) &&
		     drawPass(f, &f->near_chain[i], "Downsample", targetTexture(f->near_chain[i - 1]), lw, lh);
	}
	if (!ok)
		return nullptr;

	// The largest blur circle in front of the focus plane, scaled by the amount. There the circle
	// grows as the depth shrinks, so the minimum decides. With nothing in front it stays 0.
	double nearRadius = 0.0;
	if (v.minimum < v.focus)
		nearRadius = depth08_coc_px(v.minimum, v.focus, lens, rw) * frame.amount;
	if (v.maximum < v.focus)
		nearRadius = std::max(nearRadius, depth08_coc_px(v.maximum, v.focus, lens, rw) * frame.amount);
	if (!std::isfinite(nearRadius))
		nearRadius = 0.0;
	setFloat(f, "near_radius", float(std::clamp(nearRadius, 0.0, maxRadius)));
	setTexture(f, "scene_image", targetTexture(f->scene_target));
	setInt(f, "sample_count", qualityA(lens) ? 64 : 192);

	char name[8];
	for (int i = 0; i < kDepth08Levels; ++i) {
		std::snprintf(name, sizeof name, "mip%d", i);
		setTexture(f, name, targetTexture(f->far_chain[i]));
	}
	setInt(f, "near_pass", 0);
	bool gathered = drawPass(f, &f->far_gather_target, "Gather", input, rw, rh);
	if (gathered) {
		// The near chain takes over the same mip names, so it must be recorded after the far
		// gather has been drawn.
		for (int i = 0; i < kDepth08Levels; ++i) {
			std::snprintf(name, sizeof name, "mip%d", i);
			setTexture(f, name, targetTexture(f->near_chain[i]));
		}
		setInt(f, "near_pass", 1);
		gathered = drawPass(f, &f->near_gather_target, "Gather", input, rw, rh);
	}
	setTexture(f, "far_image", targetTexture(f->far_gather_target));
	setTexture(f, "near_image", targetTexture(f->near_gather_target));
	// Only this pass runs at the full w × h; the ones before it ran at the reduced size.
	if (!gathered || !drawPass(f, &f->combine_target, "Combine", input, w, h))
		return nullptr;
	return targetTexture(f->combine_target);
}

// ---- Capture and submit ------------------------------------------------------------

void captureAndSubmit(DepthFilter08 *f, DepthRuntime08 &runtime, obs_source_t *parent, gs_texture_t *input, uint32_t w,
		      uint32_t h, const QJsonObject &lens, const std::string &cameraUuid, const std::string &matteUuid,
		      uint64_t copiedGeneration, double now)
{
	std::string key;
	{
		r417::DataRef settings(obs_source_get_settings(parent));
		if (settings) {
			key = obs_data_get_string(settings.get(), "file");
			key += "|";
			key += obs_data_get_string(settings.get(), "local_file");
		}
	}
	const char *kind = obs_source_get_unversioned_id(parent);
	const bool video = kind && std::strcmp(kind, "ffmpeg_source") == 0;
	const double media = video ? static_cast<double>(obs_source_media_get_time(parent)) : 0.0;
	// A restart marks a new picture, for which older results no longer hold: another file, another
	// size, or for a video a jump or a hard cut, tested below.
	bool restart = key != f->asset_key || w != f->last_width || h != f->last_height;
	// Compares media time with wall time since the last submit. If 125 ms passed and the video
	// moved from 1000 to 1125 ms, the drift is 0; at 1800 ms it is 675 and restarts. Pausing for
	// one such interval gives -125, which does not.
	if (video && f->last_media_time_ms >= 0.0) {
		const double drift = (media - f->last_media_time_ms) - (now - f->last_media_wall_ms);
		restart = restart || media < f->last_media_time_ms - 40.0 || std::fabs(drift) > 500.0;
	}

	DepthFrame08 frame = depth08_readback_rgba(f->readback, input, w, h);
	// Leaves before any state is stored, so last_submit_ms stays old and the next frame tries
	// again.
	if (frame.data.isEmpty())
		return;
	if (video && !f->last_capture.data.isEmpty() && f->last_capture.data.size() == frame.data.size()) {
		const auto *a = reinterpret_cast<const unsigned char *>(frame.data.constData());
		const auto *b = reinterpret_cast<const unsigned char *>(f->last_capture.data.constData());
		double sum = 0.0;
		qsizetype count = 0;
		// Every 64th byte is the red value of every 16th pixel: 3600 samples for 320 × 180. A mean
		// difference above 55 of 255 counts as a cut.
		for (qsizetype i = 0; i < frame.data.size(); i += 64, ++count)
			sum += std::abs(int(a[i]) - int(b[i]));
		if (count > 0 && sum / double(count) > 55.0)
			restart = true;
	}

	uint64_t gen = copiedGeneration;
	std::string id;
	{
		// Raising the generation and dropping the result under one lock keeps a reader from
		// pairing the new number with the old depth map. Without a restart the job keeps the
		// generation copied together with its lens, even if the slot has moved on since.
		std::lock_guard<std::mutex> lock(f->slot->mutex);
		if (restart) {
			++f->slot->generation;
			f->slot->result = DepthResult08();
		}
		if (restart)
			gen = f->slot->generation;
		id = f->slot->id;
	}
	if (restart)
		++f->asset_generation;
	f->last_capture = frame;
	f->asset_key = key;
	f->last_width = w;
	f->last_height = h;
	f->last_media_time_ms = media;
	f->last_submit_ms = f->last_media_wall_ms = now;

	DepthJob08 job;
	job.slot = f->slot;
	job.background = frame;
	// Only automatic focus needs the camera's foreground; otherwise the job carries a default one.
	// The slot's lock has been released by now, so the two mutexes are not nested.
	if (lensBool(lens, "auto_focus")) {
		std::lock_guard<std::mutex> lock(runtime.mutex);
		auto it = runtime.foregrounds.find(matteUuid);
		if (it != runtime.foregrounds.end())
			job.foreground = it->second;
	}
	QJsonObject header;
	header.insert(QStringLiteral("id"), QString::fromStdString(id));
	header.insert(QStringLiteral("camera"), QString::fromStdString(cameraUuid));
	header.insert(QStringLiteral("generation"), static_cast<double>(gen));
	header.insert(QStringLiteral("stamp"), frame.stamp);
	header.insert(QStringLiteral("settings"), lens);
	header.insert(QStringLiteral("image"), !video);
	header.insert(QStringLiteral("bgw"), frame.width);
	header.insert(QStringLiteral("bgh"), frame.height);
	header.insert(QStringLiteral("fgw"), job.foreground.width);
	header.insert(QStringLiteral("fgh"), job.foreground.height);
	header.insert(QStringLiteral("fg_stamp"), job.foreground.stamp);
	header.insert(QStringLiteral("asset_generation"), static_cast<double>(f->asset_generation));
	header.insert(QStringLiteral("camera_epoch"), QString::fromStdString(job.foreground.origin));
	job.header = header;
	depth08_submit_job(runtime, std::move(job));
}

// The largest zoom the camera's other depth filters drew in the last 100 ms.
double breathingZoom(DepthRuntime08 &runtime, const std::string &cameraUuid, double now)
{
	// The copied pointers keep the slots alive after the runtime's lock is released, so each slot
	// is locked without holding the other mutex.
	std::vector<std::shared_ptr<Slot>> slots;
	{
		std::lock_guard<std::mutex> lock(runtime.mutex);
		for (const auto &entry : runtime.slots)
			slots.push_back(entry.second);
	}
	double z = 1.0;
	for (const std::shared_ptr<Slot> &slot : slots) {
		if (!slot)
			continue;
		std::lock_guard<std::mutex> lock(slot->mutex);
		const double age = now - slot->zoom_stamp;
		// Breath-only slots are skipped, so such filters cannot feed each other's zoom. A zoom
		// from an older generation or outside the time window is ignored too, and with none left
		// the result is 1.
		if (!slot->breath_only && slot->active && slot->camera_uuid == cameraUuid &&
		    slot->zoom_generation == slot->generation && age >= 0.0 && age < kBreathWindowMs &&
		    std::isfinite(slot->zoom))
			z = std::max(z, static_cast<double>(static_cast<float>(slot->zoom)));
	}
	return std::min(z, kDepth08MaxZoom);
}

// Tries the file once. A failure is remembered, so later frames pass through without reading it or
// logging again.
bool loadEffect(DepthFilter08 *f)
{
	if (f->effect)
		return true;
	if (f->effect_failed.load())
		return false;
	char *path = obs_find_module_file(obs_current_module(), "depth08.effect");
	char *error = nullptr;
	if (path)
		f->effect = gs_effect_create_from_file(path, &error);
	if (!f->effect) {
		r417_log_depth(LOG_ERROR, "effect: %s", error && *error ? error : "missing");
		f->effect_failed.store(true);
	}
	bfree(path);
	bfree(error);
	return f->effect != nullptr;
}

// Until the drawing starts, each early exit passes the source through, so the picture stays
// visible without the effect. The slot's lock covers only the copying, as the functions called
// later take it themselves.
void renderFrame(DepthFilter08 *f)
{
	QJsonObject lens;
	bool active, breathOnly;
	std::string cameraUuid, matteUuid;
	uint64_t copiedGeneration;
	{
		std::lock_guard<std::mutex> lock(f->slot->mutex);
		lens = f->slot->lens;
		active = f->slot->active;
		breathOnly = f->slot->breath_only;
		cameraUuid = f->slot->camera_uuid;
		matteUuid = f->slot->matte_uuid;
		copiedGeneration = f->slot->generation;
	}
	if (!active || f->effect_failed.load()) {
		depth08_reset_result(f);
		r417::filterPassThrough(f->source);
		return;
	}
	obs_source_t *parent = obs_filter_get_parent(f->source);
	obs_source_t *target = obs_filter_get_target(f->source);
	const uint32_t w = target ? obs_source_get_base_width(target) : 0;
	const uint32_t h = target ? obs_source_get_base_height(target) : 0;
	if (!parent || !target || w == 0 || h == 0 || !loadEffect(f)) {
		r417::filterPassThrough(f->source);
		return;
	}
	// After shutdown there is no runtime: pass through.
	const std::shared_ptr<DepthRuntime08> runtime = depth08_runtime();
	if (!runtime || !depth08_filter_register(f)) {
		depth08_reset_result(f);
		r417::filterPassThrough(f->source);
		return;
	}
	const double now = depth08_now_ms();
	double breath = 1.0;
	if (breathOnly) {
		breath = breathingZoom(*runtime, cameraUuid, now);
		// A zoom of practically 1 is not worth a redraw. Written as a negation, the test also
		// catches NaN.
		if (!(breath > 1.00001)) {
			r417::filterPassThrough(f->source);
			return;
		}
	}

	// Recorded texture pointers belong to the frame that set them, so none may survive into this
	// one.
	f->value_params.clear();
	f->texture_params.clear();
	// Set only past the pass-through exits: a filter that is inactive or has nothing to zoom goes
	// idle, and the tick frees its GPU objects.
	f->last_render_ms = now;
	f->gpu_resident.store(true);
	// The host's sRGB and blend states are saved here and put back on both ways out below.
	const bool linear = gs_set_linear_srgb(false);
	const bool framebuffer = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(false);
	gs_blend_state_push();
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
	auto restoreSrgb = [&] {
		gs_enable_framebuffer_srgb(framebuffer);
		gs_set_linear_srgb(linear);
	};

	const bool ok = drawStraight(f, target, w, h);
	gs_texture_t *input = ok ? targetTexture(f->input_target) : nullptr;
	if (ok && !breathOnly && now - f->last_submit_ms >= kSubmitIntervalMs)
		captureAndSubmit(f, *runtime, parent, input, w, h, lens, cameraUuid, matteUuid, copiedGeneration, now);

	double zoom = breath;
	gs_texture_t *output = input;
	if (!breathOnly) {
		DepthResult08 result;
		uint64_t current;
		{
			// The lock must end before depth08_decide_frame, which locks the same non-recursive
			// mutex.
			std::lock_guard<std::mutex> lock(f->slot->mutex);
			result = f->slot->result;
			current = f->slot->generation;
		}
		const Depth08FrameDecision frame = depth08_decide_frame(f, lens, ok, result, current, now);
		zoom = frame.zoom;
		// When the upload or a blur pass fails, output remains the plain input, still drawn with
		// the zoom decided above.
		if (frame.usable && uploadDepth(f, frame.result, frame.values)) {
			gs_texture_t *blurred = drawBlur(f, lens, frame, input, w, h);
			if (blurred)
				output = blurred;
		}
	}
	restoreSrgb();

	if (ok) {
		setTexture(f, "output_image", output);
		setFloat(f, "zoom", float(zoom));
		setInt(f, "output_straight", output == input ? 1 : 0);
		applyParams(f);
		// The intermediate's format of this frame: the host keeps it, drawn.
		if (obs_source_process_filter_begin_with_color_space(f->source, f->input_format, GS_CS_SRGB,
								     OBS_ALLOW_DIRECT_RENDERING)) {
			// Premultiplied blending over what the host has already drawn; the passes before it
			// overwrote their targets instead.
			gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
			obs_source_process_filter_tech_end(f->source, f->effect, w, h, "Present");
		}
		gs_blend_state_pop();
		restoreSrgb();
	} else {
		gs_blend_state_pop();
		restoreSrgb();
		r417::filterPassThrough(f->source);
	}
}

} // namespace

// Smoothstep between from and to, held at either end outside the duration. From 0 to 1 over 300 ms
// it gives 0.156 at 75 ms and 0.5 at 150 ms. A duration that is zero, negative or NaN gives the
// end value at once.
double depth08_transition_value(const DepthTransition08 &t, double now_ms)
{
	if (!(t.duration_ms > 0.0))
		return t.to;
	const double u = std::clamp((now_ms - t.start_ms) / t.duration_ms, 0.0, 1.0);
	return t.from + (t.to - t.from) * u * u * (3.0 - 2.0 * u);
}

// Blur radius in pixels for depth d with the focus at s, both in metres. With 50 mm, aperture 2, a
// 36 mm sensor, focus at 2 m and a width of 960, a depth of 4 m gives about 4.3 pixels. Focus is
// kept at least 1 cm beyond the focal length, so that difference cannot reach zero. A zero
// aperture, depth or sensor ends as 0.
double depth08_coc_px(double d, double s, const QJsonObject &lens, double width_px)
{
	const double f = lensNumber(lens, "focal_mm") / 1000.0;
	const double n = lensNumber(lens, "aperture");
	const double sensor = lensNumber(lens, "sensor_mm") / 1000.0;
	const double radius =
		std::fabs(d - s) * (0.5 * f * f) / (n * d * (std::max(f + 0.01, s) - f)) * width_px / sensor;
	return std::isfinite(radius) ? radius : 0.0;
}

// Locks the slot, so the caller must not hold its mutex. The slot's result and generation stay;
// the zero stamp makes its zoom too old for breathingZoom.
void depth08_reset_result(DepthFilter08 *f)
{
	f->transition = DepthTransition08();
	f->last_accepted = DepthResult08();
	f->last_accepted_amount = 0;
	f->render_amount.store(0.0);
	f->render_zoom.store(1.0);
	std::lock_guard<std::mutex> lock(f->slot->mutex);
	f->slot->zoom = 1.0;
	f->slot->zoom_stamp = 0;
}

// Decides how strongly the result is drawn: in full, fading with age, easing in, or held from the
// last accepted one while the focus target is missing. It changes the filter's transition and
// publishes the zoom, so it is meant to run once a frame, without the slot's lock held.
Depth08FrameDecision depth08_decide_frame(DepthFilter08 *f, const QJsonObject &lens, bool ok,
					  const DepthResult08 &result, uint64_t current, double now)
{
	Depth08FrameDecision out;
	out.values = depth08_reply_values(result.reply);
	double amount = out.values.amount;
	const double age = now - result.stamp;
	// Linear fade: halfway between the two limits the amount is halved.
	if (age > kFreshMs)
		amount *= std::clamp((kDepth08StaleMs - age) / (kDepth08StaleMs - kFreshMs), 0.0, 1.0);
	const bool fresh = age >= 0.0 && age < kDepth08StaleMs;
	bool usable = ok && result.generation == current && out.values.valid && fresh && !result.depth.isEmpty() &&
		      amount > 0.0;

	// Must come before the hold test, which would otherwise keep showing a depth map accepted for
	// the previous generation.
	if (f->seen_generation != current) {
		depth08_reset_result(f);
		f->seen_generation = current;
	}
	const bool autoFocus = lensBool(lens, "auto_focus");
	// A current, fresh reply without a focus target does not cut the blur off: the last accepted
	// result is kept and eased out.
	const bool hold = ok && autoFocus && result.generation == current && fresh && out.values.target_missing &&
			  !f->last_accepted.depth.isEmpty();
	if (usable) {
		f->last_accepted = result;
		f->last_accepted_amount = static_cast<float>(amount);
	}
	double blend = 0.0;
	if (usable || hold) {
		const double aim = usable ? 1.0 : 0.0;
		// Without automatic focus there is no easing: the blend is at its aim at once.
		if (!autoFocus) {
			f->transition = {aim, aim, f->transition.start_ms, 0.0};
			blend = aim;
		} else {
			// Starts from the value reached so far, so a reversal does not jump: a fade-in caught
			// at 0.5 goes from 0.5 to 0 over 450 ms.
			if (aim != f->transition.to) {
				f->transition.from = depth08_transition_value(f->transition, now);
				f->transition.to = aim;
				f->transition.start_ms = now;
				f->transition.duration_ms = usable ? 300.0 : 450.0;
			}
			blend = depth08_transition_value(f->transition, now);
		}
	} else {
		f->transition = DepthTransition08();
	}

	out.result = result;
	if (usable) {
		amount *= blend;
	} else if (hold) {
		out.result = f->last_accepted;
		out.values = depth08_reply_values(out.result.reply);
		amount = blend * f->last_accepted_amount;
	}
	// A finished fade-out drops the held result here. The first frame of a fade-in also lands here
	// with a blend of 0, but its transition goes on and the next frame accepts the result again.
	if ((!usable && !hold) || !(amount > 0.0)) {
		usable = false;
		amount = 0.0;
		f->last_accepted = DepthResult08();
		f->last_accepted_amount = 0;
	} else {
		usable = true;
	}
	out.usable = usable;
	out.amount = amount;
	f->render_amount.store(amount);
	double zoom = 1.0;
	// The zoom eases with the blend: a reply's 1.04 at a blend of 0.5 draws as 1.02.
	if (usable)
		zoom = 1.0 + (out.values.zoom - 1.0) * blend;
	out.zoom = zoom;
	f->render_zoom.store(zoom);
	// Stored with time and generation, by which breathingZoom in the camera's breath-only filters
	// tells whether it still holds.
	std::lock_guard<std::mutex> lock(f->slot->mutex);
	f->slot->zoom = zoom;
	f->slot->zoom_stamp = now;
	f->slot->zoom_generation = current;
	return out;
}

// Needs the graphics context and must not be called with the slot locked, since it ends in
// depth08_reset_result. The effect stays loaded; the targets and depth texture are made again when
// next drawn.
void depth08_release_gpu(DepthFilter08 *f)
{
	depth08_readback_release(f->readback);
	destroyTarget(f->input_target);
	destroyTarget(f->scene_target);
	for (int i = 0; i < kDepth08Levels; ++i) {
		destroyTarget(f->far_chain[i]);
		destroyTarget(f->near_chain[i]);
	}
	destroyTarget(f->far_gather_target);
	destroyTarget(f->near_gather_target);
	destroyTarget(f->combine_target);
	if (f->depth_texture)
		gs_texture_destroy(f->depth_texture);
	f->depth_texture = nullptr;
	f->depth_width = f->depth_height = 0;
	f->uploaded_depth.clear();
	f->uploaded_stamp = 0;
	f->last_capture = DepthFrame08();
	f->value_params.clear();
	f->texture_params.clear();
	f->gpu_resident.store(false);
	depth08_reset_result(f);
}

void depth08_filter_video_tick(void *data, float)
{
	auto *f = static_cast<DepthFilter08 *>(data);
	if (!f)
		return;
	if (!f->registered.load())
		depth08_filter_register(f);
	// Checked first, so a filter that holds nothing on the GPU does not enter the graphics context
	// on each tick.
	if (!f->gpu_resident.load())
		return;
	obs_enter_graphics();
	if (depth08_now_ms() - f->last_render_ms >= kIdleReleaseMs) {
		depth08_release_gpu(f);
		f->idle_releases.fetch_add(1);
	}
	obs_leave_graphics();
}

void depth08_filter_video_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<DepthFilter08 *>(data);
	if (!f)
		return;
	// The host calls this through a C callback, which no C++ exception may cross.
	try {
		renderFrame(f);
	} catch (...) {
		// An allocation failed mid-frame; nothing is drawn for this frame.
		r417_log_depth(LOG_ERROR, "render failed");
	}
}
