// RegionEditor: the clean-plate page (capture, import, export, the plate
// status and the camera's plate library), the eight-frame capture and the
// plate it writes, and the export's writer.
#include "editors/region_editor.h"

#include "core/camera/camera_source.h"
#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "editors/clean_plate_library.h"
#include "editors/plate_image.h"
#include "editors/plate_index.h"
#include "editors/safety_preview13.h"
#include "workspace/file_io.h"
#include "workspace/ui_theme.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QMetaObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <obs-module.h>
#include <util/bmem.h>

#include <cstring>
#include <memory>
#include <mutex>

using r417::DataRef;
using r417::SourceRef;

namespace {

// Gets a clean plate by capture or import, makes it the filter's background by writing
// clean_plate_path and background_mode 1, and exports plates as PNG. A capture runs from
// beginCapture, which arms it, through captureStep for every new frame the poll delivers, to
// savePlate, which starts a writer thread, and plateSaved, which applies the file on the UI
// thread. captureSerial ties a written file to its capture, so one that arrives after endCapture
// is dropped. Both writer threads leave their outcome under plateWriterLock and wake the editor
// through a timer.
constexpr const char *kLibraryKey = "clean_plate_library08";
constexpr const char *kPlateNotSaved = "空背景保存失败，原背景未改变。请检查采集文件夹的可用空间和写入权限。";

// obs_module_text gives back the key itself when it has no translation, so a result equal to the
// key counts as missing and the fallback is used. A null key goes straight to the fallback.
QString moduleText(const char *key, const char *fallback)
{
	const char *text = key ? obs_module_text(key) : nullptr;
	if (text && key && std::strcmp(text, key) != 0)
		return QString::fromUtf8(text);
	return QString::fromUtf8(fallback ? fallback : "");
}

} // namespace

void RegionEditor::buildPlate()
{
	auto *page = new QWidget(backgroundMethodStack);
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(8);
	layout->addWidget(makeMutedLabel(QStringLiteral("先移走画面内的所有人物和物品，保持灯光稳定、幕布干净。")));
	captureButton = addActionButton(
		layout, QStringLiteral("采集空背景"), [this] { beginCapture(); }, true);
	captureButton->setIcon(UiTheme14::icon(5, 16));
	auto *row = new QHBoxLayout();
	row->setSpacing(6);
	const auto smallButton = [page](const QString &text, int icon) {
		auto *button = new QPushButton(text, page);
		button->setIcon(UiTheme14::icon(icon, 16));
		button->setAutoDefault(false);
		button->setProperty("tool15", true);
		button->setFixedHeight(34);
		return button;
	};
	exportPlateButton = smallButton(QStringLiteral("导出空背景"), 10);
	importPlateButton = smallButton(QStringLiteral("导入空背景"), 11);
	row->addWidget(exportPlateButton, 1);
	row->addWidget(importPlateButton, 1);
	layout->addLayout(row);
	// An empty path stands for the plate in use; the library's export passes the path of the plate
	// it lists.
	connect(exportPlateButton, &QPushButton::clicked, this, [this] { exportPlate(QString(), QString()); });
	connect(importPlateButton, &QPushButton::clicked, this, [this] { chooseImportPlate(); });
	plateStatusLabel = makeMutedLabel(QString());
	plateStatusLabel->hide();
	layout->addWidget(plateStatusLabel);

	plateLibrary = new CleanPlateLibrary08(page, moduleText);
	// The library's index lives in the camera's private settings, so editors on the same camera
	// share it. Without a camera the change is not stored.
	plateLibrary->indexChanged = [this](const QByteArray &bytes) {
		SourceRef camera = plateOwner();
		if (!camera)
			return;
		DataRef priv(obs_source_get_private_settings(camera.get()));
		obs_data_set_string(priv.get(), kLibraryKey, bytes.constData());
		// An adopted plate goes with the next save: a save now would have the
		// camera rewrite its settings under a property sheet the user has open.
		if (!plateLibrary->adoptingActivePlate())
			editPath->requestSave();
	};
	plateLibrary->statusMessage = [this](const QString &text) {
		plateStatusText = text;
		showPlateStatus();
	};
	plateLibrary->usePlate = [this](const QString &path, QSize size) {
		return usePlate(path, size);
	};
	plateLibrary->exportPlate = [this](const QString &path, const QString &name) {
		exportPlate(path, name);
	};
	// Another editor on the camera (the dock's and the settings window's) may
	// have stored its index since this page's last refresh.
	plateLibrary->refreshState = [this] {
		// The library may still ask for its state while the editor is being taken down.
		if (tearingDown)
			return;
		if (DataRef settings = editPath->readSnapshot())
			refreshPlatePage(settings.get());
	};
	layout->addWidget(plateLibrary);
	layout->addStretch(1);
	backgroundMethodStack->addWidget(page);
	platePage = page;
}

// Yields an empty reference when neither route finds a camera; callers then show an empty library
// or refuse the plate.
SourceRef RegionEditor::plateOwner() const
{
	if (SourceRef camera = cameraSource())
		return camera;
	// An editor opened from the filter itself has no camera (its effect page
	// then works on the filter alone), but its plates still belong to the
	// camera the filter works for.
	SourceRef filter = filterSource();
	SourceRef camera(filter ? camera08_camera_of_filter(filter.get()) : nullptr);
	// A reference can keep a removed source alive, so removal is tested separately and counts as
	// no camera.
	if (camera && obs_source_removed(camera.get()))
		camera.reset();
	return camera;
}

// The folder set by the user wins; otherwise clean-plates below the application's data location.
// The result is empty when the system names no such location, and savePlate then refuses to write.
QString RegionEditor::captureDirectory(obs_data_t *settings) const
{
	const char *folder = settings ? obs_data_get_string(settings, "region08_capture_directory") : nullptr;
	if (folder && *folder)
		return QString::fromUtf8(folder);
	const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
	return base.isEmpty() ? QString() : base + QStringLiteral("/clean-plates");
}

// Tells whether the file decodes to exactly the frame's size. As it decodes the picture, the
// answer is kept until the path, file size, modification time or frame size changes. A file
// overwritten in place is thus checked again, and so is the same file after the camera goes from
// 1920x1080 to 1280x720.
bool RegionEditor::checkPlate(const QString &path)
{
	const QFileInfo info(path);
	// -1 marks a missing file, so the check runs again once the file appears.
	const qint64 size = info.exists() ? info.size() : -1;
	const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
	const QSize frame = canvas->frame.size();
	if (path == plateCheck.path && size == plateCheck.fileSize && mtime == plateCheck.mtime &&
	    frame == plateCheck.frame)
		return plateValid;
	plateCheck = {path, size, mtime, frame};
	// Ordered from cheap to costly: the header is read before the picture is decoded, and a
	// mismatch there ends the check. Without a frame there is no size to match, so the plate
	// counts as not valid.
	plateValid = !path.isEmpty() && info.isFile() && !frame.isEmpty() && plateimage::headerSize(path) == frame &&
		     plateimage::decodedSize(path) == frame;
	return plateValid;
}

// Makes the next checkPlate of a named file look at it again. plateValid keeps its old answer
// until then, so a refresh should follow.
void RegionEditor::forgetPlateCheck()
{
	plateCheck.path.clear();
	plateCheck.fileSize = -1;
}

// Capture progress comes before the last message, and that message before the plain state of the
// plate. A message therefore hides the state until plateStatusText is cleared.
void RegionEditor::showPlateStatus()
{
	if (!plateStatusLabel)
		return;
	QString text;
	if (capturing())
		text = QStringLiteral("正在采集 %1 / 8").arg(captureCount);
	else if (!plateStatusText.isEmpty())
		text = plateStatusText;
	else if (plateValid)
		text = QStringLiteral("空背景已就绪，可导出");
	else if (activePlatePath.isEmpty())
		text = QStringLiteral("尚未采集空背景。采集或导入成功后即可导出。");
	else
		text = QStringLiteral("空背景未就绪，请导入匹配当前源尺寸的图片。");
	plateStatusLabel->setText(text);
	plateStatusLabel->setToolTip(QDir::toNativeSeparators(activePlatePath));
	plateStatusLabel->setVisible(!text.isEmpty());
}

void RegionEditor::refreshPlatePage(obs_data_t *settings)
{
	if (!plateLibrary)
		return;
	const QString previousPlate = activePlatePath;
	activePlatePath = QString::fromUtf8(obs_data_get_string(settings, "clean_plate_path"));
	// A message already shown at the last refresh spoke of the plate then in
	// use; another writer (the host putting older settings back, another page)
	// makes it stale. One given since speaks of the user's latest action.
	if (activePlatePath != previousPlate && activePlatePath != plateAskedFor && plateStatusText == plateStatusShown)
		plateStatusText.clear();
	// Kept for savePlate, which runs from the frame poll and reads no settings.
	captureFolder = captureDirectory(settings);
	// Must precede showPlateStatus and the inUse test below, which both read plateValid.
	checkPlate(activePlatePath);
	showPlateStatus();
	plateStatusShown = plateStatusText;
	SourceRef camera = plateOwner();
	if (!camera) {
		plateLibrary->setState(QString(), QByteArray(), QString(), QSize(), false, true);
		return;
	}
	DataRef priv(obs_source_get_private_settings(camera.get()));
	const char *index = obs_data_get_string(priv.get(), kLibraryKey);
	// A stored path alone does not count: the clean-plate method must be selected and the file
	// must fit the frame.
	const bool inUse = obs_data_get_int(settings, "background_mode") == 1 && plateValid;
	plateLibrary->setState(QString::fromStdString(compat::sourceUuid(camera.get())), QByteArray(index ? index : ""),
			       activePlatePath, canvas->frame.size(), inUse, capturing());
}

// Returns false when the plate is refused, with no setting changed. An empty path takes the plate
// out of use and skips the size checks.
bool RegionEditor::usePlate(const QString &path, QSize size)
{
	if (capturing() || !filterSource())
		return false;
	SourceRef camera = plateOwner();
	if (!camera)
		return false;
	if (!path.isEmpty()) {
		const QSize frame = canvas->frame.size();
		// With a frame of 1920x1080 a plate of 1280x720 is refused. Before the first frame only a
		// size of 0x0 passes here.
		if (size != (frame.isEmpty() ? QSize(0, 0) : frame))
			return false;
		const QSize cameraSize(int(obs_source_get_width(camera.get())),
				       int(obs_source_get_height(camera.get())));
		// The canvas may still hold a frame from before a size change, so the camera's present
		// size is compared too; a camera without a size yet is not held against the plate.
		if (!cameraSize.isEmpty() && size != cameraSize)
			return false;
	}
	endPick();
	plateStatusText.clear();
	// Set before change() so that a refresh following the edit knows the new path as this editor's
	// own.
	plateAskedFor = path;
	const std::string file = path.toStdString();
	change(
		[file](obs_data_t *settings) {
			obs_data_set_string(settings, "clean_plate_path", file.c_str());
			// No plate leaves the keying method alone (a key-colour user
			// keeps the extra colours).
			if (!file.empty())
				obs_data_set_int(settings, "background_mode", 1);
		},
		kBackgroundPage);
	return true;
}

void RegionEditor::beginCapture()
{
	if (capturing())
		return;
	// A pick and a capture exclude one another, as both take their frames from fetchInputFrame.
	endPick();
	SourceRef filter = filterSource();
	if (!filter) {
		closeForGoneFilter();
		return;
	}
	// As in beginPick, only the stamp is kept: a frame that is already there must not become the
	// first of the capture, which waits for a newer one.
	if (frameAccess.inputSnapshot) {
		uint8_t *pixels = nullptr;
		uint32_t w = 0, h = 0;
		uint64_t stamp = 0;
		if (frameAccess.inputSnapshot(filter.get(), &pixels, &w, &h, 0, &stamp) && pixels)
			frameStamp = stamp;
		bfree(pixels);
	}
	plateStatusText.clear();
	// From here a file written for an earlier capture no longer matches in plateSaved and is
	// deleted there.
	++captureSerial;
	// Armed is not yet running: fetchInputFrame switches to running when the first new frame
	// arrives, and that frame is already added to the sums.
	captureArmed = true;
	captureCount = 0;
	capture.clear();
	// pollFrame ends the capture when this clock passes 10 seconds without being restarted by a
	// new frame.
	captureClock.restart();
	// pollFrame fetches no frames while a rectangle is being dragged, so an unfinished drag would
	// starve the capture.
	canvas->rectDragging = false;
	canvas->update();
	updateInteractionState();
	refresh(false, false);
	setStatus(QStringLiteral("等待新的源视频帧，然后采集完整画面的 8 帧空背景。"));
}

// Called by fetchInputFrame right after it stored a new frame. Each outcome other than Added and
// Full ends the capture, and the settings have not been touched by then.
void RegionEditor::captureStep()
{
	if (!captureRunning)
		return;
	switch (capture.add(canvas->frame)) {
	case PlateAccumulator::Step::OutOfMemory:
		endCapture(QStringLiteral("采集取消：没有足够内存保存完整源画面。"));
		return;
	case PlateAccumulator::Step::NoReference:
		endCapture(QStringLiteral("采集取消：无法保留完整源画面。"));
		return;
	case PlateAccumulator::Step::SizeChanged:
		endCapture(QStringLiteral("采集取消：视频尺寸发生变化，原背景未改变。"));
		return;
	case PlateAccumulator::Step::Motion:
		endCapture(QStringLiteral("采集取消：检测到运动或曝光变化。移走人物与物品后重试。"));
		return;
	case PlateAccumulator::Step::Full:
	case PlateAccumulator::Step::Added:
		break;
	}
	captureCount = capture.count();
	updateInteractionState();
	// Counts below kFrames only report progress; the last frame goes on to savePlate. The status
	// texts spell out the 8, so a change of kFrames has to reach them as well.
	if (captureCount < PlateAccumulator::kFrames) {
		showPlateStatus();
		setStatus(QStringLiteral("空背景采集 %1 / 8：保持机位、灯光和空场不变。").arg(captureCount));
		return;
	}
	QString path;
	// Success means only that the writer has started; the capture stays in its saving state until
	// plateSaved.
	if (!savePlate(path))
		endCapture(QString::fromUtf8(kPlateNotSaved));
}

// Runs on the UI thread with the writer's outcome. Only a capture that is still current and saving
// gets its plate registered and applied.
void RegionEditor::plateSaved(uint64_t serial, const QString &path, QSize size, bool written)
{
	if (plateWriter.joinable())
		plateWriter.join();
	// A capture with serial 5 that was cancelled has left captureSerial at 6 or more, so its file,
	// tagged 5, is removed. The capture state stays as it is, since it may belong to a newer
	// capture.
	if (serial != captureSerial || !captureSaving) {
		// The capture ended meanwhile: its plate is not used.
		if (written)
			QFile::remove(path);
		return;
	}
	if (!written) {
		endCapture(QString::fromUtf8(kPlateNotSaved));
		return;
	}
	if (!filterSource()) {
		// Neither applied nor listed: the plate goes like an ended capture's.
		QFile::remove(path);
		closeForGoneFilter();
		return;
	}
	plateLibrary->registerPlate(path, size);
	captureSaving = false;
	captureCount = 0;
	plateStatusText =
		QStringLiteral("已保存 %1 × %2 完整空背景并锁定，不自动更新。").arg(size.width()).arg(size.height());
	// Queued onto the graphics thread like a dragged slider's value: the UI
	// thread does not wait for it, and the pages follow when it landed.
	plateAskedFor = path;
	const std::string file = path.toStdString();
	// Must enclose change(), which is to see this as a live edit, and be taken back right after it
	// so that later edits are not affected.
	++liveEdits;
	change(
		[file](obs_data_t *settings) {
			// The old path and mode are copied before they are overwritten, in the same edit. With
			// plate A under mode 0, the previous values become A and 0 and the current ones the
			// new file and 1.
			obs_data_set_string(settings, "region08_previous_plate",
					    obs_data_get_string(settings, "clean_plate_path"));
			obs_data_set_int(settings, "region08_previous_background_mode",
					 obs_data_get_int(settings, "background_mode"));
			obs_data_set_string(settings, "clean_plate_path", file.c_str());
			obs_data_set_int(settings, "background_mode", 1);
		},
		kBackgroundPage);
	--liveEdits;
	updateInteractionState();
	showPlateStatus();
	setStatus(QString());
}

// Starts the writer and returns true, or returns false if there is no filter or no usable folder.
// path is an output and is set only once the folder exists.
bool RegionEditor::savePlate(QString &path)
{
	if (!filterSource())
		return false;
	// The folder of the last refresh: the frame's poll waits for no settings read.
	const QString folder = captureFolder;
	if (folder.isEmpty() || !QDir().mkpath(folder)) {
		r417_log_region_editor(LOG_WARNING, "clean plate not saved: no capture folder '%s'",
				       QDir::toNativeSeparators(folder).toUtf8().constData());
		return false;
	}
	// The time down to the millisecond together with plateToken keeps file names apart.
	path = QDir(folder).filePath(
		QStringLiteral("plate_%1_%2.bmp")
			.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")), plateToken));
	// Assigning to a std::thread that is still joinable terminates the program, so the previous
	// one is joined first.
	if (plateWriter.joinable())
		plateWriter.join();
	{
		// An earlier capture's plate not taken in yet belongs to an ended capture.
		std::lock_guard<std::mutex> hold(plateWriterLock);
		if (plateWriterOutcome.ready && plateWriterOutcome.written)
			QFile::remove(plateWriterOutcome.path);
		plateWriterOutcome = PlateWriterOutcome{};
	}
	// The writer takes the sums over: ending the capture meanwhile waits for
	// nothing, and the plate of an ended capture is dropped when it arrives.
	auto sums = std::make_shared<PlateAccumulator>(std::move(capture));
	// A moved-from object is not relied on; the next capture starts from a fresh accumulator.
	capture = PlateAccumulator();
	// captureStep ignores further frames from here on, while captureSaving tells plateSaved that
	// the file is still wanted.
	captureRunning = false;
	captureSaving = true;
	captureClock.restart();
	// The writer gets copies of the serial and the timer pointer, because captureSerial may change
	// on the UI thread while the file is being written.
	const uint64_t serial = captureSerial;
	QTimer *wake = plateWritten;
	plateWriter = std::thread([this, sums, path, serial, wake]() mutable {
		QString reason;
		const bool written = sums->write(path, &reason);
		if (!written)
			r417_log_region_editor(LOG_WARNING, "clean plate not saved to '%s': %s",
					       QDir::toNativeSeparators(path).toUtf8().constData(),
					       reason.toUtf8().constData());
		// Read before the sums are released, and released here so their memory is gone before the
		// outcome is announced.
		const QSize size = sums->size();
		sums.reset();
		{
			std::lock_guard<std::mutex> hold(plateWriterLock);
			plateWriterOutcome = {serial, path, size, written, true};
		}
		// Only a wake-up crosses through the event queue; the outcome is taken
		// under the lock (the editor's destructor joins this thread first).
		QMetaObject::invokeMethod(wake, "start", Qt::QueuedConnection);
	});
	return true;
}

// Ends a capture in whichever stage it is, armed, running or saving, and shows the message. The
// plate in use stays, as the settings are written only in plateSaved.
void RegionEditor::endCapture(const QString &message)
{
	++captureSerial; // a plate still being written is dropped when it arrives
	captureArmed = false;
	captureRunning = false;
	captureSaving = false;
	captureCount = 0;
	capture.clear();
	// Set before the refresh, which draws the plate status from it.
	plateStatusText = message;
	updateInteractionState();
	refresh(false, false);
	setStatus(QString());
}

void RegionEditor::togglePlateCapture()
{
	if (capturing())
		endCapture(QStringLiteral("空背景采集已取消，原背景未改变。"));
	else
		beginCapture();
}

void RegionEditor::chooseImportPlate()
{
	if (capturing())
		return;
	const QString title = QStringLiteral("导入空背景");
	QFileDialog *dialog = prepareFileDialog(title, QString());
	if (!dialog)
		return;
	configureFileDialog(dialog, title, false, dialog->directory().absolutePath(),
			    QStringLiteral("空背景图片 (*.png *.bmp *.jpg *.jpeg)"), QString(), QString(), cleanPlate);
	connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { importPlate(path); });
	// open returns at once and the choice comes later through fileSelected, which is why
	// importPlate tests for a capture again.
	dialog->open();
}

// Uses the chosen file where it lies, without a copy: if the user later moves or changes it,
// checkPlate stops finding a valid plate.
void RegionEditor::importPlate(const QString &path)
{
	if (capturing())
		return;
	const QSize frame = canvas->frame.size();
	if (frame.isEmpty()) {
		plateStatusText = QStringLiteral("等待源视频就绪后再导入。 ");
		refresh(false, false);
		return;
	}
	// The header settles a wrong size without decoding the whole picture.
	if (plateimage::headerSize(path) != frame) {
		plateStatusText = QStringLiteral("图片尺寸与源视频不一致，原背景未改变。");
		refresh(false, false);
		return;
	}
	const QImage image = plateimage::read(path);
	// The decoded picture is checked again, since a readable header does not prove that the rest
	// can be read.
	if (image.isNull() || image.size() != frame) {
		plateStatusText = QStringLiteral("图片无法读取或尺寸不符，原背景未改变。");
		refresh(false, false);
		return;
	}
	// The message and plateAskedFor are both in place before change(), so the refresh that follows
	// shows the message and does not clear it as stale.
	plateStatusText = QStringLiteral("已导入空背景。");
	plateLibrary->registerPlate(path, image.size());
	plateAskedFor = path;
	const std::string file = path.toStdString();
	change(
		[file](obs_data_t *settings) {
			obs_data_set_string(settings, "clean_plate_path", file.c_str());
			obs_data_set_int(settings, "background_mode", 1);
		},
		kBackgroundPage);
}

// With an empty path the plate in use is exported and must match the current frame; a plate named
// by its path may have another size.
void RegionEditor::exportPlate(const QString &path, const QString &name)
{
	if (capturing() || exporting)
		return;
	SourceRef filter = filterSource();
	if (!filter)
		return;
	DataRef settings(source_settings_exchange(filter.get(), nullptr, true));
	const QString plate =
		!path.isEmpty() ? path : QString::fromUtf8(obs_data_get_string(settings.get(), "clean_plate_path"));
	const QString folder = captureDirectory(settings.get());
	// The header first: the picture is decoded on this thread.
	const QSize header = plate.isEmpty() ? QSize() : plateimage::headerSize(plate);
	// Widened before multiplying: 70000x70000 is 4,900,000,000, more than an int holds.
	if (header.isValid() && uint64_t(header.width()) * uint64_t(header.height()) > r417::kMaxImagePixels) {
		r417_log_region_editor(LOG_WARNING, "plate export refused: '%s' is an image of %dx%d",
				       QDir::toNativeSeparators(plate).toUtf8().constData(), header.width(),
				       header.height());
		plateStatusText = QStringLiteral("图片尺寸过大（超过 8192×8192），无法导出。");
		refresh(false, false);
		return;
	}
	// A plate in use of the wrong size is turned down on its header alone, without being decoded.
	const bool frameMismatch = path.isEmpty() && header.isValid() && header != canvas->frame.size();
	const QImage image = plate.isEmpty() || frameMismatch ? QImage() : plateimage::read(plate);
	if (image.isNull() || (path.isEmpty() && (canvas->frame.isNull() || image.size() != canvas->frame.size()))) {
		plateStatusText =
			QStringLiteral("尚无有效空背景，无法导出。请先成功采集，或导入与视频尺寸一致的空背景。");
		// The stored check may still call this file valid, so it is dropped for the refresh to
		// look at the file again.
		forgetPlateCheck();
		refresh(false, false);
		return;
	}
	const QString title = QStringLiteral("导出空背景");
	QFileDialog *dialog = prepareFileDialog(title, folder);
	if (!dialog)
		return;
	configureFileDialog(dialog, title, true, dialog->directory().absolutePath(), QStringLiteral("无损 PNG (*.png)"),
			    QStringLiteral("png"), plateindex::exportFileName(name), cleanPlate);
	dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
	// The picture is captured by value: what gets saved is the plate decoded before the dialog
	// opened, even if another plate is taken into use meanwhile.
	connect(dialog, &QFileDialog::fileSelected, this, [this, image](const QString &file) {
		// Tested again because another export may have started while this dialog was open.
		if (exporting)
			return;
		if (exportWriter.joinable())
			exportWriter.join();
		// A large PNG takes seconds to encode: the UI thread does not wait.
		exporting = true;
		plateStatusText = QStringLiteral("正在导出空背景…");
		refresh(false, false);
		QTimer *wake = exportWritten;
		exportWriter = std::thread([this, image, file, wake] {
			// QSaveFile writes to a temporary file and replaces the target on commit, so a failed
			// export leaves an existing file as it was.
			QSaveFile out(file);
			QString reason;
			bool ok = false;
			if (!out.open(QIODevice::WriteOnly))
				reason = QStringLiteral("cannot open: ") + out.errorString();
			else
				ok = commitSaveFile(out, image.save(&out, "PNG"), &reason);
			if (!ok)
				r417_log_region_editor(LOG_WARNING, "clean plate not exported to '%s': %s",
						       QDir::toNativeSeparators(file).toUtf8().constData(),
						       reason.toUtf8().constData());
			{
				std::lock_guard<std::mutex> hold(plateWriterLock);
				exportDone = true;
				exportOk = ok;
			}
			// The editor's destructor joins this thread before the timer goes.
			QMetaObject::invokeMethod(wake, "start", Qt::QueuedConnection);
		});
	});
	dialog->open();
}

// Started by the timer the export's writer wakes. exportDone is taken and cleared under the lock,
// so each outcome is reported once and a wake-up without one does nothing.
void RegionEditor::exportFinished()
{
	bool ok = false;
	{
		std::lock_guard<std::mutex> hold(plateWriterLock);
		if (!exportDone)
			return;
		exportDone = false;
		ok = exportOk;
	}
	if (exportWriter.joinable())
		exportWriter.join();
	// Cleared only after the join, so no new export can start while the old thread is still held.
	exporting = false;
	plateStatusText = ok ? QStringLiteral("已按原始尺寸导出空背景。")
			     : QStringLiteral("导出失败，请检查文件和保存位置。");
	refresh(false, false);
}
