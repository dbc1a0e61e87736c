#include "editors/safety_preview13.h"

#include "core/host/qt_compat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCloseDistance = 9.0;  // view pixels to the first pen node that close the path
constexpr double kHandleDistance = 7.0; // view pixels to a handle or node part
constexpr double kMinBox = 0.0001;      // smallest side a resize leaves
constexpr double kMinCreated = 0.001;   // a drawn shape needs both sides above this
constexpr double kBadgeSize = 26.0;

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
	int side; // logical pixels
	QImage image;
	double ratio = 0.0;
};

template <class Draw> const Sprite &sprite(Sprite &cache, double ratio, Draw draw)
{
	if (cache.ratio != ratio || cache.image.isNull()) {
		const int side = cache.side;
		const int px = int(std::ceil(side * ratio));
		cache.image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
		cache.image.setDevicePixelRatio(ratio);
		cache.image.fill(Qt::transparent);
		QPainter p(&cache.image);
		p.setRenderHint(QPainter::Antialiasing, true);
		p.translate(side * 0.5, side * 0.5);
		draw(p);
		cache.ratio = ratio;
	}
	return cache;
}

void blit(QPainter *painter, const Sprite &mark, QPointF centre)
{
	painter->drawImage(centre - QPointF(mark.side * 0.5, mark.side * 0.5), mark.image);
}

bool sameRect(const QRectF &a, const QRectF &b)
{
	return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

SafetyPreview13::SafetyPreview13(QWidget *parent) : Preview(parent) {}

SafetyPreview13::~SafetyPreview13() = default;

std::array<QPointF, 8> SafetyPreview13::handlePoints(const QRectF &r)
{
	const QPointF c = r.center();
	return {r.topLeft(),
		QPointF(c.x(), r.top()),
		r.topRight(),
		QPointF(r.right(), c.y()),
		r.bottomRight(),
		QPointF(c.x(), r.bottom()),
		r.bottomLeft(),
		QPointF(r.left(), c.y())};
}

void SafetyPreview13::cancelDrawing()
{
	if (dragging && !snapshot.empty())
		shapes = snapshot;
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

const SafetyPreview13::Outline &SafetyPreview13::outlineAt(size_t i) const
{
	if (outlines.size() != shapes.size())
		outlines.resize(shapes.size());
	const Shape13 &shape = shapes[i];
	Outline &o = outlines[i];
	// QJsonArray equality is a pointer comparison while the nodes are shared.
	if (!o.built || o.shape != shape.shape || !sameRect(o.rect, shape.rect) || o.nodes != shape.path) {
		o.shape = shape.shape;
		o.rect = shape.rect;
		o.nodes = shape.path;
		o.path = shapePath(shape);
		o.bounds = o.path.boundingRect();
		o.built = true;
	}
	return o;
}

QRectF SafetyPreview13::selectionBounds() const
{
	QRectF bounds;
	for (size_t i = 0; i < shapes.size(); ++i)
		if (isSelected(shapes[i].id))
			bounds = bounds.united(outlineAt(i).bounds);
	return bounds;
}

QRectF SafetyPreview13::badgeRect(const QRectF &bounds) const
{
	const QPointF t = sourceToView(bounds.topRight());
	QRectF area = mapToHost(rectPath(displayRect())).boundingRect();
	area = area.intersected(hostTransformValid ? hostViewport : QRectF(rect())).adjusted(3, 3, -3, -3);
	const double x = qBound(area.left(), t.x() + 8.0, std::max(area.left(), area.right() - kBadgeSize));
	const double y = qBound(area.top(), t.y() - 32.0, std::max(area.top(), area.bottom() - kBadgeSize));
	return QRectF(x, y, kBadgeSize, kBadgeSize);
}

QRectF SafetyPreview13::deleteButtonRect() const
{
	return badgeRect(selectionBounds());
}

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

void SafetyPreview13::beginDrag(int mode, QPointF n)
{
	dragMode = mode;
	dragStart = dragCurrent = n;
	snapshot = shapes;
	dragBounds = selectionBounds();
	dragging = true;
	update();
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
	const bool full = shapes.size() >= size_t(kMaxShapes);
	if (tool == 1 || tool == 2) {
		if (!full)
			beginDrag(tool, n);
	} else if (tool == 3) {
		if (full)
			return;
		if (penNodes.size() >= 3 &&
		    distance(v, sourceToView(pathNodePoint(penNodes.at(0).toObject(), 0))) < kCloseDistance) {
			finishPen();
			return;
		}
		if (penNodes.size() < kMaxPenNodes) {
			penNodes.append(makePathNode(n));
			beginDrag(3, n);
		}
	} else {
		pressSelect(v, n, event->modifiers());
	}
}

void SafetyPreview13::pressSelect(QPointF v, QPointF n, Qt::KeyboardModifiers modifiers)
{
	const QTransform view = viewTransform();
	if (selection.size() == 1) {
		for (const Shape13 &shape : shapes) {
			if (!isSelected(shape.id) || !isPenShape(shape.shape))
				continue;
			for (int i = 0; i < shape.path.size(); ++i) {
				const QJsonObject node = shape.path.at(i).toObject();
				for (int part = 0; part < 3; ++part) {
					if (distance(v, view.map(pathNodePoint(node, part))) < kHandleDistance) {
						nodeIndex = i;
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
			if (!nowSelected)
				return;
		}
		beginDrag(4, n);
		return;
	}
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

void SafetyPreview13::dragTo(QPointF pos)
{
	dragCurrent = displayToSource(pos);
	if (!dragging) {
		if (!penNodes.isEmpty())
			update(); // the rubber line follows the pointer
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
		update();
		return;
	}
	// Every step starts again from the snapshot: the result depends only on
	// the press and the current pointer position.
	shapes = snapshot;
	if (!fuzzySame(dragCurrent, dragStart)) {
		const QRectF &b = dragBounds;
		QRectF to;
		if (dragMode == 4) {
			QPointF d = normalisedIn(displayRect(), pos) - dragStart;
			d.setX(qBound(-b.left(), d.x(), 1.0 - b.right()));
			d.setY(qBound(-b.top(), d.y(), 1.0 - b.bottom()));
			to = b.translated(d);
		} else if (dragMode == 5) {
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
		for (Shape13 &shape : shapes) {
			if (!isSelected(shape.id))
				continue;
			if (dragMode == 6) {
				if (isPenShape(shape.shape))
					dragPathNode(shape, nodeIndex, nodeHandle, dragCurrent);
			} else {
				remapShape(shape, b, to);
			}
		}
	}
	if (shapesChanging)
		shapesChanging(shapes);
	update();
}

void SafetyPreview13::mouseReleaseEvent(QMouseEvent *event)
{
	if (panning || !editable || tool == 4) {
		Preview::mouseReleaseEvent(event);
		return;
	}
	if (event->button() != Qt::LeftButton || !dragging)
		return;
	if (!frame.isNull())
		dragTo(qtc::eventPos(event));
	switch (dragMode) {
	case 1:
	case 2: {
		const QRectF r = QRectF(dragStart, dragCurrent).normalized();
		const int kind = dragMode - 1;
		dragging = false;
		dragMode = 0;
		snapshot.clear();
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

void SafetyPreview13::finishEdit()
{
	bool changed = shapes.size() != snapshot.size();
	for (size_t i = 0; !changed && i < shapes.size(); ++i) {
		const Shape13 &a = shapes[i], &b = snapshot[i];
		changed = a.id != b.id || a.shape != b.shape || !fuzzySame(a.rect, b.rect) || a.path != b.path;
	}
	dragging = false;
	dragMode = 0;
	snapshot.clear();
	if (!changed) {
		if (commitRequested)
			commitRequested();
	} else if (shapesEdited) {
		shapesEdited(shapes);
	}
	update();
}

void SafetyPreview13::finishPen()
{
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
	if (dragging)
		cancelDrawing();
	Preview::focusOutEvent(event);
}

void SafetyPreview13::paintOverlay(QPainter *painter)
{
	Preview::paintOverlay(painter);
	if (!editable || frame.isNull())
		return;
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing, true);
	painter->setRenderHint(QPainter::TextAntialiasing, true);
	painter->setFont(font());
	const QTransform view = viewTransform();
	painter->setClipPath(mapToHost(rectPath(displayRect())), Qt::IntersectClip);

	std::vector<QPainterPath> drawn;
	drawn.reserve(shapes.size());
	for (size_t i = 0; i < shapes.size(); ++i)
		drawn.push_back(view.map(outlineAt(i).path));

	if (active && inverted) {
		// The outside is the frame minus every keep outline: the clip narrows
		// to each outline's complement in turn (cheaper than QPainterPath's
		// boolean operations on long pen paths, which take tens of ms).
		const QPainterPath unit = view.map(rectPath(QRectF(0, 0, 1, 1)));
		bool any = false;
		painter->save();
		for (size_t i = 0; i < shapes.size(); ++i) {
			if (!shapes[i].enabled || !isKeepPurpose(shapes[i].purpose))
				continue;
			QPainterPath outside = unit;
			outside.addPath(drawn[i]);
			outside.setFillRule(Qt::OddEvenFill);
			painter->setClipPath(outside, Qt::IntersectClip);
			any = true;
		}
		if (any)
			painter->fillPath(unit, kOutsideTint);
		painter->restore();
	}

	for (size_t i = 0; i < shapes.size(); ++i) {
		const Shape13 &shape = shapes[i];
		const bool selected = isSelected(shape.id);
		const bool live = shape.enabled && active;
		painter->setPen(QPen(selected ? kSelectedPen : kShapePen, selected ? 2.0 : 1.0,
				     live ? Qt::SolidLine : Qt::DashLine));
		painter->setBrush(selected && live && !inverted ? QBrush(kSelectedFill) : QBrush(Qt::NoBrush));
		painter->drawPath(drawn[i]);
		if (!shape.name.isEmpty()) {
			const QRectF b = drawn[i].boundingRect();
			painter->drawText(QPointF(b.left() + 4.0, b.top() + 16.0), shape.name);
		}
	}

	if (!selection.empty() && penNodes.isEmpty())
		paintSelection(painter, view);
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

void SafetyPreview13::paintSelection(QPainter *painter, const QTransform &view)
{
	const QRectF bounds = selectionBounds();
	painter->setPen(QPen(kSelectedPen, 1.0, Qt::DashLine));
	painter->setBrush(Qt::NoBrush);
	painter->drawPath(view.map(rectPath(bounds)));

	painter->setPen(QPen(kHandlePen, 1.0));
	painter->setBrush(kHandleFill);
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
	static Sprite controlDot{8}, anchorSquare{10};
	const double ratio = painter->device()->devicePixelRatioF();
	const QPen nodePen(kNodePen, 1.0);
	const Sprite &dot = sprite(controlDot, ratio, [&](QPainter &p) {
		p.setPen(nodePen);
		p.setBrush(kNodePen);
		p.drawEllipse(QPointF(), 3.0, 3.0);
	});
	const Sprite &square = sprite(anchorSquare, ratio, [&](QPainter &p) {
		p.setPen(nodePen);
		p.setBrush(Qt::white);
		p.drawRect(QRectF(-4, -4, 8, 8));
	});
	std::vector<QLineF> arms;
	std::vector<QPointF> anchors, controls;
	for (const QJsonValue &value : it->path) {
		const QJsonObject node = value.toObject();
		const QPointF anchor = view.map(pathNodePoint(node, 0));
		anchors.push_back(anchor);
		for (int part = 1; part <= 2; ++part) {
			controls.push_back(view.map(pathNodePoint(node, part)));
			arms.emplace_back(anchor, controls.back());
		}
	}
	painter->setPen(nodePen);
	painter->drawLines(arms.data(), int(arms.size()));
	for (const QPointF &c : controls)
		blit(painter, dot, c);
	for (const QPointF &a : anchors)
		blit(painter, square, a);
}

void SafetyPreview13::paintPenInProgress(QPainter *painter, const QTransform &view)
{
	const int n = penNodes.size();
	std::vector<QJsonObject> nodes;
	nodes.reserve(size_t(n));
	for (const QJsonValue &value : penNodes)
		nodes.push_back(value.toObject());
	const auto at = [&](int i, int part) { return view.map(pathNodePoint(nodes[size_t(i)], part)); };
	QPainterPath open;
	open.moveTo(at(0, 0));
	for (int i = 1; i < n; ++i)
		open.cubicTo(at(i - 1, 2), at(i, 1), at(i, 0));
	const QPen pen(kPenPath, 2.0);
	painter->setPen(pen);
	painter->setBrush(Qt::NoBrush);
	painter->drawPath(open);
	std::vector<QLineF> arms;
	for (int i = 0; i < n; ++i)
		arms.emplace_back(at(i, 0), at(i, 2));
	if (!dragging)
		arms.emplace_back(view.map(dragCurrent), at(n - 1, 0));
	painter->drawLines(arms.data(), int(arms.size()));
	static Sprite anchorDot{10};
	const Sprite &dot = sprite(anchorDot, painter->device()->devicePixelRatioF(), [](QPainter &p) {
		p.setPen(Qt::NoPen);
		p.setBrush(Qt::white);
		p.drawEllipse(QPointF(), 4.0, 4.0);
	});
	for (int i = 0; i < n; ++i)
		blit(painter, dot, at(i, 0));
}
