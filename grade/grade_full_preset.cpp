/*
 * Converts full presets to and from JSON and decides which object of the current scene each preset
 * object belongs to. Reading is strict: readFullPreset checks the header, then each entry, and
 * hands its parameters to validateObjectParameters, which in turn checks the mask and the four
 * modules. matchFullPresetObjects works on two presets already in memory and yields either a
 * complete one-to-one mapping or none. Nothing here touches a source, and the functions share no
 * state.
 */
#include "grade/grade_full_preset.h"

#include "grade/grade_module_params_check.h"
#include "grade/grade_module_preset.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {

constexpr const char *kFormat = "obs-grade08-full";
constexpr const char *kScope = "全部调色参数";
constexpr int kMaxMaskShapes = 8;

QString text(const char *utf8)
{
	return QString::fromUtf8(utf8);
}

bool isBool(const QJsonObject &object, const char *key)
{
	return object.value(text(key)).isBool();
}

bool isString(const QJsonObject &object, const char *key)
{
	return object.value(text(key)).isString();
}

// Optional minus sign and decimal digits only, within 64 bits.
bool parseItemId(const QString &value, int64_t *out)
{
	if (value.isEmpty())
		return false;
	for (int i = 0; i < value.size(); ++i) {
		const QChar c = value.at(i);
		// A minus counts only in front and with something after it: "-12" passes, "-" and "1-2"
		// fail. The test below 128 drops the digits of other scripts, which isDigit accepts.
		if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && value.size() > 1))
			return false;
	}
	// Digits alone do not prove the range: 9223372036854775808 is one above the largest value and
	// fails here.
	bool ok = false;
	const qlonglong v = value.toLongLong(&ok, 10);
	if (!ok)
		return false;
	*out = int64_t(v);
	return true;
}

// Types 0 and 1 are given by exactly two points. Type 2 needs at least three, and at most 32 plain
// points or 512 nodes. Coordinates must lie within 0 to 1, including the in and out pairs of a
// node.
bool pointListValid(const QJsonArray &points, bool nodes, int type)
{
	const int n = int(points.size());
	if (type == 0 || type == 1) {
		if (n != 2)
			return false;
	} else if (n < 3 || n > (nodes ? 512 : 32)) {
		return false;
	}
	const QList<QString> keys = nodes ? QList<QString>{QStringLiteral("x"),     QStringLiteral("y"),
							   QStringLiteral("in_x"),  QStringLiteral("in_y"),
							   QStringLiteral("out_x"), QStringLiteral("out_y")}
					  : QList<QString>{QStringLiteral("x"), QStringLiteral("y")};
	for (const QJsonValue &element : points) {
		if (!element.isObject())
			return false;
		const QJsonObject point = element.toObject();
		if (!hasExactKeys(point, keys))
			return false;
		for (const QString &key : keys)
			if (!isNumberInRange(point.value(key), 0, 1, false))
				return false;
	}
	return true;
}

bool shapeValid(const QJsonValue &element)
{
	if (!element.isObject())
		return false;
	const QJsonObject shape = element.toObject();
	const QJsonValue type = shape.value(QStringLiteral("type"));
	if (!isNumberInRange(type, 0, 2, true) || !isBool(shape, "enabled") || !isString(shape, "name") ||
	    !isNumberInRange(shape.value(QStringLiteral("feather")), 0, 1, false))
		return false;
	// A shape carries its outline under one of two names. Since the chosen name is part of the
	// exact key list, a shape with neither list or with both is refused.
	const bool nodes = shape.contains(QStringLiteral("nodes"));
	const QString list = nodes ? QStringLiteral("nodes") : QStringLiteral("points");
	if (!hasExactKeys(shape, {QStringLiteral("type"), QStringLiteral("enabled"), QStringLiteral("name"),
				  QStringLiteral("feather"), list}))
		return false;
	if (nodes && shape.contains(QStringLiteral("points")))
		return false;
	const QJsonValue points = shape.value(list);
	// The type was checked above to be a whole number from 0 to 2, so the conversion to int loses
	// nothing.
	return points.isArray() && pointListValid(points.toArray(), nodes, int(type.toDouble()));
}

} // namespace

QString fullPresetRoleText(int role)
{
	switch (role) {
	case 0:
		return text("前景");
	case 1:
		return text("背景");
	case 2:
		return text("整体");
	default:
		return QString();
	}
}

QJsonObject writeFullPreset(const FullPreset08 &preset)
{
	QJsonArray objects;
	for (const FullPresetObject08 &o : preset.objects) {
		QJsonObject entry;
		entry.insert(text("对象"), o.role);
		entry.insert(text("身份"), o.key);
		entry.insert(text("源标识"), o.sourceId);
		// Written as text because a JSON number read as a double cannot hold each 64-bit integer
		// above 2^53; parseItemId reads it back.
		entry.insert(text("场景项"), QString::number(qlonglong(o.sceneItem)));
		entry.insert(text("名称"), o.name);
		entry.insert(text("素材路径"), o.materialPath);
		entry.insert(text("素材类型"), o.materialKind);
		entry.insert(text("参数"), o.params);
		objects.append(entry);
	}
	QJsonObject root;
	root.insert(text("格式"), text(kFormat));
	root.insert(text("版本"), 1);
	root.insert(text("范围"), text(kScope));
	root.insert(text("场景标识"), preset.sceneId);
	root.insert(text("摄像头标识"), preset.cameraId);
	root.insert(text("分组标识"), preset.groupId);
	root.insert(text("调色对象"), objects);
	return root;
}

// All three members are optional, so an empty object passes, but a member of another name fails
// the whole mask.
bool validateMaskAndCurvePoints(const QJsonObject &mask)
{
	for (auto it = mask.begin(); it != mask.end(); ++it)
		if (it.key() != QLatin1String("enabled") && it.key() != QLatin1String("invert") &&
		    it.key() != QLatin1String("shapes"))
			return false;
	for (const char *key : {"enabled", "invert"})
		if (mask.contains(QLatin1String(key)) && !isBool(mask, key))
			return false;
	if (!mask.contains(QStringLiteral("shapes")))
		return true;
	const QJsonValue shapes = mask.value(QStringLiteral("shapes"));
	if (!shapes.isArray() || shapes.toArray().size() > kMaxMaskShapes)
		return false;
	for (const QJsonValue &shape : shapes.toArray())
		if (!shapeValid(shape))
			return false;
	return true;
}

bool validateObjectParameters(const QJsonObject &params, bool foreground)
{
	if (!isBool(params, "grade08_enabled"))
		return false;
	const QJsonValue mask = params.value(QStringLiteral("grade08_mask"));
	if (!mask.isObject() || !validateMaskAndCurvePoints(mask.toObject()))
		return false;
	// Counts the members the object must have, starting with grade08_enabled and grade08_mask. If
	// the four modules had 40 keys together, a background would need 42 members and a foreground
	// 44; one unknown member makes the size differ and fails the last test.
	int listed = 2;
	for (int module = 0; module < 4; ++module) {
		const QList<QString> keys = moduleKeys(module);
		// Only the keys that are present are copied, so a missing one reaches
		// validateModuleParameters as a gap instead of a null value.
		QJsonObject part;
		for (const QString &key : keys)
			if (params.contains(key))
				part.insert(key, params.value(key));
		if (!validateModuleParameters(module, part))
			return false;
		listed += int(keys.size());
	}
	if (foreground) {
		if (!isNumberInRange(params.value(QStringLiteral("gain")), 0.25, 2, false) ||
		    !isNumberInRange(params.value(QStringLiteral("saturation")), 0, 2, false))
			return false;
		listed += 2;
	}
	// Every listed member is present (checked above); no other member.
	return params.size() == listed;
}

bool readFullPreset(const QJsonObject &root, FullPreset08 &out, QString &message)
{
	// Each refusal goes through here, so a false result comes with a reason the user can read.
	auto fail = [&message](const char *reason) {
		message = text(reason);
		return false;
	};
	if (root.value(text("格式")) != QJsonValue(text(kFormat)) ||
	    !isNumberInRange(root.value(text("版本")), 1, 1, true) ||
	    root.value(text("范围")) != QJsonValue(text(kScope)))
		return fail("不是支持的全部调色参数文件。");
	if (!isString(root, "场景标识") || !isString(root, "摄像头标识") || !isString(root, "分组标识"))
		return fail("预设缺少来源标识。");
	const QJsonValue list = root.value(text("调色对象"));
	if (!list.isArray())
		return fail("预设没有完整调色对象。");
	const QJsonArray entries = list.toArray();
	if (entries.size() < kFullPresetMinObjects || entries.size() > kFullPresetMaxObjects)
		return fail("调色对象数量无效。");

	// Filled step by step and moved to out only at the end, which is what leaves the caller's
	// object untouched on a late failure.
	FullPreset08 preset;
	preset.sceneId = root.value(text("场景标识")).toString();
	preset.cameraId = root.value(text("摄像头标识")).toString();
	preset.groupId = root.value(text("分组标识")).toString();
	QSet<QString> seen;
	int foregrounds = 0, overalls = 0;
	for (const QJsonValue &value : entries) {
		if (!value.isObject())
			return fail("调色对象格式无效。");
		const QJsonObject entry = value.toObject();
		for (const char *key : {"对象", "身份", "源标识", "场景项", "名称", "素材路径"})
			if (!isString(entry, key))
				return fail("对象映射字段无效。");
		FullPresetObject08 object;
		const QJsonValue kind = entry.value(text("素材类型"));
		if (!parseItemId(entry.value(text("场景项")).toString(), &object.sceneItem) ||
		    !isNumberInRange(kind, 0, 3, true))
			return fail("素材映射无效。");
		object.materialKind = int(kind.toDouble());
		object.role = entry.value(text("对象")).toString();
		// The role decides which members the parameters must have: gain and saturation are
		// required for the foreground and refused for the others.
		const bool foreground = object.role == text("前景");
		if (foreground)
			++foregrounds;
		else if (object.role == text("整体"))
			++overalls;
		else if (object.role != text("背景"))
			return fail("未知调色对象。");
		object.key = entry.value(text("身份")).toString();
		// Keys must be unique because matching within the same scene compares them; two entries
		// with one key could claim the same object.
		if (object.key.isEmpty() || seen.contains(object.key))
			return fail("调色对象身份重复或缺失。");
		seen.insert(object.key);
		const QJsonValue params = entry.value(text("参数"));
		if (!params.isObject())
			return fail("缺少调色参数。");
		if (!validateObjectParameters(params.toObject(), foreground))
			return fail("调色参数不完整、类型错误或超出范围。");
		object.sourceId = entry.value(text("源标识")).toString();
		object.name = entry.value(text("名称")).toString();
		object.materialPath = entry.value(text("素材路径")).toString();
		object.params = params.toObject();
		preset.objects.push_back(std::move(object));
	}
	// With unknown roles already refused, the remaining entries are backgrounds: a list of 258
	// holds 256 of them, and a list of two holds none.
	if (foregrounds != 1 || overalls != 1)
		return fail("必须包含一个前景、一个整体及全部背景。");
	out = std::move(preset);
	message.clear();
	return true;
}

bool matchFullPresetObjects(const FullPreset08 &preset, const FullPreset08 &current, std::vector<size_t> &mapping,
			    QString &message)
{
	mapping.clear();
	// Equal counts, together with taken below, make the mapping one-to-one: when each preset
	// object has found its own partner, no current object is left over.
	if (preset.objects.size() != current.objects.size()) {
		message = text("背景数量不同，无法完整载入全部调色参数。");
		return false;
	}
	const bool sameScene = preset.sceneId == current.sceneId;
	// Within one scene the identifiers are meaningful, so a preset of another camera or group is
	// refused. Across scenes they are expected to differ and are not compared.
	if (sameScene && (preset.cameraId != current.cameraId || preset.groupId != current.groupId)) {
		message = text("预设属于当前场景中的另一摄像头或分组。");
		return false;
	}
	const QString background = text("背景");
	std::vector<bool> taken(current.objects.size(), false);
	for (const FullPresetObject08 &p : preset.objects) {
		size_t found = current.objects.size();
		for (size_t c = 0; c < current.objects.size(); ++c) {
			const FullPresetObject08 &o = current.objects[c];
			if (o.role != p.role)
				continue;
			// In the same scene an object must agree in key, source and scene item. In another
			// scene, foreground and overall match by role alone, and a background by material
			// kind, path and name.
			const bool candidate =
				sameScene ? (o.key == p.key && o.sourceId == p.sourceId && o.sceneItem == p.sceneItem)
					  : (p.role != background ||
					     (o.materialKind == p.materialKind && o.materialPath == p.materialPath &&
					      o.name == p.name));
			if (!candidate)
				continue;
			// Two current backgrounds with the same kind, path and name cannot be told apart, so
			// the match is given up instead of taking the first.
			if (found != current.objects.size()) {
				message = text("多个背景素材信息相同，无法确定对应关系。");
				mapping.clear();
				return false;
			}
			found = c;
		}
		// The taken test catches the opposite case: preset backgrounds A and A against current A
		// and B both find the first A, and the second claim fails.
		if (found == current.objects.size() || taken[found]) {
			message = text("找不到唯一对应的调色对象，未载入任何参数：") + p.name;
			mapping.clear();
			return false;
		}
		taken[found] = true;
		// One index is added for each preset object in turn, so positions in mapping follow
		// preset.objects.
		mapping.push_back(found);
	}
	message.clear();
	return true;
}
