// The canvas of the grading-mask panel: a shape canvas whose normalised
// coordinates span the view rectangle (the part of the frame the grade
// covers) and whose native size is the full source size when known.
#pragma once

#include "editors/safety_preview13.h"

#include <QPointer>
#include <QRectF>
#include <QSize>

class MaskPanel;

class MaskPreview : public SafetyPreview13 {
public:
	explicit MaskPreview(QWidget *parent = nullptr);
	~MaskPreview() override;

	QRectF viewRect{0.0, 0.0, 1.0, 1.0};
	QSize sourceSize{-1, -1};
	QPointer<MaskPanel> owner; // the panel built on this preview

	QSize nativeSize() const override;
	QRectF displayRect() const override;

	// A new frame, view rectangle and editability. A rectangle that is not
	// finite with a positive size stands for the whole frame and turns
	// editing off; a changed view, frame size or a loss of editability drops
	// the drawing in progress.
	void setFrame(const QImage &image, const QRectF &view, bool edit);
	// The full source size (an empty size: unknown). A change drops the
	// panel's slider drag and the drawing, and fits the picture.
	void setSourceSize(QSize size);
};
