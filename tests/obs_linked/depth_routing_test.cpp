// The routing of a camera's lens onto its backgrounds' private depth filters:
// what each pass writes, what it leaves alone, retiring a State, the final pass
// and stopping the routing.
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_grade.h"
#include "depth/depth08_lens.h"
#include "depth/depth08_routing.h"
#include "depth/depth_services.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/graphics_gate.h"
#include "tests/support/obs_harness.h"
#include "tests/support/source_update_counter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <chrono>
#include <thread>

using namespace sbg;
namespace R = Depth08::Routing;

namespace {

// Goes through the JSON text so that settings compare by value with a QJsonObject. The text
// belongs to data; the QByteArray copies it, so the result outlives data.
QJsonObject jsonOf(obs_data_t *data)
{
	return QJsonDocument::fromJson(QByteArray(obs_data_get_json(data))).object();
}

using testenv::GraphicsGate;

// Fixture with one camera and three colour sources as candidate backgrounds. Passes run on other
// threads, so a test submits, settles and only then reads the filters' settings.
class DepthRouting : public SceneBgTest {
protected:
	void SetUp() override
	{
		SceneBgTest::SetUp();
		// OBS returns no display name for an unknown id, so the type is registered once even when
		// several tests share a process.
		if (!obs_source_get_display_name("orv_depth08"))
			obs_register_source(&orv_depth08);
		makeCamera();
		cameraUuid = compat::sourceUuid(camera);
		a = colour("a");
		b = colour("b");
		c = colour("c");
	}
	// Every State's last pass is written before the sources go.
	void TearDown() override
	{
		// A test's handles are gone by now, and releasing one can queue a final pass. The shared
		// pointers in states let that pass still be waited for.
		for (const auto &state : states)
			settle(state);
		states.clear();
		SceneBgTest::TearDown();
	}
	std::shared_ptr<R::State> open()
	{
		// The extra owner kept here lets a test inspect a State after its handle is released.
		// Opening again for the same camera retires the State opened before.
		states.push_back(R::stateFor(camera, filter));
		return states.back();
	}

	scene_bg08_depth_selection select(obs_source_t *chosen, bool active = true)
	{
		scene_bg08_depth_selection s;
		s.selected = scene_bg08_share_ref(chosen);
		// All three sources are listed whichever is chosen, so a pass knows which backgrounds to
		// clear. With a as the choice, b and c are the ones to deactivate.
		for (obs_source_t *source : {a, b, c})
			s.sources.push_back(scene_bg08_share_ref(source));
		s.key = chosen ? obs_source_get_name(chosen) : "";
		s.name = s.key;
		s.active = active;
		return s;
	}
	// Waits until the State has written everything (bounded, not a timing check).
	void settle(const R::Handle &handle)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!R::idle(handle) && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		// A fatal assertion leaves only this helper: after a timeout the test is marked failed,
		// but its body goes on.
		ASSERT_TRUE(R::idle(handle));
	}
	void settle(const std::shared_ptr<R::State> &state)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		auto queued = [&] {
			// The lock covers a single read and is dropped before each sleep, so the pass being
			// waited for can take the mutex between polls.
			std::lock_guard<std::mutex> lock(state->mutex);
			return state->queued;
		};
		while (queued() && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		ASSERT_FALSE(queued());
	}
	// The depth filter of this test's camera on source (borrowed; the source holds it).
	obs_source_t *depthOf(obs_source_t *source, const std::string &uuid = "")
	{
		r417::SourceRef found(R::findDepthFilter(source, uuid.empty() ? cameraUuid : uuid));
		return found.get();
	}
	QJsonObject settingsOf(obs_source_t *filter)
	{
		DataRef settings(obs_source_get_settings(filter));
		return jsonOf(settings.get());
	}
	// A missing key also reads as false. Where it matters that a filter exists, check depthOf as
	// well.
	bool activeOf(obs_source_t *source) { return settingsOf(depthOf(source))["selection_active"].toBool(); }
	// A depth filter placed by hand, as an earlier session would have left it.
	obs_source_t *placeByHand(obs_source_t *source, const std::string &uuid, bool active)
	{
		QJsonObject s{{"lens", depth08_lens_defaults()},
			      {"camera_uuid", QString::fromStdString(uuid)},
			      {"selection_active", active}};
		DataRef settings(obs_data_create_from_json(QJsonDocument(s).toJson().constData()));
		r417::SourceRef f(obs_source_create_private("orv_depth08", "by hand", settings.get()));
		obs_source_filter_add(source, f.get());
		// The local reference ends on return; the pointer stays valid because the source's filter
		// list holds its own reference.
		return f.get();
	}
	QJsonObject lensWith(const char *key, double value)
	{
		// Starts from the complete default lens, so the submitted object has every key and differs
		// from the default in one value only.
		QJsonObject lens = depth08_lens_defaults();
		lens[key] = value;
		return lens;
	}

	std::vector<std::shared_ptr<R::State>> states;
	std::string cameraUuid;
	obs_source_t *a = nullptr, *b = nullptr, *c = nullptr;
};

} // namespace

TEST_F(DepthRouting, FirstSelectionPlacesTheFilterLastWithTheDefaultLens)
{
	// Placed first so that one chain shows two rules: the new filter goes after existing ones, and
	// a filter carrying another camera's uuid is neither reused nor changed.
	obs_source_t *foreign = placeByHand(a, "another-camera", true);
	R::Handle handle(open());
	const uint64_t serial = R::submitSelection(handle, select(a));
	EXPECT_EQ(serial, 1u);
	settle(handle);

	const std::vector<obs_source_t *> chain = filtersOf(a);
	ASSERT_EQ(chain.size(), 2u);
	EXPECT_EQ(chain[0], foreign);
	obs_source_t *placed = chain[1];
	EXPECT_EQ(placed, depthOf(a));
	EXPECT_STREQ(obs_source_get_name(placed), "Orvane · 背景景深（实验版）");
	const QJsonObject s = settingsOf(placed);
	EXPECT_EQ(s["lens"].toObject(), depth08_lens_defaults());
	EXPECT_EQ(s["camera_uuid"].toString().toStdString(), cameraUuid);
	EXPECT_EQ(s["matte_uuid"].toString().toStdString(), compat::sourceUuid(filter));
	// The fallback is true, so a key that was never written fails here instead of passing as
	// false.
	EXPECT_FALSE(s["breath_only"].toBool(true));
	EXPECT_TRUE(s["selection_active"].toBool());
	EXPECT_TRUE(settingsOf(foreign)["selection_active"].toBool()) << "another camera's filter is not ours";

	QJsonObject applied;
	// Serials start at 1, so 0 never names a pass. With serial 1 applied, asking for 0 or 2 gives
	// no lens; only 1 does.
	EXPECT_FALSE(R::appliedLens(handle, 0, applied));
	ASSERT_TRUE(R::appliedLens(handle, serial, applied));
	EXPECT_EQ(applied, depth08_lens_defaults());
	EXPECT_FALSE(R::appliedLens(handle, serial + 1, applied));
	EXPECT_TRUE(filtersOf(b).empty()) << "candidates get no filter of their own";
}

TEST_F(DepthRouting, SwitchingClearsTheOthersAndRepeatsWriteNothing)
{
	// Gives c a filter that is already inactive, so the passes below meet a candidate with nothing
	// to change.
	placeByHand(c, cameraUuid, false);
	R::Handle handle(open());
	// The edit comes before a has any filter; its aperture of 4 marks a's lens, to be told from
	// the default that b receives.
	R::submit(handle, scene_bg08_share_ref(a), lensWith("aperture", 4));
	R::submitSelection(handle, select(a));
	settle(handle);
	ASSERT_TRUE(depthOf(a));
	const int cUpdates = testenv::sourceUpdateCount(depthOf(c));

	const uint64_t serial = R::submitSelection(handle, select(b));
	settle(handle);
	EXPECT_FALSE(activeOf(a));
	EXPECT_EQ(settingsOf(depthOf(a))["lens"].toObject()["aperture"].toDouble(), 4) << "A keeps its lens";
	EXPECT_TRUE(activeOf(b));
	EXPECT_EQ(testenv::sourceUpdateCount(depthOf(c)), cUpdates) << "already false: not updated";
	QJsonObject applied;
	ASSERT_TRUE(R::appliedLens(handle, serial, applied));
	EXPECT_EQ(applied, depth08_lens_defaults());

	// Baselines are taken after the switch has settled, so any later difference comes from the
	// repeated selection alone.
	const int aUpdates = testenv::sourceUpdateCount(depthOf(a));
	const int bUpdates = testenv::sourceUpdateCount(depthOf(b));
	R::submitSelection(handle, select(b));
	settle(handle);
	EXPECT_EQ(testenv::sourceUpdateCount(depthOf(a)), aUpdates);
	EXPECT_EQ(testenv::sourceUpdateCount(depthOf(b)), bUpdates) << "identical settings: no update";

	R::submitSelection(handle, select(b, false));
	settle(handle);
	EXPECT_FALSE(activeOf(b)) << "a hidden choice is placed inactive";

	// Back to A: the lens the pass reads back is A's own.
	const uint64_t back = R::submitSelection(handle, select(a));
	settle(handle);
	ASSERT_TRUE(R::appliedLens(handle, back, applied));
	EXPECT_EQ(applied["aperture"].toDouble(), 4);
	EXPECT_TRUE(activeOf(a));
}

TEST_F(DepthRouting, LensEditsReachTheirBackgroundOnly)
{
	R::Handle handle(open());
	R::submitSelection(handle, select(a));
	settle(handle);
	R::submit(handle, scene_bg08_share_ref(a), lensWith("aperture", 2.5));
	R::submit(handle, scene_bg08_share_ref(a), lensWith("aperture", 5.6)); // the later edit wins
	R::submit(handle, scene_bg08_share_ref(b), lensWith("focal_mm", 85));
	R::submit(handle, nullptr, lensWith("focal_mm", 35)); // nothing
	settle(handle);
	EXPECT_EQ(settingsOf(depthOf(a))["lens"].toObject()["aperture"].toDouble(), 5.6);
	EXPECT_TRUE(activeOf(a));
	ASSERT_TRUE(depthOf(b));
	EXPECT_EQ(settingsOf(depthOf(b))["lens"].toObject()["focal_mm"].toDouble(), 85);
	EXPECT_FALSE(activeOf(b)) << "an edit of an unselected background does not activate it";

	// An edit and the selection of its background in the same pass: the pass
	// publishes the edited lens.
	uint64_t serial = 0;
	{
		// Holding the graphics thread keeps both submissions pending, so one pass takes them
		// together. Without the gate the edit could be written by an earlier pass and the combined
		// case would go untested.
		GraphicsGate gate;
		R::submit(handle, scene_bg08_share_ref(c), lensWith("roundness", 0.25));
		serial = R::submitSelection(handle, select(c));
	}
	settle(handle);
	QJsonObject applied;
	ASSERT_TRUE(R::appliedLens(handle, serial, applied));
	EXPECT_EQ(applied["roundness"].toDouble(), 0.25);
	EXPECT_TRUE(activeOf(c));
	EXPECT_FALSE(activeOf(a));
}

TEST_F(DepthRouting, AStoredLensThatFailsValidationReadsAsTheDefault)
{
	obs_source_t *f = placeByHand(a, cameraUuid, false);
	DataRef patch(obs_data_create_from_json(R"({"lens": {"aperture": 0.1, "extra": 1}})"));
	// Updating the filter directly puts an invalid lens into its settings without going through
	// the routing, so the next pass has to read a lens it did not write.
	obs_source_update(f, patch.get());
	R::Handle handle(open());
	const uint64_t serial = R::submitSelection(handle, select(a));
	settle(handle);
	QJsonObject applied;
	ASSERT_TRUE(R::appliedLens(handle, serial, applied));
	EXPECT_EQ(applied, depth08_lens_defaults());
	EXPECT_EQ(settingsOf(f)["lens"].toObject(), depth08_lens_defaults()) << "the invalid lens is replaced";
	EXPECT_EQ(filtersOf(a).size(), 1u) << "the existing filter is reused";
}

TEST_F(DepthRouting, ANewStateRetiresTheOldAndInheritsItsWork)
{
	R::Handle first(open());
	R::submitSelection(first, select(a));
	settle(first);
	// Keeps the first State reachable so its queue and serial can be checked after it is retired.
	const std::shared_ptr<R::State> old = first.shared();

	R::Handle second;
	{
		GraphicsGate gate; // the first State's edit waits in it
		R::submit(first, scene_bg08_share_ref(b), lensWith("aperture", 8));
		// Must happen while the gate is held: the edit for b is then still pending and has to be
		// inherited. Otherwise the first State might write it, and b would already have a filter
		// below.
		second.reset(open());
	}
	settle(old);
	EXPECT_FALSE(depthOf(b)) << "a retired State writes nothing";
	const uint64_t before = old->serial;
	// A refused selection returns the current serial without raising it, so the number does not
	// stand for a new pass.
	EXPECT_EQ(R::submitSelection(first, select(c)), before) << "refused: closing";
	R::submit(first, scene_bg08_share_ref(c), lensWith("aperture", 11));
	EXPECT_TRUE(R::idle(first));

	// This selection names no sources, so a can be cleared only through the candidates inherited
	// from the first State. It also starts the pass that writes the inherited edit.
	R::submitSelection(second, scene_bg08_depth_selection{});
	settle(second);
	ASSERT_TRUE(depthOf(b)) << "the inherited edit is written by the new State";
	EXPECT_EQ(settingsOf(depthOf(b))["lens"].toObject()["aperture"].toDouble(), 8);
	EXPECT_FALSE(activeOf(a)) << "the old selection's candidates are known to the new State";
	EXPECT_FALSE(depthOf(c));
	first.reset(); // a dead State's release schedules nothing
	EXPECT_TRUE(R::idle(second));
}

TEST_F(DepthRouting, ReleaseClearsEveryKnownCandidate)
{
	// Held by pointer so the test can release the handle midway and watch the final pass that the
	// release queues.
	auto handle = std::make_unique<R::Handle>(open());
	R::submitSelection(*handle, select(a));
	settle(*handle);
	R::submitSelection(*handle, select(b));
	settle(*handle);
	ASSERT_TRUE(activeOf(b));
	const std::shared_ptr<R::State> state = handle->shared();
	handle.reset();
	settle(state);
	EXPECT_FALSE(activeOf(a));
	EXPECT_FALSE(activeOf(b));
	// These fields are shared with the routing's threads, so they are read under the mutex. The
	// lock is declared after state and therefore unlocks before that reference goes.
	std::lock_guard<std::mutex> lock(state->mutex);
	EXPECT_TRUE(state->closing);
	EXPECT_EQ(state->appliedSerial, state->serial);
	EXPECT_EQ(state->appliedLens, depth08_lens_defaults());
}

TEST_F(DepthRouting, ARemovedCameraDropsPendingEditsAndPublishesTheDefault)
{
	R::Handle handle(open());
	R::submitSelection(handle, select(a));
	settle(handle);
	uint64_t serial = 0;
	{
		GraphicsGate gate;
		// Removed while the gate is held, so the camera is already gone when the pass for the edit
		// and the selection runs.
		obs_source_remove(camera);
		R::submit(handle, scene_bg08_share_ref(a), lensWith("aperture", 16));
		serial = R::submitSelection(handle, select(b));
	}
	settle(handle);
	EXPECT_EQ(settingsOf(depthOf(a))["lens"].toObject(), depth08_lens_defaults()) << "edit dropped";
	EXPECT_FALSE(activeOf(a)) << "stale candidates are still cleared";
	EXPECT_FALSE(depthOf(b)) << "no filter is placed";
	QJsonObject applied;
	// The serial is still answered, with the default lens, so a caller polling for it gets a
	// result although nothing was placed.
	ASSERT_TRUE(R::appliedLens(handle, serial, applied));
	EXPECT_EQ(applied, depth08_lens_defaults());
}

// Stopping is for good in the process: ctest runs each test in a process of its own.
TEST_F(DepthRouting, StopDrainsTheQueueThenNothingIsWritten)
{
	auto handle = std::make_unique<R::Handle>(open());
	R::submitSelection(*handle, select(a));
	settle(*handle);
	std::thread stopper;
	{
		GraphicsGate gate; // the pass for B waits in it while the stop begins
		R::submitSelection(*handle, select(b));
		// The stop waits for the queued pass, which waits for the gate. Calling it on this thread
		// would deadlock, because the gate opens only when this block ends.
		stopper = std::thread([] { stopRoutingThread(); });
		// Gives the stop time to begin while the pass is still held. If it begins later, the queue
		// is drained all the same, so the checks below hold either way.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	stopper.join();
	EXPECT_FALSE(activeOf(a)) << "the queued pass ran before the thread ended";
	ASSERT_TRUE(depthOf(b));
	EXPECT_TRUE(activeOf(b));

	handle.reset(); // its final pass is never written
	R::Handle later(open());
	R::submitSelection(later, select(c));
	R::submit(later, scene_bg08_share_ref(c), lensWith("aperture", 3));
	EXPECT_TRUE(R::idle(later)) << "never queued";
	// No event marks a write that must not happen, so a short wait gives a stray pass the chance
	// to show itself.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_TRUE(activeOf(b));
	EXPECT_FALSE(depthOf(c));
	stopRoutingThread(); // a second call does nothing
}

// The host stops its graphics thread before it unloads modules: a pass whose
// graphics task was queued and never runs is written in place, and the stop
// at unload returns.
TEST_F(DepthRouting, StopAtUnloadDoesNotWaitForAGraphicsTaskThatNeverRuns)
{
	R::Handle handle(open());
	{
		GraphicsGate gate; // the graphics thread runs no more tasks
		R::submitSelection(handle, select(a));
		// Set before the stop, which here runs on the thread holding the gate. With the flag unset
		// it would wait for the blocked graphics task, as in the test above, and never return.
		compat::setModuleUnloading(true);
		stopRoutingThread();
		EXPECT_TRUE(R::idle(handle));
		ASSERT_TRUE(depthOf(a)) << "written in place";
		EXPECT_TRUE(activeOf(a));
		// Reset before the gate opens, so the late task and the teardown run under the normal
		// setting.
		compat::setModuleUnloading(false);
	}
	EXPECT_EQ(filtersOf(a).size(), 1u) << "the late task does not run the pass again";
}
