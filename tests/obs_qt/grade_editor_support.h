// Pieces shared by the grade editor tests on the real matting filter in
// headless libobs: settling the event loop, reading and patching settings,
// and the fixtures that own the filters, editors and scenes a test makes.
#pragma once

#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_editor_services.h"
#include "tests/obs_linked/scene_bg_fixture.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/graphics_hold.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace gradetest {

using testenv::GraphicsHold;
using testenv::landQueuedTasks;
using testinput::settle;

// A number of the source's settings, or of its object `sub` (0 where that is missing).
inline double number(obs_source_t *source, const char *key, const char *sub = nullptr)
{
	r417::DataRef settings(obs_source_get_settings(source));
	if (!sub)
		return obs_data_get_double(settings.get(), key);
	r417::DataRef obj(obs_data_get_obj(settings.get(), sub));
	return obj ? obs_data_get_double(obj.get(), key) : 0.0;
}

// A change made elsewhere. It is applied on the graphics thread, as the
// module's own writes are: libobs runs a video source's deferred update there
// over the live settings, with no lock against an apply from another thread.
inline void store(obs_source_t *source, const char *json)
{
	r417::DataRef patch(obs_data_create_from_json(json));
	testenv::runGraphicsTask([&] { obs_source_update(source, patch.get()); });
}

// The editor's open file dialog of this name: its child in a window, one it
// tracks when embedded (those are children of the host's window).
inline QFileDialog *fileDialog(GradeEditor *editor, const QString &name)
{
	if (QFileDialog *own = editor->findChild<QFileDialog *>(name))
		return own;
	for (const QPointer<QFileDialog> &dialog : editor->fileDialogs)
		if (dialog && dialog->objectName() == name)
			return dialog.data();
	return nullptr;
}

// Matting filters and standalone editors owned by the test.
class EditorFixture : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(testenv::registerLinkedFilters()); }

	void SetUp() override
	{
		fakefe::reset();
		gradeEditors::resetState();
	}

	void TearDown() override
	{
		closeAllGradeEditors();
		settle();
		gradeEditors::resetState();
		editors.clear();
		removeSources();
	}

	void removeSources()
	{
		for (auto &source : sources)
			obs_source_remove(source.get());
		sources.clear();
		settle();
		fakefe::teardown();
	}

	obs_source_t *makeFilter(const char *name, const char *json = nullptr)
	{
		r417::DataRef settings(json ? obs_data_create_from_json(json) : nullptr);
		sources.emplace_back(obs_source_create(r417::kMattingFilterId, name, settings.get(), nullptr));
		return sources.back().get();
	}

	// A standalone editor owned by the test (not registered).
	GradeEditor *makeEditor(obs_source_t *filter)
	{
		auto editor = std::make_unique<GradeEditor>(filter, nullptr, nullptr);
		editor->setAttribute(Qt::WA_DeleteOnClose, false);
		editors.push_back(std::move(editor));
		return editors.back().get();
	}

	// One committed edit of the current target through the protocol.
	static void commit(GradeEditor *editor, const std::function<void()> &change)
	{
		editor->beginEdit();
		change();
		editor->apply(true);
		editor->showAppliedStatus();
	}

	std::vector<r417::SourceRef> sources;
	std::vector<std::unique_ptr<GradeEditor>> editors;
};

// A camera with its matting filter in a scene the fake front-end edits, and
// the editor embedded as the workspace shows it.
class LinkedFixture : public sbg::SceneBgTest {
protected:
	void SetUp() override
	{
		fakefe::reset();
		gradeEditors::resetState();
		SceneBgTest::SetUp();
		scene = makeScene("scene");
		makeCamera();
		cameraItem = add(scene, camera);
	}

	void TearDown() override
	{
		delete editor;
		editor = nullptr;
		settle();
		SceneBgTest::TearDown();
		settle();
		fakefe::teardown();
	}

	GradeEditor *open()
	{
		WorkspaceLayout08::Content content = createEmbeddedGradeEditor(filter, camera, &page);
		editor = page.findChild<GradeEditor *>();
		if (editor)
			editor->setActive(true, kGradeModuleBasic);
		return editor;
	}

	QWidget page;
	GradeEditor *editor = nullptr;
	obs_scene_t *scene = nullptr;
	obs_sceneitem_t *cameraItem = nullptr;
};

} // namespace gradetest
