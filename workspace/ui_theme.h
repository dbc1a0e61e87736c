// The module's shared dark look: base font and style sheet, combo-box pop-ups,
// line icons, the toggle switch, the eyedropper glyph and cursor, palette.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPainterPath>
#include <QString>

class QWidget;

namespace UiTheme14 {

extern const QColor accentColor; // #00c1cd
extern const QColor textColor;   // #dfdfdf
extern const QColor mutedColor;  // #898990
extern const QColor panelColor;  // #252525

// The style-sheet template; every "%1" stands for the scope selector.
QString baseStyleTemplate();
// Font and style sheet on a named root, scoped to "#" + its object name.
void applyBase(QWidget *root);
// Styles the drop-down list of every combo box below root.
void stylePopups(QWidget *root);
// The line icons. The first five are the drawing tools, in the editors' tool order.
enum IconKind : int {
	kIconPointer = 0,
	kIconRectangle,
	kIconEllipse,
	kIconPen,
	kIconPipette,
	kIconCamera,
	kIconSliders,
	kIconShield, // shield with a tick
	kIconGear,
	kIconUndo,   // turning arrow
	kIconExport, // tray, arrow up
	kIconImport, // tray, arrow down
	kIconPicture,
	kIconExpand, // four corner brackets
	kIconHalfCircle,
	kIconTick,
	kIconMinus,
	kIconPlus,
	kIconCount
};
// Line icon `kind` (an IconKind) for a square of `size` logical pixels; empty otherwise.
QIcon icon(int kind, int size);

// Toggle switch: a check box drawn as a track and a knob; a click anywhere
// on it toggles.
class Switch14 : public QCheckBox {
public:
	explicit Switch14(QWidget *parent = nullptr);
	QSize sizeHint() const override;

protected:
	void paintEvent(QPaintEvent *event) override;
	bool hitButton(const QPoint &pos) const override;
};

} // namespace UiTheme14

// The eyedropper glyph in a 24×24 box, tip at the lower left.
QPainterPath eyedropperPath();
// The picking cursor (28×28 logical pixels, hot spot on the tip).
QCursor eyedropperCursor(double devicePixelRatio);
