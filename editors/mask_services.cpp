/*
 * Forwards the grade editor's calls to the panel and preview classes behind plain QWidget handles.
 * Each call on a handle goes through panelOf or previewOf, which yield null for a wrong thread or
 * type, so the call then ends without effect. Settings objects are converted to and from the
 * panel's document here, at the boundary.
 */
#include "editors/mask_services.h"

#include "editors/mask_document.h"
#include "editors/mask_panel.h"
#include "editors/mask_preview.h"

#include <QCoreApplication>
#include <QThread>

namespace {

MaskPanel *panelOf(QWidget *widget)
{
	// The thread is tested before the cast, so a widget is not touched from another thread. A null
	// handle casts to null and is refused the same way.
	return on_gui_thread() ? dynamic_cast<MaskPanel *>(widget) : nullptr;
}

MaskPreview *previewOf(QWidget *widget)
{
	return on_gui_thread() ? dynamic_cast<MaskPreview *>(widget) : nullptr;
}

} // namespace

bool on_gui_thread()
{
	const QCoreApplication *app = QCoreApplication::instance();
	return app && QThread::currentThread() == app->thread();
}

QWidget *create_mask_panel(QWidget *preview, const std::function<void()> &beforeChange,
			   const std::function<void()> &changed, const std::function<void()> &editFinished,
			   QWidget *parent)
{
	MaskPreview *canvas = previewOf(preview);
	if (!canvas)
		return nullptr;
	// With a null parent the caller owns the panel; otherwise Qt deletes it with the parent.
	return new MaskPanel(canvas, beforeChange, changed, editFinished, parent);
}

QWidget *create_mask_preview(QWidget *parent)
{
	return on_gui_thread() ? new MaskPreview(parent) : nullptr;
}

void mask_panel_set_picking(QWidget *panel, bool on)
{
	if (MaskPanel *p = panelOf(panel))
		p->setTool(on ? 4 : 0);
}

bool mask_panel_is_busy(QWidget *panel)
{
	const MaskPanel *p = panelOf(panel);
	return p && p->isBusy();
}

void mask_panel_reset_tool(QWidget *panel)
{
	if (MaskPanel *p = panelOf(panel)) {
		p->setTool(0);
		p->discardEditorInput();
	}
}

void mask_panel_load(QWidget *panel, obs_data_t *mask)
{
	// The settings are converted only once the panel is accepted, so a refused call does not read
	// them.
	if (MaskPanel *p = panelOf(panel))
		p->load(maskDocumentFromData(mask));
}

void mask_panel_set_pick_handler(QWidget *panel, const std::function<bool(bool)> &handler)
{
	if (MaskPanel *p = panelOf(panel))
		p->pickHandler = handler;
}

void mask_preview_set_pick_callback(QWidget *preview, const std::function<void(QPointF)> &callback)
{
	// One callback is held; setting another replaces it.
	if (MaskPreview *p = previewOf(preview))
		p->pointPicked = callback;
}

obs_data_t *mask_panel_save(QWidget *panel)
{
	const MaskPanel *p = panelOf(panel);
	return p ? maskDocumentToData(p->current()) : nullptr;
}

void mask_preview_set_frame(QWidget *preview, const QImage &frame, const QRectF &viewRect, bool editable)
{
	if (MaskPreview *p = previewOf(preview))
		p->setFrame(frame, viewRect, editable);
}

void mask_preview_set_source_size(QWidget *preview, QSize size)
{
	if (MaskPreview *p = previewOf(preview))
		p->setSourceSize(size);
}

void mask_preview_set_zoom(QWidget *preview, double factor)
{
	MaskPreview *p = previewOf(preview);
	if (!p)
		return;
	// Zero, negative and NaN factors all fail this test and fit the picture, so the 0 that
	// mask_preview_zoom reports while fitted can be passed back here to restore that state.
	if (factor > 0.0)
		p->setZoom(factor, QPointF(-1.0, -1.0));
	else
		p->fitView();
}

double mask_preview_zoom(QWidget *preview)
{
	const MaskPreview *p = previewOf(preview);
	return p && !p->fit ? p->zoom : 0.0;
}
