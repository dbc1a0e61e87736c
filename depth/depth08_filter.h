// The depth filter "orv_depth08": its instance, its Slot and status, and the
// per-frame depth-of-field render.
#pragma once

#include "depth/depth08_readback.h"
#include "depth/depth08_runtime.h"
#include "depth/depth08_slot.h"

#include <obs.h>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

extern obs_source_info orv_depth08;

// The auto-focus blend of the blur in and out.
struct DepthTransition08 {
	double from = 0;
	double to = 0;
	double start_ms = 0;
	double duration_ms = 0;
};

constexpr int kDepth08Levels = 6;

struct DepthFilter08 {
	obs_source_t *source = nullptr; // not owned
	std::shared_ptr<Slot> slot;
	std::atomic<bool> registered{false}; // the Slot is in the runtime
	gs_effect_t *effect = nullptr;
	gs_texrender_t *input_target = nullptr;
	gs_color_format input_format = GS_RGBA; // the host's intermediate of the last input drawn
	gs_texrender_t *scene_target = nullptr;
	gs_texrender_t *far_chain[kDepth08Levels] = {};
	gs_texrender_t *near_chain[kDepth08Levels] = {};
	gs_texrender_t *far_gather_target = nullptr;
	gs_texrender_t *near_gather_target = nullptr;
	gs_texrender_t *combine_target = nullptr;
	gs_texture_t *depth_texture = nullptr;
	uint32_t depth_width = 0;
	uint32_t depth_height = 0;
	DepthReadback08 readback;
	DepthFrame08 last_capture;
	QByteArray uploaded_depth;
	std::atomic<bool> gpu_resident{false};
	std::atomic<uint64_t> depth_uploads{0};
	std::atomic<uint64_t> depth_uploads_reused{0};
	std::atomic<uint64_t> idle_releases{0};
	double last_render_ms = 0;
	DepthTransition08 transition;
	DepthResult08 last_accepted;
	float last_accepted_amount = 0;
	uint64_t seen_generation = 0;
	std::atomic<double> render_amount{0.0};
	std::atomic<double> render_zoom{1.0};
	double last_submit_ms = 0;
	double last_media_wall_ms = 0;
	double last_media_time_ms = -1;
	double uploaded_stamp = 0;
	uint32_t last_width = 0;
	uint32_t last_height = 0;
	uint64_t asset_generation = 1;
	std::string asset_key;
	std::atomic<bool> effect_failed{false};
	std::map<gs_eparam_t *, QByteArray> value_params;
	std::map<gs_eparam_t *, gs_texture_t *> texture_params;
};

// Settings and lifecycle.
void depth08_filter_update(void *data, obs_data_t *settings);
void depth08_status_proc(void *data, calldata_t *cd);
// The depth panel's status line for a camera (null: none). A camera's filter
// whose last reply is kDepth08StaleMs old or older reads as timed out.
QString depth08_status_text(obs_source_t *camera);

// Puts the filter's Slot into the runtime once its id is known (hosts without
// their own source ids issue them only after create). False without a runtime.
bool depth08_filter_register(DepthFilter08 *filter);

// Render.
void depth08_filter_video_render(void *data, gs_effect_t *effect);
void depth08_filter_video_tick(void *data, float seconds);
// Graphics context: frees every GPU object but the effect.
void depth08_release_gpu(DepthFilter08 *filter);
void depth08_reset_result(DepthFilter08 *filter);

// Thin-lens blur radius in render pixels of depth_m with the focus at focus_m.
double depth08_coc_px(double depth_m, double focus_m, const QJsonObject &lens, double width_px);
double depth08_transition_value(const DepthTransition08 &transition, double now_ms);

// What one frame draws: whether a blur is drawn, its strength, the zoom and the
// result whose depth map it uses.
struct Depth08FrameDecision {
	bool usable = false;
	double amount = 0.0;
	double zoom = 1.0;
	DepthResult08 result;
	Depth08ReplyValues values;
};
// Decides usability, easing, amount and zoom for a frame whose straight copy
// succeeded (ok) of a filter that is not breath-only, from the Slot's result and
// generation copied this frame; updates the filter's result state, its render
// amount and zoom and the Slot's zoom.
Depth08FrameDecision depth08_decide_frame(DepthFilter08 *filter, const QJsonObject &lens, bool ok,
					  const DepthResult08 &result, uint64_t current, double now);
