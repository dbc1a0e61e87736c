// mask_bench: UI-thread cost of the grading-mask panel with its preview (a
// 1920x1080 source in a 1280x720 widget) holding eight pen shapes of 512
// nodes each, one selected: loading a changed document (parse, list and
// canvas rebuilt) and the same one again (parse and compare), saving it, one step of a canvas drag (the panel writes
// the moved shape into its document; the canvas repaints), a whole short
// drag (press, step, release; the list rebuilt), a one-step edit (the invert switch), one feather
// slider step, and a paint of the panel. Prints medians in milliseconds.
//
//   mask_bench [--png DIR] [--runs N]
// --png writes mask_panel.png (panel and preview side by side, a few shapes,
// one pen selected) and mask_panel_inverted.png into DIR.
#include "bench/median_ms.h"
#include "bench/pen_blob.h"
#include "bench/source_frame.h"
#include "bench/widget_bench.h"
#include "core/host/obs_holders.h"
#include "editors/cancel_safe_slider.h"
#include "editors/mask_panel.h"
#include "editors/mask_preview.h"
#include "editors/mask_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QJsonObject penShape(int i, int nodes, double feather)
{
	QJsonArray path;
	for (const bench::BlobNode &b : bench::penBlob(0.14 + 0.24 * (i % 4), 0.28 + 0.44 * (i / 4), 0.09, 0.17, nodes))
		path.append(QJsonObject{{"x", b.x},
					{"y", b.y},
					{"in_x", b.in_x},
					{"in_y", b.in_y},
					{"out_x", b.out_x},
					{"out_y", b.out_y}});
	return QJsonObject{{"type", 2}, {"enabled", i != 5}, {"feather", feather}, {"nodes", path}};
}

r417::DataRef documentData(const QJsonArray &shapes, bool invert)
{
	const QJsonObject root{{"enabled", true}, {"invert", invert}, {"shapes", shapes}};
	return r417::DataRef(obs_data_create_from_json(QJsonDocument(root).toJson(QJsonDocument::Compact).constData()));
}

struct Bench {
	Bench()
	{
		preview = create_mask_preview(nullptr);
		panel = create_mask_panel(
			preview, {}, [this] { ++changes; }, {}, nullptr);
		canvas = dynamic_cast<MaskPreview *>(preview);
		p = dynamic_cast<MaskPanel *>(panel);
		preview->resize(1280, 720);
		mask_preview_set_frame(preview, bench::sourceFrame(), QRectF(0, 0, 1, 1), true);
		panel->resize(380, 900);
		QJsonArray shapes;
		for (int i = 0; i < 8; ++i)
			shapes.append(penShape(i, 512, 0.02));
		docs[0] = documentData(shapes, false);
		docs[1] = documentData(shapes, true);
		mask_panel_load(panel, docs[0].get());
		canvas->selection = {6};
		p->refreshDetails();
	}
	~Bench()
	{
		delete panel;
		delete preview;
	}
	QPointF view(QPointF n) const { return canvas->sourceToView(n); }

	QWidget *preview = nullptr, *panel = nullptr;
	MaskPreview *canvas = nullptr;
	MaskPanel *p = nullptr;
	r417::DataRef docs[2];
	int changes = 0;
};

void writePictures(const QDir &dir)
{
	QWidget window;
	window.setStyleSheet(QStringLiteral("background:#1b1b1b;"));
	auto *layout = new QHBoxLayout(&window);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	QWidget *preview = create_mask_preview(&window);
	QWidget *panel = create_mask_panel(preview, {}, {}, {}, &window);
	layout->addWidget(preview, 1);
	layout->addWidget(panel);
	panel->setFixedWidth(380);
	window.resize(1180, 760);
	mask_preview_set_frame(preview, bench::sourceFrame(), QRectF(0, 0, 1, 1), true);
	QJsonArray shapes;
	shapes.append(QJsonObject{
		{"type", 0},
		{"name", QStringLiteral("蒙版 01")},
		{"feather", 0.05},
		{"points", QJsonArray{QJsonObject{{"x", 0.06}, {"y", 0.1}}, QJsonObject{{"x", 0.3}, {"y", 0.45}}}}});
	shapes.append(QJsonObject{
		{"type", 1},
		{"name", QStringLiteral("蒙版 02")},
		{"enabled", false},
		{"points", QJsonArray{QJsonObject{{"x", 0.7}, {"y", 0.08}}, QJsonObject{{"x", 0.92}, {"y", 0.4}}}}});
	QJsonObject pen = penShape(1, 7, 0.12);
	pen.insert("name", QStringLiteral("窗户"));
	shapes.append(pen);
	shapes.append(QJsonObject{
		{"type", 0},
		{"points", QJsonArray{QJsonObject{{"x", 0.05}, {"y", 0.7}}, QJsonObject{{"x", 0.25}, {"y", 0.95}}}}});
	r417::DataRef doc = documentData(shapes, false);
	mask_panel_load(panel, doc.get());
	auto *p = dynamic_cast<MaskPanel *>(panel);
	auto *canvas = dynamic_cast<MaskPreview *>(preview);
	canvas->setSelection({2});
	p->setTool(0);
	window.show();
	QApplication::processEvents();
	window.grab().save(dir.filePath("mask_panel.png"));
	p->invertBox->setChecked(true);
	canvas->setSelection({0});
	p->setTool(3);
	QApplication::processEvents();
	window.grab().save(dir.filePath("mask_panel_inverted.png"));
}

} // namespace

int main(int argc, char **argv)
{
	bench::offscreenUnlessSet();
	QApplication app(argc, argv);
	const bench::WidgetArgs args = bench::widgetArgs(argc, argv);
	const QString &pngDir = args.pngDir;
	const int runs = args.runs;

	Bench b;
	QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
	QImage panelImage(b.panel->size(), QImage::Format_ARGB32_Premultiplied);

	int which = 0;
	const double load = bench::medianMs(
		[&] {
			which ^= 1;
			mask_panel_load(b.panel, b.docs[which].get());
		},
		runs);
	mask_panel_load(b.panel, b.docs[0].get());
	const double loadSame = bench::medianMs([&] { mask_panel_load(b.panel, b.docs[0].get()); }, runs);
	const double save = bench::medianMs([&] { r417::DataRef saved(mask_panel_save(b.panel)); }, runs);

	// A move of the selected pen: each step goes to the other of two points.
	const QPointF centre = b.canvas->shapes[6].rect.center();
	const QPointF d(0.01, 0.008);
	bench::sendMouse(b.preview, QEvent::MouseButtonPress, b.view(centre), Qt::LeftButton, Qt::LeftButton);
	bool flip = false;
	const double dragStep = bench::medianMs(
		[&] {
			flip = !flip;
			bench::sendMouse(b.preview, QEvent::MouseMove, b.view(flip ? centre + d : centre - d),
					 Qt::NoButton, Qt::LeftButton);
			b.preview->render(&image);
		},
		runs);
	bench::sendMouse(b.preview, QEvent::MouseButtonRelease, b.view(centre + d), Qt::LeftButton, Qt::NoButton);

	// A whole short drag: press, one step, release (the list is rebuilt);
	// back and forth, so the shape stays under the pointer.
	QPointF at = centre + d;
	const double dragEnd = bench::medianMs(
		[&] {
			const QPointF to = at == centre ? centre + d : centre;
			bench::sendMouse(b.preview, QEvent::MouseButtonPress, b.view(at), Qt::LeftButton,
					 Qt::LeftButton);
			bench::sendMouse(b.preview, QEvent::MouseMove, b.view(to), Qt::NoButton, Qt::LeftButton);
			bench::sendMouse(b.preview, QEvent::MouseButtonRelease, b.view(to), Qt::LeftButton,
					 Qt::NoButton);
			at = to;
		},
		runs);

	const double oneStep = bench::medianMs([&] { b.p->invertBox->toggle(); }, runs);

	b.p->sliderDragging = true; // as between the slider's press and release
	int value = 20;
	const double sliderStep = bench::medianMs(
		[&] {
			value = value == 20 ? 30 : 20;
			b.p->featherSlider->setValue(value);
		},
		runs);
	b.p->finishSliderDrag();

	const double panelPaint = bench::medianMs([&] { b.panel->render(&panelImage); }, runs);

	std::printf("mask_load_changed_document_ms %.3f\n", load);
	std::printf("mask_load_same_document_ms %.3f\n", loadSame);
	std::printf("mask_save_ms %.3f\n", save);
	std::printf("mask_drag_step_with_paint_ms %.3f\n", dragStep);
	std::printf("mask_drag_press_step_release_ms %.3f\n", dragEnd);
	std::printf("mask_one_step_edit_ms %.3f\n", oneStep);
	std::printf("mask_feather_slider_step_ms %.3f\n", sliderStep);
	std::printf("mask_panel_paint_ms %.3f\n", panelPaint);
	std::printf("# median of %d runs; 1920x1080 source in a 1280x720 preview, 8 pens of 512 nodes, one selected; "
		    "%d change callbacks\n",
		    runs, b.changes);

	if (!pngDir.isEmpty()) {
		QDir().mkpath(pngDir);
		writePictures(QDir(pngDir));
		std::printf("# pictures in %s\n", qPrintable(pngDir));
	}
	return 0;
}
