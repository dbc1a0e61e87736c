// The grading-mask panel's reader on any settings object: the "grade08_mask"
// document as the panel loads it (parseMaskDocument through the host's JSON
// text), the canvas records it shows, each record written back as an edit
// would write it, and the document saved and loaded again.
#include "core/host/obs_holders.h"
#include "editors/mask_document.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace r417;

namespace {

bool near(double a, double b)
{
	return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

void checkRecord(const QJsonArray &shapes, const Shape13 &r)
{
	FUZZ_CHECK(r.id >= 0 && r.id < kMaskShapesShown && r.id < int(shapes.size()), "record id %d", r.id);
	FUZZ_CHECK(r.shape >= 0 && r.shape <= 2 && r.purpose == 4, "record kind %d purpose %d", r.shape, r.purpose);
	if (r.shape == 2)
		FUZZ_CHECK(validPenNodes(r.path), "shape %d shown with invalid nodes", r.id);
	else
		FUZZ_CHECK(std::isfinite(r.rect.x()) && std::isfinite(r.rect.y()) && std::isfinite(r.rect.width()) &&
				   std::isfinite(r.rect.height()) && r.rect.width() >= 0 && r.rect.height() >= 0,
			   "shape %d box not finite or not normalised", r.id);

	// Unedited, the record is found to match its stored shape (an edit of
	// another shape leaves it alone).
	FUZZ_CHECK(sameStoredGeometry(shapes.at(r.id).toObject(), r), "shape %d differs from itself", r.id);

	// Written back as an edit writes it, the shape reads as the same
	// geometry and keeps every key other than its type and geometry.
	const QJsonObject before = shapes.at(r.id).toObject();
	for (bool isNew : {false, true}) {
		QJsonObject written = before;
		writeMaskShape(written, r, isNew);
		for (auto it = before.begin(); it != before.end(); ++it) {
			if (it.key() == QLatin1String("type") || it.key() == QLatin1String("points") ||
			    it.key() == QLatin1String("nodes"))
				continue;
			FUZZ_CHECK(written.value(it.key()) == it.value(), "shape %d lost key %s", r.id,
				   it.key().toUtf8().constData());
		}
		Shape13 again;
		FUZZ_CHECK(readMaskShape(QJsonArray{written}, 0, &again), "shape %d unreadable after a write", r.id);
		FUZZ_CHECK(again.shape == r.shape && again.name == r.name && again.enabled == r.enabled,
			   "shape %d changed kind, name or switch", r.id);
		if (r.shape == 2) {
			FUZZ_CHECK(again.path == r.path, "shape %d nodes changed", r.id);
			if (isNew)
				FUZZ_CHECK(written.contains(QLatin1String("nodes")) &&
						   !written.contains(QLatin1String("points")),
					   "new pen shape %d not in node form", r.id);
		} else {
			FUZZ_CHECK(near(again.rect.left(), r.rect.left()) && near(again.rect.top(), r.rect.top()) &&
					   near(again.rect.right(), r.rect.right()) &&
					   near(again.rect.bottom(), r.rect.bottom()),
				   "shape %d box moved", r.id);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The text route (anything, not only what the host's settings carry).
	const MaskDocument fromText = parseMaskDocument(QByteArray::fromStdString(fuzz::inputText(data, size)));
	FUZZ_CHECK(fromText.root.contains(QLatin1String("enabled")) &&
			   fromText.root.contains(QLatin1String("invert")) &&
			   !fromText.root.contains(QLatin1String("shapes")),
		   "text document root not normalised");

	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;
	DataRef mask(obs_data_get_obj(settings.get(), "grade08_mask"));
	const MaskDocument document = maskDocumentFromData(mask.get());
	FUZZ_CHECK(document.root.contains(QLatin1String("enabled")) &&
			   document.root.contains(QLatin1String("invert")) &&
			   !document.root.contains(QLatin1String("shapes")),
		   "document root not normalised");

	const std::vector<Shape13> records = readMaskShapes(document.shapes);
	FUZZ_CHECK(records.size() <= size_t(kMaskShapesShown), "%zu records", records.size());
	int last = -1;
	for (const Shape13 &r : records) {
		FUZZ_CHECK(r.id > last, "record ids out of order");
		last = r.id;
		checkRecord(document.shapes, r);
	}

	// Saved and loaded again, the document is the same: nothing the user set is lost.
	DataRef saved(maskDocumentToData(document));
	FUZZ_CHECK(saved, "the host refused the saved document");
	const MaskDocument reloaded = maskDocumentFromData(saved.get());
	FUZZ_CHECK(reloaded == document, "the document changed through save and load");
	return 0;
}
