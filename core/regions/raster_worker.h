// The thread behind a raster: one pending job and one finished result, a
// generation that cancels what is out of date, stop, failure recorded by
// generation with a retry time, and each failure logged once per request.
// The grading-mask state and the safety-region worker each own one. Job and
// Result carry `generation`; Job also `log_generation`, the request it belongs to.
#pragma once

#include "core/host/module_log.h"
#include "core/host/worker_retry.h"
#include "core/regions/raster_cancel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace r417 {

template<class Job, class Result> class raster_worker {
public:
	// Rasterises a job; null when cancelled; throws when it runs out of memory.
	using raster_fn = std::unique_ptr<Result> (*)(const Job &job, const raster_cancel &cancel);

	// `failure` is logged (prefix "[Orvane]") when a raster of a request fails.
	raster_worker(raster_fn raster, const char *failure) : raster_(raster), failure_(failure) {}
	raster_worker(const raster_worker &) = delete;
	raster_worker &operator=(const raster_worker &) = delete;
	~raster_worker() { stopAndJoin(); }

	// Starts the thread unless it runs; throws std::system_error when it cannot.
	void start()
	{
		if (!thread_.joinable())
			thread_ = std::thread([this] { run(); });
	}
	bool started() const { return thread_.joinable(); }
	// Stops the thread (a raster in flight is cancelled) and joins it.
	void stopAndJoin()
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			stop.store(true);
			generation.fetch_add(1);
		}
		wake.notify_all();
		if (thread_.joinable())
			thread_.join();
	}

	// Hands a job to the thread in place of any pending one; drops a finished
	// result and a recorded failure.
	void post(std::unique_ptr<Job> job)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			pending_job = std::move(job);
			finished.reset();
			failed_generation = 0;
		}
		jobs_posted.fetch_add(1);
		wake.notify_all();
	}
	// Drops the pending job, the finished result and a recorded failure.
	void drop()
	{
		std::lock_guard<std::mutex> lock(mutex);
		pending_job.reset();
		finished.reset();
		failed_generation = 0;
	}
	std::unique_ptr<Result> takeFinished()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return std::move(finished);
	}
	// A failure of the current generation whose retry time has come is
	// forgotten and reported (with the request it belonged to): the caller posts
	// the job again.
	bool takeDueRetry(uint64_t *log_generation = nullptr)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!failed_generation || failed_generation != generation.load() || workerNowNs() < retry_at)
			return false;
		failed_generation = 0;
		if (log_generation)
			*log_generation = failed_log_generation;
		return true;
	}
	// Records that the result of a request could not be uploaded: retried like a
	// failed raster. True the first time for that request (the caller logs it).
	bool failUpload(uint64_t log_generation)
	{
		std::lock_guard<std::mutex> lock(mutex);
		failed_generation = generation.load();
		failed_log_generation = log_generation;
		retry_at = workerNowNs() + kWorkerRetryDelayNs;
		if (upload_logged_generation == log_generation)
			return false;
		upload_logged_generation = log_generation;
		return true;
	}
	// While held, no raster starts; a job posted meanwhile waits.
	void hold(bool on)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			held_ = on;
		}
		wake.notify_all();
	}

	std::atomic<uint64_t> generation{1};
	std::atomic<bool> stop{false};
	std::atomic<uint64_t> jobs_posted{0}, rasters_run{0}, rasters_failed{0}, uploads{0};
	// Guards the members below; owners may take it for their own exchanges.
	std::mutex mutex;
	std::condition_variable wake;
	std::unique_ptr<Job> pending_job;
	std::unique_ptr<Result> finished;
	uint64_t failed_generation = 0;

private:
	void run()
	{
		for (;;) {
			std::unique_ptr<Job> job;
			{
				std::unique_lock<std::mutex> lock(mutex);
				wake.wait(lock, [this] { return stop.load() || (pending_job != nullptr && !held_); });
				if (stop.load())
					return;
				job = std::move(pending_job);
			}
			rasters_run.fetch_add(1);
			std::unique_ptr<Result> result;
			try {
				raster_cancel cancel;
				cancel.generation = &generation;
				cancel.stop = &stop;
				cancel.job_generation = job->generation;
				result = raster_(*job, cancel);
			} catch (...) {
				rasters_failed.fetch_add(1);
				bool log = false;
				{
					std::lock_guard<std::mutex> lock(mutex);
					if (generation.load() == job->generation) {
						failed_generation = job->generation;
						failed_log_generation = job->log_generation;
						retry_at = workerNowNs() + kWorkerRetryDelayNs;
						if (logged_generation != job->log_generation) {
							logged_generation = job->log_generation;
							log = true;
						}
					}
				}
				if (log)
					r417_log_regions(LOG_WARNING, "%s", failure_);
			}
			if (result && !stop.load() && generation.load() == job->generation) {
				std::lock_guard<std::mutex> lock(mutex);
				if (generation.load() == job->generation)
					finished = std::move(result);
			}
		}
	}

	raster_fn raster_;
	const char *failure_;
	bool held_ = false;
	uint64_t failed_log_generation = 0;
	uint64_t logged_generation = 0;        // raster failures
	uint64_t upload_logged_generation = 0; // upload failures
	int64_t retry_at = 0;
	std::thread thread_;
};

} // namespace r417
