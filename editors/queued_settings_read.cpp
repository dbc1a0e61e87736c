/*
 * Hands a list of sources to a graphics task, which snapshots their settings and leaves them in a
 * mailbox that the requesting thread polls with take(). The requested flag belongs to that thread
 * and allows one read at a time, while ready and the result cross threads under the mailbox lock.
 */
#include "editors/queued_settings_read.h"

#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"

#include <mutex>
#include <utility>

using r417::SourceRef;

struct QueuedSettingsRead::Mailbox {
	std::mutex lock;
	bool ready = false;
	Result result;
};

namespace {

struct ReadJob {
	std::shared_ptr<QueuedSettingsRead::Mailbox> box;
	QueuedSettingsRead::Result result;
};

void runRead(void *param)
{
	std::unique_ptr<ReadJob> job(static_cast<ReadJob *>(param));
	job->result.snapshots.reserve(job->result.sources.size());
	for (const SourceRef &source : job->result.sources)
		job->result.snapshots.emplace_back(source_settings_snapshot_here(source.get()));
	// Locked only for the handover, so take() is not held up while the settings are being read.
	std::lock_guard<std::mutex> guard(job->box->lock);
	job->box->result = std::move(job->result);
	job->box->ready = true;
}

void noop(void *) {}

} // namespace

QueuedSettingsRead::QueuedSettingsRead() : box(std::make_shared<Mailbox>()) {}

QueuedSettingsRead::~QueuedSettingsRead()
{
	// A read on its way lands first, so its references end here, on this thread.
	if (requested && !compat::onGraphicsThread())
		compat::runGraphicsTaskWait(noop, nullptr);
}

bool QueuedSettingsRead::request(std::vector<SourceRef> sources, uint64_t tag)
{
	if (requested)
		return false;
	auto job = std::make_unique<ReadJob>();
	job->box = box;
	job->result.sources = std::move(sources);
	job->result.tag = tag;
	requested = true;
	// On both paths runRead takes over the released pointer and frees the job. When it runs in
	// place, the result is ready before request() returns.
	if (compat::onGraphicsThread() || !compat::graphicsTasksAvailable()) {
		runRead(job.release());
		return true;
	}
	compat::queueGraphicsTask(runRead, job.release());
	return true;
}

bool QueuedSettingsRead::pending() const
{
	return requested;
}

bool QueuedSettingsRead::take(Result *out)
{
	if (!requested)
		return false;
	Result result;
	{
		std::lock_guard<std::mutex> guard(box->lock);
		if (!box->ready)
			return false;
		box->ready = false;
		result = std::move(box->result);
	}
	// Reset even when out is null; the result is then dropped and a new request is possible.
	requested = false;
	if (out)
		*out = std::move(result);
	return true;
}
