// The host's optional main-preview extension: the table its front-end library
// exports, the overlay registration and the records it hands to an overlay.
// The layouts are fixed; the extension is not part of the stock host.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// What the overlay's draw callback gets, once per preview frame.
struct frontend_preview_viewport08 {
	uint32_t reserved;
	uint32_t canvas_width; // scene canvas (the host's base resolution)
	uint32_t canvas_height;
	int32_t x; // preview rectangle in render-target pixels
	int32_t y;
	int32_t width;
	int32_t height;
};

// One pointer event on the preview, in scene-canvas coordinates.
struct frontend_preview_input08 {
	uint32_t reserved;
	uint32_t kind;      // frontend_preview_input_kind08
	uint32_t buttons;   // bit 0 left, bit 1 right
	uint32_t modifiers; // Qt::KeyboardModifiers bits
	double x;
	double y;
	uint8_t accepted; // a press counts only when set
	uint8_t padding[7];
};

enum frontend_preview_input_kind08 : uint32_t {
	FRONTEND_PREVIEW_PRESS08 = 0,
	FRONTEND_PREVIEW_MOVE08 = 1,
	FRONTEND_PREVIEW_RELEASE08 = 2,
	FRONTEND_PREVIEW_END08 = 3, // the host ended the overlay's input
};

constexpr uint32_t FRONTEND_PREVIEW_BUTTON_LEFT08 = 1u << 0;
constexpr uint32_t FRONTEND_PREVIEW_BUTTON_RIGHT08 = 1u << 1;

// Graphics thread, inside the preview's drawing pass; the graphics transform
// maps canvas coordinates onto the viewport's rectangle.
typedef bool (*frontend_preview_draw_cb08)(void *user, const frontend_preview_viewport08 *viewport, int pass);
// Any thread.
typedef bool (*frontend_preview_input_cb08)(void *user, const frontend_preview_input08 *event);

// Registration passed to begin_overlay; valid for that call only.
struct frontend_preview_overlay08 {
	uint32_t size;    // sizeof(frontend_preview_overlay08)
	uint32_t version; // 1
	void *user;
	frontend_preview_draw_cb08 draw;
	frontend_preview_input_cb08 input; // null: no input
};

struct frontend_preview_api08 {
	uint32_t size;    // 32
	uint32_t version; // 1
	// Null when the overlay cannot start (e.g. another one is active).
	void *(*begin_overlay)(obs_source_t *scene, obs_source_t *source, const frontend_preview_overlay08 *overlay);
	// No callback of the overlay runs once this returns.
	void (*end_overlay)(void *handle);
	// False once the host has ended the overlay by itself.
	bool (*overlay_active)(void *handle);
};

// The export: (requested version, expected table size) -> table or null.
typedef const frontend_preview_api08 *(*frontend_preview_get_api08)(uint32_t version, uint32_t size);

} // extern "C"

constexpr const char *kFrontendPreviewApiExport = "orv_frontend_preview_api08";
constexpr uint32_t kFrontendPreviewApiVersion = 1;
constexpr uint32_t kFrontendPreviewApiSize = 32;
constexpr uint32_t kFrontendPreviewOverlayVersion = 1;

static_assert(sizeof(void *) == 8, "the extension's records are laid out for 64-bit hosts");
static_assert(sizeof(frontend_preview_api08) == 32 && offsetof(frontend_preview_api08, begin_overlay) == 8 &&
		      offsetof(frontend_preview_api08, end_overlay) == 16 &&
		      offsetof(frontend_preview_api08, overlay_active) == 24,
	      "frontend_preview_api08 layout");
static_assert(sizeof(frontend_preview_overlay08) == 32 && offsetof(frontend_preview_overlay08, user) == 8 &&
		      offsetof(frontend_preview_overlay08, draw) == 16 &&
		      offsetof(frontend_preview_overlay08, input) == 24,
	      "frontend_preview_overlay08 layout");
static_assert(sizeof(frontend_preview_viewport08) == 28 && offsetof(frontend_preview_viewport08, canvas_width) == 4 &&
		      offsetof(frontend_preview_viewport08, x) == 12 &&
		      offsetof(frontend_preview_viewport08, height) == 24,
	      "frontend_preview_viewport08 layout");
static_assert(sizeof(frontend_preview_input08) == 40 && offsetof(frontend_preview_input08, kind) == 4 &&
		      offsetof(frontend_preview_input08, x) == 16 && offsetof(frontend_preview_input08, y) == 24 &&
		      offsetof(frontend_preview_input08, accepted) == 32,
	      "frontend_preview_input08 layout");

// The validated table of the host's front-end library, or null when the host
// offers none or an unusable one. Logs the first such outcome of the process.
const frontend_preview_api08 *lookupFrontendPreviewApi();
// The table `get` returns for (1, 32), when it is version 1, size 32 and has
// every call; else null. `what` receives a short reason for a refusal.
const frontend_preview_api08 *acceptFrontendPreviewApi(frontend_preview_get_api08 get, const char **what = nullptr);
