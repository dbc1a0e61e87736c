// "depth08-runtime.json" on any bytes: oversized text gives nothing to start,
// no value carries a NUL, and relative paths end up inside the anchor folder's
// tree or stay as they were (a bare program name is looked up on the PATH).
#include "depth/depth08_runtime_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
	const Depth08RuntimeFile f = depth08_parse_runtime_file(text, QStringLiteral("/data/module"));
	if (text.size() > kDepth08RuntimeFileMaxBytes)
		FUZZ_CHECK(f.python.isEmpty() && f.worker.isEmpty() && f.state.isEmpty(), "oversized text taken");
	for (const QString *s : {&f.python, &f.worker, &f.state})
		FUZZ_CHECK(!s->contains(QChar(0)), "NUL kept in %s", s->toUtf8().constData());
	for (const QString *s : {&f.worker, &f.state})
		FUZZ_CHECK(s->isEmpty() || s->startsWith(QLatin1Char('/')), "relative path left: %s",
			   s->toUtf8().constData());
	return 0;
}
