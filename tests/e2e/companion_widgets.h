// Widget look-ups shared by the companion test modules that inspect the
// region editor inside the host.
#pragma once

#include <QWidget>

namespace companion {

// The largest direct child of a region editor: its canvas.
inline QWidget *editorCanvas(QWidget *editor)
{
	QWidget *best = nullptr;
	for (QWidget *child : editor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
		if (!best || child->width() * child->height() > best->width() * best->height())
			best = child;
	return best;
}

} // namespace companion
