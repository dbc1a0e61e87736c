/*
 * Splits a counted range into chunks that the calling thread and a set of helper threads work off
 * together. run keeps its job on its own stack, links it into the list, wakes the helpers and
 * takes chunks itself, then unlinks the job and waits until no helper is inside. An atomic counter
 * hands out the chunks; the list and the helper counts are guarded by the mutex. Helpers start on
 * first need, and after stop a later run can start them again.
 */
#include "core/grade/grade08_lut_pool.h"

#include "core/host/module_log.h"

#include <obs.h>

#include <algorithm>
#include <thread>

struct grade08_lut_pool::job {
	chunk_fn fn = nullptr;
	void *context = nullptr;
	size_t count = 0;
	size_t chunk = 1;
	std::atomic<size_t> next{0}; // first item not yet handed out
	// Under the pool's mutex:
	int inside = 0;      // helpers working on the job
	bool listed = false; // helpers may still join it
	job *prev = nullptr;
	job *after = nullptr;
};

namespace {

int hostThreadCreate(pthread_t *thread, void *(*start)(void *), void *arg)
{
	return pthread_create(thread, nullptr, start, arg);
}

int defaultHelpers()
{
	// hardware_concurrency may return 0, which the max turns into no helpers. One processor is
	// left for the calling thread.
	const int processors = static_cast<int>(std::thread::hardware_concurrency());
	return std::max(0, std::min(grade08_lut_pool::kMaxHelpers, processors - 1));
}

} // namespace

grade08_lut_pool::grade08_lut_pool(int helpers, const hooks *h)
	: wanted_(helpers < 0 ? defaultHelpers() : std::min(helpers, kMaxHelpers))
{
	if (h)
		hooks_ = *h;
}

grade08_lut_pool::~grade08_lut_pool()
{
	stop();
}

grade08_lut_pool &grade08_lut_pool::shared()
{
	static grade08_lut_pool pool;
	return pool;
}

void *grade08_lut_pool::helperMain(void *arg)
{
#ifdef __linux__
	pthread_setname_np(pthread_self(), "grade08-lut");
#endif
	static_cast<grade08_lut_pool *>(arg)->helperLoop();
	return nullptr;
}

size_t grade08_lut_pool::work(job &j, const std::atomic<bool> *stop)
{
	size_t chunks = 0;
	// The stop flag is checked before a chunk is claimed, so a claimed chunk is always finished.
	// With 600 items in chunks of 256, the claims are 0, 256 and 512, the last one ending at 600.
	while (!stop || !stop->load(std::memory_order_relaxed)) {
		const size_t begin = j.next.fetch_add(j.chunk, std::memory_order_relaxed);
		if (begin >= j.count)
			break;
		j.fn(j.context, begin, std::min(j.count, begin + j.chunk));
		++chunks;
	}
	return chunks;
}

// The posted job with chunks left that the fewest helpers work on.
grade08_lut_pool::job *grade08_lut_pool::pickLocked()
{
	job *best = nullptr;
	for (job *j = jobs_; j; j = j->after)
		if (j->next.load(std::memory_order_relaxed) < j->count && (!best || j->inside < best->inside))
			best = j;
	return best;
}

void grade08_lut_pool::helperLoop()
{
	std::unique_lock<std::mutex> lock(mutex_);
	while (!stopping_.load(std::memory_order_relaxed)) {
		job *j = pickLocked();
		if (!j) {
			work_.wait(lock);
			continue;
		}
		// Raised before the lock is released; otherwise run could return and destroy the job while
		// this helper still uses it.
		++j->inside;
		lock.unlock();
		const size_t chunks = work(*j, &stopping_);
		lock.lock();
		helper_chunks_ += chunks;
		// run waits only after unlisting its job, so no wake-up is needed before that.
		if (--j->inside == 0 && !j->listed)
			done_.notify_all();
	}
}

void grade08_lut_pool::startLocked()
{
	if (started_ || stopping_.load(std::memory_order_relaxed))
		return;
	started_ = true;
	auto create = hooks_.thread_create ? hooks_.thread_create : hostThreadCreate;
	// Stops at the first failure and keeps the helpers that did start. started_ stays true, so
	// there is no new attempt until stop.
	while (thread_count_ < wanted_ && create(&threads_[thread_count_], helperMain, this) == 0)
		++thread_count_;
	if (thread_count_ < wanted_)
		r417_log_grade(LOG_WARNING,
			       "LUT helper threads: %d of %d started; the rest of each build runs on its worker",
			       thread_count_, wanted_);
}

void grade08_lut_pool::run(size_t count, size_t chunk, chunk_fn fn, void *context)
{
	if (!fn || count == 0)
		return;
	job j;
	j.fn = fn;
	j.context = context;
	j.count = count;
	j.chunk = chunk ? chunk : 1;
	bool posted = false;
	// A job of a single chunk is not worth waking helpers for.
	if (count > j.chunk) {
		std::lock_guard<std::mutex> lock(mutex_);
		startLocked();
		if (thread_count_ > 0 && !stopping_.load(std::memory_order_relaxed)) {
			j.listed = true;
			j.after = jobs_;
			if (jobs_)
				jobs_->prev = &j;
			jobs_ = &j;
			posted = true;
			work_.notify_all();
		}
	}
	// The caller gets no stop flag and works until all chunks are handed out, so the job completes
	// even without helpers.
	work(j, nullptr);
	if (!posted)
		return;
	std::unique_lock<std::mutex> lock(mutex_);
	// Unlisting comes first so that no new helper can join during the wait.
	j.listed = false;
	if (j.prev)
		j.prev->after = j.after;
	else
		jobs_ = j.after;
	if (j.after)
		j.after->prev = j.prev;
	done_.wait(lock, [&j] { return j.inside == 0; });
}

void grade08_lut_pool::stop()
{
	pthread_t threads[kMaxHelpers];
	int count = 0;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!started_ || stopping_.load(std::memory_order_relaxed))
			return;
		stopping_.store(true, std::memory_order_relaxed);
		count = thread_count_;
		// The handles are copied so that the joins run without the mutex, which the helpers need
		// in order to leave their loop.
		std::copy(threads_, threads_ + count, threads);
		thread_count_ = 0;
		work_.notify_all();
	}
	for (int i = 0; i < count; ++i)
		pthread_join(threads[i], nullptr);
	std::lock_guard<std::mutex> lock(mutex_);
	started_ = false;
	stopping_.store(false, std::memory_order_relaxed);
}

int grade08_lut_pool::helpers()
{
	std::lock_guard<std::mutex> lock(mutex_);
	startLocked();
	return thread_count_;
}

uint64_t grade08_lut_pool::helper_chunks()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return helper_chunks_;
}
