/*
 * Maps the four grading modules to their names, settings keys and record fields, and turns one
 * module of a record into a preset object and back. Writing sends the whole record through the
 * settings writer and picks the module's keys. Reading checks the outer object, hands the
 * parameters to validateModuleParameters, lets the settings reader fill a scratch record and
 * copies this module's fields over the current ones. The key list, the copied fields and the
 * validation rules therefore have to change together.
 */
#include "grade/grade_module_preset.h"

#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "core/grade/grade08_settings.h"
#include "core/host/obs_holders.h"
#include "grade/grade_module_params_check.h"
#include "workspace/file_dialogs.h"

#include <QFileDialog>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

using r417::DataRef;

namespace {

// Compared exactly on reading, so changing this text makes files that carry the old one
// unreadable.
constexpr const char *kFormat = "obs-grade08-module";

// The list must hold no key twice: hasExactKeys compares its length with the object's member
// count, and a repeated key would make the two differ for a correct file.
QList<QString> buildKeys(int module)
{
	QList<QString> keys;
	auto add = [&keys](const char *key) {
		keys.append(QString::fromLatin1(key));
	};
	switch (module) {
	case 0:
		for (const char *key : {"grade08_exposure", "grade08_temperature", "grade08_tint", "grade08_contrast",
					"grade08_saturation"})
			add(key);
		break;
	case 1:
		add("grade08_hsl_enabled");
		add("grade08_hsl_custom");
		for (int i = 0; i < GRADE08_FIXED_BANDS; ++i) {
			keys.append(gradeKey("hue", i));
			keys.append(gradeKey("sat", i));
			keys.append(gradeKey("lum", i));
		}
		break;
	case 2:
		add("grade08_curves_enabled");
		add("grade08_soft_clip_link");
		for (int i = 0; i < GRADE08_TONE_CURVES; ++i)
			keys.append(gradeKey("curve_intensity", i));
		for (int i = 0; i < 3; ++i) {
			keys.append(gradeKey("soft_clip_low", i));
			keys.append(gradeKey("soft_clip_high", i));
			keys.append(gradeKey("soft_clip_low_soft", i));
			keys.append(gradeKey("soft_clip_high_soft", i));
		}
		for (int i = 0; i < GRADE08_TONE_CURVES; ++i) {
			// Index 2 gives grade08_curve2 for the points and grade08_curve2_bezier for the flag
			// that selects their shape.
			keys.append(gradeKey("curve", i));
			keys.append(gradeKey("curve", i) + QStringLiteral("_bezier"));
		}
		for (int i = 0; i < GRADE08_CROSS_CURVES; ++i) {
			keys.append(gradeKey("secondary", i));
			keys.append(gradeKey("secondary", i) + QStringLiteral("_bezier"));
		}
		break;
	case 3:
		for (const char *key :
		     {"grade08_mesh_enabled", "grade08_mesh_version", "grade08_mesh_hue", "grade08_mesh_sat",
		      "grade08_mesh_model", "grade08_mesh_space", "grade08_mesh_link", "grade08_mesh",
		      "grade08_cl_enabled", "grade08_cl_link", "grade08_cl_cols", "grade08_cl_rows", "grade08_cl_angle",
		      "grade08_cl_grid0", "grade08_cl_grid1"})
			add(key);
		break;
	default:
		break;
	}
	return keys;
}

// The record as the settings writer stores it, as a JSON object.
QJsonObject recordJson(const grade08_params &params)
{
	DataRef data(obs_data_create());
	grade08_params_write(data.get(), &params);
	// The text belongs to data, so it is parsed before data is released. A null text is read as an
	// empty object.
	const char *json = obs_data_get_json(data.get());
	return QJsonDocument::fromJson(QByteArray(json ? json : "{}")).object();
}

} // namespace

// The empty result also serves as the test for a valid module number in validateModuleParameters
// and readModulePreset.
QString moduleName(int module)
{
	static const char *const names[] = {"basic", "hsl", "curves", "warper"};
	return module >= 0 && module < 4 ? QString::fromLatin1(names[module]) : QString();
}

QString moduleTitle(int module)
{
	static const char *const titles[] = {"专业调色", "HSL", "曲线", "蜘蛛网"};
	// These titles hold Chinese text, so they need fromUtf8 where the plain names manage with
	// fromLatin1.
	return module >= 0 && module < 4 ? QString::fromUtf8(titles[module]) : QString();
}

QList<QString> moduleKeys(int module)
{
	static const QList<QString> lists[] = {buildKeys(0), buildKeys(1), buildKeys(2), buildKeys(3)};
	return module >= 0 && module < 4 ? lists[module] : QList<QString>();
}

QString gradeKey(const char *name, int index)
{
	return QStringLiteral("grade08_") + QString::fromLatin1(name) + QString::number(index);
}

bool hasExactKeys(const QJsonObject &object, const QList<QString> &keys)
{
	// The size test is what refuses extra keys; the search below finds missing ones.
	if (object.size() != keys.size())
		return false;
	return std::all_of(keys.begin(), keys.end(), [&object](const QString &key) { return object.contains(key); });
}

// Works field by field, so what belongs to the other modules stays as it was in dst. Arrays are
// copied at full length, including entries beyond a count such as hsl_custom_count.
void copyModuleParams(grade08_params *dst, const grade08_params &src, int module)
{
	if (!dst)
		return;
	grade08_params &d = *dst;
	switch (module) {
	case 0:
		d.exposure = src.exposure;
		d.temperature = src.temperature;
		d.tint = src.tint;
		d.contrast = src.contrast;
		d.saturation = src.saturation;
		break;
	case 1:
		d.hsl_enabled = src.hsl_enabled;
		std::copy(std::begin(src.hue), std::end(src.hue), std::begin(d.hue));
		std::copy(std::begin(src.sat), std::end(src.sat), std::begin(d.sat));
		std::copy(std::begin(src.lum), std::end(src.lum), std::begin(d.lum));
		d.hsl_custom_count = src.hsl_custom_count;
		std::copy(std::begin(src.hsl_custom_center), std::end(src.hsl_custom_center),
			  std::begin(d.hsl_custom_center));
		break;
	case 2:
		d.curves_enabled = src.curves_enabled;
		std::copy(std::begin(src.curve), std::end(src.curve), std::begin(d.curve));
		std::copy(std::begin(src.curve_intensity), std::end(src.curve_intensity),
			  std::begin(d.curve_intensity));
		std::copy(std::begin(src.soft_clip), std::end(src.soft_clip), std::begin(d.soft_clip));
		d.soft_clip_link = src.soft_clip_link;
		std::copy(std::begin(src.secondary), std::end(src.secondary), std::begin(d.secondary));
		break;
	case 3:
		d.mesh_enabled = src.mesh_enabled;
		d.mesh_hue = src.mesh_hue;
		d.mesh_sat = src.mesh_sat;
		d.mesh_model = src.mesh_model;
		d.mesh_space = src.mesh_space;
		d.mesh_link = src.mesh_link;
		std::copy(std::begin(src.mesh), std::end(src.mesh), std::begin(d.mesh));
		d.cl_enabled = src.cl_enabled;
		d.cl_link = src.cl_link;
		d.cl_cols = src.cl_cols;
		d.cl_rows = src.cl_rows;
		d.cl_angle = src.cl_angle;
		// Both grids are copied as one run of 2 * GRADE08_CL_NODES nodes, starting at the first
		// node of grid 0.
		std::copy(&src.cl_grid[0][0], &src.cl_grid[0][0] + 2 * GRADE08_CL_NODES, &d.cl_grid[0][0]);
		break;
	default:
		break;
	}
}

void resetModuleParams(grade08_params *params, int module)
{
	if (!params || module < 0 || module > 3)
		return;
	// A failed allocation leaves params unchanged.
	std::unique_ptr<grade08_params> fresh(new (std::nothrow) grade08_params);
	if (!fresh)
		return;
	grade08_params_reset(fresh.get());
	grade08_params &p = *params;
	switch (module) {
	case 0:
		copyModuleParams(params, *fresh, 0);
		break;
	case 1:
		// Zeroes the three arrays at full length and does not touch hsl_enabled, the custom count
		// or the centres.
		std::fill(std::begin(p.hue), std::end(p.hue), 0.f);
		std::fill(std::begin(p.sat), std::end(p.sat), 0.f);
		std::fill(std::begin(p.lum), std::end(p.lum), 0.f);
		break;
	case 2: {
		// copyModuleParams overwrites the switch too, so it is set aside and put back.
		const uint8_t enabled = p.curves_enabled;
		copyModuleParams(params, *fresh, 2);
		p.curves_enabled = enabled;
		break;
	}
	case 3: {
		// The model is saved before the mesh reset and put back before the node count and home
		// positions are asked for, so that those calls work on a record with the kept model.
		const int32_t model = p.mesh_model;
		grade08_mesh_reset(params);
		p.mesh_model = model;
		const int nodes = grade08_mesh_node_count(params);
		for (int i = 0; i < nodes; ++i)
			grade08_mesh_node_home(params, i, &p.mesh[i].x, &p.mesh[i].y);
		grade08_cl_reset(params);
		break;
	}
	default:
		break;
	}
}

QJsonObject writeModulePreset(int module, const grade08_params &params)
{
	const QJsonObject all = recordJson(params);
	QJsonObject parameters;
	// QJsonObject leaves out an undefined value on insertion. A key added to buildKeys must
	// therefore be stored by the settings writer too, or reading refuses the file for a missing
	// key.
	for (const QString &key : moduleKeys(module))
		parameters.insert(key, all.value(key));
	QJsonObject root;
	root.insert(QStringLiteral("format"), QString::fromLatin1(kFormat));
	root.insert(QStringLiteral("version"), 1);
	root.insert(QStringLiteral("module"), moduleName(module));
	root.insert(QStringLiteral("parameters"), parameters);
	return root;
}

bool readModulePreset(const QJsonObject &root, int module, const grade08_params &current, grade08_params *out,
		      QString *error)
{
	// Sets the message and returns false in one step. The checks that use it come before out is
	// written, so a refused file leaves out unchanged.
	auto fail = [error](const char *text) {
		if (error)
			*error = QString::fromUtf8(text);
		return false;
	};
	const QList<QString> rootKeys = {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("module"),
					 QStringLiteral("parameters")};
	const QJsonValue format = root.value(QStringLiteral("format"));
	// A fifth member, version 2 or a version given as a string is refused here.
	if (!hasExactKeys(root, rootKeys) || !format.isString() || format.toString() != QLatin1String(kFormat) ||
	    !isNumberInRange(root.value(QStringLiteral("version")), 1, 1, true))
		return fail("不支持的模块预设格式或版本。");
	const QString name = moduleName(module);
	const QJsonValue fileModule = root.value(QStringLiteral("module"));
	// Without the test for an empty name, a module number outside 0 to 3 would match a file whose
	// module text is empty.
	if (name.isEmpty() || !fileModule.isString() || fileModule.toString() != name)
		return fail("预设与当前模块不匹配。");
	const QJsonValue parameters = root.value(QStringLiteral("parameters"));
	if (!parameters.isObject() || !validateModuleParameters(module, parameters.toObject()))
		return fail("预设参数不完整、类型错误或数值超出范围。");
	const QByteArray json = QJsonDocument(parameters.toObject()).toJson(QJsonDocument::Compact);
	DataRef data(obs_data_create_from_json(json.constData()));
	std::unique_ptr<grade08_params> read(new (std::nothrow) grade08_params);
	if (!data || !read || !out)
		return fail("无法读取预设参数。");
	// The scratch record is filled from one module's keys, so its other fields carry nothing from
	// the file and are not copied.
	grade08_params_read(data.get(), read.get());
	*out = current;
	copyModuleParams(out, *read, module);
	if (error)
		error->clear();
	return true;
}

void presetDialogTitle(QFileDialog *dialog, int module, bool save, const QString &startDirectory)
{
	// Saving module 1 gives the title "HSL · 保存参数" and the file name "HSL参数.json".
	const QString title = moduleTitle(module);
	configureFileDialog(dialog, title + (save ? QStringLiteral(" · 保存参数") : QStringLiteral(" · 输入参数")),
			    save, startDirectory, QStringLiteral("调色模块参数 (*.json)"), QStringLiteral("json"),
			    title + QStringLiteral("参数.json"), moduleFiles);
}
