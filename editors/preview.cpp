#include "editors/preview.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

Preview::Preview(QWidget *parent) : QWidget(parent)
{
	setMinimumSize(280, 240);
	setMouseTracking(true);
	setFocusPolicy(Qt::StrongFocus);
	setAccessibleName(QStringLiteral("完整源视频预览"));
}

Preview::~Preview() = default;

QSize Preview::nativeSize() const
{
	return frame.size();
}

double Preview::scale() const
{
	const QSize ns = nativeSize();
	if (frame.isNull() || ns.isEmpty())
		return 1.0;
	if (fit)
		return std::min(double(width()) / ns.width(), double(height()) / ns.height());
	return zoom / devicePixelRatioF();
}

QRectF Preview::imageRect() const
{
	if (frame.isNull())
		return QRectF();
	const double s = scale();
	const QSizeF size(nativeSize().width() * s, nativeSize().height() * s);
	const QPointF offset = fit ? QPointF() : panOffset;
	return QRectF((width() - size.width()) * 0.5 + offset.x(), (height() - size.height()) * 0.5 + offset.y(),
		      size.width(), size.height());
}

QPainterPath Preview::mapToHost(const QPainterPath &path) const
{
	return hostTransformValid ? hostTransform.map(path) : path;
}

void Preview::paintOverlay(QPainter *painter)
{
	if (frame.isNull())
		return;
	const QRectF r = imageRect();
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing);
	QPainterPath picture;
	picture.addRect(r);
	painter->setClipPath(mapToHost(picture), Qt::IntersectClip);
	painter->setBrush(Qt::NoBrush);
	for (const PreviewMarker &m : markers) {
		painter->setPen(QPen(m.colour, 2.0, m.dashed ? Qt::DashLine : Qt::SolidLine));
		QPainterPath path;
		path.addRect(QRectF(r.x() + m.rect.x() * r.width(), r.y() + m.rect.y() * r.height(),
				    m.rect.width() * r.width(), m.rect.height() * r.height()));
		painter->drawPath(mapToHost(path));
	}
	painter->restore();
}
