/*
 * Moves region slots between OBS settings and a JSON file, with one strict validator guarding both
 * directions. Going out, writeSafetyRegions builds a document from the settings and
 * exportSafetyRegions validates it before saving. Coming in, the bytes from readSafetyRegionsFile
 * go to checkSafetyRegionsImport, which judges them without touching the settings, and the
 * document it returns goes to applySafetyRegions. That last step checks little more than slot
 * numbers, so hand it only a document that has passed the check. Versions 1 and 2 are read, but
 * only version 2 is written.
 */
#include "editors/safety_region_file.h"

#include "editors/safety_region_model.h"
#include "workspace/file_io.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

constexpr int kMaxFrameSide = 16384;
constexpr int kMinPathNodes = 3;
constexpr int kMaxPathNodes = 512;
constexpr int kMaxRegionName = 80;
constexpr int kMaxSourceUuid = 128;
constexpr int kMaxSourceName = 256;

const QStringList &rootFields()
{
	static const QStringList fields{"schema", "version", "source", "enabled", "inverted", "regions"};
	return fields;
}

const QStringList &sourceFields(int version)
{
	static const QStringList v1{"width", "height"};
	static const QStringList v2{"width", "height", "uuid", "name"};
	return version == 1 ? v1 : v2;
}

// Version 2 adds "scope"; for version 1, applySafetyRegions derives it from the purpose.
const QStringList &regionFields(int version)
{
	static const QStringList v1{"id", "name", "enabled", "purpose", "shape", "rect", "feather", "strength", "path"};
	static const QStringList v2{"id",    "name", "enabled", "purpose",  "scope",
				    "shape", "rect", "feather", "strength", "path"};
	return version == 1 ? v1 : v2;
}

// Counts UTF-16 units, as QString does, so a character outside the basic plane uses two: a limit
// of 80 admits 40 such characters.
bool stringAtMost(const QJsonValue &value, int units)
{
	return value.isString() && value.toString().size() <= units;
}

double slotField(obs_data_t *settings, unsigned slot, const char *field)
{
	return region08_get(settings, kRegionMask, slot, field);
}

QString slotString(obs_data_t *settings, unsigned slot, const char *field)
{
	return QString::fromUtf8(obs_data_get_string(settings, region08_key(kRegionMask, slot, field).constData()));
}

// Returns a slot to its unused state; type 0 is what makes writeSafetyRegions skip it. The other
// fields are reset as well, so nothing of an earlier region shows through when the slot is filled
// again.
void resetSlot(obs_data_t *settings, unsigned slot)
{
	for (const char *field : {"type", "scope", "shape"})
		region08_set(settings, kRegionMask, slot, field, 0.0);
	// The edges have no default: an edge that already reads 0 stays unwritten,
	// so that importing what is stored changes nothing.
	for (const char *field : {"x0", "y0", "x1", "y1"})
		if (region08_get(settings, kRegionMask, slot, field) != 0.0)
			region08_set(settings, kRegionMask, slot, field, 0.0);
	region08_set(settings, kRegionMask, slot, "feather", 0.025);
	region08_set(settings, kRegionMask, slot, "strength", 1.0);
	obs_data_set_bool(settings, region08_key(kRegionMask, slot, "enabled").constData(), true);
	obs_data_set_string(settings, region08_key(kRegionMask, slot, "name").constData(), "");
	obs_data_set_string(settings, region08_key(kRegionMask, slot, "path").constData(), "[]");
}

// Sets only the message; ok becomes true solely at the end of checkSafetyRegionsImport.
SafetyRegionsImport refuse(const char *message)
{
	SafetyRegionsImport result;
	result.message = QString::fromUtf8(message);
	return result;
}

} // namespace

// Equal counts plus every key present rules out extra fields, provided keys holds no duplicates.
// For width and height, an object with width, height and depth fails on the count, and one with
// width and depth fails on the lookup.
bool requireExactFields(const QJsonObject &object, const QStringList &keys)
{
	if (object.size() != keys.size())
		return false;
	for (const QString &key : keys)
		if (!object.contains(key))
			return false;
	return true;
}

// JSON has a single number type, so 3.0 passes as an integer while 3.5 and the string "3" fail.
// Both bounds are inclusive. Callers rely on this check before casting to int.
bool requireIntegerInRange(const QJsonValue &value, double min, double max)
{
	if (!value.isDouble())
		return false;
	const double v = value.toDouble();
	return std::isfinite(v) && std::trunc(v) == v && v >= min && v <= max;
}

bool requireFiniteInRange(const QJsonValue &value, double min, double max)
{
	if (!value.isDouble())
		return false;
	const double v = value.toDouble();
	return std::isfinite(v) && v >= min && v <= max;
}

// Control points are held to the same 0 to 1 range as the anchor, so one handle outside the
// picture gets the whole document refused.
bool validatePathPoint(const QJsonValue &node)
{
	static const QStringList fields{"x", "y", "in_x", "in_y", "out_x", "out_y"};
	if (!node.isObject())
		return false;
	const QJsonObject object = node.toObject();
	if (!requireExactFields(object, fields))
		return false;
	for (const QString &key : fields)
		if (!requireFiniteInRange(object.value(key), 0.0, 1.0))
			return false;
	return true;
}

// ids is shared by all regions of one document and gathers the slots already taken, which is how a
// repeated id is caught. Version must already be known to be 1 or 2, because it selects the field
// list.
bool validateRegion(const QJsonObject &region, std::set<int> &ids, int /*index*/, int version)
{
	if (!requireExactFields(region, regionFields(version)))
		return false;
	const QJsonValue id = region.value("id");
	// The range test runs first, so the cast to int is only reached with a whole number that names
	// a real slot.
	if (!requireIntegerInRange(id, 0, kRegionSlots - 1) || !ids.insert(int(id.toDouble())).second)
		return false;
	if (!stringAtMost(region.value("name"), kMaxRegionName) || !region.value("enabled").isBool())
		return false;
	if (!requireIntegerInRange(region.value("purpose"), 1, 5))
		return false;
	if (version == 2 && !requireIntegerInRange(region.value("scope"), 1, 3))
		return false;
	const QJsonValue shape = region.value("shape");
	if (!requireIntegerInRange(shape, 0, 2))
		return false;
	const QJsonValue rectValue = region.value("rect");
	if (!rectValue.isArray())
		return false;
	const QJsonArray rect = rectValue.toArray();
	if (rect.size() != 4)
		return false;
	for (const QJsonValue &edge : rect)
		if (!requireFiniteInRange(edge, 0.0, 1.0))
			return false;
	// The order is left, top, right, bottom. The comparison is strict, so a box without area such
	// as [0.2, 0.1, 0.2, 0.5] is refused.
	if (!(rect.at(2).toDouble() > rect.at(0).toDouble()) || !(rect.at(3).toDouble() > rect.at(1).toDouble()))
		return false;
	if (!requireFiniteInRange(region.value("feather"), 0.0, 0.5) ||
	    !requireFiniteInRange(region.value("strength"), 0.0, 1.0))
		return false;
	const QJsonValue pathValue = region.value("path");
	if (!pathValue.isArray())
		return false;
	const QJsonArray path = pathValue.toArray();
	// Shape 2 needs 3 to 512 nodes. Shapes 0 and 1 must still carry the "path" field, but as an
	// empty array.
	const bool pen = shape.toDouble() == 2.0;
	if (pen ? (path.size() < kMinPathNodes || path.size() > kMaxPathNodes) : !path.isEmpty())
		return false;
	for (const QJsonValue &node : path)
		if (!validatePathPoint(node))
			return false;
	return true;
}

// All or nothing: a single bad region rejects the document. The version is settled before source
// and regions are looked at, since their allowed fields depend on it. An empty region list is
// valid.
bool validateSafetyRegions(const QJsonObject &document)
{
	if (!requireExactFields(document, rootFields()))
		return false;
	const QJsonValue schema = document.value("schema");
	if (!schema.isString() || schema.toString() != QLatin1String(kSafetyRegionsSchema))
		return false;
	const QJsonValue versionValue = document.value("version");
	if (!requireIntegerInRange(versionValue, 1, 2))
		return false;
	const int version = int(versionValue.toDouble());
	const QJsonValue sourceValue = document.value("source");
	if (!sourceValue.isObject())
		return false;
	const QJsonObject source = sourceValue.toObject();
	if (!requireExactFields(source, sourceFields(version)) ||
	    !requireIntegerInRange(source.value("width"), 1, kMaxFrameSide) ||
	    !requireIntegerInRange(source.value("height"), 1, kMaxFrameSide))
		return false;
	if (version == 2 && (!stringAtMost(source.value("uuid"), kMaxSourceUuid) ||
			     !stringAtMost(source.value("name"), kMaxSourceName)))
		return false;
	if (!document.value("enabled").isBool() || !document.value("inverted").isBool())
		return false;
	const QJsonValue regionsValue = document.value("regions");
	if (!regionsValue.isArray())
		return false;
	const QJsonArray regions = regionsValue.toArray();
	if (regions.size() > kRegionSlots)
		return false;
	std::set<int> ids;
	for (int i = 0; i < regions.size(); ++i) {
		const QJsonValue region = regions.at(i);
		if (!region.isObject() || !validateRegion(region.toObject(), ids, i, version))
			return false;
	}
	return true;
}

// Builds the document without judging it; exportSafetyRegions does that. Each region's id is its
// slot index, so gaps between used slots survive a round trip.
QJsonObject writeSafetyRegions(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight, const QString &uuid,
			       const QString &name)
{
	QJsonArray regions;
	for (unsigned i = 0; i < kRegionSlots; ++i) {
		const int purpose = regionWhole(slotField(settings, i, "type"));
		if (purpose == 0)
			continue;
		const double shape = slotField(settings, i, "shape");
		QJsonArray path;
		// Nodes left in the slot of another shape are dropped, because the validator accepts them
		// only for shape 2. Text that does not parse gives an empty array, which the validator
		// then refuses for that shape.
		if (regionWhole(shape) == 2)
			path = QJsonDocument::fromJson(slotString(settings, i, "path").toUtf8()).array();
		QJsonObject region;
		region.insert("id", int(i));
		region.insert("name", slotString(settings, i, "name"));
		region.insert("enabled", regionEnabled(settings, i));
		region.insert("purpose", purpose);
		region.insert("scope", effectiveScope(settings, i));
		region.insert("shape", shape);
		region.insert("feather", slotField(settings, i, "feather"));
		region.insert("strength", slotField(settings, i, "strength"));
		region.insert("rect", QJsonArray{slotField(settings, i, "x0"), slotField(settings, i, "y0"),
						 slotField(settings, i, "x1"), slotField(settings, i, "y1")});
		region.insert("path", path);
		regions.append(region);
	}
	const bool any = !regions.isEmpty();
	QJsonObject source;
	// With regions present, the size stored beside them is written; the caller's frame size serves
	// only when there are none.
	source.insert("width", any ? double(obs_data_get_int(settings, "region08_width")) : double(frameWidth));
	source.insert("height", any ? double(obs_data_get_int(settings, "region08_height")) : double(frameHeight));
	source.insert("uuid", uuid);
	source.insert("name", name);
	QJsonObject document;
	document.insert("schema", QLatin1String(kSafetyRegionsSchema));
	document.insert("version", 2);
	document.insert("source", source);
	document.insert("enabled", any && obs_data_get_bool(settings, "region08_enabled"));
	document.insert("inverted", obs_data_get_bool(settings, "region08_invert"));
	document.insert("regions", regions);
	return document;
}

// Validation comes before the write, so a refused document leaves any file already at path as it
// was.
SafetyRegionsExport exportSafetyRegions(const QString &path, const QJsonObject &document)
{
	SafetyRegionsExport result;
	if (!validateSafetyRegions(document)) {
		result.message = QStringLiteral("安全区数据不完整，未导出；请检查区域形状。");
		return result;
	}
	if (!writeFileAtomically(path, QJsonDocument(document).toJson(QJsonDocument::Indented), &result.reason)) {
		result.message = QStringLiteral("安全区导出失败，请检查保存位置。");
		return result;
	}
	result.written = true;
	result.message = QStringLiteral("安全区已导出，包含来源、保护范围、形状、羽化与反选设置。");
	return result;
}

bool readSafetyRegionsFile(const QString &path, QByteArray *bytes)
{
	return readRegularFile(path, kSafetyRegionsFileLimit, bytes);
}

// Decides whether a file may be imported and with which message. The size limit is tested here
// too, because the bytes come from the caller.
SafetyRegionsImport checkSafetyRegionsImport(bool readOk, const QByteArray &bytes, uint32_t frameWidth,
					     uint32_t frameHeight, const QString &ownUuid)
{
	if (!readOk || bytes.size() > kSafetyRegionsFileLimit)
		return refuse("安全区文件无法读取或过大，当前设置未改变。");
	QJsonParseError error{};
	const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
	if (error.error != QJsonParseError::NoError || !parsed.isObject())
		return refuse("安全区文件格式无效，当前设置未改变。");
	const QJsonObject document = parsed.object();
	if (!validateSafetyRegions(document))
		return refuse("安全区文件不完整或版本不符，当前设置未改变。");
	const QJsonObject source = document.value("source").toObject();
	// Validation has limited both sides to whole numbers from 1 to 16384, so these casts lose
	// nothing.
	const uint32_t width = uint32_t(source.value("width").toDouble());
	const uint32_t height = uint32_t(source.value("height").toDouble());
	// Edges are fractions of the frame, so equal proportions need no recalculation: 0.25 is 480
	// pixels of 1920 and 320 of 1280.
	if (!sameAspect(width, height, frameWidth, frameHeight))
		return refuse("安全区源画面比例与当前视频不一致，未导入。");

	SafetyRegionsImport result;
	result.ok = true;
	result.document = document;
	result.resized = width != frameWidth || height != frameHeight;
	const QString uuid = source.value("uuid").toString();
	// Version 1 files carry no uuid, and a version 2 file may leave it empty; neither counts as
	// another source.
	result.otherSource = document.value("version").toDouble() == 2.0 && !uuid.isEmpty() && uuid != ownUuid;
	// A foreign source takes precedence in the message, though resized stays set for the caller.
	if (result.otherSource)
		result.message = QStringLiteral("安全区已导入；预设来自其他来源，请核对位置。");
	else if (result.resized)
		result.message = QStringLiteral("安全区已按相同比例迁移并导入，可撤销。");
	else
		result.message = QStringLiteral("安全区已导入，可撤销。");
	return result;
}

// Replaces all regions rather than merging: every slot is reset first, so slots the document does
// not mention end up unused.
void applySafetyRegions(obs_data_t *settings, const QJsonObject &document, uint32_t frameWidth, uint32_t frameHeight)
{
	for (unsigned i = 0; i < kRegionSlots; ++i)
		resetSlot(settings, i);
	const bool version2 = document.value("version").toDouble() == 2.0;
	const QJsonArray regions = document.value("regions").toArray();
	bool keepOriginal = false;
	for (const QJsonValue &value : regions) {
		const QJsonObject region = value.toObject();
		const int idValue = int(region.value("id").toDouble());
		if (idValue < 0 || idValue >= kRegionSlots)
			continue;
		const unsigned slot = unsigned(idValue);
		const QJsonArray rect = region.value("rect").toArray();
		const int purpose = int(region.value("purpose").toDouble());
		const char *const edges[4] = {"x0", "y0", "x1", "y1"};
		for (int e = 0; e < 4; ++e)
			region08_set(settings, kRegionMask, slot, edges[e], rect.at(e).toDouble());
		region08_set(settings, kRegionMask, slot, "shape", region.value("shape").toDouble());
		// Stored as JSON text, the form writeSafetyRegions parses back; an empty path becomes
		// "[]", as in resetSlot.
		const QByteArray path = QJsonDocument(region.value("path").toArray()).toJson(QJsonDocument::Compact);
		obs_data_set_string(settings, region08_key(kRegionMask, slot, "path").constData(), path.constData());
		region08_set(settings, kRegionMask, slot, "type", double(purpose));
		// Version 1 has no scope, so purpose 4 gets 3 and any other purpose gets 1.
		const double scope = version2 ? region.value("scope").toDouble() : (purpose == 4 ? 3.0 : 1.0);
		region08_set(settings, kRegionMask, slot, "scope", scope);
		region08_set(settings, kRegionMask, slot, "feather", region.value("feather").toDouble());
		region08_set(settings, kRegionMask, slot, "strength", region.value("strength").toDouble());
		obs_data_set_bool(settings, region08_key(kRegionMask, slot, "enabled").constData(),
				  region.value("enabled").toBool());
		const QByteArray name = region.value("name").toString().toUtf8();
		obs_data_set_string(settings, region08_key(kRegionMask, slot, "name").constData(), name.constData());
		// One region with purpose 4 is enough, even a disabled one.
		keepOriginal = keepOriginal || purpose == 4;
	}
	const bool any = !regions.isEmpty();
	// Written on every import, so a true left by earlier regions is cleared.
	obs_data_set_bool(settings, "region13_keep_original", keepOriginal);
	obs_data_set_bool(settings, "region08_invert", any && document.value("inverted").toBool());
	obs_data_set_bool(settings, "region08_enabled", any && document.value("enabled").toBool());
	// Records the current frame, not the file's: a 1280 x 720 document applied to a 1920 x 1080
	// frame is exported as 1920 x 1080 next time.
	obs_data_set_int(settings, "region08_width", frameWidth);
	obs_data_set_int(settings, "region08_height", frameHeight);
}
