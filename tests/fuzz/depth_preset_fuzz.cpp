// The lens preset reader (depth08_preset_read) on any bytes: what it accepts is
// a whole valid lens, what it refuses leaves the lens alone, and every lens it
// accepts is written and read back unchanged.
#include "depth/depth08_lens.h"
#include "depth/depth08_preset.h"
#include "tests/fuzz/fuzz_support.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
	const QJsonObject sentinel{{"untouched", true}};
	QJsonObject lens = sentinel;
	QString error;
	if (!depth08_preset_read(bytes, lens, &error)) {
		FUZZ_CHECK(lens == sentinel, "a refused preset changed the lens");
		return 0;
	}
	FUZZ_CHECK(size <= size_t(kDepth08PresetMaxBytes), "accepted %zu bytes", size);
	FUZZ_CHECK(lens.size() == depth08_lens_defaults().size(), "accepted a lens of %d keys", int(lens.size()));
	QJsonObject again = lens;
	FUZZ_CHECK(depth08_lens_validate(again, nullptr) && again == lens, "accepted lens fails validation");
	QJsonObject back;
	FUZZ_CHECK(depth08_preset_read(depth08_preset_document(lens), back, nullptr) && back == lens,
		   "the module refuses or changes its own file");
	return 0;
}
