// "depth08-runtime.json" on any bytes: oversized text gives nothing to start,
// no value carries a NUL, and the script and state paths are rooted (relative
// ones are taken from the file's folder), so none reads as an option.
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
		FUZZ_CHECK(s->isEmpty() || s->startsWith(QLatin1Char('/')) || s->startsWith(QLatin1Char('\\')) ||
				   (s->size() > 2 && s->at(0).isLetter() && s->at(1) == QLatin1Char(':') &&
				    (s->at(2) == QLatin1Char('/') || s->at(2) == QLatin1Char('\\'))),
			   "relative path left: %s", s->toUtf8().constData());
	return 0;
}
