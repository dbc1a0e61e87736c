// The clean-plate index reader on any bytes: an accepted index holds at most
// 256 entries with unique ids and paths, acceptable names and a "next" in
// 1..1e9, and what it writes reads back to the same entries.
#include "editors/plate_index.h"
#include "tests/fuzz/fuzz_support.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
	const plateindex::Document doc = plateindex::parse(bytes);
	if (!doc.valid) {
		FUZZ_CHECK(doc.entries.isEmpty(), "an invalid index kept %d entries", int(doc.entries.size()));
		return 0;
	}
	FUZZ_CHECK(doc.entries.size() <= plateindex::kMaxEntries, "%d entries", int(doc.entries.size()));
	FUZZ_CHECK(doc.next >= 1 && doc.next <= plateindex::kMaxNext, "next %d", doc.next);
	QSet<QString> ids, paths;
	for (const plateindex::Entry &e : doc.entries) {
		FUZZ_CHECK(!e.id.isEmpty() && !ids.contains(e.id), "id repeated or empty");
		FUZZ_CHECK(!e.path.isEmpty() && !paths.contains(plateindex::pathKey(e.path)), "path repeated or empty");
		FUZZ_CHECK(plateindex::validName(e.name), "name not acceptable");
		ids.insert(e.id);
		paths.insert(plateindex::pathKey(e.path));
	}
	const plateindex::Document again = plateindex::parse(plateindex::serialise(doc.entries, doc.next));
	FUZZ_CHECK(again.valid, "a written index does not read back");
	FUZZ_CHECK(again.entries.size() == doc.entries.size() && again.next == doc.next, "entries or next changed");
	for (int i = 0; i < doc.entries.size(); ++i) {
		const plateindex::Entry &a = doc.entries[i], &b = again.entries[i];
		FUZZ_CHECK(a.id == b.id && a.name == b.name && a.path == b.path && a.created == b.created &&
				   a.size == b.size,
			   "entry %d changed", i);
	}
	return 0;
}
