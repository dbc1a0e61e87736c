// The camera-and-background group: migration of the filter's own background
// into the group, adding, replacing and removing backgrounds, placement and
// free names, against the host's colour, image and media sources.
#include "core/camera/camera_source.h"
#include "core/grade/grade08_settings.h"
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "core/regions/safety_region_settings.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/hostile_files.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sbg;

namespace {

// Adds lookup helpers to the shared fixture. They inspect the group's inner scene when a group
// exists and the outer scene otherwise, so the same call works before and after migration. The
// returned item and source pointers are borrowed, not owned.
class SceneBgGroup : public SceneBgTest {
protected:
	// The camera's group item in `scene` (its only group), or null.
	obs_sceneitem_t *groupIn(obs_scene_t *scene)
	{
		// Returns at the first group found from the bottom, so a test that uses the helpers must
		// not put a second group into the scene.
		for (obs_sceneitem_t *item : itemsOf(scene))
			if (obs_sceneitem_is_group(item))
				return item;
		return nullptr;
	}
	// Names run from bottom to top, and the expected lists in the tests depend on that order.
	// Without a group the scene's own items are listed, so a lone "camera" reads the same whether
	// or not it is grouped; tests that care also call groupIn.
	std::vector<std::string> groupNames(obs_scene_t *scene)
	{
		std::vector<std::string> names;
		obs_sceneitem_t *g = groupIn(scene);
		for (obs_sceneitem_t *item : g ? itemsOf(obs_sceneitem_group_get_scene(g)) : itemsOf(scene))
			names.push_back(nameOf(item));
		return names;
	}
	// Looks in one place: once a group exists, an item outside it is not found even if the name
	// matches.
	obs_sceneitem_t *itemNamed(obs_scene_t *scene, const std::string &name)
	{
		obs_sceneitem_t *g = groupIn(scene);
		for (obs_sceneitem_t *item : itemsOf(g ? obs_sceneitem_group_get_scene(g) : scene))
			if (nameOf(item) == name)
				return item;
		return nullptr;
	}
	// The grade-only filters on a source, with their owner texts.
	std::vector<std::string> gradeOwners(obs_source_t *source)
	{
		// Returns one entry per grade-only filter, so comparing with a one-element vector checks
		// both the owner text and that no second filter was attached.
		std::vector<std::string> owners;
		for (obs_source_t *f : filtersOf(source))
			if (std::strcmp(obs_source_get_id(f), "r417_grade08_only") == 0)
				owners.push_back(privateString(f, "scene_background08_grade_owner"));
		return owners;
	}
	// Gives the first grade-only filter or null. Tests check gradeOwners first where a second
	// filter or a missing one would make this result misleading.
	obs_source_t *gradeFilter(obs_source_t *source)
	{
		for (obs_source_t *f : filtersOf(source))
			if (std::strcmp(obs_source_get_id(f), "r417_grade08_only") == 0)
				return f;
		return nullptr;
	}
	// The getter adds a reference and DataRef releases it. In a one-line use the temporary lives
	// until the end of the full expression, so text read through it must be copied into a
	// std::string there, as the tests do.
	DataRef settingsOf(obs_source_t *source) { return DataRef(obs_source_get_settings(source)); }
	bool migrate(std::string *error = nullptr) { return scene_bg08_migrate_camera(camera, filter, error); }
	std::string uuid(obs_source_t *source) { return compat::sourceUuid(source); }
};

// In the tests below kind 1 is a colour, 2 an image and 3 a video. The path is inserted without
// JSON escaping, so it must hold no quotes or backslashes. `extra` is pasted before the closing
// brace and has to begin with its own comma.
std::string filterJson(int kind, const std::string &file, bool composition, const char *extra = "")
{
	return "{\"composition08_enabled\": " + std::string(composition ? "true" : "false") +
	       ", \"background08_kind\": " + std::to_string(kind) + ", \"background08_file\": \"" + file +
	       "\", \"background08_color\": 4281545523" + extra + "}";
}

} // namespace

TEST_F(SceneBgGroup, MigrationMovesTheFiltersImageAndGradesAndRepeatsAsANoOp)
{
	obs_scene_t *scene = makeScene("scene");
	const std::string below = writePng("below.png", 0xFF0000FF);
	const std::string own = writePng("own.png", 0xFFFF0000);
	// The two nested grades hold different keys with different values, so a grade carried to the
	// wrong target shows up below.
	makeCamera(64, 36,
		   filterJson(2, own, true,
			      ", \"background_grade08\": {\"grade08_exposure\": 0.5},"
			      " \"overall_grade08\": {\"grade08_contrast\": 0.25}"));
	// Items are added bottom first: a colour, an image, then the camera. The image touches the
	// camera and should join the group, while the colour ends the run and should stay outside.
	add(scene, colour("far below"));
	add(scene, image("below", below));
	add(scene, camera);

	// A marker text shows that a successful call leaves the caller's error string alone.
	std::string error = "untouched";
	ASSERT_TRUE(migrate(&error));
	EXPECT_EQ(error, "untouched");
	obs_sceneitem_t *groupItem = groupIn(scene);
	ASSERT_NE(groupItem, nullptr);
	obs_source_t *group = obs_sceneitem_get_source(groupItem);
	EXPECT_EQ(nameOf(groupItem), "Orvane · 摄像头与背景");
	EXPECT_EQ(privateString(group, "scene_background08_camera"), uuid(camera));
	EXPECT_TRUE(privateBool(group, "scene_background08_migrated"));
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"Orvane · 背景", "below", "camera"}))
		<< "the image run below the camera and the filter's image at the bottom";
	EXPECT_EQ(nameOf(itemsOf(scene).front()), "far below") << "the colour source stays outside";

	obs_sceneitem_t *moved = itemNamed(scene, "Orvane · 背景");
	obs_source_t *movedSource = obs_sceneitem_get_source(moved);
	EXPECT_EQ(std::string(obs_data_get_string(settingsOf(movedSource).get(), "file")), own);
	EXPECT_TRUE(obs_data_get_bool(settingsOf(movedSource).get(), "ov_image_async29"));
	EXPECT_TRUE(obs_sceneitem_visible(moved));
	EXPECT_TRUE(obs_sceneitem_selected(moved));
	EXPECT_FALSE(obs_sceneitem_selected(itemNamed(scene, "below")));
	// The remembered selection is "scene uuid:item id:source uuid". The first part is the outer
	// scene's uuid, not that of the group's inner scene, although the item lives inside the group.
	EXPECT_EQ(privateString(group, "scene_background08_selected"),
		  uuid(obs_scene_get_source(scene)) + ":" + std::to_string(obs_sceneitem_get_id(moved)) + ":" +
			  uuid(movedSource));

	// The overall grade sits on the group, so it covers camera and backgrounds together, and its
	// owner text is the camera's uuid. Background grades sit on the background's own source and
	// carry that source's uuid.
	EXPECT_EQ(gradeOwners(group), std::vector<std::string>{uuid(camera) + ":overall"});
	obs_source_t *overall = gradeFilter(group);
	EXPECT_TRUE(obs_source_enabled(overall));
	EXPECT_DOUBLE_EQ(obs_data_get_double(settingsOf(overall).get(), "grade08_contrast"), 0.25);
	EXPECT_EQ(gradeOwners(movedSource), std::vector<std::string>{uuid(movedSource) + ":background"});
	EXPECT_DOUBLE_EQ(obs_data_get_double(settingsOf(gradeFilter(movedSource)).get(), "grade08_exposure"), 0.5);
	obs_source_t *belowSource = obs_sceneitem_get_source(itemNamed(scene, "below"));
	EXPECT_EQ(gradeOwners(belowSource), std::vector<std::string>{uuid(belowSource) + ":background"});
	// has_user_value tells a stored value from a default; reading the number alone could not show
	// that nothing was written here.
	EXPECT_FALSE(obs_data_has_user_value(settingsOf(gradeFilter(belowSource)).get(), "grade08_exposure"))
		<< "only the moved background takes the filter's background grade";
	// The grade filters come from a filter with composition on and kind 2. These keys must not
	// travel with the grade, or the new filters would compose a background themselves.
	for (obs_source_t *grade : {overall, gradeFilter(movedSource), gradeFilter(belowSource)}) {
		DataRef s = settingsOf(grade);
		EXPECT_FALSE(obs_data_get_bool(s.get(), "composition08_enabled"));
		EXPECT_EQ(obs_data_get_int(s.get(), "background08_kind"), 0);
		EXPECT_FALSE(obs_data_get_bool(s.get(), "composition08_scene_linked"));
		EXPECT_EQ(std::string(obs_source_get_name(grade)), "Orvane · 独立调色");
	}
	EXPECT_TRUE(obs_data_get_bool(settingsOf(filter).get(), "composition08_scene_linked"));

	// Again: nothing new, nothing selected, but the filter is linked again.
	const int sources = publicSourceCount();
	// Undoes two results of the first run, the selection and the link, so the second run shows
	// which one it restores: the link comes back, the selection does not.
	obs_sceneitem_select(moved, false);
	DataRef unlink(obs_data_create_from_json("{\"composition08_scene_linked\": false}"));
	obs_source_update(filter, unlink.get());
	ASSERT_TRUE(migrate(&error));
	// The count would also reveal a source that was created and then left out of the group, which
	// the name list cannot show.
	EXPECT_EQ(publicSourceCount(), sources);
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"Orvane · 背景", "below", "camera"}));
	EXPECT_EQ(gradeOwners(group).size(), 1u);
	EXPECT_EQ(gradeOwners(movedSource).size(), 1u);
	EXPECT_EQ(gradeOwners(belowSource).size(), 1u);
	EXPECT_FALSE(obs_sceneitem_selected(moved));
	EXPECT_TRUE(obs_data_get_bool(settingsOf(filter).get(), "composition08_scene_linked"));
}

TEST_F(SceneBgGroup, FilterBackgroundsMoveByKindAndComposition)
{
	const std::string png = writePng("own.png", 0xFFFF0000);
	const std::string clip = writeClip("own.mkv");
	struct Case {
		const char *what;
		int kind;
		std::string file;
		bool composition;
		std::vector<std::string> group; // bottom first
		// Read only when the expected group has a moved item; in the rows with just the camera the
		// value has no effect.
		bool visible;                   // of the moved item
	} cases[] = {
		{"colour, composition on", 1, "", true, {"Orvane · 纯色背景", "camera"}, true},
		{"colour, composition off", 1, "", false, {"camera"}, true},
		{"image, composition off: moved, hidden", 2, png, false, {"Orvane · 背景", "camera"}, false},
		{"video, composition on", 3, clip, true, {"Orvane · 背景", "camera"}, true},
		{"video without a file", 3, "", true, {"camera"}, true},
		{"kind out of range", 7, png, true, {"camera"}, true},
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The cases share one fixture, so the counter gives every scene its own name.
		obs_scene_t *scene = makeScene("scene " + std::to_string(++n));
		makeCamera(64, 36, filterJson(c.kind, c.file, c.composition));
		add(scene, colour("colour below")); // a colour item right below the camera stays outside
		add(scene, camera);
		ASSERT_TRUE(migrate());
		const std::vector<std::string> names = groupNames(scene);
		ASSERT_EQ(names.size(), c.group.size());
		// rfind with position 0 matches at the start alone, so it is a prefix test: a later case
		// may get "Orvane · 背景 2", which still starts with the expected "Orvane · 背景".
		for (size_t i = 0; i < names.size(); ++i) // earlier cases took the plain names
			EXPECT_EQ(names[i].rfind(c.group[i], 0), 0u) << names[i];
		// A lone camera means that nothing was moved; going on would take the camera itself for
		// the moved item.
		if (c.group.size() < 2)
			continue;
		obs_sceneitem_t *moved = itemsOf(obs_sceneitem_group_get_scene(groupIn(scene))).front();
		EXPECT_EQ(obs_sceneitem_visible(moved), c.visible);
		EXPECT_TRUE(obs_sceneitem_selected(moved));
		obs_source_t *source = obs_sceneitem_get_source(moved);
		EXPECT_EQ(gradeOwners(source).size(), 1u);
		// The colour has no file, so its settings are checked instead: the value from filterJson
		// and the camera's 64 × 36 as the source size.
		if (c.kind == 1) {
			DataRef s = settingsOf(source);
			EXPECT_EQ(std::string(obs_source_get_id(source)), "color_source_v3");
			EXPECT_EQ(obs_data_get_int(s.get(), "color"), 4281545523LL);
			EXPECT_EQ(obs_data_get_int(s.get(), "width"), 64);
			EXPECT_EQ(obs_data_get_int(s.get(), "height"), 36);
		} else {
			EXPECT_TRUE(obs_source_muted(source));
			EXPECT_EQ(scene_bg08_background_path(source), c.file);
		}
		// The bounds equal the camera's size whatever the medium's own size is, and the inner
		// scale type fits the medium inside them without cropping.
		vec2 bounds;
		obs_sceneitem_get_bounds(moved, &bounds);
		EXPECT_EQ(bounds.x, 64.0f);
		EXPECT_EQ(bounds.y, 36.0f);
		EXPECT_EQ(obs_sceneitem_get_bounds_type(moved), OBS_BOUNDS_SCALE_INNER);
	}
}

// A camera without its input reports 0 × 0: the moved colour takes the base
// video size (64 × 64 here) instead of becoming an invisible 0 × 0 source.
TEST_F(SceneBgGroup, ColourMovedFromACameraWithoutInputHasTheVideoSize)
{
	// Registration lasts for the whole process, so another test may have done it already. The
	// flags are 0 for an unknown id, which makes this a check for an existing registration.
	if (!obs_get_source_output_flags(r417::kCameraSourceId))
		obs_register_source(&r417::kCameraSourceInfo);
	obs_scene_t *scene = makeScene("scene");
	SourceRef cameraRef(obs_source_create(r417::kCameraSourceId, "camera", nullptr, nullptr));
	// The query hands out a reference to the camera's matte filter; matteRef takes it over and
	// releases it at the end of the test.
	obs_source_t *matte = nullptr;
	ASSERT_TRUE(camera08_query_sources(cameraRef.get(), nullptr, &matte));
	SourceRef matteRef(matte);
	// States the precondition: with a real size the fallback under test would not be reached.
	ASSERT_EQ(obs_source_get_width(cameraRef.get()), 0u);
	DataRef settings(obs_data_create_from_json(filterJson(1, "", true).c_str()));
	obs_source_update(matte, settings.get());
	add(scene, cameraRef.get());

	ASSERT_TRUE(scene_bg08_migrate_camera(cameraRef.get(), matte, nullptr));
	obs_sceneitem_t *moved = itemNamed(scene, "Orvane · 纯色背景");
	ASSERT_NE(moved, nullptr);
	obs_source_t *colourSource = obs_sceneitem_get_source(moved);
	EXPECT_EQ(obs_data_get_int(settingsOf(colourSource).get(), "width"), 64);
	EXPECT_EQ(obs_data_get_int(settingsOf(colourSource).get(), "height"), 64);
	// Checks the source's reported width as well as its stored setting, because a 0 × 0 source
	// would draw nothing even inside correct bounds.
	EXPECT_EQ(obs_source_get_width(colourSource), 64u);
	vec2 bounds;
	obs_sceneitem_get_bounds(moved, &bounds);
	EXPECT_EQ(bounds.x, 64.0f);
	EXPECT_EQ(bounds.y, 64.0f);
	// Removes the scene while cameraRef and matteRef still hold their sources; both are released
	// after this line, when the locals go out of scope.
	obs_source_remove(obs_scene_get_source(scene));
}

// Migration changes only the scene-linked key of the filter: values the user
// never set keep following their defaults, in the filter and in the grades
// carried into the new grade filters (a legacy 12 × 4 web stays one; extra key
// colours keep falling back to the key colour).
TEST_F(SceneBgGroup, MigrationKeepsUnsetValuesUnset)
{
	// Builds 48 points, 12 × 4. Point 5 has an offset and the others are empty objects, so the
	// text runs "[{},{},{},{},{},{...},{}" and so on. One moved point is enough to make a lost or
	// reordered web visible.
	std::string web = "[";
	for (int i = 0; i < 48; ++i)
		web += std::string(i ? "," : "") + (i == 5 ? "{\"x\": 0.25, \"y\": -0.125}" : "{}");
	web += "]";
	const std::string png = writePng("own.png", 0xFFFF0000);
	obs_scene_t *scene = makeScene("scene");
	// The same web goes in twice, at the top level for the foreground grade and inside
	// background_grade08 for the background. No grid size key is set in either place, which is
	// what marks the web as legacy.
	makeCamera(64, 36,
		   filterJson(2, png, true,
			      (", \"key_color\": 4278255360, \"background_mode\": 2, \"gkey09_count\": 2,"
			       " \"grade08_mesh_enabled\": true, \"grade08_mesh\": " +
			       web + ", \"background_grade08\": {\"grade08_mesh_enabled\": true, \"grade08_mesh\": " +
			       web + "}")
				      .c_str()));
	add(scene, camera);

	// make_unique value-initialises the struct, so members that the reader leaves alone start out
	// equal in two results. The memcmp calls below rely on that.
	auto readGrade = [](obs_data_t *settings) {
		auto p = std::make_unique<grade08_params>();
		grade08_params_read(settings, p.get());
		return p;
	};
	const auto before = readGrade(settingsOf(filter).get());
	// Fixes the starting point: the 48 points read as 12 hues by 4 saturations. If the defaults
	// were already applied differently here, the later comparison would prove little.
	ASSERT_EQ(before->mesh_hue, 12);
	ASSERT_EQ(before->mesh_sat, 4);
	ASSERT_EQ(before->mesh_model, 0);
	const r417::safety_region_params regionsBefore = r417::safety_region_read_params(settingsOf(filter).get());
	ASSERT_EQ(regionsBefore.key_count, 2);
	// The key colour 4278255360 is 0xFF00FF00, full green. Index [1][1] is the green channel of
	// the second key colour, which has no value of its own, so 1.0 can only come from the
	// fallback.
	ASSERT_EQ(regionsBefore.key_colors[1][1], 1.0f) << "an unset extra key colour falls back to the key colour";

	ASSERT_TRUE(migrate());
	DataRef after = settingsOf(filter);
	EXPECT_TRUE(obs_data_get_bool(after.get(), "composition08_scene_linked"));
	EXPECT_EQ(std::memcmp(readGrade(after.get()).get(), before.get(), sizeof(grade08_params)), 0)
		<< "the foreground grade reads the same";
	const r417::safety_region_params regionsAfter = r417::safety_region_read_params(after.get());
	EXPECT_EQ(std::memcmp(regionsAfter.key_colors, regionsBefore.key_colors, sizeof(regionsBefore.key_colors)), 0);
	// Equal results are not enough: a default written into the settings would read the same today
	// but would no longer follow the key colour or a changed default.
	EXPECT_FALSE(obs_data_has_user_value(after.get(), "grade08_mesh_hue"));
	EXPECT_FALSE(obs_data_has_user_value(after.get(), "gkey09_color1"));

	obs_source_t *moved = obs_sceneitem_get_source(itemNamed(scene, "Orvane · 背景"));
	const auto carried = readGrade(settingsOf(gradeFilter(moved)).get());
	// The filter still holds its background grade after migration, so the carried copy can be
	// compared with the original.
	DataRef ownGrade(obs_data_get_obj(settingsOf(filter).get(), "background_grade08"));
	EXPECT_EQ(carried->mesh_hue, 12);
	EXPECT_EQ(carried->mesh_model, 0);
	EXPECT_EQ(std::memcmp(carried->mesh, readGrade(ownGrade.get())->mesh, sizeof(carried->mesh)), 0)
		<< "the background grade's web arrives unchanged";
}

TEST_F(SceneBgGroup, AnImageAlreadyInTheGroupIsNotDuplicatedAndTakesTheGrade)
{
	const std::string png = writePng("own.png", 0xFFFF0000);
	obs_scene_t *scene = makeScene("scene");
	makeCamera(64, 36, filterJson(2, png, true, ", \"background_grade08\": {\"grade08_exposure\": -0.75}"));
	obs_source_t *same = image("same file", png);
	obs_sceneitem_t *sameItem = add(scene, same);
	obs_sceneitem_t *cam = add(scene, camera);
	// The last argument marks the group as belonging to this camera. Without it migration refuses
	// the group, as MigrationRefusals shows.
	group(scene, "group", {sameItem, cam}, uuid(camera));

	const int sources = publicSourceCount();
	ASSERT_TRUE(migrate());
	// An equal count shows that the existing image was reused by its path; a second source for the
	// same file would raise it.
	EXPECT_EQ(publicSourceCount(), sources);
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"same file", "camera"}));
	// An assertion rather than an expectation, because the next line uses the filter and would
	// work on null without it.
	ASSERT_EQ(gradeOwners(same), std::vector<std::string>{uuid(same) + ":background"});
	EXPECT_DOUBLE_EQ(obs_data_get_double(settingsOf(gradeFilter(same)).get(), "grade08_exposure"), -0.75);
	EXPECT_TRUE(obs_sceneitem_selected(sameItem));
}

TEST_F(SceneBgGroup, MigrationRefusals)
{
	std::string error;
	// The camera exists but is in no scene yet, so the lookup in the scene has to fail.
	makeCamera();
	makeScene("empty");
	EXPECT_FALSE(migrate(&error));
	EXPECT_EQ(error, "当前场景中没有可用摄像头");

	obs_scene_t *scene = makeScene("scene");
	obs_sceneitem_t *here = add(scene, camera);
	// The next refusal gives the same message as the one before, so the text is cleared to show
	// that it was written again.
	error.clear();
	EXPECT_FALSE(scene_bg08_migrate_camera(camera, nullptr, &error));
	EXPECT_EQ(error, "当前场景中没有可用摄像头");

	// The camera now sits in two scenes. Its filter is shared by both, so migrating for one would
	// change the picture in the other.
	obs_scene_t *other = makeScene("other", false);
	obs_sceneitem_t *elsewhere = add(other, camera);
	EXPECT_FALSE(migrate(&error));
	EXPECT_EQ(error, "此摄像头被多个场景或场景项共用，无法仅在当前场景迁移其效果。请先使用独立摄像头来源。");
	// Both items go, so that the next refusal comes from the foreign group and not from the camera
	// still being shared.
	obs_sceneitem_remove(elsewhere);
	obs_sceneitem_remove(here);

	obs_scene_t *grouped = makeScene("grouped");
	// No camera uuid is given, so the group has no owner mark and is treated as someone else's.
	group(grouped, "someone else's", {add(grouped, camera)});
	EXPECT_FALSE(migrate(&error));
	EXPECT_EQ(error, "摄像头已属于其他分组，请先移出该分组");
	EXPECT_FALSE(migrate(nullptr)) << "a null error text is allowed";
}

TEST_F(SceneBgGroup, AddBackgroundMigratesFirstAndSelectsTheNewItem)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	std::string error;
	scene_bg08_item_ref ref;
	// Kind 1 and an empty path are refused before anything in the scene is touched; a failed call
	// must not leave a half-finished migration behind.
	EXPECT_FALSE(scene_bg08_add_background(camera, filter, 1, "x.png", &ref, &error));
	EXPECT_EQ(error, "请选择图片或视频");
	EXPECT_FALSE(scene_bg08_add_background(camera, filter, 2, "", &ref, &error));
	EXPECT_EQ(error, "请选择图片或视频");
	EXPECT_EQ(groupIn(scene), nullptr) << "refused before migrating";

	const std::string png = writePng("a.png", 0xFF00FFFF);
	const std::string clip = writeClip("b.mkv");
	// The first add finds no group and migrates by itself; the second reuses that group. A null
	// ref is allowed when the caller does not need the new item.
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, png, &ref, &error));
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 3, clip, nullptr, &error));
	// A new background goes to the bottom of the group, so the second one, named with 2, lies
	// below the first.
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"Orvane · 背景 2", "Orvane · 背景", "camera"}));
	obs_sceneitem_t *imageItem = itemNamed(scene, "Orvane · 背景");
	obs_sceneitem_t *videoItem = itemNamed(scene, "Orvane · 背景 2");
	// The ref names the outer scene, the item's id and the source. Later calls take all three to
	// find the item again, so each must match.
	EXPECT_EQ(ref.scene_uuid, uuid(obs_scene_get_source(scene)));
	EXPECT_EQ(ref.item_id, obs_sceneitem_get_id(imageItem));
	EXPECT_EQ(ref.source_uuid, uuid(obs_sceneitem_get_source(imageItem)));
	EXPECT_TRUE(obs_sceneitem_selected(videoItem));
	EXPECT_FALSE(obs_sceneitem_selected(imageItem));

	obs_source_t *videoSource = obs_sceneitem_get_source(videoItem);
	DataRef s = settingsOf(videoSource);
	EXPECT_EQ(std::string(obs_source_get_id(videoSource)), "ffmpeg_source");
	EXPECT_TRUE(obs_data_get_bool(s.get(), "is_local_file"));
	EXPECT_TRUE(obs_data_get_bool(s.get(), "looping"));
	// The video loops, does not start over when it becomes active and keeps its last picture at
	// the end, so a scene switch does not restart or blank the background.
	EXPECT_FALSE(obs_data_get_bool(s.get(), "restart_on_activate"));
	EXPECT_FALSE(obs_data_get_bool(s.get(), "clear_on_media_end"));
	EXPECT_TRUE(obs_source_muted(videoSource));
	EXPECT_EQ(gradeOwners(videoSource), std::vector<std::string>{uuid(videoSource) + ":background"});
	EXPECT_EQ(obs_sceneitem_get_bounds_type(videoItem), OBS_BOUNDS_SCALE_INNER);
}

TEST_F(SceneBgGroup, ReplacingByTheOtherKindKeepsPlacementSettingsAndGrade)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	const std::string png = writePng("a.png", 0xFF00FFFF);
	const std::string clip = writeClip("b.mkv");
	scene_bg08_item_ref first, old;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, png, &first, nullptr));
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, png, &old, nullptr));
	obs_sceneitem_t *item = itemNamed(scene, "Orvane · 背景 2");
	obs_source_t *oldSource = obs_sceneitem_get_source(item);
	// Fit 1 stands for filling the bounds (OBS_BOUNDS_SCALE_OUTER). It differs from the default
	// inner fit, so a replacement that merely used defaults would fail below.
	ASSERT_TRUE(scene_bg08_set_fit(camera, old, 1));
	// The newest background starts at the bottom. Moving it up puts it between the other
	// background and the camera, so a replacement added at the bottom would be noticed.
	obs_sceneitem_set_order(item, OBS_ORDER_MOVE_UP);
	vec2 pos{12.0f, 7.0f};
	obs_sceneitem_set_pos(item, &pos);
	obs_sceneitem_set_rot(item, 30.0f);
	obs_sceneitem_crop crop{1, 2, 3, 4};
	obs_sceneitem_set_crop(item, &crop);
	obs_sceneitem_set_visible(item, false);
	obs_sceneitem_set_locked(item, true);
	DataRef extra(obs_sceneitem_get_private_settings(item));
	// A key that the background code does not know must survive too, since the private settings of
	// an item are open to other users.
	obs_data_set_string(extra.get(), "someone_elses_key", "kept");
	DataRef grade(obs_data_create_from_json("{\"grade08_saturation\": 0.4}"));
	obs_source_update(gradeFilter(oldSource), grade.get());
	const std::vector<std::string> order = groupNames(scene);
	ASSERT_EQ(order, (std::vector<std::string>{"Orvane · 背景", "Orvane · 背景 2", "camera"}));

	std::string error;
	ASSERT_TRUE(scene_bg08_replace_background(camera, old, 3, clip, &error)) << error;
	// The other kind needs a new source, so the item is new as well and takes the old name with a
	// suffix. Its place between its neighbours is unchanged.
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"Orvane · 背景", "Orvane · 背景 2 · 替换", "camera"}));
	obs_sceneitem_t *replacement = itemNamed(scene, "Orvane · 背景 2 · 替换");
	obs_source_t *source = obs_sceneitem_get_source(replacement);
	EXPECT_EQ(std::string(obs_source_get_id(source)), "ffmpeg_source");
	EXPECT_EQ(scene_bg08_background_path(source), clip);
	vec2 gotPos;
	obs_sceneitem_get_pos(replacement, &gotPos);
	EXPECT_EQ(gotPos.x, 12.0f);
	EXPECT_EQ(gotPos.y, 7.0f);
	EXPECT_EQ(obs_sceneitem_get_rot(replacement), 30.0f);
	obs_sceneitem_crop gotCrop;
	obs_sceneitem_get_crop(replacement, &gotCrop);
	// The crop is four ints without padding, so a byte comparison covers all sides.
	EXPECT_EQ(std::memcmp(&gotCrop, &crop, sizeof(crop)), 0);
	EXPECT_FALSE(obs_sceneitem_visible(replacement));
	EXPECT_TRUE(obs_sceneitem_locked(replacement));
	EXPECT_EQ(obs_sceneitem_get_bounds_type(replacement), OBS_BOUNDS_SCALE_OUTER);
	DataRef priv(obs_sceneitem_get_private_settings(replacement));
	EXPECT_EQ(obs_data_get_int(priv.get(), "scene_background08_fit"), 1);
	EXPECT_EQ(std::string(obs_data_get_string(priv.get(), "someone_elses_key")), "kept");
	EXPECT_TRUE(obs_sceneitem_selected(replacement));
	ASSERT_EQ(gradeOwners(source), std::vector<std::string>{uuid(source) + ":background"});
	DataRef carried = settingsOf(gradeFilter(source));
	EXPECT_DOUBLE_EQ(obs_data_get_double(carried.get(), "grade08_saturation"), 0.4);
	EXPECT_FALSE(obs_data_has_user_value(carried.get(), "grade08_mesh_hue")) << "user values only";

	// The ref still points at the replaced item, so it is stale now. Callers have to obtain a new
	// ref after a replacement by the other kind.
	EXPECT_FALSE(scene_bg08_replace_background(camera, old, 3, clip, &error));
	EXPECT_EQ(error, "背景已从当前场景移除");
	EXPECT_FALSE(scene_bg08_replace_background(camera, first, 1, clip, &error));
	EXPECT_EQ(error, "请选择图片或视频");
}

TEST_F(SceneBgGroup, ReplacingByTheSameKindRewritesTheFile)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	const std::string a = writePng("a.png", 0xFF00FFFF), b = writePng("b.png", 0xFF0000FF);
	const std::string clip = writeClip("c.mkv"), clip2 = writeClip("d.mkv", "blue");
	scene_bg08_item_ref imageRef, videoRef;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, a, &imageRef, nullptr));
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 3, clip, &videoRef, nullptr));
	const int sources = publicSourceCount();
	obs_sceneitem_t *imageItem = itemNamed(scene, "Orvane · 背景");
	obs_source_t *imageSource = obs_sceneitem_get_source(imageItem);
	// Turns the flag off so that a rewrite can be seen: if the next call skipped the unchanged
	// path, the flag would stay false.
	DataRef unset(obs_data_create_from_json("{\"ov_image_async29\": false}"));
	obs_source_update(imageSource, unset.get());

	ASSERT_TRUE(scene_bg08_replace_background(camera, imageRef, 2, a, nullptr));
	EXPECT_TRUE(obs_data_get_bool(settingsOf(imageSource).get(), "ov_image_async29"))
		<< "an image gets its path written even when unchanged";
	EXPECT_TRUE(obs_sceneitem_selected(imageItem));
	ASSERT_TRUE(scene_bg08_replace_background(camera, imageRef, 2, b, nullptr));
	EXPECT_EQ(scene_bg08_background_path(imageSource), b);
	ASSERT_TRUE(scene_bg08_replace_background(camera, videoRef, 3, clip2, nullptr));
	EXPECT_EQ(scene_bg08_background_path(obs_sceneitem_get_source(itemNamed(scene, "Orvane · 背景 2"))), clip2);
	// Three replacements and no new source: with the same kind the source, its item and refs to it
	// stay valid.
	EXPECT_EQ(publicSourceCount(), sources);
}

// Files the host's loaders must not be given (its image source opens its file
// on the creating thread): the filter's own background stays unmoved, adding
// and replacing refuse them, each with a log line, and nothing hangs.
TEST_F(SceneBgGroup, MediaTheHostMustNotOpenIsNeitherMovedNorAddedNorSwappedIn)
{
	const std::string huge = testenv::makeOversizedPng(dir, "huge.png");
	const std::string good = writePng("good.png", 0xFF00FFFF);
	const struct {
		const char *name;
		int kind;
		std::string path;
		const char *line;
	} cases[] = {
		{"an image of 8200 × 8200", 2, huge, "image too large, 8200x8200"},
		{"a directory", 2, testenv::makeHostileFile(dir, testenv::HostileFile::kDirectory, good, ".png"),
		 "not a regular file"},
		{"/dev/zero", 3, "/dev/zero", "not a regular file"},
		{"a FIFO as image", 2, testenv::makeHostileFile(dir, testenv::HostileFile::kFifo, good, ".png"),
		 "not a regular file"},
		{"a FIFO as video", 3, testenv::makeHostileFile(dir, testenv::HostileFile::kFifo, good, ".mkv"),
		 "not a regular file"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Opening a FIFO for reading blocks until a writer appears and /dev/zero has no end, so a
		// missing check would hang here rather than fail. The guard lives for one case.
		testenv::HangGuard guard(std::string("scene background media: ") + c.name, 120);
		obs_scene_t *scene = makeScene(std::string("scene ") + c.name);
		makeCamera(64, 36, filterJson(c.kind, c.path, true));
		add(scene, camera);
		testenv::LogCapture log;
		std::string error;
		// Migration still succeeds: the camera is grouped and the refused background is simply
		// left where it is, with its path kept in the filter.
		ASSERT_TRUE(migrate(&error)) << error;
		EXPECT_EQ(groupNames(scene), std::vector<std::string>{"camera"});
		EXPECT_TRUE(log.contains("scene background: the filter's background not opened (" +
					 std::string(c.line) + "): " + c.path));
		DataRef kept(source_settings_exchange(filter, nullptr, true));
		EXPECT_EQ(std::string(obs_data_get_string(kept.get(), "background08_file")), c.path);

		const int sources = publicSourceCount();
		scene_bg08_item_ref ref;
		EXPECT_FALSE(scene_bg08_add_background(camera, filter, c.kind, c.path, &ref, &error));
		EXPECT_EQ(error, "无法创建背景媒体源");
		EXPECT_EQ(publicSourceCount(), sources);
		EXPECT_TRUE(log.contains("scene background: background media not opened (" + std::string(c.line) +
					 "): " + c.path));

		// A good background comes first, so that the replacement has something to lose; kinds 2
		// and 3 then cover the same-kind and the other-kind path.
		ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, good, &ref, nullptr));
		// The group's items, bottom first: the new background, then the camera.
		const auto background = [&] {
			return itemsOf(obs_sceneitem_group_get_scene(groupIn(scene))).front();
		};
		ASSERT_EQ(obs_sceneitem_get_id(background()), ref.item_id);
		EXPECT_FALSE(scene_bg08_replace_background(camera, ref, c.kind, c.path, &error));
		EXPECT_EQ(error, "无法创建替换媒体");
		obs_sceneitem_t *item = background();
		EXPECT_EQ(obs_sceneitem_get_id(item), ref.item_id) << "the background keeps its item";
		EXPECT_EQ(scene_bg08_background_path(obs_sceneitem_get_source(item)), good);
		obs_sceneitem_remove(item);
	}
}

// Replacing by the other kind fails when the host cannot make the new grade
// filter (here: no grade-only type registered); the caller gets the add path's
// message, not an empty one.
class SceneBgGroupWithoutGradeType : public SceneBgGroup {
protected:
	// Does not call the base SetUp. The assertion requires that nothing in this process has
	// registered the grade-only type before, because a registration cannot be taken back.
	void SetUp() override
	{
		testenv::registerSolidSource();
		ASSERT_EQ(obs_get_source_output_flags("r417_grade08_only"), 0u);
	}
};

TEST_F(SceneBgGroupWithoutGradeType, FailedReplacementSaysWhy)
{
	obs_scene_t *scene = makeScene("scene");
	DataRef settings(obs_data_create_from_json("{\"width\": 64, \"height\": 36}"));
	// Built by hand from the solid source type registered in SetUp; cameraRef owns the reference,
	// while `camera` is a plain pointer for the helpers.
	camera = obs_source_create("r417_test_solid", "camera", settings.get(), nullptr);
	SourceRef cameraRef(camera);
	obs_source_t *old = image("old", writePng("a.png", 0xFF00FFFF));
	obs_sceneitem_t *oldItem = add(scene, old);
	group(scene, "group", {oldItem, add(scene, camera)}, uuid(camera));
	// Filled in by hand, since adding a background would already fail without the grade type. The
	// order is scene uuid, source uuid, item id.
	const scene_bg08_item_ref ref{uuid(obs_scene_get_source(scene)), uuid(old), obs_sceneitem_get_id(oldItem)};

	std::string error;
	// The old background is an image and the new one a video, so this takes the path that builds a
	// new source and needs a new grade filter for it.
	EXPECT_FALSE(scene_bg08_replace_background(camera, ref, 3, writeClip("b.mkv"), &error));
	EXPECT_EQ(error, "无法创建背景调色滤镜");
	EXPECT_EQ(groupNames(scene), (std::vector<std::string>{"old", "camera"})) << "the old item stays";
	EXPECT_FALSE(scene_bg08_select_background(camera, ref));
	// libobs returns a source object even for an id nobody registered, so a non-null result from
	// creation proves nothing. The call has to report null and leave the target without a filter.
	EXPECT_EQ(scene_bg08_ensure_grade_filter(old, uuid(old) + ":background", true, nullptr), nullptr);
	EXPECT_TRUE(filtersOf(old).empty()) << "no placeholder filter is attached";
}

TEST_F(SceneBgGroup, RemoveTakesTheItemOnly)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	scene_bg08_item_ref ref;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng("a.png", 0xFF00FFFF), &ref, nullptr));
	obs_source_t *group = obs_sceneitem_get_source(groupIn(scene));
	const std::string remembered = privateString(group, "scene_background08_selected");
	// Holds a reference across the removal; the item's own reference goes with it, and the checks
	// below still need the source.
	SourceRef source(compat::sourceByUuid(ref.source_uuid.c_str()));
	ASSERT_TRUE(scene_bg08_remove_background(camera, ref));
	EXPECT_EQ(groupNames(scene), std::vector<std::string>{"camera"});
	EXPECT_FALSE(obs_source_removed(source.get()));
	EXPECT_EQ(gradeOwners(source.get()).size(), 1u);
	// The remembered selection is not cleared, so it may name an item that is gone; code that
	// reads it has to cope with that.
	EXPECT_EQ(privateString(group, "scene_background08_selected"), remembered);
	EXPECT_FALSE(scene_bg08_remove_background(camera, ref));
}

TEST_F(SceneBgGroup, PlacementFollowsTheReferenceAndTheFit)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera(40, 30);
	obs_sceneitem_t *cam = add(scene, camera);
	obs_sceneitem_t *item = add(scene, colour("bg"));
	// The camera is scaled by 2, yet the expected bounds are 40 × 30 and not 80 × 60: the item's
	// scale is left out and its position is copied.
	vec2 pos{5.0f, 6.0f}, scale{2.0f, 2.0f};
	obs_sceneitem_set_pos(cam, &pos);
	obs_sceneitem_set_scale(cam, &scale);

	scene_bg08_apply_fit(item, camera, 0, cam);
	vec2 bounds, gotPos;
	obs_sceneitem_get_bounds(item, &bounds);
	obs_sceneitem_get_pos(item, &gotPos);
	EXPECT_EQ(bounds.x, 40.0f);
	EXPECT_EQ(bounds.y, 30.0f);
	EXPECT_EQ(gotPos.x, 5.0f);
	EXPECT_EQ(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_SCALE_INNER);
	EXPECT_EQ(obs_sceneitem_get_bounds_alignment(item), 0u);

	// Once the reference has a bounds type, its bounds count instead of the source size. Half a
	// pixel is raised to the minimum of 1 in both directions.
	vec2 half{0.5f, 0.5f};
	obs_sceneitem_set_bounds_type(cam, OBS_BOUNDS_STRETCH);
	obs_sceneitem_set_bounds(cam, &half);
	scene_bg08_apply_fit(item, camera, 1, cam);
	obs_sceneitem_get_bounds(item, &bounds);
	EXPECT_EQ(bounds.x, 1.0f);
	EXPECT_EQ(bounds.y, 1.0f);
	EXPECT_EQ(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_SCALE_OUTER);
	DataRef priv(obs_sceneitem_get_private_settings(item));
	EXPECT_EQ(obs_data_get_int(priv.get(), "scene_background08_fit"), 1);

	// Fit 5 is out of range and is stored as 0. `priv` was fetched before this call but refers to
	// the item's live settings object, so it shows the new value.
	scene_bg08_apply_fit(item, nullptr, 5, nullptr);
	obs_sceneitem_get_bounds(item, &bounds);
	EXPECT_EQ(bounds.x, 64.0f) << "no size source: the base video size";
	EXPECT_EQ(bounds.y, 64.0f);
	EXPECT_EQ(obs_data_get_int(priv.get(), "scene_background08_fit"), 0);
}

TEST_F(SceneBgGroup, FreeNamesCountFromTwo)
{
	EXPECT_EQ(scene_bg08_unique_source_name("Orvane · 背景"), "Orvane · 背景");
	// Both the plain name and the one with 2 are taken, so the search has to go on to 3; the plain
	// name itself counts as the first.
	image("Orvane · 背景");
	image("Orvane · 背景 2");
	EXPECT_EQ(scene_bg08_unique_source_name("Orvane · 背景"), "Orvane · 背景 3");
	// The plain name is passed, and the created source is still called 3: the function picks the
	// free name itself, so callers need not do it first.
	SourceRef media(scene_bg08_create_media_source(2, "x.png", "Orvane · 背景"));
	EXPECT_EQ(std::string(obs_source_get_name(media.get())), "Orvane · 背景 3");
	EXPECT_EQ(scene_bg08_create_media_source(1, "x.png", "n"), nullptr);
	EXPECT_EQ(scene_bg08_create_media_source(3, "", "n"), nullptr);
}

TEST_F(SceneBgGroup, SharedCountsItemsInScenesAndGroupsOnce)
{
	obs_scene_t *a = makeScene("a");
	obs_scene_t *b = makeScene("b", false);
	obs_source_t *once = image("once"), *twice = image("twice");
	// libobs keeps a group's items in an inner scene of its own, so a count over both scenes and
	// groups could meet this item twice and call the source shared.
	group(a, "group", {add(a, once)});
	add(a, twice);
	EXPECT_FALSE(scene_bg08_source_shared(compat::sourceUuid(once))) << "an item inside a group counts once";
	EXPECT_FALSE(scene_bg08_source_shared(compat::sourceUuid(twice)));
	// The second item for the same source, in another scene, is what turns the answer to true.
	add(b, twice);
	EXPECT_TRUE(scene_bg08_source_shared(compat::sourceUuid(twice)));
	EXPECT_FALSE(scene_bg08_source_shared("no such id"));
}
