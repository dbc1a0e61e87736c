/*
 * Maps a row's value range linearly onto integer slider positions and back, and tracks one held
 * button so that a drag can be cut short. The press handler records the button and the release
 * handler answers only that button. Ending a drag sets a flag that drops moves and releases until
 * the next press clears it.
 */
#include "grade/grade_param_slider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cmath>

double param_slider_value(int position, double min, double max)
{
	return min + (max - min) * double(position) / double(kParamSliderSteps);
}

int param_slider_position(double value, double min, double max)
{
	// Catches an empty or reversed range before the division. Otherwise 0.5 in 0..2 gives
	// round(0.25 · 2000) = 500.
	if (!(max > min) || !std::isfinite(value))
		return 0;
	const double p = std::round((value - min) / (max - min) * double(kParamSliderSteps));
	return int(std::clamp(p, 0.0, double(kParamSliderSteps)));
}

ParamSlider::ParamSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
	setRange(0, kParamSliderSteps);
}

void ParamSlider::mousePressEvent(QMouseEvent *event)
{
	swallowRelease = false;
	// The left button, or another that QSlider acts on (asked as it asks) pressed alone.
	const int others = (style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons) |
			    style()->styleHint(QStyle::SH_Slider_PageSetButtons)) &
			   ~int(Qt::LeftButton);
	// buttons() includes the button just pressed, so equality means no other one is held.
	const bool alone = event->buttons() == event->button();
	if (event->button() == Qt::LeftButton || ((event->button() & others) && alone)) {
		pressed = true;
		pressButton = event->button();
		if (onPressed)
			onPressed();
	}
	QSlider::mousePressEvent(event);
}

void ParamSlider::mouseMoveEvent(QMouseEvent *event)
{
	if (swallowRelease) {
		event->accept();
		return;
	}
	QSlider::mouseMoveEvent(event);
}

void ParamSlider::mouseReleaseEvent(QMouseEvent *event)
{
	if (swallowRelease) {
		event->accept();
		return;
	}
	QSlider::mouseReleaseEvent(event);
	if (pressed && event->button() == pressButton) {
		pressed = false;
		if (onReleased)
			onReleased();
	}
}

void ParamSlider::endDrag()
{
	const bool grabbing = QWidget::mouseGrabber() == this;
	if (!pressed && !isSliderDown() && !grabbing)
		return;
	swallowRelease = true;
	pressed = false;
	// Stops the auto-repeat of a held page press, which would go on moving the slider.
	setRepeatAction(QAbstractSlider::SliderNoAction, 500, 50);
	{
		// setSliderDown(false) emits sliderReleased, which listeners would take for a commit.
		const QSignalBlocker quiet(this);
		setSliderDown(false);
	}
	if (grabbing)
		releaseMouse();
}
