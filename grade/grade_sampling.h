// The grade editor's colour sampling and preview arithmetic, free of the host
// and of widgets: the pixel that a normalised point lands on, the alpha
// weighted average around it, the frame sizes the preview accepts, and the
// zoom steps and read-out of the standalone preview.
#pragma once

#include <cstdint>

namespace gradeSampling {

// Largest accepted frame side in pixels.
constexpr uint32_t kMaxFrameSide = 16384;
// Pixels with less alpha do not count towards a sample.
constexpr int kMinSampleAlpha = 16;
// Factor of one zoom step.
constexpr double kZoomStep = 1.25;

// 1..kMaxFrameSide in both directions.
bool frameSizeAccepted(uint32_t width, uint32_t height);

// (size − 1) · t rounded to the nearest integer (halves away from zero),
// clamped into 0..size−1; 0 for a non-finite t or a size below 1.
int pixelIndex(double t, int size);

// The colour around normalised point (x, y) of an RGBA frame (bytes R, G, B,
// A; rows top down, stride bytes each): the 3×3 block about the point's pixel,
// cut at the frame edges, each pixel weighted by alpha/255 when its alpha is
// at least kMinSampleAlpha. rgb gets the weighted mean in 0..1. False (rgb
// untouched) when nothing counts: a transparent spot, a non-finite point, or a
// null, empty or short-strided frame.
bool averageAt(const uint8_t *rgba, int width, int height, int stride, double x, double y, float rgb[3]);

// The zoom after one "＋" (in) or "−" step from z; a fitted view (z ≤ 0) steps
// from 100 %. The preview clamps the result.
double zoomStep(double z, bool in);
// z as a rounded percentage; 0 while fitted (z ≤ 0 or not finite).
int zoomPercent(double z);

} // namespace gradeSampling
