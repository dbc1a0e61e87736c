// A file dialog's own warning ("file not found") runs a nested event loop with
// its box on the stack; tests end a dialog's owner inside such a loop.
#pragma once

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace nestedwarning {

// Runs `during` inside the nested loop of a warning box, a child of `dialog`;
// false when the box was still open after 3 s (whoever ended the owner left it
// open).
inline bool duringAWarningOf(QWidget *dialog, const std::function<void()> &during)
{
	bool leftOpen = false;
	QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("文件不存在。"), QMessageBox::Ok,
			dialog);
	QTimer::singleShot(0, during);
	QTimer::singleShot(3000, &box, [&] {
		leftOpen = true;
		box.reject();
	});
	box.exec();
	return !leftOpen;
}

} // namespace nestedwarning
