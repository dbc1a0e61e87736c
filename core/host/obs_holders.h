// Scoped holders for reference-counted host objects. Where a reference is only
// held and let go, libobs' own obs.hpp holders (OBSSourceAutoRelease,
// OBSDataAutoRelease, ...) serve; these add get(), release() (hand the
// reference on) and reset(), and cover properties and weak sources alike.
#pragma once

#include <obs.h>

#include <utility>

namespace r417 {

template<typename T, void (*Release)(T *)> class ObsRef {
public:
	ObsRef() = default;
	explicit ObsRef(T *object) : object_(object) {}
	ObsRef(const ObsRef &) = delete;
	ObsRef &operator=(const ObsRef &) = delete;
	ObsRef(ObsRef &&other) noexcept : object_(other.release()) {}
	ObsRef &operator=(ObsRef &&other) noexcept
	{
		if (this != &other)
			reset(other.release());
		return *this;
	}
	~ObsRef() { reset(); }

	T *get() const { return object_; }
	explicit operator bool() const { return object_ != nullptr; }
	T *release() { return std::exchange(object_, nullptr); }
	void reset(T *object = nullptr)
	{
		T *old = std::exchange(object_, object);
		if (old)
			Release(old);
	}

private:
	T *object_ = nullptr;
};

using SourceRef = ObsRef<obs_source_t, obs_source_release>;
using WeakSourceRef = ObsRef<obs_weak_source_t, obs_weak_source_release>;
using DataRef = ObsRef<obs_data_t, obs_data_release>;
using DataArrayRef = ObsRef<obs_data_array_t, obs_data_array_release>;
using SceneRef = ObsRef<obs_scene_t, obs_scene_release>;
using SceneItemRef = ObsRef<obs_sceneitem_t, obs_sceneitem_release>;
using PropertiesRef = ObsRef<obs_properties_t, obs_properties_destroy>;

} // namespace r417
