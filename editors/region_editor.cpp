/*
 * Builds the region editor's widgets and keeps its view, tool and activation state. Canvas
 * callbacks and control rows turn input into edits handed to change(), and showFrame() picks which
 * of the cached pictures the canvas displays. endPick() is the shared way out of a pick or drawing
 * and brings back the view from before it. Standalone, show and hide events start and stop frame
 * polling; embedded, the host places the pages from the handle and switches them with setActive(),
 * which first resets the tools through cancelEmbedded().
 */
#include "editors/region_editor.h"

#include "editors/cancel_safe_slider.h"
#include "editors/region_editor_registry.h"
#include "editors/region_keys.h"
#include "editors/safety_preview13.h"
#include "workspace/deferred_call.h"
#include "workspace/dialog_closing.h"
#include "workspace/native_preview.h"
#include "workspace/shown_page_stack.h"
#include "workspace/ui_theme.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using r417::DataRef;
using r417::SourceRef;

namespace {

// The zoom list is filled from this table and the chosen index looks the factor up here again, so
// the list must keep this order; 0.25 appears as 25%.
const double kZoomSteps[] = {0.25, 0.5, 1.0, 2.0, 4.0};
constexpr double kZoomButtonFactor = 1.25;
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8.0;

// A negative icon gives a text-only button, and a width of 0 or less leaves the width to the
// layout. Auto-default is off so that Enter in a dialog does not press the button.
QPushButton *toolButton(const QString &text, int icon, int width, QWidget *parent)
{
	auto *button = new QPushButton(text, parent);
	if (icon >= 0)
		button->setIcon(UiTheme14::icon(icon, 16));
	if (width > 0)
		button->setFixedWidth(width);
	button->setAutoDefault(false);
	button->setFixedHeight(34);
	button->setProperty("tool15", true);
	return button;
}

QString sourceName(obs_source_t *source)
{
	const char *name = source ? obs_source_get_name(source) : nullptr;
	return QString::fromUtf8(name ? name : "");
}

// Runs a dragged slider row's value through the live path of change().
struct LiveScope {
	// Counts instead of setting a flag, so leaving an inner scope does not end the live state of
	// an outer one.
	explicit LiveScope(int &depth, bool live) : depth(depth), live(live)
	{
		if (live)
			++depth;
	}
	~LiveScope()
	{
		if (live)
			--depth;
	}
	int &depth;
	bool live;
};

} // namespace

// Keeps only weak references, so an open editor does not hold the filter or camera alive; either
// may be null.
RegionEditor::RegionEditor(obs_source_t *filter, QWidget *parent, bool embeddedPage, obs_source_t *camera)
	: QWidget(parent),
	  filterRef(filter ? obs_source_get_weak_source(filter) : nullptr),
	  embedded(embeddedPage)
{
	cameraRef = camera ? obs_source_get_weak_source(camera) : nullptr;
	setObjectName(QStringLiteral("regionEditor08"));
	setMinimumSize(280, 240);
	UiTheme14::applyBase(this);
	editPath = new RegionEditPath(filter, this);
	editPath->liveApplied = [this](obs_data_t *settings) {
		liveApplied(settings);
	};

	buildFrame(filter);
	buildPages();

	plateWritten = new QTimer(this);
	plateWritten->setSingleShot(true);
	plateWritten->setInterval(0);
	connect(plateWritten, &QTimer::timeout, this, [this] {
		PlateWriterOutcome outcome;
		{
			std::lock_guard<std::mutex> hold(plateWriterLock);
			// Taking the outcome out leaves a default one behind, so a second timeout does not
			// handle the same plate twice, and plateSaved() runs without the lock.
			outcome = std::exchange(plateWriterOutcome, PlateWriterOutcome{});
		}
		if (outcome.ready)
			plateSaved(outcome.serial, outcome.path, outcome.size, outcome.written);
	});

	exportWritten = new QTimer(this);
	exportWritten->setSingleShot(true);
	exportWritten->setInterval(0);
	connect(exportWritten, &QTimer::timeout, this, [this] { exportFinished(); });

	frameTimer = new QTimer(this);
	frameTimer->setTimerType(Qt::PreciseTimer);
	frameTimer->setInterval(kFrameIntervalMs);
	connect(frameTimer, &QTimer::timeout, this, [this] { pollFrame(); });
	frameTimer->start();

	wireCanvas();
	// The filter's name at this moment is part of the key: after a rename, the next editor looks
	// under another key, and filters of the same name share one.
	previewKey = QStringLiteral("orv08/preview/") + sourceName(filter);
	readViewMemory();

	UiTheme14::stylePopups(this);
	refreshAll();

	// These two combos are not made by addComboRow(), which does this for its own.
	ignoreWheel(zoomCombo);
	ignoreWheel(viewCombo);

	// Comes last because it stops the timer started above and overrides the view and fit just read
	// from the store.
	if (embedded)
		wireHostPreview();
}

RegionEditor::~RegionEditor()
{
	tearingDown = true;
	// Both writers are joined before any member goes: destroying a std::thread that is still
	// joinable ends the process, and after the join the outcome checked below can no longer
	// change.
	if (plateWriter.joinable())
		plateWriter.join();
	if (exportWriter.joinable())
		exportWriter.join(); // the chosen file is written to its end
	{
		// An outcome not taken in is not delivered any more: its plate is not used.
		std::lock_guard<std::mutex> hold(plateWriterLock);
		if (plateWriterOutcome.ready && plateWriterOutcome.written)
			QFile::remove(plateWriterOutcome.path);
	}
	// A slider value still waiting for its interval is applied now. The waiting call reads its
	// slider and goes through the edit path, so this has to come before the pages are deleted.
	for (auto &call : sliderCalls)
		call->flush();
	sliderCalls.clear();
	if (embedded) {
		delete nativePreview;
		nativePreview = nullptr;
		// The host's containers may have deleted these already.
		for (QPointer<QWidget> *owned : {&capturePage, &safetyPage, &effectPage, &headerBar, &statusBar})
			delete owned->data();
	} else {
		// Embedded mode forces its own view and fit, so storing them there would overwrite what
		// the user chose in a standalone window.
		writeViewMemory();
	}
	frameTimer->stop();
	if (fileDialog) {
		// Disconnected first, so that closing or deleting the dialog cannot deliver a result to an
		// editor being destroyed.
		QObject::disconnect(fileDialog.data(), nullptr, this, nullptr);
		if (fileDialog->parent() == this)
			delete fileDialog.data();
		else
			closeDialogInnermostFirst(fileDialog.data());
	}
	// settle() takes in the queued changes and would call this with their snapshot, so it is
	// cleared before. The save runs now because its timer goes away with the edit path.
	editPath->liveApplied = nullptr;
	editPath->settle();
	editPath->flushPendingSave();
	// Held to the end of the destructor, so code that looks up editors under this lock cannot find
	// one whose references are already released.
	std::lock_guard<std::recursive_mutex> guard(regionEditors::lock());
	regionEditors::forget(this);
	obs_weak_source_release(cameraRef);
	obs_weak_source_release(filterRef);
	cameraRef = nullptr;
	filterRef = nullptr;
}

void RegionEditor::buildFrame(obs_source_t *filter)
{
	auto *main = new QVBoxLayout(this);
	main->setContentsMargins(6, 6, 6, 0);
	main->setSpacing(6);

	auto *top = new QHBoxLayout();
	viewCombo = new QComboBox(this);
	// The item order is the view index used by showFrame(), viewActivated() and the stored view: 0
	// original frame, 1 matte, 2 composite.
	viewCombo->addItems({QStringLiteral("原画"), QStringLiteral("抠像效果"), QStringLiteral("合成效果")});
	viewCombo->setCurrentIndex(1);
	auto *name = new QLabel(this);
	const QString fullName = sourceName(filter);
	name->setToolTip(fullName);
	name->setText(name->fontMetrics().elidedText(fullName, Qt::ElideMiddle, 130));
	frameStateLabel = makeMutedLabel(QStringLiteral("等待画面"));
	top->addWidget(viewCombo);
	top->addWidget(name);
	top->addStretch(1);
	top->addWidget(frameStateLabel);
	main->addLayout(top);

	canvas = new SafetyPreview13(this);
	main->addWidget(canvas, 1);

	auto *bar = new QHBoxLayout();
	bar->setSpacing(6);
	auto *fitButton = toolButton(QStringLiteral("适应"), -1, 48, this);
	auto *zoomOut = toolButton(QString(), UiTheme14::kIconMinus, 30, this);
	zoomOut->setToolTip(QStringLiteral("缩小预览"));
	zoomOut->setAccessibleName(QStringLiteral("缩小预览"));
	zoomCombo = new QComboBox(this);
	for (double step : kZoomSteps)
		zoomCombo->addItem(QStringLiteral("%1%").arg(int(std::lround(step * 100))));
	zoomCombo->setPlaceholderText(QStringLiteral("适应"));
	zoomCombo->setCurrentIndex(-1);
	zoomCombo->setFixedWidth(84);
	auto *zoomIn = toolButton(QString(), UiTheme14::kIconPlus, 30, this);
	zoomIn->setToolTip(QStringLiteral("放大预览"));
	zoomIn->setAccessibleName(QStringLiteral("放大预览"));
	auto *expand = toolButton(QString(), UiTheme14::kIconExpand, 34, this);
	expand->setObjectName(QStringLiteral("expandPreview09"));
	expand->setAccessibleName(QStringLiteral("扩大预览"));
	expand->setToolTip(QStringLiteral("扩大预览／恢复控制区"));
	bar->addWidget(fitButton);
	bar->addWidget(zoomOut);
	bar->addWidget(zoomCombo);
	bar->addWidget(zoomIn);
	bar->addStretch(1);
	bar->addWidget(expand);
	main->addLayout(bar);

	statusLine = makeMutedLabel(QString());
	statusLine->setWordWrap(false);
	statusLine->setFixedHeight(20);
	statusLine->hide();
	main->addWidget(statusLine);

	connect(fitButton, &QPushButton::clicked, this, [this] { canvas->fitView(); });
	connect(zoomOut, &QPushButton::clicked, this, [this] { zoomBy(1.0 / kZoomButtonFactor); });
	connect(zoomIn, &QPushButton::clicked, this, [this] { zoomBy(kZoomButtonFactor); });
	// activated fires for choices by the user and not for setCurrentIndex(), so updateZoomCombo()
	// does not come back here and change the zoom.
	connect(zoomCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
		if (index >= 0 && index < int(std::size(kZoomSteps)))
			canvas->setZoom(kZoomSteps[index], QPointF(-1, -1));
	});
	connect(viewCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int index) { viewActivated(index); });
}

void RegionEditor::buildPages()
{
	// The pages are children of the editor's parent, not of the editor, so a host can lay them
	// out. Deleting the editor therefore does not delete them by itself, and the destructor does
	// it for embedded ones.
	QWidget *pageParent = parentWidget();
	capturePage = new QWidget(pageParent);
	safetyPage = new QWidget(pageParent);
	effectPage = new QWidget(pageParent);
	auto *captureLayout = new QVBoxLayout(capturePage);
	captureLayout->setContentsMargins(0, 0, 0, 0);
	captureLayout->setSpacing(8);
	auto *safetyLayout = new QVBoxLayout(safetyPage);
	safetyLayout->setContentsMargins(0, 0, 0, 0);
	safetyLayout->setSpacing(8);

	backgroundMethodCombo = new QComboBox(capturePage);
	// The item data, not the index, is what backgroundMethodActivated() stores as background_mode.
	backgroundMethodCombo->addItem(QStringLiteral("空背景"), 1);
	backgroundMethodCombo->addItem(QStringLiteral("全局背景色"), 2);
	addComboRow(captureLayout, QStringLiteral("背景方式"), backgroundMethodCombo);
	auto *methodFrame = new ShownPageStack08(capturePage);
	backgroundMethodStack = methodFrame->pages();
	captureLayout->addWidget(methodFrame);
	connect(backgroundMethodCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int) { backgroundMethodActivated(); });

	// currentPageLayout is a hidden argument of the builders: addSection() appends to it, so it is
	// set before each of them. Once null again, a new section is no longer added to either page.
	currentPageLayout = captureLayout;
	buildPicker();
	currentPageLayout = safetyLayout;
	buildRegions();
	currentPageLayout = captureLayout;
	buildPlate();

	auto *row = new QHBoxLayout();
	row->setSpacing(6);
	undoButton = toolButton(QStringLiteral("撤销"), UiTheme14::kIconUndo, 0, safetyPage);
	auto *exportButton = toolButton(QStringLiteral("导出安全区"), UiTheme14::kIconExport, 0, safetyPage);
	auto *importButton = toolButton(QStringLiteral("导入安全区"), UiTheme14::kIconImport, 0, safetyPage);
	row->addWidget(undoButton);
	row->addWidget(exportButton);
	row->addWidget(importButton);
	safetyLayout->addLayout(row);
	connect(undoButton, &QPushButton::clicked, this, [this] { undoPage(kSafetyPage); });
	connect(exportButton, &QPushButton::clicked, this, [this] { preset(true); });
	connect(importButton, &QPushButton::clicked, this, [this] { preset(false); });

	currentPageLayout = nullptr;
	buildEffectBackground();
}

void RegionEditor::wireCanvas()
{
	canvas->viewChanged = [this] {
		updateZoomCombo();
	};
	canvas->created = [this](int shape, QRectF rect, QJsonArray path) {
		createShape13(shape, rect, path);
	};
	canvas->shapesEdited = [this](std::vector<Shape13> shapes) {
		// The shapes are copied into the edit, which may run on the graphics thread and must not
		// reach back into the editor. One call covers all of them, so they are written together.
		change(
			[shapes](obs_data_t *settings) {
				for (const Shape13 &shape : shapes)
					writeRegionGeometry(settings, shape);
			},
			kSafetyPage);
	};
	canvas->selectionChanged = [this](std::vector<int> ids) {
		// Shape ids double as indices of currentSlot, and the last one selected becomes current.
		// Its signals are blocked so that following the canvas does not count as a choice by the
		// user.
		if (!ids.empty() && currentSlot) {
			const QSignalBlocker block(currentSlot);
			currentSlot->setCurrentIndex(ids.back());
		}
		refresh(false, false);
	};
	canvas->deleteRequested = [this] {
		deleteShapes13();
	};
	canvas->pointPicked = [this](QPointF p) {
		// A point counts only on a frozen frame that has arrived, so it refers to the picture the
		// user clicked and not to a later one.
		if (picking && !regionDrawing && pickFrameFrozen && !pickFrameWaiting && !capturing() &&
		    !canvas->frame.isNull())
			commitPick(p);
	};
	canvas->rectPicked = [this](QRectF r) {
		commitRect(r);
	};
	canvas->clicked = [this](QPointF p) {
		selectRegionAt(p);
	};
}

void RegionEditor::wireHostPreview()
{
	// The constructor has already started polling; embedded, it waits until setActive() turns a
	// section on.
	frameTimer->stop();
	viewCombo->setCurrentIndex(2);
	canvas->hostInput = true;
	canvas->overlayOnly = true;
	canvas->fit = true;
	canvas->panOffset = QPointF();
	nativePreview = new NativePreview08(this);
	nativePreview->message = [this](const QString &text) {
		setStatus(text);
	};
	nativePreview->ended = [this] {
		cancelEmbedded();
	};
	nativePreview->canDelete = [this] {
		return safetyPageShown() && hostToolAttached && !picking && !capturing();
	};
	nativePreview->deleteSelected = [this] {
		deleteShapes13();
	};

	QWidget *pageParent = parentWidget();
	headerBar = new QWidget(pageParent);
	auto *header = new QHBoxLayout(headerBar);
	header->setContentsMargins(0, 0, 0, 0);
	header->addWidget(makeMutedLabel(QStringLiteral("查看")));
	header->addWidget(viewCombo);
	header->addWidget(frameStateLabel, 1);
	statusBar = new QWidget(pageParent);
	auto *status = new QVBoxLayout(statusBar);
	status->setContentsMargins(0, 0, 0, 0);
	// Lifts the fixed height of one line set in buildFrame(), so that long messages can wrap in
	// the host's layout.
	statusLine->setMinimumHeight(0);
	statusLine->setMaximumHeight(QWIDGETSIZE_MAX);
	statusLine->setWordWrap(true);
	status->addWidget(statusLine);

	// The handle's callbacks may be called after the editor is gone; the QPointer is null by then
	// and they do nothing.
	QPointer<RegionEditor> self(this);
	handle.editor = this;
	handle.headerBar = headerBar;
	handle.capturePage = capturePage;
	handle.safetyPage = safetyPage;
	handle.backgroundPage = effectPage;
	handle.statusBar = statusBar;
	handle.activate = [self](bool on, int at) {
		if (self)
			self->setActive(on, at);
	};
	handle.deactivate = [self] {
		if (self)
			self->cancelEmbedded();
	};
	hide();
}

void RegionEditor::readViewMemory()
{
	QSettings store;
	const int view = std::clamp(store.value(previewKey + QStringLiteral("/view"), 1).toInt(), 0, 2);
	viewCombo->setCurrentIndex(view);
	canvas->fit = store.value(previewKey + QStringLiteral("/fit"), true).toBool();
	double zoom = store.value(previewKey + QStringLiteral("/zoom"), 1.0).toDouble();
	// std::clamp would let a NaN through, so a value that is not finite becomes 1.0 first. A
	// stored zoom of 20 then becomes 8.0, and a stored view of 7 has become 2 above.
	if (!std::isfinite(zoom))
		zoom = 1.0;
	canvas->zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
	canvas->panOffset = store.value(previewKey + QStringLiteral("/pan"), QPointF()).toPointF();
	updateZoomCombo();
}

void RegionEditor::writeViewMemory()
{
	QSettings store;
	// During a pick the current view is temporary, so the one saved for endPick() is stored in its
	// place.
	store.setValue(previewKey + QStringLiteral("/view"), picking ? savedViewIndex : viewCombo->currentIndex());
	store.setValue(previewKey + QStringLiteral("/fit"), picking ? savedFit : canvas->fit);
	store.setValue(previewKey + QStringLiteral("/zoom"), picking ? savedZoom : canvas->zoom);
	store.setValue(previewKey + QStringLiteral("/pan"), picking ? savedPan : canvas->panOffset);
}

void RegionEditor::zoomBy(double factor)
{
	// Zoom counts device pixels and scale() logical ones. At scale 0.5 on a display with ratio 2
	// the zoom is 1.0, so one step in gives 1.25 and one step out 0.8.
	canvas->setZoom(canvas->scale() * canvas->devicePixelRatioF() * factor, QPointF(-1, -1));
}

void RegionEditor::updateZoomCombo()
{
	const QSignalBlocker block(zoomCombo);
	// With no item selected the combo shows its placeholder, which can name a zoom that is not in
	// the list, such as 125%.
	zoomCombo->setCurrentIndex(-1);
	zoomCombo->setPlaceholderText(canvas->fit ? QStringLiteral("适应")
						  : QStringLiteral("%1%").arg(std::lround(canvas->zoom * 100)));
}

void RegionEditor::viewActivated(int index)
{
	if (picking || hostToolAttached) {
		// endPick() may set the combo back to an earlier view, so the user's choice is put in
		// again afterwards.
		endPick();
		viewCombo->setCurrentIndex(index);
	}
	if (embedded) {
		// View 2 is what the host shows by itself, so nothing is attached for it. The other views
		// need the attached preview, and the combo returns to 2 when that fails.
		if (index == 2) {
			nativePreview->detach();
		} else if (!attachHostPreview(false)) {
			viewCombo->setCurrentIndex(2);
			return;
		}
	}
	showFrame();
}

void RegionEditor::backgroundMethodActivated()
{
	if (capturing())
		return;
	endPick();
	// Read here and captured by value, because the edit may run on another thread where widgets
	// must not be touched.
	const int mode = backgroundMethodCombo->currentData().toInt();
	change([mode](obs_data_t *settings) { obs_data_set_int(settings, "background_mode", mode); }, kBackgroundPage);
}

SourceRef RegionEditor::filterSource() const
{
	SourceRef source(filterRef ? obs_weak_source_get_source(filterRef) : nullptr);
	// A removed source can still be held by others; it counts as gone, so callers need only one
	// null check.
	if (source && obs_source_removed(source.get()))
		source.reset();
	return source;
}

SourceRef RegionEditor::cameraSource() const
{
	SourceRef source(cameraRef ? obs_weak_source_get_source(cameraRef) : nullptr);
	if (source && obs_source_removed(source.get()))
		source.reset();
	return source;
}

void RegionEditor::closeForGoneFilter()
{
	close();
}

void RegionEditor::setSource(obs_source_t *camera)
{
	// Setting the same camera again must not cancel a capture or drop the pictures. A null camera
	// does not match here and goes through the full reset.
	if (cameraRef && camera && obs_weak_source_references_source(cameraRef, camera))
		return;
	// Frames of another camera must not complete this capture.
	if (capturing())
		endCapture(QStringLiteral("摄像头已切换，本次采集取消，原空背景保留。"));
	obs_weak_source_release(cameraRef);
	cameraRef = camera ? obs_source_get_weak_source(camera) : nullptr;
	// The stamps and cached pictures belong to the previous camera and are reset together.
	frameStamp = 0;
	matteStamp = 0;
	compositeStamp = 0;
	canvas->frame = QImage();
	mattePicture = QImage();
	compositePicture = QImage();
	effectAssetKey.clear();
	refreshAll();
}

void RegionEditor::setActive(bool on, int at)
{
	if (on == active && at == section)
		return;
	// Runs while active and section still name the page being left, so its tools end before the
	// new one takes over.
	cancelEmbedded();
	active = on;
	section = at;
	if (!active) {
		frameTimer->stop();
		sceneWalk.forget();
		return;
	}
	// A snapshot put there beforehand saves a read; moving it out means it serves this switch
	// only.
	if (DataRef read = std::move(turnSnapshot))
		refreshWith(read.get(), false);
	else
		refresh(false, false);
	updateInteractionState();
	frameTimer->start();
	if (section != kSafetySection)
		return;
	// With nothing selected, the first shape is taken, so the canvas and the slot list start out
	// on the same one.
	if (canvas->selection.empty() && !canvas->shapes.empty()) {
		const int id = canvas->shapes.front().id;
		canvas->setSelection({id});
		if (currentSlot) {
			const QSignalBlocker block(currentSlot);
			currentSlot->setCurrentIndex(id);
		}
	}
	resetToSelectTool();
}

void RegionEditor::cancelEmbedded()
{
	if (!embedded)
		return;
	for (auto &call : sliderCalls)
		call->flush();
	hostToolAttached = false;
	toolPreviewKind = -1;
	nativePreview->detach();
	endPick();
	selectTool(0);
	viewCombo->setCurrentIndex(2);
	if (capturing())
		endCapture(QStringLiteral("已取消本次采集，原空背景保留。"));
	// Does nothing unless a save is due; if one is, it runs now instead of waiting for the timer.
	flushPendingSave();
}

void RegionEditor::selectTool(int tool)
{
	canvas->tool = tool;
	// Tool numbers are indices into toolButtons, so at most one button ends up checked; missing
	// buttons are skipped.
	for (size_t i = 0; i < toolButtons.size(); ++i)
		if (toolButtons[i])
			toolButtons[i]->setChecked(int(i) == tool);
}

// May be called with no pick running: the flags are cleared again and only the return to the saved
// view is left out.
void RegionEditor::endPick()
{
	if (nativePreview) {
		nativePreview->detach();
		hostToolAttached = false;
		viewCombo->setCurrentIndex(2);
	}
	canvas->cancelDrawing();
	canvas->rectDragging = false;
	canvas->update();
	// Remembered before it is cleared, because fit, zoom and pan were saved only if a pick began;
	// restoring them otherwise would undo the user's own zoom.
	const bool wasPicking = picking;
	picking = false;
	regionDrawing = false;
	pickFrameFrozen = false;
	pickFrameWaiting = false;
	if (wasPicking) {
		viewCombo->setCurrentIndex(embedded ? 2 : savedViewIndex);
		canvas->fit = savedFit;
		canvas->zoom = savedZoom;
		canvas->panOffset = savedPan;
	}
	// Only after the flags are cleared, since showFrame() reads them to choose the picture.
	updateInteractionState();
	showFrame();
}

void RegionEditor::showFrame()
{
	QImage picture;
	// A pick shows the original frame whatever the combo says, while drawing a region keeps the
	// chosen view.
	if (picking && !regionDrawing) {
		picture = canvas->frame;
	} else {
		switch (viewCombo->currentIndex()) {
		case 0:
			picture = canvas->frame;
			break;
		case 1:
			picture = mattePicture;
			break;
		default:
			picture = compositePicture;
			// Lays the composite over a filled copy, so the colour shows through its transparent
			// parts and compositePicture itself stays unchanged.
			if (groupMode && toolPreviewKind == 1 && !picture.isNull()) {
				QImage filled(picture.size(), QImage::Format_RGBA8888);
				filled.fill(toolPreviewColour);
				QPainter painter(&filled);
				painter.drawImage(0, 0, picture);
				// Ended before the assignment, because copying a QImage that is still being
				// painted on makes a deep copy.
				painter.end();
				picture = filled;
			}
			break;
		}
	}
	canvas->displayImage = picture;
	canvas->update();
}

void RegionEditor::setStatus(const QString &text)
{
	statusLine->setToolTip(text);
	if (embedded)
		statusLine->setText(text);
	else
		statusLine->setText(
			statusLine->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width() - 12, 200)));
	statusLine->setVisible(!text.isEmpty());
}

bool RegionEditor::attachHostPreview(bool interactive)
{
	if (!embedded || !active || !nativePreview)
		return false;
	SourceRef camera = cameraSource();
	if (!camera)
		return false;
	return nativePreview->attach(camera.get(), canvas, interactive);
}

bool RegionEditor::safetyPageShown() const
{
	if (embedded)
		return active && section == kSafetySection;
	// The visible region is also empty when the page is scrolled out of view, which isVisible()
	// would not tell.
	return safetyPage && !safetyPage->visibleRegion().intersected(safetyPage->rect()).isEmpty();
}

bool RegionEditor::eventFilter(QObject *watched, QEvent *event)
{
	const QEvent::Type type = event->type();
	const bool keyEvent = type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
			      type == QEvent::KeyRelease;
	// Only key and wheel events look at the list: other events also come while it
	// is being destroyed, when it is no longer a QListWidget.
	if (!keyEvent && type != QEvent::Wheel)
		return QWidget::eventFilter(watched, event);
	// Keys arrive at the list and wheel events at its viewport, so both are matched. The wheel
	// passes through here, so the list still scrolls.
	if (safetyList && (watched == safetyList.data() || watched == safetyList->viewport())) {
		if (!keyEvent)
			return QWidget::eventFilter(watched, event);
		auto *key = static_cast<QKeyEvent *>(event);
		// The keypad flag is masked out so that the keypad's Delete works too, while Ctrl+Delete
		// or Shift+Delete is left alone.
		const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
		if (key->key() != Qt::Key_Delete || others != Qt::NoModifier || !safetyPageShown() || picking ||
		    capturing())
			return QWidget::eventFilter(watched, event);
		// Accepting the ShortcutOverride keeps a Delete shortcut of the surrounding window from
		// taking the key, which then arrives as a KeyPress. Only the first press deletes; repeats
		// and the release are swallowed.
		key->accept();
		if (type == QEvent::KeyPress && !key->isAutoRepeat())
			deleteShapes13();
		return true;
	}
	if (type == QEvent::Wheel) {
		// Returning true keeps the control's value from changing, and ignoring the event lets Qt
		// pass it to the parent, so the page can scroll under the pointer.
		event->ignore();
		return true;
	}
	return QWidget::eventFilter(watched, event);
}

void RegionEditor::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	refresh(false, false);
	updateInteractionState();
	frameTimer->start();
}

void RegionEditor::hideEvent(QHideEvent *event)
{
	frameTimer->stop();
	sceneWalk.forget();
	canvas->rectDragging = false;
	canvas->update();
	// Applies a value still waiting for its interval instead of losing it when the window goes
	// away.
	for (auto &call : sliderCalls)
		call->flush();
	endPick();
	if (capturing())
		endCapture(QStringLiteral("窗口已隐藏，本次采集取消，原背景保留。"));
	flushPendingSave();
	QWidget::hideEvent(event);
}

void RegionEditor::closeEvent(QCloseEvent *event)
{
	// When a visible widget is closed, Qt hides it next, so hideEvent() still flushes the sliders
	// and ends a pick; only the capture has to be dropped here.
	frameTimer->stop();
	++captureSerial; // a plate still being written is dropped when it arrives
	captureArmed = false;
	captureRunning = false;
	captureSaving = false;
	capture.clear();
	flushPendingSave();
	QWidget::closeEvent(event);
}

// ---- Layout builders ---------------------------------------------------------

QLabel *RegionEditor::makeMutedLabel(const QString &text)
{
	auto *label = new QLabel(text);
	label->setWordWrap(true);
	// Plain text, so a name or message containing angle brackets is shown as it is and not read as
	// rich text.
	label->setTextFormat(Qt::PlainText);
	label->setProperty("muted", true);
	return label;
}

QVBoxLayout *RegionEditor::addSection(const QString &title, const QString &hint)
{
	auto *block = new QWidget();
	block->setObjectName(QStringLiteral("page08"));
	auto *layout = new QVBoxLayout(block);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(8);
	if (!title.isEmpty()) {
		auto *heading = new QLabel(title, block);
		heading->setProperty("section", true);
		layout->addWidget(heading);
	}
	if (!hint.isEmpty())
		layout->addWidget(makeMutedLabel(hint));
	// Without a current page the block gets no parent, and the caller has to place it through the
	// returned layout.
	if (currentPageLayout)
		currentPageLayout->addWidget(block);
	return layout;
}

// A null layout leaves placing the button to the caller. The action is tested at each click, since
// calling an empty std::function throws.
QPushButton *RegionEditor::addActionButton(QVBoxLayout *layout, const QString &text, std::function<void()> action,
					   bool primary)
{
	auto *button = new QPushButton(text);
	button->setAutoDefault(false);
	button->setProperty("primary", primary);
	if (layout)
		layout->addWidget(button);
	connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
		if (action)
			action();
	});
	return button;
}

void RegionEditor::addComboRow(QVBoxLayout *layout, const QString &label, QComboBox *combo)
{
	auto *row = new QHBoxLayout();
	row->setSpacing(8);
	auto *text = new QLabel(label);
	text->setFixedWidth(88);
	text->setBuddy(combo);
	combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
	// The combo is sized by these 12 characters and not by its longest item, so a long name does
	// not widen the page.
	combo->setMinimumContentsLength(12);
	combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
	combo->setAccessibleName(label);
	row->addWidget(text);
	row->addWidget(combo, 1);
	layout->addLayout(row);
	watchWhileEditing(combo);
	ignoreWheel(combo);
}

// Slider and spin box show one value, with the slider counting thousandths: 0.25 is position 250.
// Each sets the other with its signals blocked, so one step by the user does not apply twice.
// Returns the row's label.
QLabel *RegionEditor::addSliderRow(QVBoxLayout *layout, const QString &label, double min, double max,
				   QDoubleSpinBox **spinOut, QSlider **sliderOut, std::function<void(double)> changed)
{
	auto *row = new QHBoxLayout();
	row->setSpacing(8);
	auto *text = new QLabel(label);
	text->setFixedWidth(88);
	auto *slider = new CancelSafeSlider(Qt::Horizontal);
	slider->setRange(int(min * 1000), int(max * 1000));
	auto *spin = new QDoubleSpinBox();
	spin->setRange(min, max);
	spin->setDecimals(3);
	spin->setSingleStep(0.001);
	// Typing 0.125 reports one value on Enter or loss of focus, not one for each digit.
	spin->setKeyboardTracking(false);
	spin->setFixedWidth(96);
	spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	text->setBuddy(spin);
	slider->setAccessibleName(label);
	spin->setAccessibleName(label);
	row->addWidget(text);
	row->addWidget(slider, 1);
	row->addWidget(spin);
	layout->addLayout(row);
	watchWhileEditing(spin);
	watchWhileEditing(slider);
	ignoreWheel(slider);
	ignoreWheel(spin);

	sliderCalls.push_back(std::make_unique<DeferredCall>(kFrameIntervalMs));
	// The raw pointer stays valid while sliderCalls grows, because the vector moves the
	// unique_ptrs and not the objects they own.
	DeferredCall *call = sliderCalls.back().get();
	auto apply = std::make_shared<std::function<void(double)>>(std::move(changed));
	connect(slider, &QSlider::valueChanged, this, [this, slider, spin, call, apply](int v) {
		const double value = v / 1000.0;
		{
			const QSignalBlocker block(spin);
			spin->setValue(value);
		}
		// Keys and other steps without a drag apply at once; a waiting call is cancelled so that
		// its older value cannot arrive afterwards.
		if (!slider->isSliderDown()) {
			call->cancel();
			if (*apply)
				(*apply)(value);
			return;
		}
		// A drag: one change per interval, the last value applied on release.
		call->schedule([this, slider, apply, value] {
			// Read when the call runs, not when it was scheduled. Intervals during the drag go the
			// live way, but Qt clears the down state before sliderReleased, so the value flushed
			// on release is an ordinary change.
			const LiveScope live(liveEdits, slider->isSliderDown());
			if (*apply)
				(*apply)(value);
		});
	});
	connect(slider, &QSlider::sliderReleased, this, [call] { call->flush(); });
	connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [slider, call, apply](double d) {
		{
			const QSignalBlocker block(slider);
			// Rounded, because a product can land just below the whole number: 1.001 * 1000 gives
			// slightly less than 1001, which a plain cast would turn into 1000.
			slider->setValue(int(std::lround(d * 1000)));
		}
		call->cancel();
		if (*apply)
			(*apply)(d);
	});
	if (spinOut)
		*spinOut = spin;
	if (sliderOut)
		*sliderOut = slider;
	return text;
}

void RegionEditor::watchWhileEditing(QWidget *widget)
{
	// Held as a QPointer, so a widget deleted with its page turns null and editingNow() skips it.
	if (widget)
		editingWatch.emplace_back(widget);
}

void RegionEditor::ignoreWheel(QWidget *widget)
{
	if (widget)
		widget->installEventFilter(this);
}

// What counts as editing depends on the control: focus in a spin box or its inner line edit, a
// slider held down, or a combo's open list. Focus alone on a slider or combo does not count.
bool RegionEditor::editingNow() const
{
	QWidget *focus = QApplication::focusWidget();
	for (const QPointer<QWidget> &widget : editingWatch) {
		if (!widget)
			continue;
		if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget.data())) {
			if (spin->hasFocus() || (focus && spin->isAncestorOf(focus)))
				return true;
		} else if (auto *slider = qobject_cast<QAbstractSlider *>(widget.data())) {
			if (slider->isSliderDown())
				return true;
		} else if (auto *combo = qobject_cast<QComboBox *>(widget.data())) {
			if (combo->view() && combo->view()->isVisible())
				return true;
		}
	}
	return false;
}
