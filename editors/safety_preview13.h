// The shape canvas: draws and edits shapes (rectangles, ellipses, closed pen
// paths) over the picture of a Preview. It edits its own copy while the
// pointer moves and reports through its callbacks; the owner applies the
// change to its store and hands back a new shape list.
#pragma once

#include "editors/preview.h"
#include "editors/shape13.h"
#include "editors/shape13_nodes.h"
#include "editors/tint_layer.h"

#include <QFont>
#include <QJsonArray>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class SafetyPreview13 : public Preview {
public:
	static constexpr int kMaxShapes = 8;
	static constexpr int kMaxPenNodes = 512;

	explicit SafetyPreview13(QWidget *parent = nullptr);
	~SafetyPreview13() override;

	std::vector<Shape13> shapes; // drawing order, later on top
	std::vector<int> selection;  // ids, in the order selected
	bool editable = false;
	bool inverted = false;
	bool dragging = false;
	bool active = true;
	int tool = 0; // 0 select, 1 rectangle, 2 ellipse, 3 pen, 4 eyedropper
	std::function<void(int shape, QRectF bounds, QJsonArray nodes)> created;
	std::function<void(std::vector<Shape13>)> shapesEdited;
	std::function<void(std::vector<Shape13>)> shapesChanging;
	std::function<void()> commitRequested;
	std::function<void(std::vector<int>)> selectionChanged;
	std::function<void()> deleteRequested;
	int dragMode = 0; // 0 none, 1 rectangle, 2 ellipse, 3 pen handle pull, 4 move, 5 resize, 6 node
	int handleIndex = -1;
	int nodeIndex = -1;
	int nodeHandle = 0;
	QPointF dragStart;
	QPointF dragCurrent;
	QRectF dragBounds;
	QJsonArray penNodes;
	std::vector<Shape13> snapshot;

	// Handle positions of a box: 0 top-left, then clockwise, 7 left centre.
	static std::array<QPointF, 8> handlePoints(const QRectF &r);

	// Abandons any drag (shapes back to the snapshot) and any pen path.
	void cancelDrawing();
	bool isDrawing() const;
	void setSelection(std::vector<int> ids);
	QRectF selectionBounds() const;
	// The 26 x 26 delete badge in view coordinates, kept inside the picture.
	QRectF deleteButtonRect() const;
	// Normalised point to view coordinates (widget, or the host overlay's).
	QPointF sourceToView(QPointF n) const;
	QPainterPath sourcePathToView(const QPainterPath &path) const;

	void paintOverlay(QPainter *painter) override;

protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void focusOutEvent(QFocusEvent *event) override;

	void beginDrag(int mode, QPointF n);
	void finishEdit();
	void finishPen();

private:
	// The outline of shapes[i], rebuilt only when the shape's kind, box or
	// nodes changed since the last call; its view-coordinate copy, remapped
	// only when the view changed; the label's extent, measured only when the
	// name or font changed.
	struct Outline {
		bool built = false;
		std::uint64_t version = 0; // differs whenever the outline does
		int shape = 0;
		QRectF rect;
		QJsonArray nodes;
		std::vector<PenNode> penNodes; // pen shapes
		QPainterPath path;             // normalised
		QRectF bounds;                 // normalised
		QRectF controlBounds;          // normalised: anchors and control points
		bool mapped = false;
		QTransform view;
		QPainterPath viewPath;
		bool measured = false;
		QString label;
		QFont labelFont;
		QRectF labelBox; // relative to the text's baseline origin
	};
	// What the last repaint request of a drag step showed: the next step
	// repaints only where the picture changed (or all of it when anything
	// outside the shapes and decorations did).
	struct Scene {
		QSize size;
		double ratio = 0.0;
		QSize native;
		QRectF display, image;
		bool framed = false;
		qint64 picture = 0;
		bool overlayOnly = false, host = false, editable = false, active = false, inverted = false,
		     keep = false;
		QFont font;
		std::vector<PreviewMarker> markers;
		bool rectDragging = false;
		QPointF rectStart, rectEnd;
		bool operator==(const Scene &o) const;
	};
	struct ShownShape {
		int id = 0, shape = 0, purpose = 0;
		bool enabled = false, selected = false;
		QRectF rect;
		QJsonArray nodes;
		QString name;
		QRectF area; // everything the shape paints, view coordinates
		bool sameLook(const ShownShape &o) const;
	};
	struct Shown {
		bool valid = false;
		Scene scene;
		std::vector<ShownShape> shapes;
		QRectF decorations; // selection frame, handles, badge, node marks, pen path, drawing preview
	};

	const Outline &outlineAt(size_t i) const;
	void buildOutline(Outline &o, const Shape13 &shape, std::vector<PenNode> nodes) const;
	const QPainterPath &viewPathAt(size_t i, const QTransform &view) const;
	// Seeds the outline cache with the nodes a drag step has just written.
	void keepOutline(size_t i, std::vector<PenNode> nodes);
	// Normalised coordinates to view coordinates.
	QTransform viewTransform() const;
	QPointF toView(QPointF pos) const;
	QRectF badgeRect(const QRectF &selectionBounds) const;
	bool isSelected(int id) const;
	void pressSelect(QPointF v, QPointF n, Qt::KeyboardModifiers modifiers);
	void dragTo(QPointF pos);
	void paintSelection(QPainter *painter, const QTransform &view, const QRectF &exposed);
	void paintPenInProgress(QPainter *painter, const QTransform &view);
	void paintOutsideTint(QPainter *painter, const QTransform &view);
	// View-coordinate extents of what a shape and the decorations paint.
	QRectF shapeArea(size_t i, const QTransform &view) const;
	QRectF decorationArea(const QTransform &view) const;
	Shown showing() const;
	// Extents of the dashed outlines `now` paints (shapes, markers, rubber band).
	std::vector<QRect> dashedAreas(const Shown &now) const;
	// Repaints what changed since the last call (or beginDrag).
	void repaintChanges();

	mutable std::vector<Outline> outlines;
	std::vector<PenNodesSource> dragSources; // by shape index: snapshot pens' nodes, read once per drag
	mutable std::uint64_t outlineVersions = 0;
	Shown shown;
	TintLayer tint;
};
