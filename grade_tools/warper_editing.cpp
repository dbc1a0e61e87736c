// The web canvas's interaction: presses, drags in the five tool modes, the
// hit test, auto-lock and the keys.
#include "grade_tools/warper_tool.h"

#include <QKeyEvent>
#include <QMouseEvent>

void Warper::down(QMouseEvent *) {}

void Warper::drag(QMouseEvent *) {}

void Warper::key(QKeyEvent *event)
{
	event->ignore();
}

int Warper::hitTest(QPointF, int) const
{
	return -1;
}

void Warper::autoLock() {}

void Warper::syncNodeRows() {}
