#include "depth/depth08_runtime_file.h"

#include "core/host/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

QString stringOf(const QJsonObject &object, const char *key)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isString() ? value.toString() : QString();
}

// A file-system path from the root or a drive (Qt's own checks also take
// ":name", a Qt resource, as absolute).
bool absolutePath(const QString &path)
{
	if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
		return true;
	return path.size() >= 3 && path[0].isLetter() && path[1] == QLatin1Char(':') &&
	       (path[2] == QLatin1Char('/') || path[2] == QLatin1Char('\\'));
}

// A relative path taken from the folder; so a script name never reads as an
// interpreter option either.
QString anchored(const QString &path, const QString &folder)
{
	if (path.isEmpty() || folder.isEmpty() || absolutePath(path))
		return path;
	return QDir::cleanPath(folder + QLatin1Char('/') + path);
}

} // namespace

Depth08RuntimeFile depth08_parse_runtime_file(const QByteArray &text, const QString &folder)
{
	Depth08RuntimeFile out;
	if (text.size() > kDepth08RuntimeFileMaxBytes)
		return out;
	QJsonParseError error{};
	const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
	if (error.error != QJsonParseError::NoError || !doc.isObject())
		return out;
	const QJsonObject object = doc.object();
	out.python = stringOf(object, "python");
	out.worker = stringOf(object, "worker");
	out.state = stringOf(object, "state");
	// A NUL inside a program or argument would cut it short where the system reads it.
	for (QString *s : {&out.python, &out.worker, &out.state})
		if (s->contains(QChar(0)))
			s->clear();
	if (out.python.contains(QLatin1Char('/')) || out.python.contains(QLatin1Char('\\')))
		out.python = anchored(out.python, folder);
	out.worker = anchored(out.worker, folder);
	out.state = anchored(out.state, folder);
	return out;
}

Depth08RuntimeFile depth08_read_runtime_file(const QString &path, QString *error)
{
	auto fail = [&](const QString &why) {
		if (error)
			*error = why;
		return Depth08RuntimeFile{};
	};
	if (path.isEmpty())
		return fail(QStringLiteral("no depth08-runtime.json in the module's data"));
	QFile file;
	if (!r417::openRegularFile(path, file))
		return fail(QStringLiteral("cannot read %1").arg(path));
	if (file.size() > kDepth08RuntimeFileMaxBytes)
		return fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kDepth08RuntimeFileMaxBytes));
	const QByteArray text = file.read(kDepth08RuntimeFileMaxBytes + 1);
	Depth08RuntimeFile out = depth08_parse_runtime_file(text, QFileInfo(path).absolutePath());
	if (out.python.isEmpty())
		return fail(QStringLiteral("%1 names no \"python\"").arg(path));
	return out;
}
