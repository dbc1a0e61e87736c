// Picture sizes read from the headers of the formats Qt cannot size here, and
// the image gate that refuses a picture over the limit before any decode.
#include "core/host/image_header.h"
#include "core/host/media_file_gate.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using Bytes = std::string;

void le16(Bytes &b, size_t at, uint32_t v)
{
	b[at] = char(v & 0xff);
	b[at + 1] = char((v >> 8) & 0xff);
}

void le24(Bytes &b, size_t at, uint32_t v)
{
	le16(b, at, v & 0xffff);
	b[at + 2] = char((v >> 16) & 0xff);
}

void le32(Bytes &b, size_t at, uint32_t v)
{
	le24(b, at, v & 0xffffff);
	b[at + 3] = char((v >> 24) & 0xff);
}

void be16(Bytes &b, size_t at, uint32_t v)
{
	b[at] = char((v >> 8) & 0xff);
	b[at + 1] = char(v & 0xff);
}

void be32(Bytes &b, size_t at, uint32_t v)
{
	be16(b, at, v >> 16);
	be16(b, at + 2, v & 0xffff);
}

// A 32-bit BMP header without pixels; a negative height is a top-down picture
// (the clean plates captures write).
Bytes bmp(uint32_t w, int32_t h)
{
	// 54 bytes are the 14-byte file header plus the 40-byte info header, so pixels would start at
	// offset 54. The file size field still counts the pixels that are not there, at four bytes
	// each.
	Bytes b(54, '\0');
	b[0] = 'B';
	b[1] = 'M';
	le32(b, 2, 54 + w * uint32_t(h < 0 ? -h : h) * 4);
	le32(b, 10, 54);
	le32(b, 14, 40);
	le32(b, 18, w);
	le32(b, 22, uint32_t(h));
	le16(b, 26, 1);
	le16(b, 28, 32);
	return b;
}

Bytes riff(const char *chunk)
{
	Bytes b(40, '\0');
	std::memcpy(&b[0], "RIFF", 4);
	le32(b, 4, 32);
	std::memcpy(&b[8], "WEBP", 4);
	std::memcpy(&b[12], chunk, 4);
	return b;
}

Bytes webpLossy(uint32_t w, uint32_t h)
{
	Bytes b = riff("VP8 ");
	// Bytes 9d 01 2a are the VP8 key frame start code; plain riff("VP8 ") lacks them, which gives
	// the table a picture without a size.
	b[23] = char(0x9d);
	b[24] = 0x01;
	b[25] = 0x2a;
	le16(b, 26, w);
	le16(b, 28, h);
	return b;
}

Bytes webpLossless(uint32_t w, uint32_t h)
{
	Bytes b = riff("VP8L");
	b[20] = 0x2f;
	// Width and height share one 32-bit word, 14 bits each and stored less one: 640 × 360 becomes
	// 639 | 359 << 14. The largest side is therefore 16384.
	le32(b, 21, (w - 1) | (h - 1) << 14);
	return b;
}

Bytes webpExtended(uint32_t w, uint32_t h)
{
	Bytes b = riff("VP8X");
	// The canvas sides are 24-bit and stored less one, so 16000000 goes in as 15999999, a width
	// that no 16-bit field could hold.
	le24(b, 24, w - 1);
	le24(b, 27, h - 1);
	return b;
}

Bytes tga(uint32_t w, uint32_t h, uint8_t type = 10, uint8_t depth = 32)
{
	Bytes b(18, '\0');
	b[2] = char(type);
	le16(b, 12, w);
	le16(b, 14, h);
	b[16] = char(depth);
	return b;
}

Bytes psd(uint32_t w, uint32_t h)
{
	Bytes b(26, '\0');
	std::memcpy(&b[0], "8BPS", 4);
	be16(b, 4, 1);
	be16(b, 12, 3);
	be32(b, 14, h);
	be32(b, 18, w);
	return b;
}

// A TIFF whose first directory comes after `gap` bytes of image data, with the
// width as a SHORT and the height as a LONG.
Bytes tiff(bool little, uint32_t w, uint32_t h, size_t gap)
{
	auto u16 = [little](Bytes &b, size_t at, uint32_t v) {
		little ? le16(b, at, v) : be16(b, at, v);
	};
	auto u32 = [little](Bytes &b, size_t at, uint32_t v) {
		little ? le32(b, at, v) : be32(b, at, v);
	};
	const size_t ifd = 8 + gap;
	// The directory is a two-byte count, three 12-byte entries and a four-byte offset of the next
	// directory, left 0 as there is none.
	Bytes b(ifd + 2 + 3 * 12 + 4, '\0');
	std::memcpy(&b[0], little ? "II*\0" : "MM\0*", 4);
	u32(b, 4, uint32_t(ifd));
	u16(b, ifd, 3);
	// Entries are tag, type, count and value. Tag 254 stands before width 256 and height 257, so a
	// reader has to step over an entry it does not need.
	const uint32_t entries[3][4] = {{254, 4, 1, 0}, {256, 3, 1, w}, {257, 4, 1, h}};
	for (int i = 0; i < 3; ++i) {
		const size_t e = ifd + 2 + size_t(i) * 12;
		u16(b, e, entries[i][0]);
		u16(b, e + 2, entries[i][1]);
		u32(b, e + 4, entries[i][2]);
		// A SHORT fills the first two bytes of the four-byte value field. Written as a big-endian
		// LONG, the 640 would land in the last two and read back as 0.
		entries[i][1] == 3 ? u16(b, e + 8, entries[i][3]) : u32(b, e + 8, entries[i][3]);
	}
	return b;
}

// The lambda holds b by reference, so the bytes must outlive the reader.
r417::ByteReader readerOf(const Bytes &b)
{
	return [&b](uint64_t offset, size_t length, uint8_t *out) -> size_t {
		// This test comes first since b.size() - offset is unsigned and would wrap to a huge count
		// for an offset past the end. Near the end the reader returns fewer bytes than asked.
		if (offset >= b.size())
			return 0;
		const size_t n = std::min(length, size_t(b.size() - offset));
		std::memcpy(out, b.data() + offset, n);
		return n;
	};
}

} // namespace

TEST(ImageHeader, SizesOfTheFormatsQtCannotSize)
{
	// The cut inputs stop inside the header: 28 bytes of lossy WebP keep the width at 26 but lose
	// the height at 28, and 20 bytes of TIFF end inside the first directory entry, before either
	// size tag.
	const struct {
		const char *name;
		Bytes bytes;
		const char *suffix;
		uint32_t width, height; // 0 × 0: no size
	} cases[] = {
		{"WebP lossy", webpLossy(8200, 6000), "webp", 8200, 6000},
		{"WebP lossless", webpLossless(16383, 2), "webp", 16383, 2},
		{"WebP extended", webpExtended(16000000, 3), "webp", 16000000, 3},
		{"WebP of another name", webpLossless(640, 360), "png", 640, 360},
		{"WebP lossy without its start code", riff("VP8 "), "webp", 0, 0},
		{"WebP cut short", webpLossy(8200, 6000).substr(0, 28), "webp", 0, 0},
		{"TGA", tga(8200, 8200), "tga", 8200, 8200},
		{"TGA, suffix in capitals", tga(65535, 65535, 2, 24), "TGA", 65535, 65535},
		{"TGA bytes of another name", tga(8200, 8200), "png", 0, 0},
		{"TGA of an unknown type", tga(100, 100, 7), "tga", 0, 0},
		{"TGA of an odd depth", tga(100, 100, 2, 12), "tga", 0, 0},
		{"TGA of zero width", tga(0, 100), "tga", 0, 0},
		{"PSD", psd(30000, 20000), "psd", 30000, 20000},
		{"TIFF, little-endian, directory after the data", tiff(true, 9000, 9001, 4096), "tif", 9000, 9001},
		{"TIFF, big-endian", tiff(false, 640, 480, 0), "tiff", 640, 480},
		{"TIFF whose directory lies past the end", tiff(true, 9000, 9001, 0).substr(0, 20), "tif", 0, 0},
		{"empty", Bytes(), "webp", 0, 0},
		{"text", Bytes("not a picture at all, only words"), "tga", 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Starting at 1 shows that a refusal writes 0 to both sizes and does not just leave them
		// alone.
		uint32_t w = 1, h = 1;
		const bool ok = r417::imageHeaderSize(readerOf(c.bytes), c.suffix, &w, &h);
		EXPECT_EQ(ok, c.width != 0);
		EXPECT_EQ(w, c.width);
		EXPECT_EQ(h, c.height);
	}
}

// The gate refuses, by the header alone, pictures over the limit that Qt has
// no reader for here, and top-down BMPs (whose height Qt gives negative);
// what it sizes within the limit passes with its size.
TEST(ImageHeader, TheGateRefusesLargePicturesQtCannotSize)
{
	QTemporaryDir dir;
	const auto file = [&](const char *name, const Bytes &bytes) {
		const QString path = dir.filePath(QString::fromUtf8(name));
		// f closes when the lambda returns, so its buffer is written out before the gate opens the
		// path.
		QFile f(path);
		EXPECT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(bytes.data(), qint64(bytes.size()));
		return QFile::encodeName(path).toStdString();
	};
	// A refused picture still reports its size, while bytes of no known format pass as kRegular
	// with 0 × 0.
	const struct {
		const char *name;
		std::string path;
		r417::FileGate gate;
		uint32_t width, height;
	} cases[] = {
		{"TGA 8200²", file("huge.tga", tga(8200, 8200)), r417::FileGate::kImageTooLarge, 8200, 8200},
		{"WebP 8200²", file("huge.webp", webpLossless(8200, 8200)), r417::FileGate::kImageTooLarge, 8200, 8200},
		{"TIFF 9000 × 9001", file("huge.tif", tiff(true, 9000, 9001, 64)), r417::FileGate::kImageTooLarge, 9000,
		 9001},
		{"WebP 1920 × 1080", file("hd.webp", webpLossy(1920, 1080)), r417::FileGate::kRegular, 1920, 1080},
		{"top-down BMP 9000 × 9001", file("huge.bmp", bmp(9000, -9001)), r417::FileGate::kImageTooLarge, 9000,
		 9001},
		{"top-down BMP 640 × 360", file("plate.bmp", bmp(640, -360)), r417::FileGate::kRegular, 640, 360},
		{"BMP 640 × 360", file("up.bmp", bmp(640, 360)), r417::FileGate::kRegular, 640, 360},
		{"unknown bytes", file("what.dat", Bytes(64, 'x')), r417::FileGate::kRegular, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		uint32_t w = 1, h = 1;
		EXPECT_EQ(r417::imageFileGate(c.path, &w, &h), c.gate);
		EXPECT_EQ(w, c.width);
		EXPECT_EQ(h, c.height);
	}
}
