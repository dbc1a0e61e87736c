// RegionEditor: the key-colour page (eyedroppers, swatch, hex field, reset,
// tolerance rows), the colour pick, and the one place that enables, labels
// and checks the editor's controls from the capture, pick and drawing states.
#include "editors/region_editor.h"

#include "core/filter/matting_settings.h"
#include "core/host/source_settings_txn.h"
#include "editors/key_colours.h"
#include "editors/safety_preview13.h"
#include "workspace/native_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <util/bmem.h>

#include <memory>

using r417::DataRef;
using r417::SourceRef;

namespace {

// Turns eyedropper clicks, hex text, slider moves and the reset into edits of the filter's
// settings through change(), and loads those settings back into the controls. A pick spans several
// calls: beginPick asks for a fresh frame, the poll's fetchInputFrame freezes it, and commitPick
// samples it and writes the result. selectedKeyColour, -1 for the main colour or the index of an
// extra one, decides which colour the swatch and hex field show. updateInteractionState has to run
// after the pick or capture flags change, since it derives the controls from them.
struct PickButtonSpec {
	// Passed as is to pickToolIcon and applyPick and compared with pickMode to find the checked
	// button, so the values must stay distinct.
	int mode;
	const char *text;
};
// Layout order: replace, remove nearest, add.
const PickButtonSpec kPickButtons[3] = {
	{0, "吸管：替换主背景色"},
	{-1, "−吸管：移除最近的附加背景色"},
	{1, "＋吸管：添加背景色"},
};

} // namespace

void RegionEditor::buildPicker()
{
	auto *page = new QWidget(backgroundMethodStack);
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(8);
	auto *row = new QHBoxLayout();
	row->setSpacing(4);
	// The same index reads kPickButtons, so pickButtons must not hold more than its three entries.
	for (size_t i = 0; i < pickButtons.size(); ++i) {
		auto *button = new QPushButton(page);
		const QString text = QString::fromUtf8(kPickButtons[i].text);
		button->setCheckable(true);
		// In a dialog, Enter typed in the hex field could otherwise press an auto-default button.
		button->setAutoDefault(false);
		button->setFixedSize(34, 34);
		button->setIcon(keycolours::pickToolIcon(kPickButtons[i].mode));
		button->setIconSize(QSize(24, 24));
		button->setProperty("tool15", true);
		button->setToolTip(text);
		button->setAccessibleName(text);
		const int mode = kPickButtons[i].mode;
		// pickMode goes first because beginPick leads to updateInteractionState, which checks the
		// button whose mode matches it.
		connect(button, &QPushButton::clicked, this, [this, mode] {
			pickMode = mode;
			beginPick();
		});
		pickButtons[i] = button;
		row->addWidget(button);
	}
	swatchButton = new QPushButton(page);
	swatchButton->setAutoDefault(false);
	swatchButton->setFixedSize(22, 34);
	swatchButton->setToolTip(QStringLiteral("查看已采样颜色"));
	swatchButton->setAccessibleName(QStringLiteral("已采样背景颜色"));
	row->addWidget(swatchButton);
	hexField = new QLineEdit(page);
	// Room for '#' and six hex digits.
	hexField->setMaxLength(7);
	hexField->setFixedSize(82, 34);
	hexField->setAccessibleName(QStringLiteral("背景色色号"));
	hexField->setToolTip(QStringLiteral("当前采样颜色，输入 #RRGGBB"));
	row->addWidget(hexField);
	resetButton = new QPushButton(QStringLiteral("重置"), page);
	resetButton->setAutoDefault(false);
	resetButton->setFixedSize(48, 34);
	resetButton->setProperty("tool15", true);
	row->addWidget(resetButton);
	row->addStretch(1);
	layout->addLayout(row);

	addSliderRow(layout, QStringLiteral("全局颜色容差"), 0.0, 1.0, &similaritySpin, &similaritySlider,
		     [this](double value) {
			     change([value](obs_data_t *s) { obs_data_set_double(s, "similarity", value); },
				    kBackgroundPage);
		     });
	addSliderRow(
		layout, QStringLiteral("过渡柔和度"), 0.001, 0.5, &softnessSpin, &softnessSlider, [this](double value) {
			change([value](obs_data_t *s) { obs_data_set_double(s, "softness", value); }, kBackgroundPage);
		});
	layout->addStretch(1);

	// Index 0 keeps this page first whichever page is built first, as buildPlate appends its own.
	backgroundMethodStack->insertWidget(0, page);
	keyColourPage = page;

	connect(resetButton, &QPushButton::clicked, this, [this] { resetKeyColours(); });
	// editingFinished comes on loss of focus as well as on Enter, so a half-typed colour is also
	// judged when the user clicks elsewhere.
	connect(hexField, &QLineEdit::editingFinished, this, [this] { applyHexColour(); });
	connect(swatchButton, &QPushButton::clicked, this, [this] { showKeyColourMenu(); });
}

// Without force, a field the user is typing in or a slider being dragged keeps its value, so a
// refresh does not overwrite an unfinished entry.
void RegionEditor::refreshPickerPage(obs_data_t *settings, bool force)
{
	if (!keyColourPage)
		return;
	const int count = keycolours::extraColourCount(settings);
	// Extra colours can go away while one is selected: with two left the valid indexes are 0 and
	// 1, so a selected 2 falls back to the main colour.
	if (selectedKeyColour >= count)
		selectedKeyColour = -1;
	const uint32_t colour = keycolours::storedColour(settings, selectedKeyColour);
	const QString name = keycolours::toQColor(colour).name(QColor::HexRgb);
	swatchButton->setStyleSheet(
		QStringLiteral("background:%1;border:1px solid #46464d;border-radius:4px;padding:0;min-height:0;")
			.arg(name));
	swatchButton->setToolTip(QStringLiteral("主色 + %1 个附加色；点击查看").arg(count));
	if (force || !hexField->hasFocus()) {
		const QSignalBlocker block(hexField);
		hexField->setText(name.toUpper());
	}
	const struct {
		QDoubleSpinBox *spin;
		QSlider *slider;
		const char *key;
	} rows[2] = {{similaritySpin, similaritySlider, "similarity"}, {softnessSpin, softnessSlider, "softness"}};
	for (const auto &r : rows) {
		const double value = obs_data_get_double(settings, r.key);
		if (!force && (r.spin->hasFocus() || r.slider->isSliderDown()))
			continue;
		// setValue emits valueChanged, which could send the value just read back as a new edit.
		// With both blocked neither control can update the other, so both are set here.
		const QSignalBlocker blockSpin(r.spin), blockSlider(r.slider);
		r.spin->setValue(value);
		// The slider counts thousandths: 0.1234 becomes position 123.
		r.slider->setValue(int(std::lround(value * 1000)));
	}
}

void RegionEditor::beginPick()
{
	if (capturing())
		return;
	if (embedded) {
		hostToolAttached = false;
		if (!attachHostPreview(true))
			return;
	}
	// Saved only when no pick is running: switching eyedroppers midway would otherwise store the
	// view the pick itself selected as the one to return to.
	if (!picking) {
		savedViewIndex = viewCombo->currentIndex();
		savedFit = canvas->fit;
		savedZoom = canvas->zoom;
		savedPan = canvas->panOffset;
	}
	picking = true;
	regionDrawing = false;
	viewCombo->setCurrentIndex(0);
	pickFrameFrozen = false;
	pickFrameWaiting = true;
	// Only the stamp is wanted. fetchInputFrame looks for a stamp other than frameStamp, so noting
	// the current one makes the pick wait for a later frame; the pixels are freed at once.
	if (SourceRef filter = filterSource(); filter && frameAccess.inputSnapshot) {
		uint8_t *pixels = nullptr;
		uint32_t w = 0, h = 0;
		uint64_t stamp = 0;
		if (frameAccess.inputSnapshot(filter.get(), &pixels, &w, &h, 0, &stamp) && pixels)
			frameStamp = stamp;
		bfree(pixels);
	}
	updateInteractionState();
	setStatus(QStringLiteral("点击 OBS 主预览背景取色；正在获取当前原始帧。"));
	showFrame();
}

void RegionEditor::commitPick(QPointF point)
{
	// A click counts only once a frame is frozen, so the colour comes from the picture the user
	// was looking at.
	if (!picking || regionDrawing || !pickFrameFrozen || pickFrameWaiting || capturing() || canvas->frame.isNull())
		return;
	const uint32_t colour = keycolours::sampleColour(canvas->frame, point);
	// The edit runs in the settings transaction while this thread waits.
	auto outcome = std::make_shared<keycolours::PickOutcome>();
	// Copied so that the edit, which runs inside the transaction, reads no editor members.
	const int mode = pickMode, selected = selectedKeyColour;
	// If the edit never runs, the selection compares as unchanged below.
	outcome->selected = selected;
	change([outcome, mode, colour,
		selected](obs_data_t *settings) { *outcome = keycolours::applyPick(settings, mode, colour, selected); },
	       kBackgroundPage);
	// applyPick can hand back another index, which the swatch and hex field must then follow.
	if (outcome->wrote && outcome->selected != selectedKeyColour) {
		selectedKeyColour = outcome->selected;
		refresh(true, false);
	}
	endPick();
	setStatus(outcome->message);
}

void RegionEditor::applyHexColour()
{
	uint32_t value = 0;
	// Text that does not parse changes no setting.
	if (!keycolours::parseHexColour(hexField->text(), &value)) {
		setStatus(QStringLiteral("请输入 #RRGGBB 格式的色号。"));
		refresh(true, false);
		return;
	}
	// Selection -1 writes key_color; 0 or above writes that extra colour's own key.
	const QString key = selectedKeyColour < 0 ? QStringLiteral("key_color")
						  : keycolours::extraColourKey(selectedKeyColour);
	const std::string k = key.toStdString();
	change([k, value](obs_data_t *settings) { obs_data_set_int(settings, k.c_str(), value); }, kBackgroundPage);
}

void RegionEditor::showKeyColourMenu()
{
	SourceRef filter = filterSource();
	if (!filter)
		return;
	DataRef settings(source_settings_exchange(filter.get(), nullptr, true));
	if (!settings)
		return;
	auto *menu = new QMenu(this);
	// The menu can hide before its chosen action emits triggered, so deletion waits for the event
	// loop.
	connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
	const int count = keycolours::extraColourCount(settings.get());
	// Starts at -1 for the main colour: a count of 2 gives three entries, the extras with index 0
	// and 1 being labelled 1 and 2.
	for (int i = -1; i < count; ++i) {
		const uint32_t colour = keycolours::storedColour(settings.get(), i);
		QPixmap swatch(16, 16);
		swatch.fill(keycolours::toQColor(colour));
		const QString label = (i < 0 ? QStringLiteral("主色") : QStringLiteral("附加 %1").arg(i + 1)) +
				      QStringLiteral("  ") + keycolours::hexName(colour);
		QAction *action = menu->addAction(QIcon(swatch), label);
		action->setCheckable(true);
		action->setChecked(i == selectedKeyColour);
		QPointer<RegionEditor> self(this);
		connect(action, &QAction::triggered, this, [self, i] {
			if (!self)
				return;
			self->selectedKeyColour = i;
			self->refresh(true, false);
		});
	}
	settings.reset();
	// popup returns at once, so the menu outlives this function and the choice arrives later
	// through triggered.
	menu->popup(swatchButton->mapToGlobal(QPoint(0, swatchButton->height())));
}

void RegionEditor::resetKeyColours()
{
	// The button doubles as the pick's cancel, as its label then says; cancelling leaves the
	// settings alone.
	if (picking) {
		endPick();
		setStatus(QStringLiteral("已取消本次取色。"));
		return;
	}
	selectedKeyColour = -1;
	change(
		[](obs_data_t *settings) {
			// The copy an edit gets holds values, not the registered defaults.
			obs_data_set_int(settings, "key_color", r417::kDefaultKeyColor);
			// The extra colours' stored values are not erased; the page and the menu go by the
			// count.
			obs_data_set_int(settings, "gkey09_count", 0);
			obs_data_set_double(settings, "similarity", r417::kDefaultSimilarity);
			obs_data_set_double(settings, "softness", r417::kDefaultSoftness);
		},
		kBackgroundPage);
	setStatus(QStringLiteral("已重置全局背景色设置。"));
}

void RegionEditor::updateInteractionState()
{
	const bool busy = capturing();
	const bool pickReady = picking && !regionDrawing && pickFrameFrozen && !pickFrameWaiting;
	// Qt moves the focus away from a widget that gets disabled; handing it to the canvas first
	// keeps it from landing on another control.
	if (!embedded && busy && capturePage) {
		QWidget *focus = QApplication::focusWidget();
		if (focus && (focus == capturePage.data() || capturePage->isAncestorOf(focus)))
			canvas->setFocus(Qt::OtherFocusReason);
	}
	canvas->pickCursor = !busy && picking;
	// Applied at the present mouse position, so the cursor changes without waiting for the mouse
	// to move.
	canvas->updateCursor(canvas->mapFromGlobal(QCursor::pos()));
	canvas->editable = !busy && !picking && safetyPageShown() && (!embedded || hostToolAttached);
	canvas->rectMode = regionDrawing;
	// The pick cursor shows from the start of a pick, but clicks become picks only when its frame
	// is frozen.
	canvas->pickMode = !busy && (regionDrawing || pickReady);
	if (busy)
		frameStateLabel->setText(QStringLiteral("采集 %1 / 8").arg(captureCount));
	else if (pickFrameFrozen)
		frameStateLabel->setText(QStringLiteral("取色帧已冻结"));
	else if (pickFrameWaiting)
		frameStateLabel->setText(QStringLiteral("等待新取色帧"));
	else
		frameStateLabel->setText(canvas->frame.isNull() ? QStringLiteral("等待画面") : QStringLiteral("实时"));

	// The controls belong to pages built separately, so each is checked before use.
	if (captureButton) {
		captureButton->setEnabled(!busy);
		captureButton->setText(busy         ? QStringLiteral("采集中…")
				       : plateValid ? QStringLiteral("重新采集空背景")
						    : QStringLiteral("采集空背景"));
	}
	if (backgroundMethodCombo)
		backgroundMethodCombo->setEnabled(!busy);
	if (resetButton) {
		resetButton->setEnabled(!busy);
		resetButton->setText(picking ? QStringLiteral("取消") : QStringLiteral("重置"));
	}
	for (QWidget *w : {static_cast<QWidget *>(hexField), static_cast<QWidget *>(swatchButton),
			   static_cast<QWidget *>(similaritySpin), static_cast<QWidget *>(similaritySlider),
			   static_cast<QWidget *>(softnessSpin), static_cast<QWidget *>(softnessSlider)})
		if (w)
			w->setEnabled(!busy && !picking);
	// The eyedroppers stay enabled during a pick so the user can switch tools. A click on the
	// active one has already toggled its check off; setChecked restores it from pickMode.
	for (size_t i = 0; i < pickButtons.size(); ++i) {
		QPushButton *button = pickButtons[i];
		if (!button)
			continue;
		button->setEnabled(!busy);
		const QSignalBlocker block(button);
		button->setChecked(picking && pickMode == kPickButtons[i].mode);
	}
	if (exportPlateButton) {
		// Stays enabled without a valid plate: exportPlate then explains in the status what is
		// needed.
		exportPlateButton->setEnabled(!busy);
		exportPlateButton->setToolTip(plateValid ? QStringLiteral("导出当前完整空背景为无损 PNG")
							 : QStringLiteral("需要先成功采集或导入有效空背景"));
	}
	if (importPlateButton)
		importPlateButton->setEnabled(!busy);
}
