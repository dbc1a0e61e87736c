// The scene-background model over scenes and groups made through libobs: which
// items are backgrounds in each layout, the current background and selection,
// studio mode, and the entries' fields.
#include "core/host/obs_compat.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/fake_frontend.h"

#include <gtest/gtest.h>

using namespace sbg;

namespace {

// The names keep the order of model.backgrounds, which runs from the bottom of the scene upwards,
// so comparing the result checks the order as well as the membership.
std::vector<std::string> namesOf(const scene_bg08_scene_model &model)
{
	std::vector<std::string> names;
	for (const scene_bg08_background_entry &entry : model.backgrounds)
		names.push_back(entry.name);
	return names;
}

class SceneBgModel : public SceneBgTest {};

} // namespace

// From the bottom: an image, a colour source, a video, the camera, then an
// image above it; laid out at the top level, in the camera's own group and in
// a group that is not the camera's.
TEST_F(SceneBgModel, BackgroundsFollowTheLayout)
{
	// The value doubles as the suffix of the scene's name, so the three rounds build "scene 0",
	// "scene 1" and "scene 2".
	enum Layout { TopLevel, OwnGroup, ForeignGroup };
	struct Case {
		Layout layout;
		// True just for OwnGroup: a group that does not carry the camera's uuid counts as no group
		// at all.
		bool inGroup;
		// In the camera's own group each media item counts, even the one above the camera.
		// Elsewhere the run goes down from the camera: "video" is taken, "colour" ends the run,
		// and so "image" below it is not reached.
		std::vector<std::string> backgrounds;
	} cases[] = {
		{TopLevel, false, {"video"}},
		{OwnGroup, true, {"image", "colour", "video", "above"}},
		{ForeignGroup, false, {"video"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.layout));
		// The model describes the front-end's current scene, and makeScene makes the new scene
		// current, so each round reads its own scene.
		obs_scene_t *scene = makeScene("scene " + std::to_string(int(c.layout)));
		makeCamera();
		// A braced list is evaluated from left to right and libobs puts a new item on top, so the
		// order here is the stacking order, with "image" lowest and "above" highest.
		std::vector<obs_sceneitem_t *> items = {add(scene, image("image")), add(scene, colour("colour")),
							add(scene, video("video")), add(scene, camera),
							add(scene, image("above"))};
		// Both group layouts group the same five items. They differ just in the last argument: the
		// camera's uuid marks the group as its own, an empty string leaves it foreign.
		if (c.layout != TopLevel) {
			ASSERT_NE(group(scene, "group", items, c.layout == OwnGroup ? compat::sourceUuid(camera) : ""),
				  nullptr);
		}

		const scene_bg08_model model = scene_bg08_build_model(camera, filter);
		EXPECT_EQ(model.in_group, c.inGroup);
		EXPECT_EQ(namesOf(model), c.backgrounds);
		EXPECT_EQ(model.message, "");
		EXPECT_EQ(model.scene_uuid, compat::sourceUuid(obs_scene_get_source(scene)));
		// The group's uuid is filled exactly when in_group is set, so a foreign group must not
		// show up here either.
		EXPECT_EQ(model.group_uuid.empty(), !c.inGroup);
		EXPECT_TRUE(model.targets[0].filter) << "the foreground is the matting filter in every layout";
		EXPECT_FALSE(model.targets[1].filter);
		EXPECT_FALSE(model.targets[2].filter);
		// Stops the test before front() is called on an empty list.
		ASSERT_FALSE(model.backgrounds.empty());
		// Nothing is selected or remembered yet, so the lowest background of the run is the
		// current one.
		EXPECT_TRUE(model.backgrounds.front().current);
		EXPECT_EQ(scene_bg08_item_key(model.current), scene_bg08_item_key(model.backgrounds.front().ref));
	}
}

TEST_F(SceneBgModel, AnyOtherItemBelowTheCameraBreaksTheRun)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	// An image or a video directly below the camera joins the run, a colour source ends it. Going
	// down from the camera, "image" is taken and "colour" stops the walk, so "low video" is left
	// out although it is a video.
	add(scene, video("low video"));
	add(scene, colour("colour"));
	add(scene, image("image"));
	add(scene, camera);
	EXPECT_EQ(namesOf(scene_bg08_build_scene_model(camera)), std::vector<std::string>{"image"});

	// The same camera source now sits in two scenes. The second makeScene changes the current
	// scene, so the next model is built from "other".
	obs_scene_t *other = makeScene("other");
	add(other, image("image 2"));
	group(other, "a group", {add(other, image("grouped"))});
	add(other, video("video 2"));
	add(other, camera);
	EXPECT_EQ(namesOf(scene_bg08_build_scene_model(camera)), std::vector<std::string>{"video 2"})
		<< "a group below the camera breaks the run; its items are not the camera's";
}

TEST_F(SceneBgModel, CurrentBackgroundAndSelectedTarget)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	obs_sceneitem_t *low = add(scene, image("low"));
	obs_sceneitem_t *mid = add(scene, colour("mid"));
	obs_sceneitem_t *high = add(scene, video("high"));
	obs_sceneitem_t *cam = add(scene, camera);
	// The items are added at the top level first and then moved into a group that carries the
	// camera's uuid, which makes all three of them backgrounds.
	obs_sceneitem_t *groupItem = group(scene, "group", {low, mid, high, cam}, compat::sourceUuid(camera));
	obs_source_t *groupSource = obs_sceneitem_get_source(groupItem);
	const std::string sceneUuid = compat::sourceUuid(obs_scene_get_source(scene));
	// Spells out the key by hand as scene uuid, item id and source uuid joined by colons, for
	// example "S:3:U". The first part is the outer scene's uuid even though the item lives in a
	// group.
	auto keyOf = [&](obs_sceneitem_t *item) {
		return sceneUuid + ":" + std::to_string(obs_sceneitem_get_id(item)) + ":" +
		       compat::sourceUuid(obs_sceneitem_get_source(item));
	};
	// The remembered key lives in the private settings of the group's source. libobs hands out a
	// counted reference to the live object, so the write is seen by the next model and DataRef
	// gives the reference back.
	auto remember = [&](const std::string &key) {
		DataRef priv(obs_source_get_private_settings(groupSource));
		obs_data_set_string(priv.get(), "scene_background08_selected", key.c_str());
	};

	struct Case {
		const char *what;
		std::vector<obs_sceneitem_t *> selected;
		// Written anew for each case, so an empty string also clears what the case before it left
		// behind.
		std::string remembered;
		const char *current;
		// Expected selected_target: -1 for nothing, 0 for the camera, 1 for a background, 2 for
		// the group. A background wins over the group, and the group wins over the camera.
		int target;
	} cases[] = {
		{"nothing selected, nothing remembered", {}, "", "low", -1},
		{"remembered", {}, keyOf(high), "high", -1},
		{"a stale remembered key", {}, sceneUuid + ":999:gone", "low", -1},
		{"two selected: the lower one", {high, mid}, keyOf(high), "mid", 1},
		{"the camera", {cam}, "", "low", 0},
		{"the group", {groupItem}, "", "low", 2},
		{"the camera and the group", {cam, groupItem}, "", "low", 2},
		{"a background and the group", {groupItem, high}, "", "high", 1},
	};
	// A selected background beats the remembered key, and of several selected ones the lowest wins
	// whatever the order of selection: {high, mid} gives "mid" although "high" is remembered. A
	// key that matches no item falls back to the lowest background.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The cases share one scene, so the selection of the case before must be cleared, on the
		// group's item too.
		for (obs_sceneitem_t *item : {low, mid, high, cam, groupItem})
			obs_sceneitem_select(item, false);
		for (obs_sceneitem_t *item : c.selected)
			obs_sceneitem_select(item, true);
		remember(c.remembered);
		const scene_bg08_scene_model model = scene_bg08_build_scene_model(camera);
		ASSERT_EQ(model.backgrounds.size(), 3u);
		std::vector<std::string> currents;
		for (const scene_bg08_background_entry &entry : model.backgrounds)
			if (entry.current)
				currents.push_back(entry.name);
		// Comparing the whole list fails when no entry is current and also when two are.
		EXPECT_EQ(currents, std::vector<std::string>{c.current});
		for (const scene_bg08_background_entry &entry : model.backgrounds) {
			if (entry.current) {
				EXPECT_EQ(scene_bg08_item_key(entry.ref), scene_bg08_item_key(model.current));
			}
		}
		EXPECT_EQ(model.selected_target, c.target);
		// The change key joins the scene, the group and the current item, so it differs as soon as
		// one of the three does.
		EXPECT_EQ(model.change_key,
			  sceneUuid + ":" + compat::sourceUuid(groupSource) + ":" + scene_bg08_item_key(model.current));
	}
}

TEST_F(SceneBgModel, StudioModeDescribesThePreviewScene)
{
	makeCamera();
	obs_scene_t *program = makeScene("program");
	add(program, image("program image"));
	add(program, camera);
	// The second argument keeps the front-end's current scene as it is, so "program" stays current
	// while "preview" is filled.
	obs_scene_t *preview = makeScene("preview", false);
	add(preview, video("preview video"));
	add(preview, camera);
	fakefe::setPreviewScene(obs_scene_get_source(preview));

	// A preview scene is already set here, but with studio mode off the model must still follow
	// the current scene.
	EXPECT_EQ(namesOf(scene_bg08_build_scene_model(camera)), std::vector<std::string>{"program image"});
	fakefe::setStudioMode(true);
	const scene_bg08_scene_model model = scene_bg08_build_scene_model(camera);
	EXPECT_EQ(namesOf(model), std::vector<std::string>{"preview video"});
	EXPECT_EQ(model.scene_uuid, compat::sourceUuid(obs_scene_get_source(preview)));
}

TEST_F(SceneBgModel, EntriesCarryPathLoopingFitAndVisibility)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	const std::string png = writePng("bg.png", 0xFF0000FF);
	// The file does not exist. The entry's path comes from the source's settings, so it is
	// reported all the same.
	obs_source_t *clip = video("clip", dir.file("missing.mkv"));
	DataRef looping(obs_data_create());
	obs_data_set_bool(looping.get(), "looping", true);
	// obs_source_update merges, so the path given at creation survives beside the new "looping"
	// value.
	obs_source_update(clip, looping.get());
	obs_sceneitem_t *colourItem = add(scene, colour("colour"));
	obs_sceneitem_t *imageItem = add(scene, image("image", png));
	obs_sceneitem_t *videoItem = add(scene, clip);
	obs_sceneitem_t *cam = add(scene, camera);
	group(scene, "group", {colourItem, imageItem, videoItem, cam}, compat::sourceUuid(camera));
	obs_sceneitem_set_visible(imageItem, false);
	// The fit is stored with the scene item and not with the source, so it belongs to this one
	// placement of the clip.
	DataRef fit(obs_sceneitem_get_private_settings(videoItem));
	obs_data_set_int(fit.get(), "scene_background08_fit", 1);

	const scene_bg08_scene_model model = scene_bg08_build_scene_model(camera);
	ASSERT_EQ(model.backgrounds.size(), 3u);
	// The indexes follow the stacking order, bottom first, which is the order in which the items
	// were added above.
	const scene_bg08_background_entry &c = model.backgrounds[0], &i = model.backgrounds[1],
					  &v = model.backgrounds[2];
	EXPECT_EQ(c.kind, SCENE_BG08_KIND_COLOR);
	EXPECT_EQ(c.path, "");
	EXPECT_FALSE(c.looping);
	EXPECT_FALSE(c.image_load_state.supported);
	EXPECT_TRUE(c.visible);
	EXPECT_EQ(i.kind, SCENE_BG08_KIND_IMAGE);
	EXPECT_EQ(i.path, png);
	EXPECT_FALSE(i.visible);
	EXPECT_FALSE(i.image_load_state.supported) << "the host's own image source has no load report";
	EXPECT_EQ(v.kind, SCENE_BG08_KIND_VIDEO);
	EXPECT_EQ(v.path, dir.file("missing.mkv"));
	EXPECT_TRUE(v.looping);
	EXPECT_EQ(v.fit, 1);
	// No fit was stored for the colour item, so it reads as 0.
	EXPECT_EQ(c.fit, 0);
	EXPECT_EQ(v.ref.scene_uuid, model.scene_uuid);
	EXPECT_EQ(v.ref.source_uuid, compat::sourceUuid(clip));
	EXPECT_EQ(v.ref.item_id, obs_sceneitem_get_id(videoItem));
}

TEST_F(SceneBgModel, WithoutBackgroundsOrWithoutTheCamera)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	obs_sceneitem_t *cam = add(scene, camera);
	// The camera is alone in its own group: in_group holds although there is nothing to list.
	obs_sceneitem_t *groupItem = group(scene, "group", {cam}, compat::sourceUuid(camera));
	scene_bg08_model model = scene_bg08_build_model(camera, filter);
	EXPECT_TRUE(model.in_group);
	EXPECT_TRUE(model.backgrounds.empty());
	// With no current background the item key is that of a default reference, ":-1:" (empty scene,
	// id -1, empty source). After the group's uuid and a colon this gives the ending "::-1:".
	EXPECT_EQ(model.change_key,
		  model.scene_uuid + ":" + compat::sourceUuid(obs_sceneitem_get_source(groupItem)) + "::-1:");
	EXPECT_EQ(scene_bg08_item_key({}), ":-1:");

	// The new scene becomes current and does not hold the camera, so the model gives a message but
	// still names the scene.
	makeScene("elsewhere");
	model = scene_bg08_build_model(camera, filter);
	EXPECT_EQ(model.message, "当前场景中没有此摄像头");
	EXPECT_FALSE(model.scene_uuid.empty());
	EXPECT_FALSE(model.in_group);
	EXPECT_TRUE(model.backgrounds.empty());
	// This includes target 0: the matting filter is passed in but not offered while the camera is
	// not in the scene.
	for (const scene_bg08_grade_target &target : model.targets)
		EXPECT_FALSE(target.filter);

	// Without a current scene the message is the same, and an empty scene_uuid tells the two
	// situations apart.
	fakefe::setCurrentScene(nullptr);
	model = scene_bg08_build_model(camera, filter);
	EXPECT_EQ(model.message, "当前场景中没有此摄像头");
	EXPECT_EQ(model.scene_uuid, "");
}

namespace {
// An image source type answering the asynchronous-load report.
void registerReportingImage()
{
	// The braces zero the struct, so each callback that is not set below is null.
	obs_source_info info{};
	info.id = "r417_test_reporting_image";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO;
	info.get_name = [](void *) -> const char * {
		return "reporting image";
	};
	info.create = [](obs_data_t *, obs_source_t *source) -> void * {
		// The procedure is added to the handler of each new source, so it exists just on sources
		// of this type.
		proc_handler_add(
			obs_source_get_proc_handler(source), "void get_ov_image_load_state()",
			[](void *, calldata_t *data) {
				calldata_set_bool(data, "supported", true);
				calldata_set_int(data, "state", 2);
				// Larger than 32 bits on purpose: cut down to an int, 1LL << 40 would read as 0.
				calldata_set_int(data, "generation", 1LL << 40);
				calldata_set_string(data, "requested_file", "a.png");
				calldata_set_string(data, "committed_file", "b.png");
			},
			nullptr);
		// Any non-null pointer serves as instance data. Nothing is allocated, so destroy has
		// nothing to free.
		return source;
	};
	info.destroy = [](void *) {
	};
	info.get_width = [](void *) -> uint32_t {
		return 8;
	};
	info.get_height = [](void *) -> uint32_t {
		return 8;
	};
	info.video_render = [](void *, gs_effect_t *) {
	};
	// libobs copies the struct, so the local variable may go out of scope.
	obs_register_source(&info);
}
} // namespace

TEST_F(SceneBgModel, ImageLoadStateIsReadFromTheSourcesReport)
{
	registerReportingImage();
	SourceRef reporting(obs_source_create("r417_test_reporting_image", "reporting", nullptr, nullptr));
	const auto state = scene_bg08_image_load_state(reporting.get());
	EXPECT_TRUE(state.supported);
	EXPECT_EQ(state.state, 2);
	EXPECT_EQ(state.generation, 1LL << 40);
	EXPECT_EQ(state.requested_file, "a.png");
	EXPECT_EQ(state.committed_file, "b.png");
	// The procedure sets no "error", so a missing value must read as an empty string.
	EXPECT_EQ(state.error, "");
	// A source without the procedure and a null source both give "not supported" and no failure.
	EXPECT_FALSE(scene_bg08_image_load_state(image("plain")).supported);
	EXPECT_FALSE(scene_bg08_image_load_state(nullptr).supported);
}
