// The one process-wide depth runtime: the registry of the depth filters'
// Slots, the queue of pending jobs their renders submit, the cache of
// foreground frames the matting filters deliver, and the worker thread that
// alone owns the external depth worker process and feeds it one job at a time.
#pragma once

#include "depth/depth08_slot.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A small RGBA8 image read back from the GPU: rows top to bottom, tightly
// packed; `stamp` is the read-back time (ms), `frame_time` the host's video
// frame time (ns) and `origin` the uuid of the matting filter's parent
// (foreground frames only).
struct DepthFrame08 {
	QByteArray data;
	int width = 0;
	int height = 0;
	double stamp = 0;
	uint64_t frame_time = 0;
	std::string origin;
};

// One request for the worker: the filter's Slot, its background image, the
// foreground (empty when none) and the request header the render built.
struct DepthJob08 {
	std::shared_ptr<Slot> slot;
	DepthFrame08 background;
	DepthFrame08 foreground;
	QJsonObject header;
};

// The worker's waits and bounds (ms).
struct Depth08Timing {
	int wait_ms = 100;     // longest wait for a job between checks of `stop`
	int idle_ms = 10000;   // a running worker is closed after this long without a job
	int backoff_ms = 5000; // no new start after a failure for this long
	int start_ms = 3000;   // a starting worker must run within this
	int write_ms = 5000;   // a request must be written within this
	int read_ms = 45000;   // each part of a reply must arrive within this
	int close_ms = 2000;   // a closed worker must exit within this, else it is killed
	int kill_ms = 1000;    // wait for a killed worker
};

struct DepthRuntime08 {
	std::mutex mutex; // guards jobs, slots and foregrounds
	std::condition_variable wake;
	std::map<std::string, DepthJob08> jobs;
	std::map<std::string, std::shared_ptr<Slot>> slots;
	std::map<std::string, DepthFrame08> foregrounds;
	std::atomic<bool> stop{false};
	std::thread worker;

	// Set before the worker starts.
	Depth08Timing timing;
	// The runtime file; empty: "depth08-runtime.json" of the module's data,
	// looked up at every start.
	QString runtime_file;

	// Worker processes started (for the status and tests).
	std::atomic<uint64_t> process_starts{0};

	DepthRuntime08() = default;
	DepthRuntime08(const DepthRuntime08 &) = delete;
	DepthRuntime08 &operator=(const DepthRuntime08 &) = delete;
	// Stops and joins the worker if it still runs.
	~DepthRuntime08();
};

// Pending jobs at most; a job for a filter without a pending entry is refused
// while this many wait.
constexpr size_t kDepth08MaxJobs = 4;

// Starts the worker thread; false (logged) when the thread cannot be started:
// the runtime then takes jobs that nobody serves and every filter stays sharp.
bool depth08_runtime_start(DepthRuntime08 &runtime);
// Sets `stop`, wakes the worker and joins it; the worker closes or kills its
// process on the way out. Pending jobs stay in `jobs`.
void depth08_runtime_stop(DepthRuntime08 &runtime);

// Queues a job for its Slot's filter (the Slot's id): it replaces an unsent
// job of that filter; a new filter's job is refused while kDepth08MaxJobs
// wait. Counts an accepted job in the Slot's `submitted_jobs` and wakes the
// worker either way. True when accepted.
bool depth08_submit_job(DepthRuntime08 &runtime, DepthJob08 job);

// ---- The process-wide runtime -------------------------------------------------------
// The holder mutex serialises creation, lookup and detaching of the runtime
// with the filters' destroy, the foreground capture and the panel's status
// line. Lock order: the holder mutex, a runtime's `mutex`, a Slot's `mutex`.
std::mutex &depth08_runtime_holder_mutex();
// The runtime, created with its worker on first use; null once
// shutdownDepthRuntime has run (callers then stay inactive).
std::shared_ptr<DepthRuntime08> depth08_runtime();
// The runtime if there is one; the caller holds the holder mutex; never creates.
std::shared_ptr<DepthRuntime08> depth08_runtime_existing_locked();
// Puts a filter's Slot into the runtime under its id (create).
void depth08_runtime_add_slot(const std::shared_ptr<Slot> &slot);
// Takes a filter's Slot and pending job out of the runtime, if there is one
// (destroy); the foreground cache is left alone.
void depth08_runtime_remove_slot(const std::string &id);

// Takes the runtime out of the holder for good: depth08_runtime returns null
// from then on. The caller stops it outside the holder mutex.
std::shared_ptr<DepthRuntime08> depth08_runtime_detach_for_shutdown();

// Sets the timing and runtime file the process-wide runtime is created with
// and lets it be created again after a shutdown (tests only).
void depth08_runtime_configure_for_tests(const Depth08Timing &timing, const QString &runtime_file);
