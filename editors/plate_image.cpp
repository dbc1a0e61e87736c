/*
 * Writes clean plates as uncompressed 32-bit BMP files and reads back both these and other
 * pictures. Each reading function first tries the strict header check on the opened file; a match
 * is handled here directly, anything else goes to QImageReader. bmpHeader and parseBmpHeader must
 * agree field by field, or the module's own plates would take the general path.
 */
#include "editors/plate_image.h"

#include "core/host/regular_file.h"
#include "workspace/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>

#include <cstdlib>
#include <limits>
#include <vector>

namespace plateimage {

namespace {

void put16(uint8_t *at, uint16_t v)
{
	qToLittleEndian(v, at);
}
void put32(uint8_t *at, uint32_t v)
{
	qToLittleEndian(v, at);
}
uint16_t get16(const uint8_t *at)
{
	return qFromLittleEndian<uint16_t>(at);
}
uint32_t get32(const uint8_t *at)
{
	return qFromLittleEndian<uint32_t>(at);
}

} // namespace

QByteArray bmpHeader(uint32_t width, uint32_t height)
{
	if (width == 0 || height == 0 || width > uint32_t(std::numeric_limits<int32_t>::max()) ||
	    height > uint32_t(std::numeric_limits<int32_t>::max()))
		return QByteArray();
	// Both sides fit in 31 bits here, so the product cannot overflow 64 bits. The file's size
	// fields hold only 32 bits, which rules out 32768 x 32768, for example: its pixels alone take
	// 4 GiB.
	const uint64_t pixels = uint64_t(width) * height * 4;
	if (pixels + kHeaderBytes > std::numeric_limits<uint32_t>::max())
		return QByteArray();
	// Fields not set below stay zero, among them the compression field at offset 30, which
	// parseBmpHeader requires to be zero.
	uint8_t h[kHeaderBytes] = {};
	h[0] = 'B';
	h[1] = 'M';
	put32(h + 2, uint32_t(pixels + kHeaderBytes));
	put32(h + 10, kHeaderBytes);
	put32(h + 14, 40);
	put32(h + 18, width);
	// A negative height marks rows stored top to bottom, so 1080 is written as -1080 and writeBmp
	// can emit row 0 first. Rows need no padding, since four bytes per pixel always end on the
	// multiple of four that BMP demands.
	put32(h + 22, uint32_t(-int32_t(height)));
	put16(h + 26, 1);
	put16(h + 28, 32);
	put32(h + 34, uint32_t(pixels));
	return QByteArray(reinterpret_cast<const char *>(h), kHeaderBytes);
}

QSize parseBmpHeader(const QByteArray &header, qint64 fileSize)
{
	if (header.size() < kHeaderBytes)
		return QSize();
	const auto *h = reinterpret_cast<const uint8_t *>(header.constData());
	if (h[0] != 'B' || h[1] != 'M' || get32(h + 10) != kHeaderBytes || get32(h + 14) != 40 || get16(h + 26) != 1 ||
	    get16(h + 28) != 32 || get32(h + 30) != 0)
		return QSize();
	const int32_t width = int32_t(get32(h + 18));
	const int32_t negHeight = int32_t(get32(h + 22));
	// Only top-down files count as our own; a usual bottom-up BMP has a positive height and is
	// left to QImageReader.
	if (width <= 0 || width > kMaxSide || negHeight >= 0 || negHeight < -kMaxSide)
		return QSize();
	// Both stored sizes and the real file length must match the dimensions, so a truncated plate
	// or one with trailing bytes is not taken as our own.
	const uint64_t pixels = uint64_t(width) * uint64_t(-int64_t(negHeight)) * 4;
	if (get32(h + 2) != pixels + kHeaderBytes || get32(h + 34) != pixels ||
	    uint64_t(fileSize) != pixels + kHeaderBytes)
		return QSize();
	return QSize(width, int(-negHeight));
}

bool writeBmp(const QString &path, uint32_t width, uint32_t height,
	      const std::function<void(uint32_t y, uint8_t *out)> &row, QString *error)
{
	const QByteArray header = bmpHeader(width, height);
	if (header.isEmpty() || !row) {
		if (error)
			*error = QStringLiteral("no plate of %1 x %2").arg(width).arg(height);
		return false;
	}
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly)) {
		if (error)
			*error = QStringLiteral("cannot open: ") + file.errorString();
		return false;
	}
	bool written = file.write(header) == header.size();
	std::vector<uint8_t> line(size_t(width) * 4);
	for (uint32_t y = 0; written && y < height; ++y) {
		// One buffer serves all rows, so the callback must fill all width x 4 bytes; bytes it
		// skips would repeat the previous row.
		row(y, line.data());
		written = file.write(reinterpret_cast<const char *>(line.data()), qint64(line.size())) ==
			  qint64(line.size());
	}
	// QSaveFile writes to a temporary file, so an existing plate at this path stays intact until a
	// commit succeeds.
	return commitSaveFile(file, written, error);
}

namespace {

// Our own plate: header and raw B, G, R, A rows; invalid when not that format.
QSize ownPlateSize(QFile &file)
{
	const QByteArray header = file.read(kHeaderBytes);
	return parseBmpHeader(header, file.size());
}

// Any other picture is read from the opened file (rewound), the name's suffix
// as the format's hint; the contents decide when it is wrong.
QByteArray formatHint(QFile &file, const QString &path)
{
	file.seek(0);
	return QFileInfo(path).suffix().toLower().toLatin1();
}

} // namespace

QSize headerSize(const QString &path)
{
	QFile file;
	if (!r417::openRegularFile(path, file))
		return QSize();
	const QSize own = ownPlateSize(file);
	if (own.isValid())
		return own;
	QImageReader reader(&file, formatHint(file, path));
	const QSize size = reader.size();
	if (size.width() <= 0 || size.height() == 0)
		return QSize();
	return QSize(size.width(), std::abs(size.height()));
}

QImage read(const QString &path)
{
	QFile file;
	if (!r417::openRegularFile(path, file))
		return QImage();
	const QSize own = ownPlateSize(file);
	if (own.isValid()) {
		QImage image(own, QImage::Format_ARGB32);
		if (image.isNull())
			return QImage();
		// B, G, R, A bytes are ARGB32's layout on a little-endian machine.
		const qint64 rowBytes = qint64(own.width()) * 4;
		// The header check has left the file position at the first pixel row, so no seek is
		// needed. A short read returns a null image, not a half-filled one.
		for (int y = 0; y < own.height(); ++y)
			if (file.read(reinterpret_cast<char *>(image.scanLine(y)), rowBytes) != rowBytes)
				return QImage();
		return image;
	}
	// The limit has to be raised before the reader decodes, or a large picture could be refused.
	raiseReaderLimit();
	QImageReader reader(&file, formatHint(file, path));
	return reader.read();
}

QSize decodedSize(const QString &path)
{
	QFile file;
	if (!r417::openRegularFile(path, file))
		return QSize();
	const QSize own = ownPlateSize(file);
	if (own.isValid())
		return own;
	// read() opens the path itself. Other formats are decoded in full here, so the size is that of
	// the actual image, which headerSize does not verify.
	file.close();
	const QImage image = read(path);
	return image.isNull() ? QSize() : image.size();
}

void raiseReaderLimit()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	// In megabytes: 16 x 16 x 4 + 1 = 1025. The limit applies to the whole process, so a higher
	// one already set is kept.
	constexpr int kLimitMb = (kMaxSide / 1024) * (kMaxSide / 1024) * 4 + 1; // 16384² × 4 bytes, plus headroom
	if (QImageReader::allocationLimit() < kLimitMb)
		QImageReader::setAllocationLimit(kLimitMb);
#endif
}

} // namespace plateimage
