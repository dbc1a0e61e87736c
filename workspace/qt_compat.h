// The few Qt 5 / Qt 6 differences the module's sources meet.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QtGlobal>

namespace qtc {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using EnterEvent = QEnterEvent;

// Position in the receiving widget's own coordinates, with any fraction kept.
inline QPointF eventPos(const QMouseEvent *event)
{
	return event->position();
}

inline QColor colorFromString(const QString &name)
{
	return QColor::fromString(name);
}

inline QPointF enterPos(const QEnterEvent *event)
{
	return event->position();
}

// Sends a synthetic mouse event from the primary pointing device; local and
// global position alike.
inline bool sendMouseEvent(QObject *receiver, QEvent::Type type, QPointF pos, Qt::MouseButton button,
			   Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
	// A stack event is enough: sendEvent() delivers it before returning and takes no ownership,
	// whereas postEvent() would need one on the heap.
	QMouseEvent event(type, pos, pos, button, buttons, modifiers, QPointingDevice::primaryPointingDevice());
	return QCoreApplication::sendEvent(receiver, &event);
}
#else
using EnterEvent = QEvent;

inline QPointF eventPos(const QMouseEvent *event)
{
	return event->localPos();
}

inline QColor colorFromString(const QString &name)
{
	return QColor(name);
}

// In this branch EnterEvent is plain QEvent, so a handler has to cast its event to QEnterEvent
// before calling this.
inline QPointF enterPos(const QEnterEvent *event)
{
	return event->localPos();
}

// Same contract as the Qt 6 version: returns what sendEvent() returns, and a receiver that reads
// the global position gets local values.
inline bool sendMouseEvent(QObject *receiver, QEvent::Type type, QPointF pos, Qt::MouseButton button,
			   Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
	QMouseEvent event(type, pos, pos, button, buttons, modifiers);
	return QCoreApplication::sendEvent(receiver, &event);
}
#endif

} // namespace qtc
