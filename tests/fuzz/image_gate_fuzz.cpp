// The media gate on any file: Qt's readers and the module's own headers agree
// on a size with both sides set or none, and only a size above the pixel
// limit is refused.
#include "core/host/media_file_gate.h"
#include "tests/fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte picks the name's suffix.
	static const char *const kSuffixes[] = {"bmp", "png", "jpg", "gif", "webp", "tga", "tif", "psd", "ico", ""};
	const char *suffix = kSuffixes[data[0] % (sizeof(kSuffixes) / sizeof(kSuffixes[0]))];
	static QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("input.") + QLatin1String(suffix));
	{
		QFile file(path);
		if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
			return 0;
		file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
	}
	uint32_t w = 7, h = 7;
	const r417::FileGate gate = r417::imageFileGate(QFile::encodeName(path).toStdString(), &w, &h);
	FUZZ_CHECK(gate == r417::FileGate::kRegular || gate == r417::FileGate::kImageTooLarge, "gate %d on a file",
		   int(gate));
	FUZZ_CHECK((w == 0) == (h == 0), "size %ux%u", w, h);
	FUZZ_CHECK((gate == r417::FileGate::kImageTooLarge) == (uint64_t(w) * h > r417::kMaxImagePixels),
		   "gate %d for %ux%u", int(gate), w, h);
	QFile::remove(path);
	return 0;
}
