/*
 * Shows a source frame fitted or zoomed in a widget and turns mouse input into normalised points
 * and rectangles. imageRect() ties it together: it combines the scale, the fit flag and the pan
 * offset, and painting, hit tests and coordinate conversion all go through it. A press starts a
 * pan or a rubber band, moves update it and the release ends it, with the state kept in panning
 * and rectDragging. Painting lays down the background and picture, from a cached copy when nothing
 * has changed, and then the overlay.
 */
#include "editors/preview.h"

#include "workspace/qt_compat.h"
#include "editors/device_layer.h"
#include "workspace/ui_theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8.0;
constexpr int kCheckerCell = 16;
const QColor kBackground(0x14, 0x14, 0x14);
const QColor kWaitingText(0x89, 0x89, 0x90);
const QColor kCheckerDark(0x26, 0x26, 0x26);
const QColor kCheckerLight(0x34, 0x34, 0x39);

// Two cells of each colour, tiled from the widget's origin: cell (x / 16,
// y / 16) is light when the sum is odd.
const QBrush &checkerboard()
{
	static const QBrush brush = [] {
		QImage tile(2 * kCheckerCell, 2 * kCheckerCell, QImage::Format_RGB32);
		tile.fill(kCheckerDark);
		QPainter p(&tile);
		p.fillRect(kCheckerCell, 0, kCheckerCell, kCheckerCell, kCheckerLight);
		p.fillRect(0, kCheckerCell, kCheckerCell, kCheckerCell, kCheckerLight);
		return QBrush(tile);
	}();
	return brush;
}

bool sameTransform(const QTransform &a, const QTransform &b)
{
	return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() &&
	       a.m22() == b.m22() && a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() &&
	       a.m33() == b.m33();
}

bool sameRect(const QRectF &a, const QRectF &b)
{
	// QRectF's own comparison is fuzzy. An exact one keeps a tiny shift of the picture from
	// passing as unchanged and showing a stale cache.
	return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QPointF clampUnit(QPointF p)
{
	return QPointF(qBound(0.0, p.x(), 1.0), qBound(0.0, p.y(), 1.0));
}

} // namespace

Preview::Preview(QWidget *parent) : QWidget(parent)
{
	setMinimumSize(280, 240);
	setAttribute(Qt::WA_MouseTracking);
	setMouseTracking(true);
	setFocusPolicy(Qt::StrongFocus);
	setAccessibleName(QStringLiteral("完整源视频预览"));
}

Preview::~Preview() = default;

QSize Preview::nativeSize() const
{
	return frame.size();
}

QRectF Preview::displayRect() const
{
	return imageRect();
}

double Preview::scale() const
{
	const QSize ns = nativeSize();
	if (frame.isNull() || ns.isEmpty())
		return 1.0;
	// The tighter side decides: a 1920 × 1080 frame in an 800 × 600 widget gets min(0.556, 0.417),
	// so it is drawn 800 × 450.
	if (fit)
		return std::min(double(height()) / ns.height(), double(width()) / ns.width());
	// zoom counts device pixels, so on a screen with ratio 2 a zoom of 1 is 0.5 logical pixels per
	// source pixel.
	return zoom / devicePixelRatioF();
}

QRectF Preview::imageRect() const
{
	if (frame.isNull())
		return QRectF();
	const double s = scale();
	const QSize ns = nativeSize();
	const double w = ns.width() * s, h = ns.height() * s;
	const QPointF offset = fit ? QPointF() : panOffset;
	return QRectF((width() - w) * 0.5 + offset.x(), (height() - h) * 0.5 + offset.y(), w, h);
}

QPainterPath Preview::rectPath(const QRectF &r)
{
	QPainterPath path;
	path.addRect(r);
	return path;
}

QPointF Preview::normalisedIn(const QRectF &r, QPointF p)
{
	return QPointF(r.width() > 0.0 ? (p.x() - r.x()) / r.width() : 0.5,
		       r.height() > 0.0 ? (p.y() - r.y()) / r.height() : 0.5);
}

QPointF Preview::viewToImage(QPointF p) const
{
	return clampUnit(normalisedIn(imageRect(), p));
}

QPointF Preview::displayToSource(QPointF p) const
{
	return clampUnit(normalisedIn(displayRect(), p));
}

void Preview::setZoom(double factor, QPointF anchor)
{
	if (frame.isNull())
		return;
	if (anchor.x() < 0.0)
		anchor = QPointF(width() * 0.5, height() * 0.5);
	// Must be read before fit and zoom change, since imageRect() depends on both. The point is
	// left unclamped so that an anchor beside the picture also stays in place.
	const QPointF u = normalisedIn(imageRect(), anchor);
	fit = false;
	zoom = qBound(kMinZoom, factor, kMaxZoom);
	const double s = zoom / devicePixelRatioF();
	const QSize ns = nativeSize();
	const double w = ns.width() * s, h = ns.height() * s;
	// Solves imageRect()'s position for the offset. With a 400 wide widget and a picture spanning
	// 100 to 300, anchor 250 is u = 0.75; at double size w is 400, the offset is 250 - 300 - 0 =
	// -50, and the point lands on -50 + 300 = 250 again.
	panOffset =
		QPointF(anchor.x() - w * u.x() - (width() - w) * 0.5, anchor.y() - h * u.y() - (height() - h) * 0.5);
	update();
	if (viewChanged)
		viewChanged();
}

void Preview::fitView()
{
	fit = true;
	panOffset = QPointF();
	update();
	if (viewChanged)
		viewChanged();
}

QCursor Preview::pickerCursor()
{
	const double ratio = devicePixelRatioF();
	// The cached ratio starts at 0, so the first call builds the cursor; later it is rebuilt only
	// when the device pixel ratio changes.
	if (ratio != pickerCursorRatio) {
		pickerCursorCache = eyedropperCursor(ratio);
		pickerCursorRatio = ratio;
	}
	return pickerCursorCache;
}

void Preview::updateCursor(QPointF pos)
{
	// The order is the priority: a running pan hides the open hand, and both hide the picker.
	if (panning)
		setCursor(Qt::ClosedHandCursor);
	else if (panMode)
		setCursor(Qt::OpenHandCursor);
	else if (pickCursor && !frame.isNull() && imageRect().contains(pos))
		setCursor(pickerCursor());
	else
		setCursor(Qt::ArrowCursor);
}

QPainterPath Preview::mapToHost(const QPainterPath &path) const
{
	return hostTransformValid ? hostTransform.map(path) : path;
}

QPointF Preview::cursorPos() const
{
	return QPointF(mapFromGlobal(QCursor::pos()));
}

void Preview::mousePressEvent(QMouseEvent *event)
{
	const QPointF pos = qtc::eventPos(event);
	updateCursor(pos);
	if (!hostInput)
		setFocus(Qt::OtherFocusReason);
	if (event->button() != Qt::LeftButton)
		return;
	// Comes before the picture test, so a pan may start on the empty area around the picture, and
	// a pan never picks a point.
	if (panMode) {
		panning = true;
		panLast = pos;
		setCursor(Qt::ClosedHandCursor);
		return;
	}
	if (frame.isNull() || !imageRect().contains(pos))
		return;
	const QPointF p = viewToImage(pos);
	// Pick mode takes the press even when pointPicked is not set; clicked only fires outside pick
	// mode.
	if (pickMode && rectMode) {
		rectDragging = true;
		rectStart = rectEnd = p;
		update();
	} else if (pickMode) {
		if (pointPicked)
			pointPicked(p);
	} else if (clicked) {
		clicked(p);
	}
}

void Preview::mouseMoveEvent(QMouseEvent *event)
{
	const QPointF pos = qtc::eventPos(event);
	updateCursor(pos);
	if (panning) {
		if (fit) {
			// Take the fitted scale over so the picture stays where it is.
			zoom = scale() * devicePixelRatioF();
			fit = false;
		}
		panOffset += pos - panLast;
		panLast = pos;
		update();
	} else if (rectDragging) {
		// The conversion clamps to 0..1, so a band dragged past the picture stops at its edge.
		rectEnd = viewToImage(pos);
		update();
	}
}

void Preview::mouseReleaseEvent(QMouseEvent *event)
{
	const QPointF pos = qtc::eventPos(event);
	if (event->button() != Qt::LeftButton)
		return;
	if (panning) {
		panning = false;
		// panning is already cleared, so the cursor returns to the open hand while pan mode is
		// still on.
		updateCursor(pos);
		return;
	}
	if (!rectDragging)
		return;
	rectEnd = viewToImage(pos);
	// Cleared before the callback runs, so a repaint started from rectPicked no longer draws the
	// band.
	rectDragging = false;
	const QRectF r = QRectF(rectStart, rectEnd).normalized();
	// Both sides must exceed a thousandth of the frame, about 1.9 by 1.1 pixels at 1920 × 1080, so
	// a plain click reports no rectangle.
	if (r.width() > 0.001 && r.height() > 0.001 && rectPicked)
		rectPicked(r);
	update();
}

void Preview::wheelEvent(QWheelEvent *event)
{
	// A usual wheel notch of 120 multiplies the scale by about 1.2, and -120 undoes it. Starting
	// from scale() and not from zoom lets the first notch in fit mode continue from the fitted
	// size.
	if (!frame.isNull())
		setZoom(std::pow(1.0015, event->angleDelta().y()) * scale() * devicePixelRatioF(), event->position());
	event->accept();
}

void Preview::keyPressEvent(QKeyEvent *event)
{
	if (event->key() != Qt::Key_Space) {
		QWidget::keyPressEvent(event);
		return;
	}
	panMode = true;
	setCursor(Qt::OpenHandCursor);
	event->accept();
}

void Preview::keyReleaseEvent(QKeyEvent *event)
{
	if (event->key() != Qt::Key_Space) {
		QWidget::keyReleaseEvent(event);
		return;
	}
	panMode = false;
	panning = false;
	updateCursor(cursorPos());
	event->accept();
}

void Preview::focusOutEvent(QFocusEvent *event)
{
	// The release of the space bar goes to whichever widget has the focus, so without this reset
	// pan mode would stay on after the focus moves away.
	panMode = false;
	panning = false;
	updateCursor(cursorPos());
	QWidget::focusOutEvent(event);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void Preview::enterEvent(QEnterEvent *event)
{
	updateCursor(event->position());
	QWidget::enterEvent(event);
}
#else
void Preview::enterEvent(QEvent *event)
{
	updateCursor(cursorPos());
	QWidget::enterEvent(event);
}
#endif

void Preview::leaveEvent(QEvent *event)
{
	if (!panning)
		setCursor(Qt::ArrowCursor);
	QWidget::leaveEvent(event);
}

bool Preview::BaseKey::operator==(const BaseKey &o) const
{
	// The image is compared by its cache key, which changes when its pixels are modified, so no
	// pixels need comparing.
	return image == o.image && sameRect(picture, o.picture) && size == o.size && sameTransform(device, o.device);
}

void Preview::paintEvent(QPaintEvent *event)
{
	QPainter painter(this);
	if (frame.isNull()) {
		if (!overlayOnly) {
			painter.fillRect(rect(), kBackground);
			painter.setPen(kWaitingText);
			painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("等待原始源视频画面"));
		}
		return;
	}
	const QRectF picture = imageRect();
	// Nothing left after subtracting the event's region means that the whole widget is being
	// repainted.
	if (!overlayOnly)
		paintBaseCached(painter, picture, (QRegion(rect()) - event->region()).isEmpty());
	painter.setClipRect(picture);
	paintOverlay(&painter);
}

void Preview::paintBase(QPainter &painter, const QRectF &picture)
{
	// Saving and restoring keeps the picture clip and the pen from leaking into the caller's
	// painter.
	painter.save();
	painter.fillRect(rect(), kBackground);
	painter.setClipRect(picture);
	// An opaque picture hides the checkerboard.
	if (displayImage.isNull() || displayImage.hasAlphaChannel())
		painter.fillRect(picture, checkerboard());
	if (!displayImage.isNull()) {
		painter.drawImage(picture, displayImage);
	} else {
		painter.setPen(kWaitingText);
		painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("等待当前视图的视频帧"));
	}
	painter.restore();
}

void Preview::paintBaseCached(QPainter &painter, const QRectF &picture, bool wholeWidget)
{
	if (displayImage.isNull()) {
		paintBase(painter, picture);
		return;
	}
	const BaseKey key{displayImage.cacheKey(), picture, size(), painter.deviceTransform()};
	if (baseCache.isNull() || !(key == cachedBase)) {
		// A picture that changes with every paint (a running camera) is painted
		// in place; caching it would only add a copy.
		const bool seenBefore = wholeWidget && key == lastWholeBase;
		// Partial repaints leave this key alone, so they neither count towards caching nor reset
		// it. With an unchanged picture the first full paint goes straight to the widget, the
		// second builds the cache and later ones only draw it.
		if (wholeWidget)
			lastWholeBase = key;
		if (!seenBefore) {
			// The outdated copy is released here, so a changing picture holds no cache memory.
			baseCache = QImage();
			paintBase(painter, picture);
			return;
		}
		// The cache covers the whole widget, not just the picture, because paintBase also fills
		// the background around it.
		const QRect device = devicelayer::deviceRect(&painter, QRectF(rect()));
		baseCache = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
		baseCache.fill(Qt::transparent);
		QPainter layer;
		devicelayer::begin(layer, baseCache, &painter, device.topLeft());
		paintBase(layer, picture);
		layer.end();
		baseOrigin = device.topLeft();
		cachedBase = key;
	}
	devicelayer::draw(&painter, baseCache, baseOrigin);
}

void Preview::paintOverlay(QPainter *painter)
{
	if (frame.isNull())
		return;
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing, true);
	const QRectF r = imageRect();
	// Shapes are mapped as paths because a transform need not leave a rectangle upright.
	// Intersecting keeps any clip that the caller has set.
	painter->setClipPath(mapToHost(rectPath(r)), Qt::IntersectClip);
	painter->setBrush(Qt::NoBrush);
	// With the picture at (100, 50) sized 400 × 200, a marker (0.25, 0.5, 0.5, 0.25) is drawn at
	// (200, 150) sized 200 × 50. Only the path goes through the host transform, so the line stays
	// 2 units wide in the painter's own coordinates.
	const auto draw = [&](const QRectF &m, const QColor &colour, bool dashed) {
		painter->setPen(QPen(colour, 2.0, dashed ? Qt::DashLine : Qt::SolidLine));
		painter->drawPath(mapToHost(rectPath(QRectF(r.x() + m.x() * r.width(), r.y() + m.y() * r.height(),
							    m.width() * r.width(), m.height() * r.height()))));
	};
	for (const PreviewMarker &marker : markers)
		draw(marker.rect, marker.colour, marker.dashed);
	if (rectDragging)
		draw(QRectF(rectStart, rectEnd).normalized(), Qt::white, true);
	painter->restore();
}
