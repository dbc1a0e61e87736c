// page_rebuild: how long the UI thread is held when the workspace's pages are
// released and built again for a camera, as a scene switch does (the layout's
// showNoSource, then bindSource: the Matting module's embedded page with the
// real region editor and matting filter, and the grade editor's page too when
// Grading is the module shown, activated), with headless libobs
// rendering a 1280x720 camera at 60 fps and the layout shown. Figures are
// medians in ms and in units of a waited empty graphics task (one frame of
// the host's rendering: a waited settings read costs about one), and the
// count of waited graphics tasks the UI thread ran through.
//
//   page_rebuild [--runs N]
#include "bench/median_ms.h"
#include "bench/region_editor_rig.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/graphics_wait_count.h"
#include "grade/grade_editor_services.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/workspace_layout.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <utility>
#include <vector>

using r417::DataRef;
using r417::SceneRef;
using r417::SourceRef;

int main(int argc, char **argv)
{
	const int runs = bench::runsOption(argc, argv, 15);
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	if (!bench::startEditorHost(1280, 720))
		return 1;
	fakefe::reset();
	{
		testenv::registerSolidSource();
		DataRef solid(obs_data_create());
		obs_data_set_int(solid.get(), "color", 0xFF3060C0);
		obs_data_set_int(solid.get(), "width", 1280);
		obs_data_set_int(solid.get(), "height", 720);
		SourceRef camera(obs_source_create("r417_test_solid", "bench camera", solid.get(), nullptr));
		SourceRef filter(obs_source_create_private(r417::kMattingFilterId, "bench matting", nullptr));
		obs_source_filter_add(camera.get(), filter.get());
		SceneRef scene(obs_scene_create("bench scene"));
		obs_scene_add(scene.get(), camera.get());
		obs_set_output_source(0, obs_scene_get_source(scene.get()));
		fakefe::setCurrentScene(obs_scene_get_source(scene.get()));

		auto factory = [&](const QString &, WorkspaceLayout08::Module module, QWidget *owner) {
			if (module == WorkspaceLayout08::Grading)
				return createEmbeddedGradeEditor(filter.get(), camera.get(), owner);
			if (module != WorkspaceLayout08::Matting)
				return WorkspaceLayout08::Content{};
			return createEmbeddedMattingPage(filter.get(), camera.get(), owner);
		};
		auto *layout = new WorkspaceLayout08(factory, nullptr);
		layout->resize(520, 900);
		layout->show();
		layout->bindSource("bench-camera", "bench camera");
		bench::runEvents(500);

		struct Figures {
			double release = 0, build = 0, releaseWaits = 0, buildWaits = 0;
		};
		const auto measure = [&](int module) {
			layout->setModule(module);
			bench::runEvents(300);
			std::vector<double> release, build, releaseWaits, buildWaits;
			for (int i = 0; i <= runs; ++i) {
				QElapsedTimer clock;
				clock.start();
				const int start = testenv::uiGraphicsWaits();
				layout->showNoSource();
				const double released = double(clock.nsecsElapsed()) / 1e6;
				const int releasedWaits = testenv::uiGraphicsWaits() - start;
				clock.restart();
				layout->bindSource("bench-camera", "bench camera");
				const double built = double(clock.nsecsElapsed()) / 1e6;
				if (i > 0) {
					release.push_back(released);
					build.push_back(built);
					releaseWaits.push_back(releasedWaits);
					buildWaits.push_back(testenv::uiGraphicsWaits() - start - releasedWaits);
				}
				bench::runEvents(300);
			}
			return Figures{bench::median(release), bench::median(build), bench::median(releaseWaits),
				       bench::median(buildWaits)};
		};
		const Figures matting = measure(WorkspaceLayout08::Matting);
		const Figures grading = measure(WorkspaceLayout08::Grading);
		const double roundTrip = bench::medianMs([] { testenv::runGraphicsTask([] {}); }, runs);

		std::printf("workspace page rebuild, 1280x720 camera at 60 fps, median of %d runs (ms, and in waited "
			    "tasks):\n",
			    runs);
		const auto line = [roundTrip](const char *what, double ms) {
			std::printf("  %-46s %9.3f  %5.2f\n", what, ms, roundTrip > 0 ? ms / roundTrip : 0.0);
		};
		for (const auto &[name, f] : {std::pair<const char *, Figures>{"Matting shown", matting},
					      std::pair<const char *, Figures>{"Grading shown", grading}}) {
			std::printf(" %s:\n", name);
			line("pages released (showNoSource)", f.release);
			line("built and activated (bindSource)", f.build);
			line("both, as at a scene switch", f.release + f.build);
			std::printf(
				"  waited graphics tasks on the UI thread: %.0f at the release, %.0f at the build\n",
				f.releaseWaits, f.buildWaits);
		}
		line("waited empty graphics task", roundTrip);

		delete layout;
		fakefe::setCurrentScene(nullptr);
		obs_set_output_source(0, nullptr);
		obs_source_filter_remove(camera.get(), filter.get());
		obs_source_remove(obs_scene_get_source(scene.get()));
	}
	fakefe::teardown();
	testenv::stop();
	return 0;
}
