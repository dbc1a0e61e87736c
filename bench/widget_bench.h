// Shared pieces of the widget benchmarks: the offscreen platform, the command line
// ([--png DIR] [--runs N] [--only NAME]), pictures of widgets and mouse events sent straight to a widget.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Draws offscreen unless QT_QPA_PLATFORM names a platform; before the application is made.
inline void offscreenUnlessSet()
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
}

struct WidgetArgs {
	QString pngDir; // empty: no pictures
	int runs = 41;
	std::string only; // one figure by name, for instruction counts; empty: all
};

inline WidgetArgs widgetArgs(int argc, char **argv)
{
	WidgetArgs args;
	for (int i = 1; i + 1 < argc; i += 2) {
		const std::string key = argv[i];
		if (key == "--png")
			args.pngDir = QString::fromLocal8Bit(argv[i + 1]);
		else if (key == "--runs")
			args.runs = std::max(3, std::atoi(argv[i + 1]));
		else if (key == "--only")
			args.only = argv[i + 1];
	}
	return args;
}

// Writes a grab of w to DIR/name; says so on stderr where it cannot.
inline void saveGrab(QWidget *w, const QString &dir, const char *name)
{
	const QString path = QDir(dir).filePath(QString::fromLatin1(name));
	if (!w->grab().save(path))
		std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
	QMouseEvent event(type, pos, QPointF(w->mapToGlobal(QPoint(0, 0))) + pos, button, buttons, Qt::NoModifier);
	QApplication::sendEvent(w, &event);
}

} // namespace bench
