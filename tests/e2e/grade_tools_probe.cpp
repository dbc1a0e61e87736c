// A companion module for the end-to-end run: the input type
// "r417_e2e_grade_tools_probe". On create and on every update it acts, on the
// UI thread, on the standalone grade editor's tool pages as a user does:
// "press" with "source" and "filter" presses that property button; "tab"
// clicks the module tab with that text; "click" clicks the window's button
// with that object name or text; "combo" chooses item "index" of that combo
// box; "wheel" turns the wheel by "delta" over the widget with that object
// name; "file" types that path into the open file dialog and accepts it;
// "px", "py" click the preview at those fractions of its widget; "shortcut"
// fires the window's "undo" or "redo"; "grab" saves a PNG of the window.
// "gesture" runs mouse and key steps on canvas "canvas", separated by ';':
// "d X Y [c|s]" a left press (with Ctrl or Shift), "m X Y" a move with the
// left button held, "u X Y" its release, "r X Y" a right click, "k NAME" a
// key (Escape, Delete). X Y are curve values on "curves", node coordinates on
// "web", "grid0" and "grid1" and fractions of the canvas on "warper". "storm"
// (ms) then moves the held pointer every 2 ms between the gesture's last
// point and (sx, sy) and releases it there. A 4 ms heartbeat runs from the
// first act on: each report gives the longest gap of the UI thread's event
// loop since the last one, the editor count, the mouse grabber, whether the
// shown canvas takes input and the status line.
#include "tests/e2e/companion_clicks.h"
#include "tests/e2e/companion_input.h"
#include "tests/e2e/companion_widgets.h"

#include <obs-module.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string press, source, filter, tab, click, combo, wheel, canvas, gesture, shortcut, file, grab;
	int index = 0;
	int delta = -120;
	int storm = 0;
	double sx = 0.5, sy = 0.5;
	bool pick = false;
	double px = 0.5, py = 0.5;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[grade-tools-probe] %lld: %s", token, line.toUtf8().constData());
}

struct Heartbeat {
	QTimer timer;
	QElapsedTimer beat;
	qint64 maxGap = 0;
};

Heartbeat *heartbeat()
{
	static Heartbeat *h = nullptr;
	if (!h) {
		h = new Heartbeat;
		h->timer.setTimerType(Qt::PreciseTimer);
		h->timer.setInterval(4);
		QObject::connect(&h->timer, &QTimer::timeout, &h->timer,
				 [] { h->maxGap = std::max(h->maxGap, h->beat.restart()); });
		h->beat.start();
		h->timer.start();
	}
	return h;
}

QWidget *editorWindow()
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->objectName() == QStringLiteral("gradeEditorQt08") && widget->isVisible())
			return widget;
	return nullptr;
}

QWidget *canvasOf(const std::string &which)
{
	QWidget *window = editorWindow();
	if (!window)
		return nullptr;
	const QString name = which == "curves" ? QStringLiteral("curveCanvas08") : QStringLiteral("warperCanvas08");
	QWidget *canvas = window->findChild<QWidget *>(name);
	return canvas && canvas->isVisible() ? canvas : nullptr;
}

// "curves": curve values on the plot inset 28 left, 14 top, 14 right, 28
// bottom; "warper": fractions of the canvas; "web": node coordinates of the web
// at zoom 1; "grid0", "grid1": node coordinates of that grid at zoom 1.
QPoint canvasPoint(QWidget *canvas, const std::string &which, double x, double y)
{
	if (which == "warper")
		return QPoint(int(canvas->width() * x), int(canvas->height() * y));
	const QRectF plot = QRectF(canvas->rect()).adjusted(10.0, 12.0, -10.0, -16.0);
	if (which == "web") {
		const double r = std::min(plot.width(), plot.height()) * 0.46, k = 0.866025404;
		const QPointF c = plot.center();
		return QPointF(c.x() + (-0.5 * x - k * y) * r, c.y() - (k * x - 0.5 * y) * r).toPoint();
	}
	if (which == "grid0" || which == "grid1") {
		const double w = (plot.width() - 12.0) / 2.0;
		const QRectF g(plot.left() + (which == "grid1" ? w + 12.0 : 0.0), plot.top(), w, plot.height());
		return QPointF(g.center().x() + (x - 0.5) * g.width(), g.center().y() - (y - 0.5) * g.height())
			.toPoint();
	}
	const double w = canvas->width() - 42.0, h = canvas->height() - 42.0;
	return QPoint(int(28.0 + w * x + 0.5), int(14.0 + h * (1.0 - y) + 0.5));
}

void mouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
	const Qt::MouseButton pressed = type == QEvent::MouseMove ? Qt::NoButton : button;
	const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons()
									 : Qt::MouseButtons(button);
	QMouseEvent event(type, at, widget->mapToGlobal(at), pressed, held, mods);
	QApplication::sendEvent(widget, &event);
}

void key(QWidget *widget, const std::string &name)
{
	const int code = name == "Escape" ? Qt::Key_Escape : name == "Delete" ? Qt::Key_Delete : 0;
	QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
	QApplication::sendEvent(widget, &press);
	QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
	QApplication::sendEvent(widget, &release);
}

// The mouse is sent to the grabber while there is one, as the host's window system does.
QWidget *receiver(QWidget *canvas)
{
	QWidget *grabber = QWidget::mouseGrabber();
	return grabber ? grabber : canvas;
}

void runGesture(const Act &act, QPoint *last)
{
	std::istringstream steps(act.gesture);
	std::string step;
	while (std::getline(steps, step, ';')) {
		QWidget *canvas = canvasOf(act.canvas);
		if (!canvas) {
			log(act.token, QStringLiteral("no canvas for '%1'").arg(QString::fromStdString(step)));
			return;
		}
		std::istringstream in(step);
		std::string op, mod;
		double x = 0, y = 0;
		in >> op;
		if (op == "k") {
			in >> mod;
			key(QApplication::focusWidget() ? QApplication::focusWidget() : canvas, mod);
			continue;
		}
		in >> x >> y >> mod;
		const QPoint at = canvasPoint(canvas, act.canvas, x, y);
		const Qt::KeyboardModifiers mods = mod == "c"   ? Qt::ControlModifier
						   : mod == "s" ? Qt::ShiftModifier
								: Qt::NoModifier;
		*last = at;
		if (op == "d")
			mouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
		else if (op == "m")
			mouse(receiver(canvas), QEvent::MouseMove, at, Qt::LeftButton, mods);
		else if (op == "u")
			mouse(receiver(canvas), QEvent::MouseButtonRelease, at, Qt::LeftButton, mods);
		else if (op == "r") {
			mouse(canvas, QEvent::MouseButtonPress, at, Qt::RightButton, mods);
			mouse(receiver(canvas), QEvent::MouseButtonRelease, at, Qt::RightButton, mods);
		}
	}
}

QString statusText()
{
	if (QWidget *window = editorWindow())
		for (QLabel *label : window->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
			return label->text();
	return QString();
}

void report(const Act &act)
{
	Heartbeat *h = heartbeat();
	const qint64 gap = std::max(h->maxGap, h->beat.elapsed());
	h->maxGap = 0;
	int editors = 0;
	for (QWidget *widget : QApplication::allWidgets())
		editors += widget->objectName() == QStringLiteral("gradeEditorQt08");
	QWidget *grabber = QWidget::mouseGrabber();
	QWidget *canvas = canvasOf("curves");
	if (!canvas)
		canvas = canvasOf("warper");
	log(act.token, QStringLiteral("longest loop gap %1 ms, editors %2, grabber '%3', canvas %4, status '%5'")
			       .arg(gap)
			       .arg(editors)
			       .arg(grabber ? grabber->objectName() : QString())
			       .arg(!canvas               ? QStringLiteral("none")
				    : canvas->isEnabled() ? QStringLiteral("enabled")
							  : QStringLiteral("disabled"))
			       .arg(statusText()));
	log(act.token, QStringLiteral("done"));
}

// Moves the held pointer every 2 ms between the gesture's last point and (sx, sy), then releases it there.
void storm(const Act &act, QPoint from)
{
	struct Storm {
		QTimer driver;
		QElapsedTimer clock;
		int moves = 0;
	};
	auto state = std::make_shared<Storm>();
	state->clock.start();
	Storm *raw = state.get();
	raw->driver.setTimerType(Qt::PreciseTimer);
	raw->driver.setInterval(2);
	const Act copy = act;
	QObject::connect(&raw->driver, &QTimer::timeout, &raw->driver, [state, copy, from]() mutable {
		if (!state)
			return;
		Storm &s = *state;
		QWidget *canvas = canvasOf(copy.canvas);
		const bool over = s.clock.elapsed() >= copy.storm || !canvas;
		if (canvas) {
			const QPoint to = canvasPoint(canvas, copy.canvas, copy.sx, copy.sy);
			const double f = over ? 1.0 : double((s.moves * 37) % 101) / 100.0;
			const QPoint at = from + (to - from) * f;
			mouse(receiver(canvas), QEvent::MouseMove, at, Qt::LeftButton, Qt::NoModifier);
			if (over)
				mouse(receiver(canvas), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoModifier);
		}
		++s.moves;
		if (!over)
			return;
		s.driver.stop();
		log(copy.token, QStringLiteral("storm %1 moves in %2 ms").arg(s.moves).arg(s.clock.elapsed()));
		report(copy);
		QTimer::singleShot(0, [keep = std::move(state)] {});
	});
	raw->driver.start();
}

void clickNamed(const Act &act)
{
	QWidget *window = editorWindow();
	const QString wanted = QString::fromStdString(act.click);
	bool done = false;
	if (window)
		for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
			if ((button->objectName() == wanted || button->text() == wanted) && button->isVisible() &&
			    button->isEnabled()) {
				button->click();
				done = true;
				break;
			}
	log(act.token, QStringLiteral("click %1: %2").arg(wanted).arg(done ? 1 : 0));
}

// Chooses an item of the window's combo box with that object name, as a user does.
void chooseItem(const Act &act)
{
	QWidget *window = editorWindow();
	QComboBox *combo = window ? window->findChild<QComboBox *>(QString::fromStdString(act.combo)) : nullptr;
	if (combo && act.index >= 0 && act.index < combo->count()) {
		combo->setCurrentIndex(act.index);
		Q_EMIT combo->activated(act.index);
	}
	log(act.token,
	    QStringLiteral("combo %1 %2: %3").arg(QString::fromStdString(act.combo)).arg(act.index).arg(combo ? 1 : 0));
}

// The wheel turned by "delta" (default -120: a notch toward the user) over the
// window's widget with that object name, the left button held.
void turnWheel(const Act &act)
{
	QWidget *window = editorWindow();
	QWidget *widget = window ? window->findChild<QWidget *>(QString::fromStdString(act.wheel)) : nullptr;
	if (widget) {
		const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
		QWheelEvent event(at, QPointF(widget->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, act.delta),
				  Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
		QApplication::sendEvent(widget, &event);
	}
	auto *combo = qobject_cast<QComboBox *>(widget);
	log(act.token, QStringLiteral("wheel %1: %2, index %3, enabled %4, visible %5")
			       .arg(QString::fromStdString(act.wheel))
			       .arg(widget ? 1 : 0)
			       .arg(combo ? combo->currentIndex() : -1)
			       .arg(widget && widget->isEnabled() ? 1 : 0)
			       .arg(widget && widget->isVisible() ? 1 : 0));
}

// The preview: the largest direct child of the splitter's left side.
void pickPreview(const Act &act)
{
	QWidget *window = editorWindow();
	QSplitter *splitter = window ? window->findChild<QSplitter *>() : nullptr;
	QWidget *left = splitter && splitter->count() > 0 ? splitter->widget(0) : nullptr;
	QWidget *best = left ? companion::largestShownChild(left) : nullptr;
	if (!best) {
		log(act.token, QStringLiteral("no preview"));
		return;
	}
	const QPoint at(int(best->width() * act.px), int(best->height() * act.py));
	companion::mouseAt(best, QEvent::MouseButtonPress, at);
	companion::mouseAt(best, QEvent::MouseButtonRelease, at);
	log(act.token,
	    QStringLiteral("picked at %1,%2 of %3x%4").arg(at.x()).arg(at.y()).arg(best->width()).arg(best->height()));
}

void fireShortcut(const Act &act)
{
	QWidget *window = editorWindow();
	const QKeySequence wanted = act.shortcut == "undo" ? QKeySequence(QKeySequence::Undo)
							   : QKeySequence(QKeySequence::Redo);
	bool done = false;
	if (window)
		for (QShortcut *shortcut : window->findChildren<QShortcut *>())
			if (shortcut->key() == wanted) {
				Q_EMIT shortcut->activated();
				done = true;
				break;
			}
	log(act.token, QStringLiteral("shortcut %1: %2").arg(QString::fromStdString(act.shortcut)).arg(done ? 1 : 0));
}

void chooseFile(const Act &act)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
			log(act.token, QStringLiteral("file dialog '%1'").arg(dialog->windowTitle()));
			// Typed into the name field, as a user does (selectFile leaves a focused field alone).
			const QString path = QString::fromStdString(act.file);
			if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
				name->setText(path);
			else
				dialog->selectFile(path);
			static_cast<QDialog *>(dialog)->accept();
			log(act.token, QStringLiteral("file dialog still shown %1").arg(dialog->isVisible() ? 1 : 0));
			return;
		}
	log(act.token, QStringLiteral("no file dialog"));
}

void actNow(void *param)
{
	std::unique_ptr<Act> act(static_cast<Act *>(param));
	heartbeat();
	if (!act->press.empty()) {
		r417::SourceRef source(obs_get_source_by_name(act->source.c_str()));
		r417::SourceRef filter(source && !act->filter.empty()
					       ? obs_source_get_filter_by_name(source.get(), act->filter.c_str())
					       : nullptr);
		const char *outcome =
			companion::pressButton(act->filter.empty() ? source.get() : filter.get(), act->press.c_str());
		log(act->token, QStringLiteral("press %1: %2").arg(QString::fromStdString(act->press), outcome));
	}
	if (!act->tab.empty()) {
		QWidget *window = editorWindow();
		log(act->token,
		    QStringLiteral("tab %1: %2")
			    .arg(QString::fromStdString(act->tab))
			    .arg(window && companion::clickTab(window, QString::fromStdString(act->tab)) ? 1 : 0));
	}
	if (!act->click.empty())
		clickNamed(*act);
	if (!act->combo.empty())
		chooseItem(*act);
	if (!act->wheel.empty())
		turnWheel(*act);
	if (!act->file.empty())
		chooseFile(*act);
	if (act->pick)
		pickPreview(*act);
	if (!act->shortcut.empty())
		fireShortcut(*act);
	if (!act->grab.empty()) {
		QWidget *window = editorWindow();
		log(act->token, window ? companion::grabAtSizeHint(window, QString::fromStdString(act->grab))
				       : QStringLiteral("no window to grab"));
	}
	QPoint last;
	if (!act->gesture.empty())
		runGesture(*act, &last);
	if (act->storm > 0 && canvasOf(act->canvas))
		storm(*act, last);
	else
		report(*act);
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->press = text(settings, "press");
	act->source = text(settings, "source");
	act->filter = text(settings, "filter");
	act->tab = text(settings, "tab");
	act->click = text(settings, "click");
	act->combo = text(settings, "combo");
	act->wheel = text(settings, "wheel");
	if (obs_data_has_user_value(settings, "delta"))
		act->delta = int(obs_data_get_int(settings, "delta"));
	act->index = int(obs_data_get_int(settings, "index"));
	act->canvas = text(settings, "canvas");
	act->gesture = text(settings, "gesture");
	act->shortcut = text(settings, "shortcut");
	act->file = text(settings, "file");
	act->grab = text(settings, "grab");
	act->storm = int(obs_data_get_int(settings, "storm"));
	act->sx = obs_data_get_double(settings, "sx");
	act->sy = obs_data_get_double(settings, "sy");
	act->pick = obs_data_has_user_value(settings, "px");
	act->px = obs_data_get_double(settings, "px");
	act->py = obs_data_get_double(settings, "py");
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_grade_tools_probe", "r417 e2e grade tools probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
