// Widget look-ups shared by the companion test modules that inspect the
// module's editors inside the host.
#pragma once

#include <QWidget>

namespace companion {

// The largest direct child of `parent` that it shows: a hidden one keeps the
// 640 x 480 of a widget never laid out, more than a canvas on a scaled screen.
inline QWidget *largestShownChild(QWidget *parent)
{
	QWidget *best = nullptr;
	for (QWidget *child : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
		if (child->isVisibleTo(parent) &&
		    (!best || child->width() * child->height() > best->width() * best->height()))
			best = child;
	return best;
}

// The largest direct child of a region editor: its canvas.
inline QWidget *editorCanvas(QWidget *editor)
{
	return largestShownChild(editor);
}

} // namespace companion
