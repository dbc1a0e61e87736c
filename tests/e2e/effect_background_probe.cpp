// A companion module for the end-to-end run: the input type
// "r417_e2e_background_probe". On create and on every update it acts, on the
// UI thread, on a region editor's effect background page as a user would:
// "press" presses that property button of the composite camera's own matting
// filter; "where" picks the page: "dialog" in the matting settings window
// (title "抠像设置"), "dock" elsewhere (the workspace's embedded pages);
// "click" clicks the visible button, tab or list item with that text in the
// page's window (a section of the window or a tab of the workspace);
// "select" makes that list row current, "row" with "check" ticks or unticks a
// row's visibility; "kind" (0..3) picks the kind combo's item of that kind;
// "button" ("pause" clicks the play/pause button; "add", "replace") clicks
// that button and, when the background
// file dialog opens, chooses "file" in it and confirms; "grab" saves a picture
// of the page as the host draws it to that path. It then logs the
// page: its kind, file and status texts, whether the list and the output box
// show, the rows with their check marks and the editor's status line.
#include "tests/e2e/companion_clicks.h"
#include "tests/e2e/companion_input.h"

#include <obs-module.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include <string>

OBS_DECLARE_MODULE()

namespace {

const char *kDialogTitle = "抠像设置";

struct Act {
	long long token = 0;
	std::string camera, press, where, click, button, file, grab;
	int kind = -1, select = -1, row = -1;
	bool check = true;
};

using companion::text;

int number(obs_data_t *settings, const char *key)
{
	return obs_data_has_user_value(settings, key) ? int(obs_data_get_int(settings, key)) : -1;
}

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[background-probe] %lld: %s", token, line.toUtf8().constData());
}

bool inDialog(const QWidget *widget)
{
	return widget->window()->windowTitle().contains(QString::fromUtf8(kDialogTitle));
}

// The effect background page of the wanted place: the kind combo's parent.
QWidget *page(const std::string &where)
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("backgroundKind08") &&
		    inDialog(widget) == (where == "dialog"))
			return widget->parentWidget();
	return nullptr;
}

template<typename T> T *part(QWidget *page, const char *name)
{
	return page->findChild<T *>(QString::fromLatin1(name));
}

QFileDialog *openFileDialog()
{
	for (QWidget *widget : QApplication::topLevelWidgets())
		if (widget->objectName() == QStringLiteral("backgroundFileDialog08") && widget->isVisible())
			return qobject_cast<QFileDialog *>(widget);
	return nullptr;
}

void choose(const Act &act, QWidget *at)
{
	if (act.button == "pause") {
		auto *pause = part<QPushButton>(at, "backgroundPlayPause08");
		if (pause && pause->isEnabled())
			pause->click();
		log(act.token, QStringLiteral("pause clicked %1").arg(pause && pause->isEnabled() ? 1 : 0));
		return;
	}
	auto *button = part<QPushButton>(at, act.button == "replace" ? "backgroundReplace08" : "backgroundAdd08");
	if (!button || !button->isEnabled()) {
		log(act.token, QStringLiteral("button %1 not available").arg(QString::fromStdString(act.button)));
		return;
	}
	button->click();
	QFileDialog *dialog = openFileDialog();
	if (!dialog) {
		log(act.token, QStringLiteral("no file dialog"));
		return;
	}
	log(act.token, QStringLiteral("file dialog '%1' filter '%2'")
			       .arg(dialog->windowTitle())
			       .arg(dialog->nameFilters().join(QStringLiteral(";"))));
	// As a user picks the file and confirms.
	dialog->selectFile(QString::fromStdString(act.file));
	static_cast<QDialog *>(dialog)->accept();
	log(act.token, QStringLiteral("file dialog confirmed, still open %1").arg(openFileDialog() ? 1 : 0));
}

// As a user clicks it: a button by click(), a list item by the mouse.
void clickText(const Act &act, QWidget *at)
{
	const QString wanted = QString::fromStdString(act.click);
	if (companion::clickButton(at->window(), wanted)) {
		log(act.token, QStringLiteral("clicked button %1").arg(wanted));
		return;
	}
	if (companion::clickTab(at->window(), wanted)) {
		log(act.token, QStringLiteral("clicked tab %1").arg(wanted));
		return;
	}
	if (companion::clickListItem(at->window(), wanted)) {
		log(act.token, QStringLiteral("clicked item %1").arg(wanted));
		return;
	}
	log(act.token, QStringLiteral("nothing to click named %1").arg(wanted));
}

void report(const Act &act, QWidget *at)
{
	auto *kind = part<QComboBox>(at, "backgroundKind08");
	auto *file = part<QLabel>(at, "backgroundFile08");
	auto *status = part<QLabel>(at, "backgroundStatus08");
	auto *list = part<QListWidget>(at, "backgroundAssets08");
	auto *output = part<QCheckBox>(at, "backgroundLegacyApply08");
	log(act.token, QStringLiteral("kind %1, file '%2', status '%3'")
			       .arg(kind ? kind->currentText() : QString())
			       .arg(file ? file->text() : QString())
			       .arg(status ? status->text() : QString()));
	if (auto *pause = part<QPushButton>(at, "backgroundPlayPause08"))
		log(act.token, QStringLiteral("transport %1 %2").arg(pause->isEnabled() ? 1 : 0).arg(pause->text()));
	if (list && output) {
		QStringList rows;
		for (int i = 0; i < list->count(); ++i)
			rows << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]");
		log(act.token, QStringLiteral("list shown %1, output box shown %2 checked %3, current %4, rows: %5")
				       .arg(list->isVisibleTo(at) ? 1 : 0)
				       .arg(output->isVisibleTo(at) ? 1 : 0)
				       .arg(output->isChecked() ? 1 : 0)
				       .arg(list->currentRow())
				       .arg(rows.join(QStringLiteral(" | "))));
	}
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("regionEditor08") &&
		    inDialog(widget) == (act.where == "dialog"))
			for (QLabel *label : widget->findChildren<QLabel *>())
				if (label->property("muted").toBool() && !label->toolTip().isEmpty())
					log(act.token, QStringLiteral("status line: %1").arg(label->toolTip()));
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	if (!act->press.empty()) {
		obs_source_t *camera = obs_get_source_by_name(act->camera.c_str());
		obs_source_t *filter = companion::cameraFilter(camera);
		log(act->token,
		    QStringLiteral("press %1: %2")
			    .arg(QString::fromStdString(act->press))
			    .arg(QString::fromUtf8(filter ? companion::pressButton(filter, act->press.c_str())
							  : "no such filter")));
		obs_source_release(filter);
		obs_source_release(camera);
	}
	QWidget *at = page(act->where);
	if (at) {
		if (!act->click.empty())
			clickText(*act, at);
		auto *list = part<QListWidget>(at, "backgroundAssets08");
		if (list && act->select >= 0 && act->select < list->count())
			list->setCurrentRow(act->select);
		if (list && act->row >= 0 && act->row < list->count())
			list->item(act->row)->setCheckState(act->check ? Qt::Checked : Qt::Unchecked);
		auto *kind = part<QComboBox>(at, "backgroundKind08");
		const int index = kind && act->kind >= 0 ? kind->findData(act->kind) : -1;
		if (index >= 0) {
			kind->setCurrentIndex(index);
			QMetaObject::invokeMethod(kind, "activated", Qt::DirectConnection, Q_ARG(int, index));
		}
		if (!act->button.empty())
			choose(*act, at);
		if (!act->grab.empty())
			log(act->token, companion::grabAtSizeHint(at, QString::fromStdString(act->grab)));
		report(*act, at);
	}
	log(act->token, QStringLiteral("done, page %1").arg(at ? 1 : 0));
	delete act;
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->camera = text(settings, "camera");
	act->press = text(settings, "press");
	act->where = text(settings, "where");
	act->click = text(settings, "click");
	act->button = text(settings, "button");
	act->file = text(settings, "file");
	act->grab = text(settings, "grab");
	act->kind = number(settings, "kind");
	act->select = number(settings, "select");
	act->row = number(settings, "row");
	act->check = !obs_data_has_user_value(settings, "check") || obs_data_get_bool(settings, "check");
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_background_probe", "r417 e2e background probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
