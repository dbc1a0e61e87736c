// A companion module for the end-to-end run: once the host has loaded, it
// opens the grading-mask panel and its preview in a window of the host, the
// way the grade editor embeds them, draws a rectangle with the panel's tool
// and the pointer, and logs what the panel saves.
#include "core/host/obs_holders.h"
#include "editors/mask_services.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <thread>

OBS_DECLARE_MODULE()

namespace {

// The shapes leave out different keys, so loading meets absent ones: the first has no "enabled",
// the second no "name" or "feather", the third no "name" or "enabled".
const char *const kDocument =
	"{\"enabled\":true,\"invert\":false,\"shapes\":["
	"{\"type\":0,\"name\":\"窗户\",\"feather\":0.05,\"points\":[{\"x\":0.06,\"y\":0.1},{\"x\":0.3,\"y\":0.45}]},"
	"{\"type\":1,\"enabled\":false,\"points\":[{\"x\":0.7,\"y\":0.08},{\"x\":0.92,\"y\":0.4}]},"
	"{\"type\":2,\"feather\":0.1,\"nodes\":["
	"{\"x\":0.38,\"y\":0.2,\"in_x\":0.33,\"in_y\":0.22,\"out_x\":0.43,\"out_y\":0.18},"
	"{\"x\":0.6,\"y\":0.24,\"in_x\":0.56,\"in_y\":0.18,\"out_x\":0.64,\"out_y\":0.3},"
	"{\"x\":0.5,\"y\":0.6,\"in_x\":0.6,\"in_y\":0.6,\"out_x\":0.4,\"out_y\":0.6}]}]}";

// The main window owns this window as its parent. If Qt destroys it first, the pointer reads null
// and the delete on exit does nothing.
QPointer<QWidget> g_window;
// Raised by the panel's three callbacks and never reset, so the logged totals include calls made
// during loading as well as during the drag.
int g_before = 0, g_changed = 0, g_finished = 0;

QImage frame()
{
	QImage image(1280, 720, QImage::Format_RGBA8888);
	QPainter p(&image);
	QLinearGradient wall(0, 0, 0, 720);
	wall.setColorAt(0, QColor(70, 90, 110));
	wall.setColorAt(1, QColor(150, 130, 110));
	// A new QImage holds uninitialised pixels; this fill covers all of them before the figure is
	// drawn on top.
	p.fillRect(image.rect(), wall);
	p.setPen(Qt::NoPen);
	p.setBrush(QColor(200, 170, 140));
	p.drawEllipse(QPointF(640, 280), 100, 126);
	p.drawRoundedRect(QRectF(470, 400, 340, 320), 80, 80);
	return image;
}

// Delivers the event synchronously, so its effect is in place when the call returns. `button` is
// the one that changed and `buttons` those still held: a move passes NoButton with LeftButton
// held, a release the reverse.
void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
	QMouseEvent event(type, pos, QPointF(w->mapToGlobal(QPoint(0, 0))) + pos, button, buttons, Qt::NoModifier);
	QApplication::sendEvent(w, &event);
}

void probe()
{
	auto *main = static_cast<QWidget *>(obs_frontend_get_main_window());
	g_window = new QWidget(main, Qt::Window);
	g_window->setWindowTitle(QStringLiteral("蒙版面板 · 端到端"));
	auto *layout = new QHBoxLayout(g_window);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	QWidget *preview = create_mask_preview(g_window);
	QWidget *panel = create_mask_panel(
		preview, [] { ++g_before; }, [] { ++g_changed; }, [] { ++g_finished; }, g_window);
	blog(LOG_INFO, "[mask-probe] created preview %s, panel %s", preview ? "yes" : "no", panel ? "yes" : "no");
	// A widget that was created stays a child of g_window, which is deleted on exit.
	if (!preview || !panel)
		return;
	layout->addWidget(preview, 1);
	layout->addWidget(panel);
	panel->setFixedWidth(380);
	mask_preview_set_frame(preview, frame(), QRectF(0, 0, 1, 1), true);
	// The same 1280 by 720 as the frame; the pointer mapping below repeats these numbers, so they
	// must change together.
	mask_preview_set_source_size(preview, QSize(1280, 720));
	r417::DataRef document(obs_data_create_from_json(kDocument));
	mask_panel_load(panel, document.get());
	g_window->resize(1180, 640);
	// Showing the window activates the layout, so the preview has its real size before the mapping
	// reads it.
	g_window->show();

	// A rectangle drawn with the panel's tool; the picture is fitted and
	// centred in the preview.
	for (QPushButton *button : panel->findChildren<QPushButton *>())
		if (button->text() == QStringLiteral("矩形"))
			button->click();
	// With an 800 by 640 preview, scale is min(0.625, 0.889) = 0.625, the picture is 800 by 450,
	// left is 0 and top 95; at(0.7, 0.6) is then (560, 365).
	const double scale = std::min(preview->width() / 1280.0, preview->height() / 720.0);
	const double w = 1280 * scale, h = 720 * scale;
	const double left = (preview->width() - w) / 2, top = (preview->height() - h) / 2;
	const auto at = [&](double x, double y) {
		return QPointF(left + x * w, top + y * h);
	};
	send(preview, QEvent::MouseButtonPress, at(0.7, 0.6), Qt::LeftButton, Qt::LeftButton);
	send(preview, QEvent::MouseMove, at(0.8, 0.75), Qt::NoButton, Qt::LeftButton);
	send(preview, QEvent::MouseMove, at(0.9, 0.9), Qt::NoButton, Qt::LeftButton);
	send(preview, QEvent::MouseButtonRelease, at(0.9, 0.9), Qt::LeftButton, Qt::NoButton);

	r417::DataRef saved(mask_panel_save(panel));
	// A null save is parsed as empty text, which gives an empty object and a log line with 0
	// shapes.
	const QJsonObject root = QJsonDocument::fromJson(saved ? obs_data_get_json(saved.get()) : "").object();
	const QJsonArray shapes = root.value(QStringLiteral("shapes")).toArray();
	const QJsonObject last = shapes.isEmpty() ? QJsonObject() : shapes.last().toObject();
	const QJsonArray corners = last.value(QStringLiteral("points")).toArray();
	// A missing type or corner prints as -1, since reading past the end of a QJsonArray yields an
	// undefined value.
	blog(LOG_INFO, "[mask-probe] saved %d shapes, last '%s' type %d from (%.2f, %.2f) to (%.2f, %.2f)",
	     int(shapes.size()), last.value(QStringLiteral("name")).toString().toUtf8().constData(),
	     last.value(QStringLiteral("type")).toInt(-1), corners.at(0).toObject().value("x").toDouble(-1),
	     corners.at(0).toObject().value("y").toDouble(-1), corners.at(1).toObject().value("x").toDouble(-1),
	     corners.at(1).toObject().value("y").toDouble(-1));
	blog(LOG_INFO, "[mask-probe] callbacks before %d changed %d finished %d", g_before, g_changed, g_finished);

	obs_data_t *offThread = nullptr;
	// The immediate join keeps the captured locals alive, but blocks the UI thread until the save
	// returns.
	std::thread([&] { offThread = mask_panel_save(panel); }).join();
	blog(LOG_INFO, "[mask-probe] save off the UI thread: %s", offThread ? "an object" : "null");
	obs_data_release(offThread);
}

void onEvent(enum obs_frontend_event event, void *)
{
	if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING)
		probe();
	else if (event == OBS_FRONTEND_EVENT_EXIT)
		delete g_window.data();
}

} // namespace

MODULE_EXPORT bool obs_module_load(void)
{
	// Loading only registers the callback; the probe waits for the event because it needs the main
	// window as parent.
	obs_frontend_add_event_callback(onEvent, nullptr);
	return true;
}

MODULE_EXPORT void obs_module_unload(void)
{
	// Removal must name the same function and data pointer as the registration to match it.
	obs_frontend_remove_event_callback(onEvent, nullptr);
}
