// effect_page: how long the region editor's effect background page holds the
// UI thread, with the real matting filter on a 1280x720 camera rendered at 60
// fps by headless libobs and the editor window shown. Each figure is the
// median wall time of one call on the UI thread:
// - refresh in filter mode (the camera in no scene) and in group mode with
//   eight backgrounds listed (rows reused), a video selected;
// - a filter-mode write (the fit combo: one settings transaction, then a
//   refresh);
// - group mode: a row chosen (select, then refresh), a video added through
//   the file picker's confirmation (source, grade filter, item, refresh);
// - a waited empty graphics task, which every settings transaction and model
//   read waits for (one frame of the host's rendering): each figure is also
//   given in those units.
//
//   effect_page [--runs N]
#include "bench/median_ms.h"
#include "bench/region_editor_rig.h"
#include "core/host/obs_compat.h"
#include "core/scene_background/scene_background.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/test_clips.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using r417::SceneRef;

int main(int argc, char **argv)
{
	const int runs = bench::runsOption(argc, argv, 15);
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	testenv::Options options;
	options.fps = 60;
	options.width = 1280;
	options.height = 720;
	options.loadModule = false;
	options.hostFfmpeg = true;
	if (!testenv::start(options) || !testenv::registerLinkedFilters()) {
		std::fprintf(stderr, "libobs did not start\n");
		return 1;
	}
	fakefe::reset();
	testenv::TempDir dir;
	const std::string png = dir.file("still.png"), clip = dir.file("clip.mkv");
	QImage still(1280, 720, QImage::Format_RGBA8888);
	still.fill(QColor(230, 190, 60));
	if (!still.save(QString::fromStdString(png), "PNG") || !testenv::makeClip(clip, "testsrc2=s=320x180:r=30", 3.0))
		return 1;
	{
		bench::EditorRig rig(1280, 720);
		RegionEditor *editor = rig.editor;
		bench::runEvents(300);

		const double filterRefresh = bench::medianMs([&] { editor->refreshEffectBackground(); }, runs);
		const double filterWrite = bench::medianMs(
			[&] { Q_EMIT editor->effectFitCombo->activated(editor->effectFitCombo->currentIndex() ^ 1); },
			runs);

		SceneRef scene(obs_scene_create("bench scene"));
		obs_scene_add(scene.get(), rig.camera.get());
		fakefe::setCurrentScene(obs_scene_get_source(scene.get()));
		RegionEditor::EffectFileChoice choice;
		choice.kind = 3;
		choice.cameraUuid = compat::sourceUuid(rig.camera.get());
		editor->acceptEffectFile(choice, QString::fromStdString(clip));
		for (int i = 0; i < 7; ++i) {
			choice.kind = i % 2 ? 3 : 2;
			editor->acceptEffectFile(choice, QString::fromStdString(choice.kind == 3 ? clip : png));
		}
		editor->effectList->setCurrentRow(1);
		bench::runEvents(300);
		const int listed = editor->effectList->count();
		const double groupRefresh = bench::medianMs([&] { editor->refreshEffectBackground(); }, runs);
		int row = 0;
		const double chooseRow =
			bench::medianMs([&] { editor->effectList->setCurrentRow((row++ % 2) * 2 + 1); }, runs);
		choice.kind = 3;
		choice.sceneUuid = editor->effectSceneUuid;
		const double addVideo =
			bench::medianMs([&] { editor->acceptEffectFile(choice, QString::fromStdString(clip)); }, runs);

		const double roundTrip = bench::medianMs([] { testenv::runGraphicsTask([] {}); }, runs);

		std::printf("effect page, 1280x720 camera at 60 fps, median of %d runs (ms, and in waited tasks):\n",
			    runs);
		const auto line = [roundTrip](const char *what, double ms) {
			std::printf("  %-42s %9.3f  %5.2f\n", what, ms, roundTrip > 0 ? ms / roundTrip : 0.0);
		};
		line("refresh, filter mode", filterRefresh);
		line("filter-mode write (fit) with refresh", filterWrite);
		std::printf("  (group mode: %d backgrounds listed)\n", listed);
		line("refresh, group mode", groupRefresh);
		line("group mode, a row chosen", chooseRow);
		line("group mode, a video added", addVideo);
		line("waited empty graphics task", roundTrip);
		fakefe::setCurrentScene(nullptr);
		obs_source_remove(obs_scene_get_source(scene.get()));
	}
	fakefe::teardown();
	testenv::stop();
	return 0;
}
