// The few Qt 5 / Qt 6 differences the module's sources meet.
#pragma once

#include <QColor>
#include <QMouseEvent>
#include <QString>
#include <QtGlobal>

namespace qtc {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using EnterEvent = QEnterEvent;

inline QPointF eventPos(const QMouseEvent *event)
{
	return event->position();
}

inline QColor colorFromString(const QString &name)
{
	return QColor::fromString(name);
}
#else
using EnterEvent = QEvent;

inline QPointF eventPos(const QMouseEvent *event)
{
	// Relative to the receiving widget and with fractions kept, like position() in the Qt 6
	// branch.
	return event->localPos();
}

inline QColor colorFromString(const QString &name)
{
	// A name that cannot be parsed gives an invalid color, not an exception; callers can test
	// isValid().
	return QColor(name);
}
#endif

} // namespace qtc
