// Clicks and grabs shared by the companion test modules that act on the
// module's pages inside the host as a user would.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>
#include <QTabBar>
#include <QWidget>

namespace companion {

// A left-button press or release at `at` in widget's coordinates.
inline void mouseAt(QWidget *widget, QEvent::Type type, QPoint at)
{
	QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
			  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(widget, &event);
}

// Clicks the first visible, enabled button of window with this text; false where there is none.
inline bool clickButton(QWidget *window, const QString &wanted)
{
	for (QPushButton *button : window->findChildren<QPushButton *>())
		if (button->isVisible() && button->isEnabled() && button->text() == wanted) {
			button->click();
			return true;
		}
	return false;
}

// Clicks, by the mouse, the first enabled tab of a visible tab bar of window
// with this text; false where there is none.
inline bool clickTab(QWidget *window, const QString &wanted)
{
	for (QTabBar *tabs : window->findChildren<QTabBar *>()) {
		if (!tabs->isVisible())
			continue;
		for (int i = 0; i < tabs->count(); ++i) {
			if (tabs->tabText(i) != wanted || !tabs->isTabEnabled(i))
				continue;
			const QPoint centre = tabs->tabRect(i).center();
			mouseAt(tabs, QEvent::MouseButtonPress, centre);
			mouseAt(tabs, QEvent::MouseButtonRelease, centre);
			return true;
		}
	}
	return false;
}

// Clicks, by the mouse, the first item of a visible list of window with this
// text; false where there is none.
inline bool clickListItem(QWidget *window, const QString &wanted)
{
	for (QListWidget *list : window->findChildren<QListWidget *>()) {
		if (!list->isVisible())
			continue;
		for (int i = 0; i < list->count(); ++i) {
			if (list->item(i)->text() != wanted)
				continue;
			const QPoint centre = list->visualItemRect(list->item(i)).center();
			mouseAt(list->viewport(), QEvent::MouseButtonPress, centre);
			mouseAt(list->viewport(), QEvent::MouseButtonRelease, centre);
			return true;
		}
	}
	return false;
}

// Saves a PNG of widget laid out at least at its size hint (where the host's
// dock cuts it) and gives it back its size; says "grabbed WxH: 1" (0 where
// the file was not written).
inline QString grabAtSizeHint(QWidget *widget, const QString &path)
{
	const QSize size = widget->size().expandedTo(widget->sizeHint());
	const QSize kept = widget->size();
	widget->resize(size);
	const bool saved = widget->grab().save(path, "PNG");
	widget->resize(kept);
	return QStringLiteral("grabbed %1x%2: %3").arg(size.width()).arg(size.height()).arg(saved ? 1 : 0);
}

} // namespace companion
