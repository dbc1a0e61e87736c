// Mouse and wheel events at exact (fractional) widget positions, delivered
// straight to a widget in Qt 5 and Qt 6 alike (QTest's mouse move in Qt 5
// moves the system cursor and carries no buttons); a slider's parts as its
// style places them, a combo box pick, and a settle of the event loop.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>

namespace testinput {

// Posted events and deferred deletes, `rounds` times over.
inline void settle(int rounds = 5)
{
	for (int i = 0; i < rounds; ++i) {
		QApplication::processEvents();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}
}

// Picks entry index as the user does: shown, then activated.
inline void choose(QComboBox *combo, int index)
{
	combo->setCurrentIndex(index);
	Q_EMIT combo->activated(index);
}

// The slider's geometry as its style sees it.
inline QStyleOptionSlider sliderOption(const QSlider *s)
{
	QStyleOptionSlider o;
	o.initFrom(s);
	o.orientation = s->orientation();
	o.minimum = s->minimum();
	o.maximum = s->maximum();
	o.sliderPosition = s->sliderPosition();
	o.sliderValue = s->value();
	o.singleStep = s->singleStep();
	o.pageStep = s->pageStep();
	o.upsideDown = false;
	if (s->orientation() == Qt::Horizontal)
		o.state |= QStyle::State_Horizontal;
	o.subControls = QStyle::SC_All;
	return o;
}

inline QRect sliderPart(const QSlider *s, QStyle::SubControl part)
{
	const QStyleOptionSlider o = sliderOption(s);
	return s->style()->subControlRect(QStyle::CC_Slider, &o, part, s);
}

inline QPoint handleCentre(const QSlider *s)
{
	return sliderPart(s, QStyle::SC_SliderHandle).center();
}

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
