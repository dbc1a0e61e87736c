// Key colours of the matting filter: sampling a colour from a camera frame,
// the brightness-free distance between two colours, the replace / add /
// remove-nearest rules of a pick, the "#RRGGBB" field, and the eyedropper icon.
// Colours are packed words: red in bits 0-7, green 8-15, blue 16-23.
#pragma once

#include <obs.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>

namespace keycolours {

constexpr int kMaxExtraColours = 8;
constexpr double kDuplicateDistance = 0.002;

// The per-channel median of the 9 × 9 window around the normalised point of
// an RGBX frame (cut at the frame's edges; the upper middle value when the
// window holds an even count); 0 for an empty frame.
uint32_t sampleColour(const QImage &frame, QPointF point);

// Distance of two colours with their common brightness taken out: a lighter
// or darker copy of a colour is at 0.
double keyColourDistance(uint32_t a, uint32_t b);

// The settings key of extra colour i ("gkey09_color<i>").
QString extraColourKey(int index);
// `gkey09_count` clamped to 0..8.
int extraColourCount(obs_data_t *settings);
// The colour shown for `index`: -1 the main colour, else extra colour index.
uint32_t storedColour(obs_data_t *settings, int index);

// What a pick does: 0 replaces the main colour (and clears the extra ones),
// +1 adds an extra colour, -1 removes the extra colour nearest to it.
struct PickOutcome {
	QString message;
	bool wrote = false;
	int selected = -1; // the colour to show afterwards; unchanged when nothing was written
};
PickOutcome applyPick(obs_data_t *settings, int mode, uint32_t colour, int selected);

// "#RRGGBB" (either case) to a packed colour; false for anything else.
bool parseHexColour(const QString &text, uint32_t *packed);
// The packed colour as an opaque QColor.
QColor toQColor(uint32_t packed);
// "#RRGGBB" upper-cased.
QString hexName(uint32_t packed);

// The eyedropper of a pick mode (0, -1 with a minus, +1 with a plus).
QIcon pickToolIcon(int mode);

} // namespace keycolours
