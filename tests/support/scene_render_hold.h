// A source whose drawing holds the graphics thread inside the render of the
// scene it sits in (the scene's video lock taken), for tests that prove a
// caller never waits for that render. A caller that waited would sit there
// until the hold gives up after 20 s, which release() reports as false.
#pragma once

#include "core/host/obs_holders.h"

#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testenv {

class SceneRenderHold {
public:
	// Adds the holding source to `scene` and puts the scene on output channel 0.
	explicit SceneRenderHold(obs_scene_t *scene)
	{
		static const obs_source_info info = [] {
			obs_source_info i = {};
			i.id = "r417_test_scene_render_hold";
			i.type = OBS_SOURCE_TYPE_INPUT;
			i.output_flags = OBS_SOURCE_VIDEO;
			i.get_name = [](void *) {
				return "scene render hold";
			};
			i.create = [](obs_data_t *, obs_source_t *) -> void * {
				return current();
			};
			i.destroy = [](void *) {
			};
			i.get_width = [](void *) {
				return 8u;
			};
			i.get_height = [](void *) {
				return 8u;
			};
			i.video_render = [](void *data, gs_effect_t *) {
				static_cast<SceneRenderHold *>(data)->frame();
			};
			return i;
		}();
		if (!obs_source_get_display_name(info.id))
			obs_register_source(&info);
		current() = this;
		source_.reset(obs_source_create_private(info.id, "hold", nullptr));
		item_ = obs_scene_add(scene, source_.get());
		obs_set_output_source(0, obs_scene_get_source(scene));
	}
	~SceneRenderHold()
	{
		release();
		obs_set_output_source(0, nullptr);
		obs_sceneitem_remove(item_);
		source_.reset();
		current() = nullptr;
	}
	SceneRenderHold(const SceneRenderHold &) = delete;
	SceneRenderHold &operator=(const SceneRenderHold &) = delete;

	// Returns once the graphics thread sits in the scene's render.
	void engage()
	{
		std::unique_lock<std::mutex> guard(lock);
		holding = true;
		released = false;
		entered = false;
		changed.wait(guard, [this] { return entered; });
	}
	bool release()
	{
		std::lock_guard<std::mutex> guard(lock);
		released = true;
		holding = false;
		changed.notify_all();
		return !gaveUp;
	}

private:
	static SceneRenderHold *&current()
	{
		static SceneRenderHold *hold = nullptr;
		return hold;
	}
	void frame()
	{
		std::unique_lock<std::mutex> guard(lock);
		if (!holding || entered)
			return;
		entered = true;
		changed.notify_all();
		gaveUp = !changed.wait_for(guard, std::chrono::seconds(20), [this] { return released; }) || gaveUp;
	}

	r417::SourceRef source_;
	obs_sceneitem_t *item_ = nullptr;
	std::mutex lock;
	std::condition_variable changed;
	bool holding = false, entered = false, released = false, gaveUp = false;
};

} // namespace testenv
