#include "core/host/regular_file.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace r417 {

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

} // namespace r417
