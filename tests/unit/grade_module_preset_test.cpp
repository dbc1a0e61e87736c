/*
 * Checks module presets from three sides: the JSON written by writeModulePreset, the rules of
 * validateModuleParameters, and the way readModulePreset and resetModuleParams change a record.
 * Most cases start from freshly written JSON, make one edit and compare the verdict, so the
 * writer's output is the accepted baseline. The record tests compare raw bytes with memcmp, which
 * also shows changes outside the module concerned. Modules are numbered 0 to 3 throughout.
 */
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/engine/grade08_params.h"
#include "grade/grade_module_params_check.h"
#include "grade/grade_module_preset.h"
#include "tests/support/grade08_sample_grades.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

QJsonObject parameters(int module, const grade08_params &p)
{
	return writeModulePreset(module, p).value(QStringLiteral("parameters")).toObject();
}

QJsonObject resetParameters(int module)
{
	return parameters(module, *grade08_samples::resetGrade());
}

QJsonObject point(double x, double y)
{
	return QJsonObject{{"x", x}, {"y", y}};
}

// Both handles sit at the height of their point, so the cases built with this vary only the
// horizontal order of handles and points.
QJsonObject handlePoint(double x, double y, double inX, double outX)
{
	return QJsonObject{{"x", x}, {"y", y}, {"in_x", inX}, {"in_y", y}, {"out_x", outX}, {"out_y", y}};
}

QJsonArray repeat(const QJsonValue &element, int n)
{
	QJsonArray array;
	for (int i = 0; i < n; ++i)
		array.append(element);
	return array;
}

// A web of hue x sat nodes like the first node of the written web.
void setWeb(QJsonObject &p, int hue, int sat, int model, int version)
{
	// The sample node is taken before the array is replaced, and the array must not be empty.
	// Because hue * sat copies are stored, the array length agrees with the counts: 8 by 4 gives
	// 32 nodes, so that case is not refused for a wrong length.
	const QJsonValue node = p.value("grade08_mesh").toArray().first();
	p["grade08_mesh_hue"] = hue;
	p["grade08_mesh_sat"] = sat;
	p["grade08_mesh_model"] = model;
	p["grade08_mesh_version"] = version;
	p["grade08_mesh"] = repeat(node, hue * sat);
}

void setNode(QJsonObject &p, const char *key, double value)
{
	// The Qt JSON containers are values: the array and the object here are copies, so each has to
	// be stored back in its parent or the edit is lost.
	QJsonArray nodes = p.value("grade08_mesh").toArray();
	QJsonObject first = nodes.first().toObject();
	first[QLatin1String(key)] = value;
	nodes[0] = first;
	p["grade08_mesh"] = nodes;
}

// One edit to the parameters of a reset grade, with the verdict the check has to give afterwards.
struct ParamCase {
	const char *name;
	int module;
	std::function<void(QJsonObject &)> edit;
	bool accepted;
};

} // namespace

// What the writer produces is what the check accepts, for the reset record, a
// grade with every module active and random grades; the key lists match the
// writer's keys.
TEST(ModulePreset, WrittenParametersPassTheCheck)
{
	// The expected number of keys for modules 0 to 3, in that order. Adding or removing a
	// parameter means changing its module's count here.
	const int counts[] = {5, 26, 38, 15};
	// The fixed seed gives the same twenty random grades on each run, so a failing grade number
	// can be reproduced.
	std::mt19937 rng(7);
	std::vector<std::unique_ptr<grade08_params>> grades;
	grades.push_back(grade08_samples::resetGrade());
	grades.push_back(grade08_samples::heavyGrade());
	for (int i = 0; i < 20; ++i)
		grades.push_back(grade08_samples::randomGrade(rng));
	for (int module = 0; module < 4; ++module) {
		EXPECT_EQ(moduleKeys(module).size(), counts[module]) << module;
		for (size_t g = 0; g < grades.size(); ++g) {
			const QJsonObject root = writeModulePreset(module, *grades[g]);
			EXPECT_EQ(root.value("module").toString(), moduleName(module));
			EXPECT_TRUE(validateModuleParameters(module, root.value("parameters").toObject()))
				<< "module " << module << " grade " << g << "\n"
				<< QJsonDocument(root).toJson().toStdString();
		}
	}
	// Module numbers on both sides of the valid range give an empty name or key list, and an empty
	// object does not pass for a module that does not exist.
	EXPECT_TRUE(moduleName(4).isEmpty());
	EXPECT_TRUE(moduleKeys(-1).isEmpty());
	EXPECT_FALSE(validateModuleParameters(4, QJsonObject()));
}

TEST(ModulePreset, ParameterRules)
{
	// Many cases come in pairs around a limit, such as exposure 5 and 5.01. For webs, models 0 and
	// 1 are accepted with version 2 and model 2 with version 3; swapping the version is refused
	// even when the node count fits. A 6 by 6 web is refused for model 0, while 12 by 4 passes for
	// all three models.
	const ParamCase cases[] = {
		{"one key missing", 0, [](QJsonObject &p) { p.remove("grade08_tint"); }, false},
		{"one extra key", 0, [](QJsonObject &p) { p["grade08_gamma"] = 0; }, false},
		{"number as a string", 0, [](QJsonObject &p) { p["grade08_exposure"] = "5"; }, false},
		{"bool as 1", 1, [](QJsonObject &p) { p["grade08_hsl_enabled"] = 1; }, false},
		{"exposure 5", 0, [](QJsonObject &p) { p["grade08_exposure"] = 5; }, true},
		{"exposure 5.01", 0, [](QJsonObject &p) { p["grade08_exposure"] = 5.01; }, false},
		{"tint -100", 0, [](QJsonObject &p) { p["grade08_tint"] = -100; }, true},
		{"cl_angle 3600", 3, [](QJsonObject &p) { p["grade08_cl_angle"] = 3600; }, true},
		{"cl_angle 3600.5", 3, [](QJsonObject &p) { p["grade08_cl_angle"] = 3600.5; }, false},
		{"web 12x4 model 0", 3, [](QJsonObject &p) { setWeb(p, 12, 4, 0, 2); }, true},
		{"web 12x4 model 1", 3, [](QJsonObject &p) { setWeb(p, 12, 4, 1, 2); }, true},
		{"web 12x4 model 2", 3, [](QJsonObject &p) { setWeb(p, 12, 4, 2, 3); }, true},
		{"web 8x4", 3, [](QJsonObject &p) { setWeb(p, 8, 4, 1, 2); }, false},
		{"web 6x6 model 0", 3, [](QJsonObject &p) { setWeb(p, 6, 6, 0, 2); }, false},
		{"version 3 with model 1", 3, [](QJsonObject &p) { setWeb(p, 6, 6, 1, 3); }, false},
		{"version 2 with model 2", 3, [](QJsonObject &p) { setWeb(p, 6, 6, 2, 2); }, false},
		{"web 24x24", 3, [](QJsonObject &p) { setWeb(p, 24, 24, 2, 3); }, true},
		{"web count not in the set", 3, [](QJsonObject &p) { setWeb(p, 10, 6, 2, 3); }, false},
		{"web one node short", 3,
		 [](QJsonObject &p) {
			 // The hue and sat counts stay as written, so the array no longer holds one node for
			 // each pair.
			 QJsonArray nodes = p["grade08_mesh"].toArray();
			 nodes.removeLast();
			 p["grade08_mesh"] = nodes;
		 },
		 false},
		{"grid 4 columns", 3,
		 [](QJsonObject &p) {
			 // Both grids are refilled along with the column count: 24 nodes are 4 columns of 6.
			 // Changing the columns alone would leave arrays of the old length.
			 const QJsonValue node = p["grade08_cl_grid0"].toArray().first();
			 p["grade08_cl_cols"] = 4;
			 p["grade08_cl_grid0"] = repeat(node, 24);
			 p["grade08_cl_grid1"] = repeat(node, 24);
		 },
		 true},
		{"grid columns 4.5", 3, [](QJsonObject &p) { p["grade08_cl_cols"] = 4.5; }, false},
		{"radius 0.15", 3, [](QJsonObject &p) { setNode(p, "radius", 0.15); }, true},
		{"radius 0.1", 3, [](QJsonObject &p) { setNode(p, "radius", 0.1); }, false},
		{"luma 4", 3, [](QJsonObject &p) { setNode(p, "luma", 4); }, true},
		{"luma 4.5", 3, [](QJsonObject &p) { setNode(p, "luma", 4.5); }, false},
		{"web node x -1", 3, [](QJsonObject &p) { setNode(p, "x", -1); }, true},
		{"web node with an extra member", 3, [](QJsonObject &p) { setNode(p, "weight", 1); }, false},
		{"custom bands none", 1, [](QJsonObject &p) { p["grade08_hsl_custom"] = QJsonArray(); }, true},
		{"custom bands nine", 1,
		 [](QJsonObject &p) {
			 p["grade08_hsl_custom"] =
				 repeat(QJsonObject{{"center", 0.5}, {"hue", 0}, {"sat", 0}, {"lum", 0}}, 9);
		 },
		 false},
		{"custom band centre 1", 1,
		 [](QJsonObject &p) {
			 // The centre range excludes its upper end: 1 is refused here and 0.999 is accepted in
			 // the next case.
			 p["grade08_hsl_custom"] =
				 QJsonArray{QJsonObject{{"center", 1}, {"hue", 0}, {"sat", 0}, {"lum", 0}}};
		 },
		 false},
		{"custom band centre 0.999", 1,
		 [](QJsonObject &p) {
			 // Hue 60, sat -100 and lum 100 are accepted here together with the highest centre
			 // tried.
			 p["grade08_hsl_custom"] =
				 QJsonArray{QJsonObject{{"center", 0.999}, {"hue", 60}, {"sat", -100}, {"lum", 100}}};
		 },
		 true},
		{"band hue 61", 1, [](QJsonObject &p) { p["grade08_hue3"] = 61; }, false},
		{"soft clip low above high", 2,
		 [](QJsonObject &p) {
			 // Low may equal high, as the next case shows, but may not exceed it.
			 p["grade08_soft_clip_low0"] = 0.6;
			 p["grade08_soft_clip_high0"] = 0.5;
		 },
		 false},
		{"soft clip low equals high", 2,
		 [](QJsonObject &p) {
			 p["grade08_soft_clip_low0"] = 0.5;
			 p["grade08_soft_clip_high0"] = 0.5;
		 },
		 true},
		{"tone curve with one point", 2, [](QJsonObject &p) { p["grade08_curve0"] = QJsonArray{point(0, 0)}; },
		 false},
		{"periodic curve with one point", 2,
		 [](QJsonObject &p) { p["grade08_secondary0"] = QJsonArray{point(0.5, 0.5)}; }, true},
		{"periodic curve with none", 2, [](QJsonObject &p) { p["grade08_secondary0"] = QJsonArray(); }, true},
		{"thirteen points", 2,
		 [](QJsonObject &p) {
			 // The points are 1/12, about 0.083, apart and in order, well over the least gap, so
			 // the number of points is what gets refused.
			 QJsonArray points;
			 for (int i = 0; i < 13; ++i)
				 points.append(point(i / 12.0, 0.5));
			 p["grade08_curve1"] = points;
		 },
		 false},
		{"points 0.004 apart", 2,
		 [](QJsonObject &p) {
			 // The x values 0.2 and 0.204 are too close although they are in order; 0.2 and 0.21
			 // pass in the next case.
			 p["grade08_curve0"] = QJsonArray{point(0, 0), point(0.2, 0.2), point(0.204, 0.3), point(1, 1)};
		 },
		 false},
		{"points 0.01 apart", 2,
		 [](QJsonObject &p) {
			 p["grade08_curve0"] = QJsonArray{point(0, 0), point(0.2, 0.2), point(0.21, 0.3), point(1, 1)};
		 },
		 true},
		{"points at the curve setters' least gap", 2,
		 [](QJsonObject &p) {
			 // The gap between the middle points is about 0.004999995, a hair under 0.005. The
			 // check has to tolerate such float rounding, or a curve at the setters' least gap
			 // could be written but not read back.
			 p["grade08_curve3"] = QJsonArray{point(0, 0), point(0.5789257287979126, 0.5),
							  point(0.583925724029541, 0.6), point(1, 1)};
		 },
		 true},
		{"points out of order", 2,
		 [](QJsonObject &p) {
			 p["grade08_curve2"] = QJsonArray{point(0.5, 0), point(0.2, 1)};
		 },
		 false},
		{"explicit wrap with unequal ends", 2,
		 [](QJsonObject &p) {
			 // On a periodic curve x 0 and x 1 are the same place, so points at both ends must
			 // have the same y. Here 0.3 meets 0.4; the next case uses 0.3 twice and passes.
			 p["grade08_secondary1"] = QJsonArray{point(0, 0.3), point(1, 0.4)};
		 },
		 false},
		{"explicit wrap with equal ends", 2,
		 [](QJsonObject &p) {
			 p["grade08_secondary1"] = QJsonArray{point(0, 0.3), point(1, 0.3)};
		 },
		 true},
		{"seam gap 0.003", 2,
		 [](QJsonObject &p) {
			 // The two points are 0.997 apart inside the range, but around the seam the distance
			 // is 0.001 + 1 - 0.998 = 0.003, which is too small. The gap rule therefore also
			 // covers the last and first points.
			 p["grade08_secondary2"] = QJsonArray{point(0.001, 0.5), point(0.998, 0.5)};
		 },
		 false},
		{"point at 1 without wrap", 2,
		 [](QJsonObject &p) {
			 // A point at x 1 is accepted only as the partner of one at x 0, as in the wrap cases
			 // above.
			 p["grade08_secondary2"] = QJsonArray{point(0.5, 0.5), point(1, 0.5)};
		 },
		 false},
		{"point without y", 2,
		 [](QJsonObject &p) {
			 // A missing coordinate has to be refused, since Qt would otherwise turn the absent
			 // value into 0.
			 p["grade08_curve0"] = QJsonArray{point(0, 0), QJsonObject{{"x", 1}}};
		 },
		 false},
		{"handles on a plain curve", 2,
		 [](QJsonObject &p) {
			 // These are the same two points that pass in the next case, where the bezier flag is
			 // set. Without the flag, a point may not carry handle members.
			 p["grade08_curve0"] = QJsonArray{handlePoint(0, 0, 0, 0.3), handlePoint(1, 1, 0.7, 1)};
		 },
		 false},
		{"bezier handles in order", 2,
		 [](QJsonObject &p) {
			 p["grade08_curve0_bezier"] = true;
			 p["grade08_curve0"] = QJsonArray{handlePoint(0, 0, 0, 0.3), handlePoint(1, 1, 0.7, 1)};
		 },
		 true},
		{"bezier handle left of its start", 2,
		 [](QJsonObject &p) {
			 // The middle point lies at x 0.5 but its outgoing handle is at 0.45. The other
			 // handles are in order, so this one causes the refusal.
			 p["grade08_curve0_bezier"] = true;
			 p["grade08_curve0"] = QJsonArray{handlePoint(0, 0, 0, 0.3), handlePoint(0.5, 0.5, 0.4, 0.45),
							  handlePoint(1, 1, 0.9, 1)};
		 },
		 false},
		{"bezier handles crossing", 2,
		 [](QJsonObject &p) {
			 // The outgoing handle at 0.8 lies beyond the incoming handle at 0.2 of the next
			 // point, although both stay between the two points.
			 p["grade08_curve0_bezier"] = true;
			 p["grade08_curve0"] = QJsonArray{handlePoint(0, 0, 0, 0.8), handlePoint(1, 1, 0.2, 1)};
		 },
		 false},
		{"periodic bezier across the seam", 2,
		 [](QJsonObject &p) {
			 // The closing segment runs from 0.9 over the seam to 0.1. Adding 1 to the far side
			 // gives 0.9, 0.95, 1.05, 1.1, which is in order.
			 p["grade08_secondary0_bezier"] = true;
			 p["grade08_secondary0"] =
				 QJsonArray{handlePoint(0.1, 0.5, 0.05, 0.3), handlePoint(0.9, 0.5, 0.7, 0.95)};
		 },
		 true},
		{"periodic bezier closing handle past the next point", 2,
		 [](QJsonObject &p) {
			 // The first point's incoming handle at 0.15 becomes 1.15 on the closing segment, past
			 // the point itself at 1.1.
			 p["grade08_secondary0_bezier"] = true;
			 p["grade08_secondary0"] =
				 QJsonArray{handlePoint(0.1, 0.5, 0.15, 0.3), handlePoint(0.9, 0.5, 0.7, 0.95)};
		 },
		 false},
		{"intensity 1.5", 2, [](QJsonObject &p) { p["grade08_curve_intensity2"] = 1.5; }, false},
	};
	for (const ParamCase &c : cases) {
		// Each case gets new parameters, so one edit cannot influence the next.
		QJsonObject p = resetParameters(c.module);
		c.edit(p);
		EXPECT_EQ(validateModuleParameters(c.module, p), c.accepted) << c.name;
	}
}

TEST(ModulePreset, FileFormatMessages)
{
	// The exact texts for three kinds of refusal: unsupported format or version, a preset for
	// another module, and incomplete, mistyped or out-of-range parameters. Rewording one in the
	// reader means changing it here too.
	const QString format = QStringLiteral("不支持的模块预设格式或版本。");
	const QString mismatch = QStringLiteral("预设与当前模块不匹配。");
	const QString invalid = QStringLiteral("预设参数不完整、类型错误或数值超出范围。");
	struct Case {
		const char *name;
		int module;
		std::function<void(QJsonObject &)> edit;
		QString message; // empty: accepted
	};
	const Case cases[] = {
		{"as written", 1, [](QJsonObject &) {}, QString()},
		{"version 2", 1, [](QJsonObject &r) { r["version"] = 2; }, format},
		{"version as a string", 1, [](QJsonObject &r) { r["version"] = "1"; }, format},
		{"version 1.5", 1, [](QJsonObject &r) { r["version"] = 1.5; }, format},
		{"other format", 1, [](QJsonObject &r) { r["format"] = "obs-grade08-full"; }, format},
		{"a fifth key before a wrong module", 1,
		 [](QJsonObject &r) {
			 // The file has two faults at once. Expecting the format message fixes the order of
			 // the checks: the set of top-level keys is judged before the module name.
			 r["comment"] = "x";
			 r["module"] = "basic";
		 },
		 format},
		{"basic file on the HSL module", 1, [](QJsonObject &r) { r["module"] = "basic"; }, mismatch},
		{"module not a string", 1, [](QJsonObject &r) { r["module"] = 1; }, mismatch},
		{"parameters not an object", 1, [](QJsonObject &r) { r["parameters"] = QJsonArray(); }, invalid},
		{"one bad parameter", 1,
		 [](QJsonObject &r) {
			 // The nested object is a copy, so it is stored back after the edit.
			 QJsonObject p = r["parameters"].toObject();
			 p["grade08_lum2"] = 101;
			 r["parameters"] = p;
		 },
		 invalid},
	};
	// The files carry a reset grade while the current record is a heavy one, so values taken from
	// a refused file would show up in the comparison.
	const auto current = grade08_samples::heavyGrade();
	for (const Case &c : cases) {
		QJsonObject root = writeModulePreset(c.module, *grade08_samples::resetGrade());
		c.edit(root);
		auto out = std::make_unique<grade08_params>(*current);
		// Starts with text so that an accepted file must actively clear the message.
		QString error = QStringLiteral("stale");
		const bool ok = readModulePreset(root, c.module, *current, out.get(), &error);
		EXPECT_EQ(ok, c.message.isEmpty()) << c.name;
		EXPECT_EQ(error, c.message) << c.name;
		if (!ok) {
			EXPECT_EQ(std::memcmp(out.get(), current.get(), sizeof(grade08_params)), 0)
				<< c.name << ": a refused file changed the record";
		}
	}

	// The number 1.0 as written in a file is version 1.
	QByteArray text = QJsonDocument(writeModulePreset(0, *current)).toJson(QJsonDocument::Compact);
	// The change is made in the text because a version set through QJsonObject would not show how
	// 1.0 is parsed. The assert below makes sure the replacement found something.
	text.replace("\"version\":1", "\"version\":1.0");
	ASSERT_TRUE(text.contains("1.0"));
	auto out = std::make_unique<grade08_params>();
	// Passing no error string is allowed.
	EXPECT_TRUE(readModulePreset(QJsonDocument::fromJson(text).object(), 0, *current, out.get(), nullptr));
}

// A file carries one module: reading it onto another record replaces exactly
// that module's fields.
TEST(ModulePreset, ReadReplacesOnlyItsModule)
{
	const auto heavy = grade08_samples::heavyGrade();
	const auto base = grade08_samples::resetGrade();
	for (int module = 0; module < 4; ++module) {
		const QJsonObject root = writeModulePreset(module, *heavy);
		// The output starts blank, so the fields outside the module have to be filled from the
		// base record by the read itself.
		auto out = std::make_unique<grade08_params>();
		QString error;
		ASSERT_TRUE(readModulePreset(root, module, *base, out.get(), &error)) << module;
		EXPECT_TRUE(error.isEmpty());
		// The expected record is built without JSON: the base plus the module's fields copied from
		// the heavy grade. Equal bytes show that nothing was lost in the file and nothing else was
		// touched.
		auto expected = std::make_unique<grade08_params>(*base);
		copyModuleParams(expected.get(), *heavy, module);
		EXPECT_EQ(std::memcmp(out.get(), expected.get(), sizeof(grade08_params)), 0) << "module " << module;
		// Written again, the file is the same.
		EXPECT_EQ(writeModulePreset(module, *out), root) << module;
	}
}

TEST(ModulePreset, ResetOfOneModule)
{
	const auto fresh = grade08_samples::resetGrade();
	auto p = grade08_samples::heavyGrade();
	// With no custom bands, the check below that they keep their count would prove little.
	ASSERT_GT(p->hsl_custom_count, 0);
	const auto before = std::make_unique<grade08_params>(*p);

	resetModuleParams(p.get(), 1);
	// Resetting module 1 keeps the number and the centres of the custom bands; only the
	// adjustments go back to zero.
	EXPECT_EQ(p->hsl_custom_count, before->hsl_custom_count);
	EXPECT_EQ(std::memcmp(p->hsl_custom_center, before->hsl_custom_center, sizeof(p->hsl_custom_center)), 0);
	for (int b = 0; b < GRADE08_BANDS; ++b)
		EXPECT_TRUE(p->hue[b] == 0.f && p->sat[b] == 0.f && p->lum[b] == 0.f) << b;
	EXPECT_EQ(p->exposure, before->exposure) << "another module changed";

	// Switched off first to show that the reset of module 2 leaves this switch alone while its
	// curves return to the fresh state.
	p->curves_enabled = 0;
	resetModuleParams(p.get(), 2);
	EXPECT_EQ(p->curves_enabled, 0);
	EXPECT_EQ(std::memcmp(p->curve, fresh->curve, sizeof(p->curve)), 0);
	EXPECT_EQ(std::memcmp(p->secondary, fresh->secondary, sizeof(p->secondary)), 0);

	resetModuleParams(p.get(), 0);
	EXPECT_TRUE(p->exposure == 0.f && p->temperature == 0.f && p->saturation == 0.f);

	// The web keeps its model and counts; every node goes home for that model.
	p->mesh_model = 1;
	resetModuleParams(p.get(), 3);
	EXPECT_EQ(p->mesh_model, 1);
	EXPECT_EQ(p->mesh_hue, before->mesh_hue);
	for (int i = 0; i < grade08_mesh_node_count(p.get()); ++i) {
		// Home positions are computed from the record after the reset, with model 1 set by hand,
		// so nodes placed for the earlier model would fail unless the positions agree.
		float x = 0, y = 0;
		grade08_mesh_node_home(p.get(), i, &x, &y);
		EXPECT_TRUE(p->mesh[i].x == x && p->mesh[i].y == y) << i;
	}
	// The reference grids come from the record as it was before the resets, cleared by the grid
	// reset alone; the module reset must give the same grids.
	auto grids = std::make_unique<grade08_params>(*before);
	grade08_cl_reset(grids.get());
	EXPECT_EQ(std::memcmp(p->cl_grid, grids->cl_grid, sizeof(p->cl_grid)), 0);
	// A reset web with a changed model must still be something the writer can save and the check
	// accepts.
	EXPECT_TRUE(validateModuleParameters(3, parameters(3, *p)));
}
