/*
 * Reads small files up to a limit and replaces files through QSaveFile; both ways of writing end
 * in commitSaveFile, which alone decides between commit and cancel.
 */
#include "workspace/file_io.h"

#include "core/host/regular_file.h"

#include <QFile>
#include <QSaveFile>

bool readRegularFile(const QString &path, qint64 limit, QByteArray *bytes)
{
	if (!bytes)
		return false;
	bytes->clear();
	QFile file;
	if (limit < 0 || !r417::openRegularFile(path, file))
		return false;
	while (bytes->size() <= limit) {
		// Asks only for what is left up to limit + 1: with limit 10 and 4 bytes read, 7 more.
		const QByteArray chunk = file.read(limit + 1 - bytes->size());
		// An empty chunk means end of file or a failed read; file.error() below tells them apart.
		if (chunk.isEmpty())
			break;
		bytes->append(chunk);
	}
	if (file.error() != QFileDevice::NoError) {
		bytes->clear();
		return false;
	}
	return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly)) {
		if (error)
			*error = QStringLiteral("cannot open: ") + file.errorString();
		return false;
	}
	return commitSaveFile(file, file.write(bytes) == bytes.size(), error);
}

bool commitSaveFile(QSaveFile &file, bool written, QString *error)
{
	// A short last write sets no system error: Qt then says "Unknown error".
	if (!written || !file.isOpen() || !file.flush()) {
		// The reason is read before cancelWriting, which sets an error text of its own.
		if (error)
			*error = QStringLiteral("write not completed: ") + file.errorString();
		file.cancelWriting();
		return false;
	}
	if (file.commit())
		return true;
	if (error)
		*error = QStringLiteral("not put in place: ") + file.errorString();
	return false;
}
