/*
 * Decides whether a JSON parameter object may be read into a grading record.
 * validateModuleParameters first compares the keys with moduleKeys, then generalRule compares JSON
 * types with a sample written from a reset record, and last come the ranges and structure of that
 * module. The later checks convert some values without testing their type again, so this order has
 * to stay. The samples are built once and shared by later calls.
 */
#include "grade/grade_module_params_check.h"

#include "core/grade/engine/grade08_params.h"
#include "grade/grade_module_preset.h"

#include <QJsonArray>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

constexpr double kGeneralLimit = 3600.0;
// The least x distance between neighbouring curve points, a hair below the
// curve setters' own gap: they place a point exactly that far in single
// precision, which can leave a difference just under 0.005.
constexpr double kMinStep = 0.005 - 1e-6;

// Goes through writeModulePreset so that the types come from the same writer that fills saved
// files. A failed allocation gives an empty object.
QJsonObject makeReference(int module)
{
	std::unique_ptr<grade08_params> p(new (std::nothrow) grade08_params);
	if (!p)
		return QJsonObject();
	grade08_params_reset(p.get());
	return writeModulePreset(module, *p).value(QStringLiteral("parameters")).toObject();
}

// The parameters of each module as written from a freshly reset record: the
// JSON type every key must keep.
const QJsonObject &referenceParameters(int module)
{
	// Built on the first call and kept from then on, so an empty sample stays empty and
	// generalRule refuses that module's keys as undefined. writeModulePreset must not call the
	// validation, or this initialisation would enter itself again.
	static const QJsonObject empty;
	static const QJsonObject refs[4] = {makeReference(0), makeReference(1), makeReference(2), makeReference(3)};
	return module >= 0 && module < 4 ? refs[module] : empty;
}

bool generalRule(const QJsonObject &parameters, const QJsonObject &reference)
{
	for (auto it = parameters.begin(); it != parameters.end(); ++it) {
		const QJsonValue ref = reference.value(it.key());
		const QJsonValue value = it.value();
		if (ref.isBool() && !value.isBool())
			return false;
		// For a key that no module rule looks at again, such as grade08_cl_angle, this wide limit
		// is the whole range check.
		if (ref.isDouble() && !isNumberInRange(value, -kGeneralLimit, kGeneralLimit, false))
			return false;
		if (ref.isArray() && !value.isArray())
			return false;
		// A key missing from the sample, or held there as null, an object or a string, is refused,
		// so a new setting of such a kind needs a rule here first.
		if (ref.isUndefined() || ref.isNull() || ref.isObject() || ref.isString())
			return false;
	}
	return true;
}

bool inRange(const QJsonObject &object, const QString &key, double min, double max)
{
	return isNumberInRange(object.value(key), min, max, false);
}

bool exactMembers(const QJsonObject &object, std::initializer_list<const char *> names)
{
	// With equal counts and distinct names, finding every name leaves no room for an extra member.
	if (object.size() != int(names.size()))
		return false;
	for (const char *name : names)
		if (!object.contains(QLatin1String(name)))
			return false;
	return true;
}

// One curve and the shape its "_bezier" flag selects.
bool curveValid(const QJsonArray &points, bool bezier, bool periodic)
{
	const int n = int(points.size());
	// A periodic curve may be empty or hold one point; the others need two.
	if (n > GRADE08_CURVE_POINTS || (!periodic && n < 2))
		return false;
	std::unique_ptr<double[]> x(new (std::nothrow) double[size_t(n) + 1]);
	if (!x)
		return false;
	for (int i = 0; i < n; ++i) {
		if (!points[i].isObject())
			return false;
		const QJsonObject p = points[i].toObject();
		const bool shape = bezier ? exactMembers(p, {"x", "y", "in_x", "in_y", "out_x", "out_y"})
					  : exactMembers(p, {"x", "y"});
		if (!shape)
			return false;
		// Handles are bound to 0..1 like the point itself, so one that crosses the end of a
		// periodic curve has to be stored wrapped round.
		for (auto it = p.begin(); it != p.end(); ++it)
			if (!isNumberInRange(it.value(), 0, 1, false))
				return false;
		x[i] = p.value(QStringLiteral("x")).toDouble();
		if (i > 0) {
			// 0.500 followed by 0.503 is refused, as are equal or falling x values; 0.500 followed
			// by 0.510 passes.
			const float step = float(x[i]) - float(x[i - 1]);
			if (!(step >= float(kMinStep)))
				return false;
		}
	}
	bool wrap = false;
	if (periodic) {
		// On a periodic curve x 0 and x 1 are the same place, so points at both ends close the
		// curve and must have exactly equal y values.
		wrap = n >= 2 && x[0] == 0.0 && x[n - 1] == 1.0;
		if (wrap) {
			if (points[0].toObject().value(QStringLiteral("y")).toDouble() !=
			    points[n - 1].toObject().value(QStringLiteral("y")).toDouble())
				return false;
		} else {
			for (int i = 0; i < n; ++i)
				if (x[i] >= 1.0)
					return false;
			// The gap across the seam obeys the same least distance: a last point at 0.999 and a
			// first at 0.002 are 0.001 + 0.002 = 0.003 apart, which is refused.
			if (n >= 2 && (1.0 - x[n - 1]) + x[0] < kMinStep)
				return false;
		}
	}
	if (!bezier || n < 2)
		return true;
	// Without a closing pair there is one more segment, from the last point back to the first.
	const bool open = periodic && !wrap;
	const int segments = open ? n : n - 1;
	for (int s = 0; s < segments; ++s) {
		const int e = (s + 1) % n;
		const double x0 = x[s];
		// That closing segment ends one turn further on: with the last point at 0.9 and the first
		// at 0.1 it runs from 0.9 to 1.1.
		const double x1 = s + 1 < n ? x[e] : x[0] + 1.0;
		double out = points[s].toObject().value(QStringLiteral("out_x")).toDouble();
		double in = points[e].toObject().value(QStringLiteral("in_x")).toDouble();
		if (open) {
			// Handles stored below the segment start move up a turn. In the segment from 0.9 to
			// 1.1 an in_x of 0.05 becomes 1.05, and with out_x 0.95 the order holds. In an inner
			// segment a moved handle lands beyond x1 and is refused below.
			while (x0 > out)
				out += 1.0;
			while (x0 > in)
				in += 1.0;
		}
		// Equal positions pass, so a handle may sit on its point. The order keeps x from running
		// backwards along the segment.
		if (x0 > out || out > in || in > x1)
			return false;
	}
	return true;
}

bool nodeArrayValid(const QJsonValue &value, int count, bool web)
{
	if (!value.isArray())
		return false;
	const QJsonArray nodes = value.toArray();
	if (nodes.size() != count)
		return false;
	for (const QJsonValue &element : nodes) {
		if (!element.isObject())
			return false;
		const QJsonObject node = element.toObject();
		if (web ? !exactMembers(node, {"x", "y", "locked", "radius", "luma"})
			: !exactMembers(node, {"x", "y", "locked"}))
			return false;
		if (!node.value(QStringLiteral("locked")).isBool())
			return false;
		const double lo = web ? -1.0 : 0.0;
		if (!inRange(node, QStringLiteral("x"), lo, 1.0) || !inRange(node, QStringLiteral("y"), lo, 1.0))
			return false;
		if (web && (!inRange(node, QStringLiteral("radius"), 0.14999999, 2.0) ||
			    !inRange(node, QStringLiteral("luma"), 0.0, 4.0)))
			return false;
	}
	return true;
}

bool basicValid(const QJsonObject &p)
{
	for (const char *key : {"grade08_temperature", "grade08_tint", "grade08_contrast", "grade08_saturation"})
		if (!inRange(p, QLatin1String(key), -100, 100))
			return false;
	return inRange(p, QStringLiteral("grade08_exposure"), -5, 5);
}

bool hslValid(const QJsonObject &p)
{
	for (int i = 0; i < GRADE08_FIXED_BANDS; ++i)
		if (!inRange(p, gradeKey("hue", i), -60, 60) || !inRange(p, gradeKey("sat", i), -100, 100) ||
		    !inRange(p, gradeKey("lum", i), -100, 100))
			return false;
	// toArray turns a value of another type into an empty list, which passes here, so generalRule
	// must have run before.
	const QJsonArray bands = p.value(QStringLiteral("grade08_hsl_custom")).toArray();
	if (bands.size() > GRADE08_CUSTOM_BANDS)
		return false;
	for (const QJsonValue &element : bands) {
		if (!element.isObject())
			return false;
		const QJsonObject band = element.toObject();
		if (!exactMembers(band, {"center", "hue", "sat", "lum"}))
			return false;
		const QJsonValue center = band.value(QStringLiteral("center"));
		// The range leaves out its upper end: 0 and 0.999 pass, 1 does not.
		if (!isNumberInRange(center, 0, 1, false) || center.toDouble() == 1.0)
			return false;
		if (!inRange(band, QStringLiteral("hue"), -60, 60) ||
		    !inRange(band, QStringLiteral("sat"), -100, 100) ||
		    !inRange(band, QStringLiteral("lum"), -100, 100))
			return false;
	}
	return true;
}

bool curvesValid(const QJsonObject &p)
{
	for (int i = 0; i < GRADE08_TONE_CURVES; ++i)
		if (!inRange(p, gradeKey("curve_intensity", i), 0, 1))
			return false;
	for (int i = 0; i < 3; ++i) {
		const QString low = gradeKey("soft_clip_low", i), high = gradeKey("soft_clip_high", i);
		for (const QString &key :
		     {low, high, gradeKey("soft_clip_low_soft", i), gradeKey("soft_clip_high_soft", i)})
			if (!inRange(p, key, 0, 1))
				return false;
		// Equal limits pass; low 0.6 with high 0.4 does not.
		if (p.value(low).toDouble() > p.value(high).toDouble())
			return false;
	}
	auto curve = [&p](const QString &key, bool periodic) {
		return curveValid(p.value(key).toArray(), p.value(key + QStringLiteral("_bezier")).toBool(), periodic);
	};
	for (int i = 0; i < GRADE08_TONE_CURVES; ++i)
		if (!curve(gradeKey("curve", i), false))
			return false;
	for (int i = 0; i < GRADE08_CROSS_CURVES; ++i)
		if (!curve(gradeKey("secondary", i), i < GRADE08_PERIODIC_CROSS_CURVES))
			return false;
	return true;
}

bool webCount(int n)
{
	return n == 6 || n == 8 || n == 12 || n == 16 || n == 24;
}

bool gridCount(int n)
{
	return n == 4 || webCount(n);
}

bool warperValid(const QJsonObject &p)
{
	// Whole numbers are made certain first, because toInt returns 0 for a fraction such as 6.5.
	for (const char *key : {"grade08_mesh_hue", "grade08_mesh_sat", "grade08_cl_cols", "grade08_cl_rows"})
		if (!isIntegerInRange(p, key, 4, 24))
			return false;
	const int hue = p.value(QStringLiteral("grade08_mesh_hue")).toInt();
	const int sat = p.value(QStringLiteral("grade08_mesh_sat")).toInt();
	const int cols = p.value(QStringLiteral("grade08_cl_cols")).toInt();
	const int rows = p.value(QStringLiteral("grade08_cl_rows")).toInt();
	// Four saturation steps are accepted only together with 12 hue steps; 6 by 4 is refused.
	const bool legacy = hue == 12 && sat == 4;
	if (!webCount(hue) || !(webCount(sat) || legacy) || !gridCount(cols) || !gridCount(rows))
		return false;
	if (!isIntegerInRange(p, "grade08_mesh_model", 0, 2) || !isIntegerInRange(p, "grade08_mesh_space", 0, 3) ||
	    !isIntegerInRange(p, "grade08_mesh_version", 2, 3))
		return false;
	const int model = p.value(QStringLiteral("grade08_mesh_model")).toInt();
	const int version = p.value(QStringLiteral("grade08_mesh_version")).toInt();
	// Model 0 is tied to the 12 by 4 web, and the version follows from the model: 3 for model 2,
	// otherwise 2.
	if ((model == 0 && !legacy) || version != (model == 2 ? 3 : 2))
		return false;
	// The node counts must agree with the sizes just read: a 12 by 4 web needs exactly 48 nodes.
	return nodeArrayValid(p.value(QStringLiteral("grade08_mesh")), hue * sat, true) &&
	       nodeArrayValid(p.value(QStringLiteral("grade08_cl_grid0")), cols * rows, false) &&
	       nodeArrayValid(p.value(QStringLiteral("grade08_cl_grid1")), cols * rows, false);
}

} // namespace

bool isNumberInRange(const QJsonValue &value, double min, double max, bool whole)
{
	if (!value.isDouble())
		return false;
	const double v = value.toDouble();
	// NaN compares false with both bounds and would pass without the finite test.
	if (!std::isfinite(v) || v < min || v > max)
		return false;
	return !whole || std::floor(v) == v;
}

bool isIntegerInRange(const QJsonObject &object, const char *key, int min, int max)
{
	return isNumberInRange(object.value(QLatin1String(key)), min, max, true);
}

bool validateModuleParameters(int module, const QJsonObject &parameters)
{
	// An empty name marks a module number outside 0 to 3.
	if (moduleName(module).isEmpty())
		return false;
	if (!hasExactKeys(parameters, moduleKeys(module)))
		return false;
	if (!generalRule(parameters, referenceParameters(module)))
		return false;
	switch (module) {
	case 0:
		return basicValid(parameters);
	case 1:
		return hslValid(parameters);
	case 2:
		return curvesValid(parameters);
	case 3:
		return warperValid(parameters);
	default:
		return false;
	}
}
