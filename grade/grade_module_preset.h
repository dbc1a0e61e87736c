// The grading modules' names, settings keys and fields, and the module preset
// file: one module's settings keys as the filter's settings hold them, read
// strictly (grade_module_params_check.h) and written as indented JSON.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QFileDialog;

// Files larger than this are refused on import.
constexpr qint64 kModulePresetMaxBytes = 1048576;
// The status when a module or full preset could not be written (the reason goes to the log).
constexpr const char *kPresetNotWritten = "保存失败：无法写入文件，原文件未改变。请检查保存位置的可用空间和写入权限。";

// Module actions, as the page buttons and the tools' callback number them.
enum GradeModuleAction08 : int {
	kModuleActionReset = 0,
	kModuleActionSave = 1,
	kModuleActionImport = 2,
};

// "basic", "hsl", "curves", "warper"; empty for other numbers.
QString moduleName(int module);
// "专业调色", "HSL", "曲线", "蜘蛛网"; empty for other numbers.
QString moduleTitle(int module);
// The module's settings keys in file order; empty for other numbers.
QList<QString> moduleKeys(int module);
// "grade08_" + name + index.
QString gradeKey(const char *name, int index);
// The object has as many keys as the list and every key of it.
bool hasExactKeys(const QJsonObject &object, const QList<QString> &keys);

// Copies the module's fields of the record; other numbers copy nothing.
void copyModuleParams(grade08_params *dst, const grade08_params &src, int module);
// One module back to its defaults: HSL keeps its switch and sampled band
// centres, curves keep their switch, the web keeps its model.
void resetModuleParams(grade08_params *params, int module);

// The whole file object of one module of the record.
QJsonObject writeModulePreset(int module, const grade08_params &params);
// Checks the file object strictly; on success out = current with the module's
// fields from the file and error cleared. error may be null.
bool readModulePreset(const QJsonObject &root, int module, const grade08_params &current, grade08_params *out,
		      QString *error);
// Sets a file dialog up for saving or importing one module's preset.
void presetDialogTitle(QFileDialog *dialog, int module, bool save, const QString &startDirectory);
