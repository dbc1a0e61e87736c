// A test double of the host's main-preview extension, exported from the test
// executable as "orv_frontend_preview_api08": one overlay at a time, the
// registration kept as the host would, draws into a texture render and input
// sent from any thread.
#pragma once

#include "tests/support/obs_harness.h"
#include "workspace/frontend_preview_api08.h"

#include <QRect>

#include <cstdint>

namespace fakepx {

enum class Table {
	Valid,
	Missing,      // the export returns null
	Version2,     // a table of another version
	Size24,       // a table of another size
	NullFunction, // overlay_active missing
};

// Fresh state: table `table`, no overlay, begin succeeds, counters zero.
void reset(Table table = Table::Valid);
// begin_overlay returns null from now on (another overlay holds the preview).
void refuseBegin(bool refuse);

int beginCount();
int endCount();
// An overlay is registered and not ended.
bool active();
// The host ends the overlay on its own: overlay_active turns false.
void endByHost();
// The registration the host keeps (zeroed without an overlay).
frontend_preview_overlay08 registration();
obs_source_t *registeredScene(); // borrowed; null without an overlay
obs_source_t *registeredSource();

// Runs the overlay's draw with `viewport` on the graphics thread in pass
// `pass`, as the preview does: into a cleared width×height target whose
// transform maps the canvas onto the viewport's rectangle. Returns the target.
testenv::Image draw(const frontend_preview_viewport08 &viewport, uint32_t width, uint32_t height, int pass = 1);
// Times the overlay's draw callback alone (milliseconds) on the graphics
// thread inside a width×height target; `finish`, when given, drains the GPU
// before the clock starts and again before it stops.
double timedDraw(const frontend_preview_viewport08 &viewport, uint32_t width, uint32_t height, void (*finish)());
// Calls the overlay's input callback (from the calling thread); false when
// there is none or it refused.
bool input(const frontend_preview_input08 &event);

frontend_preview_viewport08 viewport(uint32_t canvasWidth, uint32_t canvasHeight, const QRect &rect);
frontend_preview_input08 pointer(uint32_t kind, double x, double y, uint32_t buttons = FRONTEND_PREVIEW_BUTTON_LEFT08,
				 bool accepted = true);

} // namespace fakepx
