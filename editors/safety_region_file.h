// The safety-regions file "orv-safety-regions": the document written from a
// matting filter's region settings (version 2), its strict check (versions 1
// and 2: exact member sets at every level, whole and finite numbers in
// range, UTF-16 length limits, unique slots, pen paths of 3..512 nodes), the
// export through an atomic save, and the import's bounded read, checks and
// settings edit.
#pragma once

#include <obs.h>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>

constexpr const char *kSafetyRegionsSchema = "orv-safety-regions";
constexpr qint64 kSafetyRegionsFileLimit = 4194304;

// ---- Checks ----------------------------------------------------------------------
bool requireExactFields(const QJsonObject &object, const QStringList &keys);
// A finite whole JSON number in [min, max].
bool requireIntegerInRange(const QJsonValue &value, double min, double max);
// A finite JSON number in [min, max].
bool requireFiniteInRange(const QJsonValue &value, double min, double max);
// Exactly x, y, in_x, in_y, out_x, out_y, each in [0, 1].
bool validatePathPoint(const QJsonValue &node);
// One region object of a file of this version; adds its id to ids.
bool validateRegion(const QJsonObject &region, std::set<int> &ids, int index, int version);
// Every rule of the file.
bool validateSafetyRegions(const QJsonObject &document);

// ---- Export ----------------------------------------------------------------------
// The document of the filter's region settings (with defaults). The frame size
// stands in for the reference size when no region is written; uuid and name
// are the matting filter's.
QJsonObject writeSafetyRegions(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight, const QString &uuid,
			       const QString &name);
struct SafetyRegionsExport {
	bool written = false;
	QString message; // the status line
	QString reason;  // for the log when the write failed
};
// Checks the document, then writes it indented through an atomic save: a
// refused or failed export leaves an existing file as it was.
SafetyRegionsExport exportSafetyRegions(const QString &path, const QJsonObject &document);

// ---- Import ----------------------------------------------------------------------
// At most kSafetyRegionsFileLimit + 1 bytes of a regular file; false when it
// cannot be read as one.
bool readSafetyRegionsFile(const QString &path, QByteArray *bytes);
struct SafetyRegionsImport {
	bool ok = false;
	QString message; // the refusal, or the success text of the import
	QJsonObject document;
	bool resized = false;     // drawn on another size of the same aspect
	bool otherSource = false; // written by another matting filter
};
// The checks of an import, in order: size, JSON object, the file's rules, the
// aspect against the frame. readOk false: the file could not be read.
SafetyRegionsImport checkSafetyRegionsImport(bool readOk, const QByteArray &bytes, uint32_t frameWidth,
					     uint32_t frameHeight, const QString &ownUuid);
// The import's edit of a checked document: every slot reset, the file's
// regions in their slots, keep-original, the switches, the frame size as the
// reference size.
void applySafetyRegions(obs_data_t *settings, const QJsonObject &document, uint32_t frameWidth, uint32_t frameHeight);
