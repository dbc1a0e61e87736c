// Scenes for the scene-background manager's tests: scenes and groups made
// through libobs with the host's colour, image and media sources, a camera
// with a matting filter, and the fake front-end's editing scene.
#pragma once

#include "core/host/obs_holders.h"
#include "core/scene_background/scene_background.h"
#include "tests/support/test_clips.h"

#include <gtest/gtest.h>

#include <obs.h>

#include <string>
#include <vector>

namespace sbg {

using r417::DataRef;
using r417::SourceRef;

class SceneBgTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// A scene the test owns; the fake front-end's current scene unless `edit` is false.
	obs_scene_t *makeScene(const std::string &name, bool edit = true);
	// A camera drawing a solid frame of this size with a matting filter on it.
	obs_source_t *makeCamera(uint32_t width = 64, uint32_t height = 36, const std::string &filterJson = "{}");
	obs_source_t *colour(const std::string &name, uint32_t abgr = 0xFF00FF00, uint32_t width = 64,
			     uint32_t height = 36);
	obs_source_t *image(const std::string &name, const std::string &path = "");
	obs_source_t *video(const std::string &name, const std::string &path = "");
	// A PNG / a short lossless clip in the test's scratch folder.
	std::string writePng(const std::string &name, uint32_t abgr, int width = 64, int height = 36);
	std::string writeClip(const std::string &name, const std::string &colour = "red");

	obs_sceneitem_t *add(obs_scene_t *scene, obs_source_t *source);
	// A group of `items` (bottom first) named `name`; with `cameraUuid` it is that camera's group.
	obs_sceneitem_t *group(obs_scene_t *scene, const std::string &name, std::vector<obs_sceneitem_t *> items,
			       const std::string &cameraUuid = "");

	obs_source_t *camera = nullptr; // of the last makeCamera
	obs_source_t *filter = nullptr;
	testenv::TempDir dir;

private:
	obs_source_t *keep(obs_source_t *source);
	std::vector<r417::SceneRef> scenes_;
	std::vector<SourceRef> sources_;
};

// Helpers on what the manager made.
std::string privateString(obs_source_t *source, const char *key);
bool privateBool(obs_source_t *source, const char *key);
// The filters of a source in chain order (borrowed).
std::vector<obs_source_t *> filtersOf(obs_source_t *source);
// Items of a scene, bottom first (borrowed; the scene holds them).
std::vector<obs_sceneitem_t *> itemsOf(obs_scene_t *scene);
// The item's source name.
std::string nameOf(obs_sceneitem_t *item);
// Number of live public sources.
int publicSourceCount();

} // namespace sbg
