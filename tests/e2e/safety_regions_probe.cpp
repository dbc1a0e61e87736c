// A companion module for the end-to-end run: the input type
// "r417_e2e_safety_probe". On create and on every update it acts, on the UI
// thread, on the safety-regions page of the shown region editor (a widget
// named "regionEditor08") as a user would: "press" presses that property
// button of the composite camera's own matting filter, "click" clicks the
// visible push button with that text in the editor's window, "drag" drags
// the left mouse button over the editor's canvas from one normalised picture
// point to another ("x0,y0,x1,y1"). It then logs the rows of the region list
// "safetyList13", the editor's status line and where the canvas and the
// window are on the screen.
#include "tests/e2e/companion_input.h"
#include "tests/e2e/companion_widgets.h"

#include <obs-module.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <string>

OBS_DECLARE_MODULE()

namespace {

struct Act {
	long long token = 0;
	std::string camera, press, click, drag;
};

using companion::text;

void log(long long token, const QString &line)
{
	blog(LOG_INFO, "[safety-probe] %lld: %s", token, line.toUtf8().constData());
}

QWidget *shownEditor()
{
	for (QWidget *widget : QApplication::allWidgets())
		if (widget->objectName() == QStringLiteral("regionEditor08") && widget->isVisible())
			return widget;
	return nullptr;
}

// The picture's rectangle in the canvas: the source frame fitted and centred.
QRectF pictureRect(const QWidget *canvas, double frameWidth, double frameHeight)
{
	const double scale = std::min(canvas->width() / frameWidth, canvas->height() / frameHeight);
	const double w = frameWidth * scale, h = frameHeight * scale;
	return QRectF((canvas->width() - w) / 2, (canvas->height() - h) / 2, w, h);
}

void mouse(QWidget *canvas, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
	QMouseEvent event(type, at, canvas->mapToGlobal(at.toPoint()), Qt::LeftButton, buttons, Qt::NoModifier);
	QApplication::sendEvent(canvas, &event);
}

void drag(const Act &act, QWidget *editor, obs_source_t *camera)
{
	QWidget *canvas = companion::editorCanvas(editor);
	const QStringList parts = QString::fromStdString(act.drag).split(',');
	if (!canvas || !camera || parts.size() != 4) {
		log(act.token, QStringLiteral("drag: no canvas or camera"));
		return;
	}
	const QRectF picture = pictureRect(canvas, obs_source_get_width(camera), obs_source_get_height(camera));
	const auto at = [&](int x, int y) {
		return QPointF(picture.left() + parts[x].toDouble() * picture.width(),
			       picture.top() + parts[y].toDouble() * picture.height());
	};
	const QPointF from = at(0, 1), to = at(2, 3);
	mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
	for (int step = 1; step <= 8; ++step)
		mouse(canvas, QEvent::MouseMove, from + (to - from) * (step / 8.0), Qt::LeftButton);
	mouse(canvas, QEvent::MouseButtonRelease, to, Qt::NoButton);
	log(act.token, QStringLiteral("dragged %1,%2 to %3,%4 over a picture of %5x%6")
			       .arg(from.x())
			       .arg(from.y())
			       .arg(to.x())
			       .arg(to.y())
			       .arg(picture.width())
			       .arg(picture.height()));
}

void report(const Act &act, QWidget *editor)
{
	for (QListWidget *list : editor->window()->findChildren<QListWidget *>(QStringLiteral("safetyList13"))) {
		QStringList rows;
		for (int i = 0; i < list->count(); ++i)
			rows << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]");
		const QPoint at = list->mapToGlobal(QPoint(0, 0));
		log(act.token, QStringLiteral("list %1x%2+%3+%4 visible %5 rows: %6")
				       .arg(list->width())
				       .arg(list->height())
				       .arg(at.x())
				       .arg(at.y())
				       .arg(list->isVisible() ? 1 : 0)
				       .arg(rows.join(QStringLiteral(" | "))));
	}
	for (QLabel *label : editor->findChildren<QLabel *>())
		if (label->property("muted").toBool() && label->isVisible() && !label->toolTip().isEmpty())
			log(act.token, QStringLiteral("status: %1").arg(label->toolTip()));
	if (QWidget *canvas = companion::editorCanvas(editor)) {
		const QPoint at = canvas->mapToGlobal(QPoint(0, 0));
		log(act.token, QStringLiteral("canvas %1x%2+%3+%4")
				       .arg(canvas->width())
				       .arg(canvas->height())
				       .arg(at.x())
				       .arg(at.y()));
	}
}

void actNow(void *param)
{
	const Act *act = static_cast<Act *>(param);
	obs_source_t *camera = obs_get_source_by_name(act->camera.c_str());
	if (!act->press.empty()) {
		obs_source_t *filter = companion::cameraFilter(camera);
		log(act->token,
		    QStringLiteral("press %1: %2")
			    .arg(QString::fromStdString(act->press))
			    .arg(QString::fromUtf8(filter ? companion::pressButton(filter, act->press.c_str())
							  : "no such filter")));
		obs_source_release(filter);
	}
	QWidget *editor = shownEditor();
	if (editor && !act->click.empty()) {
		const QString wanted = QString::fromStdString(act->click);
		int clicked = 0;
		for (QPushButton *button : editor->window()->findChildren<QPushButton *>())
			if (button->isVisible() && button->isEnabled() && button->text() == wanted && !clicked++)
				button->click();
		log(act->token, QStringLiteral("clicked %1: %2").arg(wanted).arg(clicked));
	}
	if (editor && !act->drag.empty())
		drag(*act, editor, camera);
	if (editor)
		report(*act, editor);
	log(act->token, QStringLiteral("done, editor %1").arg(editor ? 1 : 0));
	obs_source_release(camera);
	delete act;
}

void onSettings(obs_data_t *settings)
{
	auto *act = new Act;
	act->token = obs_data_get_int(settings, "token");
	act->camera = text(settings, "camera");
	act->press = text(settings, "press");
	act->click = text(settings, "click");
	act->drag = text(settings, "drag");
	obs_queue_task(OBS_TASK_UI, actNow, act, false);
}

const companion::Input kInput{"r417_e2e_safety_probe", "r417 e2e safety probe", onSettings};

} // namespace

bool obs_module_load()
{
	companion::registerInput(&kInput);
	return true;
}
