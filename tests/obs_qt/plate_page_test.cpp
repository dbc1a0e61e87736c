// The clean-plate page of the region editor on the real matting filter: an
// eight-frame capture fed by stand-in snapshots (arming, the guards, the file
// it writes and the settings it changes), import and export through the
// editor's file dialog, and the library's use and removal reaching the
// filter's settings.
#include "core/camera/camera_source.h"
#include "core/host/source_settings_txn.h"
#include "editors/clean_plate_library.h"
#include "editors/plate_image.h"
#include "editors/region_editor.h"
#include "editors/safety_preview13.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/file_size_limit.h"
#include "workspace/matting_settings_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

using r417::DataRef;
using regionrig::Rig;

namespace {

// Camera frames made by functions of the frame number; stamps advance only
// while `advance` is set.
struct PlateFeed {
	int height = 36;
	// The feed calls both functions with the current value of `frames`, so a test can change the
	// size or the colour from a chosen frame onwards without touching the editor.
	std::function<int(int frame)> widthAt = [](int) {
		return 64;
	};
	bool advance = true;
	uint64_t stamp = 500;
	int frames = 0;
	std::function<QColor(int frame, int x, int y)> colour = [](int, int, int) {
		return QColor(40, 90, 160);
	};
	// The returned callback captures `this`, so the feed must stay alive and in place for as long
	// as an editor holds the access object.
	RegionFrameAccess access()
	{
		RegionFrameAccess a;
		a.inputSnapshot = [this](obs_source_t *, uint8_t **pixels, uint32_t *w, uint32_t *h, uint64_t,
					 uint64_t *out) {
			// The width is read once per snapshot and used for the reported size, the allocation
			// and the loops, so a change of size falls between two pictures and not inside one.
			const int width = widthAt(frames);
			*w = uint32_t(width);
			*h = uint32_t(height);
			*pixels = static_cast<uint8_t *>(bmalloc(size_t(width) * height * 4));
			// The buffer comes from libobs' allocator and the feed does not free it: ownership
			// goes to the caller with the pointer.
			for (int y = 0; y < height; ++y)
				for (int x = 0; x < width; ++x) {
					const QColor c = colour(frames, x, y);
					// Rows are tightly packed, four bytes a pixel in red, green, blue, alpha
					// order. At width 64, pixel (10, 10) starts at byte (10 * 64 + 10) * 4 = 2600.
					uint8_t *p = *pixels + (size_t(y) * width + x) * 4;
					p[0] = uint8_t(c.red());
					p[1] = uint8_t(c.green());
					p[2] = uint8_t(c.blue());
					p[3] = 255;
				}
			// Both counters move after the picture is painted but before the stamp is reported:
			// the first snapshot shows frame 0 with stamp 501. With `advance` off, a repeated call
			// gives the same picture under the same stamp, which is how a test imitates a source
			// with no new frame.
			if (advance) {
				++stamp;
				++frames;
			}
			*out = stamp;
			return true;
		};
		return a;
	}
};

// Fixture with one editor on a real filter, drawing its pictures from `feed` and writing its
// plates to a temporary folder. The tests drive it by hand: they poll frames themselves and wait
// for work done on other threads before they read settings or files.
class PlatePage : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(plates.isValid());
		DataRef patch(obs_data_create());
		// The folder is set before the editor exists, so captures land in the temporary directory,
		// where the tests can list every file left behind.
		obs_data_set_string(patch.get(), "region08_capture_directory", plates.path().toUtf8().constData());
		DataRef(source_settings_exchange(rig.filter.get(), patch.get(), false));
		editor = std::make_unique<RegionEditor>(rig.filter.get(), rig.host.get(), false);
		// The feed has to be in place before the source is set and the first frame is polled, or
		// the editor would take its pictures from elsewhere.
		editor->frameAccess = feed.access();
		editor->setSource(rig.camera.get());
		rig.host->show();
		editor->show();
		// From here a frame is taken only when a test asks for one. A running timer would add
		// polls while waitFor() runs events and upset the exact frame counts.
		editor->frameTimer->stop();
		editor->viewCombo->setCurrentIndex(0);
		editor->pollFrame(); // the first picture
	}
	void TearDown() override
	{
		// A test may have destroyed the editor already; resetting an empty pointer does nothing.
		editor.reset();
		// The memory probe is a static shared by the whole process. Restoring it here covers a
		// test that replaced it and then stopped early on a fatal assertion.
		PlateAccumulator::availableMemory = PlateAccumulator::systemAvailableMemory;
	}
	// Changes the filter's settings from outside the page, as another writer would, and refreshes
	// at once so that the editor has seen the change when this returns. A test that needs the gap
	// between change and refresh must do the exchange itself.
	void set(const std::function<void(obs_data_t *)> &edit)
	{
		DataRef patch(obs_data_create());
		edit(patch.get());
		DataRef(source_settings_exchange(rig.filter.get(), patch.get(), false));
		editor->refresh(true, false);
	}
	// The string is copied before the temporary settings reference is released. A key that was not
	// set reads as "" here and as 0 in number(), so tests cannot tell it from a stored empty
	// value.
	std::string text(const char *key) { return obs_data_get_string(rig.settings().get(), key); }
	long long number(const char *key) { return obs_data_get_int(rig.settings().get(), key); }
	// Arms a capture and runs the poll until it ends (at most `ticks`).
	void capture(int ticks = 12)
	{
		// The click itself takes a snapshot, which is not counted, so a good capture needs eight
		// polls and twelve leave four to spare. The loop also stops when a guard cancels, so the
		// helper serves both outcomes.
		editor->captureButton->click();
		for (int i = 0; i < ticks && editor->capturing(); ++i)
			editor->pollFrame();
		// The plate is written on its own thread; its settings change is queued.
		ASSERT_TRUE(regionrig::waitFor([&] { return !editor->capturing(); }));
		// Settling the edit path lets the caller read the undo stack and the settings straight
		// away.
		editor->editPath->settle();
	}
	// This is the message the page holds; plateStatusLabel may show something else, such as the
	// capture's progress or the standing text when there is no message.
	QString plateStatus() { return editor->plateStatusText; }
	// Exports are encoded off the UI thread, so the status and the file count only after this
	// wait. A fatal failure in here, as in the other helpers, leaves the helper but not the
	// calling test.
	void exported()
	{
		ASSERT_TRUE(regionrig::waitFor([&] { return !editor->exporting; }));
	}
	// Reads the library's stored text afresh from the camera, not from an editor's list, so it
	// shows what another editor would find.
	QString storedIndex()
	{
		DataRef priv(obs_source_get_private_settings(rig.camera.get()));
		return QString::fromUtf8(obs_data_get_string(priv.get(), "clean_plate_library08"));
	}
	// Plays the user's choice by emitting the dialog's signal directly, which also allows paths
	// the dialog itself would not accept, such as one in a missing folder.
	void choose(const QString &path)
	{
		ASSERT_TRUE(editor->fileDialog);
		QFileDialog *dialog = editor->fileDialog.data();
		Q_EMIT dialog->fileSelected(path);
		dialog->close();
		// Deferred deletions are not carried out by merely closing the dialog. Delivering them
		// here empties editor->fileDialog, so a later check that no dialog is open does not see
		// the old one.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	// The source size equals the feed's default 64 × 36; the import tests depend on pictures of
	// that size being accepted. Members are destroyed in reverse order, so the editor goes before
	// the feed, the folder and the rig it uses.
	Rig rig{"plate page", 64, 36};
	QTemporaryDir plates;
	PlateFeed feed;
	std::unique_ptr<RegionEditor> editor;
};

TEST_F(PlatePage, CaptureWritesAndAppliesThePlateFromEightNewerFrames)
{
	set([](obs_data_t *s) { obs_data_set_int(s, "background_mode", 2); });
	// With the feed frozen, the click and the next poll see the same stamp, which makes it certain
	// that the poll brings no newer frame.
	feed.advance = false;
	editor->captureButton->click();
	EXPECT_TRUE(editor->captureArmed);
	EXPECT_EQ(editor->captureButton->text(), QStringLiteral("采集中…"));
	EXPECT_EQ(editor->statusLine->toolTip(), QStringLiteral("等待新的源视频帧，然后采集完整画面的 8 帧空背景。"));
	editor->pollFrame();
	EXPECT_TRUE(editor->captureArmed) << "the frame current when armed never counts";
	feed.advance = true;
	// Stops one short of eight so that the progress texts can be checked before the last poll
	// turns collecting into saving.
	for (int i = 1; i <= 7; ++i) {
		editor->pollFrame();
		EXPECT_EQ(editor->captureCount, i);
	}
	EXPECT_EQ(editor->plateStatusLabel->text(), QStringLiteral("正在采集 7 / 8"));
	EXPECT_EQ(editor->frameStateLabel->text(), QStringLiteral("采集 7 / 8"));
	editor->pollFrame();
	EXPECT_TRUE(editor->captureSaving) << "the plate is written off the UI thread";
	EXPECT_EQ(editor->captureButton->text(), QStringLiteral("采集中…"));
	ASSERT_TRUE(regionrig::waitFor([&] { return !editor->capturing(); }));
	EXPECT_EQ(plateStatus(), QStringLiteral("已保存 64 × 36 完整空背景并锁定，不自动更新。"));
	editor->editPath->settle();
	// The capture changes the path, the method and the remembered previous values, yet a single
	// undo has to take all of it back.
	EXPECT_EQ(editor->editPath->undoStacks[kBackgroundPage].size(), 1u) << "one undoable change";

	const QString path = QString::fromStdString(text("clean_plate_path"));
	const QFileInfo file(path);
	EXPECT_EQ(file.absolutePath(), QFileInfo(plates.path()).absoluteFilePath());
	// The last field of the name is the editor's token, so two editors writing into one folder do
	// not depend on the digits alone to keep their files apart.
	const QRegularExpression name(QStringLiteral("^plate_\\d{8}_\\d{6}_\\d{3}_([0-9a-f]{8})\\.bmp$"));
	const QRegularExpressionMatch match = name.match(file.fileName());
	ASSERT_TRUE(match.hasMatch()) << file.fileName().toStdString();
	EXPECT_EQ(match.captured(1), editor->plateToken) << "the editor's token, not its address";
	const QImage image = plateimage::read(path);
	ASSERT_EQ(image.size(), QSize(64, 36));
	// All frames have one colour, so combining them must return it unchanged. Its three channels
	// differ, so a swap of red and blue on the way through the file would show.
	EXPECT_EQ(image.pixel(10, 10), qRgb(40, 90, 160));
	EXPECT_EQ(number("background_mode"), 1);
	// The method set at the start of the test is remembered beside the new one; the remembered
	// plate is empty because there was none before.
	EXPECT_EQ(number("region08_previous_background_mode"), 2);
	EXPECT_EQ(text("region08_previous_plate"), "");
	EXPECT_TRUE(editor->plateValid);
	EXPECT_EQ(editor->captureButton->text(), QStringLiteral("重新采集空背景"));
	ASSERT_EQ(editor->plateLibrary->entries().size(), 1);
	EXPECT_EQ(editor->plateLibrary->entries()[0].name, QStringLiteral("空背景 01"));
	EXPECT_TRUE(storedIndex().contains(QStringLiteral("空背景 01"))) << "kept in the camera's private settings";

	// A second editor writes its plates under another token.
	RegionEditor other(rig.filter.get(), rig.host.get(), false);
	EXPECT_NE(other.plateToken, editor->plateToken);
}

TEST_F(PlatePage, GuardsCancelAndKeepThePlate)
{
	const struct {
		const char *name;
		std::function<void()> arrange;
		const char *message;
	} cases[] = {
		{"motion",
		 [this] {
			 // Red climbs by 7 a frame: 40 in the arming snapshot, then 47, 54 and so on in the
			 // captured frames, while green and blue stand still.
			 feed.colour = [](int f, int, int) {
				 return QColor(40 + f * 7, 90, 160);
			 };
		 },
		 "采集取消：检测到运动或曝光变化。移走人物与物品后重试。"},
		{"a size change",
		 [this] {
			 // The arming snapshot and the first two captured frames are 64 wide; the third comes
			 // in at 32, so the change falls in the middle of a capture.
			 feed.widthAt = [](int f) {
				 return f >= 3 ? 32 : 64;
			 };
		 },
		 "采集取消：视频尺寸发生变化，原背景未改变。"},
		{"too little memory",
		 [] {
			 // One picture alone takes 64 * 36 * 4 = 9216 bytes, so 1000 cannot hold it.
			 PlateAccumulator::availableMemory = [] {
				 return uint64_t(1000);
			 };
		 },
		 "采集取消：没有足够内存保存完整源画面。"},
		{"cancelled through the toggle", [this] { regionEditorTogglePlateCapture(editor.get()); },
		 "空背景采集已取消，原背景未改变。"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		set([](obs_data_t *s) {
			// The old plate need not exist on disk: the case only checks that a cancelled capture
			// leaves this path and the method as they were.
			obs_data_set_string(s, "clean_plate_path", "/plates/old.bmp");
			obs_data_set_int(s, "background_mode", 1);
		});
		feed.widthAt = [](int) {
			return 64;
		};
		feed.frames = 0; // the arming snapshot is 0, the captured frames 1 to 8
		feed.colour = [](int, int, int) {
			return QColor(40, 90, 160);
		};
		// Without this the memory case would leave its 1000 bytes in force for the case after it.
		PlateAccumulator::availableMemory = PlateAccumulator::systemAvailableMemory;
		// The toggle can cancel only a capture that is already running, so this case starts one
		// and takes a frame first. The others need their condition in place before the click.
		if (std::string(c.name) == "cancelled through the toggle") {
			editor->captureButton->click();
			editor->pollFrame();
			c.arrange();
		} else {
			c.arrange();
			capture();
		}
		EXPECT_FALSE(editor->capturing());
		EXPECT_EQ(plateStatus(), QString::fromUtf8(c.message));
		EXPECT_EQ(text("clean_plate_path"), "/plates/old.bmp");
		EXPECT_EQ(number("background_mode"), 1);
		// Applying a plate moves the path it replaces into this key, so the old path turning up
		// here would give away a capture that was applied and then put back.
		EXPECT_FALSE(text("region08_previous_plate") == "/plates/old.bmp") << "nothing was applied";
	}
	EXPECT_TRUE(QDir(plates.path()).entryList(QDir::Files).isEmpty()) << "no plate file was left";
}

// A plate that cannot be written (the disk full when its last bytes go out at
// the commit, a file where the capture folder should be) is neither applied
// nor listed, leaves no file, and the page says so; with room again the next
// capture goes through.
TEST_F(PlatePage, AFailedPlateSaveKeepsTheOldPlate)
{
	// A plain file cannot have a folder beneath it, so "blocker/plates" can neither be created nor
	// written to, whatever rights the test runs with.
	const QString blocker = plates.filePath(QStringLiteral("blocker"));
	{
		QFile file(blocker);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	}
	const struct {
		const char *name;
		// The full plate is a 54-byte header plus 9216 bytes of pixels, 9270 in all. A limit of
		// 9269 lets everything but the last byte through, so the failure comes as late as it can.
		std::optional<rlim_t> limit;
		QString folder;
	} cases[] = {
		{"the disk full at the commit", 54 + 64 * 36 * 4 - 1, plates.path()},
		{"a file for the folder", std::nullopt, blocker + QStringLiteral("/plates")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		set([&c](obs_data_t *s) {
			obs_data_set_string(s, "clean_plate_path", "/plates/old.bmp");
			obs_data_set_int(s, "background_mode", 1);
			obs_data_set_string(s, "region08_capture_directory", c.folder.toUtf8().constData());
		});
		{
			// The limit ends with this block. capture() returns only when the writer is done, so
			// the whole write falls under it, while the checks below and the next case run without
			// it.
			std::optional<FileSizeLimit> full;
			if (c.limit) {
				full.emplace(*c.limit);
				ASSERT_TRUE(full->ok);
			}
			capture();
		}
		EXPECT_EQ(plateStatus().toStdString(),
			  "空背景保存失败，原背景未改变。请检查采集文件夹的可用空间和写入权限。");
		EXPECT_EQ(text("clean_plate_path"), "/plates/old.bmp");
		EXPECT_EQ(text("region08_previous_plate"), "") << "nothing was applied";
		EXPECT_TRUE(editor->plateLibrary->entries().isEmpty());
		EXPECT_EQ(storedIndex().toStdString(), "");
		// Hidden files are listed too, since a temporary file may be one, and joining the names
		// makes a failure print what was left over.
		EXPECT_EQ(QDir(plates.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "blocker")
			<< "no plate or temporary file left";
	}
	set([&](obs_data_t *s) {
		// The last case left the capture folder pointing below the blocker file; it has to be put
		// back before a capture can succeed.
		obs_data_set_string(s, "region08_capture_directory", plates.path().toUtf8().constData());
	});
	capture();
	EXPECT_EQ(plateStatus().toStdString(), "已保存 64 × 36 完整空背景并锁定，不自动更新。");
	EXPECT_EQ(plateimage::read(QString::fromStdString(text("clean_plate_path"))).size(), QSize(64, 36));
	EXPECT_EQ(editor->plateLibrary->entries().size(), 1);
}

// An export cut short when its last bytes go out leaves the file that was
// there and says it failed; with room again it goes through.
TEST_F(PlatePage, AFailedExportKeepsTheFileThere)
{
	capture();
	const QString out = plates.filePath(QStringLiteral("out.png"));
	const QByteArray original = "the user's earlier export";
	{
		QFile file(out);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(original);
	}
	{
		// A PNG needs 8 bytes of signature, 25 of IHDR and 12 of IEND, 45 in all before any pixel
		// data, so no picture fits in 40.
		FileSizeLimit full(40);
		ASSERT_TRUE(full.ok);
		editor->exportPlateButton->click();
		choose(out);
		// The wait belongs inside the block: the encoder works on another thread and must finish
		// before the limit is lifted.
		exported();
	}
	EXPECT_EQ(plateStatus().toStdString(), "导出失败，请检查文件和保存位置。");
	{
		QFile file(out);
		ASSERT_TRUE(file.open(QIODevice::ReadOnly));
		EXPECT_EQ(file.readAll().toStdString(), original.toStdString());
	}
	// The folder also holds the captured plate, so only names beginning with "out" are compared.
	EXPECT_EQ(QDir(plates.path())
			  .entryList({QStringLiteral("out*")}, QDir::Files | QDir::Hidden)
			  .join(' ')
			  .toStdString(),
		  "out.png")
		<< "no temporary file left";
	editor->exportPlateButton->click();
	choose(out);
	exported();
	EXPECT_EQ(plateStatus().toStdString(), "已按原始尺寸导出空背景。");
	EXPECT_EQ(QImage(out).size(), QSize(64, 36));
}

TEST_F(PlatePage, APlateWrittenForAnEndedCaptureIsDropped)
{
	// Brings the editor to the point where all frames are in and the writer has been started,
	// without waiting for its result, so that the test can end the capture in between.
	const auto toSaving = [this] {
		editor->captureButton->click();
		for (int i = 0; i < 12 && !editor->captureSaving; ++i)
			editor->pollFrame();
		ASSERT_TRUE(editor->captureSaving);
	};
	toSaving();
	regionEditorTogglePlateCapture(editor.get());
	EXPECT_FALSE(editor->capturing());
	EXPECT_EQ(plateStatus(), QStringLiteral("空背景采集已取消，原背景未改变。"));
	// The writer's outcome arrives and its file goes.
	EXPECT_TRUE(regionrig::waitFor([&] { return QDir(plates.path()).entryList(QDir::Files).isEmpty(); }));
	EXPECT_EQ(text("clean_plate_path"), "");
	EXPECT_TRUE(editor->plateLibrary->entries().isEmpty());

	toSaving();
	// There is no waiting after this: by the time the editor is gone and the queued events have
	// run, the writer's file must be gone as well.
	editor.reset(); // closed while writing
	QCoreApplication::processEvents();
	EXPECT_TRUE(QDir(plates.path()).entryList(QDir::Files).isEmpty());
	EXPECT_EQ(text("clean_plate_path"), "");
}

TEST_F(PlatePage, APlateWrittenAfterTheFilterWentIsDropped)
{
	editor->captureButton->click();
	for (int i = 0; i < 12 && !editor->captureSaving; ++i)
		editor->pollFrame();
	ASSERT_TRUE(editor->captureSaving);
	// Removal only marks the source as removed; the rig still holds its reference, so the pointer
	// stays valid for the rest of the test.
	obs_source_remove(rig.filter.get()); // a collection switch, or the user
	ASSERT_TRUE(editor->plateWriter.joinable());
	// `ready` is also false before the writer has finished, so the wait below would pass too early
	// on its own. After the join the outcome has been handed over, and a false `ready` means that
	// the UI thread took it.
	editor->plateWriter.join();
	ASSERT_TRUE(regionrig::waitFor([&] {
		// The outcome is shared between the writer and the UI thread, so even this look at it
		// takes the lock.
		std::lock_guard<std::mutex> hold(editor->plateWriterLock);
		return !editor->plateWriterOutcome.ready;
	})) << "the outcome was taken in";
	EXPECT_TRUE(QDir(plates.path()).entryList(QDir::Files).isEmpty()) << "no unlisted plate file is left";
	EXPECT_EQ(storedIndex(), QString());
}

TEST_F(PlatePage, ImportChecksTheHeaderThenThePixels)
{
	capture();
	const QString written = QString::fromStdString(text("clean_plate_path"));
	ASSERT_FALSE(written.isEmpty());
	const QString png = plates.filePath(QStringLiteral("import.png")),
		      small = plates.filePath(QStringLiteral("small.png")),
		      broken = plates.filePath(QStringLiteral("broken.bmp"));
	QImage image(64, 36, QImage::Format_RGB32);
	image.fill(qRgb(1, 2, 3));
	ASSERT_TRUE(image.save(png));
	ASSERT_TRUE(image.scaled(32, 18).save(small));
	{
		QFile cut(broken);
		ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
		// The header gives the right size and so passes the first check; only reading the pixels
		// shows that the file is cut short.
		cut.write(plateimage::bmpHeader(64, 36)); // the size, no pixels
	}
	// Each case starts from "/elsewhere.bmp", so an import that changed nothing cannot pass on the
	// path left by the one before.
	const struct {
		QString path;
		const char *status;
		bool applied;
	} cases[] = {
		{small, "图片尺寸与源视频不一致，原背景未改变。", false},
		{broken, "图片无法读取或尺寸不符，原背景未改变。", false},
		{png, "已导入空背景。", true},
		{written, "已导入空背景。", true}, // a captured plate (negative header height) imports again
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.status);
		set([](obs_data_t *s) { obs_data_set_string(s, "clean_plate_path", "/elsewhere.bmp"); });
		editor->importPlateButton->click();
		choose(c.path);
		EXPECT_EQ(plateStatus(), QString::fromUtf8(c.status));
		EXPECT_EQ(text("clean_plate_path"), c.applied ? c.path.toStdString() : "/elsewhere.bmp");
	}
	// The two refused pictures are not listed, and importing the captured plate again finds its
	// existing entry: one capture and one import make 2.
	EXPECT_EQ(editor->plateLibrary->entries().size(), 2) << "the captured plate once, the import once";

	// With no source picture on the canvas there is no size to compare an import with, so even a
	// good file has to wait.
	editor->canvas->frame = QImage();
	editor->importPlate(png);
	EXPECT_EQ(plateStatus(), QStringLiteral("等待源视频就绪后再导入。 "));
}

TEST_F(PlatePage, ExportNeedsAValidPlateAndSanitisesTheName)
{
	editor->exportPlateButton->click();
	EXPECT_FALSE(editor->fileDialog);
	EXPECT_EQ(plateStatus(),
		  QStringLiteral("尚无有效空背景，无法导出。请先成功采集，或导入与视频尺寸一致的空背景。"));
	capture();
	editor->exportPlateButton->click();
	ASSERT_TRUE(editor->fileDialog);
	// value(0) gives an empty string when nothing is selected, so a missing suggestion fails the
	// check and does not crash the test.
	EXPECT_TRUE(editor->fileDialog->selectedFiles().value(0).endsWith(QStringLiteral("空背景.png")));
	const QString out = plates.filePath(QStringLiteral("out.png"));
	choose(out);
	EXPECT_EQ(plateStatus(), QStringLiteral("正在导出空背景…")) << "encoded off the UI thread";
	editor->exportPlate(QString(), QString());
	EXPECT_FALSE(editor->fileDialog) << "no second export meanwhile";
	exported();
	EXPECT_EQ(plateStatus(), QStringLiteral("已按原始尺寸导出空背景。"));
	EXPECT_EQ(QImage(out).size(), QSize(64, 36));

	// From the library: another size is fine, the entry's name is cleaned.
	QImage other(20, 10, QImage::Format_RGB32);
	other.fill(Qt::red);
	const QString wide = plates.filePath(QStringLiteral("wide.png"));
	ASSERT_TRUE(other.save(wide));
	// Both the slash and the colon become underscores, giving "a_b_c.png"; a slash left in would
	// make the suggestion point into a folder "a".
	editor->exportPlate(wide, QStringLiteral("a/b:c"));
	ASSERT_TRUE(editor->fileDialog);
	EXPECT_TRUE(editor->fileDialog->selectedFiles().value(0).endsWith(QStringLiteral("a_b_c.png")));
	// The folder does not exist, so the dialog step succeeds and the failure comes from the write,
	// reported through the same path as a finished export.
	choose(plates.filePath(QStringLiteral("dir-that-is-missing/x.png")));
	exported();
	EXPECT_EQ(plateStatus(), QStringLiteral("导出失败，请检查文件和保存位置。"));
	// Closed while writing: the file is written to its end.
	editor->exportPlate(wide, QStringLiteral("late"));
	choose(plates.filePath(QStringLiteral("late.png")));
	// As nothing waits after this, the picture must be complete on disk once the editor is
	// destroyed; a half-written file would not load at 20 × 10.
	editor.reset();
	QCoreApplication::processEvents();
	EXPECT_EQ(QImage(plates.filePath(QStringLiteral("late.png"))).size(), QSize(20, 10));
}

TEST_F(PlatePage, ExportRefusesAnOversizedPictureByItsHeader)
{
	// A 16384 × 16384 header without pixels: decoding it would take a
	// gigabyte on the UI thread.
	const QString huge = plates.filePath(QStringLiteral("huge.bmp"));
	{
		QFile file(huge);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		// The file is only a header, so its size on disk gives no hint; the refusal must come from
		// the dimensions in it, and before a dialog opens.
		file.write(plateimage::bmpHeader(16384, 16384));
	}
	const char *refused = "图片尺寸过大（超过 8192×8192），无法导出。";
	editor->exportPlate(huge, QStringLiteral("巨大"));
	EXPECT_FALSE(editor->fileDialog) << "from the library";
	EXPECT_EQ(plateStatus(), QString::fromUtf8(refused));
	set([&](obs_data_t *s) { obs_data_set_string(s, "clean_plate_path", huge.toUtf8().constData()); });
	editor->exportPlateButton->click();
	EXPECT_FALSE(editor->fileDialog) << "the active plate";
	EXPECT_EQ(plateStatus(), QString::fromUtf8(refused));
}

TEST_F(PlatePage, RemovingTheActivePlateKeepsTheKeyColourMethod)
{
	capture();
	ASSERT_EQ(number("background_mode"), 1);
	ASSERT_EQ(editor->plateLibrary->entries().size(), 1);
	// The user then keys by colour with an extra colour.
	set([](obs_data_t *s) {
		obs_data_set_int(s, "background_mode", 2);
		obs_data_set_int(s, "gkey09_count", 1);
		obs_data_set_int(s, "gkey09_color0", 0x00FF00);
	});
	// The plate is still the stored path although the method is now colour keying, so the removal
	// has to clear the path without touching the method.
	ASSERT_TRUE(editor->plateLibrary->removeEntry(editor->plateLibrary->entries()[0].id, true));
	EXPECT_EQ(text("clean_plate_path"), "");
	EXPECT_EQ(number("background_mode"), 2) << "an empty plate path leaves the method alone";
	EXPECT_EQ(number("gkey09_count"), 1);

	// A library use applies the plate and the plate method.
	capture();
	set([](obs_data_t *s) {
		obs_data_set_string(s, "clean_plate_path", "");
		obs_data_set_int(s, "background_mode", 0);
	});
	editor->plateLibrary->activatePlate(editor->plateLibrary->entries()[0].id);
	// The library decodes the picture before it is used, so the settings change only when no
	// decode is pending.
	ASSERT_TRUE(regionrig::waitFor([&] { return !editor->plateLibrary->decodePending(); }));
	EXPECT_EQ(number("background_mode"), 1);
	EXPECT_FALSE(text("clean_plate_path").empty());
	EXPECT_TRUE(plateStatus().startsWith(QStringLiteral("已使用空背景：")));
	// The source is 64 × 36; a plate of 32 × 18 is turned down by its size, whether or not the
	// file exists.
	EXPECT_FALSE(editor->usePlate(QStringLiteral("/x.bmp"), QSize(32, 18))) << "another size is refused";
}

TEST_F(PlatePage, AMessageAboutThePagesPlateGoesWhenAnotherWriterPutsAnotherPlateIn)
{
	capture();
	ASSERT_TRUE(plateStatus().startsWith(QStringLiteral("已保存")));
	// The host's Cancel or Undo puts back the settings from before the capture.
	set([](obs_data_t *s) {
		obs_data_set_string(s, "clean_plate_path", "");
		obs_data_set_int(s, "background_mode", 0);
	});
	// The label is read here and not the message: with the message dropped, it falls back to the
	// standing text for a page without a plate.
	EXPECT_EQ(editor->plateStatusLabel->text().toStdString(), "尚未采集空背景。采集或导入成功后即可导出。");
	EXPECT_EQ(editor->plateLibrary->entries().size(), 1) << "the captured plate stays listed";

	// The page's own use keeps its message through the refresh that sees it.
	editor->plateLibrary->activatePlate(editor->plateLibrary->entries()[0].id);
	ASSERT_TRUE(regionrig::waitFor([&] { return !editor->plateLibrary->decodePending(); }));
	editor->editPath->settle();
	// This refresh is the first sure to see the new path after the page's own change, and it must
	// not take that path for another writer's.
	editor->refresh(true, false);
	EXPECT_TRUE(plateStatus().startsWith(QStringLiteral("已使用空背景："))) << plateStatus().toStdString();

	// A message given after another writer's change, before a refresh saw
	// that change, speaks of the plate now in use and stays.
	DataRef patch(obs_data_create());
	obs_data_set_string(patch.get(), "clean_plate_path", "/plates/missing.bmp");
	// The exchange is done directly because set() would refresh at once, and the case needs the
	// message to be given between the change and the refresh.
	DataRef(source_settings_exchange(rig.filter.get(), patch.get(), false));
	editor->exportPlateButton->click();
	editor->refresh(true, false);
	EXPECT_EQ(plateStatus(),
		  QStringLiteral("尚无有效空背景，无法导出。请先成功采集，或导入与视频尺寸一致的空背景。"));
}

TEST_F(PlatePage, TwoEditorsOfOneCameraKeepEachOthersChanges)
{
	// The dock's page and the settings window each list the camera's plates
	// and refresh on their own clock; neither refreshes here unless asked.
	RegionEditor other(rig.filter.get(), rig.host.get(), false);
	other.frameAccess = feed.access();
	other.setSource(rig.camera.get());
	other.show();
	other.frameTimer->stop();
	// An import is refused until the editor has a source picture, so this editor needs its own
	// first poll.
	other.pollFrame();
	// The lambda returns a value, so it can use only the non-fatal check; the fatal form works in
	// void functions alone.
	const auto file = [this](const char *name) {
		QImage image(64, 36, QImage::Format_RGB32);
		image.fill(qRgb(9, 9, 9));
		const QString path = plates.filePath(QString::fromUtf8(name));
		EXPECT_TRUE(image.save(path));
		return path;
	};
	const QString a = file("a.png"), b = file("b.png"), c = file("c.png");
	// Looks the plate up in the given editor's own list, which may lag behind the stored one.
	// Paths are compared in their normalised form, and an unlisted plate gives an empty id.
	const auto idOf = [](RegionEditor &e, const QString &path) {
		for (const plateindex::Entry &entry : e.plateLibrary->entries())
			if (entry.path == plateindex::normalisePath(path))
				return entry.id;
		return QString();
	};

	// Neither editor refreshes between the two imports, so the second must add to what is stored,
	// not write out only the list it knew.
	editor->importPlate(a);
	other.importPlate(b);
	EXPECT_TRUE(storedIndex().contains(QStringLiteral("/a.png")) &&
		    storedIndex().contains(QStringLiteral("/b.png")))
		<< storedIndex().toStdString();

	ASSERT_TRUE(editor->plateLibrary->applyRename(idOf(*editor, a), QStringLiteral("门口")));
	EXPECT_TRUE(storedIndex().contains(QStringLiteral("/b.png"))) << "a rename keeps the other's new entry";

	ASSERT_TRUE(other.plateLibrary->removeEntry(idOf(other, a), true));
	// This editor has not been refreshed since the other removed `a`; writing back its old list
	// whole would bring that entry back.
	ASSERT_TRUE(editor->plateLibrary->applyRename(idOf(*editor, b), QStringLiteral("窗边")));
	EXPECT_FALSE(storedIndex().contains(QStringLiteral("/a.png"))) << "a removal is not undone";
	EXPECT_TRUE(storedIndex().contains(QStringLiteral("窗边")));

	// The settings window uses b; the dock, not refreshed since, removes it:
	// the plate in use stops being used first and is not listed again.
	editor->importPlate(c);
	other.refresh(true, false);
	other.plateLibrary->activatePlate(idOf(other, b));
	ASSERT_TRUE(regionrig::waitFor([&] { return !other.plateLibrary->decodePending(); }));
	ASSERT_EQ(text("clean_plate_path"), b.toStdString());
	ASSERT_TRUE(editor->plateLibrary->removeEntry(idOf(*editor, b), true));
	EXPECT_EQ(text("clean_plate_path"), "");
	// Both pages refresh after the removal because a refresh that still found the plate in use
	// could list it again.
	for (RegionEditor *e : {editor.get(), &other}) {
		e->refresh(true, false);
		ASSERT_TRUE(regionrig::waitFor([&] { return !e->plateLibrary->decodePending(); }));
	}
	EXPECT_FALSE(storedIndex().contains(QStringLiteral("/b.png"))) << storedIndex().toStdString();
	EXPECT_TRUE(storedIndex().contains(QStringLiteral("/c.png")));
	// Three plates were imported, and `a` and `b` were removed, which leaves `c` in the second
	// editor's list too.
	EXPECT_EQ(other.plateLibrary->entries().size(), 1);
}

} // namespace

namespace {

TEST(PlatePageCamera, SettingsOpenedFromTheFilterKeepPlatesWithItsCamera)
{
	Rig rig{"filter opened", 64, 36};
	{
		r417::SourceRef found(camera08_camera_of_filter(rig.filter.get()));
		EXPECT_EQ(found.get(), rig.camera.get()) << "a filter on a public source works for that source";
	}
	openMattingSettingsAtCapture(rig.filter.get(), false);
	RegionEditor *editor = nullptr;
	// The window is not handed back by the call that opens it, so it is looked up among the
	// top-level widgets by its object name and the editor inside it by its own.
	for (QWidget *w : QApplication::topLevelWidgets())
		if (w->objectName() == QStringLiteral("mattingSettings08"))
			editor =
				dynamic_cast<RegionEditor *>(w->findChild<QWidget *>(QStringLiteral("regionEditor08")));
	ASSERT_TRUE(editor);
	EXPECT_FALSE(editor->cameraRef) << "the window opened from the filter has no camera";
	QTemporaryDir dir;
	const QString file = dir.filePath(QStringLiteral("plate.png"));
	QImage plate(64, 36, QImage::Format_RGB32);
	plate.fill(Qt::gray);
	ASSERT_TRUE(plate.save(file));
	// Registers the plate straight with the library, which must find the camera through the filter
	// because the editor has no camera reference of its own.
	editor->plateLibrary->registerPlate(file, QSize(64, 36));
	DataRef priv(obs_source_get_private_settings(rig.camera.get()));
	EXPECT_TRUE(QString::fromUtf8(obs_data_get_string(priv.get(), "clean_plate_library08"))
			    .contains(QStringLiteral("plate.png")))
		<< "the plate is listed in the camera's library";
	// Pending decoding is finished first, while the window and the temporary picture still exist.
	ASSERT_TRUE(regionrig::waitFor([&] { return !editor->plateLibrary->decodePending(); }));
	// Settings windows and their saved state outlast a test in this process; left open, this one
	// could be found by a later search for the same object name.
	closeAllMattingSettings();
	mattingSettingsResetState();
}

} // namespace
