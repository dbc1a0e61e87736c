// Mouse and wheel events at exact (fractional) widget positions, delivered
// straight to a widget in Qt 5 and Qt 6 alike (QTest's mouse move in Qt 5
// moves the system cursor and carries no buttons).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace testinput {

inline bool mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
		  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	const QPointF global = QPointF(w->mapToGlobal(QPoint(0, 0))) + pos;
	QMouseEvent event(type, pos, global, button, buttons, modifiers);
	QApplication::sendEvent(w, &event);
	return event.isAccepted();
}

inline bool press(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
		  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	return mouse(w, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

// A move with the left button held, or with `buttons`.
inline void move(QWidget *w, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
	mouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void release(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
	mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void drag(QWidget *w, QPointF from, QPointF to)
{
	press(w, from);
	move(w, to);
	release(w, to);
}

// One wheel turn of `angleY` eighths of a degree at pos; whether it was accepted.
inline bool wheel(QWidget *w, QPointF pos, int angleY)
{
	const QPointF global = QPointF(w->mapToGlobal(QPoint(0, 0))) + pos;
	QWheelEvent event(pos, global, QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
			  false);
	event.ignore();
	QApplication::sendEvent(w, &event);
	return event.isAccepted();
}

} // namespace testinput
