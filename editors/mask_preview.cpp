/*
 * Gives the shape canvas its geometry: setFrame stores the picture, view rectangle and
 * editability, setSourceSize the native size, and displayRect combines view and picture into the
 * area the shapes cover. Both setters compare new values with the stored ones and cancel a drawing
 * before overwriting them.
 */
#include "editors/mask_preview.h"

#include "editors/mask_panel.h"

#include <cmath>

namespace {

bool validView(const QRectF &r)
{
	return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
	       r.width() > 0.0 && r.height() > 0.0;
}

bool fuzzySame(double a, double b)
{
	// qFuzzyCompare is relative, so 0 against 1e-13 would not match; with a zero on either side
	// the difference itself is tested.
	return a == 0.0 || b == 0.0 ? qFuzzyIsNull(a - b) : qFuzzyCompare(a, b);
}

bool fuzzySame(const QRectF &a, const QRectF &b)
{
	return fuzzySame(a.x(), b.x()) && fuzzySame(a.y(), b.y()) && fuzzySame(a.width(), b.width()) &&
	       fuzzySame(a.height(), b.height());
}

} // namespace

MaskPreview::MaskPreview(QWidget *parent) : SafetyPreview13(parent)
{
	setAccessibleName(QStringLiteral("颜色保护蒙版视频预览"));
	editable = true;
}

MaskPreview::~MaskPreview()
{
	owner = nullptr;
}

QSize MaskPreview::nativeSize() const
{
	return sourceSize.isEmpty() ? frame.size() : sourceSize;
}

QRectF MaskPreview::displayRect() const
{
	// The view is a fraction of the picture: with a picture 1000 wide at x 0, a view of x 0.25 and
	// width 0.5 spans 250 to 750.
	const QRectF r = imageRect();
	const QRectF &v = viewRect;
	return QRectF(r.x() + v.x() * r.width(), r.y() + v.y() * r.height(), v.width() * r.width(),
		      v.height() * r.height());
}

void MaskPreview::setFrame(const QImage &image, const QRectF &view, bool edit)
{
	const bool valid = validView(view);
	if (!fuzzySame(viewRect, view) || (!frame.isNull() && frame.size() != image.size()) || (!edit && editable))
		cancelDrawing();
	viewRect = valid ? view : QRectF(0.0, 0.0, 1.0, 1.0);
	frame = image;
	displayImage = image;
	editable = edit && valid;
	update();
}

void MaskPreview::setSourceSize(QSize size)
{
	if (size.width() < 1 || size.height() < 1)
		size = QSize(-1, -1);
	if (size == sourceSize)
		return;
	if (owner)
		owner->cancelSliderDrag();
	cancelDrawing();
	sourceSize = size;
	fitView();
}
