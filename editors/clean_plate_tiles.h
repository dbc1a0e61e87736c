// The clean-plate library's tile list: its item roles, the list with the
// picture-area click and name-band double click, and the tile painting.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

namespace platetiles {

enum Role {
	IdRole = Qt::UserRole,
	ThumbnailRole,
	ActiveRole,
	DetailRole,
	BadgeRole,
};

constexpr int kTileWidth = 160;
constexpr int kTileHeight = 140;
constexpr int kNameBand = 44; // rows above a tile's bottom that hold its name

} // namespace platetiles

class TileList08 : public QListWidget {
public:
	explicit TileList08(QWidget *parent = nullptr);
	~TileList08() override;

	std::function<void(const QString &id)> clickAction;
	std::function<void(const QString &id)> nameDoubleClickAction;

protected:
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseDoubleClickEvent(QMouseEvent *event) override;
};

class TileDelegate08 : public QStyledItemDelegate {
public:
	using QStyledItemDelegate::QStyledItemDelegate;
	~TileDelegate08() override;
	void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
