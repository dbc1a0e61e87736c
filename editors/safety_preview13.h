// The shape canvas: draws and edits shapes (rectangles, ellipses, closed pen
// paths) over the picture of a Preview. It edits its own copy while the
// pointer moves and reports through its callbacks; the owner applies the
// change to its store and hands back a new shape list.
#pragma once

#include "editors/preview.h"
#include "editors/shape13.h"

#include <QJsonArray>

#include <array>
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
	// The normalised outline of shapes[i] and its bounds, rebuilt only when the
	// shape's kind, box or nodes changed since the last call.
	struct Outline {
		bool built = false;
		int shape = 0;
		QRectF rect;
		QJsonArray nodes;
		QPainterPath path;
		QRectF bounds;
	};
	const Outline &outlineAt(size_t i) const;
	// Normalised coordinates to view coordinates.
	QTransform viewTransform() const;
	QPointF toView(QPointF pos) const;
	QRectF badgeRect(const QRectF &selectionBounds) const;
	bool isSelected(int id) const;
	void pressSelect(QPointF v, QPointF n, Qt::KeyboardModifiers modifiers);
	void dragTo(QPointF pos);
	void paintSelection(QPainter *painter, const QTransform &view);
	void paintPenInProgress(QPainter *painter, const QTransform &view);

	mutable std::vector<Outline> outlines;
};
