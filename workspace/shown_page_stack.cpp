/*
 * Reports the measures of the page its inner stack shows, and asks the parent layout to measure
 * again when that page changes or a layout request arrives.
 */
#include "workspace/shown_page_stack.h"

#include <QEvent>
#include <QStackedWidget>

#include <algorithm>

ShownPageStack08::ShownPageStack08(QWidget *parent) : QWidget(parent), stack(new QStackedWidget(this))
{
	connect(stack, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize ShownPageStack08::sizeHint() const
{
	const QWidget *shown = stack->currentWidget();
	return shown ? shown->sizeHint().expandedTo(shown->minimumSizeHint()) : QSize(0, 0);
}

QSize ShownPageStack08::minimumSizeHint() const
{
	const QWidget *shown = stack->currentWidget();
	return shown ? shown->minimumSizeHint() : QSize(0, 0);
}

bool ShownPageStack08::hasHeightForWidth() const
{
	const QWidget *shown = stack->currentWidget();
	return shown && shown->hasHeightForWidth();
}

int ShownPageStack08::heightForWidth(int width) const
{
	const QWidget *shown = stack->currentWidget();
	// -1 is Qt's answer for a widget whose height does not depend on its width.
	if (!shown || !shown->hasHeightForWidth())
		return -1;
	return std::max(shown->heightForWidth(width), shown->minimumSizeHint().height());
}

bool ShownPageStack08::event(QEvent *event)
{
	// The stack's pages changed their measures.
	if (event->type() == QEvent::LayoutRequest)
		updateGeometry();
	return QWidget::event(event);
}

void ShownPageStack08::resizeEvent(QResizeEvent *event)
{
	// No layout manages the stack, so it must be given the full area on each resize.
	stack->setGeometry(rect());
	QWidget::resizeEvent(event);
}
