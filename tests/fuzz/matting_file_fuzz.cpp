// The matting-parameter file's validator (parseMattingFile) on any bytes, and
// the export (renderedMattingDetails, mattingFileDocument) on any settings
// object: whatever the validator accepts lies in range, refusals carry one of
// the import's messages, and every file the export writes is accepted again
// with the same values.
#include "tests/fuzz/fuzz_support.h"
#include "workspace/matting_file.h"

#include <QByteArray>
#include <QString>

#include <cmath>

namespace {

bool knownMessage(const QString &message)
{
	static const char *const fixed[] = {
		"无法读取参数文件。",
		"参数文件格式无效。",
		"参数文件 schema 或 version 不受支持。",
		"参数文件必须完整包含 7 个抠像细节参数。",
		"参数类型无效：desaturate",
		"透明下限必须小于保留下限。",
	};
	for (const char *text : fixed)
		if (message == QString::fromUtf8(text))
			return true;
	if (message.startsWith(QStringLiteral("参数文件包含不支持的字段：")))
		return true;
	for (const MattingDetailRange &range : kMattingDetailRanges)
		if (message == QStringLiteral("参数值无效：") + QLatin1String(range.key))
			return true;
	return false;
}

void checkAccepted(const MattingDetails &values, const char *what)
{
	for (const MattingDetailRange &range : kMattingDetailRanges) {
		const double v = values.*range.field;
		FUZZ_CHECK(std::isfinite(v) && v >= range.min && v <= range.max, "%s: %s = %g out of range", what,
			   range.key, v);
	}
	FUZZ_CHECK(values.low < values.high, "%s: low %g not below high %g", what, values.low, values.high);
}

void checkRoundTrip(const MattingDetails &values, const char *what)
{
	const MattingFileCheck again = parseMattingFile(mattingFileDocument(values));
	FUZZ_CHECK(again.ok, "%s: the module refuses its own file: %s", what, again.message.toUtf8().constData());
	for (const MattingDetailRange &range : kMattingDetailRanges)
		FUZZ_CHECK(again.values.*range.field == values.*range.field, "%s: %s changed on the way", what,
			   range.key);
	FUZZ_CHECK(again.values.desaturate == values.desaturate, "%s: desaturate changed on the way", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
	const MattingFileCheck check = parseMattingFile(bytes);
	if (check.ok) {
		FUZZ_CHECK(check.message.isEmpty(), "accepted with a message");
		FUZZ_CHECK(size <= size_t(kMattingFileLimit), "accepted %zu bytes", size);
		checkAccepted(check.values, "import");
		checkRoundTrip(check.values, "import");
	} else {
		FUZZ_CHECK(knownMessage(check.message), "unknown message: %s", check.message.toUtf8().constData());
	}

	// The same input as a filter's stored settings: the export takes what the
	// filter renders, which the import must take back.
	r417::DataRef settings = fuzz::settingsFromInput(data, size);
	if (settings) {
		const MattingDetails rendered = renderedMattingDetails(settings.get());
		checkAccepted(rendered, "export");
		checkRoundTrip(rendered, "export");
	}
	return 0;
}
