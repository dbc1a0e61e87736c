// A companion module for the end-to-end run: the input type
// "r417_e2e_host_windows". On create and on every update it drives, on the UI
// thread, the host's own windows over the source "target" as a user does:
// "sheet" "open" opens its properties window, "ok" / "cancel" press that
// window's buttons, "escape" presses Esc in it and answers the host's
// question with "answer" ("save", else Discard); "filters" "open" opens its filters window, "select" picks
// the filter "filter" in its list, "defaults" presses the window's Defaults
// button, "remove" its remove button (answering the host's question with Yes),
// "close" closes it; "item" "remove" selects target's item in the current
// scene and presses the main window's remove entry (answering Yes); "edit" "undo" / "redo" triggers the main window's Edit
// menu entry; "close" closes the visible window with that title; "rename"
// renames target (or, with "filter", that filter in the open filters window)
// in the host's own line editor, typed and confirmed with Return. Then it logs every visible message box, and the settings of the
// filter "filter" of target (or, with no filter named, of the composite
// camera's own matting filter) as "settings <json>", a long text continued
// on "settings+ " lines.
#include "core/host/obs_holders.h"
#include "tests/e2e/companion_input.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string target, filter, sheet, filters, item, edit, close, rename, answer;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[host-windows] %lld: %s", token, line.toUtf8().constData());
}

QWidget *shownWindow(const char *className)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->isVisible() && widget->objectName() == QLatin1String(className))
			return widget;
	return nullptr;
}

QString pressRole(QWidget *window, QDialogButtonBox::ButtonRole role)
{
	for (QDialogButtonBox *box : window ? window->findChildren<QDialogButtonBox *>() : QList<QDialogButtonBox *>())
		for (QAbstractButton *button : box->buttons())
			if (box->buttonRole(button) == role && button->isVisible()) {
				button->click();
				return QStringLiteral("pressed");
			}
	return window ? QStringLiteral("no such button") : QStringLiteral("no window");
}

// The host asks whether to keep the window's changes in a box of its own
// event loop: logs its text and answers.
void answerSoon(long long token, QMessageBox::StandardButton answer)
{
	QTimer::singleShot(300, [token, answer] {
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
				log(token, QStringLiteral("asked: %1").arg(box->text()));
				if (QAbstractButton *button = box->button(answer))
					button->click();
			}
	});
}

QString sheet(const Act &act, obs_source_t *target)
{
	if (act.sheet == "open") {
		obs_frontend_open_source_properties(target);
		return QStringLiteral("opened");
	}
	QWidget *window = shownWindow("OBSBasicProperties");
	if (act.sheet == "ok")
		return pressRole(window, QDialogButtonBox::AcceptRole);
	if (act.sheet == "cancel")
		return pressRole(window, QDialogButtonBox::RejectRole);
	if (act.sheet == "escape") {
		if (!window)
			return QStringLiteral("no window");
		answerSoon(act.token, act.answer == "save" ? QMessageBox::Save : QMessageBox::Discard);
		// What Esc does in a dialog.
		auto *dialog = qobject_cast<QDialog *>(window);
		if (!dialog)
			return QStringLiteral("not a dialog");
		dialog->reject();
		return QStringLiteral("pressed");
	}
	return QStringLiteral("unknown");
}

// The host asks before it removes a filter, in a box of its own event loop.
void answerYesSoon()
{
	QTimer::singleShot(300, [] {
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
				for (QAbstractButton *button : box->buttons())
					if (box->buttonRole(button) == QMessageBox::YesRole)
						button->click();
	});
}

QString filters(const Act &act, obs_source_t *target)
{
	if (act.filters == "open") {
		obs_frontend_open_source_filters(target);
		return QStringLiteral("opened");
	}
	QWidget *window = shownWindow("OBSBasicFilters");
	if (!window)
		return QStringLiteral("no window");
	auto *list = window->findChild<QListWidget *>(QStringLiteral("effectFilters"));
	if (act.filters == "select") {
		r417::SourceRef filter(obs_source_get_filter_by_name(target, act.filter.c_str()));
		struct Find {
			obs_source_t *wanted;
			int index, row;
		} find{filter.get(), 0, -1};
		obs_source_enum_filters(
			target,
			[](obs_source_t *, obs_source_t *child, void *param) {
				auto *f = static_cast<Find *>(param);
				if ((obs_source_get_output_flags(child) & OBS_SOURCE_ASYNC) == 0) {
					if (child == f->wanted)
						f->row = f->index;
					++f->index;
				}
			},
			&find);
		const int row = find.row;
		if (!list || row < 0 || row >= list->count())
			return QStringLiteral("no such filter");
		list->setCurrentRow(row);
		// A user's click gives the list the focus, which tells the window
		// which of its lists the buttons act on.
		QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
		QApplication::sendEvent(list, &focus);
		return QStringLiteral("selected row %1").arg(row);
	}
	if (act.filters == "defaults")
		return pressRole(window, QDialogButtonBox::ResetRole);
	if (act.filters == "remove") {
		auto *button = window->findChild<QPushButton *>(QStringLiteral("removeEffectFilter"));
		if (!button)
			return QStringLiteral("no such button");
		answerYesSoon();
		button->click();
		return QStringLiteral("pressed");
	}
	if (act.filters == "close") {
		window->close();
		return QStringLiteral("closed");
	}
	return QStringLiteral("unknown");
}

struct ItemSearch {
	obs_source_t *wanted;
	bool found;
};

// Selects target's item in the current scene, and only it; false when the
// scene holds none.
bool selectOnly(obs_source_t *target)
{
	r417::SourceRef current(obs_frontend_get_current_scene());
	ItemSearch search{target, false};
	obs_scene_enum_items(
		obs_scene_from_source(current.get()),
		[](obs_scene_t *, obs_sceneitem_t *item, void *param) {
			auto *search = static_cast<ItemSearch *>(param);
			const bool mine = obs_sceneitem_get_source(item) == search->wanted;
			obs_sceneitem_select(item, mine);
			search->found = search->found || mine;
			return true;
		},
		&search);
	return search.found;
}

// Selects target's item in the current scene, only it, and presses the main
// window's remove entry.
QString removeItem(obs_source_t *target)
{
	const bool found = selectOnly(target);
	auto *main = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	auto *action = main ? main->findChild<QAction *>(QStringLiteral("actionRemoveSource")) : nullptr;
	if (!found || !action)
		return QStringLiteral("no item");
	answerYesSoon();
	action->trigger();
	return QStringLiteral("removed");
}

QString edit(const Act &act)
{
	auto *main = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	const QString name = act.edit == "undo" ? QStringLiteral("actionMainUndo") : QStringLiteral("actionMainRedo");
	auto *action = main ? main->findChild<QAction *>(name) : nullptr;
	if (!action)
		return QStringLiteral("no action");
	if (!action->isEnabled())
		return QStringLiteral("disabled: ") + action->text();
	const QString was = action->text();
	action->trigger();
	return QStringLiteral("triggered: ") + was;
}

QString closeWindow(const std::string &title)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) {
			widget->close();
			return QStringLiteral("closed");
		}
	return QStringLiteral("no window");
}

// Types into the line editor the host opened under `in` and confirms it.
void typeAndConfirm(long long token, QPointer<QWidget> in, const std::string &name)
{
	QLineEdit *line = nullptr;
	for (QLineEdit *candidate : in ? in->findChildren<QLineEdit *>() : QList<QLineEdit *>())
		if (candidate->isVisible())
			line = candidate;
	if (!line) {
		log(token, QStringLiteral("rename: no editor"));
		return;
	}
	line->setFocus();
	line->setText(QString::fromStdString(name));
	QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
	QApplication::sendEvent(line, &press);
	QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
	QApplication::sendEvent(line, &release);
	log(token, QStringLiteral("rename: typed"));
}

// The host opens its editor in a later turn of the loop.
QString typeSoon(long long token, QWidget *in, const std::string &name)
{
	QTimer::singleShot(250, [token, in = QPointer<QWidget>(in), name] { typeAndConfirm(token, in, name); });
	return QStringLiteral("editing");
}

// The main window's rename entry over target's selected item, or the filters
// window's list editor over the selected filter.
QString rename(const Act &act, obs_source_t *target)
{
	if (!act.filter.empty()) {
		QWidget *window = shownWindow("OBSBasicFilters");
		auto *list = window ? window->findChild<QListWidget *>(QStringLiteral("effectFilters")) : nullptr;
		if (!list || !list->currentItem())
			return QStringLiteral("no filter selected");
		// The window's own rename entry (its context menu's, F2).
		if (!QMetaObject::invokeMethod(window, "RenameEffectFilter"))
			return QStringLiteral("no rename entry");
		return typeSoon(act.token, list, act.rename);
	}
	const bool found = selectOnly(target);
	auto *main = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	auto *action = main ? main->findChild<QAction *>(QStringLiteral("actionRenameSource")) : nullptr;
	QWidget *tree = main ? main->findChild<QWidget *>(QStringLiteral("sources")) : nullptr;
	if (!found || !tree)
		return QStringLiteral("no item");
	// The selection reaches the sources list through a queued signal.
	QTimer::singleShot(100, [main = QPointer<QMainWindow>(main), action = QPointer<QAction>(action)] {
		if (action)
			action->trigger();
		else if (main)
			QMetaObject::invokeMethod(main, "EditSceneItemName");
	});
	QTimer::singleShot(150, [token = act.token, tree = QPointer<QWidget>(tree), name = act.rename] {
		typeSoon(token, tree, name);
	});
	return QStringLiteral("editing");
}

void report(const Act &act, obs_source_t *target)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
			log(act.token, QStringLiteral("box: %1").arg(box->text()));
	log(act.token, QStringLiteral("sheet %1 filters %2")
			       .arg(shownWindow("OBSBasicProperties") ? 1 : 0)
			       .arg(shownWindow("OBSBasicFilters") ? 1 : 0));
	r417::SourceRef filter(act.filter.empty() ? companion::cameraFilter(target)
						  : obs_source_get_filter_by_name(target, act.filter.c_str()));
	if (!filter) {
		log(act.token, QStringLiteral("no filter"));
		return;
	}
	r417::DataRef settings(obs_source_get_settings(filter.get()));
	// In pieces: the host's log cuts a long line.
	const QString json = QString::fromUtf8(obs_data_get_json(settings.get()));
	for (int at = 0; at == 0 || at < json.size(); at += 1000)
		log(act.token, (at ? QStringLiteral("settings+ ") : QStringLiteral("settings ")) + json.mid(at, 1000));
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	r417::SourceRef target(obs_get_source_by_name(act->target.c_str()));
	if (!target)
		log(act->token, QStringLiteral("no source"));
	if (target && !act->sheet.empty())
		log(act->token,
		    QStringLiteral("sheet %1: %2").arg(QString::fromStdString(act->sheet), sheet(*act, target.get())));
	if (target && !act->filters.empty())
		log(act->token, QStringLiteral("filters %1: %2")
					.arg(QString::fromStdString(act->filters), filters(*act, target.get())));
	if (target && act->item == "remove")
		log(act->token, QStringLiteral("item remove: %1").arg(removeItem(target.get())));
	if (target && !act->rename.empty())
		log(act->token, QStringLiteral("rename: %1").arg(rename(*act, target.get())));
	if (!act->close.empty())
		log(act->token, QStringLiteral("close: %1").arg(closeWindow(act->close)));
	if (!act->edit.empty())
		log(act->token, QStringLiteral("edit %1: %2").arg(QString::fromStdString(act->edit), edit(*act)));
	// What the press starts runs in this turn; a box the host opens waits for the next.
	QTimer::singleShot(600, [act, keep = target.release()] {
		r417::SourceRef held(keep);
		if (held)
			report(*act, held.get());
		log(act->token, QStringLiteral("done"));
		delete act;
	});
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->target = text(settings, "target");
	act->filter = text(settings, "filter");
	act->sheet = text(settings, "sheet");
	act->filters = text(settings, "filters");
	act->item = text(settings, "item");
	act->edit = text(settings, "edit");
	act->close = text(settings, "close");
	act->rename = text(settings, "rename");
	act->answer = text(settings, "answer");
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_host_windows", "r417 e2e host windows", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
