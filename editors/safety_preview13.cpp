/*
 * Draws the safety shapes over the preview picture and turns mouse and key input into edits of
 * them. A press starts a drag and takes a snapshot of the shapes, each move rebuilds them from
 * that snapshot, and the release reports the outcome through the created, shapesEdited or
 * commitRequested callbacks. Shapes are kept in fractions of the picture, 0 to 1, and
 * viewTransform maps them to view pixels. Painting and hit tests share a cache of outlines, and
 * repaintChanges compares the present look with the last one recorded to repaint just the parts
 * that differ.
 */
#include "editors/safety_preview13.h"

#include "workspace/qt_compat.h"
#include "editors/device_layer.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kCloseDistance = 9.0;  // view pixels to the first pen node that close the path
constexpr double kHandleDistance = 7.0; // view pixels to a handle or node part
constexpr double kMinBox = 0.0001;      // smallest side a resize leaves
constexpr double kMinCreated = 0.001;   // a drawn shape needs both sides above this
constexpr double kBadgeSize = 26.0;
// How far past a drawn extent paint reaches, in view pixels (pen half
// width, antialiasing, a blitted mark's rounding), for partial repaints.
constexpr double kPenReach = 3.0;    // outlines (pens up to 2 px), drawing preview, label
constexpr double kHandleReach = 6.0; // selection frame and its 8 x 8 handles
constexpr double kMarkReach = 7.0;   // node marks (10 px squares) and the pen path in progress

const QColor kSelectedPen(0x00, 0xc1, 0xcd);
const QColor kShapePen(0xc4, 0xc4, 0xc8);
const QColor kSelectedFill(0, 193, 205, 42);
const QColor kOutsideTint(65, 155, 255, 50);
const QColor kHandleFill(0xf2, 0xf2, 0xf2);
const QColor kHandlePen(0x00, 0x9c, 0xa6);
const QColor kBadgeFill(0x57, 0x36, 0x38);
const QColor kBadgePen(0x9e, 0x74, 0x77);
const QColor kNodePen(0xee, 0xcc, 0x81);
const QColor kPenPath(0xff, 0xcf, 0x79);

// Qt's fuzzy comparison, relative 1e-12, absolute where a value is zero.
bool fuzzySame(double a, double b)
{
	// A purely relative test would find 0 and 1e-13 different however small the gap; the absolute
	// branch treats them as equal.
	return a == 0.0 || b == 0.0 ? qFuzzyIsNull(a - b) : qFuzzyCompare(a, b);
}

bool fuzzySame(QPointF a, QPointF b)
{
	return fuzzySame(a.x(), b.x()) && fuzzySame(a.y(), b.y());
}

bool fuzzySame(const QRectF &a, const QRectF &b)
{
	return fuzzySame(a.topLeft(), b.topLeft()) && fuzzySame(a.width(), b.width()) &&
	       fuzzySame(a.height(), b.height());
}

// The purposes whose enabled shapes are cut out of the outside tint.
bool isKeepPurpose(int purpose)
{
	return purpose == 1 || purpose == 2 || purpose == 4;
}

double distance(QPointF a, QPointF b)
{
	return QLineF(a, b).length();
}

// A small antialiased mark, drawn once and then blitted, centred, for each of
// up to a thousand node parts (one draw call per mark costs microseconds).
struct Sprite {
	int side;     // logical pixels
	QImage image; // device pixels
	// Zero matches no real scale, so the first use draws the image.
	double scale = 0.0;
};

// Returns the cached mark, redrawing it when the scale has changed. The origin is moved to the
// middle of the image, so draw paints around (0, 0).
template<class Draw> const Sprite &sprite(Sprite &cache, double scale, Draw draw)
{
	if (cache.scale != scale || cache.image.isNull()) {
		const int side = cache.side;
		// Rounded up so that a fractional size is not cut off: 10 logical pixels at scale 1.25 are
		// 12.5, which gives a 13 pixel image.
		const int px = int(std::ceil(side * scale));
		cache.image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
		cache.image.fill(Qt::transparent);
		// The painter ends with this block, before the image is handed out for blitting.
		QPainter p(&cache.image);
		p.setRenderHint(QPainter::Antialiasing, true);
		p.scale(scale, scale);
		p.translate(side * 0.5, side * 0.5);
		draw(p);
		cache.scale = scale;
	}
	return cache;
}

// Blits marks onto device pixels, where they land pixel for pixel whatever
// part of the widget is repainted. With a device transform other than a
// uniform scale and shift, marks are drawn through it at their logical size.
class MarkBlitter {
public:
	explicit MarkBlitter(QPainter *p) : painter(p)
	{
		const QTransform t = p->deviceTransform();
		// Types up to TxScale are identity, shift and scale; rotation, shear and perspective are
		// left to the painter.
		if (t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0.0) {
			pixels.emplace(p);
			// If the device pixel painter did not start, dropping it makes scale and blit use the
			// logical path.
			if (!pixels->active())
				pixels.reset();
		}
	}
	// Device pixels per logical pixel of the marks' images.
	double scale() const { return pixels ? pixels->toDevice().m11() : painter->device()->devicePixelRatioF(); }
	void blit(const Sprite &mark, QPointF centre)
	{
		const QPointF topLeft = centre - QPointF(mark.side * 0.5, mark.side * 0.5);
		if (pixels)
			pixels->draw(mark.image, pixels->toDevice().map(topLeft));
		else
			painter->drawImage(QRectF(topLeft, QSizeF(mark.side, mark.side)), mark.image);
	}

private:
	QPainter *painter;
	std::optional<devicelayer::DevicePixels> pixels;
};

bool sameRect(const QRectF &a, const QRectF &b)
{
	// Exact on purpose: QRectF's own equality is fuzzy and could take a tiny move for no change,
	// leaving a stale cache entry.
	return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool samePoint(QPointF a, QPointF b)
{
	return a.x() == b.x() && a.y() == b.y();
}

bool sameTransform(const QTransform &a, const QTransform &b)
{
	return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() &&
	       a.m22() == b.m22() && a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() &&
	       a.m33() == b.m33();
}

bool sameMarkers(const std::vector<PreviewMarker> &a, const std::vector<PreviewMarker> &b)
{
	// The form with both end iterators also reports lists of different length as unequal.
	return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PreviewMarker &x, const PreviewMarker &y) {
		return sameRect(x.rect, y.rect) && x.colour == y.colour && x.dashed == y.dashed;
	});
}

QRectF grown(const QRectF &r, double by)
{
	return r.adjusted(-by, -by, by, by);
}

} // namespace

SafetyPreview13::SafetyPreview13(QWidget *parent) : Preview(parent) {}

SafetyPreview13::~SafetyPreview13() = default;

// Clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5
// bottom, 6 bottom left, 7 left. The resize in dragTo picks the edges to move by these indices, so
// the order must not change.
std::array<QPointF, 8> SafetyPreview13::handlePoints(const QRectF &r)
{
	const QPointF c = r.center();
	return {r.topLeft(),     QPointF(c.x(), r.top()),    r.topRight(),   QPointF(r.right(), c.y()),
		r.bottomRight(), QPointF(c.x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), c.y())};
}

// Drops whatever is in progress: a drag puts the shapes back as they were at the press, and an
// unfinished pen path is discarded. The state is reset before commitRequested runs, so the
// callback already finds isDrawing false.
void SafetyPreview13::cancelDrawing()
{
	// The snapshot is empty when the drag began with no shapes, and then there is nothing to put
	// back.
	if (dragging && !snapshot.empty())
		shapes = snapshot;
	dragSources.clear();
	dragging = false;
	dragMode = 0;
	penNodes = QJsonArray();
	snapshot.clear();
	rectDragging = false;
	update();
	if (commitRequested)
		commitRequested();
	update();
}

bool SafetyPreview13::isDrawing() const
{
	return dragging || !penNodes.isEmpty();
}

// The callback runs on each call, even if the ids are the same as before.
void SafetyPreview13::setSelection(std::vector<int> ids)
{
	selection = std::move(ids);
	if (selectionChanged)
		selectionChanged(selection);
	update();
}

bool SafetyPreview13::isSelected(int id) const
{
	return std::find(selection.begin(), selection.end(), id) != selection.end();
}

// Fills a cache entry. The kind, rect and nodes are stored along with the path because outlineAt
// compares them with the shape to decide whether the entry still holds.
void SafetyPreview13::buildOutline(Outline &o, const Shape13 &shape, std::vector<PenNode> nodes) const
{
	o.shape = shape.shape;
	o.rect = shape.rect;
	o.nodes = shape.path;
	o.penNodes = std::move(nodes);
	o.path = isPenShape(shape.shape) ? penOutline(o.penNodes) : shapePath(shape);
	o.bounds = o.path.boundingRect();
	// The control points of a curve can lie well outside the curve itself; the node marks need
	// this larger box.
	o.controlBounds = o.path.controlPointRect();
	// The view path belongs to the old outline and must be mapped again.
	o.mapped = false;
	// A new number for each build lets the tint layer tell a changed outline from a known one
	// without comparing paths.
	o.version = ++outlineVersions;
	o.built = true;
}

// Returns the outline of shapes[i], rebuilding it when the shape has changed. Entries go by index,
// not id, so a reordered list is caught by the comparison. The reference holds until the cache is
// resized, that is, while the number of shapes stays the same.
const SafetyPreview13::Outline &SafetyPreview13::outlineAt(size_t i) const
{
	if (outlines.size() != shapes.size())
		outlines.resize(shapes.size());
	const Shape13 &shape = shapes[i];
	Outline &o = outlines[i];
	// QJsonArray equality is a pointer comparison while the nodes are shared.
	if (!o.built || o.shape != shape.shape || !sameRect(o.rect, shape.rect) || o.nodes != shape.path)
		buildOutline(o, shape, isPenShape(shape.shape) ? readPenNodes(shape.path) : std::vector<PenNode>());
	return o;
}

// Stores the outline of a shape that a drag has just rewritten, using the nodes already at hand
// instead of parsing them from JSON again.
void SafetyPreview13::keepOutline(size_t i, std::vector<PenNode> nodes)
{
	if (nodes.empty())
		return; // a box's outline is cheap to build when asked for
	if (outlines.size() != shapes.size())
		outlines.resize(shapes.size());
	buildOutline(outlines[i], shapes[i], std::move(nodes));
}

const QPainterPath &SafetyPreview13::viewPathAt(size_t i, const QTransform &view) const
{
	// This call must come first: a rebuild clears mapped, which the test below relies on.
	outlineAt(i);
	Outline &o = outlines[i];
	if (!o.mapped || !sameTransform(o.view, view)) {
		o.viewPath = view.map(o.path);
		o.view = view;
		o.mapped = true;
	}
	return o.viewPath;
}

// The view area that painting shape i can touch: its outline and, if it has a name, the label.
// Text measurement is costly, so the label box is kept until the name or font changes.
QRectF SafetyPreview13::shapeArea(size_t i, const QTransform &view) const
{
	const QRectF drawn = viewPathAt(i, view).boundingRect();
	QRectF area = grown(drawn, kPenReach);
	const QString &name = shapes[i].name;
	if (!name.isEmpty()) {
		Outline &o = outlines[i];
		const QFont f = font();
		if (!o.measured || o.label != name || o.labelFont != f) {
			const QFontMetricsF metrics(f, this);
			// Glyphs can reach beyond their advance width and line height, or fall short of them,
			// so both boxes are joined.
			o.labelBox = metrics.boundingRect(name).united(QRectF(0.0, -metrics.ascent(),
									      metrics.horizontalAdvance(name),
									      metrics.ascent() + metrics.descent()));
			o.label = name;
			o.labelFont = f;
			o.measured = true;
		}
		// The offsets 4 and 16 must match those of drawText in paintOverlay, or a partial repaint
		// would leave bits of the label behind.
		area |= grown(o.labelBox.translated(drawn.left() + 4.0, drawn.top() + 16.0), kPenReach);
	}
	return area;
}

// The area covered by everything that is drawn besides the shapes: the selection frame with its
// badge and nodes, the pen path in progress and the preview of a new box or ellipse. Its
// conditions mirror those in paintOverlay and have to change with them.
QRectF SafetyPreview13::decorationArea(const QTransform &view) const
{
	QRectF area;
	if (!selection.empty() && penNodes.isEmpty()) {
		const QRectF bounds = selectionBounds();
		area |= grown(view.mapRect(bounds), kHandleReach);
		area |= grown(badgeRect(bounds), 2.0);
		if (selection.size() == 1) {
			for (size_t i = 0; i < shapes.size(); ++i) {
				if (!isSelected(shapes[i].id))
					continue;
				if (isPenShape(shapes[i].shape))
					area |= grown(view.mapRect(outlineAt(i).controlBounds), kMarkReach);
				break;
			}
		}
	}
	if (!penNodes.isEmpty()) {
		// Anchors, control points and the pointer's end of the rubber line.
		QPointF low = pathNodePoint(penNodes.at(0).toObject(), 0), high = low;
		const auto add = [&](QPointF p) {
			low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
			high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
		};
		for (const QJsonValue &value : penNodes) {
			const QJsonObject node = value.toObject();
			for (int part = 0; part < 3; ++part)
				add(pathNodePoint(node, part));
		}
		// During a drag the last node is being pulled and no rubber line is drawn, so the pointer
		// adds nothing here.
		if (!dragging)
			add(dragCurrent);
		area |= grown(view.mapRect(QRectF(low, high)), kMarkReach);
	}
	if (dragging && (dragMode == 1 || dragMode == 2))
		area |= grown(view.mapRect(QRectF(dragStart, dragCurrent).normalized()), kPenReach);
	return area;
}

// Covers what affects the whole overlay; a difference in any of these values makes repaintChanges
// update the entire widget.
bool SafetyPreview13::Scene::operator==(const Scene &o) const
{
	return size == o.size && ratio == o.ratio && native == o.native && sameRect(display, o.display) &&
	       sameRect(image, o.image) && framed == o.framed && picture == o.picture && overlayOnly == o.overlayOnly &&
	       host == o.host && editable == o.editable && active == o.active && inverted == o.inverted &&
	       keep == o.keep && font == o.font && sameMarkers(markers, o.markers) && rectDragging == o.rectDragging &&
	       samePoint(rectStart, o.rectStart) && samePoint(rectEnd, o.rectEnd);
}

// The area is part of the look, so a change that alters just the extent also triggers a repaint.
bool SafetyPreview13::ShownShape::sameLook(const ShownShape &o) const
{
	return id == o.id && shape == o.shape && purpose == o.purpose && enabled == o.enabled &&
	       selected == o.selected && sameRect(rect, o.rect) && nodes == o.nodes && name == o.name &&
	       sameRect(area, o.area);
}

SafetyPreview13::Shown SafetyPreview13::showing() const
{
	Shown now;
	now.valid = true;
	Scene &scene = now.scene;
	scene.size = size();
	scene.ratio = devicePixelRatioF();
	scene.native = nativeSize();
	scene.display = displayRect();
	scene.image = imageRect();
	scene.framed = !frame.isNull();
	// The cache key identifies the image's content, so a new picture is noticed without comparing
	// pixels.
	scene.picture = displayImage.cacheKey();
	scene.overlayOnly = overlayOnly;
	scene.host = hostTransformValid;
	scene.editable = editable;
	scene.active = active;
	scene.inverted = inverted;
	// A keep shape appearing or vanishing is treated as a change to the whole scene.
	scene.keep = std::any_of(shapes.begin(), shapes.end(),
				 [](const Shape13 &s) { return s.enabled && isKeepPurpose(s.purpose); });
	scene.font = font();
	scene.markers = markers;
	scene.rectDragging = rectDragging;
	scene.rectStart = rectStart;
	scene.rectEnd = rectEnd;
	// paintOverlay draws no shapes in this state either, so the lists stay empty.
	if (!editable || frame.isNull())
		return now;
	const QTransform view = viewTransform();
	now.shapes.reserve(shapes.size());
	for (size_t i = 0; i < shapes.size(); ++i) {
		const Shape13 &s = shapes[i];
		// The values are assigned by position and must follow the field order of ShownShape.
		now.shapes.push_back({s.id, s.shape, s.purpose, s.enabled, isSelected(s.id), s.rect, s.path, s.name,
				      shapeArea(i, view)});
	}
	now.decorations = decorationArea(view);
	return now;
}

void SafetyPreview13::repaintChanges()
{
	Shown now = showing();
	// A partial repaint needs a valid earlier record, no host transform, an equal scene and the
	// same number of shapes, as shapes are compared index by index.
	if (!shown.valid || now.scene.host || !(now.scene == shown.scene) || now.shapes.size() != shown.shapes.size()) {
		update();
	} else {
		// Old and new extents of every shape that looks different, and of the
		// decorations, which follow the pointer.
		QRegion dirty;
		const auto add = [&](const QRectF &before, const QRectF &after) {
			// The old extent must be included to erase what was there. toAlignedRect rounds
			// outwards, so partly covered pixels are repainted too.
			dirty += before.united(after).toAlignedRect();
		};
		for (size_t i = 0; i < now.shapes.size(); ++i)
			if (!now.shapes[i].sameLook(shown.shapes[i]))
				add(shown.shapes[i].area, now.shapes[i].area);
		add(shown.decorations, now.decorations);
		// Qt's dash stroker leaves out the dashes beyond a repaint's bounds
		// and starts the pattern afresh after them, so a dashed outline
		// repainted in part would not match the rest of it: one that reaches
		// into the repaint is repainted whole (the selection frame always is).
		const std::vector<QRect> dashed = dashedAreas(now);
		// Repeats because each added area can make the bounds reach another one. With dirty 0 to
		// 50 and dashed areas at 40 to 90 and 80 to 120, the first pass adds the first area, the
		// second pass adds the other, and the third finds nothing new and ends the loop.
		for (bool grew = !dirty.isEmpty(); grew;) {
			grew = false;
			const QRect bounds = dirty.boundingRect();
			for (const QRect &area : dashed) {
				if (area.intersects(bounds) && !bounds.contains(area)) {
					dirty += area;
					grew = true;
				}
			}
		}
		if (!dirty.isEmpty())
			update(dirty);
	}
	// Recorded after a full update as well, so that the next step has something to compare with.
	shown = std::move(now);
}

std::vector<QRect> SafetyPreview13::dashedAreas(const Shown &now) const
{
	std::vector<QRect> areas;
	for (const ShownShape &shape : now.shapes)
		if (!shape.enabled || !active)
			areas.push_back(shape.area.toAlignedRect());
	// Markers and the rubber band are drawn over the picture (2 px pens).
	const QRectF r = imageRect();
	// Turns fractions of the picture into widget pixels: with the image at x = 100 and 800 wide, a
	// marker at 0.25 starts at 300.
	const auto over = [&](const QRectF &m) {
		return grown(QRectF(r.x() + m.x() * r.width(), r.y() + m.y() * r.height(), m.width() * r.width(),
				    m.height() * r.height()),
			     kPenReach)
			.toAlignedRect();
	};
	for (const PreviewMarker &marker : markers)
		if (marker.dashed)
			areas.push_back(over(marker.rect));
	if (rectDragging)
		areas.push_back(over(QRectF(rectStart, rectEnd).normalized()));
	return areas;
}

// Joins the bounds of the outlines rather than the stored rects, so pen shapes count with their
// real curves. Without a selected shape the result is a null rect.
QRectF SafetyPreview13::selectionBounds() const
{
	QRectF bounds;
	for (size_t i = 0; i < shapes.size(); ++i)
		if (isSelected(shapes[i].id))
			bounds = bounds.united(outlineAt(i).bounds);
	return bounds;
}

// Places the delete badge, in view pixels, 8 to the right of and 32 above the top right corner of
// the bounds, then pulls it inside the visible part of the picture with a margin of 3. A corner at
// x = 790 in an area from 3 to 797 would give 798, which is limited to 771.
QRectF SafetyPreview13::badgeRect(const QRectF &bounds) const
{
	const QPointF t = sourceToView(bounds.topRight());
	QRectF area = mapToHost(rectPath(displayRect())).boundingRect();
	area = area.intersected(hostTransformValid ? hostViewport : QRectF(rect())).adjusted(3, 3, -3, -3);
	// The inner max keeps the upper limit from falling below the lower one; in an area narrower
	// than the badge it sits at the left edge.
	const double x = qBound(area.left(), t.x() + 8.0, std::max(area.left(), area.right() - kBadgeSize));
	const double y = qBound(area.top(), t.y() - 32.0, std::max(area.top(), area.bottom() - kBadgeSize));
	return QRectF(x, y, kBadgeSize, kBadgeSize);
}

QRectF SafetyPreview13::deleteButtonRect() const
{
	return badgeRect(selectionBounds());
}

// Maps picture fractions to view pixels: with the display rect at x = 40 and 200 wide, 0.5 becomes
// 140. In Qt's product the left factor is applied first, so the host transform acts on display
// coordinates.
QTransform SafetyPreview13::viewTransform() const
{
	const QRectF r = displayRect();
	const QTransform toDisplay(r.width(), 0, 0, r.height(), r.x(), r.y());
	return hostTransformValid ? toDisplay * hostTransform : toDisplay;
}

QPointF SafetyPreview13::sourceToView(QPointF n) const
{
	return viewTransform().map(n);
}

QPainterPath SafetyPreview13::sourcePathToView(const QPainterPath &path) const
{
	return viewTransform().map(path);
}

QPointF SafetyPreview13::toView(QPointF pos) const
{
	return hostTransformValid ? hostTransform.map(pos) : pos;
}

// Starts a drag at picture position n. Modes 1 and 2 draw a box or an ellipse, 3 pulls the handles
// of a new pen node, 4 moves the selection, 5 resizes it and 6 moves a part of a pen node.
void SafetyPreview13::beginDrag(int mode, QPointF n)
{
	dragMode = mode;
	dragStart = dragCurrent = n;
	snapshot = shapes;
	dragBounds = selectionBounds();
	dragging = true;
	update();
	// A full update has just been requested, so the moves that follow need to repaint only what
	// differs from this state. It is taken after dragging is set, as the decorations depend on it.
	shown = showing();
}

void SafetyPreview13::mousePressEvent(QMouseEvent *event)
{
	if (!editable || frame.isNull()) {
		Preview::mousePressEvent(event);
		return;
	}
	if (!hostInput)
		setFocus(Qt::OtherFocusReason);
	const QPointF pos = qtc::eventPos(event);
	const QPointF v = toView(pos);
	const QPointF n = displayToSource(pos);
	// Tested before the tool is looked at, so the badge works with each tool. It is skipped while
	// a pen path is open, when the badge is not drawn. The hit area is 2 pixels larger on every
	// side.
	if (event->button() == Qt::LeftButton && !panMode && penNodes.isEmpty() && !selection.empty() &&
	    deleteButtonRect().adjusted(-2, -2, 2, 2).contains(v)) {
		cancelDrawing();
		if (deleteRequested)
			deleteRequested();
		event->accept();
		return;
	}
	if (tool == 4 || panMode) {
		Preview::mousePressEvent(event);
		return;
	}
	// The right button closes a pen path; with the other tools handled here the event is ignored,
	// so that it can reach the parent widget.
	if (event->button() == Qt::RightButton) {
		if (tool == 3) {
			finishPen();
			event->accept();
		} else {
			event->ignore();
		}
		return;
	}
	if (event->button() != Qt::LeftButton || !displayRect().contains(pos))
		return;
	// At the shape limit no new shape can be started, while selecting and editing still work.
	const bool full = shapes.size() >= size_t(kMaxShapes);
	if (tool == 1 || tool == 2) {
		if (!full)
			beginDrag(tool, n);
	} else if (tool == 3) {
		if (full)
			return;
		// A click near the first node closes the path once it has three nodes. The distance is
		// measured in view pixels, so the target has the same size at each zoom.
		if (penNodes.size() >= 3 &&
		    distance(v, sourceToView(pathNodePoint(penNodes.at(0).toObject(), 0))) < kCloseDistance) {
			finishPen();
			return;
		}
		// At the node limit further clicks add nothing, but the path can still be closed.
		if (penNodes.size() < kMaxPenNodes) {
			// Appended before the drag begins, because mode 3 works on the last node of the array.
			penNodes.append(makePathNode(n));
			beginDrag(3, n);
		}
	} else {
		pressSelect(v, n, event->modifiers());
	}
}

// Picks the target of a press in the order node parts, resize handles, shapes. The small targets
// lie on top of the shapes and could not be grabbed if shapes were tested first.
void SafetyPreview13::pressSelect(QPointF v, QPointF n, Qt::KeyboardModifiers modifiers)
{
	const QTransform view = viewTransform();
	// Node marks are painted just for a single selected pen shape, so they can be grabbed only
	// then.
	if (selection.size() == 1) {
		for (size_t s = 0; s < shapes.size(); ++s) {
			if (!isSelected(shapes[s].id) || !isPenShape(shapes[s].shape))
				continue;
			const std::vector<PenNode> &nodes = outlineAt(s).penNodes;
			for (size_t i = 0; i < nodes.size(); ++i) {
				// Part 0 is tested first, so it wins where parts of the same node coincide.
				for (int part = 0; part < 3; ++part) {
					if (distance(v, view.map(nodes[i].part(part))) < kHandleDistance) {
						nodeIndex = int(i);
						nodeHandle = part;
						beginDrag(6, n);
						return;
					}
				}
			}
		}
	}
	if (!selection.empty()) {
		const auto handles = handlePoints(selectionBounds());
		for (int h = 0; h < 8; ++h) {
			if (distance(v, view.map(handles[h])) < kHandleDistance) {
				handleIndex = h;
				beginDrag(5, n);
				return;
			}
		}
	}
	const bool ctrl = modifiers & Qt::ControlModifier;
	// Runs backwards because later shapes are painted over earlier ones, so the topmost hit wins.
	// The decrement inside the condition keeps the unsigned index from wrapping at zero.
	for (size_t i = shapes.size(); i-- > 0;) {
		if (!outlineAt(i).path.contains(n))
			continue;
		const int id = shapes[i].id;
		if (!ctrl) {
			// A shape inside the selection keeps all of it, so a multi-selection drags together.
			if (!isSelected(id))
				setSelection({id});
		} else {
			std::vector<int> toggled = selection;
			const auto found = std::find(toggled.begin(), toggled.end(), id);
			const bool nowSelected = found == toggled.end();
			if (nowSelected)
				toggled.push_back(id);
			else
				toggled.erase(found);
			setSelection(std::move(toggled));
			// A Ctrl click that removes a shape from the selection must not start dragging the
			// rest.
			if (!nowSelected)
				return;
		}
		beginDrag(4, n);
		return;
	}
	// A press on empty space clears the selection; with Ctrl held it is kept, so a near miss does
	// not lose it.
	if (!ctrl)
		setSelection({});
}

void SafetyPreview13::mouseMoveEvent(QMouseEvent *event)
{
	if (panning || !editable || tool == 4) {
		Preview::mouseMoveEvent(event);
		return;
	}
	if (!frame.isNull())
		dragTo(qtc::eventPos(event));
}

// Applies the pointer position to the drag in progress. Drawing modes change just the preview or
// the last pen node; editing modes recompute the selected shapes and report them through
// shapesChanging.
void SafetyPreview13::dragTo(QPointF pos)
{
	dragCurrent = displayToSource(pos);
	if (!dragging) {
		if (!penNodes.isEmpty())
			repaintChanges(); // the rubber line follows the pointer
		return;
	}
	const bool editing = dragMode == 4 || dragMode == 5 || dragMode == 6;
	if (!editing) {
		if (dragMode == 3) {
			const int last = penNodes.size() - 1;
			QJsonObject node = penNodes.at(last).toObject();
			pullPathNodeHandles(node, dragStart, dragCurrent);
			penNodes[last] = node;
		}
		repaintChanges();
		return;
	}
	// Every step starts again from the snapshot: the result depends only on
	// the press and the current pointer position.
	shapes = snapshot;
	// At the press position the shapes stay equal to the snapshot, so a plain click leaves no
	// rounding changes behind.
	if (!fuzzySame(dragCurrent, dragStart)) {
		const QRectF &b = dragBounds;
		QRectF to;
		if (dragMode == 4) {
			QPointF d = normalisedIn(displayRect(), pos) - dragStart;
			// Limits the shift so that the selection stays in the picture: bounds from 0.2 to 0.5
			// can move by -0.2 to 0.5.
			d.setX(qBound(-b.left(), d.x(), 1.0 - b.right()));
			d.setY(qBound(-b.top(), d.y(), 1.0 - b.bottom()));
			to = b.translated(d);
		} else if (dragMode == 5) {
			// A corner handle appears in two of the tests below and moves two edges, a side handle
			// moves one. An edge stops kMinBox short of the opposite one, so the box cannot flip:
			// with right at 0.6 and the pointer at 0.7, left becomes 0.5999.
			double left = b.left(), top = b.top(), right = b.right(), bottom = b.bottom();
			const QPointF c = dragCurrent;
			const int h = handleIndex;
			if (h == 0 || h == 6 || h == 7)
				left = std::min(c.x(), right - kMinBox);
			if (h == 2 || h == 3 || h == 4)
				right = std::max(c.x(), left + kMinBox);
			if (h == 0 || h == 1 || h == 2)
				top = std::min(c.y(), bottom - kMinBox);
			if (h == 4 || h == 5 || h == 6)
				bottom = std::max(c.y(), top + kMinBox);
			to = QRectF(QPointF(left, top), QPointF(right, bottom));
		}
		// The outline cache takes the nodes as written, so they are not read back.
		std::vector<PenNode> written;
		// Holds the parsed nodes of each shape for the whole drag. Since each step restarts from
		// the snapshot, the paths match those already parsed and JSON is read just once per pen
		// shape.
		dragSources.resize(shapes.size());
		for (size_t i = 0; i < shapes.size(); ++i) {
			Shape13 &shape = shapes[i];
			if (!isSelected(shape.id))
				continue;
			// A node drag concerns pen shapes alone.
			if (dragMode == 6 && !isPenShape(shape.shape))
				continue;
			PenNodesSource &source = dragSources[i];
			if (isPenShape(shape.shape) && source.nodes != shape.path)
				source = readPenNodesSource(shape.path);
			if (dragMode == 6)
				dragPathNode(shape, source, nodeIndex, nodeHandle, dragCurrent, &written);
			else
				remapShape(shape, source, b, to, &written);
			// Must follow the change to the shape, because the cache entry records its new rect
			// and path.
			keepOutline(i, std::move(written));
		}
	}
	// Also called when the pointer is back at its starting point, so the listener gets the
	// restored shapes.
	if (shapesChanging)
		shapesChanging(shapes);
	repaintChanges();
}

void SafetyPreview13::mouseReleaseEvent(QMouseEvent *event)
{
	if (panning || !editable || tool == 4) {
		Preview::mouseReleaseEvent(event);
		return;
	}
	if (event->button() != Qt::LeftButton || !dragging)
		return;
	// The release position may differ from that of the last move, so it is applied before the
	// result is judged.
	if (!frame.isNull())
		dragTo(qtc::eventPos(event));
	switch (dragMode) {
	case 1:
	case 2: {
		const QRectF r = QRectF(dragStart, dragCurrent).normalized();
		// Mode 1 gives kind 0, a box, and mode 2 gives kind 1, an ellipse; finishPen reports kind
		// 2.
		const int kind = dragMode - 1;
		// The drag is ended before the callback, which may change the shapes or refresh the
		// canvas.
		dragging = false;
		dragMode = 0;
		snapshot.clear();
		// Both sides must exceed kMinCreated, so a plain click creates nothing.
		if (r.width() > kMinCreated && r.height() > kMinCreated && created)
			created(kind, r, QJsonArray());
		update();
		break;
	}
	case 4:
	case 5:
	case 6:
		finishEdit();
		break;
	default: // 3: the node stays and the pen path goes on
		dragging = false;
		dragMode = 0;
		snapshot.clear();
		update();
		break;
	}
}

// Ends a move, resize or node drag. Real changes go to shapesEdited; a drag that came back to its
// start, or a simple click, calls commitRequested instead.
void SafetyPreview13::finishEdit()
{
	// Compared before the snapshot is cleared. Different sizes settle the question at once, so the
	// loop does not index past the shorter list.
	bool changed = shapes.size() != snapshot.size();
	for (size_t i = 0; !changed && i < shapes.size(); ++i) {
		const Shape13 &a = shapes[i], &b = snapshot[i];
		// Rects are compared fuzzily to ignore rounding, paths by their exact nodes.
		changed = a.id != b.id || a.shape != b.shape || !fuzzySame(a.rect, b.rect) || a.path != b.path;
	}
	dragging = false;
	dragMode = 0;
	snapshot.clear();
	dragSources.clear();
	if (!changed) {
		if (commitRequested)
			commitRequested();
	} else if (shapesEdited) {
		shapesEdited(shapes);
	}
	update();
}

// Closes the pen path and offers it as a new shape. Fewer than three nodes, or bounds too small on
// either side, discard it without a callback.
void SafetyPreview13::finishPen()
{
	// Copied first, as the member is emptied before the callback runs.
	const QJsonArray nodes = penNodes;
	penNodes = QJsonArray();
	dragging = false;
	dragMode = 0;
	snapshot.clear();
	if (nodes.size() >= 3) {
		Shape13 pen;
		pen.shape = 2;
		pen.path = nodes;
		const QRectF bounds = shapeBounds(pen);
		if (bounds.width() > kMinCreated && bounds.height() > kMinCreated && created)
			created(2, bounds, nodes);
	}
	update();
}

void SafetyPreview13::keyPressEvent(QKeyEvent *event)
{
	if (editable && tool != 4) {
		const int key = event->key();
		if (key == Qt::Key_Escape) {
			cancelDrawing();
			event->accept();
			return;
		}
		if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !selection.empty()) {
			// Ends a running drag first, so the deletion starts from the shapes as they were
			// before it.
			cancelDrawing();
			if (deleteRequested)
				deleteRequested();
			event->accept();
			return;
		}
	}
	Preview::keyPressEvent(event);
}

void SafetyPreview13::focusOutEvent(QFocusEvent *event)
{
	// Without focus the release may not arrive, so a drag is undone here. A pen path waiting
	// between two clicks is kept.
	if (dragging)
		cancelDrawing();
	Preview::focusOutEvent(event);
}

void SafetyPreview13::paintOverlay(QPainter *painter)
{
	Preview::paintOverlay(painter);
	// Dropping the tint layer here forces a fresh one when the shapes come back.
	if (!editable || frame.isNull()) {
		tint.clear();
		return;
	}
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing, true);
	painter->setRenderHint(QPainter::TextAntialiasing, true);
	painter->setFont(font());
	const QTransform view = viewTransform();
	// Shapes and handles are confined to the picture; the clip is undone by the restore at the
	// end.
	painter->setClipPath(mapToHost(rectPath(displayRect())), Qt::IntersectClip);
	// A partial repaint draws only what reaches into it.
	const QRectF exposed = devicelayer::exposedArea(painter);
	// A null exposed area means that its extent is not known, and everything is drawn.
	const auto seen = [&](const QRectF &area) {
		return exposed.isNull() || area.intersects(exposed);
	};

	// Painted before the shapes, so that the outlines lie on top of the tint.
	if (active && inverted)
		paintOutsideTint(painter, view);
	else
		tint.clear();

	for (size_t i = 0; i < shapes.size(); ++i) {
		if (!seen(shapeArea(i, view)))
			continue;
		const Shape13 &shape = shapes[i];
		const QPainterPath &drawn = viewPathAt(i, view);
		const bool selected = isSelected(shape.id);
		const bool live = shape.enabled && active;
		// The dash condition must stay the same as in dashedAreas, which finds the outlines that
		// have to be repainted whole.
		painter->setPen(QPen(selected ? kSelectedPen : kShapePen, selected ? 2.0 : 1.0,
				     live ? Qt::SolidLine : Qt::DashLine));
		// With inversion the tint lies outside the shapes, and a selected shape is marked by its
		// pen alone.
		painter->setBrush(selected && live && !inverted ? QBrush(kSelectedFill) : QBrush(Qt::NoBrush));
		painter->drawPath(drawn);
		if (!shape.name.isEmpty()) {
			const QRectF b = drawn.boundingRect();
			painter->drawText(QPointF(b.left() + 4.0, b.top() + 16.0), shape.name);
		}
	}

	if (!selection.empty() && penNodes.isEmpty())
		paintSelection(painter, view, exposed);
	if (!penNodes.isEmpty())
		paintPenInProgress(painter, view);
	if (dragging && (dragMode == 1 || dragMode == 2)) {
		const QRectF r = QRectF(dragStart, dragCurrent).normalized();
		QPainterPath outline;
		if (dragMode == 1)
			outline.addRect(r);
		else
			outline.addEllipse(r);
		painter->setPen(QPen(kSelectedPen, 2.0));
		painter->setBrush(kSelectedFill);
		painter->drawPath(view.map(outline));
	}
	painter->restore();
}

void SafetyPreview13::paintOutsideTint(QPainter *painter, const QTransform &view)
{
	// The outside is the frame minus every keep outline: a layer of the tint
	// with the outlines cut out, redrawn only where a keep outline changed.
	std::vector<TintLayer::Hole> holes;
	// The holes point into the outline cache. The number of shapes does not change during the
	// loop, so the cache is not resized between entries and the pointers stay valid until the
	// paint call.
	for (size_t i = 0; i < shapes.size(); ++i)
		if (shapes[i].enabled && isKeepPurpose(shapes[i].purpose))
			holes.push_back({outlineAt(i).version, &viewPathAt(i, view)});
	// Limits the layer to what can be seen: the host's viewport or the widget, cut down by the
	// painter's clip if it has one.
	QRectF visible = hostTransformValid ? hostViewport : QRectF(rect());
	if (painter->hasClipping())
		visible = visible.isEmpty() ? painter->clipBoundingRect()
					    : visible.intersected(painter->clipBoundingRect());
	// The unit square is the whole picture in shape coordinates.
	tint.paint(painter, view.map(rectPath(QRectF(0, 0, 1, 1))), view, visible, holes, kOutsideTint);
}

// Draws the frame, the eight handles and the delete badge, then, for a single pen shape, its nodes
// with their control arms.
void SafetyPreview13::paintSelection(QPainter *painter, const QTransform &view, const QRectF &exposed)
{
	const QRectF bounds = selectionBounds();
	painter->setPen(QPen(kSelectedPen, 1.0, Qt::DashLine));
	painter->setBrush(Qt::NoBrush);
	painter->drawPath(view.map(rectPath(bounds)));

	painter->setPen(QPen(kHandlePen, 1.0));
	painter->setBrush(kHandleFill);
	// The centre is mapped first and the square built around it in view pixels, so handles keep
	// their size at each zoom.
	for (const QPointF &h : handlePoints(bounds))
		painter->drawRect(QRectF(view.map(h) - QPointF(4, 4), QSizeF(8, 8)));

	const QRectF badge = badgeRect(bounds);
	painter->setPen(QPen(kBadgePen, 1.0));
	painter->setBrush(kBadgeFill);
	painter->drawRoundedRect(badge, 5, 5);
	const QPointF c = badge.center();
	painter->setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
	painter->drawLine(c - QPointF(4, 4), c + QPointF(4, 4));
	painter->drawLine(QPointF(c.x() - 4, c.y() + 4), QPointF(c.x() + 4, c.y() - 4));

	if (selection.size() != 1)
		return;
	const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const Shape13 &s) { return isSelected(s.id); });
	if (it == shapes.end() || !isPenShape(it->shape))
		return;
	const Outline &outline = outlineAt(size_t(it - shapes.begin()));
	// A shape can have many nodes, so they are skipped when none can reach into the repaint.
	if (!exposed.isNull() && !grown(view.mapRect(outline.controlBounds), kMarkReach).intersects(exposed))
		return;
	// Shared by all canvases; sprite redraws them when one with another scale paints.
	static Sprite controlDot{8}, anchorSquare{10};
	const QPen nodePen(kNodePen, 1.0);
	std::vector<QLineF> arms;
	std::vector<QPointF> anchors, controls;
	const size_t n = outline.penNodes.size();
	arms.reserve(2 * n);
	anchors.reserve(n);
	controls.reserve(2 * n);
	for (const PenNode &node : outline.penNodes) {
		const QPointF anchor = view.map(node.anchor);
		anchors.push_back(anchor);
		for (const QPointF &control : {node.in, node.out}) {
			controls.push_back(view.map(control));
			arms.emplace_back(anchor, controls.back());
		}
	}
	painter->setPen(nodePen);
	// Arms are drawn in one call and before the marks, which then cover their ends.
	painter->drawLines(arms.data(), int(arms.size()));
	MarkBlitter marks(painter);
	const Sprite &dot = sprite(controlDot, marks.scale(), [&](QPainter &p) {
		p.setPen(nodePen);
		p.setBrush(kNodePen);
		p.drawEllipse(QPointF(), 3.0, 3.0);
	});
	const Sprite &square = sprite(anchorSquare, marks.scale(), [&](QPainter &p) {
		p.setPen(nodePen);
		p.setBrush(Qt::white);
		p.drawRect(QRectF(-4, -4, 8, 8));
	});
	// Anchors follow the controls, so an anchor stays visible where a control point lies on it.
	for (const QPointF &c : controls)
		marks.blit(dot, c);
	for (const QPointF &a : anchors)
		marks.blit(square, a);
}

// Draws the open pen path. It needs at least one node, which paintOverlay checks before the call.
void SafetyPreview13::paintPenInProgress(QPainter *painter, const QTransform &view)
{
	const int n = penNodes.size();
	// The nodes are unpacked once, as the lines below read each of them several times.
	std::vector<QJsonObject> nodes;
	nodes.reserve(size_t(n));
	for (const QJsonValue &value : penNodes)
		nodes.push_back(value.toObject());
	const auto at = [&](int i, int part) {
		return view.map(pathNodePoint(nodes[size_t(i)], part));
	};
	QPainterPath open;
	open.moveTo(at(0, 0));
	// Each segment runs from the previous node's part 2 through this node's part 1 to its anchor,
	// part 0. The closing segment is not drawn while the path is open.
	for (int i = 1; i < n; ++i)
		open.cubicTo(at(i - 1, 2), at(i, 1), at(i, 0));
	const QPen pen(kPenPath, 2.0);
	painter->setPen(pen);
	painter->setBrush(Qt::NoBrush);
	painter->drawPath(open);
	std::vector<QLineF> arms;
	for (int i = 0; i < n; ++i)
		arms.emplace_back(at(i, 0), at(i, 2));
	// The rubber line from the pointer to the last node, left out while that node's handles are
	// being pulled.
	if (!dragging)
		arms.emplace_back(view.map(dragCurrent), at(n - 1, 0));
	painter->drawLines(arms.data(), int(arms.size()));
	static Sprite anchorDot{10};
	MarkBlitter marks(painter);
	const Sprite &dot = sprite(anchorDot, marks.scale(), [](QPainter &p) {
		p.setPen(Qt::NoPen);
		p.setBrush(Qt::white);
		p.drawEllipse(QPointF(), 4.0, 4.0);
	});
	for (int i = 0; i < n; ++i)
		marks.blit(dot, at(i, 0));
}
