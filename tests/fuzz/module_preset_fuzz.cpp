// The module preset reader on any file text: it answers with a message exactly
// when it refuses, a refused file leaves the record as it was, and what it
// accepts is written back as a file that passes the check and reads the same.
#include "core/grade/engine/grade08_params.h"
#include "grade/grade_module_params_check.h"
#include "grade/grade_module_preset.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonDocument>

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > size_t(kModulePresetMaxBytes))
		return 0;
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
	if (!doc.isObject())
		return 0;
	const QJsonObject root = doc.object();
	auto base = std::make_unique<grade08_params>();
	grade08_params_reset(base.get());
	base->exposure = 1.5f;
	auto out = std::make_unique<grade08_params>(*base);
	auto twice = std::make_unique<grade08_params>();
	for (int module = 0; module < 4; ++module) {
		validateModuleParameters(module, root);
		QString error;
		std::memcpy(out.get(), base.get(), sizeof(grade08_params));
		const bool ok = readModulePreset(root, module, *base, out.get(), &error);
		FUZZ_CHECK(ok == error.isEmpty(), "module %d: answer and message disagree", module);
		if (!ok) {
			FUZZ_CHECK(std::memcmp(out.get(), base.get(), sizeof(grade08_params)) == 0,
				   "module %d: a refused file changed the record", module);
			continue;
		}
		const QJsonObject again = writeModulePreset(module, *out);
		FUZZ_CHECK(validateModuleParameters(module, again.value(QStringLiteral("parameters")).toObject()),
			   "module %d: accepted values are written back invalid:\n%s", module,
			   QJsonDocument(again).toJson().constData());
		FUZZ_CHECK(readModulePreset(again, module, *out, twice.get(), nullptr),
			   "module %d: rewritten file refused", module);
		FUZZ_CHECK(writeModulePreset(module, *twice) == again, "module %d: rewritten file reads differently",
			   module);
	}
	return 0;
}
