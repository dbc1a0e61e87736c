/*
 * Builds and runs the settings panel of one matting filter, either as a dialog of its own or
 * embedded in a parent widget. The panel holds only weak references to filter and camera and takes
 * a strong one for the length of a call. Switch edits go out through patch(), and
 * syncMattingSwitch() brings the stored value back into the widget with signals blocked, so that a
 * read never becomes a write. Saving is delayed by a timer, and both closing and destruction drop
 * pending edits first and then flush the save.
 */
#include "workspace/settings_panel.h"

#include "core/filter/matting_filter.h"
#include "core/host/module_log.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor_services.h"
#include "workspace/deferred_call.h"
#include "workspace/dialog_closing.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/scroll_sections.h"
#include "workspace/ui_theme.h"

#include <obs-frontend-api.h>

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace {

QWidget *hostMainWindow()
{
	return static_cast<QWidget *>(obs_frontend_get_main_window());
}

QString sourceName(obs_source_t *source)
{
	const char *name = source ? obs_source_get_name(source) : nullptr;
	return QString::fromUtf8(name ? name : "");
}

QLabel *mutedLabel(const QString &text, QWidget *parent)
{
	auto *label = new QLabel(text, parent);
	label->setProperty("muted", true);
	return label;
}

} // namespace

// Without a parent the panel becomes a dialog window over the host's main window; with one it is
// an embedded child widget.
SettingsPanel::SettingsPanel(obs_source_t *filterSource, obs_source_t *cameraSource, QWidget *parent)
	: QDialog(parent ? parent : hostMainWindow(), parent ? Qt::Widget : Qt::Dialog)
{
	// These weak references are counted, so the destructor must release them; they don't keep the
	// sources alive.
	filter = obs_source_get_weak_source(filterSource);
	camera = cameraSource ? obs_source_get_weak_source(cameraSource) : nullptr;
	embedded = parent != nullptr;
	host = parent;

	saveTimer = new QTimer(this);
	// Calling start() on a running timer begins the interval again, so a burst of starts ends in
	// one save, 350 ms after the last.
	saveTimer->setSingleShot(true);
	saveTimer->setInterval(350);
	connect(saveTimer, &QTimer::timeout, this, [this] { flushSave(); });

	setObjectName(QStringLiteral("mattingSettings08"));
	setWindowTitle(QStringLiteral("抠像设置"));

	if (embedded) {
		// QDialog turns a parent-only widget into a dialog window; the page's
		// panel is a plain hidden child of the layout's owner.
		setWindowFlags(Qt::Widget);
		buildWorkspace(filterSource, cameraSource);
		hide();
		return;
	}
	buildDialog(filterSource);
}

void SettingsPanel::buildDialog(obs_source_t *filterSource)
{
	// close() destroys the dialog, so code that keeps a pointer to it across the event loop needs
	// a QPointer.
	setAttribute(Qt::WA_DeleteOnClose);
	setWindowFlag(Qt::WindowContextHelpButtonHint, false);
	setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
	// 1320 × 820 where the screen has room for it: on a smaller screen the
	// bottom bar with 完成 would lie below its edge.
	const QSize minimum(940, 620);
	QSize size(1320, 820);
	const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
	// The minimum is applied last and wins. An available area of 1366 × 768 leaves 1326 × 708 and
	// gives 1320 × 708; one of 800 × 600 leaves 760 × 540 and gives 940 × 620.
	if (screen)
		size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60)).expandedTo(minimum);
	resize(size);
	setMinimumSize(minimum);
	UiTheme14::applyBase(this);

	auto *mainLayout = new QVBoxLayout(this);
	mainLayout->setContentsMargins(0, 0, 0, 0);
	mainLayout->setSpacing(0);

	// Title bar.
	auto *topBar = new QWidget(this);
	topBar->setObjectName(QStringLiteral("topBar15"));
	topBar->setFixedHeight(50);
	auto *top = new QHBoxLayout(topBar);
	top->setContentsMargins(18, 8, 18, 8);
	top->setSpacing(14);
	auto *brand = new QLabel(QStringLiteral("Orvane摄像头"), topBar);
	brand->setProperty("section", true);
	top->addWidget(brand);
	top->addWidget(mutedLabel(QStringLiteral("抠像设置"), topBar));
	top->addStretch(1);
	const QString name = sourceName(filterSource);
	QLabel *nameLabel = mutedLabel(name, topBar);
	nameLabel->setWordWrap(false);
	nameLabel->setMaximumWidth(240);
	nameLabel->setToolTip(name);
	top->addWidget(nameLabel);
	auto *switchLabel = new QLabel(QStringLiteral("开启抠像"), topBar);
	auto *mattingSwitch = new UiTheme14::Switch14(topBar);
	mattingSwitch->setObjectName(QStringLiteral("matting13_enabled"));
	mattingSwitch->setAccessibleName(QStringLiteral("抠像开关"));
	mattingSwitch->setFixedSize(38, 22);
	switchLabel->setBuddy(mattingSwitch);
	top->addWidget(switchLabel);
	top->addWidget(mattingSwitch);
	auto *expand = new QPushButton(topBar);
	expand->setIcon(UiTheme14::icon(UiTheme14::kIconExpand, 16));
	expand->setAccessibleName(QStringLiteral("扩大预览工作区"));
	expand->setToolTip(QStringLiteral("扩大预览／恢复控制区"));
	// Push buttons in a QDialog are auto-default, so Enter could press this one when it has focus;
	// 完成 is meant to stay the default.
	expand->setAutoDefault(false);
	expand->setFixedSize(34, 32);
	expand->setProperty("tool15", true);
	top->addWidget(expand);
	mainLayout->addWidget(topBar);
	// The raw pointer captured here stays valid as long as the panel does, because the switch is a
	// descendant of it.
	rowSyncers.push_back([this, mattingSwitch](obs_data_t *s) { syncMattingSwitch(mattingSwitch, s, true); });
	connect(mattingSwitch, &QCheckBox::toggled, this,
		[this, mattingSwitch](bool on) { mattingSwitchToggled(mattingSwitch, on, true); });

	// Body: the section list beside the splitter.
	auto *body = new QHBoxLayout;
	body->setContentsMargins(0, 0, 0, 0);
	body->setSpacing(0);
	mainLayout->addLayout(body, 1);
	auto *side = new QWidget(this);
	side->setObjectName(QStringLiteral("side08"));
	side->setFixedWidth(136);
	auto *sideLayout = new QVBoxLayout(side);
	sideLayout->setContentsMargins(8, 20, 8, 14);
	sideLayout->setSpacing(10);
	sectionList = new QListWidget(side);
	sectionList->setIconSize(QSize(16, 16));
	// The order matters beyond the looks: the navigator pairs rows with sections by registration
	// order, the background handler below tests for row 3, and restoreScroll() falls back to row
	// 1. Moving an entry means changing all of these.
	const struct {
		const char *title;
		int icon;
	} items[] = {{"背景采集", UiTheme14::kIconCamera},
		     {"抠像细节", UiTheme14::kIconSliders},
		     {"安全区域", UiTheme14::kIconShield},
		     {"添加背景", UiTheme14::kIconPicture},
		     {"高级", UiTheme14::kIconGear}};
	for (const auto &item : items)
		new QListWidgetItem(UiTheme14::icon(item.icon, 16), QString::fromUtf8(item.title), sectionList);
	sideLayout->addWidget(sectionList);
	body->addWidget(side);
	auto *column = new QVBoxLayout;
	column->setContentsMargins(0, 0, 0, 0);
	column->setSpacing(0);
	body->addLayout(column, 1);

	splitter = new QSplitter(Qt::Horizontal, this);
	splitter->setChildrenCollapsible(false);
	column->addWidget(splitter, 1);
	scrollArea = new QScrollArea(splitter);
	scrollArea->setWidgetResizable(true);
	scrollArea->setFrameShape(QFrame::NoFrame);
	scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	scrollArea->setMinimumWidth(384);
	// Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
	page = new QWidget;
	page->setObjectName(QStringLiteral("page08"));
	pageLayout = new QVBoxLayout(page);
	pageLayout->setContentsMargins(18, 10, 18, 20);
	pageLayout->setSpacing(22);
	pageLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
	scrollArea->setWidget(page);
	splitter->addWidget(scrollArea);

	// The region editor beside the column, or its placeholder note.
	QWidget *capturePage = nullptr, *safetyPage = nullptr, *backgroundPage = nullptr;
	// The editor's pages come back through the three out pointers and are placed in their sections
	// further down, each after its own null check.
	editor = openRegionEditor(filterSource, splitter, &capturePage, &safetyPage, &backgroundPage);
	if (editor) {
		r417::SourceRef cameraSource(camera ? obs_weak_source_get_source(camera) : nullptr);
		regionEditorSetSource(editor, cameraSource.get());
		splitter->addWidget(editor);
	} else {
		auto *placeholder = new QWidget(splitter);
		auto *note = new QVBoxLayout(placeholder);
		QLabel *text = mutedLabel(QStringLiteral("安全区域暂不可用，请重新打开此来源设置。"), placeholder);
		note->addWidget(text);
		note->addStretch(1);
		splitter->addWidget(placeholder);
	}

	// Every change of section abandons the interaction in progress; made before
	// the navigator's own connection, so it runs first.
	connect(sectionList, &QListWidget::currentRowChanged, this, [this] { cancelInteraction(); });
	navigator = new ScrollSections08(sectionList, scrollArea, page, this);

	QVBoxLayout *capture =
		addSection(QStringLiteral("背景采集"), QStringLiteral("选择背景方式，在右侧视频中取色或采集。"));
	if (capturePage)
		capture->addWidget(capturePage);
	buildDetails();
	QVBoxLayout *safety = addSection(QStringLiteral("安全区域"), QString());
	if (safetyPage)
		safety->addWidget(safetyPage);
	QVBoxLayout *background = addSection(QStringLiteral("添加背景"),
					     QStringLiteral("添加图片、视频或纯色背景，实时查看最终合成效果。"));
	if (backgroundPage)
		background->addWidget(backgroundPage);
	buildAdvanced();
	pageLayout->addStretch(1);
	// watch() reaches only the widgets that exist when it is called, so it has to follow the
	// building of the sections.
	navigator->watch(page);

	splitter->setStretchFactor(0, 0);
	splitter->setStretchFactor(1, 1);
	splitter->setSizes({390, 760});

	// Footer.
	auto *footer = new QWidget(this);
	footer->setObjectName(QStringLiteral("footerBar15"));
	auto *footerLayout = new QHBoxLayout(footer);
	footerLayout->setContentsMargins(18, 6, 18, 6);
	QLabel *hint = mutedLabel(QStringLiteral("修改实时生效并自动保存"), footer);
	hint->setWordWrap(false);
	footerLayout->addWidget(hint);
	footerLayout->addStretch(1);
	auto *grade = new QPushButton(UiTheme14::icon(UiTheme14::kIconSliders, 16), QStringLiteral("打开调色"), footer);
	grade->setAutoDefault(false);
	footerLayout->addWidget(grade);
	auto *done = new QPushButton(QStringLiteral("完成"), footer);
	done->setMinimumWidth(72);
	done->setProperty("primary", true);
	done->setDefault(true);
	footerLayout->addWidget(done);
	mainLayout->addWidget(footer);

	// Tied to clicks and activation, not to the current row, so that scrolling past the section
	// applies nothing, while clicking the row again applies the group again.
	auto applyBackground = [this](QListWidgetItem *item) {
		if (editor && item && sectionList->row(item) == 3)
			regionEditorApplyBackgroundGroup(editor);
	};
	connect(sectionList, &QListWidget::itemClicked, this, applyBackground);
	connect(sectionList, &QListWidget::itemActivated, this, applyBackground);
	connect(grade, &QPushButton::clicked, this, [this] {
		withFilter([this](obs_source_t *source) {
			r417::SourceRef cameraSource(camera ? obs_weak_source_get_source(camera) : nullptr);
			// A removed source can still be referenced for a while, so it is treated as no camera.
			const bool live = cameraSource && !obs_source_removed(cameraSource.get());
			openGradeEditor(source, live ? cameraSource.get() : nullptr);
		});
	});
	connect(done, &QPushButton::clicked, this, [this] { close(); });

	auto *editorExpand = editor ? editor->findChild<QPushButton *>(QStringLiteral("expandPreview09")) : nullptr;
	// The title bar button only clicks the editor's own button, so both take one path to
	// toggleExpandedPreview(). Without that button there is nothing to forward to.
	if (editorExpand) {
		connect(editorExpand, &QPushButton::clicked, this, [this] { toggleExpandedPreview(); });
		connect(expand, &QPushButton::clicked, editorExpand, &QAbstractButton::click);
	} else {
		expand->setEnabled(false);
	}

	// Window state in the host's default settings store, per filter name.
	QSettings store;
	// The name is read once, when the dialog is built. Filters of the same name share their window
	// state, and a renamed filter starts with none.
	settingsGroup = QStringLiteral("orv08/settings/") + name;
	// With nothing stored the byte array is empty and restoreGeometry() changes nothing, so the
	// size computed above stays.
	restoreGeometry(store.value(settingsGroup + QStringLiteral("/geometry")).toByteArray());
	splitter->restoreState(store.value(settingsGroup + QStringLiteral("/splitter")).toByteArray());
	// False until this layout has been shown once for the name. The stored splitter state is then
	// overridden with the default widths a single time, and restoreScroll() ignores any stored
	// offset.
	const bool laidOutBefore = store.value(settingsGroup + QStringLiteral("/graphite15"), false).toBool();
	if (!laidOutBefore) {
		splitter->setSizes({390, 760});
		store.setValue(settingsGroup + QStringLiteral("/graphite15"), true);
	}
	// Deferred to the event loop because the scroll bar has no useful range until the layout has
	// run. It also lets a showSection() made right after construction come first.
	QTimer::singleShot(0, this, [this, laidOutBefore] { restoreScroll(!laidOutBefore); });

	syncRows();
	auto *readBack = new QTimer(this);
	readBack->setInterval(900);
	connect(readBack, &QTimer::timeout, this, [this] { syncRows(); });
	readBack->start();
	UiTheme14::stylePopups(this);

	if (auto *spin = findChild<QDoubleSpinBox *>()) {
		// A style sheet font is applied only on polishing, so without this the log could name the
		// wrong font. QFontInfo then reports the font really used, not the one asked for.
		spin->ensurePolished();
		const QFontInfo numeric(spin->font());
		r417_log_settings(LOG_INFO, "requested font=%s; numeric font=%s; pixel size=%d",
				  font().family().toUtf8().constData(), numeric.family().toUtf8().constData(),
				  numeric.pixelSize());
	}
}

SettingsPanel::~SettingsPanel()
{
	// Edits still pending are dropped before the save is flushed, in the same order as in
	// closeEvent().
	dropPendingEdits();
	flushSave();
	if (embedded) {
		// File dialogs go first, then the region editor is deactivated, and only then are its
		// widgets deleted. The QPointers read null for widgets already destroyed elsewhere, which
		// makes these deletes harmless.
		for (const QPointer<QDialog> &dialog : fileDialogs)
			closeDialogInnermostFirst(dialog);
		if (regionEditor.deactivate)
			regionEditor.deactivate();
		delete embeddedEditor.data();
		for (QPointer<QWidget> &widget : lentWidgets)
			delete widget.data();
	}
	{
		// Leaving the registry and releasing the references happen under one lock, so code that
		// looks the panel up while holding it can't meet a registered panel with released
		// references.
		std::lock_guard<std::recursive_mutex> guard(mattingSettingsLock());
		forgetMattingSettingsPanel(this);
		obs_weak_source_release(camera);
		obs_weak_source_release(filter);
		camera = nullptr;
		filter = nullptr;
	}
	for (DeferredCall *call : deferredCalls)
		delete call;
	deferredCalls.clear();
}

bool SettingsPanel::belongsTo(obs_source_t *source) const
{
	return source && obs_weak_source_references_source(filter, source);
}

void SettingsPanel::rebindCamera(obs_source_t *cameraSource)
{
	// A null camera leaves the old binding in place, and the camera already bound returns early,
	// so that a repeated call doesn't abort an interaction in progress.
	if (!cameraSource || (camera && obs_weak_source_references_source(camera, cameraSource)))
		return;
	cancelInteraction();
	obs_weak_source_release(camera);
	camera = obs_source_get_weak_source(cameraSource);
	if (editor)
		regionEditorSetSource(editor, cameraSource);
}

void SettingsPanel::showSection(int section)
{
	// Set even when there is no navigator yet; it tells the queued restoreScroll() to leave the
	// position alone.
	sectionRequested = true;
	if (navigator)
		navigator->scrollToSection(section, false);
}

void SettingsPanel::togglePlateCapture()
{
	if (editor)
		regionEditorTogglePlateCapture(editor);
}

void SettingsPanel::syncMattingSwitch(UiTheme14::Switch14 *toggle, obs_data_t *settings, bool withTooltip)
{
	// setChecked() would otherwise emit toggled, and mattingSwitchToggled() would write the value
	// just read back into the filter.
	const QSignalBlocker blocker(toggle);
	// A setting the user never stored counts as on; only a stored false turns the switch off.
	const bool on = !obs_data_has_user_value(settings, "matting13_enabled") ||
			obs_data_get_bool(settings, "matting13_enabled");
	toggle->setChecked(on);
	if (withTooltip)
		toggle->setToolTip(on ? QStringLiteral("抠像开启") : QStringLiteral("抠像关闭"));
}

void SettingsPanel::mattingSwitchToggled(UiTheme14::Switch14 *toggle, bool on, bool withTooltip)
{
	if (withTooltip)
		toggle->setToolTip(on ? QStringLiteral("抠像开启") : QStringLiteral("抠像关闭"));
	patch([on](obs_data_t *d) { obs_data_set_bool(d, "matting13_enabled", on); });
}

// Hides or shows the controls and the section list together. The button text names what the next
// click does, so it is chosen from the state before the change.
void SettingsPanel::toggleExpandedPreview()
{
	if (!scrollArea)
		return;
	const bool controlsShown = scrollArea->isVisible();
	scrollArea->setVisible(!controlsShown);
	if (auto *side = findChild<QWidget *>(QStringLiteral("side08")))
		side->setVisible(!controlsShown);
	auto *button = editor ? editor->findChild<QPushButton *>(QStringLiteral("expandPreview09")) : nullptr;
	if (button) {
		const QString text = controlsShown ? QStringLiteral("恢复控制区") : QStringLiteral("扩大预览");
		button->setToolTip(text);
		button->setAccessibleName(text);
	}
}

void SettingsPanel::restoreScroll(bool firstLayoutRun)
{
	// A section asked for explicitly wins over the remembered position.
	if (sectionRequested || !navigator || !scrollArea)
		return;
	QSettings store;
	const QString key = settingsGroup + QStringLiteral("/offset");
	// contains() tells a stored offset of 0, the top of the page, from no offset at all, which
	// leads to section 1.
	if (!firstLayoutRun && store.contains(key)) {
		const int offset = store.value(key).toInt();
		// Clears any pinned row first; with one set, updateCurrent() would highlight that row
		// whatever the offset.
		navigator->stopScrolling();
		scrollArea->verticalScrollBar()->setValue(offset);
		navigator->updateCurrent();
		return;
	}
	navigator->scrollToSection(1, false);
}

void SettingsPanel::closeEvent(QCloseEvent *event)
{
	dropPendingEdits();
	// An embedded panel isn't destroyed by closing, so what runs in the background is stopped
	// here: the interaction, the region editor and the sync timer. It has no window state to
	// store.
	if (embedded) {
		cancelInteraction();
		if (regionEditor.deactivate)
			regionEditor.deactivate();
		if (syncTimer)
			syncTimer->stop();
		flushSave();
		event->accept();
		return;
	}
	{
		QSettings store;
		store.setValue(settingsGroup + QStringLiteral("/geometry"), saveGeometry());
		store.setValue(settingsGroup + QStringLiteral("/splitter"), splitter->saveState());
		store.setValue(settingsGroup + QStringLiteral("/offset"), scrollArea->verticalScrollBar()->value());
	}
	flushSave();
	QDialog::closeEvent(event);
}

void SettingsPanel::confirmResetDefaults()
{
	// The message box runs its own event loop, in which the panel may be destroyed, so self is
	// checked before any member is touched.
	QPointer<SettingsPanel> self(this);
	const QMessageBox::StandardButton answer = QMessageBox::question(
		this, QStringLiteral("恢复抠像默认值"),
		QStringLiteral("恢复抠像参数并清除当前空背景图片选择？\n调色、区域设置和保存目录将保留。"),
		QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
	if (!self || answer != QMessageBox::Yes)
		return;
	withFilter([this](obs_source_t *source) {
		direct_filter_reset_defaults(source);
		// During a drag the save is only marked as pending and the timer is left alone.
		savePending = true;
		if (!dragging)
			saveTimer->start();
	});
	if (self)
		syncRows();
}
