#include "core/host/media_file_gate.h"

#include <QFile>
#include <QImageReader>
#include <QSize>

#include <filesystem>
#include <system_error>

namespace r417 {

FileGate fileGate(const std::string &path)
{
	if (path.empty())
		return FileGate::kMissing;
	std::error_code ec;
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
	QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)));
	const QSize size = reader.size();
	if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
		return FileGate::kRegular;
	if (width)
		*width = uint32_t(size.width());
	if (height)
		*height = uint32_t(size.height());
	return uint64_t(size.width()) * uint64_t(size.height()) > kMaxImagePixels ? FileGate::kImageTooLarge
										  : FileGate::kRegular;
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
