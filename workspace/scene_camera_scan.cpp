/*
 * Walks a scene's item tree for camera sources and hands the result from the graphics thread to
 * the UI thread through a shared mailbox. request() packs the mailbox and a weak scene reference
 * into a heap job, runScan() fills the mailbox, and take() polls it. Because job and scan object
 * share the mailbox, a job may outlive the object: once the box is closed, a job that has yet to
 * start returns at once, and a later result lands where nobody reads it.
 */
#include "workspace/scene_camera_scan.h"

#include "core/camera/camera_source.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"

#include <cstring>
#include <mutex>
#include <utility>

struct SceneCameraScan::Mailbox {
	std::mutex lock;
	bool open = true; // false once the scan object is gone
	bool ready = false;
	Result result;
};

namespace {

struct Walk {
	SceneCameraScan::Result *out;
	bool insideSelected = false;
};

bool isCamera(obs_source_t *source)
{
	const char *id = source ? obs_source_get_id(source) : nullptr;
	return id && std::strcmp(id, r417::kCameraSourceId) == 0;
}

// Enumeration callback that calls itself for groups and nested scenes. It returns true because
// false would end the host's enumeration early.
bool collect(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
	auto *walk = static_cast<Walk *>(param);
	const bool selected = walk->insideSelected || obs_sceneitem_selected(item);
	obs_source_t *source = obs_sceneitem_get_source(item);
	if (isCamera(source)) {
		// Keyed by uuid, so a camera shown by two items is listed once, and counts as selected if
		// either item is.
		const QString uuid = QString::fromStdString(compat::sourceUuid(source));
		walk->out->cameras.insert(uuid);
		if (selected)
			walk->out->selected.insert(uuid);
	}
	obs_scene_t *inner = nullptr;
	if (obs_sceneitem_is_group(item))
		inner = obs_sceneitem_group_get_scene(item);
	else if (source)
		inner = obs_scene_from_source(source);
	if (inner) {
		// Saved and restored around the recursion; otherwise the siblings after a selected group
		// would count as selected too.
		const bool outer = walk->insideSelected;
		walk->insideSelected = selected;
		obs_scene_enum_items(inner, collect, walk);
		walk->insideSelected = outer;
	}
	return true;
}

struct ScanJob {
	std::shared_ptr<SceneCameraScan::Mailbox> box;
	r417::WeakSourceRef scene;
};

void runScan(void *param)
{
	std::unique_ptr<ScanJob> job(static_cast<ScanJob *>(param));
	{
		// The lock is dropped before the walk, so take() on the UI thread never waits for a whole
		// scan.
		std::lock_guard<std::mutex> guard(job->box->lock);
		if (!job->box->open)
			return;
	}
	SceneCameraScan::Result result;
	try {
		r417::SourceRef scene(obs_weak_source_get_source(job->scene.get()));
		result = SceneCameraScan::scanNow(scene.get());
	} catch (...) { // out of memory: an empty scan of no scene
		result = SceneCameraScan::Result();
		r417_log_workspace(LOG_WARNING, "scene scan ran out of memory");
	}
	std::lock_guard<std::mutex> guard(job->box->lock);
	job->box->result = std::move(result);
	job->box->ready = true;
}

} // namespace

SceneCameraScan::SceneCameraScan() : box(std::make_shared<Mailbox>()) {}

SceneCameraScan::~SceneCameraScan()
{
	std::lock_guard<std::mutex> guard(box->lock);
	box->open = false;
}

void SceneCameraScan::forget()
{
	{
		std::lock_guard<std::mutex> guard(box->lock);
		box->open = false;
	}
	// A fresh box keeps a late result of the old job from being taken as the answer to the next
	// request.
	box = std::make_shared<Mailbox>();
	requested = false;
}

SceneCameraScan::Result SceneCameraScan::scanNow(obs_source_t *scene)
{
	Result result;
	obs_scene_t *data = scene ? obs_scene_from_source(scene) : nullptr;
	if (!data)
		return result;
	result.sceneUuid = QString::fromStdString(compat::sourceUuid(scene));
	Walk walk{&result};
	obs_scene_enum_items(data, collect, &walk);
	return result;
}

void SceneCameraScan::request(obs_source_t *scene)
{
	if (requested)
		return;
	auto job = std::make_unique<ScanJob>();
	job->box = box;
	job->scene.reset(scene ? obs_source_get_weak_source(scene) : nullptr);
	// Set only once the job is complete, so an exception while building it leaves the object ready
	// for another request.
	requested = true;
	if (compat::onGraphicsThread() || !compat::graphicsTasksAvailable())
		runScan(job.release());
	else
		compat::queueGraphicsTask(runScan, job.release());
}

bool SceneCameraScan::pending() const
{
	return requested;
}

bool SceneCameraScan::take(Result *out)
{
	if (!requested)
		return false;
	{
		std::lock_guard<std::mutex> guard(box->lock);
		if (!box->ready)
			return false;
		box->ready = false;
		*out = std::move(box->result);
	}
	requested = false;
	return true;
}
