// Routing of a camera's depth-of-field lens onto its background sources: the
// chosen background carries a private depth filter with selection_active true,
// every other candidate keeps its filter and lens with selection_active false.
// The panel calls in on the UI thread; the writes run on one routing thread,
// each pass on the host's graphics task.
#pragma once

#include "core/scene_background/scene_bg08_depth.h"

#include <obs.h>

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Depth08 {
namespace Routing {

// One host reference, given back by its last owner.
using SourceShare = std::shared_ptr<obs_source_t>;

// A lens edit for one background, not yet written.
struct PendingLens {
	SourceShare source;
	QJsonObject lens;
};

// The routing of one camera for one panel. camera and matte never change after
// creation; mutex guards every other field.
struct State {
	std::mutex mutex;
	SourceShare camera;
	SourceShare matte;
	scene_bg08_depth_selection selection;
	std::vector<SourceShare> known;             // earlier candidates that may still be active
	std::map<std::string, PendingLens> pending; // by background uuid; the latest edit wins
	uint64_t serial = 0;                        // selection changes
	uint64_t appliedSerial = 0;
	QJsonObject appliedLens;
	bool dirty = false;   // a selection pass is owed
	bool queued = false;  // in the queue or in a pass, not settled
	bool closing = false; // refuses new requests
	bool dead = false;    // replaced by a newer State of the same camera
	std::function<void()> settledCallback;
};

// Owns one State reference; letting go of it (destruction or reset) releases
// the State first, which schedules its final pass.
class Handle {
public:
	Handle() = default;
	explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
	Handle(const Handle &) = delete;
	Handle &operator=(const Handle &) = delete;
	Handle(Handle &&other) noexcept : state_(std::move(other.state_)) {}
	Handle &operator=(Handle &&other) noexcept;
	~Handle() { reset(); }

	void reset(std::shared_ptr<State> state = nullptr);
	State *get() const { return state_.get(); }
	const std::shared_ptr<State> &shared() const { return state_; }
	explicit operator bool() const { return state_ != nullptr; }

private:
	std::shared_ptr<State> state_;
};

// UI thread. A new State holding both sources; for a camera it becomes the
// camera's current State and retires an older one, which hands on its pending
// lenses, known candidates and settled callback. A null camera: unregistered.
std::shared_ptr<State> stateFor(obs_source_t *camera, obs_source_t *matte);
// Schedules the final pass that clears selection_active on every known candidate.
void release(const std::shared_ptr<State> &state);
// Records a selection and schedules a pass; the serial after the change
// (unchanged while closing).
uint64_t submitSelection(const Handle &handle, const scene_bg08_depth_selection &selection);
// Records the lens of one background and schedules a pass; nothing for an
// empty source or a closing State.
void submit(const Handle &handle, const SourceShare &background, const QJsonObject &lens);
// The lens the selection pass of this serial found on the chosen background.
bool appliedLens(const Handle &handle, uint64_t serial, QJsonObject &out);
// True when every request has been written (or never will be: routing stopped).
bool idle(const Handle &handle);
// Run once on the UI thread after the State has settled; replaces an earlier one.
void setSettledCallback(const Handle &handle, std::function<void()> &&callback);

// The depth filter of this camera on a source (a new reference), or null.
// Graphics thread or a routing pass.
obs_source_t *findDepthFilter(obs_source_t *source, const std::string &cameraUuid);

} // namespace Routing
} // namespace Depth08

// Stops the routing for good: every queued State still gets its passes, then
// the thread is joined. Later requests are recorded but never written. A second
// call does nothing; never call it from the routing thread.
void stopRoutingThread();
