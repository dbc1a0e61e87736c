/*
 * Builds the depth-of-field panel and ties its controls to one JSON lens object. Edits go from a
 * widget's signal to changed(), while presets and reset alter the lens and call commitNow(). In
 * the other direction, each control registers a syncer while the layout is built, and
 * syncControls() runs them all to show the lens in the widgets. Blocked signals and the syncing
 * flag keep that second path from being taken for user edits.
 */
#include "depth/depth08_panel.h"

#include "depth/depth08_lens.h"
#include "editors/cancel_safe_slider.h"
#include "workspace/ui_theme.h"

#include <obs-module.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

// obs_module_text hands back the key itself when the locale has no entry, so a result equal to the
// key means the fallback is used. A null fallback gives an empty string.
QString depth08_text(const char *key, const char *fallback)
{
	const char *text = key ? obs_module_text(key) : nullptr;
	if (text && std::strcmp(text, key) != 0)
		return QString::fromUtf8(text);
	return QString::fromUtf8(fallback ? fallback : "");
}

namespace Depth08 {
namespace {

// Halves away from zero, as the slider positions are counted.
int roundSteps(double value)
{
	return int(std::lround(value));
}

// A slider position as the spin box would show it: rounded to the row's
// decimals, so the last position is the row's maximum and not a hair above it.
double stepValue(int position, double min, double step, int decimals)
{
	// In the aperture row (min 0.7, step 0.1, one decimal) position 11 gives 1.8 and position 313
	// gives 32.0. Without the rounding, a binary fraction could land just above the limit that
	// depth08_lens_validate accepts.
	const double scale = std::pow(10.0, decimals);
	return std::round((position * step + min) * scale) / scale;
}

int decimalsFor(double step)
{
	return step < 0.1 ? 2 : (step < 1 ? 1 : 0);
}

// JSON values as the controls compare them: numbers by value.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
	if (a.isDouble() && b.isDouble())
		return a.toDouble() == b.toDouble();
	return a == b;
}

QPushButton *plainButton(const QString &text, QWidget *parent)
{
	auto *button = new QPushButton(text, parent);
	// In a dialog, Enter clicks an auto-default button, so confirming a typed number could trigger
	// a preset or a reset.
	button->setAutoDefault(false);
	return button;
}

} // namespace

// buildLayout must run before syncControls because it registers the syncers. The sources are held
// by weak references, so an open panel doesn't keep them alive; either may be null, and routing is
// set up only with both.
Panel::Panel(obs_source_t *cameraSource, obs_source_t *matteSource, QWidget *parent)
	: QWidget(parent),
	  lens(depth08_lens_defaults()),
	  commitCall(33)
{
	if (cameraSource)
		camera = obs_source_get_weak_source(cameraSource);
	if (matteSource)
		matte = obs_source_get_weak_source(matteSource);
	setObjectName(QStringLiteral("depth08Panel"));
	if (cameraSource && matteSource)
		routing.reset(Routing::stateFor(cameraSource, matteSource));

	buildLayout();

	saveTimer = new QTimer(this);
	saveTimer->setSingleShot(true);
	saveTimer->setInterval(500);
	connect(saveTimer, &QTimer::timeout, this, [this] { onSaveTimer(); });
	auto *refresh = new QTimer(this);
	refresh->setInterval(100);
	connect(refresh, &QTimer::timeout, this, [this] { refreshStatus(); });
	refresh->start();

	UiTheme14::applyBase(this);
	setStyleSheet(styleSheet() + QStringLiteral(" #depth08Panel {background:#252525;} "
						    "#depth08Panel QDoubleSpinBox[depthHero=\"true\"] "
						    "{font-size:24px;font-weight:500;min-height:38px;}"));
	UiTheme14::stylePopups(this);

	syncControls();
	refreshStatus();
}

QLabel *Panel::mutedLabel(const QString &text)
{
	auto *label = new QLabel(text, this);
	label->setWordWrap(true);
	label->setProperty("muted", true);
	return label;
}

// Joins a spin box and a slider to one numeric lens key. The lambdas keep the key pointer and not
// a copy of the text, so it must outlive the panel; the callers pass string literals. Their min
// and max repeat the limits in depth08_lens_validate, so a change to one needs the other.
QWidget *Panel::number(const char *key, const QString &label, double min, double max, double step,
		       const QString &suffix, bool hero)
{
	auto *row = new QWidget(this);
	auto *layout = new QVBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(6);
	auto *title = new QLabel(label, row);
	layout->addWidget(title);

	const int decimals = decimalsFor(step);
	auto *spin = new QDoubleSpinBox(row);
	spin->setObjectName(QStringLiteral("depth08_") + QString::fromUtf8(key));
	spin->setAccessibleName(label);
	spin->setDecimals(decimals);
	spin->setRange(min, max);
	spin->setSingleStep(step);
	spin->setSuffix(suffix);
	// valueChanged then waits until typing is finished; otherwise entering 150 as the focal length
	// would first apply 15.
	spin->setKeyboardTracking(false);
	spin->setMinimumWidth(84);
	if (hero)
		spin->setProperty("depthHero", true);
	if (std::strcmp(key, "aperture") == 0) {
		spin->setSuffix(QString());
		spin->setPrefix(QStringLiteral("f/ "));
	}
	title->setBuddy(spin);
	layout->addWidget(spin);

	auto *slider = new CancelSafeSlider(Qt::Horizontal, row);
	slider->setAccessibleName(label);
	// The slider counts whole steps from min: (32 - 0.7) / 0.1 makes 313 the top position for the
	// aperture. The quotient can fall just under the whole number, and a plain cast would then
	// lose the last step.
	slider->setRange(0, roundSteps((max - min) / step));
	layout->addWidget(slider);

	// Loading a value must not come back as an edit, so both widgets are blocked. For a manual_m
	// of 1.53 the spin box shows 1.53 while the slider goes to 26, the position of 1.55, and the
	// lens stays at 1.53.
	syncers.push_back([this, spin, slider, key, min, step] {
		const QSignalBlocker blockSpin(spin);
		const QSignalBlocker blockSlider(slider);
		const double value = lens.value(QString::fromUtf8(key)).toDouble(0);
		spin->setValue(value);
		slider->setValue(roundSteps((value - min) / step));
	});

	connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, key](double v) {
		if (!syncing)
			changed(key, v, false);
	});
	connect(slider, &QSlider::sliderPressed, this, [this] { beginEdit(); });
	// Drag, keyboard and wheel all arrive here. With the spin box blocked, one slider move makes
	// one call of changed(), and isSliderDown() tells it whether a drag is under way.
	connect(slider, &QSlider::valueChanged, this, [this, spin, slider, key, min, step, decimals](int i) {
		if (syncing)
			return;
		const double v = stepValue(i, min, step, decimals);
		{
			const QSignalBlocker blockSpin(spin);
			spin->setValue(v);
		}
		changed(key, v, slider->isSliderDown());
	});
	// The flush comes first, while editing is still set. savePending is read after it, so a save
	// marked by then starts its countdown here.
	connect(slider, &QSlider::sliderReleased, this, [this] {
		commitCall.flush();
		if (editing) {
			editing = false;
			editStartLens = QJsonObject();
			if (savePending)
				saveTimer->start();
		}
	});
	return row;
}

// Each item carries its JSON value as item data, and changed() gets that value, not the translated
// text. The values must stay among those depth08_lens_validate accepts, and key must outlive the
// panel as in number().
QComboBox *Panel::combo(QVBoxLayout *layout, const char *key, const QString &label,
			const QList<std::pair<QString, QJsonValue>> &items)
{
	auto *row = new QWidget(this);
	auto *line = new QHBoxLayout(row);
	line->setContentsMargins(0, 3, 0, 3);
	auto *title = new QLabel(label, row);
	auto *box = new QComboBox(row);
	box->setObjectName(QStringLiteral("depth08_") + QString::fromUtf8(key));
	box->setAccessibleName(label);
	box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
	for (const auto &item : items)
		box->addItem(item.first, item.second.toVariant());
	title->setBuddy(box);
	line->addWidget(title);
	line->addWidget(box, 1);
	layout->addWidget(row);

	syncers.push_back([this, box, key] {
		const QSignalBlocker block(box);
		const QJsonValue want = lens.value(QString::fromUtf8(key));
		// Without a match the index stays -1, which shows an empty box instead of a wrong choice.
		int found = -1;
		for (int i = 0; i < box->count() && found < 0; ++i)
			if (sameValue(QJsonValue::fromVariant(box->itemData(i)), want))
				found = i;
		box->setCurrentIndex(found);
	});
	connect(box, QOverload<int>::of(&QComboBox::activated), this,
		[this, box, key](int i) { changed(key, QJsonValue::fromVariant(box->itemData(i)), false); });
	return box;
}

void Panel::buildLayout()
{
	auto *column = new QVBoxLayout(this);
	column->setContentsMargins(0, 12, 0, 8);
	column->setSpacing(16);

	// 1 header: title and the enable switch
	auto *header = new QHBoxLayout;
	auto *title = new QLabel(depth08_text("Depth08.Title", "景深镜头"), this);
	title->setProperty("heading", true);
	header->addWidget(title);
	header->addStretch(1);
	auto *enable = new UiTheme14::Switch14(this);
	enable->setObjectName(QStringLiteral("depth08_enabled"));
	enable->setAccessibleName(depth08_text("Depth08.Enable", "启用景深实验版"));
	header->addWidget(enable);
	column->addLayout(header);
	// toggled also fires on setChecked, and the handler below doesn't test syncing, so this
	// blocker alone keeps a sync from counting as a user's switch.
	syncers.push_back([this, enable] {
		const QSignalBlocker block(enable);
		enable->setChecked(lens.value(QStringLiteral("enabled")).toBool());
	});
	connect(enable, &QCheckBox::toggled, this, [this](bool on) { changed("enabled", on, false); });

	// 2, 3 the sources line and the notice
	sources = mutedLabel(depth08_text("Depth08.ReadSources", "读取当前摄像头与背景"));
	column->addWidget(sources);
	column->addWidget(mutedLabel(depth08_text(
		"Depth08.SelectedOnly", "实验版 · 仅所选背景计算景深与呼吸，其他背景保留参数并停止景深运算")));

	// 4 quick presets
	auto *presets = new QHBoxLayout;
	const char *presetKeys[3][2] = {{"Depth08.Natural", "自然直播"},
					{"Depth08.Shallow", "浅景深"},
					{"Depth08.LowPreset", "低负载 A"}};
	// The index is the link to kPresets in applyQuickPreset, so both lists must keep the same
	// order: button 1 applies the row with 85 mm and aperture 1.8.
	for (int i = 0; i < 3; ++i) {
		QPushButton *button = plainButton(depth08_text(presetKeys[i][0], presetKeys[i][1]), this);
		connect(button, &QPushButton::clicked, this, [this, i] { applyQuickPreset(i); });
		presets->addWidget(button);
	}
	column->addLayout(presets);

	// 5 hero row: aperture | focal length over its range
	auto *hero = new QHBoxLayout;
	hero->setSpacing(16);
	hero->addWidget(number("aperture", depth08_text("Depth08.Aperture", "光圈"), 0.7, 32, 0.1, QString(), true), 1,
			Qt::AlignTop);
	auto *focal = new QWidget(this);
	auto *focalColumn = new QVBoxLayout(focal);
	focalColumn->setContentsMargins(0, 0, 0, 0);
	focalColumn->addWidget(
		number("focal_mm", depth08_text("Depth08.Focal", "模拟焦距"), 12, 300, 1, QStringLiteral(" mm"), true));
	focalRange = new QComboBox(focal);
	focalRange->setObjectName(QStringLiteral("depth08_focal_range"));
	focalRange->setAccessibleName(depth08_text("Depth08.FocalRange", "焦段范围"));
	focalRange->addItem(QStringLiteral("24–70 mm"));
	focalRange->addItem(QStringLiteral("70–200 mm"));
	focalRange->addItem(depth08_text("Depth08.CustomFocal", "自定义焦距"));
	focalColumn->addWidget(focalRange);
	hero->addWidget(focal, 1, Qt::AlignTop);
	column->addLayout(hero);
	// The range box is not a lens key; its entry is derived from focal_mm at each sync. 50 selects
	// the first range, 85 the second, and 20 or 250 the custom entry.
	syncers.push_back([this] {
		const QSignalBlocker block(focalRange);
		const double mm = lens.value(QStringLiteral("focal_mm")).toDouble();
		focalRange->setCurrentIndex(mm >= 24 && mm <= 70 ? 0 : (mm > 70 && mm <= 200 ? 1 : 2));
	});
	connect(focalRange, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { rangeHint(i); });

	// 6 focus mode
	auto *focusRow = new QHBoxLayout;
	auto *focusGroup = new QButtonGroup(this);
	focusGroup->setExclusive(true);
	QPushButton *autoButton = plainButton(depth08_text("Depth08.Auto", "自动跟随"), this);
	QPushButton *manualButton = plainButton(depth08_text("Depth08.Manual", "手动对焦"), this);
	autoButton->setCheckable(true);
	manualButton->setCheckable(true);
	focusGroup->addButton(autoButton, 0);
	focusGroup->addButton(manualButton, 1);
	focusRow->addWidget(autoButton);
	focusRow->addWidget(manualButton);
	column->addLayout(focusRow);
	// An exclusive group ignores setChecked(false) on its checked button, so going to manual takes
	// effect at the second call: checking that button releases the other. Both are set so that
	// either direction works.
	syncers.push_back([this, autoButton, manualButton] {
		const QSignalBlocker blockAuto(autoButton);
		const QSignalBlocker blockManual(manualButton);
		const bool automatic = lens.value(QStringLiteral("auto_focus")).toBool();
		autoButton->setChecked(automatic);
		manualButton->setChecked(!automatic);
	});
	connect(autoButton, &QPushButton::clicked, this, [this] { changed("auto_focus", true, false); });
	connect(manualButton, &QPushButton::clicked, this, [this] { changed("auto_focus", false, false); });

	// 7..10
	manualRow = number("manual_m", depth08_text("Depth08.ManualDistance", "手动对焦距离"), 0.25, 30, 0.05,
			   QStringLiteral(" m"), false);
	column->addWidget(manualRow);
	column->addWidget(number("focus_seconds", depth08_text("Depth08.Transition", "对焦过渡"), 0.1, 1.5, 0.05,
				 depth08_text("Depth08.Seconds", " 秒"), false));
	column->addWidget(number("breathing_pct", depth08_text("Depth08.Breathing", "镜头呼吸"), 0, 3, 0.05,
				 QStringLiteral(" %"), false));
	combo(column, "quality", depth08_text("Depth08.Quality", "渲染档"),
	      {{depth08_text("Depth08.QualityB", "B 电影均衡"), QJsonValue(QStringLiteral("B"))},
	       {depth08_text("Depth08.QualityA", "A 低负载"), QJsonValue(QStringLiteral("A"))}});

	// 11, 12 the advanced section
	QPushButton *advancedToggle = plainButton(depth08_text("Depth08.AdvancedClosed", "进阶光学与背景 ▸"), this);
	advancedToggle->setCheckable(true);
	column->addWidget(advancedToggle);
	auto *advanced = new QWidget(this);
	auto *advancedColumn = new QVBoxLayout(advanced);
	advancedColumn->setContentsMargins(0, 0, 0, 0);
	advancedColumn->setSpacing(14);
	combo(advancedColumn, "mode", depth08_text("Depth08.Mode", "虚化关系"),
	      {{depth08_text("Depth08.Physical", "真实光学"), QJsonValue(QStringLiteral("physical"))},
	       {depth08_text("Depth08.Presentation", "远端强制清晰"), QJsonValue(QStringLiteral("presentation"))}});
	advancedColumn->addWidget(number("sensor_mm", depth08_text("Depth08.Sensor", "传感器宽度"), 10, 70, 0.1,
					 QStringLiteral(" mm"), false));
	advancedColumn->addWidget(number("background_m", depth08_text("Depth08.BackgroundDistance", "背景最近距离"),
					 0.5, 50, 0.1, depth08_text("Depth08.VirtualMetres", " m（虚拟）"), false));
	advancedColumn->addWidget(number("depth_scale", depth08_text("Depth08.DepthScale", "背景纵深倍率"), 0.1, 5,
					 0.05, depth08_text("Depth08.Times", " 倍"), false));
	combo(advancedColumn, "blades", depth08_text("Depth08.Bokeh", "散景光圈"),
	      {{depth08_text("Depth08.Circle", "圆形"), QJsonValue(0.0)},
	       {depth08_text("Depth08.Blades7", "7 叶片"), QJsonValue(7.0)},
	       {depth08_text("Depth08.Blades9", "9 叶片"), QJsonValue(9.0)},
	       {depth08_text("Depth08.Blades11", "11 叶片"), QJsonValue(11.0)}});
	advancedColumn->addWidget(
		number("roundness", depth08_text("Depth08.Roundness", "光圈圆润度"), 0, 1, 0.05, QString(), false));
	combo(advancedColumn, "breathing_direction", depth08_text("Depth08.Direction", "呼吸方向"),
	      {{depth08_text("Depth08.Near", "靠近时放大"), QJsonValue(QStringLiteral("near"))},
	       {depth08_text("Depth08.Far", "远离时放大"), QJsonValue(QStringLiteral("far"))}});
	advanced->hide();
	column->addWidget(advanced);
	// Whether the section is open is kept in the button and not in the lens, so a new panel starts
	// with it closed.
	connect(advancedToggle, &QPushButton::toggled, this, [advanced, advancedToggle](bool open) {
		advanced->setVisible(open);
		advancedToggle->setText(open ? depth08_text("Depth08.AdvancedOpen", "进阶光学与背景 ▾")
					     : depth08_text("Depth08.AdvancedClosed", "进阶光学与背景 ▸"));
	});

	// 13 reset, save, load
	auto *buttons = new QHBoxLayout;
	buttons->addStretch(1);
	QPushButton *reset = plainButton(depth08_text("Depth08.Reset", "重置"), this);
	QPushButton *save = plainButton(depth08_text("Depth08.Save", "保存"), this);
	QPushButton *load = plainButton(depth08_text("Depth08.Load", "输入"), this);
	connect(reset, &QPushButton::clicked, this, [this] { resetLens(); });
	connect(save, &QPushButton::clicked, this, [this] { chooseFile(true); });
	connect(load, &QPushButton::clicked, this, [this] { chooseFile(false); });
	buttons->addWidget(reset);
	buttons->addWidget(save);
	buttons->addWidget(load);
	column->addLayout(buttons);

	// 14 the status line (kept hidden), 15 stretch
	status = mutedLabel(depth08_text("Depth08.Disabled", "景深已关闭 · 原画面输出"));
	status->setObjectName(QStringLiteral("depth08_status"));
	status->hide();
	column->addWidget(status);
	column->addStretch(1);
}

// Shows the lens in the widgets without changing it. Call it after replacing or editing the lens
// from code; syncing must stay set until the last syncer has run, because the spin box and slider
// handlers test it.
void Panel::syncControls()
{
	syncing = true;
	for (const auto &sync : syncers)
		sync();
	if (manualRow)
		manualRow->setVisible(!lens.value(QStringLiteral("auto_focus")).toBool());
	syncing = false;
}

// findChildren searches the whole tree, so the closed advanced section is covered too. A new
// control needs its own loop unless it derives from one of these four classes.
void Panel::setControlsEnabled(bool enabled)
{
	for (QAbstractButton *w : findChildren<QAbstractButton *>())
		w->setEnabled(enabled);
	for (QDoubleSpinBox *w : findChildren<QDoubleSpinBox *>())
		w->setEnabled(enabled);
	for (QSlider *w : findChildren<QSlider *>())
		w->setEnabled(enabled);
	for (QComboBox *w : findChildren<QComboBox *>())
		w->setEnabled(enabled);
}

// Moves the focal length only when it lies outside the picked range, and then to the low end: at
// 100 mm, picking 24–70 gives 24, while 50 mm would stay. The custom entry spans 12 to 300, the
// limits of focal_mm, so it leaves a valid value alone and just sets the tooltip.
void Panel::rangeHint(int index)
{
	double lo = 12, hi = 300;
	if (index == 0) {
		lo = 24;
		hi = 70;
	} else if (index == 1) {
		lo = 70;
		hi = 200;
	}
	const double mm = lens.value(QStringLiteral("focal_mm")).toDouble();
	if (mm < lo || mm > hi)
		changed("focal_mm", lo, false);
	focalRange->setToolTip(depth08_text("Depth08.RangeHint", "焦段参考：%1–%2 mm；仍可输入 12–300 mm 自定义值")
				       .arg(lo, 0, 'g')
				       .arg(hi, 0, 'g'));
}

// Overwrites four keys and leaves the rest, such as enabled and the focus mode, as they are.
// Preset 1 sets quality B, 85 mm, aperture 1.8 and 0.5 % breathing. An index outside 0 to 2
// changes nothing.
void Panel::applyQuickPreset(int preset)
{
	static const struct {
		const char *quality;
		double focal, aperture, breathing;
	} kPresets[3] = {{"B", 50, 2.8, 0.3}, {"B", 85, 1.8, 0.5}, {"A", 50, 2.8, 0.3}};
	if (preset < 0 || preset > 2)
		return;
	const auto &p = kPresets[preset];
	lens.insert(QStringLiteral("quality"), QString::fromUtf8(p.quality));
	lens.insert(QStringLiteral("focal_mm"), p.focal);
	lens.insert(QStringLiteral("aperture"), p.aperture);
	lens.insert(QStringLiteral("breathing_pct"), p.breathing);
	commitNow();
}

void Panel::resetLens()
{
	// Read before the defaults replace the lens; otherwise a reset would also switch the effect
	// off, as enabled defaults to false.
	const QJsonValue enabled = lens.value(QStringLiteral("enabled"));
	lens = depth08_lens_defaults();
	lens.insert(QStringLiteral("enabled"), enabled);
	commitNow();
}

} // namespace Depth08

// Returns a plain QWidget, which flushDepthPanel turns back into a Panel by dynamic_cast. Qt
// deletes the panel with its parent; without a parent the caller must delete it.
QWidget *createDepthPanel(obs_source_t *camera, obs_source_t *matte, QWidget *parent)
{
	return new Depth08::Panel(camera, matte, parent);
}

void flushDepthPanel(QWidget *widget)
{
	// A null widget, or one of another class, makes the cast null and is ignored.
	if (auto *panel = dynamic_cast<Depth08::Panel *>(widget))
		panel->flush();
}

// Cancelling does the same as flushDepthPanel and restores no earlier lens.
void cancelDepthPanel(QWidget *widget)
{
	flushDepthPanel(widget);
}
