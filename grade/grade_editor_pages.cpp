// The grade editor's basic and HSL pages and their parameter rows.
#include "grade/grade_editor.h"

#include "core/grade/engine/grade08_hsl.h"
#include "grade_tools/grade_tools.h"
#include "workspace/ui_theme.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVariant>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One HSL band: a ring in the band's colour, filled while selected.
class Swatch : public QPushButton {
public:
	explicit Swatch(QWidget *parent) : QPushButton(parent)
	{
		setFixedSize(32, 32);
		setCursor(Qt::PointingHandCursor);
		setFocusPolicy(Qt::StrongFocus);
	}

	// Neither this nor `selected` repaints when assigned, so refreshHslSwatches calls update()
	// after setting both.
	QColor color;
	bool selected = false;

protected:
	void paintEvent(QPaintEvent *) override
	{
		QPainter painter(this);
		painter.setRenderHint(QPainter::Antialiasing);
		painter.setPen(QPen(color, 3));
		painter.setBrush(selected ? QBrush(color) : QBrush(Qt::black));
		painter.drawEllipse(QRectF(6, 6, 20, 20));
		// Keyboard focus draws the same outer ring as selection, so the two differ only by the
		// fill of the inner circle.
		if (selected || hasFocus()) {
			painter.setPen(QPen(QColor(QStringLiteral("#ededed")), 1.3));
			painter.setBrush(Qt::NoBrush);
			painter.drawEllipse(QRectF(2.8, 2.8, 26.4, 26.4));
		}
	}
};

QWidget *makePage()
{
	auto *page = new QWidget;
	page->setObjectName(QStringLiteral("page08"));
	return page;
}

// At a device pixel ratio of 3 the 72 pixels are 24 logical units, the icon size buildHsl sets on
// the pick button. The ratio has to be set before the painter opens, since the painter takes its
// coordinates from it.
QPixmap eyedropperPixmap(const char *colour)
{
	QPixmap pixmap(72, 72);
	pixmap.setDevicePixelRatio(3.0);
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.fillPath(eyedropperPath(), QColor(QString::fromUtf8(colour)));
	return pixmap;
}

// 24 pixels at ratio 3 make 8 logical units, matching the 8 by 8 icon size set in refreshControls.
// The 6 unit dot leaves a margin of one unit on each side.
QIcon targetDot(bool current)
{
	QPixmap pixmap(24, 24);
	pixmap.setDevicePixelRatio(3.0);
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(QString::fromUtf8(current ? "#00c1cd" : "#55555b")));
	painter.drawEllipse(QRectF(1, 1, 6, 6));
	return QIcon(pixmap);
}

// Takes a hue in turns and drops the whole turns, so callers may go past 1: 1.25 becomes 0.25,
// which is 90 degrees.
QString hueName(double turns)
{
	return QColor::fromHsvF(float(turns - std::floor(turns)), 1.0f, 1.0f, 1.0f).name();
}

} // namespace

// Does nothing until row() has made the slider, so gradients are set after the rows. Each call
// replaces the slider's whole style sheet.
void GradeEditor::setSliderGradient(int index, const QString &left, const QString &right)
{
	if (index < 0 || index >= 10 || !sliders[index])
		return;
	// The sub-page is transparent because Qt paints it over the groove left of the handle, where
	// it would hide the gradient.
	sliders[index]->setStyleSheet(
		QStringLiteral("QSlider::groove:horizontal {background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 "
			       "%1,stop:1 %2);} QSlider::sub-page:horizontal {background:transparent;}")
			.arg(left, right));
}

// Slider and number box are two views of one parameter. Whichever the user moves sets the other
// with signals blocked, then writes the working state and applies it. The index must match the
// cases of setBasicParam and the table in refreshSliders.
void GradeEditor::row(QVBoxLayout *page, const QString &label, int index, double min, double max, int decimals)
{
	if (!page || index < 0 || index >= 10)
		return;
	auto *line = new QHBoxLayout;
	line->setSpacing(12);
	QLabel *name = makeLabel(label);
	name->setMinimumWidth(88);
	line->addWidget(name);

	auto *slider = new ParamSlider;
	slider->setMinimumWidth(90);
	slider->setObjectName(QStringLiteral("gradeSlider%1").arg(index));
	line->addWidget(slider, 1);
	sliders[index] = slider;
	// Opening the edit at the press lets every value change of the drag fall into it, rather than
	// each step starting its own.
	slider->onPressed = [this] {
		beginEdit();
	};
	slider->onReleased = [this] {
		showAppliedStatus();
	};

	auto *box = new QDoubleSpinBox;
	box->setObjectName(QStringLiteral("gradeValue%1").arg(index));
	box->setRange(min, max);
	box->setDecimals(decimals);
	// One step is the last decimal shown: two decimals give 0.01, none gives 1.
	box->setSingleStep(decimals > 0 ? std::pow(10.0, -decimals) : 1.0);
	// Without this, typing -50 would report -5 on the way, and each report would be applied as an
	// edit of its own.
	box->setKeyboardTracking(false);
	box->setFixedWidth(96);
	line->addWidget(box);
	valueBoxes[index] = box;

	page->addLayout(line);
	page->addSpacing(10);

	// Also ends a drag that code sets down and up; at a mouse release it runs
	// first and onReleased finds no edit open.
	QObject::connect(slider, &QSlider::sliderReleased, this, [this] { showAppliedStatus(); });
	QObject::connect(slider, &QSlider::valueChanged, this, [this, slider, box, index, min, max](int position) {
		// Set while code refreshes the controls; such changes must not be written back as user
		// edits.
		if (busy)
			return;
		const bool dragging = slider->pressed || slider->isSliderDown();
		// Keyboard and wheel steps arrive without a press, so their edit opens here.
		if (!editing)
			beginEdit();
		{
			const QSignalBlocker quiet(box);
			box->setValue(param_slider_value(position, min, max));
		}
		// Reads the value back from the box, which has rounded it to its decimals, so the stored
		// parameter equals the number shown. With one decimal, 12.34 is stored as 12.3.
		setBasicParam(index, box->value());
		if (dragging) {
			// Returning here skips showAppliedStatus, so the edit stays open until the release.
			deferredApply.schedule([this] { apply(true); });
			return;
		}
		// Settles a deferred apply left over from a drag first, so it cannot run after the direct
		// one below.
		deferredApply.flush();
		apply(true);
		showAppliedStatus();
	});
	QObject::connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
			 [this, slider, index, min, max](double value) {
				 if (busy)
					 return;
				 beginEdit();
				 setBasicParam(index, value);
				 {
					 // With its signals on, the slider would answer with its own nearest step and
					 // overwrite the typed value.
					 const QSignalBlocker quiet(slider);
					 slider->setValue(param_slider_position(value, min, max));
				 }
				 apply(true);
				 showAppliedStatus();
			 });
}

// Changes memory only; the caller must follow with apply. Indexes 7 to 9 write to the band
// selected at that moment, so the same row edits a different array element after hslBand changes.
void GradeEditor::setBasicParam(int index, double value)
{
	const int band = std::clamp(hslBand, 0, GRADE08_BANDS - 1);
	switch (index) {
	case 0:
		params.temperature = float(value);
		break;
	case 1:
		params.tint = float(value);
		break;
	case 2:
		params.exposure = float(value);
		break;
	case 3:
		params.contrast = float(value);
		break;
	case 4:
		params.saturation = float(value);
		break;
	case 5:
		// Gain and foreground saturation live outside params, so a bit marks each as changed.
		// Changing both leaves 3.
		changedBits |= 1;
		gain = value;
		break;
	case 6:
		changedBits |= 2;
		saturation = value;
		break;
	case 7:
		params.hue[band] = float(value);
		break;
	case 8:
		params.sat[band] = float(value);
		break;
	case 9:
		params.lum[band] = float(value);
		break;
	default:
		break;
	}
}

void GradeEditor::refreshSliders(int from, int to)
{
	// The former state is restored at the end instead of false, because refreshControls and
	// refreshHslSwatches call this with busy already set and still need it afterwards.
	const bool wasBusy = std::exchange(busy, true);
	const int band = std::clamp(hslBand, 0, GRADE08_BANDS - 1);
	// Position in this table is the row index, in the same order as the cases of setBasicParam.
	const double values[10] = {params.temperature, params.tint,       params.exposure,
				   params.contrast,    params.saturation, gain,
				   saturation,         params.hue[band],  params.sat[band],
				   params.lum[band]};
	for (int i = std::max(from, 0); i < std::min(to, 10); ++i) {
		QDoubleSpinBox *box = valueBoxes[i];
		// Rows not built yet are skipped, so a refresh may run before all pages exist.
		if (!box)
			continue;
		const QSignalBlocker quietBox(box);
		box->setValue(values[i]);
		if (ParamSlider *slider = sliders[i]) {
			const QSignalBlocker quietSlider(slider);
			// Uses the box's value after its rounding and range limit, so the slider agrees with
			// the number shown.
			slider->setValue(param_slider_position(box->value(), box->minimum(), box->maximum()));
		}
	}
	busy = wasBusy;
}

void GradeEditor::refreshControls()
{
	const bool wasBusy = std::exchange(busy, true);
	// Gain and saturation apply to the foreground alone, so both rows disappear together for the
	// other targets.
	if (basicExtra)
		basicExtra->setVisible(target == kGradeForeground);
	for (int t = 0; t < 3; ++t) {
		QPushButton *button = targetButtons[t];
		if (!button)
			continue;
		const QSignalBlocker quiet(button);
		button->setChecked(t == target);
		button->setIcon(targetDot(t == target));
		button->setIconSize(QSize(8, 8));
	}
	refreshSliders(0, 10);
	// Comes after the sliders and fills rows 7 to 9 again, since it may first move hslBand back
	// into the bands in use.
	refreshHslSwatches();
	resetCurvesTool08(curvesTool);
	resetWarperTool08(warperTool);
	setPagesEnabled(targetAvailable());
	busy = wasBusy;
}

void GradeEditor::buildBasic()
{
	QWidget *page = makePage();
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(20, 20, 20, 20);
	layout->setSpacing(12);

	auto *header = new QHBoxLayout;
	header->addWidget(makeLabel(QStringLiteral("专业调色"), "heading"));
	header->addStretch(1);
	moduleButtons(header, kGradeModuleBasic);
	layout->addLayout(header);
	layout->addWidget(makeLabel(QStringLiteral("调整当前对象的色彩与明暗。"), "muted"));
	layout->addSpacing(10);

	row(layout, QStringLiteral("色温"), 0, -100, 100, 1);
	row(layout, QStringLiteral("色调"), 1, -100, 100, 1);
	row(layout, QStringLiteral("曝光"), 2, -5, 5, 2);
	row(layout, QStringLiteral("对比度"), 3, -100, 100, 1);
	row(layout, QStringLiteral("饱和度"), 4, -100, 100, 1);

	basicExtra = new QWidget;
	auto *extra = new QVBoxLayout(basicExtra);
	extra->setContentsMargins(0, 18, 0, 0);
	extra->setSpacing(12);
	extra->addWidget(makeLabel(QStringLiteral("前景颜色"), "heading"));
	row(extra, QStringLiteral("前景增益"), 5, 0.25, 2, 2);
	row(extra, QStringLiteral("前景饱和度"), 6, 0, 2, 2);
	layout->addWidget(basicExtra);

	setSliderGradient(0, QStringLiteral("#3750f5"), QStringLiteral("#f55041"));
	setSliderGradient(1, QStringLiteral("#28c8b4"), QStringLiteral("#f01eb4"));
	for (int i = 2; i <= 6; ++i)
		setSliderGradient(i, QStringLiteral("#575757"), QStringLiteral("#575757"));

	auto *presets = new QHBoxLayout;
	auto *combo = new QComboBox;
	combo->setObjectName(QStringLiteral("gradeQuickPreset"));
	// The position in this list is the preset number handed to grade08_params_apply_preset, so the
	// order must not change on its own.
	combo->addItems({QStringLiteral("中性 Neutral"), QStringLiteral("暖色 Warm"), QStringLiteral("冷色 Cool"),
			 QStringLiteral("柔和 S 曲线"), QStringLiteral("黑白 Mono")});
	presets->addWidget(combo);
	QPushButton *applyPreset = makeButton(QStringLiteral("应用预设"), presets, [this, combo] {
		beginEdit();
		// beginEdit can leave no edit open; the parameters then stay untouched.
		if (!editing)
			return;
		grade08_params_apply_preset(&params, combo->currentIndex());
		apply(true);
		showAppliedStatus();
		// The preset changed params behind the controls, so they are all reloaded.
		refreshControls();
	});
	applyPreset->setObjectName(QStringLiteral("gradeApplyQuickPreset"));
	presets->addStretch(1);
	layout->addLayout(presets);
	layout->addStretch(1);
	addPage(page);
}

void GradeEditor::buildHsl()
{
	QWidget *page = makePage();
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(20, 20, 20, 20);
	layout->setSpacing(12);

	auto *header = new QHBoxLayout;
	hslExtra = new QCheckBox(QStringLiteral("HSL 基础"));
	hslExtra->setObjectName(QStringLiteral("gradeHslEnabled"));
	header->addWidget(hslExtra);
	header->addStretch(1);
	moduleButtons(header, kGradeModuleHsl);
	layout->addLayout(header);

	layout->addWidget(makeLabel(QStringLiteral("基础颜色"), "muted"));
	auto *baseRow = new QHBoxLayout;
	auto *pick = new QPushButton;
	pick->setObjectName(QStringLiteral("gradeHslPick"));
	pick->setCheckable(true);
	pick->setFixedSize(34, 34);
	pick->setIconSize(QSize(24, 24));
	pick->setToolTip(QStringLiteral("吸管：在实时画面左键采集颜色，Esc 退出"));
	QIcon glyph;
	// The checked state picks the glyph: grey while the eyedropper is off, cyan while it is on.
	glyph.addPixmap(eyedropperPixmap("#d0d0d4"), QIcon::Normal, QIcon::Off);
	glyph.addPixmap(eyedropperPixmap("#00c1cd"), QIcon::Normal, QIcon::On);
	pick->setIcon(glyph);
	hslPickButton = pick;
	baseRow->addWidget(pick);
	for (int i = 0; i < GRADE08_FIXED_BANDS; ++i) {
		swatches[i] = new Swatch(page);
		baseRow->addWidget(swatches[i]);
	}
	baseRow->addStretch(1);
	layout->addLayout(baseRow);

	layout->addWidget(makeLabel(QStringLiteral("采样颜色"), "muted"));
	auto *sampledRow = new QHBoxLayout;
	sampledRow->addSpacing(40);
	for (int i = GRADE08_FIXED_BANDS; i < GRADE08_BANDS; ++i) {
		swatches[i] = new Swatch(page);
		// Qt emits customContextMenuRequested only under this policy. The fixed bands do not get
		// it, as they cannot be deleted.
		swatches[i]->setContextMenuPolicy(Qt::CustomContextMenu);
		sampledRow->addWidget(swatches[i]);
	}
	sampledRow->addStretch(1);
	layout->addLayout(sampledRow);

	layout->addSpacing(20);
	row(layout, QStringLiteral("色相"), 7, -60, 60, 0);
	row(layout, QStringLiteral("饱和度"), 8, -100, 100, 0);
	row(layout, QStringLiteral("亮度"), 9, -100, 100, 0);
	layout->addStretch(1);

	QObject::connect(hslExtra, &QCheckBox::toggled, this, [this](bool on) {
		if (busy)
			return;
		beginEdit();
		params.hsl_enabled = on ? 1 : 0;
		apply(true);
		showAppliedStatus();
	});
	// Uses clicked, which setChecked does not emit, so refreshing the button never switches the
	// eyedropper.
	QObject::connect(pick, &QPushButton::clicked, this, [this] { setPicking(1); });
	for (int i = 0; i < GRADE08_BANDS; ++i) {
		QObject::connect(swatches[i], &QPushButton::clicked, this, [this, i] {
			// Selecting a band is no edit: nothing is applied, and only the swatches and rows 7 to
			// 9 follow.
			hslBand = i;
			refreshHslSwatches();
		});
		if (i < GRADE08_FIXED_BANDS)
			continue;
		QPushButton *swatch = swatches[i];
		QObject::connect(swatch, &QWidget::customContextMenuRequested, this, [this, swatch, i](const QPoint &) {
			auto *menu = new QMenu(swatch);
			// popup() returns at once, so the menu has to outlive this handler and delete itself
			// when closed.
			menu->setAttribute(Qt::WA_DeleteOnClose);
			QAction *remove = menu->addAction(QStringLiteral("删除采样颜色"));
			QObject::connect(remove, &QAction::triggered, this, [this, i] { removeHslBand(i); });
			menu->popup(swatch->mapToGlobal(QPoint(0, 0)));
		});
	}
	addPage(page);
}

void GradeEditor::removeHslBand(int band)
{
	if (busy || band < GRADE08_FIXED_BANDS || band >= grade08_hsl_band_count(&params))
		return;
	beginEdit();
	if (!editing)
		return;
	grade08_hsl_remove_band(&params, band);
	// With 11 bands, removing band 8 leaves 10 and keeps 8 selected; removing band 10 selects 9,
	// the new last one.
	hslBand = std::min(grade08_hsl_band_count(&params) - 1, band);
	apply(true);
	showAppliedStatus();
	refreshHslSwatches();
}

void GradeEditor::refreshHslSwatches()
{
	const bool wasBusy = std::exchange(busy, true);
	const int count = grade08_hsl_band_count(&params);
	// The working state may hold fewer bands than before, so the selection is limited before
	// anything below reads it.
	hslBand = std::clamp(hslBand, 0, std::max(count - 1, 0));
	if (hslExtra) {
		const QSignalBlocker quiet(hslExtra);
		hslExtra->setChecked(params.hsl_enabled != 0);
	}
	if (hslPickButton) {
		const QSignalBlocker quiet(hslPickButton);
		hslPickButton->setChecked(pickerMode == 1);
	}
	for (int i = 0; i < GRADE08_BANDS; ++i) {
		// The cast relies on buildHsl filling this array with Swatch objects only.
		auto *swatch = static_cast<Swatch *>(swatches[i]);
		if (!swatch)
			continue;
		swatch->setVisible(i < count);
		swatch->color = QColor::fromHsvF(grade08_hsl_band_center(&params, i), 0.85f, 0.93f, 1.0f);
		swatch->selected = i == hslBand;
		// Labels count from 1 in each group: index 0 is basic colour 1, and index 8 is sampled
		// colour 1.
		swatch->setToolTip(i < GRADE08_FIXED_BANDS ? QStringLiteral("基础颜色 %1").arg(i + 1)
							   : QStringLiteral("采样颜色 %1 · 右击删除").arg(i - 7));
		swatch->update();
	}
	const double h = grade08_hsl_band_center(&params, hslBand);
	// The ends lie a twelfth of a turn on either side of the band's hue. Adding 11/12 steps back
	// without going negative: a centre of 0 gives 330 and 30 degrees.
	setSliderGradient(7, hueName(h + 11.0 / 12.0), hueName(h + 1.0 / 12.0));
	setSliderGradient(8, QStringLiteral("#808080"), hueName(h));
	setSliderGradient(9, QStringLiteral("#151515"), QStringLiteral("#ededed"));
	refreshSliders(7, 10);
	busy = wasBusy;
}
