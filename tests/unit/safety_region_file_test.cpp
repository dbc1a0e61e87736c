/*
 * Pins down the safety region file format and the path between stored settings and a file.
 * Settings become a JSON document through writeSafetyRegions, exportSafetyRegions writes it out,
 * readSafetyRegionsFile reads it back within a size limit, checkSafetyRegionsImport judges the
 * bytes against the current frame, and applySafetyRegions replaces the stored regions. The helpers
 * build one valid document and small edits of it, so that a test can break a single rule at a
 * time. User-visible messages are compared word for word, and the export tests also check what is
 * left on disk.
 */
#include "editors/safety_region_file.h"

#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/regions/safety_region_settings.h"
#include "editors/safety_region_model.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <sys/stat.h>

using r417::DataRef;

namespace {

// The in_ and out_ pairs repeat the point itself, so one coordinate outside 0..1 puts its pair
// outside as well.
QJsonObject node(double x, double y)
{
	return QJsonObject{{"x", x}, {"y", y}, {"in_x", x}, {"in_y", y}, {"out_x", x}, {"out_y", y}};
}

QJsonArray ring(int n)
{
	QJsonArray nodes;
	for (int i = 0; i < n; ++i)
		nodes.append(node(0.5 + 0.3 * std::cos(6.283185 * i / n), 0.5 + 0.3 * std::sin(6.283185 * i / n)));
	return nodes;
}

QJsonObject region(int id, int purpose = 4, int scope = 3)
{
	return QJsonObject{{"id", id},
			   {"name", ""},
			   {"enabled", true},
			   {"purpose", purpose},
			   {"scope", scope},
			   {"shape", 0},
			   {"rect", QJsonArray{0.1, 0.2, 0.5, 0.6}},
			   {"feather", 0.025},
			   {"strength", 1.0},
			   {"path", QJsonArray{}}};
}

// The smallest valid version 2 file: one rectangle, drawn on 1920 x 1080.
QJsonObject document(QJsonArray regions = QJsonArray{region(0)}, int width = 1920, int height = 1080)
{
	return QJsonObject{{"schema", "orv-safety-regions"},
			   {"version", 2},
			   {"source", QJsonObject{{"width", width}, {"height", height}, {"uuid", ""}, {"name", ""}}},
			   {"enabled", true},
			   {"inverted", false},
			   {"regions", regions}};
}

// The same content in the version 1 member sets.
QJsonObject versionOne(QJsonObject doc)
{
	// Version 1 has no uuid or name in the source and no scope in a region. Qt's JSON getters
	// return copies, so the trimmed source and regions have to be stored back into doc.
	doc["version"] = 1;
	QJsonObject source = doc["source"].toObject();
	source.remove("uuid");
	source.remove("name");
	doc["source"] = source;
	QJsonArray regions;
	for (const QJsonValue &r : doc["regions"].toArray()) {
		QJsonObject o = r.toObject();
		o.remove("scope");
		regions.append(o);
	}
	doc["regions"] = regions;
	return doc;
}

using Edit = std::function<void(QJsonObject &)>;

// Changes member `key` of the first region.
Edit inRegion(const char *key, QJsonValue value)
{
	// The key is captured as a pointer, so it must outlive the edit; the callers pass string
	// literals.
	return [key, value](QJsonObject &doc) {
		// Needs at least one region. The array and the region are copies, which is why both are
		// written back, innermost first.
		QJsonArray regions = doc["regions"].toArray();
		QJsonObject r = regions[0].toObject();
		// An undefined value stands for "remove the member", which lets a table row describe a
		// missing member in one expression.
		if (value.isUndefined())
			r.remove(key);
		else
			r[key] = value;
		regions[0] = r;
		doc["regions"] = regions;
	};
}

Edit inSource(const char *key, QJsonValue value)
{
	return [key, value](QJsonObject &doc) {
		QJsonObject s = doc["source"].toObject();
		s[key] = value;
		doc["source"] = s;
	};
}

// Leaves the rect as region() made it. The rows with 3 and 512 nodes are still expected to pass,
// so validation does not demand that the rect equals the bounds of the path.
Edit pen(QJsonArray nodes)
{
	return [nodes](QJsonObject &doc) {
		inRegion("shape", 2)(doc);
		inRegion("path", nodes)(doc);
	};
}

// Defaults and user values are separate layers in obs_data. Writing the defaults out as JSON and
// parsing that text turns them into user values, the state in which the tests then edit them.
DataRef defaultsAsValues()
{
	DataRef defaults(obs_data_create());
	r417::safety_region_defaults(defaults.get());
	return DataRef(obs_data_create_from_json(compat::dataJsonWithDefaults(defaults.get()).c_str()));
}

// A file that cannot be opened yields a marker text instead of an empty array, so a lost file does
// not pass for an empty one in a comparison.
QByteArray fileBytes(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT returns from this helper only; the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
	QFile f(path);
	ASSERT_TRUE(f.open(QIODevice::WriteOnly));
	ASSERT_EQ(f.write(bytes), bytes.size());
}

// Stands for a read that succeeded, so a refusal comes from the size, the content or the frame.
SafetyRegionsImport importBytes(const QByteArray &bytes, uint32_t w = 1920, uint32_t h = 1080,
				const QString &uuid = QString())
{
	return checkSafetyRegionsImport(true, bytes, w, h, uuid);
}

QByteArray compact(const QJsonObject &doc)
{
	return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

} // namespace

// One minimal fixture per rule: the valid file changed in one place.
TEST(SafetyRegionFile, ValidationTable)
{
	struct Row {
		const char *name;
		Edit edit;
		bool valid;
	};
	const Row rows[] = {
		{"valid version 2", [](QJsonObject &) {}, true},
		{"valid version 1", [](QJsonObject &d) { d = versionOne(d); }, true},
		{"no regions", [](QJsonObject &d) { d["regions"] = QJsonArray{}; }, true},
		{"extra root member", [](QJsonObject &d) { d["note"] = "x"; }, false},
		{"missing root member", [](QJsonObject &d) { d.remove("inverted"); }, false},
		{"extra source member", inSource("fps", 30), false},
		{"extra region member", inRegion("colour", 1), false},
		{"missing region member", inRegion("feather", QJsonValue::Undefined), false},
		{"extra node member",
		 [](QJsonObject &d) {
			 // Three is the smallest node count accepted, so the extra member is the only thing
			 // wrong with this document.
			 QJsonArray nodes = ring(3);
			 QJsonObject n = nodes[1].toObject();
			 n["w"] = 0.5;
			 nodes[1] = n;
			 pen(nodes)(d);
		 },
		 false},
		{"missing node member",
		 [](QJsonObject &d) {
			 QJsonArray nodes = ring(3);
			 QJsonObject n = nodes[2].toObject();
			 n.remove("out_y");
			 nodes[2] = n;
			 pen(nodes)(d);
		 },
		 false},
		{"node outside the frame",
		 [](QJsonObject &d) {
			 QJsonArray nodes = ring(3);
			 // Just past the edge: the range check has no tolerance, so a tiny excess is refused
			 // rather than clamped.
			 nodes[0] = node(0.5, 1.0000001);
			 pen(nodes)(d);
		 },
		 false},
		{"another schema", [](QJsonObject &d) { d["schema"] = "orv-safety-region"; }, false},
		{"version 3", [](QJsonObject &d) { d["version"] = 3; }, false},
		{"version as text", [](QJsonObject &d) { d["version"] = "2"; }, false},
		{"id 3.0", inRegion("id", 3.0), true},
		{"id 3.5", inRegion("id", 3.5), false},
		{"id 8", inRegion("id", 8), false},
		{"duplicate id",
		 [](QJsonObject &d) {
			 // Each region is valid alone; only the repeated id 2 is wrong.
			 d["regions"] = QJsonArray{region(2), region(2)};
		 },
		 false},
		{"nine regions",
		 [](QJsonObject &d) {
			 QJsonArray r;
			 // Ids run from 0 to 7 and then 0 again. Since id 8 is refused as well, nine regions
			 // cannot all have valid and distinct ids.
			 for (int i = 0; i < 9; ++i)
				 r.append(region(i % 8));
			 d["regions"] = r;
		 },
		 false},
		{"right equal to left", inRegion("rect", QJsonArray{0.5, 0.2, 0.5, 0.6}), false},
		{"bottom above top", inRegion("rect", QJsonArray{0.1, 0.6, 0.5, 0.2}), false},
		{"rect value 1.0000001", inRegion("rect", QJsonArray{0.1, 0.2, 1.0000001, 0.6}), false},
		{"rect of three", inRegion("rect", QJsonArray{0.1, 0.2, 0.5}), false},
		{"feather 0.5", inRegion("feather", 0.5), true},
		{"feather 0.5000001", inRegion("feather", 0.5000001), false},
		{"feather as text", inRegion("feather", "0.1"), false},
		{"strength 0", inRegion("strength", 0), true},
		{"strength as boolean", inRegion("strength", true), false},
		{"purpose 6", inRegion("purpose", 6), false},
		{"scope 0", inRegion("scope", 0), false},
		{"enabled as number", inRegion("enabled", 1), false},
		{"rectangle with a path", inRegion("path", ring(3)), false},
		{"ellipse with a path",
		 [](QJsonObject &d) {
			 // Shape 1 may not carry nodes either; a path belongs to shape 2 alone.
			 inRegion("shape", 1)(d);
			 inRegion("path", ring(3))(d);
		 },
		 false},
		{"pen of 2 nodes", pen(ring(2)), false},
		{"pen of 3 nodes", pen(ring(3)), true},
		{"pen of 512 nodes", pen(ring(512)), true},
		{"pen of 513 nodes", pen(ring(513)), false},
		{"pen without nodes", pen(QJsonArray{}), false},
		{"name of 80", inRegion("name", QString(80, QChar(0x7A97))), true},
		{"name of 81", inRegion("name", QString(81, QChar(0x7A97))), false},
		{"name of 40 astral characters (80 UTF-16 units)",
		 inRegion("name", QString::fromUtf8("😀").repeated(40)), true},
		{"name of 41 astral characters", inRegion("name", QString::fromUtf8("😀").repeated(41)), false},
		{"source name of 256", inSource("name", QString(256, 'n')), true},
		{"source name of 257", inSource("name", QString(257, 'n')), false},
		{"uuid of 128", inSource("uuid", QString(128, 'u')), true},
		{"uuid of 129", inSource("uuid", QString(129, 'u')), false},
		{"width 0", inSource("width", 0), false},
		{"height 16385", inSource("height", 16385), false},
		{"version 2 without scope", inRegion("scope", QJsonValue::Undefined), false},
		{"version 1 member sets with version 2",
		 [](QJsonObject &d) {
			 d = versionOne(d);
			 // versionOne() has set the version to 1, so the 2 has to be written after it.
			 d["version"] = 2;
		 },
		 false},
		{"version 2 member sets with version 1", [](QJsonObject &d) { d["version"] = 1; }, false},
	};
	for (const Row &row : rows) {
		// A fresh document for each row keeps one edit from leaking into the next.
		QJsonObject doc = document();
		row.edit(doc);
		EXPECT_EQ(validateSafetyRegions(doc), row.valid) << row.name;
		// The same through the import's parse, where numbers come from text.
		const SafetyRegionsImport imported = importBytes(compact(doc));
		EXPECT_EQ(imported.ok, row.valid) << row.name << ": " << imported.message.toStdString();
		if (!row.valid) {
			// All structural refusals share one text. The rows with width 0 and height 16385 would
			// also fail the aspect check against 1920 x 1080, so getting this message shows that
			// the structure is judged first.
			EXPECT_EQ(imported.message.toStdString(), "安全区文件不完整或版本不符，当前设置未改变。")
				<< row.name;
		}
	}
}

TEST(SafetyRegionFile, ImportRefusalsInOrder)
{
	// Each row gets past the earlier checks and fails at the next one. The oversized row holds
	// nothing but spaces, which is not JSON either, yet must be refused for its size. An array is
	// well-formed JSON but has the wrong root, and shares its message with broken text. A 0 x 0
	// frame matches no source.
	struct Row {
		const char *name;
		bool readOk;
		QByteArray bytes;
		uint32_t w, h;
		const char *message;
	} const rows[] = {
		{"unreadable", false, QByteArray(), 1920, 1080, "安全区文件无法读取或过大，当前设置未改变。"},
		{"one byte over", true, QByteArray(kSafetyRegionsFileLimit + 1, ' '), 1920, 1080,
		 "安全区文件无法读取或过大，当前设置未改变。"},
		{"not JSON", true, "{\"schema\":", 1920, 1080, "安全区文件格式无效，当前设置未改变。"},
		{"an array", true, "[]", 1920, 1080, "安全区文件格式无效，当前设置未改变。"},
		{"another aspect", true, compact(document()), 1440, 1080, "安全区源画面比例与当前视频不一致，未导入。"},
		{"no frame", true, compact(document()), 0, 0, "安全区源画面比例与当前视频不一致，未导入。"},
	};
	for (const Row &row : rows) {
		const SafetyRegionsImport r = checkSafetyRegionsImport(row.readOk, row.bytes, row.w, row.h, QString());
		EXPECT_FALSE(r.ok) << row.name;
		EXPECT_EQ(r.message.toStdString(), row.message) << row.name;
	}
}

TEST(SafetyRegionFile, ImportMessagesAndEdit)
{
	// Id 5 is listed before id 1 on purpose: shapes must come back in slot order, not in file
	// order.
	QJsonObject doc = document(QJsonArray{region(5, 2, 2), region(1, 4, 1)});
	doc["inverted"] = true;
	inSource("uuid", "filter-a")(doc);

	const SafetyRegionsImport plain = importBytes(compact(doc), 1920, 1080, "filter-a");
	ASSERT_TRUE(plain.ok);
	EXPECT_EQ(plain.message.toStdString(), "安全区已导入，可撤销。");
	// 1280 x 720 has the same aspect as the file's 1920 x 1080, so the import is accepted and
	// marked as resized.
	const SafetyRegionsImport resized = importBytes(compact(doc), 1280, 720, "filter-a");
	ASSERT_TRUE(resized.ok);
	EXPECT_TRUE(resized.resized);
	EXPECT_EQ(resized.message.toStdString(), "安全区已按相同比例迁移并导入，可撤销。");
	// Both the size and the uuid differ here; the warning about another source takes precedence
	// over the message about the new size.
	const SafetyRegionsImport other = importBytes(compact(doc), 1280, 720, "filter-b");
	ASSERT_TRUE(other.ok);
	EXPECT_EQ(other.message.toStdString(), "安全区已导入；预设来自其他来源，请核对位置。");

	// Onto settings with stale regions in every slot: all are replaced.
	DataRef s = defaultsAsValues();
	// Fills the slots with values the file does not contain (shape 1, feather 0.3, a 640 x 480
	// stamp), so that anything the import fails to replace shows up below.
	for (int i = 0; i < kRegionSlots; ++i) {
		Shape13 old;
		old.id = i;
		old.shape = 1;
		old.rect = QRectF(0.0, 0.0, 0.9, 0.9);
		writeNewRegion(s.get(), old, 0.3, 640, 480);
	}
	// Geometry is kept in fractions of the frame, so the right edge of region 5 stays 0.5 at the
	// new size. The stored size becomes that of the frame passed in, not the one in the file.
	applySafetyRegions(s.get(), resized.document, 1280, 720);
	EXPECT_EQ(obs_data_get_int(s.get(), "region08_width"), 1280);
	EXPECT_EQ(obs_data_get_int(s.get(), "region08_height"), 720);
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region08_enabled"));
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region08_invert"));
	// The file has no member for this switch: the import itself turns it on with regions and off
	// without them.
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region13_keep_original"));
	const std::vector<Shape13> shapes = regionShapes(s.get());
	// Only the ids 1 and 5 are left of the eight filled slots.
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_EQ(shapes[0].id, 1);
	EXPECT_EQ(shapes[1].id, 5);
	EXPECT_EQ(effectiveScope(s.get(), 1), 1);
	EXPECT_EQ(effectiveScope(s.get(), 5), 2);
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 5, "type"), 2.0);
	EXPECT_DOUBLE_EQ(region08_get(s.get(), kRegionMask, 5, "x1"), 0.5);
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 0, "feather"), 0.025) << "a slot not in the file is reset";
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 0, "shape"), 0.0);

	// Version 1: default scopes and no other-source message.
	const SafetyRegionsImport v1 = importBytes(compact(versionOne(doc)), 1920, 1080, "filter-b");
	ASSERT_TRUE(v1.ok);
	EXPECT_EQ(v1.message.toStdString(), "安全区已导入，可撤销。");
	applySafetyRegions(s.get(), v1.document, 1920, 1080);
	// The previous import stored scope 1 here and 2 in slot 5. Both must change to the defaults, 3
	// for purpose 4 and 1 for the others, which shows that old scopes do not survive.
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 1, "scope"), 3.0) << "purpose 4";
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 5, "scope"), 1.0) << "other purposes";

	// No regions: everything cleared and switched off.
	QJsonObject empty = document(QJsonArray{});
	// The document says enabled and inverted, but with no regions both switches must end up off;
	// inverting an empty set would otherwise turn nothing into everything.
	empty["inverted"] = true;
	const SafetyRegionsImport none = importBytes(compact(empty));
	ASSERT_TRUE(none.ok);
	applySafetyRegions(s.get(), none.document, 1920, 1080);
	EXPECT_TRUE(regionShapes(s.get()).empty());
	EXPECT_FALSE(obs_data_get_bool(s.get(), "region08_enabled"));
	EXPECT_FALSE(obs_data_get_bool(s.get(), "region08_invert"));
	EXPECT_FALSE(obs_data_get_bool(s.get(), "region13_keep_original"));
}

// What the page stores exports to a file that imports back to the same settings.
TEST(SafetyRegionFile, ExportThenImportLeavesSettingsUnchanged)
{
	DataRef s = defaultsAsValues();
	Shape13 rect;
	rect.id = 0;
	// The stored right edge is 0.1 + 0.2, which is 0.30000000000000004 in a double. The final
	// comparison is of text, so the file must carry such values at full precision.
	rect.rect = QRectF(0.1, 0.15, 0.2, 0.3);
	writeNewRegion(s.get(), rect, 0.0125, 1920, 1080);
	Shape13 penShape;
	penShape.id = 3;
	penShape.shape = 2;
	for (const QJsonValue &n : ring(5))
		penShape.path.append(n);
	// The bounds are taken after the nodes are in, so that the stored corners agree with the path.
	penShape.rect = shapeBounds(penShape);
	// 0.5 is the largest feather the validation accepts.
	writeNewRegion(s.get(), penShape, 0.5, 1920, 1080);
	// These changes follow writeNewRegion(), which sets purpose, scope, name and switch itself and
	// would overwrite them. They differ from what a new region gets, so a value lost on the way
	// and replaced by a default is noticed. The quotes in the name also test the escaping.
	region08_set(s.get(), kRegionMask, 3, "type", 3.0);
	region08_set(s.get(), kRegionMask, 3, "scope", 2.0);
	obs_data_set_string(s.get(), "region08_mask3_name", "书架 \"左\"");
	obs_data_set_bool(s.get(), "region08_mask3_enabled", false);
	obs_data_set_bool(s.get(), "region08_invert", true);
	// Taken before the export and over the whole settings, so a change to keys outside the regions
	// is caught too.
	const std::string before = compat::dataJsonWithDefaults(s.get());

	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString path = dir.filePath("安全区域.json");
	const SafetyRegionsExport exported =
		exportSafetyRegions(path, writeSafetyRegions(s.get(), 1920, 1080, "filter-a", "抠像"));
	ASSERT_TRUE(exported.written) << exported.message.toStdString();
	EXPECT_EQ(exported.message.toStdString(), "安全区已导出，包含来源、保护范围、形状、羽化与反选设置。");
	const QByteArray bytes = fileBytes(path);
	EXPECT_TRUE(bytes.contains("\n    \"regions\": [")) << "indented";

	QByteArray read;
	ASSERT_TRUE(readSafetyRegionsFile(path, &read));
	// The same uuid and frame as the export, so neither the aspect nor another source comes into
	// play.
	const SafetyRegionsImport imported = checkSafetyRegionsImport(true, read, 1920, 1080, "filter-a");
	ASSERT_TRUE(imported.ok) << imported.message.toStdString();
	applySafetyRegions(s.get(), imported.document, 1920, 1080);
	EXPECT_EQ(compat::dataJsonWithDefaults(s.get()), before);
}

TEST(SafetyRegionFile, DocumentWithoutRegionsUsesTheFrame)
{
	DataRef s = defaultsAsValues();
	// The switch and the old size are stale, as no region is in use. The document must take the
	// frame given by the caller and report itself as off.
	obs_data_set_bool(s.get(), "region08_enabled", true);
	obs_data_set_int(s.get(), "region08_width", 640);
	obs_data_set_int(s.get(), "region08_height", 480);
	const QJsonObject doc = writeSafetyRegions(s.get(), 1280, 720, QString(), QString());
	EXPECT_TRUE(validateSafetyRegions(doc));
	EXPECT_EQ(doc["source"].toObject()["width"].toInt(), 1280);
	EXPECT_EQ(doc["source"].toObject()["height"].toInt(), 720);
	EXPECT_FALSE(doc["enabled"].toBool());
	EXPECT_EQ(doc["version"].toInt(), 2);
}

// A refused or failed export leaves an existing file byte for byte and says why.
TEST(SafetyRegionFile, FailedExportLeavesTheFileAlone)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString path = dir.filePath("regions.json");
	// Not a safety region document, so these bytes cannot be mistaken for the result of an export.
	const QByteArray original = "{\"keep\": \"these bytes\"}\n";
	writeBytes(path, original);

	DataRef s = defaultsAsValues();
	Shape13 rect;
	rect.id = 2;
	rect.rect = QRectF(0.1, 0.1, 0.2, 0.2);
	writeNewRegion(s.get(), rect, 0.025, 1920, 1080);
	// Purpose 6 is outside the valid range, so the export is refused because of its data and has
	// its own message, unlike the write errors below.
	region08_set(s.get(), kRegionMask, 2, "type", 6.0);
	const SafetyRegionsExport refused = exportSafetyRegions(path, writeSafetyRegions(s.get(), 1920, 1080, "", ""));
	EXPECT_FALSE(refused.written);
	EXPECT_EQ(refused.message.toStdString(), "安全区数据不完整，未导出；请检查区域形状。");
	EXPECT_EQ(fileBytes(path), original);

	// A write cut short (the file-size limit of the process) fails the commit.
	region08_set(s.get(), kRegionMask, 2, "type", 4.0);
	const QJsonObject doc = writeSafetyRegions(s.get(), 1920, 1080, "", "");
	// Proves the document good first, so that the failures that follow can come only from writing.
	ASSERT_TRUE(validateSafetyRegions(doc));
	SafetyRegionsExport cut;
	{
		// 64 bytes is far less than the document needs. The braces end the limit's lifetime before
		// the later exports, the last of which has to write a full file.
		FileSizeLimit limit{64};
		ASSERT_TRUE(limit.ok);
		cut = exportSafetyRegions(path, doc);
	}
	EXPECT_FALSE(cut.written);
	EXPECT_EQ(cut.message.toStdString(), "安全区导出失败，请检查保存位置。");
	EXPECT_FALSE(cut.reason.isEmpty()) << "the reason goes to the log";
	EXPECT_EQ(fileBytes(path), original);
	EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"regions.json"}) << "no temporary file left";

	// A folder that cannot be written to.
	const SafetyRegionsExport missing = exportSafetyRegions(dir.filePath("gone/regions.json"), doc);
	// The folder "gone" does not exist, and the export must not report success for it.
	EXPECT_FALSE(missing.written);
	EXPECT_EQ(missing.message.toStdString(), "安全区导出失败，请检查保存位置。");

	// The same path and document now succeed, so it was the limit that stopped the earlier
	// attempt.
	const SafetyRegionsExport fine = exportSafetyRegions(path, doc);
	EXPECT_TRUE(fine.written);
	EXPECT_TRUE(importBytes(fileBytes(path)).ok);
}

// The 4 MiB limit is a bounded read of regular files only.
TEST(SafetyRegionFile, ReadIsBoundedToRegularFiles)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	QByteArray exact = QJsonDocument(document()).toJson(QJsonDocument::Indented);
	// JSON allows white space after the root value, so padding with spaces reaches the limit of 4
	// * 1024 * 1024 bytes and keeps the file valid.
	exact.append(QByteArray(kSafetyRegionsFileLimit - exact.size(), ' '));
	ASSERT_EQ(exact.size(), 4194304);
	const QString exactPath = dir.filePath("exact.json");
	writeBytes(exactPath, exact);
	QByteArray read;
	ASSERT_TRUE(readSafetyRegionsFile(exactPath, &read));
	EXPECT_EQ(read.size(), 4194304);
	EXPECT_TRUE(importBytes(read).ok) << "exactly 4194304 bytes are taken";

	const QString overPath = dir.filePath("over.json");
	writeBytes(overPath, exact + ' ');
	// Reading a file that is too large still returns true. The one extra byte tells the import
	// that the limit is exceeded, and the import does the refusing.
	ASSERT_TRUE(readSafetyRegionsFile(overPath, &read));
	EXPECT_EQ(read.size(), 4194305) << "the read stops one byte over the limit";
	// About 12 MiB in all, yet the size read stays the same, so the amount taken does not grow
	// with the file.
	writeBytes(overPath, exact + QByteArray(8 << 20, ' '));
	ASSERT_TRUE(readSafetyRegionsFile(overPath, &read));
	EXPECT_EQ(read.size(), 4194305);
	EXPECT_EQ(importBytes(read).message.toStdString(), "安全区文件无法读取或过大，当前设置未改变。");

	const QString fifo = dir.filePath("pipe.json");
	// A plain blocking open of a FIFO for reading waits until a writer appears; with such an open
	// this test would hang rather than fail.
	ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	EXPECT_FALSE(readSafetyRegionsFile(fifo, &read)) << "a FIFO without a writer neither blocks nor is read";
	// The buffer still held 4194305 bytes from the read above, so a refused read has to clear it.
	EXPECT_TRUE(read.isEmpty());
	// This device never reaches an end, and a check of its size alone would not reveal that.
	EXPECT_FALSE(readSafetyRegionsFile(QStringLiteral("/dev/zero"), &read));
	const QString link = dir.filePath("zero.json");
	ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
	// The type that counts is that of the link's target.
	EXPECT_FALSE(readSafetyRegionsFile(link, &read)) << "nor a link to a device";
	EXPECT_FALSE(readSafetyRegionsFile(dir.path(), &read));
	EXPECT_FALSE(readSafetyRegionsFile(dir.filePath("missing.json"), &read));
}
