/*
 * Gives the worker a Unix process group whose id equals its pid, so one signal to the negated id
 * reaches its members. The child part runs between fork and exec; the parent records the id on
 * started and forgets it in killGroup.
 */
#include "depth/depth08_worker_process.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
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
	// Marking rather than closing keeps the descriptors usable until exec, including the one
	// QProcess reports a failed start through.
	if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
		return;
#endif
	// Older kernels: one call per possible descriptor, bounded.
	rlim_t limit = 4096;
	struct rlimit rl;
	if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
		limit = rl.rlim_cur;
	// A soft limit of 1048576 is cut to 65536 here; an unlimited one keeps 4096.
	if (limit > 65536)
		limit = 65536;
	for (int fd = 3; fd < int(limit); ++fd) {
		const int flags = fcntl(fd, F_GETFD);
		if (flags >= 0 && !(flags & FD_CLOEXEC))
			fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
	}
#endif
}

void depth08_worker_child_setup()
{
#ifdef Q_OS_UNIX
	setpgid(0, 0);
	depth08_mark_inherited_descriptors_cloexec();
#endif
}

Depth08WorkerProcess::Depth08WorkerProcess()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) && defined(Q_OS_UNIX)
	setChildProcessModifier([] { depth08_worker_child_setup(); });
#endif
	// The child has set its group before exec, so before started is emitted.
	QObject::connect(this, &QProcess::started, this, [this] { group = processId(); });
}

bool Depth08WorkerProcess::groupOurs() const
{
#ifdef Q_OS_UNIX
	// Signal 0 only probes. Once the worker is reaped, ESRCH means its pid is free; success or
	// EPERM means another process now holds it, so the group is not signalled.
	return group > 0 && (state() != NotRunning || (::kill(pid_t(group), 0) == -1 && errno == ESRCH));
#else
	return false;
#endif
}

bool Depth08WorkerProcess::groupRunning() const
{
#ifdef Q_OS_UNIX
	if (groupOurs() && ::kill(-pid_t(group), 0) == 0)
		return true;
#endif
	return state() != NotRunning;
}

void Depth08WorkerProcess::killGroup()
{
#ifdef Q_OS_UNIX
	if (groupOurs())
		::kill(-pid_t(group), SIGKILL);
#endif
	// Forgotten after one kill, so a later call cannot hit a reused id.
	group = 0;
	if (state() != NotRunning)
		kill();
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void Depth08WorkerProcess::setupChildProcess()
{
	depth08_worker_child_setup();
}
#endif
