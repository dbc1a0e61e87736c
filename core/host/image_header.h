// Picture sizes from the headers of formats the host's image loader decodes
// but Qt may not size (no plug-in for them): WebP, TGA, TIFF and PSD. The size
// limit on images is applied before anything decodes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace r417 {

// Reads up to `length` bytes at `offset` into `out`; the count read (fewer at
// the end of the file, 0 past it or on an error).
using ByteReader = std::function<size_t(uint64_t offset, size_t length, uint8_t *out)>;

// The width and height the header gives; false when it is none of these
// formats or not a valid header. TGA has no signature: it is taken by the
// name's suffix ("tga", any case), as the host's loader takes it.
bool imageHeaderSize(const ByteReader &read, const std::string &suffix, uint32_t *width, uint32_t *height);

} // namespace r417
