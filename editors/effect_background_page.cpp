// RegionEditor: the effect background page. In filter mode the background
// belongs to the matting filter's own composition and the page writes the
// filter's background keys directly (no undo, a deferred save); in group mode
// each background is an item of the camera's camera-and-background group and
// the page drives the scene-background functions on the selected one. The
// mode is the model's at every refresh; the page stores none.
#include "editors/region_editor.h"

#include "core/filter/matting_filter_access.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_background.h"
#include "editors/effect_background_texts.h"
#include "workspace/native_preview.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using r417::DataRef;
using r417::SourceRef;

namespace {

// In pixels, as elidedText measures. Longer names are shortened in the middle, which keeps the
// beginning and the extension readable.
constexpr int kFileLabelWidth = 260;
constexpr int kPausedState = OBS_MEDIA_STATE_PAUSED;
constexpr int kTransparent = 0; // the kind combo's "透明棋盘格": no background

// Auto-default is turned off because in a QDialog the Enter key could otherwise press one of these
// buttons.
QPushButton *pageButton(const QString &text, const char *name, QWidget *parent)
{
	auto *button = new QPushButton(text, parent);
	button->setObjectName(QString::fromLatin1(name));
	button->setAutoDefault(false);
	return button;
}

// The refresh asks this before it moves a combo's index, so that the choice does not change under
// the user while the list is open.
bool popupOpen(const QComboBox *combo)
{
	return combo->view() && combo->view()->isVisible();
}

// Clamps in 64 bits before narrowing. A stored 4294967297 clamped to 0..3 gives 3, whereas
// narrowing it first would give 1.
int clampInt(long long value, int lo, int hi)
{
	return int(std::clamp<long long>(value, lo, hi));
}

} // namespace

// Creates the page's widgets and connects their signals last, so that filling them with initial
// values runs none of the handlers.
void RegionEditor::buildEffectBackground()
{
	QWidget *page = effectPage;
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(12);

	auto *kindRow = new QHBoxLayout();
	// Each entry carries its kind as item data. Handlers read currentData and the refresh uses
	// findData, so the order of entries is free to differ from the kind values.
	effectKindCombo = new QComboBox(page);
	effectKindCombo->setObjectName(QStringLiteral("backgroundKind08"));
	effectKindCombo->setAccessibleName(QStringLiteral("背景类型"));
	effectKindCombo->addItem(QStringLiteral("图片"), int(SCENE_BG08_KIND_IMAGE));
	effectKindCombo->addItem(QStringLiteral("视频"), int(SCENE_BG08_KIND_VIDEO));
	effectKindCombo->addItem(QStringLiteral("纯色"), int(SCENE_BG08_KIND_COLOR));
	effectKindCombo->addItem(QStringLiteral("透明棋盘格"), kTransparent);
	effectFitCombo = new QComboBox(page);
	effectFitCombo->setObjectName(QStringLiteral("backgroundFit08"));
	// Here the index itself is the stored fit value, 0 or 1, so the order of these two entries
	// must not change.
	effectFitCombo->addItems({QStringLiteral("适应画布"), QStringLiteral("铺满裁切")});
	kindRow->addWidget(effectKindCombo);
	kindRow->addWidget(effectFitCombo);
	layout->addLayout(kindRow);

	effectList = new QListWidget(page);
	effectList->setObjectName(QStringLiteral("backgroundAssets08"));
	effectList->setAccessibleName(QStringLiteral("OBS 背景素材"));
	effectList->setSelectionMode(QAbstractItemView::SingleSelection);
	effectList->setMinimumHeight(92);
	effectList->setMaximumHeight(170);
	layout->addWidget(effectList);

	auto *actions = new QHBoxLayout();
	effectAddButton = pageButton(QStringLiteral("添加"), "backgroundAdd08", page);
	effectReplaceButton = pageButton(QStringLiteral("更换"), "backgroundReplace08", page);
	effectRemoveButton = pageButton(QStringLiteral("移除"), "backgroundRemove08", page);
	effectColourButton = pageButton(QStringLiteral("颜色"), "backgroundColor08", page);
	for (QPushButton *button : {effectAddButton, effectReplaceButton, effectRemoveButton, effectColourButton})
		actions->addWidget(button);
	layout->addLayout(actions);

	effectFileLabel = makeMutedLabel(QStringLiteral("未添加图片或视频"));
	effectFileLabel->setObjectName(QStringLiteral("backgroundFile08"));
	layout->addWidget(effectFileLabel);

	auto *transport = new QHBoxLayout();
	effectPauseButton = pageButton(QStringLiteral("暂停"), "backgroundPlayPause08", page);
	effectRestartButton = pageButton(QStringLiteral("重新开始"), "backgroundRestart08", page);
	effectSeekSlider = new QSlider(Qt::Horizontal, page);
	effectSeekSlider->setObjectName(QStringLiteral("backgroundSeek08"));
	// The slider counts thousandths of the duration; seekSliderValue and seekTimeMs use the same
	// 1000.
	effectSeekSlider->setRange(0, 1000);
	effectLoopBox = new QCheckBox(QStringLiteral("循环"), page);
	effectLoopBox->setObjectName(QStringLiteral("backgroundLoop08"));
	transport->addWidget(effectPauseButton);
	transport->addWidget(effectRestartButton);
	transport->addWidget(effectSeekSlider, 1);
	transport->addWidget(effectLoopBox);
	layout->addLayout(transport);

	effectOutputBox = new QCheckBox(QStringLiteral("将当前合成应用到 OBS 输出"), page);
	effectOutputBox->setObjectName(QStringLiteral("backgroundLegacyApply08"));
	layout->addWidget(effectOutputBox);

	effectStatusLabel = makeMutedLabel(QStringLiteral("默认仅用于预览"));
	effectStatusLabel->setObjectName(QStringLiteral("backgroundStatus08"));
	layout->addWidget(effectStatusLabel);

	ignoreWheel(effectKindCombo);
	ignoreWheel(effectFitCombo);
	ignoreWheel(effectSeekSlider);

	// Qt emits activated for a choice by the user and not for setCurrentIndex, so a refresh that
	// moves the combos does not come back as an edit.
	connect(effectKindCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int) { effectKindActivated(); });
	connect(effectFitCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int index) { effectFitActivated(index); });
	// Two signals feed the same handler. A row change covers keyboard and mouse; itemClicked adds
	// the click on a row that is already current, for which no row change is emitted. The flag
	// tells them apart.
	connect(effectList, &QListWidget::currentRowChanged, this, [this](int row) { effectRowChosen(row, false); });
	connect(effectList, &QListWidget::itemClicked, this,
		[this](QListWidgetItem *item) { effectRowChosen(effectList->row(item), true); });
	connect(effectList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { effectRowChanged(item); });
	connect(effectAddButton, &QPushButton::clicked, this, [this] { effectAddClicked(); });
	connect(effectReplaceButton, &QPushButton::clicked, this, [this] { effectReplaceClicked(); });
	connect(effectRemoveButton, &QPushButton::clicked, this, [this] { effectRemoveClicked(); });
	connect(effectColourButton, &QPushButton::clicked, this, [this] { chooseEffectColour(); });
	connect(effectPauseButton, &QPushButton::clicked, this, [this] { effectPauseClicked(); });
	connect(effectRestartButton, &QPushButton::clicked, this,
		[this] { controlEffectMedia(effectbg::kMediaRestart, 0); });
	// Remembers which item the drag began on, so that the release can tell whether the selection
	// has moved since.
	connect(effectSeekSlider, &QSlider::sliderPressed, this, [this] { seekSelection = effectSelection; });
	connect(effectSeekSlider, &QSlider::sliderReleased, this, [this] { effectSeekReleased(); });
	// Unlike activated, toggled also fires when code sets the box, which is why the refresh blocks
	// signals on both check boxes.
	connect(effectLoopBox, &QCheckBox::toggled, this, [this](bool checked) { effectLoopToggled(checked); });
	connect(effectOutputBox, &QCheckBox::toggled, this, [this](bool checked) {
		applyEffectSettings(
			[checked](obs_data_t *patch) { obs_data_set_bool(patch, "composition08_enabled", checked); });
	});
}

// Returns the entry matching effectSelection, or null when there is none. The pointer is valid
// until the next refresh replaces effectEntries.
const scene_bg08_background_entry *RegionEditor::selectedEffectEntry() const
{
	for (const scene_bg08_background_entry &entry : effectEntries)
		if (effectbg::sameItem(entry.ref, effectSelection))
			return &entry;
	return nullptr;
}

// Rebuilds the page from the model: first the settings and the selection, then the list, the
// combos, the labels and the transport. With a prefetched read the settings come from its
// snapshots, and a read that does not fit is dropped before any member has changed. Without one
// they are read here.
void RegionEditor::refreshEffectBackground(const QueuedSettingsRead::Result *prefetched)
{
	// May be called before the page is built or during teardown; the kind combo stands for the
	// whole page.
	if (tearingDown || !effectKindCombo)
		return;
	SourceRef filter = filterSource();
	if (!filter)
		return;
	SourceRef camera = cameraSource();

	scene_bg08_model model;
	DataRef filterSettings;
	if (prefetched) {
		// The read names the model's sources and, last, the filter; a scene
		// that changed since is read again at the next periodic refresh.
		const std::vector<SourceRef> &read = prefetched->sources;
		// The read must end with the filter in use now and hold one snapshot per source.
		bool matches = !read.empty() && read.back().get() == filter.get() &&
			       prefetched->snapshots.size() == read.size();
		size_t used = 0;
		// The model asks for settings through this callback, which answers from the snapshots if
		// the sources are the same and in the same order. With two sources wanted, the read must
		// hold exactly three: those two and the filter.
		if (matches)
			model = scene_bg08_build_model(
				camera.get(), filter.get(), [&](const std::vector<obs_source_t *> &wanted) {
					std::vector<obs_data_t *> out;
					used = wanted.size();
					matches = wanted.size() + 1 == read.size();
					for (size_t i = 0; i < wanted.size(); ++i) {
						matches = matches && wanted[i] == read[i].get();
						// After the first mismatch the remaining sources get empty data. The
						// callback still returns one object per wanted source, and the resulting
						// model is thrown away below.
						obs_data_t *snapshot = matches ? prefetched->snapshots[i].get()
									       : nullptr;
						// The list hands over one reference per object. A created object already
						// has one; a snapshot needs another, because the prefetched result keeps
						// its own.
						if (snapshot)
							obs_data_addref(snapshot);
						out.push_back(snapshot ? snapshot : obs_data_create());
					}
					return out;
				});
		// If the callback was not run, used is still 0, and the read fits only if it holds just
		// the filter.
		if (!matches || used + 1 != read.size())
			return;
		filterSettings.reset(prefetched->snapshots.back().get());
		obs_data_addref(filterSettings.get());
	} else {
		model = scene_bg08_build_model(camera.get(), filter.get());
	}
	++effectSerial;
	// The previous mode and selection are kept to decide below whether the kind combo may stay as
	// the user left it.
	const bool wasGroupMode = groupMode;
	const scene_bg08_item_ref oldSelection = effectSelection;
	groupMode = model.in_group;
	effectSceneUuid = model.scene_uuid;
	// The model's message says the camera is not in the working scene; an
	// editor without a camera has none to look for.
	effectModelMessage = camera ? model.message : std::string();
	effectEntries = std::move(model.backgrounds);
	effectSelection = model.current;

	// The model's own target settings come first, then the prefetched filter snapshot; the filter
	// is read directly only when both are missing.
	DataRef settings;
	if (model.target_settings[0]) {
		settings.reset(model.target_settings[0].get());
		obs_data_addref(settings.get());
	} else if (filterSettings) {
		settings = std::move(filterSettings);
	} else {
		settings.reset(source_settings_exchange(filter.get(), nullptr, true));
	}
	obs_data_t *s = settings.get();

	// Has to follow the assignments of effectEntries and effectSelection, since it searches the
	// one for the other.
	const scene_bg08_background_entry *selected = selectedEffectEntry();
	// A selected item's values take precedence over the filter's keys, here and for the file, fit
	// and loop below. The stored kind is clamped because settings may hold any integer.
	const int kind = selected ? selected->kind : clampInt(obs_data_get_int(s, "background08_kind"), 0, 3);
	const QString file =
		QString::fromUtf8(selected ? selected->path.c_str() : obs_data_get_string(s, "background08_file"));

	// The list: rows reused, the scroll position kept.
	listRefreshing = true;
	{
		const QSignalBlocker block(effectList);
		const int scroll = effectList->verticalScrollBar()->value();
		// Surplus rows are removed from the end: with five rows and two entries, the last three
		// go. takeItem gives up ownership, hence the delete.
		while (effectList->count() > int(effectEntries.size()))
			delete effectList->takeItem(effectList->count() - 1);
		// Row i shows entry i. effectRowChosen and effectRowChanged rely on this when they turn a
		// row back into an entry.
		for (size_t i = 0; i < effectEntries.size(); ++i) {
			const scene_bg08_background_entry &entry = effectEntries[i];
			QListWidgetItem *item = effectList->item(int(i));
			if (!item) {
				item = new QListWidgetItem();
				effectList->addItem(item);
			}
			item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
			item->setText(effectbg::rowText(entry));
			item->setToolTip(QString::fromStdString(entry.path));
			item->setCheckState(entry.visible ? Qt::Checked : Qt::Unchecked);
			item->setData(Qt::UserRole, QString::fromStdString(entry.ref.source_uuid));
			item->setData(Qt::UserRole + 1, qlonglong(entry.ref.item_id));
			if (effectbg::sameItem(entry.ref, effectSelection))
				effectList->setCurrentRow(int(i));
		}
		// Reused rows keep their current row, so the highlight must be cleared explicitly when
		// nothing is selected.
		if (!selected)
			effectList->setCurrentRow(-1);
		// Setting the current row can scroll the list, so the position is restored last.
		effectList->verticalScrollBar()->setValue(scroll);
	}
	listRefreshing = false;

	{
		const QSignalBlocker kindBlock(effectKindCombo), fitBlock(effectFitCombo), loopBlock(effectLoopBox),
			outputBlock(effectOutputBox);
		// On entering group mode the combo starts at image, because from then on it names the kind
		// that the add button will use.
		if (groupMode && !wasGroupMode) {
			effectKindCombo->setCurrentIndex(effectKindCombo->findData(int(SCENE_BG08_KIND_IMAGE)));
		} else if (!popupOpen(effectKindCombo)) {
			// The user's choice survives a refresh while the selection is the same and, in filter
			// mode, the kind is unchanged too. If the filter stores a colour and the user picks
			// video, nothing is stored until a file is chosen, and the combo stays at video
			// meanwhile.
			const bool keep = (groupMode || lastShownKind == kind) &&
					  effectbg::sameItem(effectSelection, oldSelection);
			if (!keep)
				effectKindCombo->setCurrentIndex(effectKindCombo->findData(kind));
		}
		if (!popupOpen(effectFitCombo))
			effectFitCombo->setCurrentIndex(
				selected ? clampInt(selected->fit, 0, 1)
					 : clampInt(obs_data_get_int(s, "background08_fit"), 0, 1));
		effectLoopBox->setChecked(selected ? selected->looping : obs_data_get_bool(s, "background08_loop"));
		effectOutputBox->setChecked(obs_data_get_bool(s, "composition08_enabled"));
	}
	// Copied now because settings is released before the status text is put together.
	const bool compositionEnabled = obs_data_get_bool(s, "composition08_enabled");

	if (!groupMode || selected) {
		if (kind < SCENE_BG08_KIND_IMAGE || file.isEmpty())
			effectFileLabel->setText(QStringLiteral("未使用媒体文件"));
		else
			effectFileLabel->setText(effectFileLabel->fontMetrics().elidedText(
				QFileInfo(file).fileName(), Qt::ElideMiddle, kFileLabelWidth));
	} else {
		effectFileLabel->setText(QStringLiteral("选择列表中的素材进行调色或更换"));
	}
	effectFileLabel->setToolTip(file);

	// In filter mode the pause flag is a stored key. In group mode this value is overwritten below
	// by the item's actual media state.
	mediaPaused = obs_data_get_bool(s, "background08_paused");
	settings.reset();

	// These values stand if no media is found: the slider goes to 0 and the media text stays
	// empty.
	int64_t time = 0, duration = 0;
	int32_t state = 0;
	char text[512] = {0};
	bool found = false;
	if (!groupMode) {
		found = direct_filter_background_media_status(filter.get(), &time, &duration, &state, text,
							      sizeof text);
	} else {
		found = camera && selected &&
			scene_bg08_media_status(camera.get(), selected->ref, &time, &duration, &state);
		mediaPaused = state == kPausedState;
	}
	text[sizeof text - 1] = '\0';
	mediaDuration = duration;

	// Playback controls need a video and, in group mode, a selected item that they can act on.
	const bool transport = kind == SCENE_BG08_KIND_VIDEO && (!groupMode || selected);
	effectPauseButton->setText(mediaPaused ? QStringLiteral("播放") : QStringLiteral("暂停"));
	for (QWidget *control : {static_cast<QWidget *>(effectPauseButton), static_cast<QWidget *>(effectRestartButton),
				 static_cast<QWidget *>(effectSeekSlider), static_cast<QWidget *>(effectLoopBox)})
		control->setEnabled(transport);
	// Fit applies to images and videos; a colour or the transparent board has no picture to fit.
	effectFitCombo->setEnabled(kind >= SCENE_BG08_KIND_IMAGE && (!groupMode || selected));
	effectReplaceButton->setEnabled(!groupMode || (selected && selected->kind >= SCENE_BG08_KIND_IMAGE));
	effectRemoveButton->setEnabled(!groupMode || selected);
	effectOutputBox->setVisible(!groupMode);
	effectList->setVisible(groupMode);
	lastShownKind = kind;

	// While the user drags the handle, playback must not pull it away.
	if (!effectSeekSlider->isSliderDown()) {
		const QSignalBlocker block(effectSeekSlider);
		effectSeekSlider->setValue(effectbg::seekSliderValue(time, duration));
	}

	effectbg::StatusInput status;
	status.groupMode = groupMode;
	status.toolPreviewKind = toolPreviewKind;
	status.modelMessage = QString::fromStdString(effectModelMessage);
	status.mediaText = QString::fromUtf8(text);
	status.compositionEnabled = compositionEnabled;
	status.transport = transport;
	status.mediaFound = found;
	status.timeMs = time;
	status.durationMs = duration;
	effectStatusLabel->setText(effectbg::statusText(status));
	effectStatusLabel->setToolTip(QString());

	// The image's load state may replace the status text, but not the tool preview note or the
	// model's message, which rank higher. The tooltip was cleared above, so an old load error does
	// not linger.
	if (groupMode && toolPreviewKind < 0 && effectModelMessage.empty() && selected &&
	    selected->kind == SCENE_BG08_KIND_IMAGE && selected->image_load_state.supported) {
		const effectbg::ImageLoadText load = effectbg::imageLoadText(*selected);
		if (load.replaces) {
			effectStatusLabel->setText(load.text);
			effectStatusLabel->setToolTip(load.toolTip);
		}
	}
}

// The write path for the filter's background keys. The edit fills an empty object, so the patch
// holds just the keys that the caller sets. It runs before this returns, and the refresh comes
// last so that the page shows what was stored.
void RegionEditor::applyEffectSettings(const std::function<void(obs_data_t *)> &edit)
{
	SourceRef filter = filterSource();
	if (!filter)
		return;
	DataRef patch(obs_data_create());
	edit(patch.get());
	// Held in a DataRef so that whatever the exchange returns is released, although a write has no
	// use for it.
	DataRef none(source_settings_exchange(filter.get(), patch.get(), false));
	patch.reset();
	requestEffectSave();
	refreshEffectBackground();
}

void RegionEditor::requestEffectSave()
{
	editPath->requestSave();
}

// Guards actions on the selected item. Filter mode has no items and passes. In group mode the
// scene's current item is read again and compared with the page's; on a difference the page is
// refreshed and the action refused, so that it does not hit an item the user did not see selected.
bool RegionEditor::effectAssetCurrent()
{
	if (!groupMode)
		return true;
	SourceRef camera = cameraSource();
	if (!camera)
		return false;
	const scene_bg08_scene_model summary = scene_bg08_build_scene_model(camera.get());
	if (!effectbg::sameItem(summary.current, effectSelection)) {
		refreshEffectBackground();
		setStatus(QStringLiteral("当前素材已切换，请重新操作。"));
		return false;
	}
	// Page and scene can also agree that nothing is selected. That refuses the action too, without
	// a message.
	return effectSelection.item_id >= 0;
}

// Sends a media command to the selected item or the filter, depending on the mode. The
// milliseconds matter for a seek; the other callers here pass 0.
void RegionEditor::controlEffectMedia(int command, int64_t ms)
{
	if (!effectAssetCurrent())
		return;
	if (groupMode) {
		if (SourceRef camera = cameraSource())
			scene_bg08_media_control(camera.get(), effectSelection, command, ms);
	} else if (SourceRef filter = filterSource()) {
		direct_filter_background_media_control(filter.get(), uint32_t(command), ms);
	}
	refreshEffectBackground();
}

// Moves the camera into its group. The mode is not set here: the refresh takes it from the model,
// which then reports whether the camera is in the group.
void RegionEditor::applyBackgroundGroup()
{
	SourceRef camera = cameraSource();
	SourceRef filter = filterSource();
	if (!camera || !filter)
		return;
	std::string error;
	if (scene_bg08_migrate_camera(camera.get(), filter.get(), &error))
		requestEffectSave();
	else
		setStatus(QString::fromStdString(error));
	refreshEffectBackground();
}

void RegionEditor::compositeView()
{
	viewCombo->setCurrentIndex(2);
}

// The preview kind is set before the view changes, so that anything drawn by the change already
// uses it. It is dropped again if an embedded editor cannot attach the host preview.
void RegionEditor::showToolPreview(int kind)
{
	toolPreviewKind = kind;
	compositeView();
	if (embedded && !attachHostPreview(false))
		toolPreviewKind = -1;
	showFrame();
}

void RegionEditor::effectKindActivated()
{
	const int kind = effectKindCombo->currentData().toInt();
	// Colour and transparent need no file and are stored at once. Image and video store nothing
	// here; they wait for the add or replace button.
	if (!groupMode) {
		if (kind <= SCENE_BG08_KIND_COLOR) {
			applyEffectSettings(
				[kind](obs_data_t *patch) { obs_data_set_int(patch, "background08_kind", kind); });
			compositeView();
		}
		return;
	}
	// In group mode the combo does not alter an item. Colour and transparent start a tool preview,
	// and image or video end it.
	toolPreviewKind = kind <= SCENE_BG08_KIND_COLOR ? kind : -1;
	compositePicture = QImage();
	compositeView();
	// The embedded preview has to follow: detached when no tool preview is wanted, attached when
	// one is. If attaching fails, the page goes back to showing no tool preview.
	if (embedded) {
		if (toolPreviewKind < 0) {
			nativePreview->detach();
		} else if (!attachHostPreview(false)) {
			toolPreviewKind = -1;
			showFrame();
			refreshEffectBackground();
			return;
		}
	}
	showFrame();
	refreshEffectBackground();
}

// Stores the fit in the filter's key, or sets it on the selected item after checking that this is
// still the scene's selection.
void RegionEditor::effectFitActivated(int index)
{
	if (!effectAssetCurrent())
		return;
	if (!groupMode) {
		applyEffectSettings([index](obs_data_t *patch) { obs_data_set_int(patch, "background08_fit", index); });
		return;
	}
	if (SourceRef camera = cameraSource())
		if (scene_bg08_set_fit(camera.get(), effectSelection, index))
			requestEffectSave();
	refreshEffectBackground();
}

void RegionEditor::effectRowChosen(int row, bool clicked)
{
	// listRefreshing drops changes made by the refresh itself, and the range check covers a row of
	// -1, which Qt reports when no row is current.
	if (listRefreshing || !groupMode || row < 0 || row >= int(effectEntries.size()))
		return;
	const scene_bg08_item_ref ref = effectEntries[size_t(row)].ref;
	// A click on a new row arrives after the row change has already selected it, so it is ignored
	// here. A click on the selected row does count while a tool preview is showing, because it
	// ends the preview.
	if (clicked && toolPreviewKind < 0 && effectbg::sameItem(ref, effectSelection))
		return;
	toolPreviewKind = -1;
	if (SourceRef camera = cameraSource())
		if (scene_bg08_select_background(camera.get(), ref))
			requestEffectSave();
	refreshEffectBackground();
}

// The check box sets the visibility of its own row's item, which need not be the selected one, so
// the selection is not checked.
void RegionEditor::effectRowChanged(QListWidgetItem *item)
{
	const int row = item ? effectList->row(item) : -1;
	if (listRefreshing || row < 0 || row >= int(effectEntries.size()))
		return;
	const scene_bg08_item_ref ref = effectEntries[size_t(row)].ref;
	if (SourceRef camera = cameraSource())
		if (scene_bg08_set_visible(camera.get(), ref, item->checkState() == Qt::Checked))
			requestEffectSave();
	refreshEffectBackground();
}

// The kind chosen in the combo decides: image and video open the file dialog, and the kinds
// without a file take effect directly.
void RegionEditor::effectAddClicked()
{
	const int kind = effectKindCombo->currentData().toInt();
	if (kind >= SCENE_BG08_KIND_IMAGE) {
		chooseEffectFile(kind, false);
		return;
	}
	if (!groupMode) {
		applyEffectSettings([kind](obs_data_t *patch) { obs_data_set_int(patch, "background08_kind", kind); });
		return;
	}
	// In group mode colour and transparent are not added to the scene; they become a tool preview.
	showToolPreview(kind);
	refreshEffectBackground();
}

void RegionEditor::effectReplaceClicked()
{
	// The combo may stand at colour or transparent, neither of which is a file kind; the dialog
	// then asks for an image.
	const int kind = effectKindCombo->currentData().toInt() == SCENE_BG08_KIND_VIDEO ? SCENE_BG08_KIND_VIDEO
											 : SCENE_BG08_KIND_IMAGE;
	if (groupMode) {
		// The button is disabled for a colour item at refresh; this repeats the rule for the entry
		// selected at the click.
		const scene_bg08_background_entry *selected = selectedEffectEntry();
		if (!selected || selected->kind < SCENE_BG08_KIND_IMAGE)
			return;
	}
	chooseEffectFile(kind, true);
}

void RegionEditor::effectRemoveClicked()
{
	if (!effectAssetCurrent())
		return;
	if (!groupMode) {
		// Clearing the file together with the kind keeps the old path from coming back when a file
		// kind is stored later.
		applyEffectSettings([](obs_data_t *patch) {
			obs_data_set_int(patch, "background08_kind", 0);
			obs_data_set_string(patch, "background08_file", "");
		});
		return;
	}
	if (SourceRef camera = cameraSource())
		if (scene_bg08_remove_background(camera.get(), effectSelection))
			requestEffectSave();
	refreshEffectBackground();
}

void RegionEditor::effectPauseClicked()
{
	if (!groupMode) {
		SourceRef filter = filterSource();
		if (!filter)
			return;
		// Filter mode flips the state read at the last refresh. The key is written only if the
		// filter accepted the command, so the stored flag does not claim a pause that did not
		// happen.
		const bool paused = mediaPaused;
		if (direct_filter_background_media_control(filter.get(),
							   paused ? effectbg::kMediaPlay : effectbg::kMediaPause, 0))
			applyEffectSettings([paused](obs_data_t *patch) {
				obs_data_set_bool(patch, "background08_paused", !paused);
			});
		return;
	}
	if (!effectAssetCurrent())
		return;
	SourceRef camera = cameraSource();
	// Group mode asks the item for its state now instead of using mediaPaused. Anything but
	// paused, such as playing or stopped, leads to a pause command.
	int32_t state = 0;
	if (camera && scene_bg08_media_status(camera.get(), effectSelection, nullptr, nullptr, &state))
		controlEffectMedia(state == kPausedState ? effectbg::kMediaPlay : effectbg::kMediaPause, 0);
}

void RegionEditor::effectSeekReleased()
{
	// The position was chosen on the timeline of the item selected at the press. If another item
	// is selected now, the seek is dropped and the refresh resets the slider.
	if (groupMode && !effectbg::sameItem(effectSelection, seekSelection)) {
		refreshEffectBackground();
		return;
	}
	// An unknown duration gives no time to seek to. With 80000 ms, a slider at 250 seeks to 20000
	// ms.
	if (mediaDuration > 0)
		controlEffectMedia(effectbg::kMediaSeek,
				   effectbg::seekTimeMs(effectSeekSlider->value(), mediaDuration));
}

// Runs for the user's toggles, as the refresh blocks the signal, and writes to the filter's key or
// the selected item. The final refresh shows the stored value again if the item did not accept it.
void RegionEditor::effectLoopToggled(bool checked)
{
	if (!effectAssetCurrent())
		return;
	if (!groupMode) {
		applyEffectSettings(
			[checked](obs_data_t *patch) { obs_data_set_bool(patch, "background08_loop", checked); });
		return;
	}
	if (SourceRef camera = cameraSource())
		if (scene_bg08_set_looping(camera.get(), effectSelection, checked))
			requestEffectSave();
	refreshEffectBackground();
}
