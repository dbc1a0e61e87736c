// What the region editor's effect background page shows, as plain functions
// of the state a refresh gathered: the status line, the image load texts, the
// list rows, the seek slider's position and the packed colour words.
#pragma once

#include "core/scene_background/scene_bg08_model.h"

#include <QColor>
#include <QString>

#include <cstdint>

namespace effectbg {

// Media commands of the background video, for the filter's and the group's
// media functions alike.
enum MediaCommand : int {
	kMediaRestart = 0,
	kMediaPause = 1,
	kMediaPlay = 2,
	kMediaSeek = 3,
};

// The page's status text (first matching case wins).
struct StatusInput {
	bool groupMode = false;
	int toolPreviewKind = -1;
	QString modelMessage;
	QString mediaText; // filter mode: the composition's message
	bool compositionEnabled = false;
	bool transport = false;  // a video background is shown with its controls
	bool mediaFound = false; // the media status call succeeded
	int64_t timeMs = 0;
	int64_t durationMs = 0;
};
QString statusText(const StatusInput &in);

// What an image background's load report puts on the status line; `replaces`
// false leaves the status text as it is.
struct ImageLoadText {
	bool replaces = false;
	QString text;
	QString toolTip;
};
ImageLoadText imageLoadText(const scene_bg08_background_entry &entry);

// List row of a background: "视频 · name", "图片 · name", else "纯色 · name".
QString rowText(const scene_bg08_background_entry &entry);

// 0..1000 along the video; 0 without a duration.
int seekSliderValue(int64_t timeMs, int64_t durationMs);
// Milliseconds at a slider value (truncated toward zero).
int64_t seekTimeMs(int sliderValue, int64_t durationMs);

// Colour words 0xAABBGGRR: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
uint32_t packColour(const QColor &colour);
QColor unpackColour(uint32_t packed);

// The same background in the same scene: all three parts equal.
bool sameItem(const scene_bg08_item_ref &a, const scene_bg08_item_ref &b);

} // namespace effectbg
