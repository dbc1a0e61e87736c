// The grade editor's curve and web tool pages, reached only through these
// entry functions. A tool edits the editor's grade08_params in place and
// reports each change as an edit transaction through GradeToolCallbacks08.
// UI thread only.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// Any member may be empty; firing an empty member does nothing.
struct GradeToolCallbacks08 {
	// An edit transaction opens (once, before its first change).
	std::function<void()> beginEdit;
	// After every edit step and after a revert.
	std::function<void()> changed;
	// The open transaction closes normally.
	std::function<void()> endEdit;
	// The page's eyedropper button was clicked; module 2 curves, 3 web.
	std::function<void(int module)> pick;
	// A status line to show.
	std::function<void(const QString &)> status;
	// "重置", "保存" or "输入" of the page: action 0 reset, 1 save, 2 import.
	std::function<void(int module, int action)> moduleAction;
};

// A new curve page; null when params is null.
QWidget *createCurvesTool08(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent);
// A new web page; null when params is null.
QWidget *createWarperTool08(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent);

// Each call below does nothing (or returns false) for a null widget or one of another class.

// Ends slider and canvas drags and reverts the open transaction.
void cancelToolInteraction08(QWidget *tool);
// Re-bases the page on params changed from outside: drops an open transaction
// without endEdit. Ignored while the page is inside one of its own
// beginEdit/changed/endEdit callbacks.
void resetCurvesTool08(QWidget *tool);
void resetWarperTool08(QWidget *tool);
// Sets the page's eyedropper button without emitting anything.
void setToolPickChecked08(QWidget *tool, bool on);
// A colour picked on the preview (RGB 0..1): anchors on the current curve.
bool pickCurvesColor08(QWidget *tool, const float rgb[3]);
// The same for the web page: selects the node nearest the colour.
bool pickWarperColor08(QWidget *tool, const float rgb[3]);
// Samples an RGBA frame (rows top down, stride bytes per row) on a grid of
// about 4096 points, keeping pixels whose alpha is above 8, and hands the
// samples to the page. A null, empty or short-strided frame is ignored.
void setToolSampleImage08(QWidget *tool, const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride);
