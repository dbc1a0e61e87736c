/*
 * Swallows the mouse moves and the release of a drag once cancelDrag has ended it, through a flag
 * that the next press clears.
 */
#include "editors/cancel_safe_slider.h"

#include <QMouseEvent>

CancelSafeSlider::CancelSafeSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {}

void CancelSafeSlider::cancelDrag()
{
	// Tested before setSliderDown below makes isSliderDown false; with no gesture under way the
	// flag stays as it was.
	if (isSliderDown() || QWidget::mouseGrabber() == this)
		cancelled = true;
	setRepeatAction(SliderNoAction, 500, 50);
	setSliderDown(false);
	if (QWidget::mouseGrabber() == this)
		releaseMouse();
}

void CancelSafeSlider::mousePressEvent(QMouseEvent *event)
{
	cancelled = false;
	QSlider::mousePressEvent(event);
}

void CancelSafeSlider::mouseMoveEvent(QMouseEvent *event)
{
	if (cancelled) {
		event->accept();
		return;
	}
	QSlider::mouseMoveEvent(event);
}

void CancelSafeSlider::mouseReleaseEvent(QMouseEvent *event)
{
	if (cancelled) {
		event->accept();
		return;
	}
	QSlider::mouseReleaseEvent(event);
}
