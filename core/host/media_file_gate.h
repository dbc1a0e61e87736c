// What the module hands to the host's image loader and media sources: only
// regular files. A FIFO blocks the opening thread forever, a device such as
// /dev/zero never ends, a directory is no picture. Images whose header
// reports more pixels than any frame needs are refused before decoding, which
// would stall the graphics thread and take gigabytes.
#pragma once

#include <cstdint>
#include <string>

namespace r417 {

enum class FileGate {
	kRegular = 0,   // may be opened
	kMissing,       // nothing at the path (or an empty path)
	kNotRegular,    // a directory, FIFO, device or socket
	kImageTooLarge, // an image of more than kMaxImagePixels
};

// Larger than an 8K frame (7680 × 4320) with room to spare.
constexpr uint64_t kMaxImagePixels = 8192ull * 8192ull;

FileGate fileGate(const std::string &path);
// fileGate, then the image header where one can be read cheaply (Qt's
// readers, then the headers of image_header.h); an image of unknown size
// passes (its loader decides). width and height, when given, receive the
// header's size (0 when unknown).
FileGate imageFileGate(const std::string &path, uint32_t *width = nullptr, uint32_t *height = nullptr);
// Short English reason for the log ("not a regular file", ...).
const char *fileGateReason(FileGate gate);

} // namespace r417
