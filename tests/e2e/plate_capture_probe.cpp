// A companion module for the end-to-end run: the input type
// "r417_e2e_plate_probe". On create and on every update it acts, on the UI
// thread, on the composite camera's own matting filter and the region editor
// that the matting settings show: "plate" "none" clears the filter's clean
// plate (the key colour is then the fallback); "media" "still" restarts the
// camera's clip and pauses it as soon as it plays the empty room (its first
// half second), "play" plays it on; "press" presses that property button of
// the filter; "click" clicks the visible push button with that text (or
// accessible name) in the editor's window; "method" picks that entry of the
// "背景方式" combo as a user does. With "in" ("dock" or "dialog": the workspace
// dock's page or the matting settings window) the acts go to that plate page
// instead: "open" clicks that tab or list item of the page's window (the
// dock's 抠像 tab and its 背景采集 section), "click" a button of the page, "tile" (the
// plate's path) with "menu" the entry of the tile's context menu ("使用此空背景", "重命名" with "name", "从列表删除", "导出"
// with "file" chosen in the save dialog). It then logs the filter's plate
// settings, the clip's time, the clean-plate page's texts and the plate
// library's tiles, and with "in" every plate page's status and tiles and the
// camera's stored plate index.
#include "core/host/obs_holders.h"
#include "tests/e2e/companion_clicks.h"
#include "tests/e2e/companion_input.h"

#include <obs-module.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string camera, plate, media, press, click, method, in, open, tile, menu, name, file;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[plate-probe] %lld: %s", token, line.toUtf8().constData());
}

QWidget *shownEditor()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("regionEditor08") && widget->isVisible())
			return widget;
	return nullptr;
}

// The camera's clip and its matting filter (new references).
void cameraParts(obs_source_t *camera, obs_source_t **input, obs_source_t **filter)
{
	*input = *filter = nullptr;
	proc_handler_t *procs = camera ? obs_source_get_proc_handler(camera) : nullptr;
	calldata_t data;
	calldata_init(&data);
	if (procs && proc_handler_call(procs, "orv08_sources", &data)) {
		*input = static_cast<obs_source_t *>(calldata_ptr(&data, "input"));
		*filter = static_cast<obs_source_t *>(calldata_ptr(&data, "filter"));
	}
	calldata_free(&data);
}

void report(long long token, obs_source_t *input, obs_source_t *filter)
{
	if (filter) {
		r417::DataRef settings(obs_source_get_settings(filter));
		log(token, QStringLiteral("plate %1 mode %2")
				   .arg(QString::fromUtf8(obs_data_get_string(settings.get(), "clean_plate_path")))
				   .arg(obs_data_get_int(settings.get(), "background_mode")));
	}
	if (input)
		log(token, QStringLiteral("clip at %1 ms, state %2")
				   .arg(obs_source_media_get_time(input))
				   .arg(int(obs_source_media_get_state(input))));
	QWidget *editor = shownEditor();
	if (!editor)
		return;
	QWidget *window = editor->window();
	for (QLabel *label : window->findChildren<QLabel *>())
		if (label->property("muted").toBool() && label->isVisible() && !label->text().isEmpty())
			log(token, QStringLiteral("label: %1").arg(label->text()));
	for (QPushButton *button : window->findChildren<QPushButton *>())
		if (button->property("primary").toBool() && button->isVisible())
			log(token,
			    QStringLiteral("button: %1 %2").arg(button->text()).arg(button->isEnabled() ? 1 : 0));
	for (QLineEdit *field : window->findChildren<QLineEdit *>())
		if (field->accessibleName() == QStringLiteral("背景色色号") && field->isVisible())
			log(token, QStringLiteral("key colour field: %1").arg(field->text()));
	for (QListWidget *list : window->findChildren<QListWidget *>(QStringLiteral("cleanPlateLibraryList08"))) {
		QStringList tiles;
		for (int i = 0; i < list->count(); ++i)
			tiles << list->item(i)->text() + QStringLiteral(" / ") +
					 list->item(i)->data(Qt::UserRole + 3).toString() + QStringLiteral(" / ") +
					 list->item(i)->toolTip().section(QLatin1Char('\n'), -1);
		const QPoint at = list->mapToGlobal(QPoint(0, 0));
		log(token, QStringLiteral("tiles %1x%2+%3+%4 visible %5: %6")
				   .arg(list->width())
				   .arg(list->height())
				   .arg(at.x())
				   .arg(at.y())
				   .arg(list->isVisible() ? 1 : 0)
				   .arg(tiles.join(QStringLiteral(" | "))));
	}
}

// Restarts the clip and pauses it inside its empty first half second; tries
// again when the pause comes too late.
void still(long long token, obs_source_t *input, int tries)
{
	obs_source_media_restart(input);
	auto *timer = new QTimer(qApp);
	timer->setInterval(5);
	obs_weak_source_t *weak = obs_source_get_weak_source(input);
	QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, token, tries] {
		obs_source_t *clip = obs_weak_source_get_source(weak);
		const int64_t at = clip ? obs_source_media_get_time(clip) : -1;
		const bool playing = clip && obs_source_media_get_state(clip) == OBS_MEDIA_STATE_PLAYING;
		if (clip && playing && at >= 60 && at <= 300) {
			obs_source_media_play_pause(clip, true);
			log(token, QStringLiteral("paused at %1 ms").arg(at));
			log(token, QStringLiteral("done"));
		} else if (clip && (!playing || at < 60)) {
			obs_source_release(clip);
			return; // not there yet
		} else if (clip && tries > 1) {
			still(token, clip, tries - 1);
		} else {
			log(token, QStringLiteral("could not pause in the empty room (at %1 ms)").arg(at));
			log(token, QStringLiteral("done"));
		}
		obs_source_release(clip);
		obs_weak_source_release(weak);
		timer->deleteLater();
		timer->stop();
	});
	timer->start();
}

// The plate libraries of the plate pages: the matting settings window's
// ("dialog") and the workspace dock's ("dock").
QList<QWidget *> libraries(const std::string &where)
{
	QList<QWidget *> found;
	for (QWidget *widget : QApplication::allWidgets()) {
		if (widget->objectName() != QStringLiteral("cleanPlateLibrary08"))
			continue;
		const bool dialog = widget->window()->windowTitle().contains(QStringLiteral("抠像设置"));
		if (where.empty() || (where == "dialog") == dialog)
			found << widget;
	}
	return found;
}

QString where(QWidget *library)
{
	return library->window()->windowTitle().contains(QStringLiteral("抠像设置")) ? QStringLiteral("dialog")
										     : QStringLiteral("dock");
}

// The tile's context menu entry `entry`, then the dialog it opens answered.
QString tileAction(QWidget *library, const QString &path, const QString &entry, const QString &name,
		   const QString &file)
{
	auto *list = library->findChild<QListWidget *>(QStringLiteral("cleanPlateLibraryList08"));
	QListWidgetItem *tile = nullptr;
	for (int i = 0; list && i < list->count(); ++i)
		if (list->item(i)->toolTip().section(QLatin1Char('\n'), -1) == path)
			tile = list->item(i);
	if (!tile)
		return QStringLiteral("no tile");
	const QPoint at = list->visualItemRect(tile).center();
	Q_EMIT list->customContextMenuRequested(at);
	QMenu *menu = library->findChild<QMenu *>(QStringLiteral("cleanPlateMenu08"));
	if (!menu)
		return QStringLiteral("no menu");
	QAction *chosen = nullptr;
	for (QAction *action : menu->actions())
		if (action->text() == entry)
			chosen = action;
	menu->close();
	if (!chosen)
		return QStringLiteral("no entry");
	chosen->trigger();
	if (auto *rename = library->findChild<QInputDialog *>(QStringLiteral("cleanPlateRename08"))) {
		rename->setTextValue(name);
		rename->accept();
		return QStringLiteral("renamed");
	}
	if (auto *box = library->findChild<QMessageBox *>(QStringLiteral("cleanPlateRemove08"))) {
		const QString question = box->text().section(QLatin1Char('\n'), 0, 0);
		box->button(QMessageBox::Yes)->click();
		return QStringLiteral("removed after: ") + question;
	}
	for (QFileDialog *dialog : library->window()->findChildren<QFileDialog *>())
		if (dialog->isVisible()) {
			Q_EMIT dialog->fileSelected(file);
			dialog->close();
			return QStringLiteral("exported");
		}
	return QStringLiteral("triggered");
}

// Clicks, as a user does, the tab or the list item with this text in window.
QString openView(QWidget *window, const QString &wanted)
{
	if (companion::clickTab(window, wanted))
		return QStringLiteral("tab");
	return companion::clickListItem(window, wanted) ? QStringLiteral("item") : QStringLiteral("none");
}

void reportPages(long long token, obs_source_t *camera)
{
	for (QWidget *library : libraries(std::string())) {
		QWidget *page = library->parentWidget();
		for (QLabel *label : page->findChildren<QLabel *>())
			if (label->property("muted").toBool() && !label->isHidden() && !label->text().isEmpty() &&
			    label->parentWidget() == page)
				log(token, QStringLiteral("%1 status: %2").arg(where(library), label->text()));
		auto *list = library->findChild<QListWidget *>(QStringLiteral("cleanPlateLibraryList08"));
		QStringList tiles;
		for (int i = 0; list && i < list->count(); ++i)
			tiles << list->item(i)->text() + QStringLiteral(" / ") +
					 list->item(i)->data(Qt::UserRole + 3).toString() + QStringLiteral(" / ") +
					 list->item(i)->toolTip().section(QLatin1Char('\n'), -1);
		log(token, QStringLiteral("%1 tiles %2%3: %4")
				   .arg(where(library))
				   .arg(list && list->isEnabled() ? 1 : 0)
				   .arg(library->isVisible() ? 1 : 0)
				   .arg(tiles.join(QStringLiteral(" | "))));
	}
	if (camera) {
		r417::DataRef priv(obs_source_get_private_settings(camera));
		log(token, QStringLiteral("index %1")
				   .arg(QString::fromUtf8(obs_data_get_string(priv.get(), "clean_plate_library08"))));
	}
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	obs_source_t *camera = obs_get_source_by_name(act->camera.c_str());
	obs_source_t *input = nullptr, *filter = nullptr;
	cameraParts(camera, &input, &filter);
	if (act->plate == "none" && filter) {
		r417::DataRef patch(obs_data_create());
		obs_data_set_string(patch.get(), "clean_plate_path", "");
		obs_data_set_int(patch.get(), "background_mode", 1);
		obs_source_update(filter, patch.get());
		log(act->token, QStringLiteral("plate cleared"));
	}
	if (!act->press.empty())
		log(act->token, QStringLiteral("press %1: %2")
					.arg(QString::fromStdString(act->press))
					.arg(QString::fromUtf8(companion::pressButton(filter, act->press.c_str()))));
	if (!act->in.empty()) {
		const QList<QWidget *> found = libraries(act->in);
		QWidget *library = found.value(0);
		if (library && !act->open.empty())
			log(act->token, QStringLiteral("opened %1: %2")
						.arg(QString::fromStdString(act->open))
						.arg(openView(library->window(), QString::fromStdString(act->open))));
		if (library && !act->click.empty())
			log(act->token,
			    QStringLiteral("clicked %1 in %2: %3")
				    .arg(QString::fromStdString(act->click), QString::fromStdString(act->in))
				    .arg(companion::clickButton(library->parentWidget(),
								QString::fromStdString(act->click))
						 ? 1
						 : 0));
		if (library && !act->tile.empty())
			log(act->token, QStringLiteral("tile %1 in %2: %3")
						.arg(QString::fromStdString(act->menu), QString::fromStdString(act->in))
						.arg(tileAction(library, QString::fromStdString(act->tile),
								QString::fromStdString(act->menu),
								QString::fromStdString(act->name),
								QString::fromStdString(act->file))));
		if (!library)
			log(act->token, QStringLiteral("no plate page in %1").arg(QString::fromStdString(act->in)));
		report(act->token, input, filter);
		reportPages(act->token, camera);
		log(act->token, QStringLiteral("done"));
		obs_source_release(filter);
		obs_source_release(input);
		obs_source_release(camera);
		delete act;
		return;
	}
	if (QWidget *editor = shownEditor(); editor && !act->click.empty()) {
		const QString wanted = QString::fromStdString(act->click);
		int clicked = 0;
		for (QPushButton *button : editor->window()->findChildren<QPushButton *>())
			if (button->isVisible() && button->isEnabled() &&
			    (button->text() == wanted || button->accessibleName() == wanted) && !clicked++)
				button->click();
		log(act->token, QStringLiteral("clicked %1: %2").arg(wanted).arg(clicked));
	}
	if (QWidget *editor = shownEditor(); editor && !act->method.empty()) {
		int picked = 0;
		for (QComboBox *combo : editor->window()->findChildren<QComboBox *>())
			if (combo->accessibleName() == QStringLiteral("背景方式") && combo->isVisible() && !picked++) {
				const int index = combo->findText(QString::fromStdString(act->method));
				combo->setCurrentIndex(index);
				Q_EMIT combo->activated(index);
			}
		log(act->token, QStringLiteral("method %1: %2").arg(QString::fromStdString(act->method)).arg(picked));
	}
	if (act->media == "play" && input)
		obs_source_media_play_pause(input, false);
	report(act->token, input, filter);
	if (act->media == "still" && input)
		still(act->token, input, 20);
	else
		log(act->token, QStringLiteral("done"));
	obs_source_release(filter);
	obs_source_release(input);
	obs_source_release(camera);
	delete act;
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->camera = text(settings, "camera");
	act->plate = text(settings, "plate");
	act->media = text(settings, "media");
	act->press = text(settings, "press");
	act->click = text(settings, "click");
	act->method = text(settings, "method");
	act->in = text(settings, "in");
	act->menu = text(settings, "menu");
	act->open = text(settings, "open");
	act->name = text(settings, "name");
	act->file = text(settings, "file");
	act->tile = text(settings, "tile");
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_plate_probe", "r417 e2e plate probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
