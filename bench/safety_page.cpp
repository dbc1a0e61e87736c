// safety_page: how long the safety-regions page's operations hold the UI
// thread, with the real matting filter on a 1280x720 source rendered at 60 fps
// by headless libobs and the editor window shown. Each figure is the median
// wall time of one call on the UI thread:
// - new region: a shape finished on the canvas (one snapshot read, then the
//   change: read, write, refresh), into the eighth slot of seven;
// - refresh: the whole editor refresh with eight regions listed (rows kept);
// - delete: the eighth region deleted (a change);
// - import: a file of eight pen regions of 512 nodes each, read, checked and
//   applied as one change, also padded to 4 MiB (the largest file taken),
//   and that file's bounded read and check alone;
// - the page's part of a refresh (its widgets and list from a snapshot), the
//   canvas records built without the path cache, and a
//   waited empty graphics task, which every settings transaction waits for.
//
//   safety_page [--runs N]
#include "bench/median_ms.h"
#include "bench/region_editor_rig.h"
#include "core/host/obs_holders.h"
#include "editors/safety_preview13.h"
#include "editors/safety_region_file.h"
#include "editors/safety_region_model.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using r417::DataRef;

namespace {

QJsonArray ring(double cx, double cy, int n)
{
	QJsonArray nodes;
	for (int i = 0; i < n; ++i)
		nodes.append(
			makePathNode({cx + 0.05 * std::cos(6.283185 * i / n), cy + 0.05 * std::sin(6.283185 * i / n)}));
	return nodes;
}

QByteArray penFile()
{
	QJsonArray regions;
	for (int i = 0; i < 8; ++i) {
		const double cx = 0.1 + 0.1 * i, cy = 0.5;
		regions.append(QJsonObject{{"id", i},
					   {"name", QStringLiteral("区域 %1").arg(i)},
					   {"enabled", true},
					   {"purpose", 4},
					   {"scope", 3},
					   {"shape", 2},
					   {"rect", QJsonArray{cx - 0.05, cy - 0.05, cx + 0.05, cy + 0.05}},
					   {"feather", 0.025},
					   {"strength", 1.0},
					   {"path", ring(cx, cy, 512)}});
	}
	const QJsonObject document{{"schema", "orv-safety-regions"},
				   {"version", 2},
				   {"source",
				    QJsonObject{{"width", 1280}, {"height", 720}, {"uuid", ""}, {"name", ""}}},
				   {"enabled", true},
				   {"inverted", false},
				   {"regions", regions}};
	return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
	QFile file(path);
	if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
		std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = bench::runsOption(argc, argv, 15);
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication app(argc, argv);
	if (!bench::startEditorHost(1280, 720))
		return 1;
	{
		bench::EditorRig rig(1280, 720);
		RegionEditor *editor = rig.editor;
		bench::runEvents(500);
		QImage frame(1280, 720, QImage::Format_RGBX8888);
		frame.fill(Qt::darkGray);
		editor->canvas->frame = frame;
		const auto draw = [&](int i) {
			editor->canvas->created(0, QRectF(0.1 * i, 0.1, 0.08, 0.08), QJsonArray());
		};
		for (int i = 0; i < 7; ++i)
			draw(i);

		// A new eighth region and its deletion, timed apart.
		std::vector<double> creates, deletes;
		const auto timed = [](const std::function<void()> &run) {
			const auto start = std::chrono::steady_clock::now();
			run();
			return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
				.count();
		};
		for (int i = 0; i <= runs; ++i) {
			creates.push_back(timed([&] { draw(7); }));
			editor->canvas->selection = {7};
			deletes.push_back(timed([&] { editor->deleteShapes13(); }));
		}
		const double create = bench::median(creates), remove = bench::median(deletes);
		draw(7);
		const double refresh = bench::medianMs([&] { editor->refresh(false, false); }, runs);

		QTemporaryDir dir;
		const QString pens = dir.filePath("pens.json"), big = dir.filePath("big.json");
		writeFile(pens, penFile());
		QByteArray padded = penFile();
		padded.append(QByteArray(kSafetyRegionsFileLimit - padded.size(), ' '));
		writeFile(big, padded);
		const auto import = [&](const QString &path) {
			editor->safetyPreset13(false);
			QFileDialog *dialog = editor->fileDialog.data();
			if (!dialog)
				std::exit(3);
			Q_EMIT dialog->fileSelected(path);
			delete dialog;
		};
		const double importPens = bench::medianMs([&] { import(pens); }, runs);
		const double importBig = bench::medianMs([&] { import(big); }, runs);
		// The parts that are the page's own, without a settings transaction.
		const double checkBig = bench::medianMs(
			[&] {
				QByteArray bytes;
				const bool ok = readSafetyRegionsFile(big, &bytes);
				if (!checkSafetyRegionsImport(ok, bytes, 1280, 720, QString()).ok)
					std::exit(4);
			},
			runs);
		DataRef snapshot = editor->editPath->readSnapshot();
		const double pageOnly = bench::medianMs(
			[&] {
				editor->refreshSafetyPage(snapshot.get(), false);
				editor->refreshRegionList(snapshot.get(), true);
			},
			runs);
		const double shapesOnly = bench::medianMs([&] { regionShapes(snapshot.get()); }, runs);
		const double roundTrip = bench::medianMs([] { testenv::runGraphicsTask([] {}); }, runs);

		std::printf("safety page, 1280x720 at 60 fps, median of %d (ms)\n", runs);
		std::printf("  new region (8th slot)           %8.2f\n", create);
		std::printf("  refresh with 8 regions          %8.2f\n", refresh);
		std::printf("  delete the 8th region           %8.2f\n", remove);
		std::printf("  import 8 pens x 512 nodes (%zu KiB) %8.2f\n", size_t(penFile().size() / 1024),
			    importPens);
		std::printf("  import a 4 MiB file of them     %8.2f\n", importBig);
		std::printf("  of which read and check         %8.2f\n", checkBig);
		std::printf("  page's part of a refresh        %8.2f\n", pageOnly);
		std::printf("  canvas records, uncached        %8.2f\n", shapesOnly);
		std::printf("  waited empty graphics task      %8.2f\n", roundTrip);
	}
	testenv::stop();
	return 0;
}
