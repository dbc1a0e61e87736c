// The safety-regions file's import (checkSafetyRegionsImport, then the edit
// applySafetyRegions) on any bytes, and its export (writeSafetyRegions) on any
// settings object: refusals carry one of the import's messages, whatever is
// accepted lands in the slots as the file says and exports again, and every
// document the export would write imports again.
#include "core/host/obs_holders.h"
#include "core/regions/safety_region_settings.h"
#include "editors/safety_region_file.h"
#include "editors/safety_region_model.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace r417;

namespace {

// Compares the full text, so rewording a refusal in the importer also means changing it here.
bool knownRefusal(const QString &message)
{
	static const char *const texts[] = {
		"安全区文件无法读取或过大，当前设置未改变。",
		"安全区文件格式无效，当前设置未改变。",
		"安全区文件不完整或版本不符，当前设置未改变。",
		"安全区源画面比例与当前视频不一致，未导入。",
	};
	for (const char *text : texts)
		if (message == QString::fromUtf8(text))
			return true;
	return false;
}

// The three texts an accepted import may carry; checkExport narrows this to the last one.
bool knownSuccess(const QString &message)
{
	static const char *const texts[] = {
		"安全区已导入；预设来自其他来源，请核对位置。",
		"安全区已按相同比例迁移并导入，可撤销。",
		"安全区已导入，可撤销。",
	};
	for (const char *text : texts)
		if (message == QString::fromUtf8(text))
			return true;
	return false;
}

// A settings object holding just the region defaults, so what is later exported comes from the
// applied document or from those defaults.
DataRef freshSettings()
{
	DataRef s(obs_data_create());
	safety_region_defaults(s.get());
	return s;
}

// The file's regions against the document exported from the imported settings.
void checkSameRegions(const QJsonObject &file, const QJsonObject &exported)
{
	const bool version1 = file.value("version").toDouble() == 1.0;
	const QJsonArray in = file.value("regions").toArray();
	const QJsonArray out = exported.value("regions").toArray();
	FUZZ_CHECK(in.size() == out.size(), "%d regions imported, %d exported", int(in.size()), int(out.size()));
	for (const QJsonValue &value : in) {
		const QJsonObject region = value.toObject();
		const int id = region.value("id").toInt();
		QJsonObject again;
		// Regions are paired by id, so the export may list them in another order. Without a match
		// the object stays empty, which the next check reports.
		for (const QJsonValue &o : out)
			if (o.toObject().value("id").toInt() == id)
				again = o.toObject();
		FUZZ_CHECK(!again.isEmpty(), "region %d lost", id);
		for (const char *key : {"enabled", "purpose", "shape", "rect", "feather", "strength", "path"})
			FUZZ_CHECK(again.value(key) == region.value(key), "region %d: %s changed", id, key);
		// Names are kept as UTF-8 text in the settings: up to a NUL, lone
		// surrogates replaced.
		const QByteArray name = region.value("name").toString().toUtf8();
		// Building the array from constData() stops at the first NUL: a name "ab", NUL, "cd" is
		// expected back as "ab".
		FUZZ_CHECK(again.value("name").toString().toUtf8() == QByteArray(name.constData()),
			   "region %d: name changed", id);
		const int purpose = region.value("purpose").toInt();
		// For a version 1 document the expected scope follows from the purpose: purpose 4 gives 3,
		// any other gives 1. Otherwise the document's own scope must come back unchanged.
		const int scope = version1 ? (purpose == 4 ? 3 : 1) : region.value("scope").toInt();
		FUZZ_CHECK(again.value("scope").toInt() == scope, "region %d: scope %d, expected %d", id,
			   again.value("scope").toInt(), scope);
	}
}

// Tries the bytes against a 1920 x 1080 frame, if needed again on the file's own size, then
// applies the accepted document to fresh settings and compares their export with it.
void checkImport(const QByteArray &bytes)
{
	const SafetyRegionsImport first = checkSafetyRegionsImport(true, bytes, 1920, 1080, QStringLiteral("own"));
	if (!first.ok) {
		FUZZ_CHECK(knownRefusal(first.message), "unknown refusal: %s", first.message.toUtf8().constData());
		// Only the aspect-ratio refusal goes on, because it concerns the frame and not the
		// content. Any other known refusal ends the check.
		if (first.message != QString::fromUtf8("安全区源画面比例与当前视频不一致，未导入。"))
			return;
	}
	// Again on the file's own frame size, where every valid file is taken.
	const QJsonObject source = QJsonDocument::fromJson(bytes).object().value("source").toObject();
	const uint32_t w = uint32_t(source.value("width").toDouble());
	const uint32_t h = uint32_t(source.value("height").toDouble());
	// A 1000 x 1000 file refused for its ratio is checked again at 1000 x 1000 and must pass. A
	// file accepted the first time keeps that result, and w and h go unused.
	const SafetyRegionsImport r = first.ok ? first : checkSafetyRegionsImport(true, bytes, w, h, QString());
	FUZZ_CHECK(r.ok, "valid on 1920 x 1080 but refused on its own size: %s", r.message.toUtf8().constData());
	FUZZ_CHECK(knownSuccess(r.message), "unknown success text: %s", r.message.toUtf8().constData());
	FUZZ_CHECK(validateSafetyRegions(r.document), "accepted an invalid document");
	FUZZ_CHECK(bytes.size() <= kSafetyRegionsFileLimit, "accepted %d bytes", int(bytes.size()));

	DataRef settings = freshSettings();
	// Applying and exporting use the frame size the import was accepted for, so the regions are
	// not judged against a different ratio.
	const uint32_t fw = first.ok ? 1920 : w, fh = first.ok ? 1080 : h;
	applySafetyRegions(settings.get(), r.document, fw, fh);
	// The switch is expected on only if the file enables it and has at least one region; an
	// enabled file with an empty list must leave it off.
	const bool any = !r.document.value("regions").toArray().isEmpty();
	FUZZ_CHECK(obs_data_get_bool(settings.get(), "region08_enabled") ==
			   (any && r.document.value("enabled").toBool()),
		   "switch not taken from the file");
	const QJsonObject exported = writeSafetyRegions(settings.get(), fw, fh, QString(), QString());
	FUZZ_CHECK(validateSafetyRegions(exported), "an imported file does not export again");
	checkSameRegions(r.document, exported);
}

// Exports arbitrary settings for a 1280 x 720 frame. Whatever passes validation must then import
// under the same id, after a trip through JSON text.
void checkExport(obs_data_t *settings)
{
	const QJsonObject doc = writeSafetyRegions(settings, 1280, 720, QStringLiteral("id"), QStringLiteral("name"));
	if (!validateSafetyRegions(doc))
		return; // refused with the incomplete-data message
	// The frame size is taken from the document itself, so the ratio cannot be a reason for
	// refusal.
	const QJsonObject source = doc.value("source").toObject();
	const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
	const SafetyRegionsImport r = checkSafetyRegionsImport(true, bytes, uint32_t(source.value("width").toDouble()),
							       uint32_t(source.value("height").toDouble()),
							       QStringLiteral("id"));
	FUZZ_CHECK(r.ok, "an exported document is refused: %s", r.message.toUtf8().constData());
	// With matching id and size, neither the other-source text nor the migration text is
	// acceptable, only the plain one.
	FUZZ_CHECK(r.message == QString::fromUtf8("安全区已导入，可撤销。"), "own file on its own size: %s",
		   r.message.toUtf8().constData());
}

} // namespace

// The same bytes serve twice, first as an import file and then as stored settings. The import
// check runs even if the host cannot parse them, and the export check sees the settings without
// defaults added.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	checkImport(QByteArray(reinterpret_cast<const char *>(data), int(size)));
	DataRef settings = fuzz::settingsFromInput(data, size);
	if (settings)
		checkExport(settings.get());
	return 0;
}
