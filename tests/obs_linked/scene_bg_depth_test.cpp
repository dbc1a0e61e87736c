// The background chosen for depth of field, and the refusals in their order.
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_bg08_walk.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/graphics_hold.h"
#include "tests/support/scene_render_hold.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace sbg;

namespace {

// Starts with a group that holds, bottom first, the image, the video, the camera and a colour
// item. Nothing is selected, but the image is remembered because it was added last.
class SceneBgDepth : public SceneBgTest {
protected:
	void SetUp() override
	{
		SceneBgTest::SetUp();
		scene = makeScene("scene");
		makeCamera();
		add(scene, camera);
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 3, writeClip("v.mkv"), &videoRef, nullptr));
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng("i.png", 0xFF0000FF), &imageRef,
						      nullptr));
		groupItem = itemsOf(scene).back();
		// Added to the group's inner scene directly, so it ends up on top, above the camera.
		colourItem = obs_scene_add(obs_sceneitem_group_get_scene(groupItem), colour("colour"));
		// Adding a background can leave it selected. Clearing the selection lets a test decide
		// between a live selection and the remembered key.
		for (obs_sceneitem_t *item : members())
			obs_sceneitem_select(item, false);
	}
	std::vector<obs_sceneitem_t *> members() { return itemsOf(obs_sceneitem_group_get_scene(groupItem)); }
	obs_sceneitem_t *itemOf(const scene_bg08_item_ref &ref)
	{
		for (obs_sceneitem_t *item : members())
			if (obs_sceneitem_get_id(item) == ref.item_id)
				return item;
		return nullptr;
	}
	// Reads the key that the manager stores in the group's private settings; an unset key reads as
	// an empty string.
	std::string remembered()
	{
		return privateString(obs_sceneitem_get_source(groupItem), "scene_background08_selected");
	}
	// Keeps the order of the list, so a comparison of names also checks the order of the sources.
	std::vector<std::string> sourceNames(const scene_bg08_depth_selection &s)
	{
		std::vector<std::string> names;
		for (const auto &source : s.sources)
			names.push_back(obs_source_get_name(source.get()));
		return names;
	}

	obs_scene_t *scene = nullptr;
	obs_sceneitem_t *groupItem = nullptr, *colourItem = nullptr;
	scene_bg08_item_ref videoRef, imageRef;
};

} // namespace

TEST_F(SceneBgDepth, OneSelectedImageIsChosenAndRemembered)
{
	// add_background remembered the image; make the video the remembered one.
	ASSERT_TRUE(scene_bg08_select_background(camera, videoRef));
	// select_background selects the video item as well. Unless it is cleared here, two items would
	// be selected and the call would refuse.
	obs_sceneitem_select(itemOf(videoRef), false);
	obs_sceneitem_select(itemOf(imageRef), true);
	scene_bg08_depth_selection s = scene_bg08_select_for_depth(camera);
	ASSERT_TRUE(s.selected);
	EXPECT_EQ(compat::sourceUuid(s.selected.get()), imageRef.source_uuid);
	EXPECT_EQ(s.key, scene_bg08_item_key(imageRef));
	// The video was added first and took the plain name, so the image got the number 2.
	EXPECT_EQ(s.name, "Orvane · 背景 2");
	EXPECT_EQ(s.message, "");
	EXPECT_TRUE(s.active);
	// A single live selection replaces the remembered video.
	EXPECT_EQ(remembered(), scene_bg08_item_key(imageRef));
	EXPECT_EQ(sourceNames(s),
		  (std::vector<std::string>{"Orvane · 背景 2", "Orvane · 背景", "colour", "Orvane · 摄像头与背景"}))
		<< "bottom first (the colour sits above the camera), then the group";

	// With nothing selected, the choice falls back to the remembered key.
	obs_sceneitem_select(itemOf(imageRef), false);
	s = scene_bg08_select_for_depth(camera);
	ASSERT_TRUE(s.selected) << "the remembered choice stands";
	EXPECT_EQ(s.key, scene_bg08_item_key(imageRef));
}

TEST_F(SceneBgDepth, RefusalsInTheirOrder)
{
	obs_sceneitem_select(itemOf(imageRef), true);
	obs_sceneitem_select(itemOf(videoRef), true);
	const std::string before = remembered();
	scene_bg08_depth_selection s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "请选择一个背景，景深不同时处理多个图层");
	// With two items selected there is no single item to name, so the key is built from the
	// scene's uuid, and the remembered choice stays as it was.
	EXPECT_EQ(s.key, "multiple:" + imageRef.scene_uuid);
	EXPECT_FALSE(s.selected);
	EXPECT_EQ(remembered(), before);
	// The image, the video, the colour and the group: sources are listed even when the choice is
	// refused.
	EXPECT_EQ(s.sources.size(), 4u);

	obs_sceneitem_select(itemOf(imageRef), false);
	obs_sceneitem_select(itemOf(videoRef), false);
	obs_sceneitem_select(colourItem, true);
	s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "景深仅处理选中的背景图片或视频");
	EXPECT_FALSE(s.selected);
	EXPECT_EQ(s.name, "colour");
	EXPECT_EQ(remembered(), s.key) << "remembered before the kind is checked";

	obs_sceneitem_select(colourItem, false);
	obs_sceneitem_select(itemOf(videoRef), true);
	// Created without becoming the editing scene, so the second use of the video lies outside the
	// scene being edited and still counts.
	obs_scene_t *other = makeScene("other", false);
	SourceRef video(compat::sourceByUuid(videoRef.source_uuid.c_str()));
	obs_sceneitem_t *elsewhere = obs_scene_add(other, video.get());
	s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "此背景源被多处共用，请先复制为独立源以免影响其他图层");
	EXPECT_FALSE(s.selected);
	// Back to a single use, otherwise the refusal for sharing could hide the one tested next.
	obs_sceneitem_remove(elsewhere);

	// This marks the source as removed, while the reference held in `video` keeps the object
	// itself alive for the call.
	obs_source_remove(video.get());
	s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "选中的背景已移除");
	EXPECT_FALSE(s.selected);
}

// The choice is active only when both the item and its group are visible. Each is hidden on its
// own here, then both are shown again.
TEST_F(SceneBgDepth, HiddenChoiceOrGroupPausesButStaysChosen)
{
	obs_sceneitem_select(itemOf(imageRef), true);
	obs_sceneitem_set_visible(groupItem, false);
	scene_bg08_depth_selection s = scene_bg08_select_for_depth(camera);
	EXPECT_TRUE(s.selected);
	EXPECT_FALSE(s.active);
	EXPECT_EQ(s.message, "所选背景已隐藏，景深暂停");
	obs_sceneitem_set_visible(groupItem, true);
	obs_sceneitem_set_visible(itemOf(imageRef), false);
	s = scene_bg08_select_for_depth(camera);
	EXPECT_TRUE(s.selected);
	EXPECT_FALSE(s.active);
	obs_sceneitem_set_visible(itemOf(imageRef), true);
	EXPECT_TRUE(scene_bg08_select_for_depth(camera).active);
}

TEST_F(SceneBgDepth, NothingChosenOrNoGroup)
{
	obs_source_t *group = obs_sceneitem_get_source(groupItem);
	DataRef priv(obs_source_get_private_settings(group));
	// A key that fits no item, and SetUp cleared the selection, so neither way of choosing finds a
	// background.
	obs_data_set_string(priv.get(), "scene_background08_selected", "gone:1:nothing");
	scene_bg08_depth_selection s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "请选择一个背景图片或视频");
	EXPECT_FALSE(s.selected);
	EXPECT_EQ(s.sources.size(), 4u) << "the remaining backgrounds and the group";

	// The new scene becomes the editing scene and has no group of this camera, so even the source
	// list is empty.
	makeScene("elsewhere");
	s = scene_bg08_select_for_depth(camera);
	EXPECT_EQ(s.message, "请先选择当前摄像头的背景素材");
	EXPECT_TRUE(s.sources.empty());
	EXPECT_EQ(s.key, "");
}

// The depth panel's poll reads the scene as a graphics task walked it between
// renders: the same choice and refusals as the live walk (selection and
// visibility read live), and no wait while the graphics thread renders the scene.
TEST_F(SceneBgDepth, ThePollsWalkChoosesAsTheLiveWalkAndNeverWaitsForTheRender)
{
	scene_bg08_walk_feed feed;
	testenv::SceneRenderHold hold(scene);
	// A walk asked for after the arrangement, landed.
	const auto walked = [&] {
		// The first landing flushes a walk queued before the arrangement. latest() then asks for a
		// new one, the second landing runs it, and the last call takes it in.
		testenv::landQueuedTasks(camera);
		feed.latest();
		testenv::landQueuedTasks(camera);
		return feed.latest();
	};
	obs_scene_t *other = makeScene("other", false);
	SourceRef video(compat::sourceByUuid(videoRef.source_uuid.c_str()));
	// The cases build on each other, so their order matters: each starts from the selection and
	// visibility that the one before it left.
	struct Case {
		const char *name;
		std::function<void()> arrange;
	} cases[] = {
		{"the selected image",
		 [&] {
			 obs_sceneitem_select(itemOf(imageRef), true);
		 }},
		{"the remembered one",
		 [&] {
			 // The live call of the first case remembered the image, so clearing its selection
			 // tests the fallback.
			 obs_sceneitem_select(itemOf(imageRef), false);
		 }},
		{"two selected",
		 [&] {
			 obs_sceneitem_select(itemOf(imageRef), true);
			 obs_sceneitem_select(itemOf(videoRef), true);
		 }},
		{"a hidden video",
		 [&] {
			 // The video stays selected from the case before, which makes it the single choice,
			 // now hidden.
			 obs_sceneitem_select(itemOf(imageRef), false);
			 obs_sceneitem_set_visible(itemOf(videoRef), false);
		 }},
		{"a video used twice",
		 [&] {
			 // The video is still selected and hidden here. The expected message after the loop
			 // shows that sharing is reported ahead of hiding.
			 obs_scene_add(other, video.get());
		 }},
	};
	for (const Case &c : cases) {
		c.arrange();
		// Taken outside a walk scope and before the hold, so it reads the scene itself and serves
		// as the reference.
		const scene_bg08_depth_selection live = scene_bg08_select_for_depth(camera);
		ASSERT_TRUE(walked()) << c.name;
		hold.engage();
		scene_bg08_depth_selection polled;
		{
			// A walk queued now lands after the render; the one taken in serves.
			const scene_bg08_walk *walk = feed.latest();
			ASSERT_TRUE(walk) << c.name;
			// While the scope lives, the selection call below uses this walk. The scope ends
			// before the hold is released.
			const scene_bg08_walk_scope scope(walk);
			polled = scene_bg08_select_for_depth(camera);
		}
		// release() reports whether the poll got through while the render was held.
		EXPECT_TRUE(hold.release()) << c.name << ": the poll waited for the scene's render";
		EXPECT_EQ(polled.key, live.key) << c.name;
		EXPECT_EQ(polled.message, live.message) << c.name;
		EXPECT_EQ(polled.name, live.name) << c.name;
		EXPECT_EQ(polled.selected.get(), live.selected.get()) << c.name;
		EXPECT_EQ(polled.active, live.active) << c.name;
		EXPECT_EQ(sourceNames(polled), sourceNames(live)) << c.name;
	}
	EXPECT_EQ(scene_bg08_select_for_depth(camera).message, "此背景源被多处共用，请先复制为独立源以免影响其他图层");

	makeScene("elsewhere");
	EXPECT_FALSE(feed.latest()) << "no walk of a scene that is no longer the editing scene";
}

// A walk still queued when its feed goes holds nothing: the scene it was
// asked for goes at once, and the task, run later, walks nothing.
TEST_F(SceneBgDepth, AWalkOnItsWayWhenItsFeedGoesKeepsNoSceneAlive)
{
	testenv::SceneRenderHold hold(scene);
	// Created directly and not through makeScene: the fixture would keep its own reference until
	// TearDown, and the scene could not go away during the test.
	obs_scene_t *walked = obs_scene_create("walked");
	obs_scene_add(walked, camera);
	// A weak reference shows whether the scene still exists without keeping it alive.
	r417::WeakSourceRef weak(obs_source_get_weak_source(obs_scene_get_source(walked)));
	fakefe::setCurrentScene(obs_scene_get_source(walked));
	hold.engage();
	auto feed = std::make_unique<scene_bg08_walk_feed>();
	EXPECT_FALSE(feed->latest()) << "queued behind the held render";
	// The feed goes while its task is still queued behind the held render.
	feed.reset();
	// The front-end is moved off the scene before the last reference is released, so that only the
	// queued walk could still hold it.
	fakefe::setCurrentScene(obs_scene_get_source(scene));
	obs_source_remove(obs_scene_get_source(walked));
	obs_scene_release(walked);
	SourceRef alive(obs_weak_source_get_source(weak.get()));
	EXPECT_FALSE(alive) << "the queued walk kept the scene";
	alive.reset();
	EXPECT_TRUE(hold.release());
	// Runs the task whose feed is gone; it has to finish without touching the feed or the scene.
	testenv::landQueuedTasks(camera);

	// A walk that landed and was never taken in ends with its feed.
	obs_scene_t *landed = obs_scene_create("landed");
	weak.reset(obs_source_get_weak_source(obs_scene_get_source(landed)));
	fakefe::setCurrentScene(obs_scene_get_source(landed));
	feed = std::make_unique<scene_bg08_walk_feed>();
	EXPECT_FALSE(feed->latest());
	// The walk lands but latest() is not called again, so the feed holds a result that nobody took
	// in.
	testenv::landQueuedTasks(camera);
	fakefe::setCurrentScene(obs_scene_get_source(scene));
	obs_source_remove(obs_scene_get_source(landed));
	obs_scene_release(landed);
	alive.reset(obs_weak_source_get_source(weak.get()));
	EXPECT_TRUE(alive) << "the landed walk holds the scene until the feed goes";
	// `alive` is itself a strong reference. It must be dropped before the feed, or the last check
	// would find the scene kept by the test.
	alive.reset();
	feed.reset();
	alive.reset(obs_weak_source_get_source(weak.get()));
	EXPECT_FALSE(alive);
}

// A walk made here is the newest: a walk that landed before it, or was on its
// way, is not taken in after it.
TEST_F(SceneBgDepth, AWalkMadeHereIsNotReplacedByAnOlderOne)
{
	scene_bg08_walk_feed feed;
	// Compares source pointers among the walk's items. It is used with a source added straight to
	// the scene, outside any group.
	const auto holds = [&](const scene_bg08_walk *walk, obs_source_t *source) {
		for (const scene_bg08_context::entry &e : walk->items)
			if (obs_sceneitem_get_source(e.item.get()) == source)
				return true;
		return false;
	};
	EXPECT_FALSE(feed.latest());
	// The first walk lands here, before `late` exists, and is not taken in: it is the outdated
	// result that must not win.
	testenv::landQueuedTasks(camera);
	obs_source_t *late = colour("late");
	add(scene, late);
	// Walks the scene during the call, without a landing, so it already contains `late`.
	const scene_bg08_walk *here = feed.walkHere();
	ASSERT_TRUE(here);
	EXPECT_TRUE(holds(here, late));
	const scene_bg08_walk *next = feed.latest();
	ASSERT_TRUE(next);
	EXPECT_TRUE(holds(next, late)) << "the walk that landed before";
	// Lets a walk that was still on its way land, to check that what is taken in afterwards also
	// contains `late`.
	testenv::landQueuedTasks(camera);
	next = feed.latest();
	ASSERT_TRUE(next);
	EXPECT_TRUE(holds(next, late));
}
