// Helper threads shared by the lookup-table builds of the whole module: at most
// four, started on first use. A build hands out its work in chunks (about 256
// colours each) and works through the chunks itself as well, so it never waits
// for another grade's build, only for chunks of its own that a helper is running
// at that moment. When no helper can be started, builds run on their own
// threads alone.
//
// Usage:
//   grade08_lut_pool::shared().run(count, 256, fn, context);  // fn(context, begin, end)
//   grade08_lut_pool::shared().stop();  // module unload: joins the helpers
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class grade08_lut_pool {
public:
	static constexpr int kMaxHelpers = 4;
	using chunk_fn = void (*)(void *context, size_t begin, size_t end);
	struct hooks {
		int (*thread_create)(pthread_t *thread, void *(*start)(void *), void *arg) = nullptr;
	};

	// helpers < 0: one fewer than the processors, at most kMaxHelpers.
	explicit grade08_lut_pool(int helpers = -1, const hooks *h = nullptr);
	~grade08_lut_pool();
	grade08_lut_pool(const grade08_lut_pool &) = delete;
	grade08_lut_pool &operator=(const grade08_lut_pool &) = delete;

	// The module's pool.
	static grade08_lut_pool &shared();

	// fn over [0, count) in chunks of `chunk` items, on the calling thread and on
	// the helpers that are free; returns when every chunk is done. fn must not throw.
	void run(size_t count, size_t chunk, chunk_fn fn, void *context);
	// Joins the helpers (each finishes the chunk it runs; the builds go on alone).
	// A later run starts them again.
	void stop();

	// Helpers running (starts them when they are not).
	int helpers();
	// Chunks that helpers have run so far.
	uint64_t helper_chunks();

private:
	struct job;
	static void *helperMain(void *arg);
	void helperLoop();
	void startLocked();
	job *pickLocked();
	static size_t work(job &j, const std::atomic<bool> *stop);

	std::mutex mutex_;
	std::condition_variable work_; // helpers: a job was posted, or stop
	std::condition_variable done_; // builds: a helper left a job
	job *jobs_ = nullptr;          // posted jobs, a doubly linked list
	pthread_t threads_[kMaxHelpers];
	int thread_count_ = 0;
	int wanted_ = 0;
	hooks hooks_;
	bool started_ = false;
	std::atomic<bool> stopping_{false};
	uint64_t helper_chunks_ = 0;
};
