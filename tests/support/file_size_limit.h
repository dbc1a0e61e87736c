// A disk that fills up, for one process: while a FileSizeLimit lives, no file
// the process writes grows past `limit` bytes (a write past it fails with
// EFBIG; SIGXFSZ is ignored meanwhile). It holds for every thread.
#pragma once

#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
public:
	explicit FileSizeLimit(rlim_t limit)
	{
		getrlimit(RLIMIT_FSIZE, &saved);
		rlimit small = saved;
		small.rlim_cur = limit;
		oldHandler = std::signal(SIGXFSZ, SIG_IGN);
		ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
	}
	~FileSizeLimit()
	{
		setrlimit(RLIMIT_FSIZE, &saved);
		std::signal(SIGXFSZ, oldHandler);
	}
	FileSizeLimit(const FileSizeLimit &) = delete;
	FileSizeLimit &operator=(const FileSizeLimit &) = delete;
	bool ok = false; // false: the limit could not be set

private:
	rlimit saved{};
	void (*oldHandler)(int) = nullptr;
};
