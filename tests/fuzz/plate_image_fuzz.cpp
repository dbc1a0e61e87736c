// Plate and imported picture files on any bytes: the plate header parser, the
// header-size read, the decode and the thumbnail decode never read past what
// they were given, agree with each other, and keep to the frame limits.
#include "editors/plate_image.h"
#include "editors/plate_thumbnail.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
	const QSize own = plateimage::parseBmpHeader(bytes.left(plateimage::kHeaderBytes), bytes.size());
	if (own.isValid()) {
		FUZZ_CHECK(own.width() >= 1 && own.width() <= plateimage::kMaxSide && own.height() >= 1 &&
				   own.height() <= plateimage::kMaxSide,
			   "plate header size %dx%d", own.width(), own.height());
		FUZZ_CHECK(qint64(own.width()) * own.height() * 4 + plateimage::kHeaderBytes == bytes.size(),
			   "plate header size does not match the file");
	}

	static QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("input"));
	{
		QFile file(path);
		if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
			return 0;
		file.write(bytes);
	}
	const QSize header = plateimage::headerSize(path);
	if (own.isValid())
		FUZZ_CHECK(header == own, "two sizes for one plate");
	const ThumbnailResult r = loadThumbnail(path);
	if (r.errorKey.isEmpty()) {
		FUZZ_CHECK(r.size == header, "decoded %dx%d, header %dx%d", r.size.width(), r.size.height(),
			   header.width(), header.height());
		FUZZ_CHECK(qint64(r.size.width()) * r.size.height() <= kThumbnailMaxPixels, "above the pixel limit");
		FUZZ_CHECK(!r.thumbnail.isNull() && r.thumbnail.width() <= 280 && r.thumbnail.height() <= 160,
			   "thumbnail %dx%d", r.thumbnail.width(), r.thumbnail.height());
	} else {
		FUZZ_CHECK(r.errorKey == QStringLiteral("PlateLibrary.BadFile") ||
				   r.errorKey == QStringLiteral("PlateLibrary.DecodeFailed"),
			   "unknown error key");
		FUZZ_CHECK(r.thumbnail.isNull(), "a failure with a thumbnail");
	}
	return 0;
}
