/*
 * Turns mouse events on a tile into two actions and paints the tile. The rows nearest the tile's
 * bottom hold the name: a left release above them calls clickAction, a left double click on them
 * calls nameDoubleClickAction. The painting reads its data from the item roles and uses offsets
 * that agree with this split.
 */
#include "editors/clean_plate_tiles.h"

#include "workspace/qt_compat.h"

#include <QMouseEvent>
#include <QPainter>

using namespace platetiles;

namespace {

QPoint eventPoint(QMouseEvent *event)
{
	return qtc::eventPos(event).toPoint();
}

// The last pixel row of the item's rectangle.
int bottomRow(const QRect &rect)
{
	return rect.top() + rect.height() - 1;
}

} // namespace

TileList08::TileList08(QWidget *parent) : QListWidget(parent) {}

TileList08::~TileList08() = default;

void TileList08::mouseReleaseEvent(QMouseEvent *event)
{
	const QPoint pos = eventPoint(event);
	QListWidgetItem *item = itemAt(pos);
	// For a 140-row tile at top 0 the split is 139 - 44 = 95: row 94 is picture, row 95 is name.
	// Everything is read before the base call, whose handlers may change or delete the item.
	const bool onPicture = item && pos.y() < bottomRow(visualItemRect(item)) - kNameBand;
	const QString id = item ? item->data(IdRole).toString() : QString();
	const Qt::MouseButton button = event->button();
	QListWidget::mouseReleaseEvent(event);
	if (button == Qt::LeftButton && onPicture && clickAction)
		clickAction(id);
}

void TileList08::mouseDoubleClickEvent(QMouseEvent *event)
{
	const QPoint pos = eventPoint(event);
	QListWidgetItem *item = itemAt(pos);
	if (event->button() == Qt::LeftButton && item && pos.y() >= bottomRow(visualItemRect(item)) - kNameBand) {
		if (nameDoubleClickAction)
			nameDoubleClickAction(item->data(IdRole).toString());
		// The base class isn't told, so its own double-click handling doesn't run for the name.
		return;
	}
	QListWidget::mouseDoubleClickEvent(event);
}

TileDelegate08::~TileDelegate08() = default;

void TileDelegate08::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	painter->save();
	const QRect r = option.rect.adjusted(4, 4, -4, -4);
	painter->fillRect(r, QColor(0x24, 0x24, 0x24));
	const bool active = index.data(ActiveRole).toBool();
	const QColor accent(0x00, 0xc1, 0xcd);
	painter->setPen(QPen(active ? accent : QColor(0x46, 0x46, 0x4d), active ? 2 : 1, Qt::SolidLine, Qt::SquareCap,
			     Qt::BevelJoin));
	painter->drawRect(r.adjusted(1, 1, -1, -1));

	// A 160 × 140 tile gives a 152 × 132 frame and a 140 × 82 picture; a 320 × 180 thumbnail then
	// fits as 140 × 78.
	const QRect picture = r.adjusted(6, 6, -6, -44);
	painter->fillRect(picture, QColor(0x14, 0x14, 0x14));
	const QImage thumbnail = index.data(ThumbnailRole).value<QImage>();
	const QString detail = index.data(DetailRole).toString();
	if (!thumbnail.isNull()) {
		const QSize fitted = thumbnail.size().scaled(picture.size(), Qt::KeepAspectRatio);
		QRect target(QPoint(0, 0), fitted);
		target.moveCenter(picture.center());
		painter->setRenderHint(QPainter::SmoothPixmapTransform);
		painter->drawImage(target, thumbnail);
	} else {
		painter->setPen(QColor(0xa4, 0xa4, 0xac));
		painter->drawText(picture, Qt::AlignCenter, detail);
	}

	painter->setFont(option.font);
	painter->setPen(QColor(0xdf, 0xdf, 0xdf));
	// With the tile at top 0 the frame's bottom row is 135, so this starts at 95, the first row
	// the mouse handlers treat as name.
	const QRect name(r.left() + 8, r.bottom() - 40, r.width() - 16, 22);
	const QString text =
		option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width());
	painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, text);

	painter->setPen(active ? accent : QColor(0xa4, 0xa4, 0xac));
	const QRect second(r.left() + 8, r.bottom() - 20, r.width() - 16, 17);
	painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, active ? index.data(BadgeRole).toString() : detail);

	if (option.state & QStyle::State_HasFocus) {
		painter->setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
		painter->drawRect(r.adjusted(4, 4, -4, -4));
	}
	painter->restore();
}
