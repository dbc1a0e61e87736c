// A companion module for the end-to-end run: the input type
// "r417_e2e_ui_tour". On create and on every update it acts, on the UI
// thread, on one window of the host as a user would and audits what it shows.
// "press" with "source" (and "filter", "*" for a composite camera's own)
// presses that property button first; "window" names the window: "dock" (the
// workspace dock), "main" or a part of a visible top-level window's title;
// "float" (0/1) docks or floats the dock, "size" ("WxH") resizes the window
// (a docked dock only in width); "click" clicks the visible tab, list item
// or button with that text in it; "pick" picks that item of a visible combo;
// "scroll" ("top", "bottom") scrolls its scroll areas; "grab" saves its
// picture to that path; "trace" logs the sizes from the widget of that name up
// to the window. It then logs the window's place on the screen, every visible
// text that does not fit its widget or is spread over far more height than it
// needs, every widget cut off by its parent outside a scroll area, every
// scroll area whose content overflows without a scroll bar, the characters
// its widgets' fonts lack, and ("texts") every visible text.
#include "tests/e2e/companion_clicks.h"
#include "tests/e2e/companion_input.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QLayout>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <string>

// Turns the settings of a test input into one run of user actions and an audit of the window they
// leave behind. The input callback copies the settings into a heap object and queues it for the UI
// thread, where the actions run in a fixed order: press, find the window, float, resize, click,
// pick, scroll. Pending events are then processed, so that the audit measures the finished layout.
// Results go to the host's log under the request's token, and a closing "done" line tells the
// reader that the run is over.
OBS_DECLARE_MODULE()

namespace {

// One request, allocated by queueAct and deleted by actNow. An empty string skips its step, except
// for "window", which is always looked up.
struct Act {
	long long token = 0;
	std::string source, filter, press, window, size, click, pick, scroll, grab, trace;
	// -1 leaves the dock as it is, 1 floats it, and another value from 0 up docks it.
	int floating = -1;
	bool texts = false;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[ui-tour] %lld: %s", token, line.toUtf8().constData());
}

// Names a widget for the log as class, object name, size and position, such as "QLabel#title
// 120x20+8+40". The position is relative to the widget's window, not to the screen.
QString where(const QWidget *widget)
{
	QString name = QString::fromLatin1(widget->metaObject()->className());
	if (!widget->objectName().isEmpty())
		name += QStringLiteral("#") + widget->objectName();
	const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
	return QStringLiteral("%1 %2x%3+%4+%5")
		.arg(name)
		.arg(widget->width())
		.arg(widget->height())
		.arg(at.x())
		.arg(at.y());
}

QDockWidget *dock()
{
	// A docked dock is a child of the main window, so a search of the top-level widgets alone
	// would miss it.
	for (QWidget *widget : QApplication::allWidgets())
		if (auto *d = qobject_cast<QDockWidget *>(widget))
			if (d->windowTitle() == QStringLiteral("Orvane摄像头"))
				return d;
	return nullptr;
}

QWidget *findWindow(const std::string &name)
{
	if (name == "dock")
		return dock();
	if (name == "main")
		return static_cast<QWidget *>(obs_frontend_get_main_window());
	const QString part = QString::fromStdString(name);
	// The first match is taken. An empty name is contained in every title, so it selects whichever
	// visible top-level window comes first.
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->isVisible() && widget->windowTitle().contains(part))
			return widget;
	return nullptr;
}

void press(const Act &act)
{
	// Both libobs lookups return a reference that the caller has to release, so the results are
	// kept in holders. The target below only borrows from them and must not outlive this function.
	r417::SourceRef source(obs_get_source_by_name(act.source.c_str()));
	r417::SourceRef filter(!source || act.filter.empty() ? nullptr
			       : act.filter == "*"           ? companion::cameraFilter(source.get())
						   : obs_source_get_filter_by_name(source.get(), act.filter.c_str()));
	// A filter that was asked for but not found gives a null target; the press does not fall back
	// to the source itself.
	obs_source_t *target = act.filter.empty() ? source.get() : filter.get();
	log(act.token, QStringLiteral("press '%1': %2")
			       .arg(QString::fromStdString(act.press))
			       .arg(QString::fromLatin1(companion::pressButton(target, act.press.c_str()))));
}

// Tries the rows of visible lists first and buttons second, and stops at the first exact match.
// Only column 0 directly under a list's root is searched, so nested tree rows are not found.
bool clickItem(QWidget *window, const QString &wanted)
{
	for (QAbstractItemView *list : window->findChildren<QAbstractItemView *>()) {
		// A hidden list gets a null model, which ends the row loop before it starts.
		QAbstractItemModel *model = list->isVisible() ? list->model() : nullptr;
		for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row) {
			const QModelIndex index = model->index(row, 0, list->rootIndex());
			QString name = index.data(Qt::DisplayRole).toString();
			// A row may be drawn by its own widget and have no display text in the model, so a
			// label in that widget counts as the row's name too.
			if (QWidget *shown = list->indexWidget(index))
				for (QLabel *label : shown->findChildren<QLabel *>())
					if (label->text() == wanted)
						name = wanted;
			if (name != wanted)
				continue;
			// Must come before visualRect: the rectangle is in viewport coordinates, and for a row
			// scrolled out of view its centre would lie outside the viewport.
			list->scrollTo(index);
			const QPoint centre = list->visualRect(index).center();
			companion::mouseAt(list->viewport(), QEvent::MouseButtonPress, centre);
			companion::mouseAt(list->viewport(), QEvent::MouseButtonRelease, centre);
			// Makes the row current whatever the view did with the two mouse events.
			list->setCurrentIndex(index);
			return true;
		}
	}
	for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
		if (button->isVisible() && button->isEnabled() && button->text() == wanted) {
			// The click runs its handlers before it returns, and they may delete widgets, so the
			// loop is left at once.
			button->click();
			return true;
		}
	return false;
}

// Picks the item with this text in the first visible combo that has one, as a user does.
void pick(const Act &act, QWidget *window)
{
	const QString wanted = QString::fromStdString(act.pick);
	for (QComboBox *combo : window->findChildren<QComboBox *>()) {
		// findText matches the whole text here, including case. Hidden and disabled combos count
		// as having no match.
		const int index = combo->isVisible() && combo->isEnabled() ? combo->findText(wanted) : -1;
		if (index < 0)
			continue;
		combo->setCurrentIndex(index);
		// setCurrentIndex does not emit "activated", which Qt keeps for a choice made by the user,
		// so handlers of that signal need this call. The direct connection runs them before "done"
		// is logged.
		QMetaObject::invokeMethod(combo, "activated", Qt::DirectConnection, Q_ARG(int, index));
		log(act.token, QStringLiteral("pick '%1': done").arg(wanted));
		return;
	}
	log(act.token, QStringLiteral("pick '%1': none").arg(wanted));
}

void click(const Act &act, QWidget *window)
{
	const QString wanted = QString::fromStdString(act.click);
	// A tab wins over a list item or button with the same text, because clickItem runs only when
	// no tab was clicked.
	const bool done = companion::clickTab(window, wanted) || clickItem(window, wanted);
	log(act.token,
	    QStringLiteral("click '%1': %2").arg(wanted, done ? QStringLiteral("done") : QStringLiteral("none")));
}

bool insideScrollArea(const QWidget *widget, const QWidget *top)
{
	// Starts at the parent, so a scroll area does not count as inside itself, and stops at top, so
	// scroll areas around the audited window do not count either.
	for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget())
		if (qobject_cast<const QAbstractScrollArea *>(w))
			return true;
	return false;
}

// Advance of the widest line of text in font.
int textWidth(const QFont &font, const QString &value)
{
	const QFontMetrics metrics(font);
	int widest = 0;
	// Measured line by line, since horizontalAdvance does not break at newlines: "ab\nabcd" is as
	// wide as "abcd".
	for (const QString &line : value.split(QLatin1Char('\n')))
		widest = qMax(widest, metrics.horizontalAdvance(line));
	return widest;
}

QString plain(const QLabel *label)
{
	// Markup is removed before measuring; otherwise the tags would count towards the text's width.
	if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
		return label->text();
	QTextDocument document;
	document.setHtml(label->text());
	return document.toPlainText();
}

// Why a visible text does not fit its widget, or an empty string.
QString textFault(QWidget *widget, QString *shown)
{
	// The text goes into shown even when there is no fault, because audit uses it for the cut
	// check, the glyph check and the text listing.
	if (auto *label = qobject_cast<QLabel *>(widget)) {
		*shown = plain(label);
		if (shown->isEmpty())
			return {};
		// A label's margin is not part of its contentsRect, so it is taken off separately.
		const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
								  -label->margin());
		// A line of text spread over far more height than it needs: its layout gave it the space of another.
		const int natural = label->wordWrap() ? label->heightForWidth(label->width())
						      : label->sizeHint().height();
		// With a natural height of 20 the limit is 48, so a label 49 high is reported. One held at
		// that height by its own minimum is not.
		if (label->height() > 2 * natural + 8 && label->minimumHeight() < label->height())
			return QStringLiteral("stretched to height %1 of %2").arg(label->height()).arg(natural);
		// Wrapped text adapts to the width, so only its height is checked.
		if (label->wordWrap())
			return natural > label->height() + 1
				       ? QStringLiteral("wrapped text needs height %1").arg(natural)
				       : QString();
		const int lines = int(shown->count(QLatin1Char('\n'))) + 1;
		const int wide = textWidth(label->font(), *shown);
		if (wide > room.width() + 1)
			return QStringLiteral("text needs width %1 of %2").arg(wide).arg(room.width());
		const int high = lines * QFontMetrics(label->font()).height();
		if (high > room.height() + 2)
			return QStringLiteral("text needs height %1 of %2").arg(high).arg(room.height());
		return {};
	}
	if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
		*shown = button->text();
		// Buttons placed in a tab bar, such as its scroll arrows, are not judged.
		if (shown->isEmpty() || qobject_cast<QTabBar *>(widget->parentWidget()))
			return {};
		const QSize hint = button->sizeHint();
		if (hint.width() > button->width() + 1)
			return QStringLiteral("button needs width %1").arg(hint.width());
		if (button->fontMetrics().height() > button->contentsRect().height())
			return QStringLiteral("text needs height %1").arg(button->fontMetrics().height());
		return {};
	}
	if (auto *combo = qobject_cast<QComboBox *>(widget)) {
		*shown = combo->currentText();
		// An editable combo shows its text in a child line edit, which the audit visits
		// separately.
		if (shown->isEmpty() || combo->isEditable())
			return {};
		QStyleOptionComboBox option;
		option.initFrom(combo);
		option.editable = false;
		option.currentText = *shown;
		option.subControls = QStyle::SC_All;
		// The style gives the part left for the text, without frame and arrow. Comparing with the
		// combo's full width would miss text that runs under the arrow.
		const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
								   QStyle::SC_ComboBoxEditField, combo);
		const int wide = QFontMetrics(combo->font()).horizontalAdvance(*shown);
		return wide > field.width() + 1
			       ? QStringLiteral("item needs width %1 of %2").arg(wide).arg(field.width())
			       : QString();
	}
	if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
		QStringList names;
		int total = 0;
		QString fault;
		for (int i = 0; i < tabs->count(); ++i) {
			names << tabs->tabText(i);
			total += tabs->tabRect(i).width();
			const int wide = QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(i));
			if (wide > tabs->tabRect(i).width())
				fault = QStringLiteral("tab '%1' needs width %2 of %3")
						.arg(tabs->tabText(i))
						.arg(wide)
						.arg(tabs->tabRect(i).width());
		}
		*shown = names.join(QLatin1Char('|'));
		// Takes precedence over a single tab's fault: three tabs of 100 in a bar 280 wide give
		// "tabs need width 300". Otherwise the last tab that is too narrow is reported.
		if (total > tabs->width() + 1)
			return QStringLiteral("tabs need width %1").arg(total);
		return fault;
	}
	if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
		*shown = spin->text();
		QLineEdit *edit = spin->findChild<QLineEdit *>();
		if (!edit || shown->isEmpty())
			return {};
		const int wide = QFontMetrics(edit->font()).horizontalAdvance(*shown);
		const int room = edit->contentsRect().width() - 4;
		return wide > room ? QStringLiteral("value needs width %1 of %2").arg(wide).arg(room) : QString();
	}
	if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
		*shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
		// A line edit scrolls its text, so a long value is not a fault.
		return {};
	}
	if (auto *group = qobject_cast<QGroupBox *>(widget))
		*shown = group->title();
	return {};
}

// A widget is cut off when its parent shows less than all of it.
QString cutFault(QWidget *widget, QWidget *top)
{
	// Being partly out of view is normal inside a scroll area; scrollFault checks those areas
	// instead.
	if (widget == top || insideScrollArea(widget, top) || widget->width() <= 0 || widget->height() <= 0)
		return {};
	QWidget *parent = widget->parentWidget();
	if (!parent || widget->isWindow())
		return {};
	// Both rectangles are in the parent's coordinates. A 50x20 widget at x 170 in a parent 200
	// wide leaves 30x20 inside.
	const QRect inside = parent->rect().intersected(widget->geometry());
	if (inside == widget->geometry())
		return {};
	if (inside.isEmpty())
		return QStringLiteral("outside its parent %1x%2").arg(parent->width()).arg(parent->height());
	return QStringLiteral("shown %1x%2 of it in its parent").arg(inside.width()).arg(inside.height());
}

QString scrollFault(QAbstractScrollArea *area)
{
	auto *scroll = qobject_cast<QScrollArea *>(area);
	QWidget *content = scroll ? scroll->widget() : nullptr;
	// Item views and text editors are scroll areas without a content widget, and they are skipped.
	if (!content)
		return {};
	const QSize view = scroll->viewport()->size();
	// Resizable content is fitted to the viewport, so its current size hides an overflow; its
	// minimum is used instead, the larger of hint and set value in each direction. Other content
	// keeps its own size.
	const QSize needed = scroll->widgetResizable() ? content->minimumSizeHint().expandedTo(content->minimumSize())
						       : content->size();
	QStringList faults;
	if (needed.height() > view.height() + 1 && !scroll->verticalScrollBar()->isVisible())
		faults << QStringLiteral("content height %1 over %2 without a scroll bar")
				  .arg(needed.height())
				  .arg(view.height());
	if (needed.width() > view.width() + 1 && !scroll->horizontalScrollBar()->isVisible())
		faults << QStringLiteral("content width %1 over %2 without a scroll bar")
				  .arg(needed.width())
				  .arg(view.width());
	return faults.join(QStringLiteral("; "));
}

void audit(const Act &act, QWidget *window)
{
	const QPoint at = window->mapToGlobal(QPoint(0, 0));
	log(act.token, QStringLiteral("window '%1' %2x%3+%4+%5 floating %6 minimum %7x%8")
			       .arg(window->windowTitle())
			       .arg(window->width())
			       .arg(window->height())
			       .arg(at.x())
			       .arg(at.y())
			       .arg(window->isWindow() ? 1 : 0)
			       .arg(window->minimumSizeHint().width())
			       .arg(window->minimumSizeHint().height()));
	int faults = 0;
	QString fallback; // characters the widget's own font lacks
	for (QWidget *widget : window->findChildren<QWidget *>()) {
		// findChildren also returns dialogs owned by the window, which are windows of their own.
		// Comparing with window->window() keeps the children of a docked dock, whose window is the
		// main window.
		if (!widget->isVisible() || widget->window() != window->window())
			continue;
		QString shown;
		const QString fault = textFault(widget, &shown);
		if (!fault.isEmpty()) {
			++faults;
			log(act.token, QStringLiteral("clipped %1 '%2': %3").arg(where(widget), shown, fault));
		}
		const QString cut = cutFault(widget, window);
		// Only widgets with text count as cut. A widget can be both clipped and cut, and then adds
		// two faults.
		if (!cut.isEmpty() && !shown.isEmpty()) {
			++faults;
			log(act.token, QStringLiteral("cut %1 '%2': %3").arg(where(widget), shown, cut));
		}
		if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
			const QString fault2 = scrollFault(area);
			if (!fault2.isEmpty()) {
				++faults;
				log(act.token, QStringLiteral("overflow %1: %2").arg(where(widget), fault2));
			}
		}
		if (!shown.isEmpty()) {
			const QFontMetrics metrics(widget->font());
			// Works on whole code points, so a surrogate pair is looked up as one character.
			// Spaces and control characters are skipped.
			for (const uint ch : shown.toUcs4())
				if (ch > 0x20 && !metrics.inFontUcs4(ch) && !fallback.contains(QChar(ch)))
					fallback += QString::fromUcs4(&ch, 1);
		}
		if (act.texts && !shown.isEmpty())
			log(act.token, QStringLiteral("text %1 '%2'%3")
					       .arg(where(widget), shown,
						    widget->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
	}
	// Informational only: missing glyphs do not raise the fault count.
	if (!fallback.isEmpty())
		log(act.token, QStringLiteral("glyphs from a fallback font: %1").arg(fallback));
	log(act.token, QStringLiteral("faults %1").arg(faults));
}

// The chain of sizes from the widget named "trace" up to the window.
void trace(const Act &act, QWidget *window)
{
	// An unknown name gives null, and then no trace line is logged.
	QWidget *widget = window->findChild<QWidget *>(QString::fromStdString(act.trace));
	for (; widget && widget != window; widget = widget->parentWidget()) {
		QLayout *layout = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr;
		// indexOf gives -1 for a widget that is not a direct item of the parent's layout, for
		// instance one in a nested layout. The log then shows a height of -1.
		const int at = layout ? layout->indexOf(widget) : -1;
		const QSize item = at >= 0 ? layout->itemAt(at)->sizeHint() : QSize();
		log(act.token, QStringLiteral("trace %1 hint %2x%3 min %4x%5 policy %6/%7, in its layout %8 high")
				       .arg(where(widget))
				       .arg(widget->sizeHint().width())
				       .arg(widget->sizeHint().height())
				       .arg(widget->minimumSizeHint().width())
				       .arg(widget->minimumSizeHint().height())
				       .arg(int(widget->sizePolicy().horizontalPolicy()))
				       .arg(int(widget->sizePolicy().verticalPolicy()))
				       .arg(item.height()));
	}
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	// Comes before the window lookup, so a window that the button opens can be the one audited.
	if (!act->press.empty())
		press(*act);
	QWidget *window = findWindow(act->window);
	if (!window) {
		log(act->token, QStringLiteral("no window '%1'").arg(QString::fromStdString(act->window)));
	} else {
		QDockWidget *d = qobject_cast<QDockWidget *>(window);
		if (d && act->floating >= 0) {
			d->setFloating(act->floating == 1);
			if (act->floating == 1)
				d->move(20, 20);
		}
		const QStringList size = QString::fromStdString(act->size).split(QLatin1Char('x'));
		// "800x600" splits into two parts; an empty size gives one and leaves the window alone.
		if (size.size() == 2) {
			QWidget *resized = window;
			// A docked dock's size belongs to the main window's layout, so the width is requested
			// there and the height is ignored.
			if (d && !d->isFloating()) {
				auto *main = qobject_cast<QMainWindow *>(d->parentWidget());
				if (main)
					main->resizeDocks({d}, {size[0].toInt()}, Qt::Horizontal);
			} else {
				resized->resize(size[0].toInt(), size[1].toInt());
			}
		}
		if (!act->click.empty())
			click(*act, window);
		if (!act->pick.empty())
			pick(*act, window);
		// Every value other than "bottom" scrolls to the top.
		if (!act->scroll.empty())
			for (QScrollArea *area : window->findChildren<QScrollArea *>())
				if (area->isVisible())
					area->verticalScrollBar()->setValue(
						act->scroll == "bottom" ? area->verticalScrollBar()->maximum() : 0);
		// Resizing, clicking and scrolling leave posted layout events behind; without this the
		// audit could measure the old geometry.
		QApplication::processEvents();
		audit(*act, window);
		if (!act->trace.empty())
			trace(*act, window);
		if (!act->grab.empty())
			log(act->token,
			    QStringLiteral("grabbed: %1")
				    .arg(window->grab().save(QString::fromStdString(act->grab), "PNG") ? 1 : 0));
	}
	log(act->token, QStringLiteral("done"));
	delete act;
}

void queueAct(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->source = text(settings, "source");
	act->filter = text(settings, "filter");
	act->press = text(settings, "press");
	act->window = text(settings, "window");
	act->size = text(settings, "size");
	act->click = text(settings, "click");
	act->pick = text(settings, "pick");
	act->trace = text(settings, "trace");
	act->scroll = text(settings, "scroll");
	act->grab = text(settings, "grab");
	// Separates an unset "float" from an explicit 0: unset gives -1 and changes nothing, while 0
	// docks the dock.
	act->floating = obs_data_has_user_value(settings, "float") ? int(obs_data_get_int(settings, "float")) : -1;
	act->texts = obs_data_get_bool(settings, "texts");
	// Widgets may be touched only on the UI thread. The last argument means the call does not
	// wait, so act belongs to actNow from here on.
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

// Has static storage, so the address passed at registration stays valid while the module is
// loaded.
const companion::Input kInput{"r417_e2e_ui_tour", "r417 e2e ui tour", queueAct};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
