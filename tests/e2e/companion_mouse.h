// Mouse input the companion test modules send to the host's widgets, as a
// user's hand would.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>

#include <algorithm>

namespace companion {

// Where the handle of a horizontal slider sits at fraction f of its range.
inline QPoint handleAt(QSlider *slider, double f)
{
	const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
	const int span = std::max(1, slider->width() - length);
	const int value = slider->minimum() + int((slider->maximum() - slider->minimum()) * f);
	const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span) + length / 2;
	return QPoint(x, slider->height() / 2);
}

// A left-button press, move or release at `at` in widget's coordinates.
inline void mouse(QWidget *widget, QEvent::Type type, QPoint at)
{
	const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
	const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
	QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
	QApplication::sendEvent(widget, &event);
}

} // namespace companion
