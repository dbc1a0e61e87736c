// The region editor of one matting filter and its camera: the live camera
// picture with its matte and composite on a shape canvas, a view bar and a
// status line, and three section pages (background capture, safety regions,
// effect background) that change the filter's settings through one undoable
// edit path. It is a standalone window beside the matting settings dialog's
// column, or the embedded pages of the workspace, whose canvas is shown over
// the host's main preview.
#pragma once

#include "core/scene_background/scene_bg08_model.h"
#include "core/scene_background/scene_bg08_walk.h"
#include "editors/queued_settings_read.h"
#include "editors/region_edit_path.h"
#include "editors/plate_accumulator.h"
#include "editors/plate_index.h"
#include "editors/region_editor_services.h"
#include "editors/region_frame_access.h"
#include "editors/safety_region_model.h"
#include "workspace/file_dialogs.h"

#include <obs.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CleanPlateLibrary08;
class DeferredCall;
class NativePreview08;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class SafetyPreview13;

class RegionEditor : public QWidget {
public:
	static constexpr int kFrameIntervalMs = 33;
	static constexpr int kRefreshTicks = 24;
	static constexpr int kEffectTicks = 15;
	static constexpr int kSafetySection = 2;

	// UI thread. camera (may be null) is bound from the start, as setSource does.
	RegionEditor(obs_source_t *filter, QWidget *parent, bool embedded, obs_source_t *camera = nullptr);
	~RegionEditor() override;
	RegionEditor(const RegionEditor &) = delete;
	RegionEditor &operator=(const RegionEditor &) = delete;

	// ---- Frame -------------------------------------------------------------
	// Binds the camera (null unbinds); a new camera drops the frames, and a
	// clean-plate capture running for the old one ends.
	void setSource(obs_source_t *camera);
	// The embedded page is shown (true) or hidden, at a workspace section.
	void setActive(bool active, int section);
	// Leaves the embedded page's tools, views and capture; saves.
	void cancelEmbedded();
	// Ends a colour pick and the host-preview tool mode.
	void endPick();
	// Puts the current view's picture on the canvas.
	void showFrame();
	void setStatus(const QString &text);
	bool attachHostPreview(bool interactive);
	bool safetyPageShown() const;

	// ---- Edit path -----------------------------------------------------------
	// One undoable change of a page's settings (see RegionEditPath::change for
	// where the edit runs), then a refresh of every page. While a slider row
	// is being dragged the change is queued instead (liveEdits).
	void change(const SettingsEdit &edit, int page);
	// Restores the page's last change where nothing changed it since.
	void undoPage(int page);
	// Shows the settings in every page; skipWhileEditing leaves everything
	// alone while a value is being edited.
	void refresh(bool force, bool skipWhileEditing);
	// refresh and refreshEffectBackground from one waited read of the
	// filter and the background model's sources; the snapshot serves the
	// activation that follows in the same turn of the UI loop.
	void refreshAll();
	void flushPendingSave();

	// ---- Frame poll ----------------------------------------------------------
	void pollFrame();

	// ---- File dialogs --------------------------------------------------------
	// The editor's one open file dialog, not yet shown; null (the open one
	// raised) while another exists.
	QFileDialog *prepareFileDialog(const QString &title, const QString &startFolder);
	// The safety-regions file: export (save) or import.
	void preset(bool save);
	// The remembered-folder kind of a dialog, from words of its title.
	static FileKind dialogFileKind(const QString &title);

	// ---- Layout builders of the pages ---------------------------------------
	QLabel *makeMutedLabel(const QString &text);
	// A titled block added to currentPageLayout; its layout.
	QVBoxLayout *addSection(const QString &title, const QString &hint);
	void addComboRow(QVBoxLayout *layout, const QString &label, QComboBox *combo);
	// A push button added to the layout that calls the action; "primary" set to the flag.
	QPushButton *addActionButton(QVBoxLayout *layout, const QString &text, std::function<void()> action,
				     bool primary);
	// A slider (min..max in thousandths) and a spin box that follow each
	// other; `changed` gets the value, slider drags coalesced to one call per
	// 33 ms and the last value applied on release.
	QLabel *addSliderRow(QVBoxLayout *layout, const QString &label, double min, double max, QDoubleSpinBox **spin,
			     QSlider **slider, std::function<void(double)> changed);
	// Makes the periodic refresh wait while the widget is being edited
	// (focus in a spin box, a slider held, a combo's list open).
	void watchWhileEditing(QWidget *widget);
	// Lets wheel events pass the widget by (the page scrolls instead).
	void ignoreWheel(QWidget *widget);

	// ---- Places of the pages --------------------------------------------------
	// Key colours and colour picking: the key-colour page of the method stack.
	void buildPicker();
	// Safety regions: the safety page.
	void buildRegions();
	// Clean-plate capture and library: the plate page of the method stack.
	void buildPlate();
	// Effect background: the effect page.
	void buildEffectBackground();
	// The pages' parts of a refresh, given the settings with defaults.
	void refreshPickerPage(obs_data_t *settings, bool force);
	void refreshSafetyPage(obs_data_t *settings, bool force);
	void refreshPlatePage(obs_data_t *settings);
	void refreshRegionList(obs_data_t *settings, bool editable);
	// prefetched: the poll's queued read of the model's sources and, last, the
	// filter; null reads them now, waiting for the graphics task.
	void refreshEffectBackground(const QueuedSettingsRead::Result *prefetched = nullptr);
	void applyBackgroundGroup();
	// Effect background: a filter-mode write (edit fills the patch), then a
	// deferred save and a refresh.
	void applyEffectSettings(const std::function<void(obs_data_t *)> &edit);
	// Group mode: the selection the page acts on is still the model's.
	bool effectAssetCurrent();
	// 0 restart, 1 pause, 2 play, 3 seek to ms, on the shown background video.
	void controlEffectMedia(int command, int64_t ms);
	const scene_bg08_background_entry *selectedEffectEntry() const;
	// What a background picker captured when it opened, checked on confirmation.
	struct EffectFileChoice {
		int kind = 2;
		bool replace = false;
		scene_bg08_item_ref selection;
		std::string sceneUuid;
		std::string cameraUuid;
	};
	struct EffectColourChoice {
		bool colourEntry = false;
		scene_bg08_item_ref selection;
		std::string sceneUuid;
		std::string cameraUuid;
	};
	void chooseEffectFile(int kind, bool replace);
	void acceptEffectFile(const EffectFileChoice &choice, const QString &path);
	void chooseEffectColour();
	void acceptEffectColour(const EffectColourChoice &choice, const QColor &colour);
	// Enables, labels and checks the controls from the capture, pick and
	// drawing states.
	void updateInteractionState();
	// Whether the current view must be mirrored onto the host's main preview.
	bool viewNeedsOverlay() const;
	// Key colours: a pick with pickMode (0 replace, +1 add, -1 remove nearest).
	void beginPick();
	void applyHexColour();
	void showKeyColourMenu();
	void resetKeyColours();
	// Clean plate: arms a capture that takes the next eight newer frames.
	void beginCapture();
	void captureStep();
	// Ends a capture whatever its outcome, with the message as plate status.
	void endCapture(const QString &message);
	void togglePlateCapture();
	// Starts writing the averaged plate into the capture folder on the plate
	// writer thread; false when the folder cannot be made. plateSaved gets
	// the outcome on the UI thread.
	bool savePlate(QString &path);
	void plateSaved(uint64_t capture, const QString &path, QSize size, bool written);
	// region08_capture_directory, else the per-user default folder.
	QString captureDirectory(obs_data_t *settings) const;
	void chooseImportPlate();
	void importPlate(const QString &path);
	// An empty path exports the active plate (which must match the frame).
	void exportPlate(const QString &path, const QString &name);
	void exportFinished();
	// The camera whose plate library the page shows: the bound camera, else
	// the camera the filter works for.
	r417::SourceRef plateOwner() const;
	// The library's way to apply a plate; an empty path stops using one.
	bool usePlate(const QString &path, QSize size);
	// Whether the file is a readable plate of the frame's size (cached on the
	// path, the file's size and time, and the frame size).
	bool checkPlate(const QString &path);
	void forgetPlateCheck();
	void showPlateStatus();
	void createShape13(int shape, QRectF rect, QJsonArray path);
	void deleteShapes13();
	void selectRegionAt(QPointF point);
	void commitPick(QPointF point);
	void commitRect(QRectF rect);
	void resetToSelectTool();
	void safetyPreset13(bool save);
	// Safety page: the purpose hint under the purpose combo.
	void updatePurposeHint();
	// The tool buttons' action: 0 select, 1 rectangle, 2 ellipse, 3 pen, 4 eyedropper.
	void setRegionTool(int tool);

	// Armed, accumulating, or writing the plate.
	bool capturing() const { return captureArmed || captureRunning || captureSaving; }

	// ---- Fields of the frame --------------------------------------------------
	obs_weak_source_t *filterRef = nullptr;
	obs_weak_source_t *cameraRef = nullptr;
	QPointer<QWidget> capturePage, safetyPage, effectPage;
	bool embedded = false;
	bool active = false;
	int section = 1;
	NativePreview08 *nativePreview = nullptr;
	RegionEditorHandle handle;
	QPointer<QWidget> headerBar, statusBar; // embedded page only
	SafetyPreview13 *canvas = nullptr;
	QVBoxLayout *currentPageLayout = nullptr;
	QString previewKey;
	QComboBox *viewCombo = nullptr;
	QComboBox *zoomCombo = nullptr;
	QImage mattePicture, compositePicture;
	QComboBox *backgroundMethodCombo = nullptr;
	QStackedWidget *backgroundMethodStack = nullptr;
	QLabel *statusLine = nullptr;
	QLabel *frameStateLabel = nullptr;
	QPushButton *undoButton = nullptr;
	QTimer *frameTimer = nullptr;
	RegionEditPath *editPath = nullptr; // undo stacks, deferred save
	QPointer<QFileDialog> fileDialog;
	RegionFrameAccess frameAccess = RegionFrameAccess::host();

	// ---- Fields of the frame poll ----------------------------------------------
	uint64_t frameStamp = 0;
	int refreshTick = 0;
	int effectTick = 0;
	// The periodic refreshes read in graphics tasks the UI thread does not
	// wait for; a result is shown unless a newer refresh ran meanwhile.
	QueuedSettingsRead refreshRead, effectRead;
	scene_bg08_walk_feed sceneWalk; // the polls' scene walks
	uint64_t refreshSerial = 0, effectSerial = 0;
	r417::DataRef turnSnapshot; // refreshAll's, until the UI loop turns
	void requestPeriodicRefresh();
	void requestEffectRefresh();
	void takeQueuedReads();
	uint64_t matteStamp = 0, compositeStamp = 0;
	int previewStep = 0;
	bool previewZoomed = false;
	std::string compositeSourceUuid;

	// ---- Fields the pages own ----------------------------------------------------
	bool picking = false;
	bool regionDrawing = false;
	bool pickFrameFrozen = false;
	bool pickFrameWaiting = false;
	bool hostToolAttached = false;
	int savedViewIndex = 1;
	bool savedFit = true;
	double savedZoom = 1.0;
	QPointF savedPan;
	bool groupMode = false;
	int toolPreviewKind = -1;
	QColor toolPreviewColour = QColor(48, 48, 48);
	int pickMode = 0;                           // 0 replace, +1 add, -1 remove nearest
	int selectedKeyColour = -1;                 // -1 the main colour, else an extra colour
	std::array<QPushButton *, 3> pickButtons{}; // replace, remove nearest, add
	QPushButton *swatchButton = nullptr;
	QLineEdit *hexField = nullptr;
	QPushButton *resetButton = nullptr;
	QDoubleSpinBox *similaritySpin = nullptr, *softnessSpin = nullptr;
	QSlider *similaritySlider = nullptr, *softnessSlider = nullptr;
	bool captureArmed = false;
	bool captureRunning = false;
	bool captureSaving = false; // the plate writer thread has the eight frames
	uint64_t captureSerial = 0; // bumped by every start and end of a capture
	std::thread plateWriter;
	struct PlateWriterOutcome {
		uint64_t serial = 0;
		QString path;
		QSize size;
		bool written = false;
		bool ready = false;
	};
	std::mutex plateWriterLock; // guards plateWriterOutcome, exportDone and exportOk
	PlateWriterOutcome plateWriterOutcome;
	QTimer *plateWritten = nullptr; // started by the writer: takes its outcome in
	// The PNG export, encoded on its own thread; exportDone is set by it
	// under plateWriterLock and taken in by exportWritten.
	std::thread exportWriter;
	bool exporting = false;
	bool exportDone = false;
	bool exportOk = false;
	QTimer *exportWritten = nullptr;
	int captureCount = 0;
	PlateAccumulator capture;
	QElapsedTimer captureClock;
	QString plateStatusText;
	QString activePlatePath;  // clean_plate_path at the last refresh
	QString plateAskedFor;    // clean_plate_path this page last wrote
	QString plateStatusShown; // plateStatusText at the last refresh
	QString captureFolder;    // captureDirectory at the last refresh
	bool plateValid = false;
	struct PlateCheck {
		QString path;
		qint64 fileSize = -1;
		qint64 mtime = 0;
		QSize frame;
	} plateCheck;
	QString plateToken = plateindex::fileToken(); // tells this editor's plate files apart
	QPushButton *captureButton = nullptr;
	QPushButton *exportPlateButton = nullptr;
	QPushButton *importPlateButton = nullptr;
	QLabel *plateStatusLabel = nullptr;
	CleanPlateLibrary08 *plateLibrary = nullptr;
	QComboBox *currentSlot = nullptr;           // safety page: the slot being edited
	std::array<QPushButton *, 5> toolButtons{}; // safety page: select, rectangle, ellipse, pen, eyedropper
	QPointer<QListWidget> safetyList;           // safety page: "safetyList13"
	QCheckBox *regionsEnabledBox = nullptr;     // safety page
	QLabel *regionSummary = nullptr;
	QLineEdit *regionName = nullptr;
	QComboBox *purposeCombo = nullptr;
	QLabel *purposeHint = nullptr;
	QComboBox *scopeCombo = nullptr;
	QDoubleSpinBox *featherSpin = nullptr;
	QSlider *featherSlider = nullptr;
	QCheckBox *invertBox = nullptr;
	QPushButton *deleteRegionsButton = nullptr;
	bool regionListUpdating = false;            // refreshRegionList is rebuilding the shapes and rows
	RegionPathCache regionPaths;                // the pen paths the region list last parsed
	QPointer<QWidget> keyColourPage, platePage; // the method stack's pages
	QString effectAssetKey;                     // effect page: the asset last shown
	// Effect background page.
	QComboBox *effectKindCombo = nullptr;
	QComboBox *effectFitCombo = nullptr;
	QListWidget *effectList = nullptr;
	QPushButton *effectAddButton = nullptr;
	QPushButton *effectReplaceButton = nullptr;
	QPushButton *effectRemoveButton = nullptr;
	QPushButton *effectColourButton = nullptr;
	QLabel *effectFileLabel = nullptr;
	QPushButton *effectPauseButton = nullptr;
	QPushButton *effectRestartButton = nullptr;
	QSlider *effectSeekSlider = nullptr;
	QCheckBox *effectLoopBox = nullptr;
	QCheckBox *effectOutputBox = nullptr;
	QLabel *effectStatusLabel = nullptr;
	std::string effectSceneUuid; // working scene of the last refresh
	std::string effectModelMessage;
	std::vector<scene_bg08_background_entry> effectEntries;
	scene_bg08_item_ref effectSelection;
	scene_bg08_item_ref seekSelection;
	int64_t mediaDuration = 0;
	bool mediaPaused = false;
	int lastShownKind = -1;
	bool listRefreshing = false;

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;
	void closeEvent(QCloseEvent *event) override;
	void showEvent(QShowEvent *event) override;
	void hideEvent(QHideEvent *event) override;

private:
	void buildFrame(obs_source_t *filter);
	void buildPages();
	void wireCanvas();
	void wireHostPreview();
	void readViewMemory();
	void writeViewMemory();
	void viewActivated(int index);
	void backgroundMethodActivated();
	void zoomBy(double factor);
	void updateZoomCombo();
	bool editingNow() const;
	void refreshWith(obs_data_t *settings, bool force);
	void liveApplied(obs_data_t *settings);
	void closeForGoneFilter();
	r417::SourceRef filterSource() const;
	r417::SourceRef cameraSource() const;
	void fetchInputFrame();
	void fetchPreview();
	void refreshHostOverlay();
	void selectTool(int tool);
	// Safety page handlers and file.
	void regionsEnabledToggled(bool checked);
	void regionSelectionChanged();
	void regionRowChanged(QListWidgetItem *item);
	void regionNameFinished();
	void purposeActivated();
	void scopeActivated();
	void featherChanged(double value);
	void finishDrawing();
	uint32_t frameWidth() const;
	uint32_t frameHeight() const;
	void exportSafetyRegionsTo(const QString &path);
	void importSafetyRegionsFrom(const QString &path);
	// Effect background page handlers.
	void effectKindActivated();
	void effectFitActivated(int index);
	void effectRowChosen(int row, bool clicked);
	void effectRowChanged(QListWidgetItem *item);
	void effectAddClicked();
	void effectReplaceClicked();
	void effectRemoveClicked();
	void effectPauseClicked();
	void effectSeekReleased();
	void effectLoopToggled(bool checked);
	// The tool-preview kind (0, 1) in the composite view and, embedded, on
	// the host's preview; -1 when that cannot be attached.
	void showToolPreview(int kind);
	void compositeView();
	void requestEffectSave();

	std::vector<QPointer<QWidget>> editingWatch;
	std::vector<std::unique_ptr<DeferredCall>> sliderCalls; // one per slider row
	int liveEdits = 0;                                      // > 0 while a dragged slider row applies its value
	bool tearingDown = false;
};
