#include "core/scene_background/scene_bg08_walk.h"

#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_model.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

using r417::SceneItemRef;
using r417::SourceRef;

namespace {

thread_local const scene_bg08_walk *inScope = nullptr;

bool addItem(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
	obs_sceneitem_addref(item);
	static_cast<std::vector<SceneItemRef> *>(param)->emplace_back(item);
	return true;
}

std::vector<SceneItemRef> itemsOf(obs_scene_t *scene)
{
	std::vector<SceneItemRef> items;
	if (scene)
		obs_scene_enum_items(scene, addItem, &items);
	return items;
}

void walkTree(std::vector<scene_bg08_context::entry> &out, obs_scene_t *scene, obs_sceneitem_t *group)
{
	for (SceneItemRef &ref : itemsOf(scene)) {
		obs_sceneitem_t *item = ref.get();
		out.push_back({std::move(ref), group});
		if (obs_sceneitem_is_group(item))
			walkTree(out, obs_sceneitem_group_get_scene(item), item);
	}
}

bool addScene(void *param, obs_source_t *scene)
{
	if (!obs_source_is_group(scene))
		static_cast<std::vector<SourceRef> *>(param)->emplace_back(obs_source_get_ref(scene));
	return true;
}

void allItems(std::vector<SceneItemRef> &out, obs_scene_t *scene)
{
	for (SceneItemRef &ref : itemsOf(scene)) {
		obs_sceneitem_t *item = ref.get();
		out.push_back(std::move(ref));
		if (obs_sceneitem_is_group(item))
			allItems(out, obs_sceneitem_group_get_scene(item));
	}
}

} // namespace

void scene_bg08_walk_now(scene_bg08_walk &walk)
{
	walk.items.clear();
	walk.uses.clear();
	if (!walk.scene)
		return;
	walkTree(walk.items, obs_scene_from_source(walk.scene.get()), nullptr);
	std::vector<SourceRef> scenes;
	obs_enum_scenes(addScene, &scenes);
	for (const SourceRef &scene : scenes)
		allItems(walk.uses, obs_scene_from_source(scene.get()));
}

scene_bg08_walk_scope::scene_bg08_walk_scope(const scene_bg08_walk *walk) : previous(inScope)
{
	inScope = walk;
}

scene_bg08_walk_scope::~scene_bg08_walk_scope()
{
	inScope = previous;
}

const scene_bg08_walk *scene_bg08_walk_scope::current()
{
	return inScope;
}

struct scene_bg08_walk_feed::Mailbox {
	std::mutex lock;
	bool open = true;        // false once the feed is gone
	uint64_t generation = 0; // of the walks the feed still takes in
	std::unique_ptr<scene_bg08_walk> done;
};

namespace {

// Holds no strong reference until it runs: a task the host never runs (queued
// as it stops its graphics thread) keeps no scene alive into the host's forced
// teardown of what is left.
struct WalkJob {
	std::shared_ptr<scene_bg08_walk_feed::Mailbox> box;
	r417::WeakSourceRef scene;
	std::unique_ptr<scene_bg08_walk> walk; // empty until the task runs
	uint64_t generation = 0;
};

void runWalk(void *param)
{
	std::unique_ptr<WalkJob> job(static_cast<WalkJob *>(param));
	{
		std::lock_guard<std::mutex> guard(job->box->lock);
		if (!job->box->open)
			return;
	}
	std::unique_ptr<scene_bg08_walk> walk = std::move(job->walk);
	walk->scene.reset(obs_weak_source_get_source(job->scene.get()));
	try {
		scene_bg08_walk_now(*walk);
	} catch (...) { // out of memory: the walk stays empty
		walk->items.clear();
		walk->uses.clear();
	}
	std::lock_guard<std::mutex> guard(job->box->lock);
	if (job->box->open && job->box->generation == job->generation)
		job->box->done = std::move(walk);
	// A walk the feed no longer takes ends here, after the lock, as the
	// host's own render releases the items it prunes.
}

} // namespace

scene_bg08_walk_feed::scene_bg08_walk_feed() : box(std::make_shared<Mailbox>()) {}

// Never waits: a walk still on its way finds the mailbox closed and walks
// nothing; a landed one not yet taken in ends here.
scene_bg08_walk_feed::~scene_bg08_walk_feed()
{
	std::unique_ptr<scene_bg08_walk> landed;
	std::lock_guard<std::mutex> guard(box->lock);
	box->open = false;
	landed = std::move(box->done);
}

void scene_bg08_walk_feed::takeIn()
{
	if (!requested)
		return;
	std::unique_ptr<scene_bg08_walk> done;
	{
		std::lock_guard<std::mutex> guard(box->lock);
		done = std::move(box->done);
	}
	if (done) {
		taken = std::move(done);
		requested = false;
	}
}

const scene_bg08_walk *scene_bg08_walk_feed::latest()
{
	takeIn();
	SourceRef scene(scene_bg08_editing_scene());
	if (!scene)
		return &none;
	if (!requested) {
		auto job = std::make_unique<WalkJob>();
		job->box = box;
		job->scene.reset(obs_source_get_weak_source(scene.get()));
		job->walk = std::make_unique<scene_bg08_walk>();
		{
			std::lock_guard<std::mutex> guard(box->lock);
			job->generation = box->generation;
		}
		requested = true;
		if (compat::onGraphicsThread() || !compat::graphicsTasksAvailable()) {
			runWalk(job.release());
			takeIn();
		} else {
			compat::queueGraphicsTask(runWalk, job.release());
		}
	}
	return taken && taken->scene.get() == scene.get() ? taken.get() : nullptr;
}

const scene_bg08_walk *scene_bg08_walk_feed::walkHere()
{
	SourceRef scene(scene_bg08_editing_scene());
	if (!scene)
		return &none;
	auto walk = std::make_unique<scene_bg08_walk>();
	walk->scene = std::move(scene);
	scene_bg08_walk_now(*walk);
	std::unique_ptr<scene_bg08_walk> superseded;
	{
		std::lock_guard<std::mutex> guard(box->lock);
		++box->generation;
		superseded = std::move(box->done);
	}
	requested = false;
	taken = std::move(walk);
	return taken.get();
}

void scene_bg08_walk_feed::forget()
{
	if (!requested && !taken)
		return;
	std::unique_ptr<scene_bg08_walk> landed;
	{
		std::lock_guard<std::mutex> guard(box->lock);
		++box->generation;
		landed = std::move(box->done);
	}
	requested = false;
	taken.reset();
}
