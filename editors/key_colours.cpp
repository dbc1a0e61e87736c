/*
 * Turns a picked pixel into filter settings and draws the matching icon. A pick runs in two steps:
 * sampleColour reduces a patch of the frame to one packed word, and applyPick writes that word
 * into the settings as the main colour or an extra one, or uses it to find the extra one to
 * remove. The settings object holds the shared state: "key_color", the numbered extra keys, and
 * "gkey09_count", which says how many of those are live. Nothing is cached here, so each call
 * reads the settings afresh.
 */
#include "editors/key_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace keycolours {

uint32_t sampleColour(const QImage &frame, QPointF point)
{
	const int w = frame.width(), h = frame.height();
	if (w <= 0 || h <= 0)
		return 0;
	// Both formats lay a pixel out as the four bytes R, G, B, X/A, which the col * 4 + c indexing
	// below relies on.
	const QImage image = frame.format() == QImage::Format_RGBX8888 || frame.format() == QImage::Format_RGBA8888
				     ? frame
				     : frame.convertToFormat(QImage::Format_RGBX8888);
	const double x = std::isfinite(point.x()) ? std::clamp(point.x(), 0.0, 1.0) : 0.0;
	const double y = std::isfinite(point.y()) ? std::clamp(point.y(), 0.0, 1.0) : 0.0;
	// With w = 1920, x = 0.5 gives column 960; x = 1.0 gives 1920, one past the end, and is cut
	// back to 1919.
	const int cx = std::min(w - 1, int(std::trunc(w * x)));
	const int cy = std::min(h - 1, int(std::trunc(h * y)));
	std::vector<uint8_t> channel[3];
	for (auto &list : channel)
		list.reserve(81);
	for (int row = std::max(0, cy - 4); row <= std::min(h - 1, cy + 4); ++row) {
		const uchar *line = image.constScanLine(row);
		for (int col = std::max(0, cx - 4); col <= std::min(w - 1, cx + 4); ++col)
			for (int c = 0; c < 3; ++c)
				channel[c].push_back(line[col * 4 + c]);
	}
	if (channel[0].empty())
		return 0;
	uint32_t out = 0;
	for (int c = 0; c < 3; ++c) {
		std::vector<uint8_t> &list = channel[c];
		// At a frame corner the window shrinks to 5 × 5 = 25 values, so the middle is index 12.
		// nth_element puts that value in place without a full sort.
		const size_t middle = list.size() / 2;
		std::nth_element(list.begin(), list.begin() + std::ptrdiff_t(middle), list.end());
		out |= uint32_t(list[middle]) << (8 * c);
	}
	return out;
}

double keyColourDistance(uint32_t a, uint32_t b)
{
	double d[3];
	for (int c = 0; c < 3; ++c)
		d[c] = double((a >> (8 * c)) & 255) / 255.0 - double((b >> (8 * c)) & 255) / 255.0;
	// The weights add up to 1, so an equal change in all channels cancels out. Black against mid
	// grey gives three equal differences and distance 0; black against pure red gives l = 0.3086
	// in size and a distance of about 0.818.
	const double l = 0.3086 * d[0] + 0.6094 * d[1] + 0.082 * d[2];
	return std::sqrt((d[0] - l) * (d[0] - l) + (d[1] - l) * (d[1] - l) + (d[2] - l) * (d[2] - l));
}

QString extraColourKey(int index)
{
	return QStringLiteral("gkey09_color%1").arg(index);
}

int extraColourCount(obs_data_t *settings)
{
	// The clamp works on the 64-bit value before the cast, so a huge stored number becomes 8
	// rather than wrapping.
	return int(std::clamp<long long>(obs_data_get_int(settings, "gkey09_count"), 0, kMaxExtraColours));
}

uint32_t storedColour(obs_data_t *settings, int index)
{
	if (index < 0)
		return uint32_t(obs_data_get_int(settings, "key_color"));
	return uint32_t(obs_data_get_int(settings, extraColourKey(index).toUtf8().constData()));
}

namespace {

void setExtra(obs_data_t *settings, int index, uint32_t colour)
{
	obs_data_set_int(settings, extraColourKey(index).toUtf8().constData(), colour & 0xFFFFFF);
}

} // namespace

// The early returns leave the settings untouched, with wrote false and the caller's selection
// handed back.
PickOutcome applyPick(obs_data_t *settings, int mode, uint32_t colour, int selected)
{
	PickOutcome out;
	out.selected = selected;
	colour &= 0xFFFFFF;
	const int count = extraColourCount(settings);
	if (mode == 0) {
		obs_data_set_int(settings, "key_color", colour);
		// Setting the count to 0 is enough to drop the extra colours: their keys keep old values,
		// but only slots below the count are read.
		obs_data_set_int(settings, "gkey09_count", 0);
		out.selected = -1;
		out.message = QStringLiteral("主背景色已更新，附加色已清空。");
	} else if (mode > 0) {
		// The main colour is compared too. As brightness is ignored, a second grey counts as a
		// duplicate of a first one.
		bool duplicate = keyColourDistance(colour, storedColour(settings, -1)) < kDuplicateDistance;
		for (int i = 0; i < count && !duplicate; ++i)
			duplicate = keyColourDistance(colour, storedColour(settings, i)) < kDuplicateDistance;
		if (duplicate) {
			out.message = QStringLiteral("该颜色已在采样中，无需重复添加。");
			return out;
		}
		if (count >= kMaxExtraColours) {
			out.message = QStringLiteral("已添加 8 个附加色，请先移除不需要的颜色。");
			return out;
		}
		setExtra(settings, count, colour);
		obs_data_set_int(settings, "gkey09_count", count + 1);
		out.selected = count;
		out.message = QStringLiteral("已添加背景色：%1 / 8。").arg(count + 1);
	} else {
		if (count == 0) {
			out.message = QStringLiteral("没有可移除的附加色；主色请用普通吸管重新选择。");
			return out;
		}
		int nearest = 0;
		// Above any possible distance, so the first colour is always taken; on a tie the lower
		// index stays.
		double best = 100.0;
		for (int i = 0; i < count; ++i) {
			const double d = keyColourDistance(colour, storedColour(settings, i));
			if (d < best) {
				best = d;
				nearest = i;
			}
		}
		// Closes the gap so that live slots stay contiguous. With count 4 and nearest 1, slots 2
		// and 3 move to 1 and 2, and the new count 3 hides the old slot 3.
		for (int j = nearest; j + 1 < count; ++j)
			setExtra(settings, j, storedColour(settings, j + 1));
		obs_data_set_int(settings, "gkey09_count", count - 1);
		out.selected = -1;
		out.message = QStringLiteral("已移除最近的附加背景色，主色保持不变。");
	}
	obs_data_set_int(settings, "background_mode", 2);
	out.wrote = true;
	return out;
}

bool parseHexColour(const QString &text, uint32_t *packed)
{
	if (text.size() != 7 || !text.startsWith(QLatin1Char('#')))
		return false;
	for (int i = 1; i < 7; ++i)
		if (!std::isxdigit(static_cast<unsigned char>(text[i].toLatin1())))
			return false;
	const QColor colour(text);
	if (!colour.isValid())
		return false;
	// Red goes into the low byte, so "#FF8000" becomes 0x0080FF. A null pointer turns the call
	// into a plain check.
	if (packed)
		*packed = uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
	return true;
}

QColor toQColor(uint32_t packed)
{
	return QColor(int(packed & 255), int((packed >> 8) & 255), int((packed >> 16) & 255), 255);
}

QString hexName(uint32_t packed)
{
	return toQColor(packed).name(QColor::HexRgb).toUpper();
}

QIcon pickToolIcon(int mode)
{
	QPixmap pixmap(48, 48);
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	painter.setRenderHint(QPainter::Antialiasing);
	// Coordinates below are in a 24 × 24 grid, drawn at double size into the 48-pixel pixmap.
	painter.scale(2.0, 2.0);
	painter.setPen(QPen(QColor(QStringLiteral("#F7F7F7")), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
	QPainterPath body;
	body.moveTo(5, 17);
	body.lineTo(13, 9);
	body.lineTo(16, 12);
	body.lineTo(8, 20);
	body.lineTo(4, 21);
	body.closeSubpath();
	painter.drawPath(body);
	painter.drawLine(QPointF(12, 8), QPointF(17, 13));
	painter.drawLine(QPointF(14, 7), QPointF(17, 4));
	painter.drawLine(QPointF(17, 4), QPointF(20, 7));
	painter.drawLine(QPointF(20, 7), QPointF(17, 10));
	if (mode != 0) {
		painter.setPen(
			QPen(QColor(QStringLiteral("#B0B0B0")), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
		painter.drawLine(QPointF(15, 19), QPointF(22, 19));
		if (mode > 0)
			painter.drawLine(QPointF(18, 15), QPointF(18, 22));
	}
	// Painting has to end before the pixmap is copied into the icon.
	painter.end();
	return QIcon(pixmap);
}

} // namespace keycolours
