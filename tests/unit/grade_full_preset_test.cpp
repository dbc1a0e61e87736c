/*
 * Checks the preset file that holds the parameters of a whole scene: one foreground, its
 * backgrounds and one overall grade. Presets are built in memory, written to JSON, edited one
 * place at a time and read back, and each refusal must give its exact message. Reading comes first
 * and matching second: the reader checks the file alone, then the matcher pairs its objects with
 * those of the current scene. The last test covers the parameter normalising and validation that
 * both sides depend on.
 */
#include "grade/grade_full_preset.h"
#include "grade/grade_objects.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <string>

namespace {

// The keys and messages are UTF-8 literals with Chinese text, so they are decoded explicitly here
// before they are compared or used as keys.
QString u(const char *text)
{
	return QString::fromUtf8(text);
}

// Parameters as a source gives them back for empty settings.
QJsonObject objectParams(bool foreground)
{
	return normalizedObjectParams(QJsonObject(), foreground);
}

// Role 0 is the foreground, 1 a background and 2 the overall grade. Only a background gets a
// material kind and path, and only the foreground gets the foreground set of parameters. An item
// of -1 stands for no scene item.
FullPresetObject08 makeObject(int role, const QString &key, const QString &name, int64_t item = -1)
{
	FullPresetObject08 o;
	o.role = fullPresetRoleText(role);
	o.key = key;
	o.sourceId = key + QStringLiteral("-source");
	o.name = name;
	o.sceneItem = item;
	o.materialKind = role == 1 ? 2 : 0;
	o.materialPath = role == 1 ? QStringLiteral("/media/") + name + QStringLiteral(".png") : QString();
	o.params = objectParams(role == 0);
	return o;
}

// The order is fixed and the cases index by it: the foreground at 0, backgrounds from 1 on, the
// overall grade last. Two backgrounds give four objects, with the overall grade at index 3 and
// scene items 1 and 2 for the backgrounds.
FullPreset08 makePreset(int backgrounds)
{
	FullPreset08 p;
	p.sceneId = QStringLiteral("scene");
	p.cameraId = QStringLiteral("camera");
	p.groupId = QStringLiteral("group");
	p.objects.push_back(makeObject(0, QStringLiteral("fg"), QStringLiteral("camera")));
	for (int i = 0; i < backgrounds; ++i)
		p.objects.push_back(makeObject(1, QStringLiteral("bg%1").arg(i), QStringLiteral("bg%1").arg(i), i + 1));
	p.objects.push_back(makeObject(2, QStringLiteral("overall"), QStringLiteral("group")));
	return p;
}

QJsonObject entry(const QJsonObject &root, int i)
{
	return root.value(u("调色对象")).toArray().at(i).toObject();
}

// Qt's JSON containers hand out copies. The edited entry has to be put back into the list and the
// list back into the root, or the change would be lost.
void setEntry(QJsonObject &root, int i, const std::function<void(QJsonObject &)> &edit)
{
	QJsonArray list = root.value(u("调色对象")).toArray();
	QJsonObject e = list.at(i).toObject();
	edit(e);
	list[i] = e;
	root[u("调色对象")] = list;
}

// An undefined value means removal, which lets the cases take out a parameter as well as set one.
void setParam(QJsonObject &root, int i, const QString &key, const QJsonValue &value)
{
	setEntry(root, i, [&](QJsonObject &e) {
		QJsonObject params = e.value(u("参数")).toObject();
		if (value.isUndefined())
			params.remove(key);
		else
			params[key] = value;
		e[u("参数")] = params;
	});
}

// The list name selects the form: "nodes" adds handles to the points, while "points" has x and y
// only. With t = i / points the coordinates stay within 0 to 1; two points give (0, 1) and (0.5,
// 0.5).
QJsonObject shape(int type, const char *list, int points)
{
	QJsonArray array;
	for (int i = 0; i < points; ++i) {
		const double t = double(i) / points;
		QJsonObject p{{"x", t}, {"y", 1 - t}};
		if (std::string(list) == "nodes") {
			p["in_x"] = t;
			p["in_y"] = t;
			p["out_x"] = t;
			p["out_y"] = t;
		}
		array.append(p);
	}
	return QJsonObject{{"type", type}, {"enabled", true}, {"name", "s"}, {"feather", 0.2}, {list, array}};
}

// Goes to object 0, the foreground.
void setMask(QJsonObject &root, const QJsonObject &mask)
{
	setParam(root, 0, QStringLiteral("grade08_mask"), mask);
}

} // namespace

TEST(FullPresetFile, WrittenPresetReadsBackEqual)
{
	// The smallest and the largest number of backgrounds, and one between. 256 backgrounds with
	// the foreground and the overall grade make 258 objects, the most the reader takes.
	for (int backgrounds : {0, 3, 256}) {
		const FullPreset08 preset = makePreset(backgrounds);
		const QJsonObject root = writeFullPreset(preset);
		// Without backgrounds, entry 1 is the overall grade, which has no scene item. The number
		// is written as text, since a JSON number held as a double is exact only up to 2^53.
		EXPECT_EQ(entry(root, 1).value(u("场景项")).toString(), backgrounds ? u("1") : u("-1"));
		const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
		FullPreset08 out;
		// The old text must be gone after a successful read.
		QString message = QStringLiteral("stale");
		ASSERT_TRUE(readFullPreset(QJsonDocument::fromJson(text).object(), out, message)) << backgrounds;
		EXPECT_TRUE(message.isEmpty());
		// Writing the result again compares whole presets without needing an equality operator for
		// the struct.
		EXPECT_EQ(writeFullPreset(out), root);
	}
}

TEST(FullPresetFile, ReaderMessages)
{
	// The reader reports failure as plain false, so only the exact text shows which check refused
	// the file. A case must therefore be valid in the other respects, or an earlier check would
	// answer for it.
	const QString m1 = u("不是支持的全部调色参数文件。"), m2 = u("预设缺少来源标识。"),
		      m3 = u("预设没有完整调色对象。"), m4 = u("调色对象数量无效。"), m5 = u("调色对象格式无效。"),
		      m6 = u("对象映射字段无效。"), m7 = u("素材映射无效。"), m8 = u("未知调色对象。"),
		      m9 = u("调色对象身份重复或缺失。"), m10 = u("缺少调色参数。"),
		      m11 = u("调色参数不完整、类型错误或超出范围。"),
		      m12 = u("必须包含一个前景、一个整体及全部背景。");
	struct Case {
		const char *name;
		std::function<void(QJsonObject &)> edit;
		QString message; // empty: accepted
	};
	const Case cases[] = {
		{"version 2", [&](QJsonObject &r) { r[u("版本")] = 2; }, m1},
		{"version as a string", [&](QJsonObject &r) { r[u("版本")] = "1"; }, m1},
		{"version 1.5", [&](QJsonObject &r) { r[u("版本")] = 1.5; }, m1},
		{"other scope", [&](QJsonObject &r) { r[u("范围")] = "部分"; }, m1},
		{"empty scene and group ids",
		 [&](QJsonObject &r) {
			 // Empty identifiers are accepted, but the keys must be there and hold strings; the
			 // two cases below are refused for that.
			 r[u("场景标识")] = "";
			 r[u("分组标识")] = "";
		 },
		 QString()},
		{"scene id missing", [&](QJsonObject &r) { r.remove(u("场景标识")); }, m2},
		{"group id null", [&](QJsonObject &r) { r[u("分组标识")] = QJsonValue(); }, m2},
		{"objects not an array", [&](QJsonObject &r) { r[u("调色对象")] = QJsonObject(); }, m3},
		{"one object",
		 [&](QJsonObject &r) { r[u("调色对象")] = QJsonArray{r[u("调色对象")].toArray().first()}; }, m4},
		{"259 objects", [&](QJsonObject &r) { r = writeFullPreset(makePreset(257)); }, m4},
		{"258 objects", [&](QJsonObject &r) { r = writeFullPreset(makePreset(256)); }, QString()},
		{"object not an object",
		 [&](QJsonObject &r) {
			 QJsonArray list = r[u("调色对象")].toArray();
			 list[1] = 5;
			 r[u("调色对象")] = list;
		 },
		 m5},
		{"name a number", [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("名称")] = 3; }); },
		 m6},
		{"scene item 007",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("场景项")] = "007"; }); }, QString()},
		{"scene item 7a",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("场景项")] = "7a"; }); }, m7},
		{"scene item empty",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("场景项")] = ""; }); }, m7},
		{"scene item beyond 64 bits",
		 [&](QJsonObject &r) {
			 // Twenty digits, beyond the largest signed 64-bit value of about 9.22e18. The text
			 // must be refused, not cut down to some other item.
			 setEntry(r, 1, [&](QJsonObject &e) { e[u("场景项")] = "99999999999999999999"; });
		 },
		 m7},
		{"material kind 4",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("素材类型")] = 4; }); }, m7},
		{"material kind 2.5",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("素材类型")] = 2.5; }); }, m7},
		{"unknown role",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("对象")] = "其他"; }); }, m8},
		{"same identity twice",
		 [&](QJsonObject &r) { setEntry(r, 2, [&](QJsonObject &e) { e[u("身份")] = "bg0"; }); }, m9},
		{"empty identity", [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e[u("身份")] = ""; }); },
		 m9},
		{"parameters missing",
		 [&](QJsonObject &r) { setEntry(r, 1, [&](QJsonObject &e) { e.remove(u("参数")); }); }, m10},
		{"gain on a background", [&](QJsonObject &r) { setParam(r, 1, QStringLiteral("gain"), 1.0); }, m11},
		{"foreground without gain",
		 [&](QJsonObject &r) { setParam(r, 0, QStringLiteral("gain"), QJsonValue::Undefined); }, m11},
		{"saturation 2.5", [&](QJsonObject &r) { setParam(r, 0, QStringLiteral("saturation"), 2.5); }, m11},
		{"unknown parameter", [&](QJsonObject &r) { setParam(r, 2, QStringLiteral("grade08_gamma"), 1); }, m11},
		{"enabled missing",
		 [&](QJsonObject &r) { setParam(r, 2, QStringLiteral("grade08_enabled"), QJsonValue::Undefined); },
		 m11},
		{"module value out of range",
		 [&](QJsonObject &r) { setParam(r, 1, QStringLiteral("grade08_tint"), 101); }, m11},
		{"path with 33 points",
		 [&](QJsonObject &r) {
			 // 33 is too many for a plain path, while the same number of nodes passes in the next
			 // case: the two lists have different limits.
			 setMask(r, QJsonObject{{"shapes", QJsonArray{shape(2, "points", 33)}}});
		 },
		 m11},
		{"path with 33 nodes",
		 [&](QJsonObject &r) {
			 setMask(r, QJsonObject{{"shapes", QJsonArray{shape(2, "nodes", 33)}}});
		 },
		 QString()},
		{"rectangle with 3 points",
		 [&](QJsonObject &r) {
			 setMask(r, QJsonObject{{"shapes", QJsonArray{shape(0, "points", 3)}}});
		 },
		 m11},
		{"ellipse with 2 points",
		 [&](QJsonObject &r) {
			 // Uses the full set of mask members. Other cases leave out enabled and invert, and
			 // the accepted one among them shows that they are optional.
			 setMask(r, QJsonObject{{"enabled", true},
						{"invert", false},
						{"shapes", QJsonArray{shape(1, "points", 2)}}});
		 },
		 QString()},
		{"nine shapes",
		 [&](QJsonObject &r) {
			 QJsonArray shapes;
			 for (int i = 0; i < 9; ++i)
				 shapes.append(shape(0, "points", 2));
			 setMask(r, QJsonObject{{"shapes", shapes}});
		 },
		 m11},
		{"mask with an unknown member",
		 [&](QJsonObject &r) {
			 setMask(r, QJsonObject{{"opacity", 1}});
		 },
		 m11},
		{"shape with nodes and points",
		 [&](QJsonObject &r) {
			 QJsonObject s = shape(2, "nodes", 3);
			 // Even an empty second list is refused, since a shape may have one form or the other
			 // but not both.
			 s["points"] = QJsonArray();
			 setMask(r, QJsonObject{{"shapes", QJsonArray{s}}});
		 },
		 m11},
		{"two foregrounds",
		 [&](QJsonObject &r) {
			 setEntry(r, 2, [&](QJsonObject &e) { e[u("对象")] = u("前景"); });
			 // A foreground needs gain and saturation. Without them the file would be refused for
			 // its parameters before the roles are counted.
			 setParam(r, 2, QStringLiteral("gain"), 1.0);
			 setParam(r, 2, QStringLiteral("saturation"), 1.0);
		 },
		 m12},
		{"no overall grade",
		 [&](QJsonObject &r) { setEntry(r, 3, [&](QJsonObject &e) { e[u("对象")] = u("背景"); }); }, m12},
	};
	for (const Case &c : cases) {
		QJsonObject root = writeFullPreset(makePreset(2));
		c.edit(root);
		FullPreset08 out;
		// A known value in the output shows whether a refused file has touched it.
		out.sceneId = QStringLiteral("kept");
		QString message = QStringLiteral("stale");
		const bool ok = readFullPreset(root, out, message);
		EXPECT_EQ(ok, c.message.isEmpty()) << c.name << ": " << message.toStdString();
		EXPECT_EQ(message, ok ? QString() : c.message) << c.name;
		if (!ok) {
			EXPECT_EQ(out.sceneId, QStringLiteral("kept"))
				<< c.name << ": a refused file changed the output";
		}
	}
	// The text 1.0 is version 1; "007" reads as item 7.
	QJsonObject root = writeFullPreset(makePreset(1));
	setEntry(root, 1, [&](QJsonObject &e) { e[u("场景项")] = "007"; });
	QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
	// Qt writes the version as 1, so the text is changed before parsing to get 1.0 into the file.
	// The check below guards the replacement itself: if the key were written differently, nothing
	// would be replaced and the test would prove nothing.
	text.replace(QByteArray("\"") + u("版本").toUtf8() + "\":1", QByteArray("\"") + u("版本").toUtf8() + "\":1.0");
	ASSERT_TRUE(text.contains(":1.0"));
	FullPreset08 out;
	QString message;
	ASSERT_TRUE(readFullPreset(QJsonDocument::fromJson(text).object(), out, message)) << message.toStdString();
	EXPECT_EQ(out.objects[1].sceneItem, 7);
}

TEST(FullPresetFile, MatchingOntoTheScene)
{
	struct Case {
		const char *name;
		// Both presets start out equal with two backgrounds; the edit changes either side.
		std::function<void(FullPreset08 &preset, FullPreset08 &current)> edit;
		QString message;                  // empty: matched
		std::vector<size_t> mapping = {}; // when matched
	};
	const Case cases[] = {
		{"same scene, unchanged", [](FullPreset08 &, FullPreset08 &) {}, QString(), {0, 1, 2, 3}},
		{"one background more", [](FullPreset08 &p, FullPreset08 &) { p = makePreset(3); },
		 u("背景数量不同，无法完整载入全部调色参数。")},
		{"other camera of the same scene", [](FullPreset08 &p, FullPreset08 &) { p.cameraId = "other"; },
		 u("预设属于当前场景中的另一摄像头或分组。")},
		{"other camera, both without a scene",
		 [](FullPreset08 &p, FullPreset08 &c) {
			 // Two empty scene identifiers count as the same scene, so the camera still has to
			 // agree.
			 p.sceneId.clear();
			 c.sceneId.clear();
			 p.cameraId = "other";
		 },
		 u("预设属于当前场景中的另一摄像头或分组。")},
		{"same scene, background key changed",
		 [](FullPreset08 &, FullPreset08 &c) { c.objects[1].key = "bg0:other-file"; },
		 u("找不到唯一对应的调色对象，未载入任何参数：") + u("bg0")},
		{"other scene, backgrounds found by material",
		 [](FullPreset08 &p, FullPreset08 &c) {
			 p.sceneId = "elsewhere";
			 p.cameraId = "other";
			 // Swaps the backgrounds and then changes the keys of all objects, so neither position
			 // nor key can pair them. Name and material do: bg0 now sits at index 2 and bg1 at
			 // index 1. The foreground and the overall grade are still found.
			 std::swap(c.objects[1], c.objects[2]);
			 for (FullPresetObject08 &o : c.objects)
				 o.key += "-here";
		 },
		 QString(),
		 {0, 2, 1, 3}},
		{"other scene, two identical backgrounds",
		 [](FullPreset08 &p, FullPreset08 &c) {
			 p.sceneId = "elsewhere";
			 for (FullPreset08 *x : {&p, &c}) {
				 // The keys of the two backgrounds still differ, but across scenes they do not
				 // settle the pairing, so equal name and path make the match ambiguous.
				 x->objects[2].name = x->objects[1].name;
				 x->objects[2].materialPath = x->objects[1].materialPath;
			 }
		 },
		 u("多个背景素材信息相同，无法确定对应关系。")},
		{"other scene, a background renamed",
		 [](FullPreset08 &p, FullPreset08 &c) {
			 p.sceneId = "elsewhere";
			 c.objects[2].name = "renamed";
		 },
		 u("找不到唯一对应的调色对象，未载入任何参数：") + u("bg1")},
	};
	for (const Case &c : cases) {
		FullPreset08 preset = makePreset(2), current = makePreset(2);
		c.edit(preset, current);
		// The leftover entry must be replaced, not added to, when the match succeeds.
		std::vector<size_t> mapping = {9};
		QString message;
		const bool ok = matchFullPresetObjects(preset, current, mapping, message);
		EXPECT_EQ(ok, c.message.isEmpty()) << c.name;
		EXPECT_EQ(message, c.message) << c.name;
		if (ok) {
			EXPECT_EQ(mapping, c.mapping) << c.name;
		}
	}
}

// Hand-written numbers that single precision cannot hold come back as the
// sources store them; the form of written parameters does not change.
TEST(FullPresetFile, ParametersNormalisedLikeTheSources)
{
	QJsonObject params = objectParams(false);
	params["grade08_tint"] = 0.1;
	const QJsonObject normalised = normalizedObjectParams(params, false);
	// 0.1 has no exact float, so the value comes back as the nearest float widened again, about
	// 0.10000000149.
	EXPECT_EQ(normalised.value("grade08_tint").toDouble(), double(0.1f));
	EXPECT_TRUE(validateObjectParameters(normalised, false));
	// Normalising a second time must change nothing; otherwise a preset would drift each time it
	// is loaded and saved.
	EXPECT_EQ(normalizedObjectParams(normalised, false), normalised);
	const QJsonObject foreground = objectParams(true);
	EXPECT_TRUE(validateObjectParameters(foreground, true));
	// The foreground set has gain and saturation, which a background or the overall grade must not
	// carry.
	EXPECT_FALSE(validateObjectParameters(foreground, false));
	EXPECT_EQ(normalizedObjectParams(foreground, true), foreground);
}
