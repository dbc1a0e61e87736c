// The full preset: the grading of every grade object of a camera's scene with
// the identifiers that tie it to that scene, its file form (Chinese member
// names, indented JSON), the strict reader and the matching of a preset's
// objects onto the objects of the current scene.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// Files larger than this are refused on load.
constexpr qint64 kFullPresetMaxBytes = 16777216;
// One foreground, one overall grade and up to 256 backgrounds.
constexpr int kFullPresetMinObjects = 2;
constexpr int kFullPresetMaxObjects = 258;

struct FullPresetObject08 {
	QString role; // "前景", "背景" or "整体"
	QString key;  // identity of the object
	QString sourceId;
	QString name;
	QString materialPath;
	int64_t sceneItem = -1;
	int materialKind = 0;
	QJsonObject params; // the target snapshot, always with "grade08_mask"
};

struct FullPreset08 {
	QString sceneId;
	QString cameraId;
	QString groupId;
	std::vector<FullPresetObject08> objects;
};

// The objects' parameters before and after one load.
struct FullPresetStep08 {
	FullPreset08 before;
	FullPreset08 after;
};

// The role texts by role number (0 foreground, 1 background, 2 overall).
QString fullPresetRoleText(int role);

QJsonObject writeFullPreset(const FullPreset08 &preset);
// On success fills out and clears message; on failure sets message to the
// reason and leaves out as it was.
bool readFullPreset(const QJsonObject &root, FullPreset08 &out, QString &message);
// "grade08_enabled", the mask, every module key, and for the foreground
// "gain" and "saturation"; nothing else.
bool validateObjectParameters(const QJsonObject &params, bool foreground);
// The "grade08_mask" object alone.
bool validateMaskAndCurvePoints(const QJsonObject &mask);
// mapping[i] = index in current of preset object i; false with the reason.
bool matchFullPresetObjects(const FullPreset08 &preset, const FullPreset08 &current, std::vector<size_t> &mapping,
			    QString &message);
