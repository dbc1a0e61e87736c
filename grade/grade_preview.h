// The grade editor's hold on the composition's preview copies.
#pragma once

#include <QImage>

#include <cstdint>

// Wraps a bmalloc'd RGBA copy (rows of width × 4 bytes) in an RGBA8888 image
// that frees it with bfree when its last copy goes. A buffer of a size the
// preview refuses (a side 0 or above 16384) is freed at once: null image.
QImage grade_preview_adopt_frame(uint8_t *pixels, uint32_t width, uint32_t height);
