/*
 * Rejects open dialogs from the deepest outward: each step closes one, then a zero timer repeats
 * the search in a later turn until none is left.
 */
#include "workspace/dialog_closing.h"

#include <QDialog>
#include <QList>
#include <QTimer>

#include <algorithm>

QDialog *innermostOpenDialog(QObject *owner)
{
	if (!owner)
		return nullptr;
	for (QDialog *dialog : owner->findChildren<QDialog *>()) {
		if (!dialog->isVisible())
			continue;
		const QList<QDialog *> inner = dialog->findChildren<QDialog *>();
		// findChildren searches all depths and hidden dialogs do not count: if A holds B and B
		// holds C, with only C hidden, B is returned.
		if (std::none_of(inner.begin(), inner.end(), [](QDialog *d) { return d->isVisible(); }))
			return dialog;
	}
	return nullptr;
}

void closeDialogInnermostFirst(const QPointer<QDialog> &dialog)
{
	if (!dialog || !dialog->isVisible())
		return;
	QDialog *inner = innermostOpenDialog(dialog.data());
	if (!inner) {
		dialog->reject();
		return;
	}
	// Its loop returns in this turn; the outer one closes in the next.
	inner->reject();
	QTimer::singleShot(0, dialog.data(), [dialog] { closeDialogInnermostFirst(dialog); });
}

void endWhenDialogsClosed(QWidget *owner, const std::function<void()> &end)
{
	if (!owner)
		return;
	QDialog *inner = innermostOpenDialog(owner);
	if (!inner) {
		if (end)
			end();
		return;
	}
	inner->reject();
	const QPointer<QWidget> guard(owner);
	// With owner as the timer's context, its destruction drops the queued step, and end with it.
	QTimer::singleShot(0, owner, [guard, end] { endWhenDialogsClosed(guard.data(), end); });
}
