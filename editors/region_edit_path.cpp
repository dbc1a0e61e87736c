/*
 * Runs edits and undos of a filter's settings as graphics tasks and keeps the undo entries and the
 * delayed save that follow from them. change() and undo() wait for a job on their own stack, while
 * changeLive() queues a heap job whose outcome returns through a mailbox shared with the task.
 * takeLiveResults() moves those outcomes onto the undo stacks; change() and undo() call it before
 * they touch a stack, so entries stay in the order the edits ran. The destructor must take in
 * results and save before it detaches the mailbox and releases the filter.
 */
#include "editors/region_edit_path.h"

#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"

#include <obs-frontend-api.h>

#include <QMetaObject>

#include <deque>
#include <mutex>
#include <utility>

using r417::DataRef;
using r417::SourceRef;

// Results of queued live changes on their way back to the UI thread. The
// receiver is cleared (under the lock) before it goes, so no call is posted
// to it afterwards.
struct RegionLiveMailbox {
	struct Result {
		int page = 0;
		bool changed = false;
		UndoEntry entry;
		DataRef snapshot;
	};
	std::mutex lock;
	std::deque<Result> results;
	// Raised before a job is queued and lowered under the same lock that stores its result, so at
	// zero no result is still on its way.
	size_t inFlight = 0;
	RegionEditPath *receiver = nullptr;
	std::function<void()> notify; // posts takeLiveResults to the receiver
};

namespace {

struct ChangeJob {
	obs_source_t *source;
	const SettingsEdit *edit;
	int page;
	ChangeDiff diff;
	DataRef snapshot;
};

// Read, edit, diff and write in one go; then the settings afterwards.
void runChange(void *param)
{
	auto *job = static_cast<ChangeJob *>(param);
	DataRef settings(obs_source_get_settings(job->source));
	// The edit works on a copy that includes defaults, so it can read keys the user never set; the
	// source's settings change only in the transaction below.
	DataRef full(source_settings_copy(settings.get(), true));
	DataRef user(source_settings_copy(settings.get(), false));
	job->diff = diffEdit(full.get(), user.get(), *job->edit, job->page);
	source_settings_txn txn;
	txn.source = job->source;
	if (job->diff.changed) {
		txn.patch = job->diff.patch.get();
		txn.reset_keys = &job->diff.resetKeys;
	}
	// Asked for even when nothing changed: the callers show the settings afterwards either way.
	txn.want_snapshot = true;
	txn.with_defaults = true;
	source_settings_txn_run(txn);
	job->snapshot.reset(txn.snapshot);
}

struct LiveJob {
	SourceRef source;
	SettingsEdit edit;
	int page;
	// Shared, so a task that runs after the edit path is gone still has a place to put its result.
	std::shared_ptr<RegionLiveMailbox> mailbox;
};

void runLive(void *param)
{
	std::unique_ptr<LiveJob> live(static_cast<LiveJob *>(param));
	ChangeJob job{live->source.get(), &live->edit, live->page, {}, {}};
	runChange(&job);
	RegionLiveMailbox &box = *live->mailbox;
	std::lock_guard<std::mutex> guard(box.lock);
	box.results.push_back({job.page, job.diff.changed, std::move(job.diff.entry), std::move(job.snapshot)});
	--box.inFlight;
	// Tested and called under the lock, so the destructor cannot clear the receiver in between.
	if (box.receiver && box.notify)
		box.notify();
}

struct UndoJob {
	obs_source_t *source;
	obs_data_t *before;
	obs_data_t *after;
	const QByteArray *regionSnapshot;
	int page;
	bool restored = false;
	DataRef snapshot;
};

void runUndo(void *param)
{
	auto *job = static_cast<UndoJob *>(param);
	DataRef settings(obs_source_get_settings(job->source));
	DataRef current(source_settings_copy(settings.get(), false));
	UndoDiff diff = diffUndo(job->before, job->after, *job->regionSnapshot, current.get(), job->page);
	job->restored = diff.restored;
	source_settings_txn txn;
	txn.source = job->source;
	if (diff.restored) {
		txn.patch = diff.patch.get();
		txn.reset_keys = &diff.resetKeys;
	}
	txn.want_snapshot = true;
	txn.with_defaults = true;
	source_settings_txn_run(txn);
	job->snapshot.reset(txn.snapshot);
}

void noop(void *) {}

} // namespace

RegionEditPath::RegionEditPath(obs_source_t *source, QObject *parent)
	: QObject(parent),
	  filterRef(source ? obs_source_get_weak_source(source) : nullptr),
	  mailbox(std::make_shared<RegionLiveMailbox>())
{
	saveTimer.setSingleShot(true);
	saveTimer.setInterval(kSaveDelayMs);
	connect(&saveTimer, &QTimer::timeout, this, [this] { flushPendingSave(); });
	mailbox->receiver = this;
	// Called on the thread that ran the job; the queued connection moves the work to this object's
	// thread. If an earlier call already took every result, a later one finds the deque empty and
	// returns.
	mailbox->notify = [this] {
		QMetaObject::invokeMethod(
			this, [this] { takeLiveResults(true); }, Qt::QueuedConnection);
	};
}

RegionEditPath::~RegionEditPath()
{
	// Cleared first, since settle() would otherwise call out while this object is being destroyed.
	liveApplied = nullptr;
	settle();
	flushPendingSave();
	{
		std::lock_guard<std::mutex> guard(mailbox->lock);
		mailbox->receiver = nullptr;
		mailbox->notify = nullptr;
	}
	obs_weak_source_release(filterRef);
}

SourceRef RegionEditPath::filter() const
{
	SourceRef source(filterRef ? obs_weak_source_get_source(filterRef) : nullptr);
	if (source && obs_source_removed(source.get()))
		source.reset();
	return source;
}

RegionEditPath::Result RegionEditPath::change(const SettingsEdit &edit, int page, DataRef *snapshot)
{
	SourceRef source = filter();
	if (!source)
		return Result::FilterGone;
	ChangeJob job{source.get(), &edit, page, {}, {}};
	// The job and the edit are borrowed from this stack frame, which is valid only because the
	// call waits.
	compat::runGraphicsTaskWait(runChange, &job);
	// Queued live changes ran before this one: their entries go first.
	takeLiveResults(false);
	if (snapshot)
		*snapshot = std::move(job.snapshot);
	if (!job.diff.changed)
		return Result::Unchanged;
	undoStacks[size_t(page)].push(std::move(job.diff.entry));
	requestSave();
	return Result::Changed;
}

bool RegionEditPath::changeLive(SettingsEdit edit, int page)
{
	SourceRef source = filter();
	if (!source)
		return false;
	// Here the change runs at once, and liveApplied is called before this returns instead of
	// through the event loop.
	if (compat::onGraphicsThread() || !compat::graphicsTasksAvailable()) {
		DataRef snapshot;
		if (change(edit, page, &snapshot) == Result::FilterGone)
			return false;
		if (liveApplied)
			liveApplied(snapshot.get());
		return true;
	}
	auto *job = new LiveJob{std::move(source), std::move(edit), page, mailbox};
	{
		// Counted before queueing: a task that finished first would otherwise take the unsigned
		// count below zero.
		std::lock_guard<std::mutex> guard(mailbox->lock);
		++mailbox->inFlight;
	}
	compat::queueGraphicsTask(runLive, job);
	return true;
}

size_t RegionEditPath::liveInFlight() const
{
	std::lock_guard<std::mutex> guard(mailbox->lock);
	return mailbox->inFlight;
}

void RegionEditPath::settle()
{
	waitForLive();
	takeLiveResults(true);
}

void RegionEditPath::waitForLive()
{
	// Tasks run in queue order, so once the empty one has run, the live changes queued before it
	// have too.
	if (liveInFlight() > 0 && !compat::onGraphicsThread())
		compat::runGraphicsTaskWait(noop, nullptr);
}

void RegionEditPath::takeLiveResults(bool notify)
{
	std::deque<RegionLiveMailbox::Result> results;
	{
		// Swapped out under the lock and handled without it, so liveApplied may call
		// liveInFlight(), which takes the same lock. Three waiting results can give three undo
		// entries but only one call, with the third snapshot.
		std::lock_guard<std::mutex> guard(mailbox->lock);
		results.swap(mailbox->results);
	}
	if (results.empty())
		return;
	DataRef last;
	for (RegionLiveMailbox::Result &result : results) {
		if (result.changed) {
			undoStacks[size_t(result.page)].push(std::move(result.entry));
			requestSave();
		}
		last = std::move(result.snapshot);
	}
	if (notify && liveApplied && last)
		liveApplied(last.get());
}

RegionEditPath::UndoResult RegionEditPath::undo(int page, DataRef *snapshot)
{
	waitForLive();
	takeLiveResults(false);
	UndoStack &stack = undoStacks[size_t(page)];
	if (stack.empty())
		return UndoResult::Nothing;
	SourceRef source = filter();
	if (!source)
		return UndoResult::FilterGone;
	// A copy, because pop() destroys the stack's element while the job still points at its
	// regionSnapshot.
	const UndoEntry entry = stack.top();
	DataRef before(parseEntryText(entry.before));
	DataRef after(parseEntryText(entry.after));
	if (!before || !after)
		return UndoResult::Unparsable;
	stack.pop();
	UndoJob job{source.get(), before.get(), after.get(), &entry.regionSnapshot, page};
	compat::runGraphicsTaskWait(runUndo, &job);
	if (snapshot)
		*snapshot = std::move(job.snapshot);
	if (!job.restored)
		return UndoResult::Stale;
	requestSave();
	return UndoResult::Restored;
}

DataRef RegionEditPath::readSnapshot()
{
	SourceRef source = filter();
	if (!source)
		return DataRef();
	return DataRef(source_settings_exchange(source.get(), nullptr, true));
}

DataRef RegionEditPath::readUserSettings()
{
	SourceRef source = filter();
	if (!source)
		return DataRef();
	source_settings_txn txn;
	txn.source = source.get();
	txn.want_raw_snapshot = true;
	source_settings_txn_submit(txn);
	return DataRef(txn.raw_snapshot);
}

void RegionEditPath::requestSave()
{
	pending = true;
	// Starting a running timer restarts it: changes at 0, 200 and 400 ms lead to one save at 750
	// ms.
	saveTimer.start();
}

void RegionEditPath::flushPendingSave()
{
	if (!pending)
		return;
	pending = false;
	saveTimer.stop();
	if (filter())
		obs_frontend_save();
}
