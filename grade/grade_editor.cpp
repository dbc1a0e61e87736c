/*
 * Edits colour-grade settings stored on OBS sources, either in a window of its own or as pages
 * that a host panel places. An edit opens with beginEdit, reaches the source through apply and
 * closes in showAppliedStatus, which turns it into one undo step, or in stopInteraction, which
 * reverts it. One JSON snapshot and one history are held per target, while params, gain and
 * saturation hold the working values of the current target. A timer compares the snapshots with
 * the source, and a difference that the editor did not write resets that history and reloads the
 * controls. In filter mode the three targets share one filter's settings, and in scene-linked mode
 * each target is bound to a filter of its own. Once closed is set, nothing more is written or
 * saved.
 */
#include "grade/grade_editor.h"

#include "core/grade/grade08_settings.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_bg08_controls.h"
#include "core/scene_background/scene_bg08_model.h"
#include "core/scene_background/scene_bg08_worker.h"
#include "editors/mask_services.h"
#include "grade/grade_editor_registry.h"
#include "grade_tools/grade_tools.h"
#include "workspace/dialog_closing.h"
#include "workspace/native_preview.h"
#include "workspace/spin_box_text.h"
#include "workspace/ui_theme.h"

#include <obs-frontend-api.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using r417::DataRef;
using r417::SourceRef;

namespace {

constexpr const char *kStatusMaterialChanged = "调色素材已改变，旧操作已停止。";
constexpr const char *kStatusBackgroundSwitched = "背景素材已切换，请在新素材上继续编辑。";
constexpr const char *kStatusSynced = "已同步当前源参数。";
constexpr const char *kStatusApplied = "已应用到实时画面，参数自动保存。Ctrl+Z 撤销，Ctrl+Y 重做。";
constexpr const char *kStatusReadBackFailed = "参数已提交，但读取确认失败，请重新打开调色。";
constexpr const char *kStatusSourceRemoved = "来源已删除，请选择其他 Orvane摄像头。";

// Indexed by module number, so the order has to match the order in which buildPages adds its
// pages.
const char *const kModuleTitles[kGradeModuleCount] = {"基础", "HSL", "曲线", "蜘蛛网", "蒙版"};
// Indexed by target number, the same 0 to 2 used for the button ids, targetJson, histories and
// targetBindings.
const char *const kTargetTitles[3] = {"前景", "背景", "整体"};

// The selectors match the editor's object name and the dynamic properties set in buildTargetRow
// and build. Renaming one of those drops the style without an error.
const char *kStyleRules = "\n"
			  " #gradeEditorQt08 QPushButton[gradeTopTarget=\"true\"] {color:#e6e8eb;font-weight:500;}\n"
			  " #gradeEditorQt08 QPushButton[gradeTopTarget=\"true\"]:checked "
			  "{color:#f0f1f3;font-weight:500;}\n"
			  " #gradeEditorQt08 QLabel[gradeTopLive=\"true\"] {color:#c8cbd0;font-weight:500;}\n"
			  " #gradeEditorQt08 QTabBar#gradeTopTabs::tab {color:#c8cbd0;font-weight:500;}\n"
			  " #gradeEditorQt08 QTabBar#gradeTopTabs::tab:selected {color:#e6e8eb;font-weight:500;}\n";

// Null counts as dead. The pointer is only looked at and no reference is taken, so the caller must
// hold one.
bool alive(obs_source_t *source)
{
	return source && !obs_source_removed(source);
}

// Host thread: the scene's "item_select" reaches the editor on its own thread.
void grade_editor_item_select(void *data, calldata_t *)
{
	auto *editor = static_cast<GradeEditor *>(data);
	// The editor is also the context object, so Qt drops a call that is still queued when the
	// editor is destroyed.
	QMetaObject::invokeMethod(
		editor, [editor] { editor->onItemSelected(); }, Qt::QueuedConnection);
}

} // namespace

// Stands in for a module whose factory returned null, so the pages keep the same numbering as the
// tabs.
QWidget *makeGradePlaceholderPage(const QString &title)
{
	auto *page = new QWidget;
	page->setObjectName(QStringLiteral("page08"));
	auto *layout = new QVBoxLayout(page);
	auto *label = new QLabel(QStringLiteral("%1模块尚未接入；当前调色参数保持不变。").arg(title), page);
	label->setWordWrap(true);
	label->setProperty("muted", true);
	layout->addWidget(label);
	layout->addStretch(1);
	return page;
}

// A non-null parent selects embedded mode for the editor's whole life. Header, pages and footer
// then become children of that parent instead of this widget, and the showing counts of the
// sources are left alone.
GradeEditor::GradeEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
	: QWidget(parent, parent ? Qt::WindowFlags() : Qt::Window),
	  embedded(parent != nullptr),
	  parentPage(parent)
{
	if (!embedded)
		scene_bg08_worker_enable();
	setObjectName(QStringLiteral("gradeEditorQt08"));
	setWindowTitle(QStringLiteral("Orvane摄像头 · 调色"));
	setAttribute(Qt::WA_DeleteOnClose);

	// Weak references let OBS destroy the filter or camera while the editor is open. Each use has
	// to turn them into a strong one and cope with null.
	filterRef = filter ? obs_source_get_weak_source(filter) : nullptr;
	if (camera) {
		cameraRef = obs_source_get_weak_source(camera);
		// Balanced by swapCamera and the destructor, which lower the count under the same embedded
		// test.
		if (!embedded)
			obs_source_inc_showing(camera);
	}

	DataRef settings(source_settings_exchange(filter, nullptr, true));
	if (settings) {
		// The activation that follows a build in the same turn reads nothing new.
		builtRead.reset(settings.get());
		// builtRead and settings both hold this object, so it needs a second reference.
		obs_data_addref(settings.get());
		QTimer::singleShot(0, this, [this] { builtRead.reset(); });
	}
	backgroundKind = int(obs_data_get_int(settings.get(), "background08_kind"));
	const char *file = obs_data_get_string(settings.get(), "background08_file");
	backgroundFile = QByteArray(file ? file : "");
	sceneLinked = obs_data_get_bool(settings.get(), "composition08_scene_linked");
	// Each history starts from the state found on opening, which is therefore the oldest step undo
	// can reach.
	for (int t = 0; t < 3; ++t) {
		targetJson[t] = targetSnapshotJson(settings.get(), t);
		histories[t].reset(targetJson[t]);
	}

	if (embedded)
		buildWorkspace();
	else
		build();
	// The widgets have to exist by now, because loadParams fills the mask panel and refreshes the
	// controls.
	loadParams(targetJson[0]);
	// These remember what the source itself holds. adoptForeground compares against them to notice
	// a gain or saturation set by someone else.
	appliedGain = gain;
	appliedSaturation = saturation;
	// If the camera turns out to sit in a group, this moves the editor to scene-linked mode and
	// reloads the values just loaded from the filter.
	refreshTargets(true);

	QWidget *themed = embedded ? parentPage : this;
	UiTheme14::applyBase(themed);
	setStyleSheet(styleSheet() + QString::fromUtf8(kStyleRules));
	UiTheme14::stylePopups(this);

	if (!embedded) {
		QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
		const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1490, 1020);
		// The window leaves a margin on small screens and stops growing on large ones. An
		// available area of 1366 by 728 gives 1326 by 668, while 1920 by 1040 gives 1450 by 960.
		resize(std::min(available.width() - 40, 1450), std::min(available.height() - 60, 960));
		setMinimumSize(940, 620);
	}

	clock.start();
	syncTimer.setInterval(500);
	QObject::connect(&syncTimer, &QTimer::timeout, this, [this] { pollSource(); });
	// Each start begins the 400 ms again, so a run of quick edits ends in one save after the last
	// of them.
	saveTimer.setSingleShot(true);
	saveTimer.setInterval(400);
	QObject::connect(&saveTimer, &QTimer::timeout, this, [this] { saveNowIfDirty(); });
	// An embedded editor is built hidden, and setActive starts these timers when its section is
	// shown.
	if (!embedded) {
		syncTimer.start();
		previewTimer.start();
	}

	installShortcuts();
	if (embedded)
		hide();
}

GradeEditor::~GradeEditor()
{
	if (embedded) {
		// Has to come before the pages are deleted: it reverts an open edit and resets tools and
		// sliders that live on those pages.
		stopInteraction();
		saveNowIfDirty();
		for (const QPointer<QFileDialog> &dialog : fileDialogs)
			closeDialogInnermostFirst(dialog.data());
		delete nativePreview;
		nativePreview = nullptr;
		// The pages, header and footer belong to parentPage, so deleting this widget would not
		// remove them.
		for (auto it = content.pages.rbegin(); it != content.pages.rend(); ++it)
			delete *it;
		delete content.header;
		delete content.footer;
		content = {};
	}
	// The signal has to be disconnected while the reference is still held, or the handler could
	// already be gone, and a later selection would call into a deleted editor.
	for (obs_source_t *&hooked : hookedSources) {
		if (!hooked)
			continue;
		signal_handler_disconnect(obs_source_get_signal_handler(hooked), "item_select",
					  grade_editor_item_select, this);
		obs_source_release(hooked);
		hooked = nullptr;
	}
	gradeEditors::forgetWindow(this);
	if (cameraRef) {
		if (!embedded) {
			SourceRef cam(obs_weak_source_get_source(cameraRef));
			if (cam)
				obs_source_dec_showing(cam.get());
		}
		obs_weak_source_release(cameraRef);
		cameraRef = nullptr;
	}
	if (showingOwner) {
		// The showing count was raised only in window mode, while the reference was taken in both
		// modes, hence the separate test.
		if (!embedded)
			obs_source_dec_showing(showingOwner);
		obs_source_release(showingOwner);
		showingOwner = nullptr;
	}
	obs_weak_source_release(filterRef);
	filterRef = nullptr;
	deferredApply.cancel();
}

// Returns a new strong reference or null, and the caller has to release it.
obs_source_t *GradeEditor::camera() const
{
	return cameraRef ? obs_weak_source_get_source(cameraRef) : nullptr;
}

// Works in window mode only and does nothing for a dead source or the current camera. The showing
// count moves with the reference, and filterRef stays as it is.
void GradeEditor::swapCamera(obs_source_t *next)
{
	if (!alive(next) || embedded)
		return;
	if (cameraRef && obs_weak_source_references_source(cameraRef, next))
		return;
	if (cameraRef) {
		SourceRef old(obs_weak_source_get_source(cameraRef));
		if (old)
			obs_source_dec_showing(old.get());
		obs_weak_source_release(cameraRef);
	}
	cameraRef = obs_source_get_weak_source(next);
	obs_source_inc_showing(next);
}

// ---- Surfaces ------------------------------------------------------------------

QWidget *GradeEditor::buildTargetRow(QWidget *parent)
{
	auto *row = new QWidget(parent);
	auto *layout = new QHBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	if (!embedded)
		layout->addWidget(makeLabel(QStringLiteral("调色"), "heading"));
	auto *group = new QButtonGroup(row);
	group->setExclusive(true);
	for (int t = 0; t < 3; ++t) {
		auto *button = new QPushButton(QString::fromUtf8(kTargetTitles[t]), row);
		button->setCheckable(true);
		button->setProperty("gradeTopTarget", true);
		if (!embedded)
			button->setMinimumWidth(65);
		group->addButton(button, t);
		layout->addWidget(button);
		targetButtons[t] = button;
		// clicked comes from the user only, not from setChecked, so code that updates the checked
		// button cannot start another switch.
		QObject::connect(button, &QPushButton::clicked, this, [this, t] { switchTarget(t); });
	}
	layout->addStretch(1);
	if (!embedded) {
		QLabel *live = makeLabel(QStringLiteral("实时预览"), "muted");
		live->setProperty("gradeTopLive", true);
		live->setMinimumWidth(60);
		layout->addWidget(live);
	}
	return row;
}

void GradeEditor::build()
{
	auto *root = new QVBoxLayout(this);
	root->setContentsMargins(14, 14, 14, 10);
	root->setSpacing(10);
	auto *splitter = new QSplitter(Qt::Horizontal, this);
	splitter->setChildrenCollapsible(false);
	root->addWidget(splitter, 1);

	auto *left = new QWidget(splitter);
	auto *leftLayout = new QVBoxLayout(left);
	leftLayout->setContentsMargins(0, 0, 0, 0);
	leftLayout->addWidget(buildTargetRow(left));
	materialLabel = makeLabel(QString(), "muted");
	materialLabel->setObjectName(QStringLiteral("gradeMaterialName08"));
	materialLabel->setWordWrap(true);
	materialLabel->hide();
	leftLayout->addWidget(materialLabel);
	preview = create_mask_preview(left);
	// The preview factory may return null, so each use of preview in this code tests it first.
	if (preview)
		leftLayout->addWidget(preview, 1);

	auto *zoomRow = new QHBoxLayout;
	zoomButtons[0] = makeButton(QStringLiteral("适应"), zoomRow, {});
	zoomButtons[1] = makeButton(QStringLiteral("−"), zoomRow, {});
	zoomLabel = makeLabel(QStringLiteral("适应"));
	zoomLabel->setMinimumWidth(44);
	zoomLabel->setAlignment(Qt::AlignCenter);
	zoomRow->addWidget(zoomLabel);
	zoomButtons[2] = makeButton(QStringLiteral("＋"), zoomRow, {});
	zoomButtons[3] = makeButton(QString(), zoomRow, {});
	zoomButtons[3]->setIcon(UiTheme14::icon(13, 18));
	zoomButtons[3]->setIconSize(QSize(18, 18));
	zoomButtons[3]->setToolTip(QStringLiteral("展开预览"));
	zoomRow->addStretch(1);
	leftLayout->addLayout(zoomRow);

	toolPanel = new QWidget(splitter);
	auto *toolLayout = new QVBoxLayout(toolPanel);
	toolLayout->setContentsMargins(0, 0, 0, 0);
	toolLayout->setSpacing(10);
	moduleTabs = new QTabBar(toolPanel);
	moduleTabs->setObjectName(QStringLiteral("gradeTopTabs"));
	moduleTabs->setExpanding(true);
	moduleTabs->setUsesScrollButtons(false);
	for (const char *title : kModuleTitles)
		moduleTabs->addTab(QString::fromUtf8(title));
	toolLayout->addWidget(moduleTabs);
	pageStack = new QStackedWidget(toolPanel);
	toolLayout->addWidget(pageStack, 1);
	buildPages();
	// cancelInteraction runs before the new page appears, so an interaction does not carry over to
	// another module. Only curves and warper ask for samples, and the negative time discards the
	// moment of the last one.
	QObject::connect(moduleTabs, &QTabBar::currentChanged, this, [this](int index) {
		cancelInteraction();
		pageStack->setCurrentIndex(index);
		if (preview && !frame.isNull())
			mask_preview_set_frame(preview, frame, viewRect, index == kGradeModuleMask);
		wantSamples = index == kGradeModuleCurves || index == kGradeModuleWarper;
		lastSampleMs = -1000;
	});
	auto *presetRow = new QHBoxLayout;
	makeButton(QStringLiteral("重置当前对象"), presetRow, [this] {
		resetCurrentObject();
	})->setObjectName(QStringLiteral("gradeResetObject"));
	presetRow->addWidget(makeLabel(QStringLiteral("全部调色参数")));
	presetRow->addStretch(1);
	addFullPresetButtons(presetRow);
	toolLayout->addLayout(presetRow);

	splitter->addWidget(left);
	splitter->addWidget(toolPanel);
	splitter->setSizes({560, 860});

	statusLabel = makeLabel(QStringLiteral("拖动实时预览，松手自动保存。Ctrl+Z 撤销，Ctrl+Y 重做。"), "muted");
	statusLabel->setParent(this);
	root->addWidget(statusLabel);
	wirePreviewControls();
}

// Builds the embedded form. The tab bar, page stack and preview exist but stay hidden: the tab bar
// still stores the current module and signals its changes, while the host shows the widgets
// collected in content.
void GradeEditor::buildWorkspace()
{
	auto *header = new QWidget(parentPage);
	auto *headerLayout = new QVBoxLayout(header);
	headerLayout->setContentsMargins(12, 8, 12, 8);
	headerLayout->addWidget(buildTargetRow(header));
	materialLabel = makeLabel(QString(), "muted");
	materialLabel->setParent(header);
	materialLabel->setWordWrap(true);
	headerLayout->addWidget(materialLabel);
	content.header = header;

	pageStack = new QStackedWidget(this);
	pageStack->hide();
	moduleTabs = new QTabBar(this);
	moduleTabs->hide();
	for (int i = 0; i < kGradeModuleCount; ++i)
		moduleTabs->addTab(QString::number(i));
	preview = create_mask_preview(this);
	if (preview)
		preview->hide();
	nativePreview = new NativePreview08(this);
	nativePreview->ended = [this] {
		stopInteraction();
	};
	nativePreview->message = [this](const QString &text) {
		setStatus(text);
	};
	buildPages();
	// The handler's result tells the panel whether the pick state it asked for was reached.
	// Switching on succeeds only if the native preview attaches; switching off just stops the
	// interaction and reports true.
	if (maskPanel)
		mask_panel_set_pick_handler(maskPanel, [this](bool on) {
			stopInteraction();
			if (!on)
				return true;
			nativeMaskPick = attachNativePreview();
			return nativeMaskPick;
		});
	QObject::connect(moduleTabs, &QTabBar::currentChanged, this, [this](int index) {
		cancelInteraction();
		wantSamples = index == kGradeModuleCurves || index == kGradeModuleWarper;
		lastSampleMs = -1000;
	});

	auto *footer = new QWidget(parentPage);
	auto *footerLayout = new QVBoxLayout(footer);
	footerLayout->setContentsMargins(12, 6, 12, 8);
	footerLayout->addWidget(makeLabel(QStringLiteral("全部调色参数"), "muted"));
	auto *presetRow = new QHBoxLayout;
	makeButton(QStringLiteral("重置当前对象"), presetRow, [this] {
		resetCurrentObject();
	})->setObjectName(QStringLiteral("gradeResetObject"));
	presetRow->addStretch(1);
	addFullPresetButtons(presetRow);
	footerLayout->addLayout(presetRow);
	statusLabel = makeLabel(QStringLiteral("画面使用 OBS 主预览；修改实时生效并自动保存。"), "muted");
	statusLabel->setWordWrap(true);
	footerLayout->addWidget(statusLabel);
	content.footer = footer;
	// The host may keep these callbacks longer than the editor lives. The guarded pointer turns
	// null on destruction, which makes the first two do nothing and the delete in release
	// harmless.
	const QPointer<GradeEditor> self(this);
	content.activate = [self](bool on, int section) {
		if (self)
			self->setActive(on, section);
	};
	content.cancel = [self] {
		if (self)
			self->cancelInteraction();
	};
	content.release = [self] {
		delete self.data();
	};
	wirePreviewControls();
}

// The module pages in GradeModule08 order: basic, HSL, curves, warper, mask.
void GradeEditor::buildPages()
{
	buildBasic();
	buildHsl();
	const GradeToolCallbacks08 callbacks = toolCallbacks();
	// Both tools receive the address of params and work on that struct directly, so it has to stay
	// a member at a fixed address, and assigning to it changes what the tools see.
	curvesTool = createCurvesTool08(&params, callbacks, nullptr);
	addPage(curvesTool ? curvesTool
			   : makeGradePlaceholderPage(QString::fromUtf8(kModuleTitles[kGradeModuleCurves])));
	warperTool = createWarperTool08(&params, callbacks, nullptr);
	addPage(warperTool ? warperTool
			   : makeGradePlaceholderPage(QString::fromUtf8(kModuleTitles[kGradeModuleWarper])));
	// A mask change is applied at once, whereas the curve and warper tools go through
	// previewInteractive, which defers the write.
	maskPanel = create_mask_panel(
		preview, [this] { beginEdit(); }, [this] { apply(true); }, [this] { showAppliedStatus(); }, nullptr);
	addPage(maskPanel ? maskPanel : makeGradePlaceholderPage(QString::fromUtf8(kModuleTitles[kGradeModuleMask])));
}

// One bracket of a tool (beginEdit … endEdit) is one edit of the current object.
GradeToolCallbacks08 GradeEditor::toolCallbacks()
{
	GradeToolCallbacks08 callbacks;
	callbacks.beginEdit = [this] {
		beginEdit();
	};
	callbacks.changed = [this] {
		previewInteractive();
	};
	// Despite its name, showAppliedStatus is what closes the edit and records the undo step.
	callbacks.endEdit = [this] {
		showAppliedStatus();
	};
	callbacks.pick = [this](int module) {
		setPicking(module);
	};
	callbacks.status = [this](const QString &text) {
		setStatus(text);
	};
	callbacks.moduleAction = [this](int module, int action) {
		openModulePresetDialog(module, action);
	};
	return callbacks;
}

void GradeEditor::resetCurrentObject()
{
	// beginEdit can refuse, for example when the target has no material, and then nothing may be
	// reset. If an edit is already open, the reset becomes part of it.
	beginEdit();
	if (!editing)
		return;
	grade08_params_reset(&params);
	if (maskPanel) {
		DataRef empty(obs_data_create());
		mask_panel_load(maskPanel, empty.get());
	}
	if (target == kGradeForeground) {
		gain = saturation = 1.0;
		// Bit 1 stands for gain and bit 2 for saturation, so 3 marks both as changed here. Without
		// it keepSourceGain would put the source's old values back and the reset would miss them.
		changedBits = 3;
	}
	apply(true);
	showAppliedStatus();
	refreshControls();
}

// In embedded mode the position in content.pages is the module number, so pages have to arrive in
// module order. In window mode the same holds for the stack.
void GradeEditor::addPage(QWidget *page)
{
	if (!page)
		return;
	if (embedded) {
		page->setParent(parentPage);
		content.pages.push_back(page);
		return;
	}
	auto *scroll = new QScrollArea;
	scroll->setWidgetResizable(true);
	scroll->setFrameShape(QFrame::NoFrame);
	scroll->setWidget(page);
	pageStack->addWidget(scroll);
}

void GradeEditor::setPagesEnabled(bool on)
{
	if (pageStack)
		pageStack->setEnabled(on);
	// Embedded pages are not inside pageStack, so disabling the stack does not reach them.
	if (embedded)
		for (QWidget *page : content.pages)
			page->setEnabled(on);
}

QLabel *GradeEditor::makeLabel(const QString &text, const char *property)
{
	auto *label = new QLabel(text);
	if (property)
		label->setProperty(property, true);
	return label;
}

void GradeEditor::addFullPresetButtons(QBoxLayout *row)
{
	makeButton(QStringLiteral("保存预设"), row, [this] {
		openFullPresetDialog(true);
	})->setObjectName(QStringLiteral("gradeSaveFullPreset"));
	makeButton(QStringLiteral("载入预设"), row, [this] {
		openFullPresetDialog(false);
	})->setObjectName(QStringLiteral("gradeLoadFullPreset"));
}

QPushButton *GradeEditor::makeButton(const QString &text, QBoxLayout *layout, const std::function<void()> &onClick)
{
	auto *button = new QPushButton(text, this);
	if (layout)
		layout->addWidget(button);
	// An empty onClick is allowed; the zoom buttons made in build pass one.
	QObject::connect(button, &QPushButton::clicked, this, [onClick] {
		if (onClick)
			onClick();
	});
	return button;
}

void GradeEditor::setStatus(const QString &text)
{
	if (statusLabel)
		statusLabel->setText(text);
}

int GradeEditor::currentModule() const
{
	return moduleTabs ? moduleTabs->currentIndex() : kGradeModuleBasic;
}

// Shows or hides one section of the embedded editor. Repeating the current state is a no-op, and a
// section number outside the module range keeps the present tab.
void GradeEditor::setActive(bool on, int section)
{
	if (!embedded || closed)
		return;
	if (on == active && currentModule() == section)
		return;
	cancelInteraction();
	active = on;
	if (moduleTabs && section >= 0 && section < kGradeModuleCount)
		moduleTabs->setCurrentIndex(section);
	if (on) {
		// While this flag is set, readSettings may use the settings kept by the constructor, which
		// spares a second read when activation directly follows the build.
		activating = true;
		syncFromSource(true);
		activating = false;
		previewTimer.start();
		syncTimer.start();
	} else {
		previewTimer.stop();
		syncTimer.stop();
		// Saves at once instead of waiting for the save timer, which later finds dirty cleared and
		// does nothing.
		saveNowIfDirty();
	}
}

void GradeEditor::installShortcuts()
{
	// Embedded pages are children of parentPage, so the shortcuts have to sit there to work while
	// a page has focus. The narrower context leaves undo and redo in the rest of the host window
	// alone.
	QWidget *owner = embedded ? parentPage : this;
	const Qt::ShortcutContext context = embedded ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut;
	auto bind = [this, owner, context](const QKeySequence &key, std::function<void()> action) {
		auto *shortcut = new QShortcut(key, owner);
		shortcut->setContext(context);
		QObject::connect(shortcut, &QShortcut::activated, this, [this, action] {
			if (!embedded || active)
				action();
		});
	};
	bind(QKeySequence::Undo, [this] { stepHistory(-1); });
	bind(QKeySequence::Redo, [this] { stepHistory(1); });
	bind(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [this] { stepHistory(1); });
	if (!embedded)
		bind(QKeySequence(Qt::Key_Escape), [this] { cancelInteraction(); });
}

void GradeEditor::saveNowIfDirty()
{
	// dirty means that a source holds changes OBS has not yet been asked to save. A closed editor
	// does not save.
	if (dirty && !closed) {
		dirty = false;
		obs_frontend_save();
	}
}

void GradeEditor::closeEvent(QCloseEvent *event)
{
	// Set first so that a selection signal still in the queue is ignored by onItemSelected.
	closing = true;
	// Losing focus makes a spin box finish its typed text. This comes before stopInteraction,
	// which reverts unfinished text and any open edit.
	if (QWidget *focused = focusWidget())
		focused->clearFocus();
	stopInteraction();
	saveNowIfDirty();
	previewTimer.stop();
	syncTimer.stop();
	event->accept();
}

// ---- Snapshots and working values --------------------------------------------

obs_data_t *GradeEditor::buildTargetValues() const
{
	// The caller owns the result. Gain and saturation are written for the foreground alone, as the
	// other targets do not carry them.
	obs_data_t *values = obs_data_create();
	grade08_params_write(values, &params);
	// Without the panel's document the stored mask stays as it is.
	if (DataRef mask(maskPanel ? mask_panel_save(maskPanel) : nullptr); mask)
		obs_data_set_obj(values, "grade08_mask", mask.get());
	if (target == kGradeForeground) {
		obs_data_set_double(values, "gain", gain);
		obs_data_set_double(values, "saturation", saturation);
	}
	return values;
}

// Replaces the working values and controls but writes nothing to the source. changedBits is
// cleared because the values now equal the snapshot, so a caller that wants to write the loaded
// gain and saturation has to set it to 3 afterwards.
void GradeEditor::loadParams(const QByteArray &snapshot)
{
	DataRef data(obs_data_create_from_json(snapshot.constData()));
	grade08_params_read(data.get(), &params);
	gain = readClampedDouble(data.get(), "gain", 1.0, 0.25, 2.0);
	saturation = readClampedDouble(data.get(), "saturation", 1.0, 0.0, 2.0);
	changedBits = 0;
	hslBand = 0;
	if (maskPanel) {
		DataRef mask(data ? obs_data_get_obj(data.get(), "grade08_mask") : nullptr);
		mask_panel_load(maskPanel, mask.get());
	}
	refreshControls();
}

// ---- Targets -------------------------------------------------------------------

bool GradeEditor::targetAvailable() const
{
	if (closed)
		return false;
	// In linked mode the bound filter decides. In filter mode only the background can be
	// unavailable, when its kind is 0.
	if (sceneLinked)
		return alive(targetBindings[target].filter.get());
	return !(target == kGradeBackground && backgroundKind == 0);
}

// Resolves the target afresh and compares identities. The bindings are renewed by polls and
// selection signals, so the scene can have changed since, and a write would then land on the
// previous object.
bool GradeEditor::targetBindingValid() const
{
	if (!sceneLinked)
		return true;
	SourceRef cam(grade_live_source(cameraRef));
	SourceRef filter(grade_live_source(filterRef));
	if (!cam || !filter)
		return false;
	const scene_bg08_grade_target now = scene_bg08_resolve_grade_target(cam.get(), filter.get(), target);
	return alive(now.filter.get()) && now.identity_key == targetBindings[target].identity_key;
}

// Writes the working values of the current target and updates its snapshot, but leaves the history
// and dirty to the callers. busy blocks it while a reset tears down an interaction. Undo and
// revert pass false for markEnabled, so they do not force the grade on.
bool GradeEditor::apply(bool markEnabled)
{
	if (gradeEditors::shuttingDown() || busy || !targetAvailable())
		return false;
	const uint32_t bits = target == kGradeForeground ? changedBits : 0;
	++applyCount;
	return sceneLinked ? applySceneLinked(markEnabled, bits) : applyFilterMode(markEnabled, bits);
}

namespace {

// Gain and saturation that the editor did not change keep the source's values.
void keepSourceGain(obs_data_t *values, obs_data_t *current, uint32_t bits)
{
	// Works on the settings as they are at the moment of writing. With bits at 1 the editor's gain
	// is kept and saturation is overwritten with the source's current value; with 0 both come from
	// the source.
	if (!(bits & 1))
		obs_data_set_double(values, "gain", readClampedDouble(current, "gain", 1.0, 0.25, 2.0));
	if (!(bits & 2))
		obs_data_set_double(values, "saturation", readClampedDouble(current, "saturation", 1.0, 0.0, 2.0));
}

} // namespace

bool GradeEditor::applySceneLinked(bool markEnabled, uint32_t bits)
{
	if (!targetBindingValid()) {
		refreshTargets(true);
		setStatus(QString::fromUtf8(kStatusMaterialChanged));
		return false;
	}
	DataRef values(buildTargetValues());
	if (markEnabled)
		obs_data_set_bool(values.get(), "grade08_enabled", true);
	const int t = target;
	obs_data_t *valuesRaw = values.get();
	const GradePatch patch = [valuesRaw, bits, t](obs_data_t *current) -> obs_data_t * {
		if (t == kGradeForeground)
			keepSourceGain(valuesRaw, current, bits);
		// The patch hands over a reference of its own, since values keeps and later releases the
		// first one.
		obs_data_addref(valuesRaw);
		return valuesRaw;
	};
	++pollSerial; // a poll's read queued before this write shows the old values
	const grade_patch_result r = grade_patch_submit(targetBindings[t].filter.get(), patch);
	DataRef readBack(r.readBack);
	if (r.status == kGradePatchReadFailed)
		return reportReadBackFailure();
	if (r.status != kGradePatchDone) {
		// A grade object that vanished in a race is a changed binding, not the end of the editor.
		if (r.status == kGradePatchRemoved && !closed) {
			// Cleared before refreshTargets, because resetTargetView would otherwise record the
			// failed edit as a history step.
			editing = false;
			pendingUndo.clear();
			refreshTargets(true);
			if (!closed)
				setStatus(QString::fromUtf8(kStatusMaterialChanged));
		}
		return false;
	}
	if (markEnabled)
		params.enabled = 1;
	// Each linked object has its own filter with the values at the top level, so all targets are
	// read in the foreground layout here. The snapshot comes from the read-back, so the next poll
	// finds it equal and does not mistake this write for an outside change.
	targetJson[t] = targetSnapshotJson(readBack.get(), kGradeForeground, t != kGradeForeground);
	if (t == kGradeForeground)
		adoptForeground(readBack.get());
	return true;
}

bool GradeEditor::applyFilterMode(bool markEnabled, uint32_t bits)
{
	SourceRef filter(grade_live_source(filterRef));
	if (!filter) {
		onSourceRemoved();
		return false;
	}
	DataRef values(buildTargetValues());
	if (markEnabled)
		obs_data_set_bool(values.get(), "grade08_enabled", true);
	grade08_params normalised;
	// The values are written and read again through the same parser, so params ends up as the
	// stored settings would load. They replace params only after the write has succeeded.
	grade08_params_read(values.get(), &normalised);

	const int t = target;
	const int kind = backgroundKind;
	const QByteArray file = backgroundFile;
	obs_data_t *valuesRaw = values.get();
	const GradePatch patch = [valuesRaw, bits, t, kind, file](obs_data_t *current) -> obs_data_t * {
		if (t == kGradeForeground) {
			keepSourceGain(valuesRaw, current, bits);
			obs_data_addref(valuesRaw);
			return valuesRaw;
		}
		if (t == kGradeBackground) {
			const char *nowFile = obs_data_get_string(current, "background08_file");
			// The editor's idea of the background may be up to one poll old. If kind or file no
			// longer match, null refuses the patch, so a grade meant for the old material does not
			// land on the new one.
			if (int(obs_data_get_int(current, "background08_kind")) != kind ||
			    QByteArray(nowFile ? nowFile : "") != file)
				return nullptr;
		}
		const char *key = gradeTargetKey(t);
		DataRef sub(obs_data_get_obj(current, key));
		// Background and overall values live in a sub-object of the shared filter. Laying the new
		// values over a copy keeps stored keys that buildTargetValues left out, such as the mask
		// when there is no mask panel.
		DataRef merged(source_settings_copy(sub.get(), true));
		obs_data_apply(merged.get(), valuesRaw);
		obs_data_t *out = obs_data_create();
		obs_data_set_obj(out, key, merged.get());
		return out;
	};
	++pollSerial; // a poll's read queued before this write shows the old values
	const grade_patch_result r = grade_patch_submit(filter.get(), patch);
	DataRef readBack(r.readBack);
	switch (r.status) {
	case kGradePatchRefused:
		// The edit belonged to the old material, so it is dropped without an undo step before the
		// new state is read.
		editing = false;
		pendingUndo.clear();
		syncFromSource(true);
		setStatus(QString::fromUtf8(kStatusBackgroundSwitched));
		return false;
	case kGradePatchRemoved:
		onSourceRemoved();
		return false;
	case kGradePatchReadFailed:
		return reportReadBackFailure();
	default:
		break;
	}
	params = normalised;
	if (markEnabled)
		params.enabled = 1;
	targetJson[t] = targetSnapshotJson(readBack.get(), t);
	if (t == kGradeForeground)
		adoptForeground(readBack.get());
	return true;
}

// Takes over what the source really holds after a foreground write. Suppose appliedGain is 1.0,
// another control set the source to 1.5, and the user then edits something else. The gain bit is
// unset, so keepSourceGain writes 1.5 and the read-back shows 1.5. That differs from 1.0, so every
// history entry gets 1.5, and undoing the edit leaves the outside gain in place.
void GradeEditor::adoptForeground(obs_data_t *readBack)
{
	const double g = readClampedDouble(readBack, "gain", 1.0, 0.25, 2.0);
	const double s = readClampedDouble(readBack, "saturation", 1.0, 0.0, 2.0);
	gain = g;
	saturation = s;
	if (!(changedBits & 1) && g != appliedGain)
		adoptExternalValue("gain", g);
	if (!(changedBits & 2) && s != appliedSaturation)
		adoptExternalValue("saturation", s);
	appliedGain = g;
	appliedSaturation = s;
	changedBits = 0;
}

void GradeEditor::syncFromSource(bool force)
{
	if (gradeEditors::shuttingDown() || closed)
		return;
	SourceRef filter(grade_live_source(filterRef));
	if (!filter) {
		onSourceRemoved();
		return;
	}
	// refreshTargets does the whole job in linked mode, so the comparison below is for filter mode
	// only. An unforced sync also leaves an open edit or a busy mask panel undisturbed.
	if (refreshTargets(force) || sceneLinked || closed)
		return;
	if (!force && (editing || (maskPanel && mask_panel_is_busy(maskPanel))))
		return;
	std::vector<obs_data_t *> read;
	// A poll may find no finished read yet; the next one tries again.
	if (!readSettings({filter.get()}, read) || read.size() != 1)
		return;
	DataRef settings(read.front());
	const int kind = int(obs_data_get_int(settings.get(), "background08_kind"));
	const char *fileText = obs_data_get_string(settings.get(), "background08_file");
	const QByteArray file(fileText ? fileText : "");
	const bool materialChanged = kind != backgroundKind || file != backgroundFile;
	backgroundKind = kind;
	backgroundFile = file;
	bool reload = false;
	for (int t = 0; t < 3; ++t) {
		const QByteArray json = targetSnapshotJson(settings.get(), t);
		// A new background material resets its history even if the grade values are identical,
		// because the old steps were made for another picture.
		if (json != targetJson[t] || (t == kGradeBackground && materialChanged)) {
			targetJson[t] = json;
			histories[t].reset(json);
			if (t == target)
				reload = true;
		}
	}
	if (reload) {
		editing = false;
		pendingUndo.clear();
		// Tools may report changes while they are being reset. With busy set, apply and beginEdit
		// ignore them, so the old values are not written over the ones just read.
		busy = true;
		stopInteraction();
		busy = false;
		loadParams(targetJson[target]);
		if (target == kGradeForeground) {
			appliedGain = gain;
			appliedSaturation = saturation;
		}
		setStatus(QString::fromUtf8(kStatusSynced));
	}
	setPagesEnabled(targetAvailable());
}

void GradeEditor::pollSource()
{
	// Makes readSettings use a result queued earlier instead of reading on the spot.
	polling = true;
	syncFromSource(false);
	polling = false;
}

// Fills out with one snapshot per wanted source, each an owned reference that passes to the
// caller. False means that no usable data is there at the moment.
bool GradeEditor::readSettings(const std::vector<obs_source_t *> &wanted, std::vector<obs_data_t *> &out)
{
	out.clear();
	if (!polling) {
		// Also makes a queued poll read outdated, since a direct read is newer. Moving builtRead
		// out means it can serve one call at most.
		++pollSerial;
		DataRef built = std::move(builtRead);
		if (built && activating && wanted.size() == 1 &&
		    obs_weak_source_references_source(filterRef, wanted.front())) {
			out.push_back(built.release());
			return true;
		}
		out = source_settings_snapshot_all(wanted);
		return true;
	}
	QueuedSettingsRead::Result landed;
	// A queued result counts only if nothing was written or read directly since it was requested,
	// and if it covers the same sources in the same order. For example, a read requested with
	// serial 5 is dropped once an edit raises the serial to 6; this poll then requests a new read,
	// which a later poll can show.
	bool taken = pollRead.take(&landed) && landed.tag == pollSerial && landed.sources.size() == wanted.size();
	for (size_t i = 0; i < wanted.size() && taken; ++i)
		taken = landed.sources[i].get() == wanted[i] && landed.snapshots[i];
	if (taken)
		for (DataRef &snapshot : landed.snapshots)
			out.push_back(snapshot.release());
	// The next poll's read is on its way at once, so each poll has one to show.
	if (!pollRead.pending()) {
		std::vector<SourceRef> sources;
		// The request takes strong references, so the sources stay valid until the read has run.
		for (obs_source_t *source : wanted)
			sources.emplace_back(obs_source_get_ref(source));
		pollRead.request(std::move(sources), pollSerial);
	}
	return taken;
}

// Rebinds the three targets to the objects now in the scene. True means that a binding or the
// selected target changed, or that the editor has ended; values that differ on an unchanged
// binding are reloaded but do not count. The refreshing flag stops a nested call.
bool GradeEditor::refreshTargets(bool force)
{
	if (refreshing || closed)
		return false;
	SourceRef cam(grade_live_source(cameraRef));
	SourceRef filter(grade_live_source(filterRef));
	if (!cam || !filter) {
		if (sceneLinked && linkedInitialised) {
			onSourceRemoved();
			return true;
		}
		return false;
	}
	// A model built without settings names the sources whose settings it reads,
	// and whether the camera sits in its group needs none.
	std::vector<obs_source_t *> wanted;
	const scene_bg08_model probe =
		scene_bg08_build_model(cam.get(), filter.get(), [&wanted](const std::vector<obs_source_t *> &sources) {
			wanted = sources;
			return std::vector<obs_data_t *>();
		});
	// A camera outside a group leaves the editor in filter mode, and syncFromSource goes on from
	// there.
	if (!sceneLinked && !probe.in_group)
		return false;
	std::vector<obs_data_t *> read;
	if (!readSettings(wanted, read))
		return false;
	// The snapshots already read are moved into the model, so this reader can deliver them just
	// once.
	const scene_bg08_model model = scene_bg08_build_model(
		cam.get(), filter.get(), [&read](const std::vector<obs_source_t *> &) { return std::move(read); });
	const bool wasLinked = linkedInitialised;
	sceneLinked = true;
	refreshing = true;

	bool anyChanged = false;
	bool reload = false;
	bool switched = false;
	const int role = model.selected_target;
	const std::string key = model.change_key + ":" + std::to_string(role);
	// The target follows a new selection in the scene, not the standing one. If the key stays
	// "K:1" and the user clicks target 2, later polls see the same key and leave target 2 alone.
	// The first pass only records the key.
	if (wasLinked && key != selectionKey && role >= 0 && role <= 2 && role != target) {
		// Has to run while target is still the old one, because it records an open edit in
		// histories[target].
		resetTargetView();
		target = role;
		switched = true;
		reload = true;
		anyChanged = true;
	}
	selectionKey = key;

	for (int t = 0; t < 3; ++t) {
		const scene_bg08_grade_target &rec = model.targets[size_t(t)];
		const bool changed = !wasLinked || rec.identity_key != targetBindings[t].identity_key;
		if (changed) {
			if (t == target && !switched)
				resetTargetView();
			// The history is stored under the identity of the object being left, so coming back to
			// it can bring its undo steps back.
			if (!targetBindings[t].identity_key.empty())
				savedStates[targetBindings[t].identity_key] = {histories[t].entries, histories[t].index,
									       targetJson[t]};
			targetBindings[t] = rec;
			if (t == target)
				reload = true;
			anyChanged = true;
		}
		if (!alive(targetBindings[t].filter.get())) {
			// A target that has lost its filter gets an empty snapshot once, when the binding
			// changes, and not on each later pass.
			if (changed) {
				DataRef empty(obs_data_create());
				targetJson[t] =
					targetSnapshotJson(empty.get(), kGradeForeground, t != kGradeForeground);
				histories[t].reset(targetJson[t]);
			}
			continue;
		}
		if (!changed && !force && t == target && (editing || (maskPanel && mask_panel_is_busy(maskPanel))))
			continue;
		const QByteArray json = targetSnapshotJson(model.target_settings[size_t(t)].get(), kGradeForeground,
							   t != kGradeForeground);
		if (!changed) {
			if (json != targetJson[t]) {
				targetJson[t] = json;
				// The same object now holds values the editor did not write, so the old steps no
				// longer lead up to them.
				histories[t].reset(json);
				if (t == target) {
					resetTargetView();
					reload = true;
				}
			}
			continue;
		}
		auto saved = savedStates.find(rec.identity_key);
		// Stored steps return only if the object still has the values it had when it was left.
		// Otherwise undo would start from a state that no longer exists, so the history starts
		// anew.
		if (saved != savedStates.end() && saved->second.snapshot == json && !saved->second.entries.isEmpty()) {
			histories[t].entries = saved->second.entries;
			histories[t].index = std::clamp(saved->second.index, 0, int(saved->second.entries.size()) - 1);
		} else {
			histories[t].reset(json);
		}
		targetJson[t] = json;
	}

	SourceRef scene(model.scene_uuid.empty() ? nullptr : compat::sourceByUuid(model.scene_uuid.c_str()));
	hookItemSelect(targetBindings[kGradeOverall].target_source.get(), scene.get());
	// hookItemSelect has taken its own reference by now.
	scene.reset();

	linkedInitialised = true;
	// Comes after the bindings and the target are final, since it looks up the current target's
	// source.
	updateShowingOwner();
	if (reload || !wasLinked) {
		loadParams(targetJson[target]);
		if (target == kGradeForeground) {
			appliedGain = gain;
			appliedSaturation = saturation;
		}
	}
	showMaterialLine();
	setPagesEnabled(targetAvailable());
	refreshing = false;
	return anyChanged;
}

void GradeEditor::showMaterialLine()
{
	if (materialLabel) {
		obs_source_t *owner = targetBindings[target].target_source.get();
		const char *name = owner ? obs_source_get_name(owner) : nullptr;
		if (name)
			materialLabel->setText(QStringLiteral("当前调色：") + QString::fromUtf8(name));
		else if (target == kGradeBackground)
			materialLabel->setText(QStringLiteral("请选择当前场景中的背景素材"));
		else
			materialLabel->setText(QStringLiteral("当前场景中已没有此调色对象"));
		materialLabel->show();
	}
	if (targetButtons[kGradeBackground]) {
		obs_source_t *owner = targetBindings[kGradeBackground].target_source.get();
		const char *name = owner ? obs_source_get_name(owner) : nullptr;
		targetButtons[kGradeBackground]->setToolTip(
			name ? QString::fromUtf8(name) : QStringLiteral("请在添加背景或 OBS 源列表中选择素材"));
	}
}

void GradeEditor::clearFrames()
{
	frame = QImage();
	sampleFrame = QImage();
	frameStamp = sampleStamp = 0;
}

// Unlike stopInteraction called on its own, this does not revert an open edit. editing is cleared
// first for that reason, and busy blocks stray writes during the teardown.
void GradeEditor::resetTargetView()
{
	if (editing) {
		// The open edit stays applied and becomes a history step.
		pushHistory(histories[target], targetJson[target]);
		dirty = true;
		saveTimer.start();
	}
	editing = false;
	pendingUndo.clear();
	// The former value is restored rather than set to false, as a caller may already have busy
	// set.
	const bool wasBusy = std::exchange(busy, true);
	stopInteraction();
	busy = wasBusy;
	clearFrames();
	lastSampleMs = -1000;
	if (preview)
		mask_preview_set_frame(preview, QImage(), QRectF(0, 0, 1, 1), false);
}

// Keeps a reference to the source of the current linked target, and in window mode raises its
// showing count too. Each raise is matched here or in the destructor. Frames of the former source
// are dropped so they are not shown for the new one.
void GradeEditor::updateShowingOwner()
{
	obs_source_t *owner = sceneLinked ? targetBindings[target].target_source.get() : nullptr;
	if (owner == showingOwner)
		return;
	if (showingOwner) {
		if (!embedded)
			obs_source_dec_showing(showingOwner);
		obs_source_release(showingOwner);
		showingOwner = nullptr;
	}
	if (alive(owner)) {
		showingOwner = obs_source_get_ref(owner);
		if (showingOwner && !embedded)
			obs_source_inc_showing(showingOwner);
	}
	clearFrames();
	lastPrewarmMs = lastSampleMs = -1000;
}

void GradeEditor::switchTarget(int next)
{
	if (next == target || next < 0 || next > 2)
		return;
	// Has to come before target changes, so that an open edit is reverted on the object it was
	// made on.
	stopInteraction();
	target = next;
	updateShowingOwner();
	clearFrames();
	if (preview)
		mask_preview_set_frame(preview, QImage(), QRectF(0, 0, 1, 1), false);
	// Shows the cached snapshot first; the forced sync below corrects it if the source has moved
	// on.
	loadParams(targetJson[next]);
	syncFromSource(true);
	lastSampleMs = -1000;
	if (!closed && targetAvailable())
		setStatus(QStringLiteral("已切换调色对象。"));
	else
		setStatus(QStringLiteral("请先在抠像设置中选择背景素材。 "));
}

void GradeEditor::hookItemSelect(obs_source_t *first, obs_source_t *second)
{
	obs_source_t *wanted[2] = {first, second};
	for (int i = 0; i < 2; ++i) {
		// A slot that already holds the wanted source is left alone, so repeated refreshes do not
		// reconnect. The stored strong reference keeps the signal handler valid until the
		// disconnect.
		if (wanted[i] == hookedSources[i])
			continue;
		if (hookedSources[i]) {
			signal_handler_disconnect(obs_source_get_signal_handler(hookedSources[i]), "item_select",
						  grade_editor_item_select, this);
			obs_source_release(hookedSources[i]);
			hookedSources[i] = nullptr;
		}
		if (wanted[i]) {
			hookedSources[i] = obs_source_get_ref(wanted[i]);
			if (hookedSources[i])
				signal_handler_connect(obs_source_get_signal_handler(hookedSources[i]), "item_select",
						       grade_editor_item_select, this);
		}
	}
}

void GradeEditor::onItemSelected()
{
	// The call was queued, so the editor may have started closing since the signal was sent.
	if (closing || closed || gradeEditors::shuttingDown())
		return;
	SourceRef cam(grade_live_source(cameraRef));
	if (cam) {
		const scene_bg08_scene_model model = scene_bg08_build_scene_model(cam.get());
		// Target 1 is the background. When the selected item is taken over as background, the
		// scene's stored state has changed and needs a save.
		if (model.in_group && model.selected_target == 1 &&
		    scene_bg08_select_background(cam.get(), model.current)) {
			dirty = true;
			saveTimer.start();
		}
	}
	refreshTargets(true);
}

void GradeEditor::onSourceRemoved()
{
	// Set before anything else, since it stops later syncs, saves and writes. The embedded form
	// stays visible and disabled with a message, while a window retires itself.
	closed = true;
	deferredApply.cancel();
	previewTimer.stop();
	syncTimer.stop();
	saveTimer.stop();
	if (embedded) {
		if (nativePreview)
			nativePreview->detach();
		setPagesEnabled(false);
		setStatus(QString::fromUtf8(kStatusSourceRemoved));
		return;
	}
	retire();
}

QFileDialog *GradeEditor::makeFileDialog()
{
	if (!embedded)
		return new QFileDialog(this);
	// The parent is the host's top-level window, which outlives the editor, so the dialog is also
	// listed for the destructor to close.
	auto *dialog = new QFileDialog(window());
	fileDialogs.append(dialog);
	return dialog;
}

void GradeEditor::retire()
{
	closed = true;
	hide();
	// deleteLater is used because this can be reached from inside the editor's own calls, such as
	// apply, which still have to return.
	endWhenDialogsClosed(this, [this] { deleteLater(); });
}

// Drops the edit without a history step and leaves the old snapshot in place, so a later sync that
// can read the source sees the difference and reloads. It returns false so that the apply
// functions can pass the result straight on.
bool GradeEditor::reportReadBackFailure()
{
	editing = false;
	pendingUndo.clear();
	deferredApply.cancel();
	setStatus(QString::fromUtf8(kStatusReadBackFailed));
	return false;
}

// ---- Edit protocol -------------------------------------------------------------

void GradeEditor::beginEdit()
{
	// A begin inside an open edit is ignored, so the undo point stays at the first one.
	if (busy || editing || !targetAvailable())
		return;
	deferredApply.cancel();
	// Holds back a due save while values are in flux. Both ways of closing the edit start the
	// timer again if unsaved changes remain.
	saveTimer.stop();
	pendingUndo = targetJson[target];
	editing = true;
}

void GradeEditor::previewInteractive()
{
	// Leaves the write pending: showAppliedStatus flushes it at the end of the edit, and
	// stopInteraction cancels it.
	deferredApply.schedule([this] { apply(true); });
}

void GradeEditor::showAppliedStatus()
{
	if (!editing) {
		deferredApply.cancel();
		return;
	}
	// The last change has to reach the source before the comparison below, or the undo step would
	// miss it. That write can fail and end the edit or the whole editor, so both are tested again.
	deferredApply.flush();
	if (closed || !editing) {
		if (dirty && !closed)
			saveTimer.start();
		return;
	}
	editing = false;
	if (currentModule() == kGradeModuleCurves || currentModule() == kGradeModuleWarper)
		lastSampleMs = -1000;
	// A slider dragged away and back to its start leaves the snapshot unchanged and adds no undo
	// step.
	if (pendingUndo != targetJson[target]) {
		pushHistory(histories[target], targetJson[target]);
		dirty = true;
		saveTimer.start();
		setStatus(QString::fromUtf8(kStatusApplied));
	} else if (dirty && !closed) {
		saveTimer.start();
	}
	pendingUndo.clear();
}

void GradeEditor::stopInteraction()
{
	// A pending write must not run after the revert, or it would bring the abandoned values back.
	deferredApply.cancel();
	if (nativePreview)
		nativePreview->detach();
	nativeMaskPick = false;
	pickerMode = 0;
	samplePending = false;
	revertSpinBoxText();
	for (ParamSlider *slider : sliders)
		if (slider)
			slider->endDrag();
	cancelToolInteraction08(curvesTool);
	cancelToolInteraction08(warperTool);
	if (maskPanel) {
		mask_panel_set_picking(maskPanel, false);
		mask_panel_reset_tool(maskPanel);
	}
	// A tool's revert reports a change; the revert below writes the state.
	deferredApply.cancel();
	syncPickButtons();
	if (editing) {
		const bool wasDirty = dirty;
		// pendingUndo and editing are cleared before anything is written, so a nested call cannot
		// revert a second time.
		const QByteArray before = std::exchange(pendingUndo, QByteArray());
		editing = false;
		loadParams(before);
		// loadParams has just cleared the bits. Without setting them, keepSourceGain would keep
		// the gain and saturation of the edit being cancelled.
		if (target == kGradeForeground)
			changedBits = 3;
		apply(false);
		pendingUndo.clear();
		// Earlier changes may still be unsaved, as beginEdit stopped their timer. The revert
		// itself adds nothing to save.
		if (wasDirty && !closed)
			saveTimer.start();
	}
	wantSamples = currentModule() == kGradeModuleCurves || currentModule() == kGradeModuleWarper;
}

void GradeEditor::stepHistory(int delta)
{
	// Reads the source directly first. If something else changed it, the history is reset before
	// the step, which then does not overwrite that change with an old state.
	syncFromSource(false);
	if (closed)
		return;
	if (!fullPresetHistory.empty()) {
		// A whole-scene load is undone first while every object still holds it.
		stopInteraction();
		if (stepFullPresetHistory(delta))
			return;
	}
	if (!targetAvailable())
		return;
	stopInteraction();
	TargetHistory &history = histories[target];
	// With three entries and the index at 2, undo gives 1, while redo gives 3 and is refused.
	const int i = history.index + delta;
	if (i < 0 || i >= history.entries.size())
		return;
	loadParams(history.entries[i]);
	if (target == kGradeForeground)
		changedBits = 3;
	// The index moves only after the write succeeded, so a failed step can be tried again from the
	// same place.
	if (!apply(false))
		return;
	history.index = i;
	dirty = true;
	saveTimer.start();
	setStatus(delta < 0 ? QStringLiteral("已撤销") : QStringLiteral("已重做"));
}

namespace {

void setNumber(QByteArray &snapshot, const char *key, double value)
{
	// A snapshot is JSON text, so one number is changed by parsing and writing the whole. Text
	// that cannot be parsed stays as it is.
	DataRef data(obs_data_create_from_json(snapshot.constData()));
	if (!data)
		return;
	obs_data_set_double(data.get(), key, value);
	snapshot = settingsJson(data.get());
}

} // namespace

void GradeEditor::adoptExternalValue(const char *key, double value)
{
	for (QByteArray &entry : histories[kGradeForeground].entries)
		if (!entry.isEmpty())
			setNumber(entry, key, value);
	// The revert point of an open edit needs the value too, because stopInteraction writes gain
	// and saturation from it.
	if (target == kGradeForeground && editing && !pendingUndo.isEmpty())
		setNumber(pendingUndo, key, value);
}

void GradeEditor::revertSpinBoxText()
{
	// Embedded spin boxes sit on pages under parentPage, not under this widget.
	spin_box_text_revert(embedded ? parentPage : this);
}
