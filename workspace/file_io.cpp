#include "workspace/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool openRegularFile(const QString &path, QFile &file)
{
	if (!QFileInfo(path).isFile())
		return false;
#ifdef Q_OS_UNIX
	// Non-blocking, so that a file swapped for a pipe cannot stall the open;
	// the type is checked again on the descriptor.
	const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
	    !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
		::close(fd);
		return false;
	}
	return true;
#else
	file.setFileName(path);
	return file.open(QIODevice::ReadOnly);
#endif
}

} // namespace

bool readRegularFile(const QString &path, qint64 limit, QByteArray *bytes)
{
	if (!bytes)
		return false;
	bytes->clear();
	QFile file;
	if (limit < 0 || !openRegularFile(path, file))
		return false;
	while (bytes->size() <= limit) {
		const QByteArray chunk = file.read(limit + 1 - bytes->size());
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
	// The explicit flush: a buffered write that fails only when commit()
	// closes the file (disk full, size limit) would still be committed.
	if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit())
		return true;
	if (error)
		*error = file.errorString();
	file.cancelWriting();
	return false;
}
