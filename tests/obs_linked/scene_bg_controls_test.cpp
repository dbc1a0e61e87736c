// Controls of one background item: selection, colour, fit, looping,
// visibility and media, each refused for a stale reference or a wrong kind.
#include "core/host/obs_compat.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/fake_frontend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace sbg;

namespace {

// Works on one group that holds the camera, an image and a video added by the manager, and a
// colour item put in by hand. The three references cover the kinds that the setters accept or
// refuse.
class SceneBgControls : public SceneBgTest {
protected:
	void SetUp() override
	{
		// Must come first: it registers the filters and the solid source that makeCamera creates.
		SceneBgTest::SetUp();
		scene = makeScene("scene");
		// 40x30 differs from the 64x36 of the picture and the clip, so the fit test can tell that
		// bounds come from the camera.
		makeCamera(40, 30);
		add(scene, camera);
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng("a.png", 0xFF0000FF), &imageRef,
						      nullptr));
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 3, writeClip("b.mkv"), &videoRef, nullptr));
		colourSource = colour("colour");
		// The first add moved the camera into a group, which is now the scene's last item. The
		// colour goes straight into that group's inner scene, so the manager has not given it a
		// grade filter yet.
		obs_sceneitem_t *groupItem = itemsOf(scene).back();
		colourItem = obs_scene_add(obs_sceneitem_group_get_scene(groupItem), colourSource);
		// The reference names the outer editing scene, as imageRef does, while the item id is the
		// one inside the group.
		colourRef = {imageRef.scene_uuid, compat::sourceUuid(colourSource), obs_sceneitem_get_id(colourItem)};
	}
	// Matches on the item id alone and gives null when the group has no such item. sourceOf passes
	// the result on unchecked, so call it only with references to live items.
	obs_sceneitem_t *itemOf(const scene_bg08_item_ref &ref)
	{
		obs_sceneitem_t *groupItem = itemsOf(scene).back();
		for (obs_sceneitem_t *item : itemsOf(obs_sceneitem_group_get_scene(groupItem)))
			if (obs_sceneitem_get_id(item) == ref.item_id)
				return item;
		return nullptr;
	}
	obs_source_t *sourceOf(const scene_bg08_item_ref &ref) { return obs_sceneitem_get_source(itemOf(ref)); }

	obs_scene_t *scene = nullptr;
	scene_bg08_item_ref imageRef, videoRef, colourRef;
	obs_source_t *colourSource = nullptr;
	obs_sceneitem_t *colourItem = nullptr;
};

} // namespace

TEST_F(SceneBgControls, SelectRecreatesAMissingGradeFilterAndRemembersTheItem)
{
	obs_source_t *image = sourceOf(imageRef);
	// Removing the filter by hand sets up the missing state; the select below has to make a new
	// one.
	obs_source_filter_remove(image, filtersOf(image).front());
	ASSERT_TRUE(filtersOf(image).empty());
	ASSERT_TRUE(scene_bg08_select_background(camera, imageRef));
	ASSERT_EQ(filtersOf(image).size(), 1u);
	DataRef s(obs_source_get_settings(filtersOf(image).front()));
	EXPECT_FALSE(obs_data_has_user_value(s.get(), "grade08_exposure")) << "the default grade";
	EXPECT_TRUE(obs_sceneitem_selected(itemOf(imageRef)));
	// The video was added after the image, so this shows that selecting one item leaves the other
	// unselected.
	EXPECT_FALSE(obs_sceneitem_selected(itemOf(videoRef)));
	obs_source_t *group = obs_sceneitem_get_source(itemsOf(scene).back());
	EXPECT_EQ(privateString(group, "scene_background08_selected"), scene_bg08_item_key(imageRef));
	ASSERT_TRUE(scene_bg08_select_background(camera, colourRef));
	EXPECT_EQ(filtersOf(colourSource).size(), 1u) << "a colour background gets its grade filter too";
}

TEST_F(SceneBgControls, KindsAndValues)
{
	// The hex literal is unsigned, 2148606515, with the top bit set. A value stored through a
	// signed 32-bit integer would read back negative and fail the comparison.
	EXPECT_TRUE(scene_bg08_set_color(camera, colourRef, 0x80112233));
	DataRef c(obs_source_get_settings(colourSource));
	EXPECT_EQ(obs_data_get_int(c.get(), "color"), 0x80112233);
	EXPECT_FALSE(scene_bg08_set_color(camera, imageRef, 0xFF000000));

	EXPECT_TRUE(scene_bg08_set_looping(camera, videoRef, false));
	DataRef v(obs_source_get_settings(sourceOf(videoRef)));
	EXPECT_FALSE(obs_data_get_bool(v.get(), "looping"));
	EXPECT_TRUE(obs_data_has_user_value(v.get(), "speed_percent"))
		<< "the whole snapshot, defaults included, is written back";
	EXPECT_FALSE(scene_bg08_set_looping(camera, imageRef, true));

	EXPECT_TRUE(scene_bg08_set_visible(camera, imageRef, false));
	EXPECT_FALSE(obs_sceneitem_visible(itemOf(imageRef)));

	// The item was hidden just above and is still found, because the enumeration includes hidden
	// items.
	obs_sceneitem_t *item = itemOf(imageRef);
	vec2 pos;
	vec2_set(&pos, 3.0f, 4.0f);
	obs_sceneitem_set_pos(item, &pos);
	obs_sceneitem_set_rot(item, 15.0f);
	// Mode 1 gives outer scaling and mode 0 inner. Either way the bounds are a frame of the
	// camera's size: the 64x36 picture gets 40x30.
	EXPECT_TRUE(scene_bg08_set_fit(camera, imageRef, 1));
	vec2 bounds, gotPos;
	obs_sceneitem_get_bounds(item, &bounds);
	obs_sceneitem_get_pos(item, &gotPos);
	EXPECT_EQ(bounds.x, 40.0f);
	EXPECT_EQ(bounds.y, 30.0f);
	EXPECT_EQ(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_SCALE_OUTER);
	EXPECT_EQ(gotPos.x, 3.0f) << "position, scale and rotation stay";
	EXPECT_EQ(obs_sceneitem_get_rot(item), 15.0f);
	EXPECT_TRUE(scene_bg08_set_fit(camera, imageRef, 0));
	EXPECT_EQ(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_SCALE_INNER);
}

TEST_F(SceneBgControls, MediaControlAndStatus)
{
	obs_source_t *clip = sourceOf(videoRef);
	// The clip plays from its creation (it does not wait to be shown); its
	// length is known once the host's media thread has opened the file.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// The loop stops on a known length or after 20 seconds, so a clip that does not open reaches
	// the assertions instead of hanging the run.
	while (obs_source_media_get_duration(clip) <= 0 && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(obs_source_media_get_state(clip), OBS_MEDIA_STATE_PLAYING);

	EXPECT_TRUE(scene_bg08_media_control(camera, videoRef, 1, 0));
	// The outputs start at -1 so that a value left unwritten shows up in the checks.
	int32_t state = -1;
	int64_t time = -1, duration = -1;
	ASSERT_TRUE(scene_bg08_media_status(camera, videoRef, &time, &duration, &state));
	EXPECT_EQ(state, OBS_MEDIA_STATE_PAUSED);
	// The clip is made 2.0 seconds long; 1900 ms leaves room for a length reported slightly short.
	EXPECT_GE(duration, 1900);
	// Only acceptance is checked for these three commands, including that command 3 takes a
	// negative value.
	EXPECT_TRUE(scene_bg08_media_control(camera, videoRef, 3, -500));
	EXPECT_TRUE(scene_bg08_media_control(camera, videoRef, 2, 0));
	EXPECT_TRUE(scene_bg08_media_control(camera, videoRef, 0, 0));
	// Commands 0 to 3 are accepted, so 4 and -1 test both edges of the range.
	EXPECT_FALSE(scene_bg08_media_control(camera, videoRef, 4, 0));
	EXPECT_FALSE(scene_bg08_media_control(camera, videoRef, -1, 0));
	EXPECT_FALSE(scene_bg08_media_control(camera, imageRef, 0, 0));
	// Status differs from control: it answers for an image too, and the outputs that are not
	// wanted may be null.
	EXPECT_TRUE(scene_bg08_media_status(camera, imageRef, nullptr, nullptr, &state)) << "any kind";
	EXPECT_EQ(state, OBS_MEDIA_STATE_NONE);
}

TEST_F(SceneBgControls, StaleReferencesChangeNothing)
{
	// The same scene edited through studio mode's preview is another editing scene
	// only when it is another scene: make one.
	obs_scene_t *preview = makeScene("preview", false);
	// The camera is also in the preview scene, so the refusals below come from the scene uuid in
	// the references and not from a missing camera.
	add(preview, camera);
	fakefe::setPreviewScene(obs_scene_get_source(preview));
	fakefe::setStudioMode(true);
	scene_bg08_item_ref gone = imageRef;
	// An arbitrary mark: a refused status call must leave its output as it was.
	int64_t time = 77;
	EXPECT_FALSE(scene_bg08_select_background(camera, imageRef));
	EXPECT_FALSE(scene_bg08_set_color(camera, colourRef, 0xFF000000));
	EXPECT_FALSE(scene_bg08_set_fit(camera, imageRef, 1));
	EXPECT_FALSE(scene_bg08_set_looping(camera, videoRef, false));
	EXPECT_FALSE(scene_bg08_set_visible(camera, imageRef, false));
	EXPECT_FALSE(scene_bg08_media_control(camera, videoRef, 0, 0));
	EXPECT_FALSE(scene_bg08_media_status(camera, videoRef, &time, nullptr, nullptr));
	EXPECT_EQ(time, 77);
	// Makes the first scene the editing scene again, so the next refusals are due to the altered
	// references alone.
	fakefe::setStudioMode(false);
	EXPECT_TRUE(obs_sceneitem_visible(itemOf(imageRef)));
	DataRef c(obs_source_get_settings(colourSource));
	// The colour source was created with 0xFF00FF00, so finding 0xFF000000 would mean the refused
	// call had written.
	EXPECT_NE(obs_data_get_int(c.get(), "color"), 0xFF000000);

	// An id that no item in the group has.
	gone.item_id += 100;
	EXPECT_FALSE(scene_bg08_set_visible(camera, gone, false));
	gone = imageRef;
	// Here the item id exists but the uuid belongs to another source: both have to match.
	gone.source_uuid = compat::sourceUuid(colourSource);
	EXPECT_FALSE(scene_bg08_set_visible(camera, gone, false));
}

TEST_F(SceneBgControls, SelectingBelowAnUnmigratedCameraIsRefused)
{
	// makeScene also makes this the editing scene, so the reference built below is current and the
	// refusal has another cause.
	obs_scene_t *plain = makeScene("plain");
	obs_source_t *below = image("below");
	// Added before the camera, so it lies below it, and neither is in a group.
	obs_sceneitem_t *belowItem = add(plain, below);
	add(plain, camera);
	const scene_bg08_item_ref ref{compat::sourceUuid(obs_scene_get_source(plain)), compat::sourceUuid(below),
				      obs_sceneitem_get_id(belowItem)};
	EXPECT_FALSE(scene_bg08_select_background(camera, ref));
	// The refusal comes before any effect: no selection and no grade filter.
	EXPECT_FALSE(obs_sceneitem_selected(belowItem));
	EXPECT_TRUE(filtersOf(below).empty());
	EXPECT_TRUE(scene_bg08_set_visible(camera, ref, false)) << "other controls work below the camera";
}
