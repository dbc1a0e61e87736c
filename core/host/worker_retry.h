// Retry timing shared by the module's worker threads (the raster workers and
// the lookup-table worker): a failed job is tried again no earlier than half a
// second later, measured on the monotonic clock.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace r417 {

constexpr int64_t kWorkerRetryDelayNs = 500000000;

// The workers' clock: CLOCK_MONOTONIC in nanoseconds.
inline int64_t workerNowNs()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The workers' clock at `ns`, as a pthread condition on that clock waits for it.
inline timespec workerTimespec(int64_t ns)
{
	timespec t;
	t.tv_sec = time_t(ns / 1000000000);
	t.tv_nsec = long(ns % 1000000000);
	return t;
}

// Initialises a pthread condition that waits on the workers' clock.
inline int workerCondInit(pthread_cond_t *cond)
{
	pthread_condattr_t attr;
	int rc = pthread_condattr_init(&attr);
	if (rc != 0)
		return rc;
	rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	if (rc == 0)
		rc = pthread_cond_init(cond, &attr);
	pthread_condattr_destroy(&attr);
	return rc;
}

} // namespace r417
