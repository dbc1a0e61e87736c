// A 1920x1080 stand-in camera frame (a room with a person) for the canvas
// and mask benchmarks and their pictures.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace bench {

inline QImage sourceFrame()
{
	QImage frame(1920, 1080, QImage::Format_RGBX8888);
	QPainter p(&frame);
	QLinearGradient sky(0, 0, 0, 1080);
	sky.setColorAt(0, QColor(70, 90, 110));
	sky.setColorAt(1, QColor(150, 130, 110));
	p.fillRect(frame.rect(), sky);
	p.setPen(Qt::NoPen);
	p.setBrush(QColor(90, 70, 60));
	p.drawRect(0, 760, 1920, 320);
	p.setBrush(QColor(200, 170, 140));
	p.drawEllipse(QPointF(960, 420), 150, 190);
	p.drawRoundedRect(QRectF(700, 600, 520, 480), 120, 120);
	return frame;
}

} // namespace bench
