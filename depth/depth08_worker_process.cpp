#include "depth/depth08_worker_process.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif
#endif

void depth08_mark_inherited_descriptors_cloexec()
{
#ifdef Q_OS_UNIX
#if defined(__linux__) && defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
	if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
		return;
#endif
	// Older kernels: one call per possible descriptor, bounded.
	rlim_t limit = 4096;
	struct rlimit rl;
	if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
		limit = rl.rlim_cur;
	if (limit > 65536)
		limit = 65536;
	for (int fd = 3; fd < int(limit); ++fd) {
		const int flags = fcntl(fd, F_GETFD);
		if (flags >= 0 && !(flags & FD_CLOEXEC))
			fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
	}
#endif
}

Depth08WorkerProcess::Depth08WorkerProcess()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) && defined(Q_OS_UNIX)
	setChildProcessModifier([] { depth08_mark_inherited_descriptors_cloexec(); });
#endif
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void Depth08WorkerProcess::setupChildProcess()
{
	depth08_mark_inherited_descriptors_cloexec();
}
#endif
