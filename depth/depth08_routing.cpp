/*
 * Writes depth-of-field lenses and the selection flag to the filters on a camera's background
 * sources. Requests are recorded in a State under its mutex and start() queues that State once; a
 * single thread then takes States off the queue and runs apply() for each on the graphics task. A
 * selection change marks the State dirty and raises its serial, while a lens edit goes into
 * pending, where a later edit of the same background replaces the earlier one. The State's mutex
 * is taken before the registry's, never the other way round. stateFor() must register a camera's
 * State before requests for it are made, and release() queues the closing pass that switches the
 * flags off.
 */
#include "depth/depth08_routing.h"

#include "core/host/data_json.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_grade.h"
#include "depth/depth08_lens.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>

namespace Depth08 {
namespace Routing {
namespace {

// Used both to create the filter and to recognise it in findDepthFilter, so filters that carry
// another id are not found.
constexpr const char *kFilterId = "orv_depth08";
constexpr const char *kFilterName = "Orvane · 背景景深（实验版）";

// Shared by all cameras. states holds weak references, so it keeps no State alive; queue holds
// strong ones, so a State whose Handle is gone lives on until its final pass has run.
struct Registry {
	std::mutex mutex;
	std::condition_variable wake;
	std::map<std::string, std::weak_ptr<State>> states;
	std::deque<std::shared_ptr<State>> queue;
	std::thread thread;
	bool stop = false;

	// A process that never stopped the routing: the queue is dropped (the host
	// may be gone) and the thread joined, so exit never meets a joinable thread.
	~Registry()
	{
		// Declared outside the locked block, so the dropped States are destroyed after the mutex
		// is free and the thread has been joined.
		std::deque<std::shared_ptr<State>> dropped;
		{
			std::lock_guard<std::mutex> lock(mutex);
			stop = true;
			dropped.swap(queue);
			wake.notify_all();
		}
		// A thread cannot join itself, so when the destructor runs on the routing thread it is
		// detached instead.
		if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
			thread.join();
		else if (thread.joinable())
			thread.detach();
	}
};

Registry &registry()
{
	static Registry instance;
	return instance;
}

// Compares the host pointers, not the shared_ptr owners: two shares of one source made separately
// still count as the same.
bool sameSource(const SourceShare &a, const SourceShare &b)
{
	return a.get() == b.get();
}

bool contains(const std::vector<SourceShare> &list, const SourceShare &source)
{
	return std::any_of(list.begin(), list.end(), [&](const SourceShare &s) { return sameSource(s, source); });
}

// Skips null entries and sources already listed, including repeats within more.
void appendMissing(std::vector<SourceShare> &list, const std::vector<SourceShare> &more)
{
	for (const SourceShare &source : more)
		if (source && !contains(list, source))
			list.push_back(source);
}

// A null source counts as removed, so callers need no separate null check.
bool removed(const SourceShare &source)
{
	return !source || obs_source_removed(source.get());
}

// Runs fn on the graphics task and waits (in place on that thread, and when
// the task cannot run).
void runOnGraphicsTask(const std::function<void()> &fn)
{
	// fn is passed by address, which is valid only because the call waits until the task has run.
	compat::runGraphicsTaskWait([](void *p) { (*static_cast<const std::function<void()> *>(p))(); },
				    const_cast<std::function<void()> *>(&fn));
}

// Called with the State's mutex held (the registry's mutex is taken after it).
void start(const std::shared_ptr<State> &state);

// Null, malformed text and JSON that is not an object all give an empty object.
QJsonObject parseObject(const char *json)
{
	if (!json)
		return {};
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
	return doc.isObject() ? doc.object() : QJsonObject();
}

// Clears selection_active on each candidate's depth filter of this camera
// except one; filters that already hold false are left alone.
void clearSelection(const std::string &cameraUuid, const std::vector<SourceShare> &candidates,
		    const SourceShare &except)
{
	for (const SourceShare &candidate : candidates) {
		if (!candidate || sameSource(candidate, except))
			continue;
		r417::SourceRef filter(findDepthFilter(candidate.get(), cameraUuid));
		if (!filter)
			continue;
		// A filter without a value of its own still gets an explicit false; one holding true is
		// changed, one holding false is skipped. The patch carries a single key and
		// obs_source_update merges it, so the stored lens stays.
		r417::DataRef settings(obs_source_get_settings(filter.get()));
		if (obs_data_has_user_value(settings.get(), "selection_active") &&
		    !obs_data_get_bool(settings.get(), "selection_active"))
			continue;
		r417::DataRef patch(obs_data_create());
		obs_data_set_bool(patch.get(), "selection_active", false);
		obs_source_update(filter.get(), patch.get());
	}
}

// The lens the camera's depth filter on source carries, validated; the
// default lens when there is none or it is not valid.
QJsonObject readLens(const SourceShare &camera, const SourceShare &source)
{
	QJsonObject lens = depth08_lens_defaults();
	if (!camera || !source)
		return lens;
	const std::string cameraUuid = compat::sourceUuid(camera.get());
	runOnGraphicsTask([&] {
		r417::SourceRef filter(findDepthFilter(source.get(), cameraUuid));
		if (!filter)
			return;
		r417::DataRef settings(obs_source_get_settings(filter.get()));
		r417::DataRef stored(obs_data_get_obj(settings.get(), "lens"));
		if (!stored)
			return;
		QJsonObject candidate = parseObject(r417::dataJson(stored.get()).c_str());
		if (depth08_lens_validate(candidate, nullptr))
			lens = candidate;
	});
	return lens;
}

// Puts the lens on the selection's background: creates the camera's depth
// filter there (last in the chain) or updates it when a value differs, and
// clears selection_active on the selection's other candidates.
void placeFilter(const SourceShare &camera, const SourceShare &matte, const scene_bg08_depth_selection &selection,
		 const QJsonObject &lens)
{
	if (!camera || !matte)
		return;
	const std::string cameraUuid = compat::sourceUuid(camera.get());
	const std::string matteUuid = compat::sourceUuid(matte.get());
	runOnGraphicsTask([&] {
		const SourceShare &background = selection.selected;
		// The source may have been removed since the pass checked it, so it is tested again here;
		// then no candidate keeps the flag.
		if (background && obs_source_removed(background.get())) {
			clearSelection(cameraUuid, selection.sources, nullptr);
			return;
		}
		clearSelection(cameraUuid, selection.sources, background);
		if (!background)
			return;
		r417::SourceRef existing(findDepthFilter(background.get(), cameraUuid));

		// The full set of values the filter must hold, used both as settings for a new filter and
		// as the yardstick for an existing one.
		QJsonObject wanted;
		wanted.insert(QStringLiteral("lens"), lens);
		wanted.insert(QStringLiteral("camera_uuid"), QString::fromStdString(cameraUuid));
		wanted.insert(QStringLiteral("matte_uuid"), QString::fromStdString(matteUuid));
		wanted.insert(QStringLiteral("breath_only"), false);
		wanted.insert(QStringLiteral("selection_active"), selection.active);
		const QByteArray json = QJsonDocument(wanted).toJson(QJsonDocument::Compact);
		r417::DataRef settings(obs_data_create_from_json(json.constData()));
		if (!settings)
			return;

		if (!existing) {
			r417::SourceRef filter(obs_source_create_private(kFilterId, kFilterName, settings.get()));
			if (!filter)
				return;
			obs_source_filter_add(background.get(), filter.get());
			obs_source_filter_set_order(background.get(), filter.get(), OBS_ORDER_MOVE_BOTTOM);
			return;
		}
		r417::DataRef current(obs_source_get_settings(existing.get()));
		const QJsonObject have = parseObject(r417::dataJson(current.get()).c_str());
		// Only the wanted keys are compared, so extra keys on the filter do not cause an update.
		// One difference is enough to send all the settings, and equal values cause no update at
		// all.
		for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
			if (!have.contains(it.key()) || have.value(it.key()) != it.value()) {
				obs_source_update(existing.get(), settings.get());
				break;
			}
		}
	});
}

void applyPending(const std::shared_ptr<State> &state, const PendingLens &entry, const SourceShare &selected,
		  bool active)
{
	if (removed(entry.source))
		return;
	// sources stays empty, so writing one edit does not clear the flag on other candidates.
	// Editing B while A is selected stores B's lens with selection_active false; editing A stores
	// it with the selection's own active value.
	scene_bg08_depth_selection one;
	one.selected = entry.source;
	one.active = sameSource(entry.source, selected) && active;
	placeFilter(state->camera, state->matte, one, entry.lens);
}

// One pass: takes the State's work under its lock, writes it without.
void apply(const std::shared_ptr<State> &state)
{
	scene_bg08_depth_selection selection;
	std::vector<SourceShare> known;
	std::map<std::string, PendingLens> pending;
	uint64_t passSerial = 0;
	bool passDirty = false;
	{
		// The work is moved out and dirty reset in one locked step, so a request arriving during
		// the pass is recorded afresh and leads to another pass. A dead State drops its work,
		// because its successor has taken over.
		std::lock_guard<std::mutex> lock(state->mutex);
		if (state->dead) {
			state->dirty = false;
			state->pending.clear();
			state->known.clear();
			return;
		}
		selection = state->selection;
		known.swap(state->known);
		pending.swap(state->pending);
		passSerial = state->serial;
		passDirty = state->dirty;
		state->dirty = false;
	}

	// Without a live camera and matte no lens is written and the pending edits taken above are
	// dropped, but the flags can still be cleared below.
	const bool valid = !removed(state->camera) && !removed(state->matte);
	SourceShare selected;
	if (valid && !removed(selection.selected))
		selected = selection.selected;

	// Everything known from earlier selections plus the current candidates is cleared, except the
	// live selected source, whose flag is therefore not switched off and on again. After release()
	// nothing is selected, so the whole list is cleared.
	if (passDirty) {
		std::vector<SourceShare> stale = known;
		appendMissing(stale, selection.sources);
		stale.erase(std::remove_if(stale.begin(), stale.end(),
					   [&](const SourceShare &s) { return selected && sameSource(s, selected); }),
			    stale.end());
		const std::string cameraUuid = state->camera ? compat::sourceUuid(state->camera.get()) : std::string();
		if (!cameraUuid.empty() && !stale.empty())
			runOnGraphicsTask([&] { clearSelection(cameraUuid, stale, nullptr); });
	}

	// Pending edits go first, so that readLens below finds an edit just made to the selected
	// background instead of the older lens.
	if (valid)
		for (const auto &entry : pending)
			applyPending(state, entry.second, selected, selection.active);

	// This default is what gets published when no live background is selected.
	QJsonObject lens = depth08_lens_defaults();
	if (passDirty) {
		if (selected) {
			lens = readLens(state->camera, selected);
			placeFilter(state->camera, state->matte, selection, lens);
		}
		std::lock_guard<std::mutex> lock(state->mutex);
		// A selection or release made during the pass has raised the serial. If the pass began at
		// 4 and the State is now at 5, the result is not published; the pass owed for 5 publishes
		// its own.
		if (state->serial == passSerial) {
			state->appliedSerial = passSerial;
			state->appliedLens = lens;
		}
	}
}

void threadMain()
{
	Registry &r = registry();
	for (;;) {
		std::shared_ptr<State> state;
		{
			std::unique_lock<std::mutex> lock(r.mutex);
			// A stop request does not end the loop while States are queued; the thread returns
			// only once the queue is empty.
			r.wake.wait(lock, [&] { return r.stop || !r.queue.empty(); });
			if (r.queue.empty())
				return;
			state = r.queue.front();
			r.queue.pop_front();
		}

		// The whole pass is one graphics task, so the runOnGraphicsTask calls inside apply() run
		// in place.
		runOnGraphicsTask([&] { apply(state); });

		std::function<void()> settled;
		bool again = false;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			// The check for leftover work and the reset of queued share one lock with the
			// requests. A request therefore either lands before it and is seen here, or finds
			// queued false and queues the State again.
			if (!state->dirty && state->pending.empty()) {
				state->queued = false;
				settled = std::move(state->settledCallback);
				// A moved-from std::function has an unspecified value, so it is emptied
				// explicitly.
				state->settledCallback = nullptr;
			} else {
				again = true;
			}
		}
		// The State's mutex is already released here, which keeps the lock order. queued stays
		// true, so start() cannot add a second entry, and going to the back lets other cameras
		// have their turn.
		if (again) {
			std::lock_guard<std::mutex> lock(r.mutex);
			r.queue.push_back(state);
		}
		// Posted to the application's event loop with no lock held, so the callback may call back
		// into the routing. Without an application object it is dropped.
		if (settled) {
			if (QCoreApplication *app = QCoreApplication::instance())
				QMetaObject::invokeMethod(app, std::move(settled), Qt::QueuedConnection);
		}
	}
}

void start(const std::shared_ptr<State> &state)
{
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	// After a stop, or while the State is already queued, the request just stays recorded in the
	// State.
	if (r.stop || state->queued)
		return;
	state->queued = true;
	r.queue.push_back(state);
	// The thread is created with the first request that needs it.
	if (!r.thread.joinable()) {
		try {
			r.thread = std::thread(threadMain);
		} catch (...) {
			// The registry is still locked, so the last entry is the one pushed above. With queued
			// false again, the next request makes a new attempt.
			r.queue.pop_back();
			state->queued = false;
			r417_log_depth(LOG_WARNING, "routing thread could not start");
			return;
		}
	}
	r.wake.notify_one();
}

} // namespace

Handle &Handle::operator=(Handle &&other) noexcept
{
	if (this != &other)
		reset(std::move(other.state_));
	return *this;
}

void Handle::reset(std::shared_ptr<State> state)
{
	// The new State is in place before the old one is released. The local reference keeps the old
	// one alive through release(), and after that the queue does if a pass was scheduled.
	std::shared_ptr<State> old = std::exchange(state_, std::move(state));
	if (old)
		release(old);
}

std::shared_ptr<State> stateFor(obs_source_t *camera, obs_source_t *matte)
{
	auto state = std::make_shared<State>();
	state->camera = scene_bg08_share_ref(camera);
	state->matte = scene_bg08_share_ref(matte);
	if (!camera)
		return state;

	const std::string uuid = compat::sourceUuid(camera);
	std::shared_ptr<State> predecessor;
	{
		Registry &r = registry();
		std::lock_guard<std::mutex> lock(r.mutex);
		// Entries whose State has died are swept out here, which keeps the map from growing with
		// cameras no longer in use.
		for (auto it = r.states.begin(); it != r.states.end();)
			it = it->second.expired() ? r.states.erase(it) : std::next(it);
		std::weak_ptr<State> &entry = r.states[uuid];
		predecessor = entry.lock();
		entry = state;
	}
	// The registry lock has been given up by now, because taking a State's mutex under it would
	// reverse the lock order.
	if (predecessor) {
		std::lock_guard<std::mutex> lock(predecessor->mutex);
		predecessor->closing = true;
		predecessor->dead = true;
		predecessor->dirty = false;
		// The new State's containers are empty, so the swaps hand over the old contents and leave
		// the predecessor with none. Nothing is queued here: inherited edits are written with the
		// pass that the new State's first request or release starts.
		predecessor->pending.swap(state->pending);
		predecessor->known.swap(state->known);
		appendMissing(state->known, predecessor->selection.sources);
		state->settledCallback = std::move(predecessor->settledCallback);
		predecessor->settledCallback = nullptr;
	}
	return state;
}

void release(const std::shared_ptr<State> &state)
{
	if (!state)
		return;
	std::lock_guard<std::mutex> lock(state->mutex);
	if (state->dead || !state->camera)
		return;
	// The candidates are saved before the selection is emptied; otherwise the final pass would not
	// know which filters to clear.
	appendMissing(state->known, state->selection.sources);
	state->selection = scene_bg08_depth_selection();
	++state->serial;
	state->dirty = true;
	state->closing = true;
	start(state);
}

uint64_t submitSelection(const Handle &handle, const scene_bg08_depth_selection &selection)
{
	const std::shared_ptr<State> &state = handle.shared();
	if (!state)
		return 0;
	std::lock_guard<std::mutex> lock(state->mutex);
	if (state->closing)
		return state->serial;
	// Candidates of the outgoing selection are remembered so the next pass can clear those missing
	// from the new one. Going from A and B to B and C leaves A in known.
	appendMissing(state->known, state->selection.sources);
	state->selection = selection;
	++state->serial;
	state->dirty = true;
	start(state);
	return state->serial;
}

void submit(const Handle &handle, const SourceShare &background, const QJsonObject &lens)
{
	const std::shared_ptr<State> &state = handle.shared();
	if (!state || !background)
		return;
	const std::string uuid = compat::sourceUuid(background.get());
	std::lock_guard<std::mutex> lock(state->mutex);
	if (state->closing)
		return;
	// Keyed by source uuid, so several edits made before a pass cost one write. serial and dirty
	// stay untouched: a lens edit alone does not change what appliedLens() reports.
	state->pending[uuid] = PendingLens{background, lens};
	start(state);
}

bool appliedLens(const Handle &handle, uint64_t serial, QJsonObject &out)
{
	const std::shared_ptr<State> &state = handle.shared();
	// appliedSerial starts at 0, so without this test serial 0 would match before any pass had
	// run.
	if (!state || serial == 0)
		return false;
	std::lock_guard<std::mutex> lock(state->mutex);
	// Only the latest published serial matches: once 4 has been applied, asking for 3 gives false.
	if (serial != state->appliedSerial)
		return false;
	out = state->appliedLens;
	return true;
}

bool idle(const Handle &handle)
{
	const std::shared_ptr<State> &state = handle.shared();
	if (!state)
		return true;
	std::lock_guard<std::mutex> lock(state->mutex);
	return !state->queued;
}

void setSettledCallback(const Handle &handle, std::function<void()> &&callback)
{
	const std::shared_ptr<State> &state = handle.shared();
	if (!state)
		return;
	std::lock_guard<std::mutex> lock(state->mutex);
	// Setting a callback queues nothing; on an idle State it waits until the next pass has
	// settled.
	state->settledCallback = std::move(callback);
}

obs_source_t *findDepthFilter(obs_source_t *source, const std::string &cameraUuid)
{
	if (!source)
		return nullptr;
	struct Search {
		const std::string *uuid;
		obs_source_t *found;
	} search{&cameraUuid, nullptr};
	obs_source_enum_filters(
		source,
		[](obs_source_t *, obs_source_t *child, void *param) {
			auto *s = static_cast<Search *>(param);
			const char *id = obs_source_get_id(child);
			// The enumeration cannot be stopped early, so later filters are skipped once one is
			// found. A source may carry filters for several cameras, which is why camera_uuid is
			// compared as well as the id.
			if (s->found || !id || std::strcmp(id, kFilterId) != 0)
				return;
			r417::DataRef settings(obs_source_get_settings(child));
			const char *camera = obs_data_get_string(settings.get(), "camera_uuid");
			// The enumeration only lends child, so a reference of its own is taken; the caller
			// must give it back.
			if (camera && *s->uuid == camera)
				s->found = obs_source_get_ref(child);
		},
		&search);
	return search.found;
}

} // namespace Routing
} // namespace Depth08

void stopRoutingThread()
{
	Depth08::Routing::Registry &r = Depth08::Routing::registry();
	std::thread thread;
	{
		std::lock_guard<std::mutex> lock(r.mutex);
		r.stop = true;
		r.wake.notify_all();
		if (!r.thread.joinable())
			return;
		if (r.thread.get_id() == std::this_thread::get_id()) {
			r417_log_depth(LOG_WARNING, "routing thread asked to stop itself");
			return;
		}
		// Moving the thread out leaves r.thread not joinable, which is how a second call finds
		// nothing to do.
		thread = std::move(r.thread);
	}
	// Joined without the lock, since the thread needs the registry's mutex to work off the queue.
	thread.join();
}
