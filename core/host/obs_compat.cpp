#include "core/host/obs_compat.h"

#include "core/host/module_log.h"
#include "core/host/obs_holders.h"

#include <media-io/video-io.h>
#include <obs-config.h>
#include <obs-frontend-api.h>

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#define R417_HAVE_SOURCE_UUID (LIBOBS_API_VER >= MAKE_SEMANTIC_VERSION(29, 1, 0))
#define R417_HAVE_DOCK_BY_ID (LIBOBS_API_VER >= MAKE_SEMANTIC_VERSION(30, 0, 0))
#define R417_HAVE_USER_CONFIG (LIBOBS_API_VER >= MAKE_SEMANTIC_VERSION(31, 0, 0))
// Bounds crop and the transform calls that carry it (get_info2 / set_info2).
#define R417_HAVE_BOUNDS_CROP (LIBOBS_API_VER >= MAKE_SEMANTIC_VERSION(30, 1, 0))

namespace compat {

// ---- Source identity -------------------------------------------------------

#if R417_HAVE_SOURCE_UUID

std::string sourceUuid(obs_source_t *source)
{
	const char *id = source ? obs_source_get_uuid(source) : nullptr;
	return id ? id : "";
}

obs_source_t *sourceByUuid(const char *uuid)
{
	return uuid && *uuid ? obs_get_source_by_uuid(uuid) : nullptr;
}

void releaseSourceIndex() {}

#else

namespace {

// obs_data_t has no lock of its own: every read and write of the id goes
// through this mutex, as does the index. No strong reference is released
// while it is held: a last release destroys the source, which takes the
// host's source list lock, and lookups take this mutex under that lock.
std::mutex g_uuidMutex;
std::map<std::string, obs_weak_source_t *> g_index;

std::string storedUuid(obs_source_t *source)
{
	r417::DataRef priv(obs_source_get_private_settings(source));
	const char *id = priv ? obs_data_get_string(priv.get(), kUuidKey) : nullptr;
	return id ? id : "";
}

// True when the index maps id to a live source other than `source`.
bool heldByOther(const std::string &id, obs_source_t *source)
{
	auto it = g_index.find(id);
	return it != g_index.end() && !obs_weak_source_expired(it->second) &&
	       !obs_weak_source_references_source(it->second, source);
}

void indexSource(const std::string &id, obs_source_t *source)
{
	for (auto it = g_index.begin(); it != g_index.end();) {
		if (obs_weak_source_expired(it->second)) {
			obs_weak_source_release(it->second);
			it = g_index.erase(it);
		} else {
			++it;
		}
	}
	auto &slot = g_index[id];
	if (slot)
		obs_weak_source_release(slot);
	slot = obs_source_get_weak_source(source);
}

struct FindCtx {
	const std::string *id;
	obs_source_t *found;
};

bool matches(obs_source_t *source, const std::string &id)
{
	if (!source)
		return false;
	std::lock_guard<std::mutex> lock(g_uuidMutex);
	return storedUuid(source) == id;
}

void checkFilter(obs_source_t *, obs_source_t *filter, void *param)
{
	auto *ctx = static_cast<FindCtx *>(param);
	if (!ctx->found && matches(filter, *ctx->id))
		ctx->found = obs_source_get_ref(filter);
}

bool checkSource(void *param, obs_source_t *source)
{
	auto *ctx = static_cast<FindCtx *>(param);
	if (matches(source, *ctx->id)) {
		ctx->found = obs_source_get_ref(source);
		return !ctx->found;
	}
	obs_source_enum_filters(source, checkFilter, ctx);
	return !ctx->found;
}

} // namespace

std::string sourceUuid(obs_source_t *source)
{
	if (!source)
		return {};
	std::lock_guard<std::mutex> lock(g_uuidMutex);
	std::string id = storedUuid(source);
	if (!id.empty() && !heldByOther(id, source)) {
		auto it = g_index.find(id);
		if (it == g_index.end() || obs_weak_source_expired(it->second))
			indexSource(id, source);
		return id;
	}
	do {
		id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
	} while (heldByOther(id, source));
	r417::DataRef priv(obs_source_get_private_settings(source));
	if (priv)
		obs_data_set_string(priv.get(), kUuidKey, id.c_str());
	indexSource(id, source);
	return id;
}

obs_source_t *sourceByUuid(const char *uuid)
{
	if (!uuid || !*uuid)
		return nullptr;
	std::string id(uuid);
	obs_source_t *stale = nullptr;
	{
		std::lock_guard<std::mutex> lock(g_uuidMutex);
		auto it = g_index.find(id);
		if (it != g_index.end()) {
			obs_source_t *source = obs_weak_source_get_source(it->second);
			if (source && storedUuid(source) == id)
				return source;
			stale = source;
		}
	}
	obs_source_release(stale);
	// Not indexed yet (loaded, never asked for): search scenes and groups,
	// then every other source, each with its filters.
	FindCtx ctx{&id, nullptr};
	obs_enum_scenes(checkSource, &ctx);
	if (!ctx.found)
		obs_enum_sources(checkSource, &ctx);
	if (ctx.found) {
		std::lock_guard<std::mutex> lock(g_uuidMutex);
		if (!heldByOther(id, ctx.found))
			indexSource(id, ctx.found);
	}
	return ctx.found;
}

void releaseSourceIndex()
{
	std::lock_guard<std::mutex> lock(g_uuidMutex);
	for (auto &entry : g_index)
		obs_weak_source_release(entry.second);
	g_index.clear();
}

#endif

// ---- Settings --------------------------------------------------------------

// The host's obs_data_get_json_with_defaults keeps its text in the object, as
// obs_data_get_json does (see core/host/data_json.h); every host takes the
// effective values into a private copy instead.
namespace {

// The copy keeps at most kListCap entries of a list, and kListBudget entries
// of the lists in one outermost list and its entries: no reader takes more
// than 512 entries of one list (a mask's nodes), and editors copy the settings
// at every poll on the graphics thread, where a list of a million entries from
// a remote tool took seconds each time. Lists under different keys of an
// object do not share their budget, so one such list leaves the others whole.
constexpr size_t kListCap = 4096;
constexpr size_t kListBudget = 65536;

struct ListBudget {
	size_t left = kListBudget;
};

void copyEffective(obs_data_t *from, obs_data_t *to, ListBudget *inList, size_t &longestCut);

obs_data_array_t *copyArray(obs_data_array_t *from, ListBudget &budget, size_t &longestCut)
{
	obs_data_array_t *to = obs_data_array_create();
	const size_t count = obs_data_array_count(from);
	const size_t kept = std::min({count, kListCap, budget.left});
	budget.left -= kept;
	if (kept < count)
		longestCut = std::max(longestCut, count);
	for (size_t i = 0; i < kept; ++i) {
		r417::DataRef element(obs_data_array_item(from, i));
		r417::DataRef copy(obs_data_create());
		if (element)
			copyEffective(element.get(), copy.get(), &budget, longestCut);
		obs_data_array_push_back(to, copy.get());
	}
	return to;
}

// inList: the budget of the outermost list `from` lies in, or null.
void copyEffective(obs_data_t *from, obs_data_t *to, ListBudget *inList, size_t &longestCut)
{
	for (obs_data_item_t *item = obs_data_first(from); item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		switch (obs_data_item_gettype(item)) {
		case OBS_DATA_STRING:
			obs_data_set_string(to, name, obs_data_item_get_string(item));
			break;
		case OBS_DATA_NUMBER:
			if (obs_data_item_numtype(item) == OBS_DATA_NUM_DOUBLE)
				obs_data_set_double(to, name, obs_data_item_get_double(item));
			else
				obs_data_set_int(to, name, obs_data_item_get_int(item));
			break;
		case OBS_DATA_BOOLEAN:
			obs_data_set_bool(to, name, obs_data_item_get_bool(item));
			break;
		case OBS_DATA_OBJECT: {
			r417::DataRef child(obs_data_item_get_obj(item));
			r417::DataRef copy(obs_data_create());
			if (child)
				copyEffective(child.get(), copy.get(), inList, longestCut);
			obs_data_set_obj(to, name, copy.get());
			break;
		}
		case OBS_DATA_ARRAY: {
			r417::DataArrayRef child(obs_data_item_get_array(item));
			ListBudget own;
			ListBudget &budget = inList ? *inList : own;
			r417::DataArrayRef copy(child ? copyArray(child.get(), budget, longestCut)
						      : obs_data_array_create());
			obs_data_set_array(to, name, copy.get());
			break;
		}
		case OBS_DATA_NULL:
			break;
		}
	}
}

// The longest cut list's length, logged once while it stays the same.
std::atomic<size_t> g_loggedCut{0};

} // namespace

std::string dataJsonWithDefaults(obs_data_t *data)
{
	if (!data)
		return {};
	r417::DataRef copy(obs_data_create());
	size_t longestCut = 0;
	copyEffective(data, copy.get(), nullptr, longestCut);
	if (longestCut && g_loggedCut.exchange(longestCut) != longestCut)
		r417_log_filter(LOG_WARNING,
				"settings hold a list of %zu entries: editors read its first entries (at most %zu a "
				"list, %zu in a list and the lists in its entries)",
				longestCut, kListCap, kListBudget);
	const char *json = obs_data_get_json(copy.get());
	return json ? json : "";
}

// ---- Graphics tasks ----------------------------------------------------------

namespace {
std::atomic<bool> g_unloading{false};
}

void setModuleUnloading(bool unloading)
{
	g_unloading.store(unloading);
}

bool moduleUnloading()
{
	return g_unloading.load();
}

bool onGraphicsThread()
{
	return obs_in_task_thread(OBS_TASK_GRAPHICS);
}

bool graphicsTasksAvailable()
{
	if (g_unloading.load() || !obs_initialized())
		return false;
	video_t *video = obs_get_video();
	return video && !video_output_stopped(video);
}

namespace {

// One call handed to the graphics task. The waiter owns it; a call it gave up
// on stays alive (abandoned) for a task that may still be dequeued.
struct GraphicsCall {
	enum Phase { Queued, Running, Done, Abandoned };
	std::mutex mutex;
	std::condition_variable done;
	Phase phase = Queued;
	void (*fn)(void *) = nullptr;
	void *param = nullptr;
};

std::mutex g_abandonedMutex;
// Never freed: a task of the host may still be dequeued at exit.
auto *const g_abandoned = new std::vector<std::shared_ptr<GraphicsCall>>;

void graphicsCallTask(void *param)
{
	auto *call = static_cast<GraphicsCall *>(param);
	{
		std::lock_guard<std::mutex> lock(call->mutex);
		if (call->phase != GraphicsCall::Queued)
			return;
		call->phase = GraphicsCall::Running;
	}
	call->fn(call->param);
	std::lock_guard<std::mutex> lock(call->mutex);
	call->phase = GraphicsCall::Done;
	call->done.notify_all();
}

// Graphics tasks the module queued and the host has not run yet, by number.
// A video reset drops the host's queue with what is in it; the graphics
// thread's tick finds a task still here two frames after it was queued and
// has it queued again from the host's destruction thread (a task queued on the
// graphics thread would run inside the tick).
struct QueuedTask {
	void (*fn)(void *) = nullptr;
	void *param = nullptr;
	uint64_t frame = 0; // the tick count when (last) queued
};

struct TaskLedger {
	std::mutex mutex;
	std::map<uint64_t, QueuedTask> tasks;
	uint64_t next = 0;
	std::once_flag tickAdded;
	bool rescueQueued = false;
	std::atomic<uint64_t> frames{0};
};

// Never freed: a task of the host may still be dequeued at exit.
TaskLedger *const g_ledger = new TaskLedger;

void ledgerTask(void *param)
{
	QueuedTask task;
	{
		std::lock_guard<std::mutex> lock(g_ledger->mutex);
		auto it = g_ledger->tasks.find(uint64_t(reinterpret_cast<uintptr_t>(param)));
		if (it == g_ledger->tasks.end())
			return; // already run from another of its queue entries
		task = it->second;
		g_ledger->tasks.erase(it);
	}
	task.fn(task.param);
}

bool dropped(const QueuedTask &task, uint64_t frames)
{
	return task.frame + 2 <= frames;
}

void rescueTasks(void *)
{
	std::vector<uint64_t> again;
	{
		std::lock_guard<std::mutex> lock(g_ledger->mutex);
		g_ledger->rescueQueued = false;
		if (g_unloading.load())
			return;
		const uint64_t frames = g_ledger->frames.load();
		for (auto &[number, task] : g_ledger->tasks)
			if (dropped(task, frames)) {
				task.frame = frames;
				again.push_back(number);
			}
	}
	if (again.empty())
		return;
	r417_log_filter(LOG_WARNING, "%zu graphics task(s) dropped by a video reset; queued again", again.size());
	for (uint64_t number : again)
		obs_queue_task(OBS_TASK_GRAPHICS, ledgerTask, reinterpret_cast<void *>(uintptr_t(number)), false);
}

void ledgerTick(void *, float)
{
	const uint64_t frames = ++g_ledger->frames;
	std::unique_lock<std::mutex> lock(g_ledger->mutex);
	if (g_ledger->rescueQueued || g_unloading.load())
		return;
	bool any = false;
	for (const auto &entry : g_ledger->tasks)
		if (dropped(entry.second, frames)) {
			any = true;
			break;
		}
	if (!any)
		return;
	g_ledger->rescueQueued = true;
	lock.unlock();
	obs_queue_task(OBS_TASK_DESTROY, rescueTasks, nullptr, false);
}

} // namespace

void queueGraphicsTask(void (*fn)(void *), void *param)
{
	if (!fn)
		return;
	// The tick runs under the host's lock of its callbacks, then takes the ledger's.
	std::call_once(g_ledger->tickAdded, [] { obs_add_tick_callback(ledgerTick, nullptr); });
	uint64_t number = 0;
	{
		std::lock_guard<std::mutex> lock(g_ledger->mutex);
		number = ++g_ledger->next;
		g_ledger->tasks[number] = QueuedTask{fn, param, g_ledger->frames.load()};
	}
	obs_queue_task(OBS_TASK_GRAPHICS, ledgerTask, reinterpret_cast<void *>(uintptr_t(number)), false);
}

void runGraphicsTaskWait(void (*fn)(void *), void *param)
{
	if (!fn)
		return;
	if (onGraphicsThread() || !graphicsTasksAvailable()) {
		fn(param);
		return;
	}
	auto call = std::make_shared<GraphicsCall>();
	call->fn = fn;
	call->param = param;
	queueGraphicsTask(graphicsCallTask, call.get());
	std::unique_lock<std::mutex> lock(call->mutex);
	for (;;) {
		if (call->done.wait_for(lock, std::chrono::milliseconds(100),
					[&] { return call->phase == GraphicsCall::Done; }))
			return;
		// A task queued just before the host stopped its graphics thread
		// never runs: the call runs here instead of waiting for good.
		if (call->phase == GraphicsCall::Queued && !graphicsTasksAvailable()) {
			call->phase = GraphicsCall::Abandoned;
			lock.unlock();
			{
				std::lock_guard<std::mutex> keep(g_abandonedMutex);
				g_abandoned->push_back(call);
			}
			// Without a host left there is nothing to write to.
			if (!obs_initialized())
				return;
			r417_log_filter(LOG_WARNING, "graphics task did not run; the call runs in place");
			fn(param);
			return;
		}
	}
}

// ---- Scene items -------------------------------------------------------------

void sceneItemInfo(obs_sceneitem_t *item, obs_transform_info *info)
{
	if (!item || !info)
		return;
#if R417_HAVE_BOUNDS_CROP
	obs_sceneitem_get_info2(item, info);
#else
	obs_sceneitem_get_info(item, info);
#endif
}

void setSceneItemInfo(obs_sceneitem_t *item, const obs_transform_info *info)
{
	if (!item || !info)
		return;
#if R417_HAVE_BOUNDS_CROP
	obs_sceneitem_set_info2(item, info);
#else
	obs_sceneitem_set_info(item, info);
#endif
}

bool sceneitemBoundsCrop(const obs_sceneitem_t *item)
{
#if R417_HAVE_BOUNDS_CROP
	return item && obs_sceneitem_get_bounds_crop(item);
#else
	(void)item;
	return false;
#endif
}

// ---- Front-end extensions ----------------------------------------------------

void *frontendSymbol(const char *name)
{
	if (!name)
		return nullptr;
	void *symbol = nullptr;
	if (void *lib = dlopen("libobs-frontend-api.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
		symbol = dlsym(lib, name);
		dlclose(lib); // balances the reference NOLOAD took
	}
	return symbol ? symbol : dlsym(RTLD_DEFAULT, name);
}

// ---- Front-end docks and user configuration ----------------------------------

#if R417_HAVE_DOCK_BY_ID

bool addDockById(const char *id, const char *title, QWidget *widget)
{
	if (!id || !*id || !widget)
		return false;
	return obs_frontend_add_dock_by_id(id, title ? title : "", widget);
}

void removeDock(const char *id)
{
	if (id && *id)
		obs_frontend_remove_dock(id);
}

#else

namespace {

// Older hosts only list a dock we docked ourselves: keep the dock and the
// Docks-menu action the host made for it, so removal can delete both.
struct DockEntry {
	QPointer<QDockWidget> dock;
	QPointer<QAction> action;
};
std::map<std::string, DockEntry> g_docks;

QMainWindow *hostMainWindow()
{
	return qobject_cast<QMainWindow *>(static_cast<QWidget *>(obs_frontend_get_main_window()));
}

} // namespace

bool addDockById(const char *id, const char *title, QWidget *widget)
{
	if (!id || !*id || !widget)
		return false;
	QMainWindow *main = hostMainWindow();
	if (!main)
		return false;
	const QString name = QString::fromUtf8(id);
	auto known = g_docks.find(id);
	if ((known != g_docks.end() && known->second.dock) || main->findChild<QDockWidget *>(name)) {
		r417_log_filter(LOG_WARNING, "a dock with the id '%s' already exists", id);
		return false;
	}
	auto *dock = new QDockWidget(main);
	dock->setObjectName(name);
	dock->setWindowTitle(QString::fromUtf8(title ? title : ""));
	dock->setWidget(widget);
	main->addDockWidget(Qt::RightDockWidgetArea, dock);
	auto *action = static_cast<QAction *>(obs_frontend_add_dock(dock));
	if (!action) {
		dock->setWidget(nullptr);
		widget->setParent(nullptr);
		delete dock;
		return false;
	}
	g_docks[id] = DockEntry{dock, action};
	return true;
}

void removeDock(const char *id)
{
	if (!id)
		return;
	auto it = g_docks.find(id);
	if (it == g_docks.end())
		return;
	DockEntry entry = it->second;
	g_docks.erase(it);
	delete entry.action.data();
	delete entry.dock.data();
}

#endif

config_t *userConfig()
{
#if R417_HAVE_USER_CONFIG
	return obs_frontend_get_user_config();
#else
	return obs_frontend_get_global_config();
#endif
}

} // namespace compat
