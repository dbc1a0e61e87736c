// The curve canvas: plot mapping and painting.
#include "grade_tools/curves_tool.h"

#include "core/grade/engine/grade08_curves.h"
#include "grade_tools/tool_widgets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by tone channel, in the same order as params->curve.
const QColor kChannelColours[4] = {QColor(0xdf, 0xdf, 0xdf), QColor(0xef, 0x50, 0x50), QColor(0x50, 0xd1, 0x6a),
				   QColor(0x56, 0x87, 0xf1)};
const QColor kCrossColour(0xdf, 0xdf, 0xdf);
constexpr int kCurveSamples = 500;

QPen makePen(const QColor &colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
	return QPen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// A 400 by 300 canvas gives a plot from (28, 14) to (386, 272). Without a canvas the result has
// negative width and height, which plotToValue has to allow for.
QRectF Curves::plotRect() const
{
	const QRectF r = canvas ? QRectF(canvas->rect()) : QRectF();
	return r.adjusted(28, 14, -14, -28);
}

// Flips y, because screen y grows downwards while curve values grow upwards. Nothing is clamped,
// so a value outside 0..1 lands outside the plot.
QPointF Curves::valueToPlot(float x, float y) const
{
	const QRectF plot = plotRect();
	return QPointF(plot.left() + plot.width() * double(x), plot.bottom() - plot.height() * double(y));
}

std::pair<float, float> Curves::plotToValue(QPointF p) const
{
	const QRectF plot = plotRect();
	// A canvas smaller than its margins gives a zero or negative size, and dividing by 1 instead
	// keeps the result finite. The clamps below pin positions outside the plot to its edge, so a
	// drag that leaves the canvas still yields 0..1.
	const double w = plot.width() > 0 ? plot.width() : 1.0;
	const double h = plot.height() > 0 ? plot.height() : 1.0;
	const double x = std::clamp((p.x() - plot.left()) / w, 0.0, 1.0);
	const double y = std::clamp((plot.bottom() - p.y()) / h, 0.0, 1.0);
	return {static_cast<float>(x), static_cast<float>(y)};
}

float Curves::curveValue(const grade08_curve &curve, float x) const
{
	return mode == 0 ? grade08_curve_eval(&curve, x) : grade08_cross_curve_eval(&curve, x, isHueMode());
}

void Curves::paintCanvas(QPainter &painter)
{
	const QRectF plot = plotRect();
	painter.fillRect(plot, QColor(0x25, 0x26, 0x2b));

	if (isHueMode()) {
		QLinearGradient band(plot.topLeft(), plot.topRight());
		for (int i = 0; i <= 6; ++i) {
			const double t = i / 6.0;
			// The last stop has t = 1, which wraps to hue 0, so both ends of the band show the
			// same red and match the circular hue axis.
			band.setColorAt(t, QColor::fromHsvF(t - std::floor(t), 0.9, 0.35, 1.0));
		}
		painter.fillRect(plot, band);
	}

	painter.setPen(makePen(QColor(0x46, 0x46, 0x4d), 0.6));
	for (int i = 0; i <= 4; ++i) {
		const double x = plot.left() + plot.width() * i * 0.25;
		const double y = plot.top() + plot.height() * i * 0.25;
		painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
		painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
	}

	painter.setPen(makePen(QColor(0x77, 0x77, 0x7d), 0.8, Qt::DashLine));
	// The dashed reference is output equal to input for the tone curves. For the cross curves it
	// is y = 0.5, which shownOutput turns into 0° in mode 1 and 1.0 in the other modes.
	if (mode == 0)
		painter.drawLine(valueToPlot(0, 0), valueToPlot(1, 1));
	else
		painter.drawLine(valueToPlot(0, 0.5f), valueToPlot(1, 0.5f));

	if (showHistogram) {
		const uint32_t largest = *std::max_element(std::begin(histogram), std::end(histogram));
		// With no counts the division below would be by zero.
		if (largest > 0) {
			QPainterPath path(plot.bottomLeft());
			for (int i = 0; i < 256; ++i) {
				// The square root lifts sparse bins: a quarter of the largest count reaches 0.5 *
				// 0.85 = 0.425 of the plot height.
				const double level = std::sqrt(double(histogram[i]) / double(largest)) * 0.85;
				path.lineTo(plot.left() + plot.width() * i / 255.0,
					    plot.bottom() - plot.height() * level);
			}
			path.lineTo(plot.bottomRight());
			path.closeSubpath();
			painter.fillPath(path, QColor(170, 170, 180, 45));
		}
	}

	// Draws with the painter's current pen, so the caller sets the colour first.
	auto polyline = [&](const grade08_curve &curve, bool tone) {
		QPolygonF line;
		line.reserve(kCurveSamples + 1);
		for (int i = 0; i <= kCurveSamples; ++i) {
			const float x = float(i) / kCurveSamples;
			const float y = tone ? grade08_curve_eval(&curve, x)
					     : grade08_cross_curve_eval(&curve, x, isHueMode());
			line << valueToPlot(x, y);
		}
		painter.drawPolyline(line);
	};
	painter.setBrush(Qt::NoBrush);
	if (mode == 0) {
		// The other tone channels go first and faded, so the edited curve lies on top of them.
		for (int c = 0; c < 4; ++c) {
			if (c == channel)
				continue;
			QColor colour = kChannelColours[c];
			colour.setAlpha(90);
			painter.setPen(makePen(colour, 1.5));
			polyline(params->curve[c], true);
		}
	}
	const grade08_curve &curve = currentCurve();
	const QColor curveColour = mode == 0 ? kChannelColours[channel] : kCrossColour;
	painter.setPen(makePen(curveColour, 1.5));
	polyline(curve, mode == 0);

	const int count = std::clamp(curve.count, 0, GRADE08_CURVE_POINTS);
	const int s = selected;
	if (curve.bezier && count >= 2 && s >= 0 && s < count) {
		const QPointF anchor = valueToPlot(curve.point[s].x, curve.point[s].y);
		auto drawHandle = [&](const grade08_point &h) {
			const QPointF at = valueToPlot(h.x, h.y);
			painter.setPen(makePen(QColor(0x89, 0x89, 0x90), 1.0));
			painter.drawLine(anchor, at);
			painter.setBrush(QColor(0x25, 0x25, 0x25));
			painter.drawRect(QRectF(at - QPointF(3, 3), QSizeF(6, 6)));
			painter.setBrush(Qt::NoBrush);
		};
		// Outside the hue modes the first anchor has no in-handle and the last no out-handle.
		// down() tests the same conditions, so a handle that is not drawn cannot be grabbed.
		if (isHueMode() || s > 0)
			drawHandle(curve.in_handle[s]);
		if (isHueMode() || s < count - 1)
			drawHandle(curve.out_handle[s]);
	}

	painter.setPen(makePen(QColor(0x17, 0x17, 0x1a), 1.0));
	for (int i = 0; i < count; ++i) {
		painter.setBrush(i == s ? QColor(0x00, 0xc1, 0xcd) : curveColour);
		const double radius = i == s ? 4.5 : 3.5;
		painter.drawEllipse(valueToPlot(curve.point[i].x, curve.point[i].y), radius, radius);
	}

	painter.setPen(QColor(0x89, 0x89, 0x90));
	// Starts 5 below the plot and is 20 high, which fits the 28 bottom margin.
	const QRectF labels(plot.left(), plot.bottom() + 5, plot.width(), 20);
	painter.drawText(labels, Qt::AlignLeft, isHueMode() ? QStringLiteral("0°") : QStringLiteral("0"));
	painter.drawText(labels, Qt::AlignRight, isHueMode() ? QStringLiteral("360°") : QStringLiteral("1"));
}
