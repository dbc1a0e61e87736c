/*
 * Builds the default lens object and checks a given one against it. The defaults double as the
 * list of known keys: validation refuses keys outside it, fills in missing ones from it, then
 * tests number ranges, switches, choices and finally the manual distance against the focal length.
 * The first failing rule ends the check.
 */
#include "depth/depth08_lens.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

struct NumberRange {
	const char *key;
	double low;
	double high;
};

// Checked in this order.
constexpr NumberRange kRanges[] = {
	{"aperture", 0.7, 32.0},     {"focal_mm", 12.0, 300.0}, {"sensor_mm", 10.0, 70.0},
	{"background_m", 0.5, 50.0}, {"depth_scale", 0.1, 5.0}, {"focus_seconds", 0.1, 1.5},
	{"breathing_pct", 0.0, 3.0}, {"roundness", 0.0, 1.0},   {"manual_m", 0.25, 30.0},
};

bool fail(QString *error, const char *message)
{
	if (error)
		*error = QString::fromUtf8(message);
	return false;
}

bool isOneOf(const QJsonValue &value, const char *a, const char *b)
{
	if (!value.isString())
		return false;
	const QString text = value.toString();
	return text == QLatin1String(a) || text == QLatin1String(b);
}

} // namespace

QJsonObject depth08_lens_defaults()
{
	QJsonObject lens;
	lens.insert(QStringLiteral("enabled"), false);
	lens.insert(QStringLiteral("quality"), QStringLiteral("B"));
	lens.insert(QStringLiteral("mode"), QStringLiteral("physical"));
	lens.insert(QStringLiteral("aperture"), 1.8);
	lens.insert(QStringLiteral("focal_mm"), 50.0);
	lens.insert(QStringLiteral("sensor_mm"), 36.0);
	lens.insert(QStringLiteral("background_m"), 3.0);
	lens.insert(QStringLiteral("depth_scale"), 1.0);
	lens.insert(QStringLiteral("focus_seconds"), 0.4);
	lens.insert(QStringLiteral("breathing_pct"), 0.5);
	lens.insert(QStringLiteral("breathing_direction"), QStringLiteral("near"));
	lens.insert(QStringLiteral("blades"), 0);
	lens.insert(QStringLiteral("roundness"), 0.8);
	lens.insert(QStringLiteral("auto_focus"), true);
	lens.insert(QStringLiteral("manual_m"), 1.5);
	return lens;
}

bool depth08_lens_validate(QJsonObject &lens, QString *error)
{
	const QJsonObject defaults = depth08_lens_defaults();
	for (auto it = lens.constBegin(); it != lens.constEnd(); ++it)
		if (!defaults.contains(it.key()))
			return fail(error, "预设包含未知参数");
	// Filling comes before the checks so that each rule below finds a value; a preset with
	// aperture alone gets the other 14 defaults.
	for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
		if (!lens.contains(it.key()))
			lens.insert(it.key(), it.value());

	for (const NumberRange &range : kRanges) {
		const QJsonValue value = lens.value(QLatin1String(range.key));
		const double number = value.toDouble();
		if (!value.isDouble() || !std::isfinite(number) || number < range.low || number > range.high)
			return fail(error, "景深参数超出允许范围");
	}
	if (!lens.value(QLatin1String("enabled")).isBool() || !lens.value(QLatin1String("auto_focus")).isBool())
		return fail(error, "景深开关参数无效");
	if (!isOneOf(lens.value(QLatin1String("quality")), "A", "B"))
		return fail(error, "景深质量无效");
	if (!isOneOf(lens.value(QLatin1String("mode")), "physical", "presentation"))
		return fail(error, "虚化关系无效");
	if (!isOneOf(lens.value(QLatin1String("breathing_direction")), "near", "far"))
		return fail(error, "呼吸方向无效");
	const QJsonValue blades = lens.value(QLatin1String("blades"));
	// The fallback -1 is not an allowed count.
	const double bladeCount = blades.toDouble(-1.0);
	if (!blades.isDouble() || !(bladeCount == 0.0 || bladeCount == 7.0 || bladeCount == 9.0 || bladeCount == 11.0))
		return fail(error, "散景光圈无效");
	// The focus must lie at least 10 mm beyond the focal length and no nearer than 0.25 m. A 50 mm
	// lens gives 0.06, so 0.25 applies; 300 mm gives 0.31, so a manual_m of 0.3 passes its range
	// but fails here, even with auto_focus on.
	const double nearest = std::max(lens.value(QLatin1String("focal_mm")).toDouble() / 1000.0 + 0.01, 0.25);
	if (lens.value(QLatin1String("manual_m")).toDouble() < nearest)
		return fail(error, "手动对焦距离过近，请增大距离");
	return true;
}
