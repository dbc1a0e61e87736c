// What the grade editor calls in the grading-mask panel and its preview. The
// widgets travel as opaque QWidget handles; each call checks the handle's
// type and, except where noted, that it runs on the GUI thread, and does
// nothing (returning the failure value) otherwise.
#pragma once

#include <obs.h>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>

class QWidget;

// A QCoreApplication exists and this is its thread.
bool on_gui_thread();

// A new panel editing the shapes on `preview` (a mask preview); beforeChange
// comes once before an edit, changed after every step, editFinished when the
// edit ends. Null when refused.
QWidget *create_mask_panel(QWidget *preview, const std::function<void()> &beforeChange,
			   const std::function<void()> &changed, const std::function<void()> &editFinished,
			   QWidget *parent);
// A new mask preview; null when refused.
QWidget *create_mask_preview(QWidget *parent);

// The eyedropper tool on, or back to the select tool.
void mask_panel_set_picking(QWidget *panel, bool on);
// Drawing, an uncommitted edit, the feather slider held, or the name or
// feather field focused: the host must not reload the document now.
bool mask_panel_is_busy(QWidget *panel);
// Back to the select tool; typed but unconfirmed name and feather text is dropped.
void mask_panel_reset_tool(QWidget *panel);
// Shows the document of `mask` ("grade08_mask"; null or broken: the empty
// document). The same document again changes nothing; no callback is called.
void mask_panel_load(QWidget *panel, obs_data_t *mask);
// Asked with true before the panel starts work on the canvas (the work goes
// ahead only on true) and with false after 完成／取消绘制.
void mask_panel_set_pick_handler(QWidget *panel, const std::function<bool(bool)> &handler);
// Called with the normalised frame point of a click while the eyedropper is on.
void mask_preview_set_pick_callback(QWidget *preview, const std::function<void(QPointF)> &callback);
// The document as a new settings object, owned by the caller. Null on the
// wrong thread or handle: the caller then keeps the stored mask as it is.
obs_data_t *mask_panel_save(QWidget *panel);
// The frame, the normalised part of it the grade covers (invalid: the whole
// frame, not editable) and whether the shapes are shown and editable.
void mask_preview_set_frame(QWidget *preview, const QImage &frame, const QRectF &viewRect, bool editable);
// The full source frame size in pixels.
void mask_preview_set_source_size(QWidget *preview, QSize size);
// factor > 0 zooms about the widget centre (clamped); otherwise fits.
void mask_preview_set_zoom(QWidget *preview, double factor);
// The zoom factor; 0 while fitted (and on failure).
double mask_preview_zoom(QWidget *preview);
