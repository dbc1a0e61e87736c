// The set-up of the region editor's benchmarks: headless libobs rendering at
// 60 fps, a solid camera with the real matting filter on the program output,
// and a shown standalone editor window on that filter.
#pragma once

#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "editors/region_editor.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

namespace bench {

// Delivers the UI thread's events for ms milliseconds.
inline void runEvents(int ms)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// libobs at 60 fps on a width x height canvas with the module's filters
// registered from the linked code; false (with a message) when it did not start.
inline bool startEditorHost(uint32_t width, uint32_t height)
{
	testenv::Options options;
	options.fps = 60;
	options.width = width;
	options.height = height;
	options.loadModule = false;
	if (testenv::start(options) && testenv::registerLinkedFilters())
		return true;
	std::fprintf(stderr, "libobs did not start\n");
	return false;
}

struct EditorRig {
	EditorRig(uint32_t width, uint32_t height)
	{
		testenv::registerSolidSource();
		r417::DataRef solid(obs_data_create());
		obs_data_set_int(solid.get(), "color", 0xFF3060C0);
		obs_data_set_int(solid.get(), "width", width);
		obs_data_set_int(solid.get(), "height", height);
		camera.reset(obs_source_create("r417_test_solid", "bench camera", solid.get(), nullptr));
		filter.reset(obs_source_create_private(r417::kMattingFilterId, "bench matting", nullptr));
		obs_source_filter_add(camera.get(), filter.get());
		obs_set_output_source(0, camera.get());
		host.resize(1200, 800);
		editor = new RegionEditor(filter.get(), &host, false);
		editor->setSource(camera.get());
		editor->resize(800, 600);
		host.show();
		editor->show();
	}
	~EditorRig()
	{
		obs_set_output_source(0, nullptr);
		delete editor;
		obs_source_filter_remove(camera.get(), filter.get());
	}
	EditorRig(const EditorRig &) = delete;
	EditorRig &operator=(const EditorRig &) = delete;

	r417::SourceRef camera;
	r417::SourceRef filter;
	QWidget host;
	RegionEditor *editor = nullptr;
};

} // namespace bench
