// The strict check of one grading module's parameter object: exactly the
// module's keys, each of the type the settings writer gives it, in range, and
// the structural rules of curves, the web and the chroma/luma grids.
#pragma once

#include <QJsonObject>
#include <QJsonValue>

// A finite JSON number in [min, max], whole when asked.
bool isNumberInRange(const QJsonValue &value, double min, double max, bool whole);
// The key's value is a finite whole JSON number in [min, max].
bool isIntegerInRange(const QJsonObject &object, const char *key, int min, int max);
// Accepts or refuses the whole object; changes nothing.
bool validateModuleParameters(int module, const QJsonObject &parameters);
