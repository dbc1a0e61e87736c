// The grade editor: the widget and controller that grades the three targets
// of one matting or grade-only filter. Standalone (no parent) it is a window
// of its own; embedded (a workspace page as parent) it stays hidden and hands
// its header, module pages and footer to the workspace. UI thread only.
#pragma once

#include "core/grade/engine/grade08_params.h"
#include "core/scene_background/scene_bg08_grade.h"
#include "editors/queued_settings_read.h"
#include "grade/grade_full_preset.h"
#include "grade/grade_param_slider.h"
#include "grade/grade_targets.h"
#include "workspace/deferred_call.h"
#include "workspace/workspace_layout.h"

#include <obs.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class NativePreview08;
struct GradeToolCallbacks08;
class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QCloseEvent;
class QDoubleSpinBox;
class QFileDialog;
class QHBoxLayout;
class QJsonObject;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QStackedWidget;
class QTabBar;

// Grading modules in page order.
enum GradeModule08 : int {
	kGradeModuleBasic = 0,
	kGradeModuleHsl = 1,
	kGradeModuleCurves = 2,
	kGradeModuleWarper = 3,
	kGradeModuleMask = 4,
	kGradeModuleCount = 5,
};

struct GradeObjectSet08;

// History and last snapshot of a grade object that left its target slot.
struct SavedTargetState {
	QList<QByteArray> entries;
	int index = 0;
	QByteArray snapshot;
};

class GradeEditor : public QWidget {
public:
	// filter: alive, not removed (the entry points check); camera may be null.
	GradeEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
	~GradeEditor() override;
	GradeEditor(const GradeEditor &) = delete;
	GradeEditor &operator=(const GradeEditor &) = delete;

	// ---- Targets and the apply path ----
	// Writes the current target's working values; true when the source confirmed them.
	bool apply(bool markEnabled);
	bool targetAvailable() const;
	bool targetBindingValid() const;
	void syncFromSource(bool force);
	// True when a binding or the current target changed, or the source is gone.
	bool refreshTargets(bool force);
	// The 500 ms poll: syncFromSource(false) with its settings read queued.
	void pollSource();
	// Settings with defaults of `wanted`, index for index (new references). The
	// poll's read is queued and taken in at a later poll (false until then);
	// every other caller waits for it, and reads queued before are dropped.
	bool readSettings(const std::vector<obs_source_t *> &wanted, std::vector<obs_data_t *> &out);
	void switchTarget(int target);
	void onItemSelected();
	void onSourceRemoved();
	// Standalone: ends the window once none of its dialogs is open. One may be
	// running a nested event loop with a child on the stack (a file dialog's own
	// warning), so the innermost is closed first and the window goes in a later turn.
	void retire();
	// A file dialog of the editor, shown by the caller. Embedded, it is a child of
	// the host's window and closed when the editor ends: the workspace deletes the
	// editor at once, maybe while the dialog runs a nested loop.
	QFileDialog *makeFileDialog();
	void updateShowingOwner();
	void resetTargetView();
	void hookItemSelect(obs_source_t *first, obs_source_t *second);
	obs_data_t *buildTargetValues() const;
	void loadParams(const QByteArray &snapshot);

	// ---- Edit protocol ----
	void beginEdit();
	void previewInteractive();
	void showAppliedStatus();
	void stopInteraction();
	// stopInteraction for the user's Esc and module switches: an eyedropper
	// that was on says that it is off.
	void cancelInteraction();
	void stepHistory(int delta);
	void adoptExternalValue(const char *key, double value);
	void revertSpinBoxText();
	bool reportReadBackFailure();

	// ---- Module actions and presets (0 reset, 1 save, 2 import) ----
	// The three action buttons of a module page's header row.
	void moduleButtons(QHBoxLayout *row, int module);
	// The one entry of the actions, for the pages' buttons and the tools.
	void openModulePresetDialog(int module, int action);
	bool saveModulePreset(int module, const QString &path, const QJsonObject &preset);
	bool importModulePreset(int module, const QString &path);

	// ---- Full presets: every grade object of the scene at once ----
	void openFullPresetDialog(bool save);
	bool saveFullPreset(const QString &path, const FullPreset08 &state);
	bool loadFullPreset(const QString &path, const FullPreset08 &expected);
	bool applyFullPreset(const FullPreset08 &toApply, const FullPreset08 &expected);
	// -1 undo, +1 redo of a whole load; false when no such step can be taken now.
	bool stepFullPresetHistory(int direction);
	bool collectGradeObjects(GradeObjectSet08 &out);
	bool prepareGradeObjects();
	bool fullPresetStillCurrent(const FullPreset08 &expected, GradeObjectSet08 &current);

	// ---- Shared by the page builders ----
	// Appends a module page; the order of calls is the order of GradeModule08.
	void addPage(QWidget *page);
	void setPagesEnabled(bool on);
	QLabel *makeLabel(const QString &text, const char *property = nullptr);
	QPushButton *makeButton(const QString &text, QBoxLayout *layout, const std::function<void()> &onClick);
	// The save and load buttons of the full preset.
	void addFullPresetButtons(QBoxLayout *row);
	// Refreshes the controls from params with their signals quiet.
	void refreshControls();
	void setStatus(const QString &text);
	int currentModule() const;
	// Embedded: the workspace shows (true) or leaves (false) this module.
	void setActive(bool on, int section);
	void setSliderGradient(int index, const QString &left, const QString &right);

	// ---- Basic and HSL pages ----
	void buildBasic();
	void buildHsl();
	// Appends parameter row `index` (0..9) to a page: label, slider, number box.
	void row(QVBoxLayout *page, const QString &label, int index, double min, double max, int decimals);
	// Writes parameter `index` into the working state; other indexes do nothing.
	void setBasicParam(int index, double value);
	// Refreshes rows from..to-1 from the working state with their signals quiet.
	void refreshSliders(int from, int to);
	void refreshHslSwatches();
	// Removes sampled HSL band `band` (8..15) as one edit and selects the band now in its place.
	void removeHslBand(int band);
	// Every module of the current object, its mask and (foreground) gain and saturation to defaults.
	void resetCurrentObject();

	// ---- Preview and eyedropper ----
	// Eyedropper of module mode 1 HSL, 2 curves, 3 warper; the same mode again turns it off.
	void setPicking(int mode);
	// A click on the live picture (normalised frame point) while the eyedropper is on.
	void pickFromBackground(QPointF point);
	// Embedded: the overlay on the host's main preview for the current target.
	bool attachNativePreview();
	// Connects the zoom row, the preview timer and the pick on the preview;
	// called once by each builder, after the pages.
	void wirePreviewControls();

	// Polls the composition's preview images: the graded picture for display,
	// sample frames for the tools and the eyedropper.
	void previewTick();
	void updateZoomLabel();
	// Resolves a pending click from the newest sample frame.
	void sampleColorAt();

	// The record handed to the workspace (embedded).
	const WorkspaceLayout08::Content &workspaceContent() const { return content; }
	obs_weak_source_t *weakFilter() const { return filterRef; }
	obs_source_t *camera() const; // a new reference, or null
	// Standalone: keeps this camera showing in place of the one it had.
	void swapCamera(obs_source_t *camera);

	// ---- Working state (the pages and tools edit params in place) ----
	grade08_params params{};
	int target = kGradeForeground;
	int hslBand = 0;
	int pickerMode = 0;       // 0 none, 1 HSL, 2 curves, 3 warper
	uint32_t changedBits = 0; // bit 1 gain, bit 2 saturation changed since the last apply
	double gain = 1.0, saturation = 1.0;
	double appliedGain = 1.0, appliedSaturation = 1.0;

	QWidget *preview = nullptr;
	QWidget *maskPanel = nullptr;
	QWidget *curvesTool = nullptr;
	QWidget *warperTool = nullptr;
	QWidget *basicExtra = nullptr;
	QWidget *toolPanel = nullptr;
	QStackedWidget *pageStack = nullptr;
	QTabBar *moduleTabs = nullptr;
	QLabel *statusLabel = nullptr;
	QLabel *materialLabel = nullptr;
	QLabel *zoomLabel = nullptr;
	QPushButton *zoomButtons[4] = {}; // standalone: fit, zoom out, zoom in, expand
	QPushButton *targetButtons[3] = {};
	QPushButton *swatches[16] = {};
	QDoubleSpinBox *valueBoxes[10] = {};
	ParamSlider *sliders[10] = {};
	QCheckBox *hslExtra = nullptr;
	QAbstractButton *hslPickButton = nullptr;
	NativePreview08 *nativePreview = nullptr; // embedded
	bool nativeMaskPick = false;

	QTimer saveTimer, syncTimer;
	QueuedSettingsRead pollRead;
	uint64_t pollSerial = 0; // a queued read counts only with the serial it was queued with
	bool polling = false;
	// The constructor's read of the filter, for an activation in the same turn
	// of the UI loop with no other read between; dropped at the first read.
	r417::DataRef builtRead;
	bool activating = false;
	QElapsedTimer clock;
	DeferredCall deferredApply{33};
	TargetHistory histories[3];
	QByteArray targetJson[3];
	scene_bg08_grade_target targetBindings[3];
	std::map<std::string, SavedTargetState> savedStates;
	bool sceneLinked = false, linkedInitialised = false, refreshing = false;
	std::string selectionKey;
	QByteArray pendingUndo;
	QByteArray backgroundFile;
	int backgroundKind = 0;
	bool editing = false, busy = false, dirty = false, closed = false, closing = false;
	QImage frame, sampleFrame;
	uint64_t frameStamp = 0, sampleStamp = 0;
	int64_t lastSampleMs = -1000, lastPrewarmMs = -1000;
	bool embedded = false, active = false, wantSamples = false;
	QWidget *parentPage = nullptr;

	QTimer previewTimer;
	QRectF viewRect{0, 0, 1, 1};
	int64_t lastFpsLogMs = 0;
	int framesSinceLog = 0;
	bool samplePending = false;
	QPointF samplePoint;
	uint64_t sampleStampWanted = 0;
	int samplePickerMode = 0, sampleTarget = 0;
	std::string sampleObjectUuid;
	// Whole-scene loads that undo and redo take back as one step each.
	std::vector<FullPresetStep08> fullPresetHistory;
	size_t fullPresetIndex = 0;

	QList<QPointer<QFileDialog>> fileDialogs; // embedded: those makeFileDialog made

	// Counts the patch submissions of apply (tests and benchmarks read it).
	int applyCount = 0;

protected:
	void closeEvent(QCloseEvent *event) override;

private:
	void build();
	void buildWorkspace();
	void buildPages();
	GradeToolCallbacks08 toolCallbacks();
	QWidget *buildTargetRow(QWidget *parent);
	void saveNowIfDirty();
	void installShortcuts();
	bool applySceneLinked(bool markEnabled, uint32_t bits);
	bool applyFilterMode(bool markEnabled, uint32_t bits);
	void adoptForeground(obs_data_t *readBack);
	void showMaterialLine();
	void clearFrames();
	// Live preview (grade_preview.cpp).
	void zoomPreview(double factor);
	void syncPickButtons();
	void feedToolSample(QWidget *tool);
	bool pickToolColor(int mode, const float rgb[3]);

	obs_weak_source_t *filterRef = nullptr;
	obs_weak_source_t *cameraRef = nullptr;
	obs_source_t *showingOwner = nullptr;
	obs_source_t *hookedSources[2] = {};
	WorkspaceLayout08::Content content;
};

// The editor's placeholder for a module whose page is not built yet.
QWidget *makeGradePlaceholderPage(const QString &title);
