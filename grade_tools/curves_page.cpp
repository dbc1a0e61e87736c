/*
 * Builds the curve page's widgets, connects them to the grading parameters and copies the
 * parameters back into the widgets. Canvas events go through callbacks to the painting and
 * dragging methods, while the value controls change params inside applyEdit. The mode, channel and
 * selected anchor are shared by both routes, and currentCurve() turns the first two into the curve
 * being edited. sync() is the full refresh from params to widgets, and syncInspector() the short
 * one used while dragging. build() has to run before either, since both dereference the widgets it
 * creates.
 */
#include "grade_tools/curves_tool.h"

#include "core/grade/engine/grade08_curves.h"
#include "grade_tools/tool_widgets.h"
#include "workspace/ui_theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

namespace {

// One row of the mode table. The output limits are in the units of the output spin box, not in the
// curve's 0..1.
struct CurveMode {
	const char *title;
	const char *inputCaption;
	const char *outputCaption;
	double outputMin;
	double outputMax;
};

// The row index is the mode number, so the order has to match isHueMode(), where 1 to 3 are the
// hue modes, and params->secondary, where row m uses entry m - 1. The limits have to equal
// shownOutput at y = 0 and y = 1.
const CurveMode kModeTable[Curves::kModes] = {
	{"自定义", "输入", "输出", 0.0, 1.0},
	{"色相 → 色相", "输入色相 °", "色相旋转 °", -180.0, 180.0},
	{"色相 → 饱和度", "输入色相 °", "输出", 0.0, 2.0},
	{"色相 → 亮度", "输入色相 °", "输出", 0.0, 2.0},
	{"亮度 → 饱和度", "输入", "输出", 0.0, 2.0},
	{"饱和度 → 饱和度", "输入", "输出", 0.0, 2.0},
	{"饱和度 → 亮度", "输入", "输出", 0.0, 2.0},
};

// Both arrays follow the tone channel order. The soft clip has no Y, so its channel s uses entry s
// + 1.
const char *const kChannelLetters[4] = {"Y", "R", "G", "B"};
const char *const kChannelColours[4] = {"#dfdfdf", "#ef5050", "#50d16a", "#5687f1"};

// Space, in curve units, that the input spin box leaves between an anchor and its neighbours.
constexpr double kMinGap = 0.005;

QString text(const char *utf8)
{
	return QString::fromUtf8(utf8);
}

// The output spin box shows y as this.
double shownOutput(int mode, float y)
{
	if (mode == 0)
		return y;
	// Mode 1 shows a rotation around the middle: y = 0.75 gives 90°, and y = 0.5 gives 0°.
	if (mode == 1)
		return (y - 0.5) * 360.0;
	// The other cross curves show a value from 0 to 2, with y = 0.5 as 1.
	return 2.0 * y;
}

// Exact inverse of shownOutput apart from float rounding, so the two have to change together. In
// mode 1, 90° gives 90 / 360 + 0.5 = 0.75.
float outputFromShown(int mode, double v)
{
	if (mode == 0)
		return static_cast<float>(v);
	if (mode == 1)
		return static_cast<float>(v / 360.0 + 0.5);
	return static_cast<float>(v * 0.5);
}

} // namespace

Curves::Curves(grade08_params *params_, const GradeToolCallbacks08 &callbacks_, QWidget *parent)
	: ToolBase(params_, callbacks_, parent)
{
	stylePage(QStringLiteral("gradeCurveQt08"));
	build();
	sync();
	UiTheme14::stylePopups(this);
}

Curves::~Curves()
{
	// The canvas outlives the page's fields while the children are deleted.
	canvas->dropCallbacks();
}

// Returns a reference into params, so writes through it change the parameters directly, even
// though the method is const. The reference stays with its curve when mode or channel changes, so
// fetch it again after a switch.
grade08_curve &Curves::currentCurve() const
{
	return mode == 0 ? params->curve[channel] : params->secondary[mode - 1];
}

double Curves::inputScale() const
{
	return isHueMode() ? 360.0 : 1.0;
}

void Curves::build()
{
	auto *page = new QVBoxLayout(this);
	page->setContentsMargins(8, 8, 8, 8);
	page->setSpacing(8);

	// Header: the enable box and the module actions.
	auto *header = new QWidget(this);
	header->setObjectName(QStringLiteral("curveHeader08"));
	auto *headerRow = new QHBoxLayout(header);
	headerRow->setContentsMargins(0, 0, 0, 0);
	headerRow->setSpacing(8);
	enableBox = new QCheckBox(text("曲线 · 自定义"), header);
	enableBox->setObjectName(QStringLiteral("curveEnabled08"));
	headerRow->addWidget(enableBox, 0, Qt::AlignVCenter);
	headerRow->addStretch(1);
	moduleActions = new QWidget(header);
	moduleActions->setObjectName(QStringLiteral("curveModuleActions08"));
	auto *actionsRow = new QHBoxLayout(moduleActions);
	actionsRow->setContentsMargins(0, 0, 0, 0);
	actionsRow->setSpacing(8);
	// The first callback closes a canvas drag and keeps its result. localReset opens no edit of
	// its own, so it is wrapped in applyEdit here.
	const auto [resetButton, saveButton, importButton] = moduleButtons(
		2, moduleActions, [this] { endDrag(false); }, [this] { applyEdit([&] { localReset(); }); });
	for (QPushButton *button : {resetButton, saveButton, importButton}) {
		button->setMinimumWidth(52);
		actionsRow->addWidget(button);
	}
	headerRow->addWidget(moduleActions, 0, Qt::AlignRight | Qt::AlignVCenter);
	page->addWidget(header);

	// Hidden, but kept in step with the mode buttons by sync(). Its items are added in table
	// order, so an item's index is the mode number that selectMode expects.
	modeCombo = new QComboBox(this);
	modeCombo->hide();
	for (const CurveMode &m : kModeTable)
		modeCombo->addItem(text(m.title));
	modeCombo->setAccessibleName(text("曲线模式"));

	// Tool strip: the Bézier box, the eyedropper and the mode buttons.
	auto *toolRow = new QWidget();
	toolRow->setObjectName(QStringLiteral("curveToolRow08"));
	auto *tools = new QHBoxLayout(toolRow);
	tools->setContentsMargins(0, 0, 0, 0);
	tools->setSpacing(2);
	// Stops the row from being squeezed below the minimum size of its contents.
	tools->setSizeConstraint(QLayout::SetMinimumSize);
	tools->addStretch(1);
	bezierBox = new QCheckBox(text("双柄曲线"), toolRow);
	bezierBox->setObjectName(QStringLiteral("curveBezier08"));
	tools->addWidget(bezierBox, 0, Qt::AlignVCenter);
	tools->addSpacing(6);
	pickButton = new ToolPickButton(toolRow);
	pickButton->setObjectName(QStringLiteral("curveEyedropper08"));
	pickButton->setToolTip(text("曲线独立吸管"));
	pickButton->setAccessibleName(text("曲线独立吸管"));
	tools->addWidget(pickButton, 0, Qt::AlignVCenter);
	for (int m = 0; m < kModes; ++m) {
		modeButtons[m] = new CurveModeButton(m, text(kModeTable[m].title), toolRow);
		tools->addWidget(modeButtons[m], 0, Qt::AlignVCenter);
	}
	page->addWidget(new CurveToolStrip(toolRow));

	// Main row: the canvas and the inspector.
	mainRow = new QBoxLayout(QBoxLayout::LeftToRight);
	canvas = new Canvas(this);
	canvas->setObjectName(QStringLiteral("curveCanvas08"));
	canvas->setAccessibleName(text("曲线控制点画布"));
	mainRow->addWidget(canvas, 1);
	inspector = new QWidget(this);
	inspector->setObjectName(QStringLiteral("curveInspector08"));
	inspector->setMaximumWidth(220);
	mainRow->addWidget(inspector);
	page->addLayout(mainRow, 1);

	// These callbacks capture this, which is why the destructor drops them before the canvas is
	// deleted.
	canvas->onPaint = [this](QPainter &painter) {
		paintCanvas(painter);
	};
	canvas->onPress = [this](QMouseEvent *e) {
		down(e);
	};
	canvas->onMove = [this](QMouseEvent *e) {
		drag(e);
	};
	// A release keeps the drag, while losing the mouse grab below reverts it.
	canvas->onRelease = [this](QMouseEvent *) {
		endDrag(false);
	};
	canvas->onKey = [this](QKeyEvent *e) {
		key(e);
	};
	canvas->onUngrab = [this] {
		endDrag(true);
	};

	// Value row.
	auto *valueRow = new QHBoxLayout();
	inputLabel = new QLabel(text("输入"), this);
	inputSpin = new QDoubleSpinBox(this);
	inputSpin->setObjectName(QStringLiteral("curveInputValue08"));
	outputLabel = new QLabel(text("输出"), this);
	outputSpin = new QDoubleSpinBox(this);
	outputSpin->setObjectName(QStringLiteral("curveOutputValue08"));
	for (QDoubleSpinBox *spin : {inputSpin, outputSpin}) {
		spin->setDecimals(4);
		// Typing 120 then reports one value when the entry is finished, instead of 1, 12 and 120
		// as separate edits.
		spin->setKeyboardTracking(false);
	}
	QPushButton *zoomButton = makeToolButton(text("放大画布"), this);
	zoomButton->setCheckable(true);
	auto *histogramBox = new QCheckBox(text("直方图"), this);
	histogramBox->setChecked(true);
	valueRow->addWidget(inputLabel);
	valueRow->addWidget(inputSpin);
	valueRow->addWidget(outputLabel);
	valueRow->addWidget(outputSpin);
	valueRow->addWidget(zoomButton);
	valueRow->addWidget(histogramBox);
	page->addLayout(valueRow);

	// Inspector: channels, strengths, soft clip.
	auto *inspectorLayout = new QVBoxLayout(inspector);
	inspectorLayout->setContentsMargins(0, 0, 0, 0);
	inspectorLayout->setSpacing(16);
	inspectorLayout->setAlignment(Qt::AlignTop);
	inspectorBody = new QWidget(inspector);
	inspectorLayout->addWidget(inspectorBody);
	auto *body = new QVBoxLayout(inspectorBody);
	body->setContentsMargins(0, 0, 0, 0);
	body->setAlignment(Qt::AlignTop);

	auto *channelRow = new QHBoxLayout();
	channelRow->setSpacing(5);
	channelRow->addWidget(new QLabel(text("通道"), inspectorBody));
	for (int c = 0; c < 4; ++c) {
		channelButtons[c] = makeChannelButton(text(kChannelLetters[c]), text(kChannelColours[c]),
						      QStringLiteral("curveChannel%1").arg(c));
		channelRow->addWidget(channelButtons[c]);
	}
	channelRow->addStretch(1);
	body->addLayout(channelRow);
	intensityLinkBox = new QCheckBox(text("四通道强度联动"), inspectorBody);
	body->addWidget(intensityLinkBox);
	QPushButton *resetChannelButton = makeToolButton(text("重置当前通道"), inspectorBody);
	body->addWidget(resetChannelButton);

	auto *rows = new QWidget(inspectorBody);
	auto *rowsLayout = new QVBoxLayout(rows);
	rowsLayout->setContentsMargins(0, 0, 0, 0);
	rowsLayout->setAlignment(Qt::AlignTop);
	auto *strengthGrid = new QGridLayout();
	// Row i edits the strength of tone channel i, shown as a percentage and stored as 0..1.
	for (int i = 0; i < 4; ++i)
		strengthRows[i] = number(strengthGrid, i, text(kChannelLetters[i]) + text(" 强度 %"), 0.0, 100.0, 1,
					 [this, i](double v) { setStrength(i, v); });
	rowsLayout->addLayout(strengthGrid);
	auto *softRow = new QHBoxLayout();
	softRow->setSpacing(5);
	softRow->addWidget(new QLabel(text("柔化裁切"), rows));
	for (int s = 0; s < 3; ++s) {
		softChannelButtons[s] = makeChannelButton(text(kChannelLetters[s + 1]), text(kChannelColours[s + 1]),
							  QStringLiteral("softChannel%1").arg(s));
		softRow->addWidget(softChannelButtons[s]);
	}
	softRow->addStretch(1);
	rowsLayout->addLayout(softRow);
	auto *linkRow = new QHBoxLayout();
	rgbLinkBox = new QCheckBox(text("RGB联动"), rows);
	linkRow->addWidget(rgbLinkBox);
	QPushButton *resetSoftButton = makeToolButton(text("重置柔化"), rows);
	linkRow->addWidget(resetSoftButton);
	rowsLayout->addLayout(linkRow);
	auto *softGrid = new QGridLayout();
	// The row order low, low softness, high, high softness is relied on by the switch in
	// setSoftClip and by the indices in sync().
	const char *const softCaptions[4] = {"低区", "低柔 %", "高区", "高柔 %"};
	const double softMax[4] = {1023.0, 100.0, 1023.0, 100.0};
	for (int i = 0; i < 4; ++i)
		softClipRows[i] = number(softGrid, i, text(softCaptions[i]), 0.0, softMax[i], 1,
					 [this, i](double v) { setSoftClip(i, v); });
	softClipRows[3].spin->setObjectName(QStringLiteral("curveHighSoft08"));
	rowsLayout->addLayout(softGrid);
	body->addWidget(rows);

	// Help line.
	page->addWidget(
		makeMutedLabel(text("Ctrl+单击曲线贴线选点；拖动调整，右键删除，Esc取消。吸管建立中心和左右范围点。")));

	// Each call links a neighbouring pair, so the calls run in order from the enable box to the
	// last mode button.
	QWidget *order[] = {enableBox, resetButton, saveButton, importButton, bezierBox, pickButton};
	for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
		setTabOrder(order[i], order[i + 1]);
	setTabOrder(pickButton, modeButtons[0]);
	for (int m = 0; m + 1 < kModes; ++m)
		setTabOrder(modeButtons[m], modeButtons[m + 1]);

	// Controls.
	connect(enableBox, &QCheckBox::toggled, this,
		[this](bool on) { applyEdit([&] { params->curves_enabled = on ? 1 : 0; }); });
	for (int m = 0; m < kModes; ++m)
		connect(modeButtons[m], &QPushButton::clicked, this, [this, m] { selectMode(m); });
	// activated reports the user's choices, not setCurrentIndex, so sync() cannot trigger a mode
	// change.
	connect(modeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int m) { selectMode(m); });
	connect(bezierBox, &QCheckBox::toggled, this,
		[this](bool on) { applyEdit([&] { grade08_curve_set_bezier(&currentCurve(), on, isHueMode()); }); });
	connect(pickButton, &QPushButton::clicked, this, [this] {
		// Finishes a drag before the pick begins, so the two do not share an edit.
		endDrag(false);
		if (callbacks.pick)
			callbacks.pick(2);
	});
	for (int c = 0; c < 4; ++c)
		connect(channelButtons[c], &QPushButton::clicked, this, [this, c] { selectChannel(c); });
	// The link is a state of the page, not of params, so no edit is made. Switching it on leaves
	// the strengths as they are until the next strength change.
	connect(intensityLinkBox, &QCheckBox::toggled, this, [this](bool on) { intensityLink = on; });
	connect(resetChannelButton, &QPushButton::clicked, this, [this] {
		applyEdit([&] {
			// A freshly reset parameter set supplies the default curve, so just this channel's
			// curve is copied and the other channels keep theirs.
			auto fresh = std::make_unique<grade08_params>();
			grade08_params_reset(fresh.get());
			params->curve[channel] = fresh->curve[channel];
			params->curve_intensity[channel] = 1.0f;
			selected = -1;
		});
	});
	for (int s = 0; s < 3; ++s)
		connect(softChannelButtons[s], &QPushButton::clicked, this, [this, s] {
			// Chooses which channel the soft clip rows show. No parameter changes, but the rows
			// have to be reloaded.
			softChannel = s;
			sync();
		});
	connect(rgbLinkBox, &QCheckBox::toggled, this, [this](bool on) { applyEdit([&] { setRgbLink(on); }); });
	connect(resetSoftButton, &QPushButton::clicked, this,
		[this] { applyEdit([&] { grade08_soft_clip_reset(params); }); });
	connect(inputSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
		if (selected < 0 || selected >= currentCurve().count)
			return;
		// y is read back and passed unchanged, so the anchor moves along x alone. In a hue mode 90
		// is divided by 360 and gives x = 0.25.
		applyEdit([&] {
			const float y = currentCurve().point[selected].y;
			moveSelected(static_cast<float>(v / inputScale()), y);
		});
	});
	connect(outputSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
		if (selected < 0 || selected >= currentCurve().count)
			return;
		applyEdit([&] {
			const float x = currentCurve().point[selected].x;
			moveSelected(x, outputFromShown(mode, v));
		});
	});
	connect(zoomButton, &QPushButton::clicked, this,
		[this](bool checked) { canvas->setMinimumHeight(checked ? 580 : 290); });
	connect(histogramBox, &QCheckBox::toggled, this, [this](bool on) {
		showHistogram = on;
		canvas->update();
	});
}

void Curves::selectMode(int m)
{
	// Ends the drag while mode still names the dragged curve. The selection is an index into that
	// curve and means nothing in the next one, so it is cleared.
	endDrag(false);
	mode = std::clamp(m, 0, kModes - 1);
	selected = -1;
	sync();
}

void Curves::selectChannel(int c)
{
	// The same order as in selectMode: finish on the old curve, then switch and drop its
	// selection.
	endDrag(false);
	channel = std::clamp(c, 0, 3);
	selected = -1;
	sync();
}

void Curves::setStrength(int row, double percent)
{
	const float value = static_cast<float>(percent / 100.0);
	// With the link on, row is ignored and the four strengths become equal, so earlier differences
	// between them are lost.
	if (intensityLink) {
		for (float &strength : params->curve_intensity)
			strength = value;
	} else {
		params->curve_intensity[row] = value;
	}
}

void Curves::setSoftClip(int row, double shown)
{
	// Softness rows are percentages; the low and high limits are shown on a 0..1023 scale, so 512
	// is stored as about 0.5005.
	const float f = static_cast<float>((row == 1 || row == 3) ? shown / 100.0 : shown / 1023.0);
	for (int c = 0; c < 3; ++c) {
		// Linked, the change goes to the three channels; otherwise just to the one shown.
		if (!params->soft_clip_link && c != softChannel)
			continue;
		grade08_soft_clip &clip = params->soft_clip[c];
		switch (row) {
		case 0:
			// Low may not pass high, and case 2 holds the reverse. With high at 0.6, an entry of
			// 818 (about 0.8) is stored as 0.6.
			clip.low = std::min(clip.high, f);
			break;
		case 1:
			clip.low_soft = f;
			break;
		case 2:
			clip.high = std::max(clip.low, f);
			break;
		default:
			clip.high_soft = f;
			break;
		}
	}
}

void Curves::setRgbLink(bool on)
{
	params->soft_clip_link = on ? 1 : 0;
	// Unlinking leaves the values as they are. Linking copies the shown channel over the others,
	// so they start out equal.
	if (!on)
		return;
	const grade08_soft_clip shown = params->soft_clip[softChannel];
	for (grade08_soft_clip &clip : params->soft_clip)
		clip = shown;
}

void Curves::localReset()
{
	// In a cross mode just the current curve returns to its default; the other cross curves are
	// untouched.
	if (mode == 0) {
		grade08_curves_reset(params);
	} else {
		auto fresh = std::make_unique<grade08_params>();
		grade08_params_reset(fresh.get());
		params->secondary[mode - 1] = fresh->secondary[mode - 1];
	}
	selected = -1;
}

void Curves::sync()
{
	// Saved and restored rather than set to false at the end, so a nested call does not clear the
	// flag for an outer one.
	const bool was = syncing;
	syncing = true;
	const CurveMode &m = kModeTable[mode];
	const grade08_curve &curve = currentCurve();
	{
		const QSignalBlocker block(enableBox);
		enableBox->setText(text("曲线 · %1").arg(text(m.title)));
		enableBox->setChecked(params->curves_enabled != 0);
	}
	{
		const QSignalBlocker block(modeCombo);
		modeCombo->setCurrentIndex(mode);
	}
	for (int i = 0; i < kModes; ++i) {
		const QSignalBlocker block(modeButtons[i]);
		modeButtons[i]->setChecked(i == mode);
	}
	{
		const QSignalBlocker block(bezierBox);
		bezierBox->setChecked(curve.bezier != 0);
	}
	{
		const QSignalBlocker block(rgbLinkBox);
		rgbLinkBox->setChecked(params->soft_clip_link != 0);
	}
	{
		const QSignalBlocker block(intensityLinkBox);
		intensityLinkBox->setChecked(intensityLink);
	}
	for (int c = 0; c < 4; ++c) {
		const QSignalBlocker block(channelButtons[c]);
		channelButtons[c]->setChecked(c == channel);
	}
	for (int s = 0; s < 3; ++s) {
		const QSignalBlocker block(softChannelButtons[s]);
		softChannelButtons[s]->setChecked(s == softChannel);
	}
	// Channels, strengths and soft clip belong to the tone curves, so the cross modes hide them.
	inspector->setVisible(mode == 0);
	// The curve may have lost points since the last refresh. This has to come before the reads of
	// point[selected] below.
	if (selected >= curve.count)
		selected = -1;

	const double scale = inputScale();
	const bool hasSelection = selected >= 0;
	{
		const QSignalBlocker blockIn(inputSpin);
		const QSignalBlocker blockOut(outputSpin);
		double lo = 0.0, hi = scale;
		// Keeps a typed x between the neighbouring anchors: with neighbours at 0.25 and 0.75 the
		// range is 0.255 to 0.745. The first and last anchors may go as far as 0 and 1. Hue modes
		// keep the full range, since anchors there can wrap around.
		if (hasSelection && !isHueMode()) {
			if (selected > 0)
				lo = (curve.point[selected - 1].x + kMinGap) * scale;
			if (selected < curve.count - 1)
				hi = (curve.point[selected + 1].x - kMinGap) * scale;
		}
		// The ranges are set before the values, because setValue clamps to the range in force and
		// would otherwise use the limits of the previous anchor or mode.
		inputSpin->setRange(lo, hi);
		outputSpin->setRange(m.outputMin, m.outputMax);
		inputSpin->setEnabled(hasSelection);
		outputSpin->setEnabled(hasSelection);
		if (hasSelection) {
			inputSpin->setValue(curve.point[selected].x * scale);
			outputSpin->setValue(shownOutput(mode, curve.point[selected].y));
		}
	}
	inputLabel->setText(text(m.inputCaption));
	outputLabel->setText(text(m.outputCaption));

	for (int i = 0; i < 4; ++i)
		strengthRows[i].setValue(params->curve_intensity[i] * 100.0);
	// The rows show the chosen soft clip channel. The factors reverse the divisions in
	// setSoftClip.
	const grade08_soft_clip &clip = params->soft_clip[softChannel];
	softClipRows[0].setValue(clip.low * 1023.0);
	softClipRows[1].setValue(clip.low_soft * 100.0);
	softClipRows[2].setValue(clip.high * 1023.0);
	softClipRows[3].setValue(clip.high_soft * 100.0);

	canvas->update();
	syncing = was;
}

// Leaves the ranges, captions and buttons as the last sync() set them, so a change of mode,
// channel or selection needs the full refresh.
void Curves::syncInspector()
{
	const bool was = syncing;
	syncing = true;
	const grade08_curve &curve = currentCurve();
	if (selected >= curve.count)
		selected = -1;
	if (selected >= 0) {
		// Without the blockers, setting the values would run the valueChanged handlers and start
		// another edit in the middle of the drag.
		const QSignalBlocker blockIn(inputSpin);
		const QSignalBlocker blockOut(outputSpin);
		inputSpin->setValue(curve.point[selected].x * inputScale());
		outputSpin->setValue(shownOutput(mode, curve.point[selected].y));
	}
	canvas->update();
	syncing = was;
}

void Curves::resizeEvent(QResizeEvent *event)
{
	ToolBase::resizeEvent(event);
	// The pointers are null until build() fills them, so a resize that comes earlier has nothing
	// to arrange.
	if (!mainRow || !inspector)
		return;
	// A narrow page stacks the inspector under the canvas. The 220 limit is lifted there so that
	// it can use the full width, and put back when the two are side by side again.
	if (width() < 650) {
		mainRow->setDirection(QBoxLayout::TopToBottom);
		inspector->setMaximumWidth(QWIDGETSIZE_MAX);
	} else {
		mainRow->setDirection(QBoxLayout::LeftToRight);
		inspector->setMaximumWidth(220);
	}
}
