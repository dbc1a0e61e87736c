// Ending dialogs and their owners safely while a dialog may be running a nested
// event loop (QDialog::exec, such as a file dialog's own warning): objects of
// that loop live on the stack, so whatever owns them must not be deleted inside
// it. Dialogs are closed innermost first, one per turn of the event loop, and
// the owner goes once none is open. UI thread only.
#pragma once

#include <QPointer>

#include <functional>

class QDialog;
class QObject;
class QWidget;

// The innermost open dialog among owner's descendants, or null.
QDialog *innermostOpenDialog(QObject *owner);
// Closes the dialog and the dialogs it opened, innermost first.
void closeDialogInnermostFirst(const QPointer<QDialog> &dialog);
// Closes owner's open dialogs innermost first, then runs `end` (now when none
// is open, else in a later turn; never once owner is gone).
void endWhenDialogsClosed(QWidget *owner, const std::function<void()> &end);
