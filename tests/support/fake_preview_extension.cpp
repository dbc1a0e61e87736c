/*
 * Keeps at most one overlay registration and plays the host's side of it. The exported function
 * hands the module one of four prepared tables or null, the table's functions register, end and
 * query the overlay, and the fakepx functions send draws and input to its callbacks.
 * State::overlay is either null or the address of g_handle. Callbacks run with the recursive mutex
 * held, so an end_overlay from another thread waits for them, while one from inside a callback
 * goes through.
 */
#include "tests/support/fake_preview_extension.h"

#include <obs.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

struct Overlay {
	frontend_preview_overlay08 record{};
	obs_source_t *scene = nullptr;
	obs_source_t *source = nullptr;
	bool active = false;
};

struct State {
	fakepx::Table table = fakepx::Table::Valid;
	bool refuseBegin = false;
	std::atomic<int> begins{0};
	std::atomic<int> ends{0};
	// Guards the overlay; held while a callback runs so that end_overlay
	// returns only after it, as the host's extension must.
	std::recursive_mutex mutex;
	Overlay *overlay = nullptr;
};

State &state()
{
	static State s;
	return s;
}

Overlay g_handle; // the one overlay slot; its address is the handle

void *beginOverlay(obs_source_t *scene, obs_source_t *source, const frontend_preview_overlay08 *record)
{
	State &s = state();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	// Counts the attempt before any check, so refused calls show up in beginCount() too.
	++s.begins;
	// A slot whose overlay the host has ended is still occupied: after endByHost(), begin keeps
	// failing until endOverlay() gets the handle or reset() clears the slot.
	if (s.refuseBegin || s.overlay || !record || record->size != sizeof(frontend_preview_overlay08))
		return nullptr;
	// The record is copied, so the caller's may go out of scope, but whatever its user pointer
	// refers to must outlive the registration.
	g_handle.record = *record;
	g_handle.scene = obs_source_get_ref(scene);
	g_handle.source = obs_source_get_ref(source);
	g_handle.active = true;
	s.overlay = &g_handle;
	return &g_handle;
}

void release(Overlay *overlay)
{
	obs_source_release(overlay->scene);
	obs_source_release(overlay->source);
	*overlay = Overlay{};
}

void endOverlay(void *handle)
{
	State &s = state();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	// Null and stale handles count as well: ending the same overlay twice raises ends to 2 but
	// releases its sources once.
	++s.ends;
	if (handle && handle == s.overlay) {
		release(s.overlay);
		s.overlay = nullptr;
	}
}

bool overlayActive(void *handle)
{
	State &s = state();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	return handle && handle == s.overlay && s.overlay->active;
}

const frontend_preview_api08 kValid{32, 1, beginOverlay, endOverlay, overlayActive};
// This table and the next two each differ from kValid in one field. They are handed out even for a
// correct request, so the caller has to check the table's contents as well as the pointer.
const frontend_preview_api08 kVersion2{32, 2, beginOverlay, endOverlay, overlayActive};
const frontend_preview_api08 kSize24{24, 1, beginOverlay, endOverlay, overlayActive};
const frontend_preview_api08 kNullFunction{32, 1, beginOverlay, endOverlay, nullptr};

} // namespace

extern "C" const frontend_preview_api08 *orv_frontend_preview_api08(uint32_t version, uint32_t size)
{
	if (version != 1 || size != 32)
		return nullptr;
	switch (state().table) {
	case fakepx::Table::Valid:
		return &kValid;
	case fakepx::Table::Version2:
		return &kVersion2;
	case fakepx::Table::Size24:
		return &kSize24;
	case fakepx::Table::NullFunction:
		return &kNullFunction;
	case fakepx::Table::Missing:
		break;
	}
	return nullptr;
}

namespace fakepx {

void reset(Table table)
{
	State &s = state();
	std::lock_guard<std::recursive_mutex> lock(s.mutex);
	// Drops a left-over overlay's references without counting an end or calling back into the
	// module.
	if (s.overlay)
		release(s.overlay);
	s.overlay = nullptr;
	s.table = table;
	s.refuseBegin = false;
	s.begins = 0;
	s.ends = 0;
}

void refuseBegin(bool refuse)
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	state().refuseBegin = refuse;
}

int beginCount()
{
	return state().begins;
}

int endCount()
{
	return state().ends;
}

bool active()
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	return state().overlay && state().overlay->active;
}

void endByHost()
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	// The registration and its references stay, since the module still has to end its handle.
	if (state().overlay)
		state().overlay->active = false;
}

frontend_preview_overlay08 registration()
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	return state().overlay ? state().overlay->record : frontend_preview_overlay08{};
}

obs_source_t *registeredScene()
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	return state().overlay ? state().overlay->scene : nullptr;
}

obs_source_t *registeredSource()
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	return state().overlay ? state().overlay->source : nullptr;
}

// The preview's pass: canvas coordinates onto the viewport's rectangle, then
// the overlay's draw, as the host calls it.
static void drawPass(const frontend_preview_viewport08 &viewport, int pass, void (*finish)(), double *ms)
{
	gs_matrix_push();
	gs_matrix_identity();
	// The scale applies to a point first, then the translation. With a 1920×1080 canvas and a
	// 960×540 viewport at (10, 20) the scale is 0.5, so canvas point (100, 200) lands on (60,
	// 120). The canvas sizes divide here and must not be zero.
	gs_matrix_translate3f(float(viewport.x), float(viewport.y), 0.0f);
	gs_matrix_scale3f(float(viewport.width) / float(viewport.canvas_width),
			  float(viewport.height) / float(viewport.canvas_height), 1.0f);
	{
		std::lock_guard<std::recursive_mutex> lock(state().mutex);
		Overlay *overlay = state().overlay;
		if (finish)
			finish();
		const auto start = std::chrono::steady_clock::now();
		if (overlay && overlay->active && overlay->record.draw)
			overlay->record.draw(overlay->record.user, &viewport, pass);
		// GPU work is queued, so without this second drain the clock would stop after submission
		// rather than after drawing.
		if (finish)
			finish();
		if (ms)
			*ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
				      .count();
	}
	gs_matrix_pop();
}

testenv::Image draw(const frontend_preview_viewport08 &viewport, uint32_t width, uint32_t height, int pass)
{
	// The host's graphics tasks run outside its graphics context; renderWith enters it.
	testenv::Image image;
	testenv::runGraphicsTask([&] {
		image = testenv::renderWith(width, height, [&] { drawPass(viewport, pass, nullptr, nullptr); });
	});
	return image;
}

double timedDraw(const frontend_preview_viewport08 &viewport, uint32_t width, uint32_t height, void (*finish)())
{
	// Stays negative if the pass never runs. Without an active overlay the pass still writes a
	// time, with no draw in it.
	double ms = -1.0;
	testenv::runGraphicsTask(
		[&] { testenv::renderWith(width, height, [&] { drawPass(viewport, 1, finish, &ms); }); });
	return ms;
}

bool input(const frontend_preview_input08 &event)
{
	std::lock_guard<std::recursive_mutex> lock(state().mutex);
	Overlay *overlay = state().overlay;
	if (!overlay || !overlay->active || !overlay->record.input)
		return false;
	// The callback may end its own overlay, which blanks the record, so nothing may be read from
	// overlay after this call.
	return overlay->record.input(overlay->record.user, &event);
}

frontend_preview_viewport08 viewport(uint32_t canvasWidth, uint32_t canvasHeight, const QRect &rect)
{
	frontend_preview_viewport08 v{};
	v.canvas_width = canvasWidth;
	v.canvas_height = canvasHeight;
	v.x = rect.x();
	v.y = rect.y();
	v.width = rect.width();
	v.height = rect.height();
	return v;
}

frontend_preview_input08 pointer(uint32_t kind, double x, double y, uint32_t buttons, bool accepted)
{
	frontend_preview_input08 e{};
	e.kind = kind;
	e.buttons = buttons;
	e.x = x;
	e.y = y;
	e.accepted = accepted ? 1 : 0;
	return e;
}

} // namespace fakepx
