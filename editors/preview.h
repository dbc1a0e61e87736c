// The zoomable, pannable picture of a source frame on which the editors pick
// points, drag rubber bands and draw shapes. Widget coordinates (logical
// pixels) are kept apart from normalised source coordinates (0..1 over the
// full source frame, (0,0) top-left); everything reported is normalised.
// The host's main-preview overlay drives the same widget through the host
// mapping fields and paintOverlay().
#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <vector>

struct PreviewMarker {
	QRectF rect; // normalised
	QColor colour;
	bool dashed = false;
};

class Preview : public QWidget {
public:
	explicit Preview(QWidget *parent = nullptr);
	~Preview() override;

	QImage frame;        // the source frame; its size is the source size
	QImage displayImage; // the picture shown in imageRect()
	bool pickCursor = false;
	bool hostInput = false;   // input comes from the host's preview: presses take no focus
	bool overlayOnly = false; // paint the overlay only
	bool hostTransformValid = false;
	QTransform hostTransform; // widget to host-overlay image coordinates
	QTransform hostTransformInverse;
	QRectF hostViewport; // host-overlay image rectangle, logical pixels
	bool fit = true;     // scaled to fit and centred; pan ignored
	bool panMode = false;
	bool panning = false;
	double zoom = 1.0; // device pixels per source pixel outside fit mode
	QPointF panOffset; // picture centre minus widget centre, logical pixels
	QPointF panLast;
	std::function<void()> viewChanged;
	std::vector<PreviewMarker> markers;
	std::function<void(QPointF)> pointPicked;
	std::function<void(QPointF)> clicked;
	std::function<void(QRectF)> rectPicked;
	bool rectMode = false;
	bool pickMode = false;
	bool rectDragging = false;
	QPointF rectStart;
	QPointF rectEnd;

	// Size of the full source frame.
	virtual QSize nativeSize() const;
	// Widget rectangle onto which normalised coordinates map.
	virtual QRectF displayRect() const;
	// Everything over the picture: markers and the rubber band.
	virtual void paintOverlay(QPainter *painter);

	// Logical pixels per source pixel.
	double scale() const;
	// Widget rectangle of the picture; null without a frame.
	QRectF imageRect() const;
	// Widget point to normalised picture point, clamped to 0..1.
	QPointF viewToImage(QPointF p) const;
	// The same over displayRect().
	QPointF displayToSource(QPointF p) const;
	// Zooms (clamped to 0.05..8) keeping the picture point under the anchor;
	// an anchor with x < 0 is the widget centre. Ignored without a frame.
	void setZoom(double factor, QPointF anchor);
	// Back to fit mode.
	void fitView();
	void updateCursor(QPointF pos);
	QPainterPath mapToHost(const QPainterPath &path) const;

protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void keyReleaseEvent(QKeyEvent *event) override;
	void focusOutEvent(QFocusEvent *event) override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	void enterEvent(QEnterEvent *event) override;
#else
	void enterEvent(QEvent *event) override;
#endif
	void leaveEvent(QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

	// The normalised point of p over r, unclamped; an extent of zero or less
	// (a widget without area) gives the centre 0.5 on that axis.
	static QPointF normalisedIn(const QRectF &r, QPointF p);
	static QPainterPath rectPath(const QRectF &r);
	// Pointer position mapped into the widget.
	QPointF cursorPos() const;

private:
	QCursor pickerCursor();
	// Background, checkerboard and picture (or its waiting text), clipped to `picture`.
	void paintBase(QPainter &painter, const QRectF &picture);
	// The same from a copy in device pixels, made once the picture has been
	// painted in full twice unchanged; repaints then put pixels back instead
	// of scaling the picture again.
	void paintBaseCached(QPainter &painter, const QRectF &picture, bool wholeWidget);

	QCursor pickerCursorCache;
	double pickerCursorRatio = 0.0;
	struct BaseKey {
		qint64 image = 0;
		QRectF picture;
		QSize size;
		QTransform device;
		bool operator==(const BaseKey &o) const;
	};
	BaseKey lastWholeBase; // the last paint of the whole widget
	BaseKey cachedBase;
	QImage baseCache;
	QPoint baseOrigin; // device pixel of baseCache's pixel (0, 0)
};
