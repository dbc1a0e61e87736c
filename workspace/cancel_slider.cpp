/*
 * One flag carries the state between the handlers: cancelDrag sets it, moves and releases test it
 * before QSlider sees them, and a press clears it.
 */
#include "workspace/cancel_slider.h"

#include <QMouseEvent>

CancelSlider08::CancelSlider08(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void CancelSlider08::cancelDrag()
{
	cancelled = true;
	setRepeatAction(SliderNoAction, 500, 50);
}

void CancelSlider08::mousePressEvent(QMouseEvent *event)
{
	// Cleared before the base handler runs, so that a cancelDrag called from a slot during the
	// press still holds afterwards.
	cancelled = false;
	QSlider::mousePressEvent(event);
}

void CancelSlider08::mouseReleaseEvent(QMouseEvent *event)
{
	if (cancelled) {
		event->accept();
		return;
	}
	QSlider::mouseReleaseEvent(event);
}

void CancelSlider08::mouseMoveEvent(QMouseEvent *event)
{
	if (cancelled) {
		event->accept();
		return;
	}
	QSlider::mouseMoveEvent(event);
}
