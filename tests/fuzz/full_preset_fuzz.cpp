// The full preset reader on any file text: it answers with a message exactly
// when it refuses, leaves the output alone then, and what it accepts writes
// back to a file it reads the same, whose objects match onto themselves.
#include "grade/grade_full_preset.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > size_t(kFullPresetMaxBytes))
		return 0;
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
	if (!doc.isObject())
		return 0;
	FullPreset08 out;
	out.sceneId = QStringLiteral("untouched");
	QString message;
	const bool ok = readFullPreset(doc.object(), out, message);
	FUZZ_CHECK(ok == message.isEmpty(), "answer and message disagree");
	if (!ok) {
		FUZZ_CHECK(out.sceneId == QStringLiteral("untouched") && out.objects.empty(),
			   "a refused file changed the output");
		return 0;
	}
	const QJsonObject written = writeFullPreset(out);
	FullPreset08 again;
	FUZZ_CHECK(readFullPreset(written, again, message), "the rewritten file is refused: %s",
		   message.toUtf8().constData());
	FUZZ_CHECK(writeFullPreset(again) == written, "the rewritten file reads differently");
	std::vector<size_t> mapping;
	FUZZ_CHECK(matchFullPresetObjects(out, again, mapping, message), "a preset does not match itself: %s",
		   message.toUtf8().constData());
	for (size_t i = 0; i < mapping.size(); ++i)
		FUZZ_CHECK(mapping[i] == i, "object %zu matched onto %zu", i, mapping[i]);
	return 0;
}
