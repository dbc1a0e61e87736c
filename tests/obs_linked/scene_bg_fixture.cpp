/*
 * Builds the scenes, sources and media files that the scene-background tests work on, and takes
 * them down again in a fixed order. The builder methods create libobs objects and hand out
 * borrowed pointers, while the fixture keeps the owning references in two lists. SetUp has to run
 * before a camera is made, because it registers the filter and source types used there. TearDown
 * first detaches the front-end, then releases the sources and finally the scenes. The free
 * functions at the end read back private settings, filters and items for the assertions.
 */
#include "tests/obs_linked/scene_bg_fixture.h"

#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <QColor>
#include <QImage>

namespace sbg {

void SceneBgTest::SetUp()
{
	ASSERT_TRUE(testenv::registerLinkedFilters());
	testenv::registerSolidSource();
	// The fake front-end's state is shared between tests, so studio mode is set to a known value
	// at both ends.
	fakefe::setStudioMode(false);
}

void SceneBgTest::TearDown()
{
	// The front-end lets go of the scenes before they are removed below.
	fakefe::setCurrentScene(nullptr);
	fakefe::setPreviewScene(nullptr);
	fakefe::setStudioMode(false);
	// Releases the newest first, so a filter goes before the camera it was made for; clear()
	// promises no such order.
	while (!sources_.empty())
		sources_.pop_back();
	// Each scene is marked as removed while the fixture still holds it; the references are dropped
	// only after the loop.
	for (r417::SceneRef &scene : scenes_)
		obs_source_remove(obs_scene_get_source(scene.get()));
	scenes_.clear();
}

// Takes over the reference that the create call returned. The caller gets a borrowed pointer,
// valid until TearDown, and must not release it.
obs_source_t *SceneBgTest::keep(obs_source_t *source)
{
	sources_.emplace_back(source);
	return source;
}

obs_scene_t *SceneBgTest::makeScene(const std::string &name, bool edit)
{
	obs_scene_t *scene = obs_scene_create(name.c_str());
	scenes_.emplace_back(scene);
	// With `edit` false the scene is owned all the same, but the front-end's current scene stays
	// as it was.
	if (edit)
		fakefe::setCurrentScene(obs_scene_get_source(scene));
	return scene;
}

// A second call replaces `camera` and `filter`, while the earlier pair stays alive in the list
// until TearDown.
obs_source_t *SceneBgTest::makeCamera(uint32_t width, uint32_t height, const std::string &filterJson)
{
	DataRef settings(obs_data_create());
	obs_data_set_int(settings.get(), "color", 0xFF67AF59);
	obs_data_set_int(settings.get(), "width", width);
	obs_data_set_int(settings.get(), "height", height);
	camera = keep(obs_source_create("r417_test_solid", "camera", settings.get(), nullptr));
	DataRef filterSettings(obs_data_create_from_json(filterJson.c_str()));
	// Created as a private source, so it does not add to publicSourceCount.
	filter = keep(obs_source_create_private(r417::kMattingFilterId, "matte", filterSettings.get()));
	obs_source_filter_add(camera, filter);
	return camera;
}

obs_source_t *SceneBgTest::colour(const std::string &name, uint32_t abgr, uint32_t width, uint32_t height)
{
	DataRef settings(obs_data_create());
	obs_data_set_int(settings.get(), "color", abgr);
	obs_data_set_int(settings.get(), "width", width);
	obs_data_set_int(settings.get(), "height", height);
	return keep(obs_source_create("color_source_v3", name.c_str(), settings.get(), nullptr));
}

obs_source_t *SceneBgTest::image(const std::string &name, const std::string &path)
{
	DataRef settings(obs_data_create());
	obs_data_set_string(settings.get(), "file", path.c_str());
	return keep(obs_source_create("image_source", name.c_str(), settings.get(), nullptr));
}

obs_source_t *SceneBgTest::video(const std::string &name, const std::string &path)
{
	DataRef settings(obs_data_create());
	// The media source reads `local_file` only in local-file mode.
	obs_data_set_bool(settings.get(), "is_local_file", true);
	obs_data_set_string(settings.get(), "local_file", path.c_str());
	return keep(obs_source_create("ffmpeg_source", name.c_str(), settings.get(), nullptr));
}

std::string SceneBgTest::writePng(const std::string &name, uint32_t abgr, int width, int height)
{
	QImage picture(width, height, QImage::Format_RGBA8888);
	// The lowest byte is red and the highest alpha: 0xFF0000FF gives red 255, green 0, blue 0,
	// alpha 255, an opaque red.
	picture.fill(QColor(int(abgr & 0xff), int((abgr >> 8) & 0xff), int((abgr >> 16) & 0xff), int(abgr >> 24)));
	const std::string path = dir.file(name);
	EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
	return path;
}

std::string SceneBgTest::writeClip(const std::string &name, const std::string &colour)
{
	const std::string path = dir.file(name);
	// 64x36 at 30 frames a second for 2.0 seconds; the media test relies on this length.
	EXPECT_TRUE(testenv::makeClip(path, "color=c=" + colour + ":s=64x36:r=30", 2.0));
	return path;
}

obs_sceneitem_t *SceneBgTest::add(obs_scene_t *scene, obs_source_t *source)
{
	return obs_scene_add(scene, source);
}

obs_sceneitem_t *SceneBgTest::group(obs_scene_t *scene, const std::string &name, std::vector<obs_sceneitem_t *> items,
				    const std::string &cameraUuid)
{
	obs_sceneitem_t *item = obs_scene_insert_group(scene, name.c_str(), items.data(), items.size());
	// The group belongs to a camera only through this private setting. With an empty uuid it stays
	// an ordinary group.
	if (item && !cameraUuid.empty()) {
		DataRef priv(obs_source_get_private_settings(obs_sceneitem_get_source(item)));
		obs_data_set_string(priv.get(), "scene_background08_camera", cameraUuid.c_str());
	}
	return item;
}

std::string privateString(obs_source_t *source, const char *key)
{
	DataRef priv(obs_source_get_private_settings(source));
	// The text belongs to the settings object, so it is copied into the returned string before
	// `priv` lets go. A missing key gives an empty string.
	return obs_data_get_string(priv.get(), key);
}

bool privateBool(obs_source_t *source, const char *key)
{
	DataRef priv(obs_source_get_private_settings(source));
	return obs_data_get_bool(priv.get(), key);
}

std::vector<obs_source_t *> filtersOf(obs_source_t *source)
{
	std::vector<obs_source_t *> out;
	obs_source_enum_filters(
		source,
		[](obs_source_t *, obs_source_t *child, void *param) {
			// The callback has no captures because libobs takes a plain function pointer; the
			// vector travels through `param`.
			static_cast<std::vector<obs_source_t *> *>(param)->push_back(child);
		},
		&out);
	return out;
}

std::vector<obs_sceneitem_t *> itemsOf(obs_scene_t *scene)
{
	std::vector<obs_sceneitem_t *> out;
	obs_scene_enum_items(
		scene,
		[](obs_scene_t *, obs_sceneitem_t *item, void *param) {
			static_cast<std::vector<obs_sceneitem_t *> *>(param)->push_back(item);
			// Returning true continues the enumeration. A group counts as one item here; its
			// members need a call on the group's own scene.
			return true;
		},
		&out);
	return out;
}

std::string nameOf(obs_sceneitem_t *item)
{
	return obs_source_get_name(obs_sceneitem_get_source(item));
}

int publicSourceCount()
{
	int count = 0;
	// Visits neither scenes nor private sources, so grade and matting filters do not change the
	// count.
	obs_enum_sources(
		[](void *param, obs_source_t *) {
			++*static_cast<int *>(param);
			return true;
		},
		&count);
	return count;
}

} // namespace sbg
