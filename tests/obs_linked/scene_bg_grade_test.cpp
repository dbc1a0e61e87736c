// Private grade-only filters and the three grade targets of a camera: how a
// filter is found, made or adopted, and when a target's identity changes.
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "tests/obs_linked/scene_bg_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sbg;

namespace {

// Adds filters that carry a chosen owner text, to set up chains the manager did not make itself.
class SceneBgGrade : public SceneBgTest {
protected:
	obs_source_t *attach(obs_source_t *source, const char *id, const std::string &owner)
	{
		obs_source_t *f = obs_source_create_private(id, "attached", nullptr);
		DataRef priv(obs_source_get_private_settings(f));
		obs_data_set_string(priv.get(), "scene_background08_grade_owner", owner.c_str());
		obs_source_filter_add(source, f);
		// The source holds its own reference to the filter, so the returned pointer is borrowed
		// and valid only while the filter stays attached.
		obs_source_release(f);
		return f;
	}
	std::string uuid(obs_source_t *source) { return compat::sourceUuid(source); }
};

} // namespace

TEST_F(SceneBgGrade, EnsureFindsTheFirstMatchingGradeFilterInChainOrder)
{
	obs_source_t *bg = image("bg");
	const std::string owner = uuid(bg) + ":background";
	// It has the right owner but the wrong type and comes first in the chain, so a search by owner
	// alone would return it.
	obs_source_t *wrongType = attach(bg, r417::kMattingFilterId, owner);
	obs_source_t *first = attach(bg, r417::kGradeOnlyFilterId, owner);
	// A second full match, then one of the right type with another owner. Neither may be returned
	// instead of `first`.
	attach(bg, r417::kGradeOnlyFilterId, owner);
	attach(bg, r417::kGradeOnlyFilterId, "someone:overall");
	ASSERT_EQ(filtersOf(bg).front(), wrongType);

	SourceRef found(scene_bg08_ensure_grade_filter(bg, owner, false, nullptr));
	EXPECT_EQ(found.get(), first);
	// Allowing creation changes nothing when a match exists: the chain still has four filters.
	SourceRef again(scene_bg08_ensure_grade_filter(bg, owner, true, nullptr));
	EXPECT_EQ(again.get(), first);
	EXPECT_EQ(filtersOf(bg).size(), 4u);
	// No filter has this owner and creation is off, so the result is null.
	EXPECT_EQ(scene_bg08_ensure_grade_filter(bg, "other:background", false, nullptr), nullptr);
	EXPECT_EQ(scene_bg08_ensure_grade_filter(nullptr, owner, true, nullptr), nullptr);
}

TEST_F(SceneBgGrade, NewFilterTakesTheTemplateWithItsCompositionOff)
{
	obs_source_t *bg = image("bg");
	// Mixes a grade value that must be copied with composition values and a nested overall grade
	// that must not take effect in the new filter.
	DataRef tmpl(obs_data_create_from_json("{\"grade08_exposure\": 0.3, \"composition08_enabled\": true,"
					       " \"background08_kind\": 2, \"composition08_scene_linked\": true,"
					       " \"overall_grade08\": {\"grade08_exposure\": 1.0}}"));
	SourceRef made(scene_bg08_ensure_grade_filter(bg, "x:overall", true, tmpl.get()));
	ASSERT_TRUE(made);
	// The returned filter is also the one attached, and the only one in the chain.
	EXPECT_EQ(filtersOf(bg), std::vector<obs_source_t *>{made.get()});
	EXPECT_EQ(std::string(obs_source_get_id(made.get())), r417::kGradeOnlyFilterId);
	EXPECT_EQ(std::string(obs_source_get_name(made.get())), "Orvane · 独立调色");
	EXPECT_EQ(privateString(made.get(), "scene_background08_grade_owner"), "x:overall");
	DataRef s(obs_source_get_settings(made.get()));
	// The exposure of 0.3 comes through, while the kind goes from 2 to 0, both switches read false
	// and the nested grade holds no exposure of its own.
	EXPECT_DOUBLE_EQ(obs_data_get_double(s.get(), "grade08_exposure"), 0.3);
	EXPECT_FALSE(obs_data_get_bool(s.get(), "composition08_enabled"));
	EXPECT_EQ(obs_data_get_int(s.get(), "background08_kind"), 0);
	EXPECT_FALSE(obs_data_get_bool(s.get(), "composition08_scene_linked"));
	DataRef overall(obs_data_get_obj(s.get(), "overall_grade08"));
	EXPECT_FALSE(obs_data_has_user_value(overall.get(), "grade08_exposure"));
	EXPECT_FALSE(obs_source_is_group(made.get()));
	EXPECT_EQ(obs_source_get_type(made.get()), OBS_SOURCE_TYPE_FILTER);
}

// The host's duplicate of a background copies its private grade filter with the
// old owner text; the copy's filter is adopted, not joined by a second one.
TEST_F(SceneBgGrade, DuplicatedBackgroundAdoptsItsCopiedGradeFilter)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	scene_bg08_item_ref ref;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, writePng("a.png", 0xFF0000FF), &ref, nullptr));
	SourceRef original(compat::sourceByUuid(ref.source_uuid.c_str()));
	obs_source_t *originalGrade = filtersOf(original.get()).front();
	// A recognisable value: finding 0.6 later shows that the copied filter was kept and not
	// replaced by a default one.
	DataRef grade(obs_data_create_from_json("{\"grade08_exposure\": 0.6}"));
	obs_source_update(originalGrade, grade.get());

	SourceRef copy(obs_source_duplicate(original.get(), "copy", false));
	ASSERT_TRUE(copy);
	// libobs can return the same source with another reference for types that must not be
	// duplicated; the test needs a real copy.
	ASSERT_NE(copy.get(), original.get());
	ASSERT_NE(uuid(copy.get()), uuid(original.get()));
	ASSERT_EQ(filtersOf(copy.get()).size(), 1u);
	obs_source_t *copiedGrade = filtersOf(copy.get()).front();
	// Confirms the starting state: the copy's filter still names the original as its owner, so an
	// exact owner search on the copy would miss it.
	ASSERT_EQ(privateString(copiedGrade, "scene_background08_grade_owner"), uuid(original.get()) + ":background");

	obs_sceneitem_t *groupItem = itemsOf(scene).back();
	ASSERT_TRUE(obs_sceneitem_is_group(groupItem));
	// The copy joins the same group as the original, so both backgrounds belong to this camera.
	obs_sceneitem_t *copyItem = obs_scene_add(obs_sceneitem_group_get_scene(groupItem), copy.get());
	ASSERT_NE(copyItem, nullptr);
	const scene_bg08_item_ref copyRef{ref.scene_uuid, uuid(copy.get()), obs_sceneitem_get_id(copyItem)};
	// Selecting is what triggers the adoption: the filter's owner text is rewritten to the copy's
	// uuid.
	ASSERT_TRUE(scene_bg08_select_background(camera, copyRef));
	ASSERT_EQ(filtersOf(copy.get()), std::vector<obs_source_t *>{copiedGrade}) << "no second grade filter";
	EXPECT_EQ(privateString(copiedGrade, "scene_background08_grade_owner"), uuid(copy.get()) + ":background");
	DataRef kept(obs_source_get_settings(copiedGrade));
	EXPECT_DOUBLE_EQ(obs_data_get_double(kept.get(), "grade08_exposure"), 0.6) << "the copied grade stays";
	// The original's filter keeps its own owner text, so the adoption touched only the copy.
	EXPECT_EQ(privateString(originalGrade, "scene_background08_grade_owner"), uuid(original.get()) + ":background");
	// Target 1 follows the selected background, which is now the copy.
	const scene_bg08_grade_target target = scene_bg08_resolve_grade_target(camera, filter, 1);
	EXPECT_EQ(target.filter.get(), copiedGrade);
	EXPECT_EQ(target.target_source.get(), copy.get());
}

TEST_F(SceneBgGrade, TargetsAndTheirIdentityKeys)
{
	obs_scene_t *scene = makeScene("scene");
	makeCamera();
	add(scene, camera);
	const std::string a = writePng("a.png", 0xFF0000FF), b = writePng("b.png", 0xFF00FF00);

	const scene_bg08_grade_target before = scene_bg08_resolve_grade_target(camera, filter, 0);
	EXPECT_EQ(before.filter.get(), filter);
	EXPECT_EQ(before.target_source.get(), camera);
	// The foreground key is the matting filter's uuid alone, with no scene or item in it, so it
	// can outlast changes to the group.
	EXPECT_EQ(before.identity_key, uuid(filter));
	EXPECT_FALSE(scene_bg08_resolve_grade_target(camera, filter, 1).filter) << "no group yet";
	EXPECT_FALSE(scene_bg08_resolve_grade_target(camera, filter, 2).filter);

	scene_bg08_item_ref first, second;
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, a, &first, nullptr));
	// Both backgrounds use the same file, so a difference between their keys cannot come from the
	// path.
	ASSERT_TRUE(scene_bg08_add_background(camera, filter, 2, a, &second, nullptr));
	ASSERT_TRUE(scene_bg08_select_background(camera, first));
	EXPECT_EQ(scene_bg08_resolve_grade_target(camera, filter, 0).identity_key, before.identity_key)
		<< "moving the camera into its group keeps the foreground";

	SourceRef firstSource(compat::sourceByUuid(first.source_uuid.c_str()));
	const scene_bg08_grade_target bg = scene_bg08_resolve_grade_target(camera, filter, 1);
	ASSERT_TRUE(bg.filter);
	EXPECT_EQ(bg.target_source.get(), firstSource.get());
	// The key joins the item key, the grade filter's uuid, the kind (2) and the file path. A
	// change in one of these parts changes the target's identity.
	EXPECT_EQ(bg.identity_key, scene_bg08_item_key(first) + ":" + uuid(bg.filter.get()) + ":2:" + a);
	// Target numbers outside 0 to 2, here 3 and -1, resolve like 1, the background.
	EXPECT_EQ(scene_bg08_resolve_grade_target(camera, filter, 3).identity_key, bg.identity_key);
	EXPECT_EQ(scene_bg08_resolve_grade_target(camera, filter, -1).identity_key, bg.identity_key);

	obs_sceneitem_t *groupItem = itemsOf(scene).back();
	ASSERT_TRUE(obs_sceneitem_is_group(groupItem));
	const scene_bg08_grade_target overall = scene_bg08_resolve_grade_target(camera, filter, 2);
	ASSERT_TRUE(overall.filter);
	EXPECT_EQ(overall.target_source.get(), obs_sceneitem_get_source(groupItem));
	// The overall key is built from the group's own item and its grade filter, without a kind or
	// path.
	EXPECT_EQ(overall.identity_key,
		  scene_bg08_item_key({first.scene_uuid, uuid(obs_sceneitem_get_source(groupItem)),
				       obs_sceneitem_get_id(groupItem)}) +
			  ":" + uuid(overall.filter.get()));

	const scene_bg08_model model = scene_bg08_build_model(camera, filter);
	// The model has to agree with the single calls for all three targets, both in key and in
	// filter.
	for (int t = 0; t < 3; ++t) {
		SCOPED_TRACE(t);
		const scene_bg08_grade_target resolved = scene_bg08_resolve_grade_target(camera, filter, t);
		EXPECT_EQ(model.targets[size_t(t)].identity_key, resolved.identity_key);
		EXPECT_EQ(model.targets[size_t(t)].filter.get(), resolved.filter.get());
		ASSERT_TRUE(model.target_settings[size_t(t)]);
	}
	EXPECT_TRUE(obs_data_has_user_value(model.target_settings[1].get(), "grade08_exposure"))
		<< "the snapshot carries the defaults as values";
	ASSERT_EQ(model.backgrounds.size(), 2u);
	// Index 1 is the background added first: the later one went below it, and the list runs from
	// the bottom.
	EXPECT_EQ(scene_bg08_resolve_background_target(camera, nullptr, model.backgrounds[1]).identity_key,
		  bg.identity_key);
	EXPECT_NE(scene_bg08_resolve_background_target(camera, nullptr, model.backgrounds[0]).identity_key,
		  bg.identity_key);

	// A new file: the same filter, a new key. Another current background: another key.
	ASSERT_TRUE(scene_bg08_replace_background(camera, first, 2, b, nullptr));
	const scene_bg08_grade_target replaced = scene_bg08_resolve_grade_target(camera, filter, 1);
	EXPECT_EQ(replaced.filter.get(), bg.filter.get());
	EXPECT_NE(replaced.identity_key, bg.identity_key);
	ASSERT_TRUE(scene_bg08_select_background(camera, second));
	const scene_bg08_grade_target other = scene_bg08_resolve_grade_target(camera, filter, 1);
	EXPECT_NE(other.filter.get(), bg.filter.get());
	// rfind with position 0 tests for a prefix: the key starts with the second item's key.
	EXPECT_EQ(other.identity_key.rfind(scene_bg08_item_key(second) + ":", 0), 0u);

	// The group made again: a new overall key.
	obs_sceneitem_group_ungroup(groupItem);
	ASSERT_TRUE(scene_bg08_migrate_camera(camera, filter, nullptr));
	const scene_bg08_grade_target regrouped = scene_bg08_resolve_grade_target(camera, filter, 2);
	ASSERT_TRUE(regrouped.filter);
	EXPECT_NE(regrouped.identity_key, overall.identity_key);
	EXPECT_EQ(scene_bg08_resolve_grade_target(camera, filter, 0).identity_key, before.identity_key);

	// Without a camera the result is empty, even though the filter is valid.
	scene_bg08_grade_target none = scene_bg08_resolve_grade_target(nullptr, filter, 0);
	EXPECT_FALSE(none.filter);
	EXPECT_EQ(none.identity_key, "");
}
