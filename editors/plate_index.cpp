/*
 * Turns a list of plate entries into compact JSON and back, and supplies the path keys, ids and
 * names that the entries use. Reading is all or nothing: parse checks the version, the list and
 * then each entry, and one bad entry discards the entries read before it. Writing runs no checks,
 * so a list that breaks a rule is stored as it is and refused as a whole when it is next parsed.
 */
#include "editors/plate_index.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plateindex {

namespace {

// A whole JSON number within the int32 range, else the fallback.
int readInt(const QJsonValue &value, int fallback)
{
	if (!value.isDouble())
		return fallback;
	const double d = value.toDouble();
	// The range is tested before the cast because converting an out-of-range double to int is
	// undefined. Both 2.5 and 3e9 give the fallback.
	if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int32_t>::min()) ||
	    d > double(std::numeric_limits<int32_t>::max()))
		return fallback;
	return int(d);
}

QString readString(const QJsonObject &object, const char *key)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isString() ? value.toString() : QString();
}

} // namespace

QString normalisePath(const QString &path)
{
	// QFileInfo leaves the absolute path of an empty name undefined, so that case is answered
	// here. parse needs the empty result to refuse an entry without a path.
	if (path.isEmpty())
		return QString();
	return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString pathKey(const QString &path, bool ignoreCase)
{
	return ignoreCase ? path.toCaseFolded() : path;
}

bool samePath(const QString &a, const QString &b, bool ignoreCase)
{
	return pathKey(a, ignoreCase) == pathKey(b, ignoreCase);
}

bool validName(const QString &name)
{
	return !name.trimmed().isEmpty() && name.size() <= kMaxNameLength && !name.contains(QLatin1Char('\n')) &&
	       !name.contains(QLatin1Char('\r'));
}

Document parse(const QByteArray &bytes)
{
	Document doc;
	if (bytes.isEmpty())
		return doc;
	Document invalid;
	invalid.valid = false;
	QJsonParseError error{};
	const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
	if (error.error != QJsonParseError::NoError || !json.isObject())
		return invalid;
	const QJsonObject root = json.object();
	if (readInt(root.value(QLatin1String("version")), 0) != 1)
		return invalid;
	const QJsonValue list = root.value(QLatin1String("entries"));
	if (!list.isArray() || list.toArray().size() > kMaxEntries)
		return invalid;
	// A bad counter is repaired, not refused: 0, 2.5 or a missing value all become 1.
	doc.next = std::clamp(readInt(root.value(QLatin1String("next")), 1), 1, kMaxNext);
	QSet<QString> ids, paths;
	for (const QJsonValue &item : list.toArray()) {
		// An item that is not an object becomes an empty one here, and its empty id then fails the
		// check below.
		const QJsonObject object = item.toObject();
		Entry entry;
		entry.id = readString(object, "id");
		entry.name = readString(object, "name");
		entry.created = readString(object, "created");
		entry.path = normalisePath(readString(object, "path"));
		entry.size = QSize(readInt(object.value(QLatin1String("width")), 0),
				   readInt(object.value(QLatin1String("height")), 0));
		// Duplicates are found by path key, so where case is ignored two paths differing only in
		// letter case refuse the document. The sides are not checked: a missing width stays 0.
		if (entry.id.isEmpty() || !validName(entry.name) || entry.path.isEmpty() || ids.contains(entry.id) ||
		    paths.contains(pathKey(entry.path)))
			return invalid;
		ids.insert(entry.id);
		paths.insert(pathKey(entry.path));
		doc.entries.push_back(entry);
	}
	return doc;
}

QByteArray serialise(const QList<Entry> &entries, int next)
{
	// The thumbnail, its error and its queued flag are not written, so a parsed entry starts
	// without them.
	QJsonArray list;
	for (const Entry &entry : entries) {
		QJsonObject object;
		object.insert(QStringLiteral("created"), entry.created);
		object.insert(QStringLiteral("height"), entry.size.height());
		object.insert(QStringLiteral("id"), entry.id);
		object.insert(QStringLiteral("name"), entry.name);
		object.insert(QStringLiteral("path"), entry.path);
		object.insert(QStringLiteral("width"), entry.size.width());
		list.append(object);
	}
	QJsonObject root;
	root.insert(QStringLiteral("entries"), list);
	root.insert(QStringLiteral("next"), next);
	root.insert(QStringLiteral("version"), 1);
	return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString defaultName(const QString &pattern, int number)
{
	// Each "%1" in the pattern is replaced: 7 gives "07", 123 stays "123", and a pattern without
	// the marker comes back unchanged.
	return QString(pattern).replace(QStringLiteral("%1"),
					QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
}

QString newId()
{
	return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString exportFileName(const QString &name)
{
	QString out = name.isEmpty() ? QStringLiteral("空背景") : name;
	const QString forbidden = QStringLiteral("<>:\"/\\|?*");
	for (QChar &c : out)
		if (c.unicode() < 0x20 || forbidden.contains(c))
			c = QLatin1Char('_');
	return out + QStringLiteral(".png");
}

QString fileToken()
{
	// Zero padding keeps the length at eight digits: 31 gives "0000001f".
	return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QString nowStamp()
{
	return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace plateindex
