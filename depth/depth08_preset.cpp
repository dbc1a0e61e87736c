/*
 * Wraps a lens in a root object with a format name and a version, and takes it out again only
 * after both match and the lens passes validation.
 */
#include "depth/depth08_preset.h"

#include "depth/depth08_lens.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

QByteArray depth08_preset_document(const QJsonObject &lens)
{
	QJsonObject root;
	root.insert(QStringLiteral("format"), QStringLiteral("orv-depth08"));
	root.insert(QStringLiteral("version"), 1);
	root.insert(QStringLiteral("lens"), lens);
	return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool depth08_preset_read(const QByteArray &bytes, QJsonObject &lens, QString *error)
{
	// Checked before parsing, so an oversized input costs no parse.
	if (bytes.size() > kDepth08PresetMaxBytes)
		return false;
	QJsonParseError parseError{};
	const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
	if (parseError.error != QJsonParseError::NoError || !doc.isObject())
		return false;
	const QJsonObject root = doc.object();
	const QJsonValue version = root.value(QStringLiteral("version"));
	// The version must be a JSON number: 1 and 1.0 pass, the string "1" does not. A missing key
	// reads as undefined and fails the same tests.
	if (root.value(QStringLiteral("format")) != QJsonValue(QStringLiteral("orv-depth08")) || !version.isDouble() ||
	    version.toDouble() != 1 || !root.value(QStringLiteral("lens")).isObject())
		return false;
	QJsonObject candidate = root.value(QStringLiteral("lens")).toObject();
	QString message;
	if (!depth08_lens_validate(candidate, &message)) {
		if (error)
			*error = message;
		return false;
	}
	lens = candidate;
	return true;
}
