// A companion module for the end-to-end run: the input type
// "r417_e2e_editor_probe". On create and on every update it looks, on the UI
// thread, at the region editors the module shows (widgets named
// "regionEditor08"): how many there are and which are shown, where a shown
// editor's canvas is on the screen, and the view combos ("原画", "抠像效果",
// "合成效果") in the dialog and in the dock. With "view" 0..2 it picks that
// view in the combos of "where" ("dialog": shown editors, "dock": the
// workspace's header), as a user picks it. With "camera" and "button" it
// first presses that property button of the composite camera's own matting
// filter, which no remote request reaches. It logs what it saw.
#include "tests/e2e/companion_input.h"

#include <obs-module.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <string>

OBS_DECLARE_MODULE()

namespace {

const char *kExtensionMissing = "当前 OBS 未提供主预览编辑接口，请使用配套隔离宿主。";

struct Look {
	long long token = 0;
	int view = -1;
	std::string where;
	std::string camera;
	std::string button;
};

// The composite camera's private matting filter (a new reference), or null.
obs_source_t *cameraFilter(obs_source_t *camera)
{
	proc_handler_t *procs = camera ? obs_source_get_proc_handler(camera) : nullptr;
	calldata_t data;
	calldata_init(&data);
	const bool ok = procs && proc_handler_call(procs, "orv08_sources", &data);
	auto *input = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "input")) : nullptr;
	auto *filter = ok ? static_cast<obs_source_t *>(calldata_ptr(&data, "filter")) : nullptr;
	calldata_free(&data);
	obs_source_release(input);
	return filter;
}

void press(const Look &look)
{
	obs_source_t *camera = obs_get_source_by_name(look.camera.c_str());
	obs_source_t *filter = cameraFilter(camera);
	const char *outcome = filter ? companion::pressButton(filter, look.button.c_str()) : "no such filter";
	blog(LOG_INFO, "[editor-probe] %lld: '%s' on the filter of '%s': %s", look.token, look.button.c_str(),
	     look.camera.c_str(), outcome);
	obs_source_release(filter);
	obs_source_release(camera);
}

bool isViewCombo(const QComboBox *combo)
{
	return combo->count() == 3 && combo->itemText(0) == QStringLiteral("原画") &&
	       combo->itemText(2) == QStringLiteral("合成效果");
}

// The largest direct child of the editor: its canvas.
QWidget *canvasOf(QWidget *editor)
{
	QWidget *best = nullptr;
	for (QWidget *child : editor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
		if (!best || child->width() * child->height() > best->width() * best->height())
			best = child;
	return best;
}

void pick(QComboBox *combo, int view)
{
	combo->setCurrentIndex(view);
	QMetaObject::invokeMethod(combo, "activated", Qt::DirectConnection, Q_ARG(int, view));
}

void lookNow(void *param)
{
	const Look *look = static_cast<Look *>(param);
	if (!look->camera.empty() && !look->button.empty())
		press(*look);
	int editors = 0, shown = 0, unavailable = 0, dockCombos = 0, extensionMessages = 0;
	QList<QWidget *> shownEditors;
	for (QWidget *widget : QApplication::allWidgets()) {
		if (widget->objectName() == QStringLiteral("regionEditor08")) {
			++editors;
			if (widget->isVisible()) {
				++shown;
				shownEditors << widget;
			}
		}
		if (widget->objectName() == QStringLiteral("workspaceUnavailable08") && widget->isVisible())
			++unavailable;
		if (auto *label = qobject_cast<QLabel *>(widget))
			if (label->isVisible() && label->text() == QString::fromUtf8(kExtensionMissing))
				++extensionMessages;
	}
	for (QWidget *widget : QApplication::allWidgets()) {
		auto *combo = qobject_cast<QComboBox *>(widget);
		if (!combo || !isViewCombo(combo) || !combo->isVisible())
			continue;
		bool inShownEditor = false;
		for (QWidget *editor : shownEditors)
			inShownEditor = inShownEditor || editor->isAncestorOf(combo);
		if (!inShownEditor) {
			++dockCombos;
			if (look->where == "dock" && look->view >= 0)
				pick(combo, look->view);
			blog(LOG_INFO, "[editor-probe] %lld: dock view %d", look->token, combo->currentIndex());
		}
	}
	blog(LOG_INFO,
	     "[editor-probe] %lld: editors %d, shown %d, dock view combos %d, unavailable labels %d, "
	     "extension messages %d",
	     look->token, editors, shown, dockCombos, unavailable, extensionMessages);
	for (QWidget *editor : shownEditors) {
		for (QComboBox *combo : editor->findChildren<QComboBox *>()) {
			if (!isViewCombo(combo))
				continue;
			if (look->where == "dialog" && look->view >= 0)
				pick(combo, look->view);
			QWidget *canvas = canvasOf(editor);
			const QPoint at = canvas ? canvas->mapToGlobal(QPoint(0, 0)) : QPoint();
			blog(LOG_INFO, "[editor-probe] %lld: shown editor view %d, canvas %dx%d+%d+%d", look->token,
			     combo->currentIndex(), canvas ? canvas->width() : 0, canvas ? canvas->height() : 0, at.x(),
			     at.y());
		}
	}
	delete look;
}

void queueLook(obs_data_t *settings)
{
	auto *look = new Look;
	look->token = obs_data_get_int(settings, "token");
	look->view = obs_data_has_user_value(settings, "view") ? int(obs_data_get_int(settings, "view")) : -1;
	const auto text = [settings](const char *key) {
		const char *value = obs_data_get_string(settings, key);
		return std::string(value ? value : "");
	};
	look->where = text("where");
	look->camera = text("camera");
	look->button = text("button");
	obs_queue_task(OBS_TASK_UI, lookNow, look, false);
}

const companion::Input kInput{"r417_e2e_editor_probe", "r417 e2e editor probe", queueLook};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
