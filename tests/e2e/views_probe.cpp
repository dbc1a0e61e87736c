// A companion module for the end-to-end run: the input type
// "r417_e2e_views_probe". On create and on every update it acts on the UI
// thread as the host's own menus do, then logs "done":
//   "copy_filters" (from, to): the sources context menu's Copy/Paste Filters
//     (obs_source_copy_filters);
//   "copy_filter" (from, filter, to): Copy/Paste of one filter in the filters
//     window (obs_source_copy_single_filter);
//   "duplicate" (from, to, scene): Paste (Duplicate) of a source into a scene;
//   "press" (from, filter, button): a property button of a source or filter;
//   "remove_in_dialog" (from, filter): the filters window's remove button,
//     its question answered yes (the host records it for undo);
//   "undo", "redo": the main window's Edit menu entries;
//   "dock": the camera the workspace dock is bound to.
#include "core/host/obs_holders.h"
#include "tests/e2e/companion_input.h"

#include <obs-module.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <obs-frontend-api.h>

#include <memory>
#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string action, from, to, filter, scene, button;
};

void log(long long token, const std::string &line)
{
	blog(LOG_INFO, "[views-probe] %lld: %s", token, line.c_str());
}

std::string dockBinding()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("oWorkspaceLayout08"))
			return widget->accessibleDescription().toStdString();
	return "(no dock)";
}

QWidget *topLevel(const char *objectName)
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
			return widget;
	return nullptr;
}

// Answers the host's modal question with its yes button once it shows.
void answerYes()
{
	QTimer::singleShot(100, [] {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<QMessageBox *>(widget);
			if (!box || !box->isVisible())
				continue;
			for (QAbstractButton *button : box->buttons())
				if (box->buttonRole(button) == QMessageBox::YesRole) {
					button->click();
					return;
				}
		}
		answerYes();
	});
}

std::string removeInDialog(obs_source_t *source, const std::string &name)
{
	obs_frontend_open_source_filters(source);
	QWidget *dialog = topLevel("OBSBasicFilters");
	auto *list = dialog ? dialog->findChild<QListWidget *>(QStringLiteral("effectFilters")) : nullptr;
	if (!list)
		return "no filters window";
	// Each row shows its filter's name in a label of the row's widget.
	QListWidgetItem *row = nullptr;
	for (int i = 0; i < list->count() && !row; ++i)
		if (QWidget *widget = list->itemWidget(list->item(i)))
			for (QLabel *label : widget->findChildren<QLabel *>())
				if (label->text() == QString::fromStdString(name))
					row = list->item(i);
	if (!row)
		return "no such filter in the window";
	list->setCurrentItem(row);
	answerYes();
	QMetaObject::invokeMethod(dialog, "on_removeEffectFilter_clicked", Qt::DirectConnection);
	dialog->close();
	return "removed";
}

std::string editMenu(const char *objectName)
{
	auto *main = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	auto *action = main ? main->findChild<QAction *>(QLatin1String(objectName)) : nullptr;
	if (!action || !action->isEnabled())
		return "not available";
	action->trigger();
	return "triggered";
}

void actNow(void *param)
{
	std::unique_ptr<Act> act(static_cast<Act *>(param));
	r417::SourceRef from(act->from.empty() ? nullptr : obs_get_source_by_name(act->from.c_str()));
	r417::SourceRef to(act->to.empty() ? nullptr : obs_get_source_by_name(act->to.c_str()));
	r417::SourceRef filter(from && !act->filter.empty()
				       ? obs_source_get_filter_by_name(from.get(), act->filter.c_str())
				       : nullptr);
	std::string outcome = "unknown action";
	if (act->action == "copy_filters") {
		outcome = from && to ? "copied" : "no such source";
		if (from && to)
			obs_source_copy_filters(to.get(), from.get());
	} else if (act->action == "copy_filter") {
		outcome = filter && to ? "copied" : "no such source";
		if (filter && to)
			obs_source_copy_single_filter(to.get(), filter.get());
	} else if (act->action == "duplicate") {
		r417::SourceRef scene(obs_get_source_by_name(act->scene.c_str()));
		obs_scene_t *into = scene ? obs_scene_from_source(scene.get()) : nullptr;
		outcome = from && into ? "duplicated" : "no such source";
		if (from && into) {
			r417::SourceRef copy(obs_source_duplicate(from.get(), act->to.c_str(), false));
			if (copy)
				obs_scene_add(into, copy.get());
		}
	} else if (act->action == "press") {
		outcome = companion::pressButton(act->filter.empty() ? from.get() : filter.get(), act->button.c_str());
	} else if (act->action == "remove_in_dialog") {
		outcome = from ? removeInDialog(from.get(), act->filter) : "no such source";
	} else if (act->action == "undo") {
		outcome = editMenu("actionMainUndo");
	} else if (act->action == "redo") {
		outcome = editMenu("actionMainRedo");
	} else if (act->action == "dock") {
		outcome = "bound '" + dockBinding() + "'";
	}
	log(act->token, act->action + ": " + outcome);
	log(act->token, "done");
}

void onSettings(obs_data_t *settings)
{
	using companion::text;
	auto *act = new Act{obs_data_get_int(settings, "token"),
			    text(settings, "action"),
			    text(settings, "from"),
			    text(settings, "to"),
			    text(settings, "filter"),
			    text(settings, "scene"),
			    text(settings, "button")};
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_views_probe", "r417 e2e views probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
