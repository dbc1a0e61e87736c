/*
 * Decides whether a path may go to a loader. The file type is checked first, from its status and
 * without opening it; images are then opened and sized through Qt, with the header parsers as
 * fallback, and the pixel count is held against the limit.
 */
#include "core/host/media_file_gate.h"

#include "core/host/image_header.h"
#include "core/host/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace r417 {

FileGate fileGate(const std::string &path)
{
	if (path.empty())
		return FileGate::kMissing;
	std::error_code ec;
	// status() follows symbolic links, so a link is judged by its target.
	const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), ec);
	if (ec || !std::filesystem::exists(status))
		return FileGate::kMissing;
	return std::filesystem::is_regular_file(status) ? FileGate::kRegular : FileGate::kNotRegular;
}

FileGate imageFileGate(const std::string &path, uint32_t *width, uint32_t *height)
{
	if (width)
		*width = 0;
	if (height)
		*height = 0;
	const FileGate gate = fileGate(path);
	if (gate != FileGate::kRegular)
		return gate;
	const QString name = QFile::decodeName(QByteArray::fromStdString(path));
	QFile file;
	// The path can change between the first check and the open, so it is judged again here.
	if (!openRegularFile(name, file))
		return fileGate(path); // unreadable (its loader fails too), or no longer a regular file
	const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
	uint32_t w = 0, h = 0;
	{
		QImageReader reader(&file, suffix);
		const QSize size = reader.size();
		// A top-down BMP (a captured clean plate) gives its height negative.
		if (size.width() > 0 && size.height() != 0) {
			w = uint32_t(size.width());
			// Widened before taking the absolute value, since the lowest 32-bit int has no
			// positive counterpart.
			h = uint32_t(std::llabs(int64_t(size.height())));
		}
	}
	// Formats Qt has no plug-in for here, which the host's loader decodes.
	const ByteReader read = [&file](uint64_t offset, size_t length, uint8_t *out) -> size_t {
		// Offsets are absolute, so it does not matter where Qt's reader left the file position.
		if (!file.seek(qint64(offset)))
			return 0;
		const qint64 got = file.read(reinterpret_cast<char *>(out), qint64(length));
		return got > 0 ? size_t(got) : 0;
	};
	if (w == 0 && !imageHeaderSize(read, suffix.toStdString(), &w, &h))
		return FileGate::kRegular;
	if (width)
		*width = w;
	if (height)
		*height = h;
	// The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 and pass. Exactly 8192 x 8192
	// is still accepted.
	return uint64_t(w) * uint64_t(h) > kMaxImagePixels ? FileGate::kImageTooLarge : FileGate::kRegular;
}

const char *fileGateReason(FileGate gate)
{
	switch (gate) {
	case FileGate::kRegular:
		return "regular file";
	case FileGate::kMissing:
		return "no file at the path";
	case FileGate::kNotRegular:
		return "not a regular file";
	case FileGate::kImageTooLarge:
		return "image too large";
	}
	return "unknown";
}

} // namespace r417
