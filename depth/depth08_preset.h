// Lens preset files: {"format": "orv-depth08", "version": 1, "lens": {...}},
// at most 65536 bytes. No widgets: the panel and the fuzz target share these.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

constexpr qint64 kDepth08PresetMaxBytes = 65536;

// The file text of a lens, indented.
QByteArray depth08_preset_document(const QJsonObject &lens);
// True when bytes are an acceptable preset; lens then holds its lens with the
// missing keys completed. On refusal lens is untouched and error (when not
// null) holds the lens validation's message, or stays empty when the file
// failed before its lens was checked. Bytes over the limit are refused too.
bool depth08_preset_read(const QByteArray &bytes, QJsonObject &lens, QString *error);
