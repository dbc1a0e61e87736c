/*
 * Holds the edit transaction shared by the tool pages and builds the value rows and header buttons
 * that drive it. beginEdit() copies params into snapshot, the controls then write params in place
 * and fire changed, and the transaction ends through endEdit() or is undone by revertEdit() from
 * the snapshot. The editing flag marks an open transaction, syncing makes control signals count as
 * refreshes instead of edits, and notifying marks time spent inside a transaction callback. Slider
 * drags keep one transaction open from press to release; other changes open and close their own.
 */
#include "grade_tools/tool_base.h"

#include "grade_tools/tool_widgets.h"
#include "workspace/ui_theme.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliderSteps = 10000;

} // namespace

ToolBase::ToolBase(grade08_params *params_, const GradeToolCallbacks08 &callbacks_, QWidget *parent)
	: QWidget(parent),
	  params(params_),
	  callbacks(callbacks_),
	  snapshot(new grade08_params())
{
}

ToolBase::~ToolBase() = default;

void ToolBase::stylePage(const QString &name)
{
	setObjectName(name);
	// The object name has to be set before this, since the rule added below selects by it and so
	// leaves child widgets alone.
	UiTheme14::applyBase(this);
	setStyleSheet(styleSheet() + QStringLiteral("#%1 {background:#252525;}").arg(objectName()));
}

void ToolBase::notify(const std::function<void()> &callback)
{
	if (!callback)
		return;
	// The old value is put back instead of false, so a callback fired inside another one leaves
	// the guard set for the outer one.
	const bool was = notifying;
	notifying = true;
	callback();
	notifying = was;
}

void ToolBase::notifyChanged()
{
	notify(callbacks.changed);
}

void ToolBase::beginEdit()
{
	if (editing)
		return;
	*snapshot = *params;
	// Set before the callback runs, so a nested beginEdit() returns at once and cannot overwrite
	// the snapshot.
	editing = true;
	notify(callbacks.beginEdit);
}

void ToolBase::applyEdit(const std::function<void()> &edit)
{
	if (syncing)
		return;
	finishCanvasDrag();
	beginEdit();
	edit();
	notify(callbacks.changed);
	// The changed callback may have called cancel(), which already closed the transaction; without
	// this test endEdit would fire twice.
	if (editing) {
		editing = false;
		notify(callbacks.endEdit);
	}
	sync();
}

void ToolBase::endEdit()
{
	if (!editing)
		return;
	editing = false;
	notify(callbacks.endEdit);
}

void ToolBase::revertEdit()
{
	if (!editing)
		return;
	*params = *snapshot;
	notify(callbacks.changed);
	if (editing) {
		editing = false;
		notify(callbacks.endEdit);
	}
	sync();
}

void ToolBase::stopSliderDrags()
{
	const auto sliders = findChildren<QSlider *>();
	for (QSlider *slider : sliders) {
		// setSliderDown(false) emits sliderReleased, whose handler would call endEdit() and commit
		// the very change that cancel() is about to revert.
		const QSignalBlocker block(slider);
		if (slider->isSliderDown())
			swallowedSliders.insert(slider);
		slider->setSliderDown(false);
		if (QWidget::mouseGrabber() == slider)
			slider->releaseMouse();
	}
}

void ToolBase::cancel()
{
	stopSliderDrags();
	revertEdit();
}

void ToolBase::reset()
{
	// Clearing editing from inside a changed callback would make the running step skip its
	// endEdit.
	if (notifying)
		return;
	editing = false;
	stopSliderDrags();
	*snapshot = *params;
	sync();
}

bool ToolBase::eventFilter(QObject *watched, QEvent *event)
{
	switch (event->type()) {
	case QEvent::MouseButtonPress:
		// The swallowed release does not take the slider out of the set, so the next press does,
		// and a new drag works again.
		swallowedSliders.remove(watched);
		break;
	case QEvent::MouseMove:
	case QEvent::MouseButtonRelease:
		if (swallowedSliders.contains(watched))
			return true;
		break;
	case QEvent::KeyPress:
		if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && editing) {
			cancel();
			return true;
		}
		break;
	default:
		break;
	}
	return QWidget::eventFilter(watched, event);
}

void ToolBase::Number::setValue(double v) const
{
	const QSignalBlocker blockSpin(spin);
	const QSignalBlocker blockSlider(slider);
	spin->setValue(v);
	// The floor avoids a division by zero when minimum equals maximum. On a range of 0 to 2 the
	// value 0.5 lands on slider step 2500.
	const double range = std::max(spin->maximum() - spin->minimum(), 0.0001);
	const double position = (v - spin->minimum()) * kSliderSteps / range;
	// Rounded, not truncated: a value stored as float and shown again stays on
	// its step, so a single key step never falls back. Not a number: the start.
	slider->setValue(std::isnan(position)
				 ? 0
				 : static_cast<int>(std::lround(std::clamp(position, 0.0, double(kSliderSteps)))));
}

ToolBase::Number ToolBase::number(QGridLayout *grid, int row, const QString &label, double min, double max,
				  int decimals, const std::function<void(double)> &onValue)
{
	Number n;
	n.label = new QLabel(label, this);
	n.slider = new QSlider(Qt::Horizontal, this);
	n.spin = new QDoubleSpinBox(this);
	grid->addWidget(n.label, row, 0);
	grid->addWidget(n.slider, row, 1);
	grid->addWidget(n.spin, row, 2);

	n.slider->setMinimumWidth(24);
	n.slider->setRange(0, kSliderSteps);
	n.spin->setRange(min, max);
	n.spin->setDecimals(decimals);
	double step = 1.0;
	for (int i = 0; i < decimals; ++i)
		step /= 10.0;
	n.spin->setSingleStep(step);
	// A typed number is reported once, when the entry is finished, so it becomes one edit and not
	// one per digit.
	n.spin->setKeyboardTracking(false);
	n.spin->setMinimumWidth(96);
	n.slider->setAccessibleName(label);
	n.spin->setAccessibleName(label);
	n.slider->installEventFilter(this);

	QSlider *slider = n.slider;
	QDoubleSpinBox *spin = n.spin;
	connect(slider, &QSlider::sliderPressed, this, [this] { beginEdit(); });
	connect(slider, &QSlider::valueChanged, this, [this, slider, spin, onValue](int p) {
		if (syncing)
			return;
		finishCanvasDrag();
		// While the handle is held, sliderPressed has opened the transaction and sliderReleased
		// closes it. A key or wheel step has neither, so it opens and closes its own here.
		const bool down = slider->isSliderDown();
		if (!down)
			beginEdit();
		const double value = spin->minimum() + (spin->maximum() - spin->minimum()) * p / kSliderSteps;
		{
			// Unblocked, the spin box would run applyEdit() and close the drag's transaction at
			// its first move.
			const QSignalBlocker block(spin);
			spin->setValue(value);
		}
		onValue(value);
		notify(callbacks.changed);
		if (!down)
			endEdit();
		sync();
	});
	connect(slider, &QSlider::sliderReleased, this, [this] {
		endEdit();
		sync();
	});
	connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
		[this, onValue](double v) { applyEdit([&] { onValue(v); }); });
	return n;
}

std::array<QPushButton *, 3> ToolBase::moduleButtons(int module, QWidget *parent, const std::function<void()> &stopDrag,
						     const std::function<void()> &localReset)
{
	const char *const texts[3] = {"重置", "保存", "输入"};
	const char *const names[3] = {"Reset", "Save", "Import"};
	std::array<QPushButton *, 3> buttons{};
	for (int action = 0; action < 3; ++action) {
		QPushButton *button = makeToolButton(QString::fromUtf8(texts[action]), parent);
		button->setObjectName(QStringLiteral("gradeModule%1%2").arg(module).arg(QLatin1String(names[action])));
		connect(button, &QPushButton::clicked, this, [this, module, action, stopDrag, localReset] {
			// Not sent through notify(), so notifying is not set by it and a reset() the editor
			// makes from inside is not ignored.
			if (callbacks.moduleAction) {
				if (action == 0)
					stopDrag();
				callbacks.moduleAction(module, action);
			} else if (action == 0) {
				localReset();
			}
		});
		buttons[size_t(action)] = button;
	}
	return buttons;
}
