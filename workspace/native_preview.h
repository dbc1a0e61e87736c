// An editor's tool drawn over the host's main preview, in the place of the
// scene item that shows the tool's source, with the preview's mouse input
// mapped back into the tool widget. Needs the host's optional main-preview
// extension; without it every attach fails with a message.
//
// attach, detach, refreshOverlay and the event filter run on the UI thread;
// the host calls drawOverlay on its graphics thread and forwardInput on any
// thread. Input reaches the UI thread through a queued call that carries the
// generation it was taken under; every detach starts a new generation.
#pragma once

#include "workspace/frontend_preview_api08.h"
#include "workspace/native_preview_scene.h"

#include <obs.h>

#include <QCursor>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class Preview;
class QWidget;

// The host's main preview widget (named "preview" in its main window), or null.
QWidget *hostMainPreview();

class NativePreview08 : public QObject {
public:
	explicit NativePreview08(QObject *parent = nullptr);
	~NativePreview08() override;
	NativePreview08(const NativePreview08 &) = delete;
	NativePreview08 &operator=(const NativePreview08 &) = delete;

	// Called when the overlay ends for any reason but an explicit detach.
	std::function<void()> ended;
	// Shows a message to the user.
	std::function<void(const QString &)> message;
	// Whether the tool has something the Delete key would remove, and removing it.
	std::function<bool()> canDelete;
	std::function<void()> deleteSelected;

	// Starts the overlay of `tool` (a Preview) over the current scene's one
	// visible item showing `source`; interactive overlays get the preview's
	// input. True at once when that overlay already runs.
	bool attach(obs_source_t *source, QWidget *tool, bool interactive);
	// Ends the overlay; nothing when detached.
	void detach();
	bool isAttached() const;
	// Detaches, then `ended` and (for a non-empty text) `message`.
	void fail(const QString &text);
	// Renders `frame` (may be null) and, with paintTool, the tool's marks into
	// the overlay image for the geometry the host drew last. False when
	// detached, when the overlay had to end, or without memory for the image;
	// true also when there was nothing to render yet.
	bool refreshOverlay(const QImage &frame, bool paintTool);

	// The registered callbacks.
	static bool drawOverlay(void *user, const frontend_preview_viewport08 *viewport, int pass);
	static bool forwardInput(void *user, const frontend_preview_input08 *event);

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	// The viewport and canvas the host's last draw reported.
	struct DrawnGeometry {
		QRect viewport;
		uint32_t canvasWidth = 0;
		uint32_t canvasHeight = 0;
	};
	DrawnGeometry drawnGeometry();
	bool resolveSceneItem(bool rediscover);
	void bindMainPreview();
	void prepareTool(QWidget *widget);
	bool computeMapping(Preview *preview, uint32_t canvasWidth, uint32_t canvasHeight, const QRect &viewport,
			    QRect *visible, double *ratio, QTransform *canvasToOverlay);
	void paintFrame(QPainter &painter, const QImage &frame, const QTransform &canvasToOverlay) const;
	void deliverInput(const frontend_preview_input08 &event, uint64_t takenUnder);
	void mapMouse(const frontend_preview_input08 &event);
	bool handleDeleteKey(QEvent *event);
	void updateHoverCursor(QPointF previewPosition);
	void refreshHoverCursor();
	void restoreCursor();
	void draw(const frontend_preview_viewport08 &viewport);

	const frontend_preview_api08 *table = nullptr;
	void *handle = nullptr;
	std::atomic<uint64_t> generation{0};
	obs_weak_source_t *scene = nullptr;
	obs_weak_source_t *source = nullptr;
	QPointer<QWidget> tool;
	QPointer<QWidget> mainPreview;
	QCursor savedCursor;
	bool cursorOverridden = false;
	bool previewHadCursor = false;
	ItemPath itemPath;
	bool interactive = false;
	bool pressed = false;
	bool detaching = false;
	QSize sourceSize;
	QTransform itemTransform;
	QPainterPath clipPath;

	// Shared with the graphics thread.
	std::mutex mutex;
	QRect viewportRect;       // preview rectangle of the last draw
	uint32_t canvasWidth = 0; // canvas of the last draw
	uint32_t canvasHeight = 0;
	QImage overlayImage;   // RGBA 8888, straight alpha
	QRect imageViewport;   // the viewport the image was made for
	QRect imageRect;       // the image's place in the render target
	QSize imageCanvasSize; // the canvas the image was made for
	uint64_t imageGeneration = 0;

	// Graphics thread only.
	uint64_t uploadedGeneration = 0;
	gs_texture_t *texture = nullptr;
};
