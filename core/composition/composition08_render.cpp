// The frame: the masked areas restored from the ungraded copy, the
// background drawn, fitted and graded, the composite, the overall grade and
// the preview slots the editors asked for.
#include "core/composition/composition08_state.h"

#include "core/grade/grade08_lut_worker.h"
#include "core/host/effect_vec4_array.h"
#include "core/host/gs_scoped.h"
#include "core/host/module_log.h"
#include "core/regions/grade_mask_state.h"

#include <obs-module.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

namespace r417 {

using namespace composition;

namespace {

// A slot stays live for kSlotLive (500 ms) after its last request, and a requested_ns of 0 means
// there has been no request. The difference is unsigned, so a stamp later than `now` wraps to a
// huge value and counts as not live.
bool slotLive(const PreviewSlot &slot, uint64_t now)
{
	return slot.requested_ns != 0 && now - slot.requested_ns < kSlotLive;
}

// Slot fields: view, bypass, target, full.
struct SlotKey {
	int view, bypass, target, full;
};
// Unpacks index = view * 18 + bypass * 6 + target * 2 + full. Index 27 gives view 1, bypass (27 /
// 6) % 3 = 1, target (27 / 2) % 3 = 1 and full 1. Whatever fills the slots has to use the same
// packing.
SlotKey slotKey(int index)
{
	return SlotKey{index / 18, (index / 6) % 3, (index / 2) % 3, index % 2};
}

// Bypass 2 leaves out every grade; bypass 1 leaves out only the one that target names: 0
// foreground, 1 background, 2 overall. composition08_needs_ungraded and renderFrame both ask here,
// so the copy is requested for the same slots that go on to use it.
bool showsUngradedForeground(const SlotKey &k)
{
	return k.bypass == 2 || (k.bypass == 1 && k.target == 0);
}

// Loads the effect on first need. A failure is remembered in effect_failed, so later frames return
// at once instead of reading the file and logging again on each one.
bool loadEffect(State *s)
{
	if (s->effect)
		return true;
	if (s->effect_failed)
		return false;
	++s->stats.effect_loads;
	char *path = obs_module_file("composition08.effect");
	char *error = nullptr;
	if (path)
		s->effect = gs_effect_create_from_file(path, &error);
	if (!s->effect) {
		// The %.180s limit keeps a long shader error within the buffer. "missing file" also stands
		// in when the path was found but no error text came back.
		char message[256];
		std::snprintf(message, sizeof(message), "Composition effect failed: %.180s",
			      path && error && *error ? error : "missing file");
		setStatus(s, message);
		r417_log_composition(LOG_ERROR, "%s", message);
		s->effect_failed = true;
		s->stats.effect_failed = true;
	}
	bfree(error);
	bfree(path);
	return s->effect != nullptr;
}

// Draws one pass into a target that is created on first use; the reference stores it back in the
// state. The format counts only at that creation. The returned texture belongs to the target and
// holds this picture only until the next draw into it. Null means the pass was not drawn, and each
// caller picks its own fallback.
gs_texture_t *drawTechnique(State *s, gs_texrender_t *&target, const char *technique, gs_texture_t *image,
			    uint32_t width, uint32_t height, gs_color_format format)
{
	if (!target)
		target = gs_texrender_create(format, GS_ZS_NONE);
	if (!target)
		return nullptr;
	bool drawn = false;
	{
		gfx::ScopedTarget scope(target, width, height);
		if (!scope.ok())
			return nullptr;
		gfx::setTexture(s->effect, "image", image);
		drawn = gfx::drawSprite(s->effect, technique, image, width, height);
	}
	return drawn ? gs_texrender_get_texture(target) : nullptr;
}

// Serves both ways an effect can expose the points: one block parameter, or one parameter per
// point. In the second form point 3 of shape 2 goes to the name mask_points followed by 2 *
// kMaskShapePoints + 3.
void setMaskPoints(gs_effect_t *e, const grade08_mask_arrays &m)
{
	if (gs_eparam_t *block = gs_effect_get_param_by_name(e, "mask_points")) {
		gs_effect_set_val(block, m.points, sizeof(m.points));
		return;
	}
	// Element form: only the points a shape reads are set.
	char name[32];
	for (int shape = 0; shape < m.count; ++shape) {
		// The point count is stored as a float in the shape's meta; the clamp keeps the loop
		// inside the shape's own row and its own range of names.
		const int n = std::min(int(m.meta[shape][1]), kMaskShapePoints);
		for (int i = 0; i < n; ++i) {
			std::snprintf(name, sizeof(name), "mask_points%d", shape * kMaskShapePoints + i);
			if (gs_eparam_t *p = gs_effect_get_param_by_name(e, name))
				gs_effect_set_val(p, m.points[shape][i], sizeof(float) * 4);
		}
	}
}

// Loads the masks of one mode into the shared effect. It has to run again before each masked pass,
// because the parameters are the same for all three modes. The pending background's raster is not
// bound from here.
void bindMasks(State *s, int mode)
{
	const grade08_mask_arrays &m = mode == kMaskForeground   ? s->foreground_masks
				       : mode == kMaskBackground ? s->background_masks
								 : s->overall_masks;
	grade_mask_state *raster = s->mask_states[mode == kMaskForeground   ? msForeground
						  : mode == kMaskBackground ? msBackground
									    : msOverall];
	gs_effect_t *e = s->effect;
	gfx::setInt(e, "mask_count", m.count);
	gfx::setBool(e, "mask_invert", m.invert);
	effectSetVec4Array(e, "mask_meta", &m.meta[0][0], kMaskShapeCount);
	setMaskPoints(e, m);
	gfx::setVec2(e, "source_size", float(s->frame_width), float(s->frame_height));
	const float *rect = s->background_rect;
	const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	// Background masks are placed relative to the picture, not the frame, so renderBackground must
	// have set background_rect first. A 1000x1000 picture fitted inside a 2000x1000 frame gives
	// the rectangle 0.25, 0, 0.5, 1.
	const float *uv = mode == kMaskBackground ? rect : unit;
	gfx::setVec4(e, "mask_uv_rect", uv[0], uv[1], uv[2], uv[3]);
	grade_mask_bind(raster, e, s->frame_width, s->frame_height, uv[2], uv[3]);
}

// The mode selects both the masks and the grade; foreground mode has no grade of its own here. If
// the pass fails the input comes back, so the frame goes on without this grade.
gs_texture_t *drawGrade(State *s, gs_texrender_t *&target, gs_texture_t *image, int mode)
{
	bindMasks(s, mode);
	grade08_lut_bind(mode == kMaskBackground ? s->background_grade : s->overall_grade, s->effect);
	gs_texture_t *out = drawTechnique(s, target, "Grade", image, s->frame_width, s->frame_height, GS_RGBA32F);
	return out ? out : image;
}

gs_texture_t *drawComposite(State *s, gs_texture_t *foreground, gs_texture_t *background, gs_texrender_t *&target)
{
	// drawTechnique sets only "image", so the second input has to be bound before it.
	gfx::setTexture(s->effect, "background_image", background);
	gs_texture_t *out =
		drawTechnique(s, target, "Composite", foreground, s->frame_width, s->frame_height, GS_RGBA32F);
	++s->stats.composite_draws;
	return out ? out : foreground;
}

// Produces the background at frame size and sets background_rect to where the picture lies in it.
// Kind 0 is transparent, kind 1 a solid colour, kinds 2 and 3 media. Media that cannot be drawn
// and has no picture to keep ends in the transparent solid.
gs_texture_t *renderBackground(State *s)
{
	gs_effect_t *e = s->effect;
	const uint32_t W = s->frame_width, H = s->frame_height;
	s->background_rect[0] = 0.0f;
	s->background_rect[1] = 0.0f;
	s->background_rect[2] = 1.0f;
	s->background_rect[3] = 1.0f;
	const bool solid = s->kind == 0 || s->kind == 1;
	gfx::setBool(e, "solid_enabled", solid);
	// The colour is packed as 0xAABBGGRR, red in the lowest byte. The default 0xff303030 gives 48
	// / 255, about 0.188, for each colour channel and an alpha of 1.
	const uint32_t c = s->color;
	if (s->kind == 1)
		gfx::setVec4(e, "solid_color", float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
			     float((c >> 16) & 0xff) / 255.0f, float((c >> 24) & 0xff) / 255.0f);
	else
		gfx::setVec4(e, "solid_color", 0.0f, 0.0f, 0.0f, 0.0f);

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
		// The serial check stops a newly swapped-in media from showing its predecessor's picture,
		// and the size check stops a picture made for another frame size from being stretched.
		if (last && (!mw || !mh) && s->drawn_serial == s->media_serial && gs_texture_get_width(last) == W &&
		    gs_texture_get_height(last) == H) {
			// The rectangle was reset to the full frame above; the one saved with the picture has
			// to come back or the background masks would shift.
			std::copy(std::begin(s->drawn_rect), std::end(s->drawn_rect), s->background_rect);
			// Logged once per loss: the flag is cleared only when a draw succeeds again.
			if (!s->picture_lost)
				r417_log_composition(LOG_WARNING,
						     "background media gives no picture; keeping its last: %s",
						     s->media_file.c_str());
			s->picture_lost = true;
			return last;
		}
		StillPictureKey key;
		key.serial = s->media_serial;
		key.width = W;
		key.height = H;
		key.media_width = mw;
		key.media_height = mh;
		key.fit = s->fit;
		const bool still = StillPictureCache::isStill(s->media_kind, s->media_file);
		const uint64_t now = nowNs();
		if (last && still && s->drawn_serial == s->media_serial && s->still.holds(key, now)) {
			std::copy(std::begin(s->drawn_rect), std::end(s->drawn_rect), s->background_rect);
			return last;
		}
		// From here the target's content is in doubt, so the cache stays invalid until a draw
		// succeeds. Videos and GIFs are not recorded afterwards and so are drawn every frame.
		s->still.clear();
		bool drawn = false;
		if (target && mw && mh) {
			gfx::ScopedTarget scope(target, W, H);
			if (scope.ok()) {
				const float sx = float(W) / float(mw), sy = float(H) / float(mh);
				// Fit 1 covers the frame, anything else fits inside it. For 1000x1000 media in a
				// 1920x1080 frame, covering scales by 1.92 and the rectangle overflows to a height
				// of 1.78 with a negative top. Fitting scales by 1.08 and gives x 0.21875 and
				// width 0.5625.
				const float scale = s->fit == 1 ? std::max(sx, sy) : std::min(sx, sy);
				const float dw = float(mw) * scale, dh = float(mh) * scale;
				s->background_rect[0] = (1.0f - dw / float(W)) / 2.0f;
				s->background_rect[1] = (1.0f - dh / float(H)) / 2.0f;
				s->background_rect[2] = dw / float(W);
				s->background_rect[3] = dh / float(H);
				gs_matrix_push();
				// The translation comes before the scale so that the offset is in frame pixels and
				// is not scaled itself.
				gs_matrix_translate3f((float(W) - dw) / 2.0f, (float(H) - dh) / 2.0f, 0.0f);
				gs_matrix_scale3f(scale, scale, 1.0f);
				// Sources are asked for linear colour, which the float target stores without sRGB
				// encoding. Both switches are global graphics state, so they are put back after
				// the draw.
				gs_set_linear_srgb(true);
				gs_enable_framebuffer_srgb(false);
				obs_source_video_render(s->media);
				gs_set_linear_srgb(false);
				gs_enable_framebuffer_srgb(false);
				gs_matrix_pop();
				drawn = true;
			}
		}
		if (drawn) {
			media_texture = gs_texrender_get_texture(target);
			++s->stats.media_draws;
			s->drawn_serial = s->media_serial;
			std::copy(std::begin(s->background_rect), std::end(s->background_rect), s->drawn_rect);
			s->picture_lost = false;
			if (still)
				s->still.drawn(key, now);
		}
	}
	// The media target already holds premultiplied linear colour: "Normalize"
	// (source_linear, not straight) would copy it.
	if (media_texture)
		return media_texture;
	const uint32_t solid_color = s->kind == 1 ? c : 0;
	// Only media that was not drawn gets here. solid_enabled was set to false for these kinds, so
	// it is turned on to draw a transparent picture.
	if (s->kind == 2 || s->kind == 3) {
		gfx::setBool(e, "solid_enabled", true);
		gfx::setVec4(e, "solid_color", 0.0f, 0.0f, 0.0f, 0.0f);
	}
	// A solid background is drawn once per colour and size.
	if (s->solid_cached && s->solid_cached_color == solid_color && s->solid_cached_width == W &&
	    s->solid_cached_height == H && s->targets[tNormalize]) {
		gfx::setBool(e, "solid_enabled", false);
		return gs_texrender_get_texture(s->targets[tNormalize]);
	}
	gfx::setBool(e, "source_linear", true);
	gfx::setBool(e, "source_straight", false);
	gs_texture_t *out = drawTechnique(s, s->targets[tNormalize], "Normalize", nullptr, W, H, GS_RGBA32F);
	++s->stats.normalize_draws;
	gfx::setBool(e, "solid_enabled", false);
	// A failed draw leaves the cache off, so the next frame tries again.
	s->solid_cached = out != nullptr;
	s->solid_cached_color = solid_color;
	s->solid_cached_width = W;
	s->solid_cached_height = H;
	return out;
}

// Draws the image at preview size, reads it back to memory and replaces the slot's pixels. Every
// failure returns before the slot is touched, so the old picture and its time stay and the slot is
// tried again. Mapping directly after staging waits for the GPU, which is why renderFrame limits
// how often this runs.
void renderPreviewSlot(State *s, int index, gs_texture_t *image, bool full, uint64_t now)
{
	if (!image)
		return;
	const uint32_t W = s->frame_width, H = s->frame_height;
	const uint32_t m = std::max(W, H);
	uint32_t w = W, h = H;
	bool full_preview = true;
	// A 3840x2160 frame gives a 960x540 thumbnail, while a frame already within the limit keeps
	// its size. The 64-bit product cannot overflow, and the minimum of 1 covers extremely narrow
	// frames.
	if (!full && m > kThumbLongSide) {
		w = std::max<uint32_t>(1, uint32_t(uint64_t(W) * kThumbLongSide / m));
		h = std::max<uint32_t>(1, uint32_t(uint64_t(H) * kThumbLongSide / m));
		full_preview = false;
	}
	gfx::setBool(s->effect, "full_preview", full_preview);
	gfx::setVec2(s->effect, "preview_step", 1.0f / float(w), 1.0f / float(h));
	// Thumbnails and full previews have separate targets and surfaces, so alternating between them
	// does not recreate a surface each time.
	const int k = full ? 1 : 0;
	gs_texture_t *preview = drawTechnique(s, s->preview_targets[k], "Preview", image, w, h, GS_RGBA);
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
	if (!gs_stagesurface_map(surface, &data, &linesize))
		return;
	auto *pixels = static_cast<uint8_t *>(bmalloc(size_t(w) * h * 4));
	// A mapped row may be padded beyond w * 4 bytes, so the rows are copied one by one into a
	// tightly packed buffer.
	for (uint32_t y = 0; y < h; ++y)
		std::memcpy(pixels + size_t(y) * w * 4, data + size_t(y) * linesize, size_t(w) * 4);
	gs_stagesurface_unmap(surface);
	PreviewSlot &slot = s->slots[index];
	bfree(slot.pixels);
	slot.pixels = pixels;
	slot.width = w;
	slot.height = h;
	slot.frame_ns = now;
	++s->stats.preview_renders;
}

// Renders one frame under the lock. A null result means the composite was deferred and
// composition08_draw_deferred has to finish it; otherwise the returned texture is the frame, at
// worst `final` itself.
gs_texture_t *renderFrame(composition08_state *s, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
			  uint32_t height, bool may_defer)
{
	std::lock_guard<std::mutex> guard(s->lock);
	s->deferred_foreground = nullptr;
	s->deferred_background = nullptr;
	const uint64_t now = nowNs();
	const bool background_active = s->enabled && s->kind > 0;
	bool draw_background = background_active;
	bool any_live = false;
	for (int i = 0; i < kPreviewSlotCount; ++i) {
		PreviewSlot &slot = s->slots[i];
		if (slotLive(slot, now)) {
			any_live = true;
			if (slotKey(i).view == kViewBackground)
				draw_background = true;
		} else if (slot.pixels) {
			// Clearing frame_ns as well lets the next request be drawn at once, without waiting
			// for the interval.
			bfree(slot.pixels);
			slot.pixels = nullptr;
			slot.width = slot.height = 0;
			slot.frame_ns = 0;
		}
	}
	// This comes after the slot loop because it overrules a live background preview too.
	if (s->scene_linked) {
		draw_background = false;
		releaseSource(s, s->media, s->media_showing);
		releasePending(s);
	}
	s->frame_width = width;
	s->frame_height = height;
	const bool fg_mask = maskUsed(s->foreground_masks);
	if (!background_active && !s->overall_on && !any_live && !fg_mask) {
		// The media is synced even when nothing is drawn, so that its requests and showing counts
		// still follow the settings.
		syncBackgroundMedia(s, draw_background);
		++s->stats.passthrough_frames;
		return final;
	}
	syncBackgroundMedia(s, draw_background);
	if (!loadEffect(s))
		return final;
	++s->stats.composed_frames;

	gfx::ScopedSrgbOff srgb;
	// Each pass overwrites its target, alpha included; blending here would mix in what the target
	// held before.
	gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_ZERO);

	gs_texture_t *base = final;
	if (ungraded && fg_mask) {
		bindMasks(s, kMaskForeground);
		gfx::setTexture(s->effect, "original_image", ungraded);
		if (gs_texture_t *t = drawTechnique(s, s->targets[tMaskRestore], "MaskForeground", final, width, height,
						    GS_RGBA32F))
			base = t;
		++s->stats.mask_restore_draws;
	}

	gs_texture_t *raw_background = nullptr;
	gs_texture_t *graded_background = nullptr;
	if (draw_background) {
		raw_background = renderBackground(s);
		graded_background = raw_background;
		// An identity grade without a mask would copy its input.
		if (raw_background && (!s->background_identity || maskUsed(s->background_masks))) {
			graded_background = drawGrade(s, s->targets[tBackgroundGrade], raw_background, kMaskBackground);
			++s->stats.background_grade_draws;
		}
	}

	gs_texture_t *output = base;
	// The overall grade and the previews read the finished composite, so either one rules deferral
	// out. The stored textures are borrowed, and `base` may be the caller's own `final`, which
	// must keep its picture until the deferred draw.
	if (background_active && graded_background && may_defer && !s->overall_on && !any_live) {
		// The composite is the last step: the caller's present draws it.
		s->deferred_foreground = base;
		s->deferred_background = graded_background;
		return nullptr;
	}
	if (background_active && graded_background)
		output = drawComposite(s, base, graded_background, s->targets[tComposite]);
	if (s->overall_on) {
		output = drawGrade(s, s->targets[tOverallGrade], output, kMaskOverall);
		++s->stats.overall_grade_draws;
	}

	for (int i = 0; i < kPreviewSlotCount; ++i) {
		PreviewSlot &slot = s->slots[i];
		// Each picture needs a request newer than the last one drawn; a live slot without one
		// costs nothing.
		if (!slotLive(slot, now) || slot.requested_ns <= slot.frame_ns)
			continue;
		const SlotKey k = slotKey(i);
		const uint64_t interval = k.full ? kFullInterval : kThumbInterval;
		if (slot.frame_ns != 0 && now - slot.frame_ns < interval)
			continue;
		gs_texture_t *foreground = ungraded && showsUngradedForeground(k) ? ungraded : base;
		gs_texture_t *background = (k.bypass == 2 || (k.bypass == 1 && k.target == 1)) ? raw_background
											       : graded_background;
		gs_texture_t *image = nullptr;
		if (k.view == kViewForeground) {
			image = foreground;
		} else if (k.view == kViewBackground) {
			image = background;
		} else if (k.bypass == 0) {
			image = output;
		} else {
			image = foreground;
			// Previews have their own targets, since drawing into tComposite or tOverallGrade
			// would overwrite `output`, which is still to be returned.
			if (background_active && background)
				image = drawComposite(s, foreground, background, s->targets[tPreviewComposite]);
			// With bypass 1 and target 1, for example, the raw background is used but the overall
			// grade still applies.
			const bool skip_overall = k.bypass == 2 || (k.bypass == 1 && k.target == 2);
			if (!skip_overall && s->overall_on)
				image = drawGrade(s, s->targets[tPreviewOverall], image, kMaskOverall);
		}
		renderPreviewSlot(s, i, image, k.full == 1, now);
	}

	return output;
}

} // namespace

// Asked before a frame, so that the caller makes the ungraded copy only when a foreground mask or
// a live slot will read it.
bool composition08_needs_ungraded(composition08_state *s)
{
	if (!s)
		return false;
	std::lock_guard<std::mutex> guard(s->lock);
	if (maskUsed(s->foreground_masks))
		return true;
	const uint64_t now = nowNs();
	for (int i = 0; i < kPreviewSlotCount; ++i)
		if (slotLive(s->slots[i], now) && showsUngradedForeground(slotKey(i)))
			return true;
	return false;
}

gs_texture_t *composition08_render(composition08_state *s, gs_texture_t *final, gs_texture_t *ungraded, uint32_t width,
				   uint32_t height)
{
	if (!s || !final)
		return final;
	return renderFrame(s, final, ungraded, width, height, false);
}

// As composition08_render, but a null result for a non-null `final` tells the caller to draw the
// composite with composition08_draw_deferred.
gs_texture_t *composition08_render_for_present(composition08_state *s, gs_texture_t *final, gs_texture_t *ungraded,
					       uint32_t width, uint32_t height)
{
	if (!s || !final)
		return final;
	return renderFrame(s, final, ungraded, width, height, true);
}

// Draws the deferred composite once: the textures are taken out of the state first, so a second
// call returns false. False means nothing was drawn.
bool composition08_draw_deferred(composition08_state *s, uint32_t width, uint32_t height)
{
	if (!s)
		return false;
	std::lock_guard<std::mutex> guard(s->lock);
	gs_texture_t *foreground = s->deferred_foreground;
	gs_texture_t *background = s->deferred_background;
	s->deferred_foreground = nullptr;
	s->deferred_background = nullptr;
	if (!foreground || !background || !s->effect)
		return false;
	// The sRGB and blend scopes of renderFrame have ended by now, so this draw uses the target and
	// states the caller has set.
	gfx::setTexture(s->effect, "image", foreground);
	gfx::setTexture(s->effect, "background_image", background);
	++s->stats.composite_draws;
	return gfx::drawSprite(s->effect, "Composite", foreground, width, height);
}

} // namespace r417
