// The editing scene's items, walked in a graphics task between renders, for
// the UI's periodic polls: the host's scene walk waits while the graphics
// thread renders that scene. Inside a scene_bg08_walk_scope the manager's
// scene walks on this thread read the walk in place of the scene. UI thread.
#pragma once

#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_context.h"

#include <memory>
#include <vector>

struct scene_bg08_walk {
	r417::SourceRef scene;                        // the editing scene when the walk was asked for
	std::vector<scene_bg08_context::entry> items; // its items as scene_bg08_find_camera_item walks them
	std::vector<r417::SceneItemRef> uses; // the items of every scene, groups walked, for use counts (with a scene)
};

// Walks `scene` now, on any thread.
void scene_bg08_walk_now(scene_bg08_walk &walk);

class scene_bg08_walk_scope {
public:
	explicit scene_bg08_walk_scope(const scene_bg08_walk *walk);
	~scene_bg08_walk_scope();
	scene_bg08_walk_scope(const scene_bg08_walk_scope &) = delete;
	scene_bg08_walk_scope &operator=(const scene_bg08_walk_scope &) = delete;

	// The walk in scope on this thread, or null.
	static const scene_bg08_walk *current();

private:
	const scene_bg08_walk *previous;
};

// Keeps a recent walk of the editing scene: each call takes in a finished
// walk and queues the next one, never waiting for it.
class scene_bg08_walk_feed {
public:
	scene_bg08_walk_feed();
	~scene_bg08_walk_feed();
	scene_bg08_walk_feed(const scene_bg08_walk_feed &) = delete;
	scene_bg08_walk_feed &operator=(const scene_bg08_walk_feed &) = delete;

	// The newest walk of the scene that is still the editing scene, or null
	// (none yet, or the editing scene changed since); an empty walk when
	// there is no editing scene.
	const scene_bg08_walk *latest();
	// Walks the editing scene here, waiting while the graphics thread renders
	// it, and keeps that walk as the newest: one on its way is not taken in.
	const scene_bg08_walk *walkHere();
	// Lets the walks go (one on its way is not taken in), for a poll that
	// stops: a kept walk holds the items of every scene.
	void forget();

	struct Mailbox;

private:
	void takeIn();

	std::shared_ptr<Mailbox> box;
	std::unique_ptr<scene_bg08_walk> taken;
	scene_bg08_walk none; // no editing scene
	bool requested = false;
};
