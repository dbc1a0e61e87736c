/*
 * Finds a picture's size from its first bytes without decoding pixels. One 32-byte read feeds a
 * chain of format parsers, each checking length and signature before it reads fields, and the
 * first to accept wins. TIFF alone goes back to the reader, because its size sits in a directory
 * elsewhere in the file.
 */
#include "core/host/image_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace r417 {

namespace {

uint32_t le16(const uint8_t *p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le24(const uint8_t *p)
{
	return le16(p) | uint32_t(p[2]) << 16;
}

uint32_t le32(const uint8_t *p)
{
	return le24(p) | uint32_t(p[3]) << 24;
}

uint32_t be16(const uint8_t *p)
{
	return uint32_t(p[0]) << 8 | uint32_t(p[1]);
}

uint32_t be32(const uint8_t *p)
{
	return be16(p) << 16 | be16(p + 2);
}

bool found(uint32_t w, uint32_t h, uint32_t *width, uint32_t *height)
{
	// Rejects a zero side before writing, so a failed parser leaves the outputs untouched for the
	// next one.
	if (w == 0 || h == 0)
		return false;
	*width = w;
	*height = h;
	return true;
}

// RIFF WebP: the lossy frame header, the lossless signature or the extended
// canvas size.
bool webp(const uint8_t *b, size_t n, uint32_t *width, uint32_t *height)
{
	// 30 bytes reach the last field read below, at offsets 27 to 29.
	if (n < 30 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WEBP", 4) != 0)
		return false;
	// Each side is 14 bits; the upper two bits of the word hold a scaling hint and are masked off.
	if (std::memcmp(b + 12, "VP8 ", 4) == 0 && b[23] == 0x9d && b[24] == 0x01 && b[25] == 0x2a)
		return found(le16(b + 26) & 0x3fff, le16(b + 28) & 0x3fff, width, height);
	if (std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2f) {
		// Two 14-bit fields, each stored minus one: for 640 x 480, the low bits hold 639 and the
		// next 14 hold 479.
		const uint32_t bits = le32(b + 21);
		return found((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1, width, height);
	}
	if (std::memcmp(b + 12, "VP8X", 4) == 0)
		return found(le24(b + 24) + 1, le24(b + 27) + 1, width, height);
	return false;
}

// Photoshop: version 1 (PSD) or 2 (PSB), height then width, big-endian.
bool psd(const uint8_t *b, size_t n, uint32_t *width, uint32_t *height)
{
	if (n < 26 || std::memcmp(b, "8BPS", 4) != 0)
		return false;
	const uint32_t version = be16(b + 4);
	if (version != 1 && version != 2)
		return false;
	return found(be32(b + 18), be32(b + 14), width, height);
}

// TGA's 18-byte header: an image type the format knows and a pixel depth.
bool tga(const uint8_t *b, size_t n, uint32_t *width, uint32_t *height)
{
	if (n < 18 || b[1] > 1)
		return false;
	const uint8_t type = b[2];
	const uint8_t depth = b[16];
	const bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
	if (!known || (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
		return false;
	return found(le16(b + 12), le16(b + 14), width, height);
}

// TIFF: the first directory's ImageWidth (256) and ImageLength (257).
bool tiff(const ByteReader &read, const uint8_t *b, size_t n, uint32_t *width, uint32_t *height)
{
	if (n < 8)
		return false;
	const bool little = std::memcmp(b, "II*\0", 4) == 0;
	if (!little && std::memcmp(b, "MM\0*", 4) != 0)
		return false;
	auto u16 = [little](const uint8_t *p) {
		return little ? le16(p) : be16(p);
	};
	auto u32 = [little](const uint8_t *p) {
		return little ? le32(p) : be32(p);
	};
	const uint64_t ifd = u32(b + 4);
	uint8_t count_bytes[2];
	// The first 8 bytes are the TIFF header, so a directory offset inside them is invalid.
	if (ifd < 8 || read(ifd, 2, count_bytes) != 2)
		return false;
	// A directory has at most 65535 entries of 12 bytes: read in one go.
	const size_t count = u16(count_bytes);
	std::string entries(count * 12, '\0');
	auto *e = reinterpret_cast<uint8_t *>(entries.data());
	if (count == 0 || read(ifd + 2, entries.size(), e) != entries.size())
		return false;
	uint32_t w = 0, h = 0;
	for (size_t i = 0; i < count; ++i, e += 12) {
		const uint32_t tag = u16(e), type = u16(e + 2), values = u32(e + 4);
		// A single SHORT (3) or LONG (4) fits in the entry's own value field; other entries hold
		// no directly usable size.
		if ((tag != 256 && tag != 257) || values != 1 || (type != 3 && type != 4))
			continue;
		// A SHORT fills the first two bytes of the field, so reading a big-endian 640 as 32 bits
		// would give 640 << 16.
		const uint32_t v = type == 3 ? u16(e + 8) : u32(e + 8);
		(tag == 256 ? w : h) = v;
	}
	return found(w, h, width, height);
}

} // namespace

bool imageHeaderSize(const ByteReader &read, const std::string &suffix, uint32_t *width, uint32_t *height)
{
	uint32_t w = 0, h = 0;
	// Null outputs are pointed at locals, so the parsers can write without checking.
	if (!width)
		width = &w;
	if (!height)
		height = &h;
	*width = 0;
	*height = 0;
	if (!read)
		return false;
	uint8_t b[32] = {};
	const size_t n = read(0, sizeof(b), b);
	std::string lower(suffix);
	std::transform(lower.begin(), lower.end(), lower.begin(),
		       [](unsigned char c) { return char(std::tolower(c)); });
	// TGA comes last and needs the suffix, as its loose header test could match unrelated data.
	return webp(b, n, width, height) || psd(b, n, width, height) || tiff(read, b, n, width, height) ||
	       (lower == "tga" && tga(b, n, width, height));
}

} // namespace r417
