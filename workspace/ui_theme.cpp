/*
 * Builds the dark look at run time: a table of rules becomes one style sheet, and icons and a
 * cursor are painted into pixmaps. applyBase turns the table into text, puts the root's object
 * name in place of the scope mark and sets the sheet; stylePopups restyles the combo lists it
 * finds below a root, so it has to run after those combos exist. Icons are drawn in a 24-unit
 * square by drawIcon, while icon() picks pixel size, scale and pen. Some rules load images from
 * the resource that a static object here registers.
 */
#include "workspace/ui_theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QtMath>

#include <cmath>

// The built-in images live in a static library: register them explicitly so
// they exist from load to unload whoever links us.
static void registerUiImages()
{
	// Q_INIT_RESOURCE must be expanded outside any namespace because it declares the resource's
	// init function where it is used. That is why these two wrappers stand ahead of the anonymous
	// namespace.
	Q_INIT_RESOURCE(ui_theme15);
}

static void unregisterUiImages()
{
	Q_CLEANUP_RESOURCE(ui_theme15);
}

namespace {

using namespace UiTheme14;

struct UiImages {
	UiImages() { registerUiImages(); }
	~UiImages() { unregisterUiImages(); }
};
// Nothing reads this object; its constructor and destructor are its whole effect.
const UiImages g_uiImages;

// One style rule. The scope replacement runs over the finished sheet, so a "%1" inside
// declarations would be replaced as well.
struct Rule {
	const char *selector;
	const char *declarations;
};

// Order matters: among rules of equal specificity the later one wins. A disabled primary button
// matches both [primary="true"] and :disabled, and turns grey (#232323) because :disabled stands
// further down. In a comma list each alternative needs its own "%1", or that part would apply
// outside the root. The QLineEdit inside a spin box also matches the general QLineEdit rule, so a
// more specific rule strips its frame and padding.
const Rule kRules[] = {
	{"%1", "background:#1b1b1b;color:#dfdfdf;"},
	{"%1 QWidget",
	 "color:#dfdfdf;font-family:\"Noto Sans SC\",\"Microsoft YaHei UI\";font-size:13px;font-weight:400;"},
	{"%1 QLabel", "background:transparent;"},
	{"%1 QLabel[muted=\"true\"]", "color:#898990;font-size:12px;"},
	{"%1 QLabel[heading=\"true\"]", "font-size:17px;font-weight:600;"},
	{"%1 QLabel[section=\"true\"]", "font-size:15px;font-weight:600;"},
	{"%1 QWidget#side08", "background:#202025;border-right:1px solid #38383e;"},
	{"%1 QWidget#page08, %1 QScrollArea", "background:#252525;border:0;"},
	{"%1 QWidget#inspector08", "background:#252525;"},
	{"%1 QWidget[group=\"true\"]", "background:#252525;border-radius:0;"},
	{"%1 QListWidget", "background:transparent;border:0;outline:0;padding:4px;"},
	{"%1 QListWidget::item", "height:42px;padding-left:10px;border-left:2px solid transparent;border-radius:4px;"},
	{"%1 QListWidget::item:selected", "background:#3b3b3b;color:#ededed;border:0;border-left:2px solid #00c1cd;"},
	{"%1 QListWidget::item:hover", "background:#303035;"},
	{"%1 QListWidget#safetyList13", "background:#202020;border:1px solid #38383e;border-radius:4px;padding:2px;"},
	{"%1 QListWidget#safetyList13::item", "height:34px;padding:0 8px;border:0;border-radius:3px;"},
	{"%1 QListWidget#safetyList13::item:selected", "background:#3b3b3b;color:#ededed;border:0;"},
	{"%1 QListWidget#safetyList13::indicator",
	 "width:14px;height:14px;background:#252525;border:1px solid #707076;border-radius:3px;"},
	{"%1 QListWidget#safetyList13::indicator:checked", "background:#00c1cd;border-color:#00c1cd;"},
	{"%1 QPushButton",
	 "background:#2d2d2d;border:1px solid #38383e;border-radius:4px;padding:5px 9px;min-height:20px;"},
	{"%1 QPushButton:hover", "background:#343439;border-color:#56565d;"},
	{"%1 QPushButton:pressed,%1 QPushButton:checked", "background:#3b3b3b;border-color:#00c1cd;"},
	{"%1 QPushButton[tool15=\"true\"]", "padding:2px 3px;min-height:0;font-size:12px;border-radius:3px;"},
	{"%1 QPushButton[tool15=\"true\"]:checked", "background:#3b3b3b;color:#00c1cd;"},
	{"%1 QPushButton[primary=\"true\"]", "background:#00c1cd;color:#102326;border-color:#00c1cd;font-weight:600;"},
	{"%1 QPushButton[primary=\"true\"]:hover", "background:#20d1db;border-color:#20d1db;"},
	{"%1 QPushButton[danger=\"true\"]", "color:#edaaaa;"},
	{"%1 QPushButton:disabled,%1 QComboBox:disabled,%1 QDoubleSpinBox:disabled",
	 "color:#747474;background:#232323;border-color:#303030;"},
	{"%1 QPushButton:focus,%1 QComboBox:focus,%1 QDoubleSpinBox:focus,%1 QLineEdit:focus",
	 "border:1px solid #00c1cd;"},
	{"%1 QComboBox,%1 QDoubleSpinBox,%1 QLineEdit",
	 "background:#1c1c1c;border:1px solid #38383e;border-radius:4px;padding:5px 8px;min-height:20px;"
	 "selection-background-color:#3d3d3d;selection-color:#dfdfdf;"},
	{"%1 QDoubleSpinBox QLineEdit", "padding:0;border:0;border-radius:0;background:transparent;min-height:0;"},
	{"%1 QDoubleSpinBox", "padding-right:2px;"},
	{"%1 QDoubleSpinBox::up-button",
	 "subcontrol-origin:border;subcontrol-position:top right;width:22px;height:15px;border-left:1px solid #38383e;"
	 "border-bottom:1px solid #38383e;border-top-right-radius:4px;background:#252525;"},
	{"%1 QDoubleSpinBox::down-button",
	 "subcontrol-origin:border;subcontrol-position:bottom right;width:22px;height:15px;border-left:1px solid #38383e;"
	 "border-bottom-right-radius:4px;background:#252525;"},
	{"%1 QDoubleSpinBox::up-arrow", "image:url(:/orv/ui15/chevron-up15.svg);width:10px;height:6px;"},
	{"%1 QDoubleSpinBox::down-arrow", "image:url(:/orv/ui15/chevron-down15.svg);width:10px;height:6px;"},
	{"%1 QComboBox QAbstractItemView",
	 "background:#262626;color:#dfdfdf;selection-background-color:#3d3d3d;selection-color:#ffffff;"
	 "border:1px solid #46464d;outline:0;"},
	{"%1 QComboBox::drop-down", "border:0;width:24px;"},
	{"%1 QComboBox::down-arrow", "image:url(:/orv/ui15/chevron-down15.svg);width:10px;height:6px;"},
	{"%1 QCheckBox", "spacing:8px;"},
	{"%1 QCheckBox::indicator",
	 "width:16px;height:16px;border:1px solid #707076;border-radius:3px;background:#252525;"},
	{"%1 QCheckBox::indicator:checked", "background:#00c1cd;border-color:#00c1cd;"},
	{"%1 QCheckBox::indicator:checked,%1 QListWidget#safetyList13::indicator:checked",
	 "image:url(:/orv/ui15/checkmark15.xpm);"},
	{"%1 QCheckBox#matting13_enabled", "spacing:0;padding:0;"},
	{"%1 QCheckBox#matting13_enabled::indicator",
	 "width:34px;height:18px;border-radius:9px;background:#363636;border:1px solid #666666;"},
	{"%1 QCheckBox#matting13_enabled::indicator:checked", "background:#00c1cd;border-color:#00c1cd;"},
	{"%1 QCheckBox:focus", "outline:1px solid #00c1cd;"},
	{"%1 QSlider::groove:horizontal", "height:3px;background:#55555b;border-radius:2px;"},
	{"%1 QSlider::sub-page:horizontal", "background:#00c1cd;border-radius:2px;"},
	{"%1 QSlider::handle:horizontal",
	 "width:13px;margin:-5px 0;background:#e2e2e2;border:1px solid #e2e2e2;border-radius:7px;"},
	{"%1 QTabBar::tab", "background:#252525;color:#898990;border-radius:4px;padding:7px 7px;font-size:12px;"},
	{"%1 QTabBar::tab:selected", "background:#3d3d3d;color:#dfdfdf;"},
	{"%1 QTabBar::tab:hover", "color:#ffffff;"},
	{"%1 QScrollBar:vertical", "width:8px;background:transparent;"},
	{"%1 QScrollBar::handle:vertical", "background:#4b4b4b;border-radius:4px;min-height:28px;"},
	{"%1 QScrollBar::add-line:vertical,%1 QScrollBar::sub-line:vertical", "height:0;"},
	{"%1 QWidget#topBar15,%1 QWidget#footerBar15", "background:#1b1b1b;border:1px solid #38383e;"},
	{"%1 QFrame[divider=\"true\"]", "background:#38383e;"},
	{"%1 QSplitter::handle", "background:#38383e;"},
};

// Set directly on a combo's list view, where it takes precedence over what the view inherits from
// the root's sheet. It therefore needs no scope mark.
const char *kPopupStyle = "QAbstractItemView {background:#262626;color:#dfdfdf;border:1px solid #46464d;"
			  "selection-background-color:#3d3d3d;selection-color:#dfdfdf;"
			  "font-family:'Noto Sans SC','Microsoft YaHei UI';font-size:12px;outline:0;}"
			  "QAbstractItemView::item {padding:5px 8px;}"
			  "QAbstractItemView::item:selected {background:#3d3d3d;color:#dfdfdf;}";

// Joins the points in order and closes the shape back to the first one. It uses the painter's
// current pen and brush, and an empty list draws nothing.
void drawClosed(QPainter &p, std::initializer_list<QPointF> points)
{
	QPainterPath path;
	bool first = true;
	for (const QPointF &pt : points) {
		if (first)
			path.moveTo(pt);
		else
			path.lineTo(pt);
		first = false;
	}
	path.closeSubpath();
	p.drawPath(path);
}

void line(QPainter &p, qreal x1, qreal y1, qreal x2, qreal y2)
{
	p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Coordinates run from 0 to 24 with y downwards; the caller has already set scale, pen and an
// empty brush. A case may leave the painter changed, so use a fresh painter for each icon.
void drawIcon(QPainter &p, int kind)
{
	switch (kind) {
	case kIconPointer: // pointer arrow
		drawClosed(p, {{5, 3}, {19, 12}, {12, 13}, {9, 20}});
		break;
	case kIconRectangle: // rectangle
		p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
		break;
	case kIconEllipse: // ellipse
		p.drawEllipse(QRectF(4, 4, 16, 16));
		break;
	case kIconPen: // pen nib
		drawClosed(p, {{4, 20}, {8, 7}, {18, 4}, {21, 14}});
		p.drawEllipse(QPointF(13, 11), 2, 2);
		line(p, 4, 20, 11.5, 12.5);
		break;
	case kIconPipette: // pipette
		drawClosed(p, {{4, 20}, {5, 16}, {14, 7}, {17, 10}, {8, 19}});
		line(p, 12, 5, 19, 12);
		line(p, 16, 7, 19, 4);
		line(p, 19, 4, 21, 6);
		line(p, 21, 6, 18, 9);
		break;
	case kIconCamera: // camera
		p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
		p.drawEllipse(QPointF(12, 13), 4, 4);
		line(p, 7, 7, 9, 4);
		line(p, 9, 4, 15, 4);
		line(p, 15, 4, 17, 7);
		break;
	case kIconSliders: // sliders
		for (int y : {6, 12, 18})
			line(p, 3, y, 21, y);
		// The knobs are filled so that they cover the lines drawn just before; with the empty
		// brush the lines would show through. The brush is not restored.
		p.setBrush(QColor("#262626"));
		p.drawEllipse(QPointF(8, 6), 2, 2);
		p.drawEllipse(QPointF(16, 12), 2, 2);
		p.drawEllipse(QPointF(10, 18), 2, 2);
		break;
	case kIconShield: { // shield with a tick
		QPainterPath path(QPointF(12, 3));
		path.lineTo(20, 6);
		path.lineTo(19, 14);
		path.quadTo(QPointF(17, 19), QPointF(12, 21));
		path.quadTo(QPointF(7, 19), QPointF(5, 14));
		path.lineTo(4, 6);
		path.closeSubpath();
		p.drawPath(path);
		line(p, 8, 12, 11, 15);
		line(p, 11, 15, 16, 9);
		break;
	}
	case kIconGear: // gear
		p.drawEllipse(QPointF(12, 12), 7, 7);
		p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
		// Eight teeth, 45 degrees apart, from radius 8 to 10 around (12,12), one unit clear of the
		// radius 7 body. For i = 0 the tooth runs from (12,20) to (12,22), for i = 2 from (20,12)
		// to (22,12).
		for (int i = 0; i < 8; ++i) {
			const double a = i * M_PI / 4.0;
			const double sx = std::sin(a), sy = std::cos(a);
			line(p, 12 + 8 * sx, 12 + 8 * sy, 12 + 10 * sx, 12 + 10 * sy);
		}
		break;
	case kIconUndo: { // turning arrow
		QPainterPath path(QPointF(5, 9));
		path.cubicTo(QPointF(18, 1), QPointF(24, 19), QPointF(10, 20));
		p.drawPath(path);
		line(p, 5, 4, 5, 9);
		line(p, 5, 9, 10, 9);
		break;
	}
	case kIconExport: // tray, arrow up
	case kIconImport: // tray, arrow down
		line(p, 4, 16, 4, 21);
		line(p, 4, 21, 20, 21);
		line(p, 20, 21, 20, 16);
		line(p, 12, 3, 12, 16);
		// Tray and shaft are shared; the arrowhead alone differs, meeting the shaft at its top (y
		// = 3) for export and at its bottom (y = 16) for import.
		if (kind == kIconExport) {
			line(p, 7, 8, 12, 3);
			line(p, 12, 3, 17, 8);
		} else {
			line(p, 7, 11, 12, 16);
			line(p, 12, 16, 17, 11);
		}
		break;
	case kIconPicture: // picture
		p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
		p.drawEllipse(QPointF(8, 9), 1.5, 1.5);
		p.drawPolyline(QPolygonF({{4, 18}, {10, 12}, {14, 16}, {17, 13}, {20, 17}}));
		break;
	case kIconExpand: // expand: four corner brackets
		// One bracket is drawn four times, turned about the centre. Turn 0 gives (15,4), (20,4),
		// (20,9) at the upper right, turn 1 gives (20,15), (20,20), (15,20) at the lower right.
		// Without save and restore the moves and rotations would add up.
		for (int turn = 0; turn < 4; ++turn) {
			p.save();
			p.translate(12, 12);
			p.rotate(90.0 * turn);
			line(p, 3, -8, 8, -8);
			line(p, 8, -8, 8, -3);
			p.restore();
		}
		break;
	case kIconHalfCircle: // half-filled circle
		p.drawEllipse(QRectF(4, 4, 16, 16));
		line(p, 12, 4, 12, 20);
		// Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
		// This arc starts at the top (12,4), bulges left through (8,12) and ends at the bottom
		// (12,20).
		p.drawArc(QRectF(8, 4, 8, 16), 90 * 16, 180 * 16);
		break;
	case kIconTick: // tick
		line(p, 5, 12, 10, 17);
		line(p, 10, 17, 20, 6);
		break;
	case kIconMinus: // minus
		line(p, 5, 12, 19, 12);
		break;
	case kIconPlus: // plus
		line(p, 12, 5, 12, 19);
		line(p, 5, 12, 19, 12);
		break;
	// An unknown kind, kIconCount included, draws nothing, so icon() returns a fully transparent
	// picture.
	default:
		break;
	}
}

} // namespace

namespace UiTheme14 {

// A namespace-scope const is local to its file by default; the extern declarations in the header
// are what make these four linkable from elsewhere.
const QColor accentColor("#00c1cd");
const QColor textColor("#dfdfdf");
const QColor mutedColor("#898990");
const QColor panelColor("#252525");

// Writes each rule as "\n selector {declarations}", for example "\n %1 QLabel
// {background:transparent;}". The scope marks are left in, so the result is not a usable sheet
// until they are replaced.
QString baseStyleTemplate()
{
	QString out;
	for (const Rule &rule : kRules) {
		out += QStringLiteral("\n ");
		out += QString::fromUtf8(rule.selector);
		out += QStringLiteral(" {");
		out += QString::fromUtf8(rule.declarations);
		out += QStringLiteral("}");
	}
	out += QStringLiteral("\n ");
	return out;
}

// The root must already have its object name, which is read once here; renaming it later leaves
// the rules without a match. setStyleSheet replaces any sheet the root had, so extra rules have to
// be appended after this call, as WorkspaceLayout08's constructor does.
void applyBase(QWidget *root)
{
	if (!root)
		return;
	QFont font(QStringLiteral("Noto Sans SC"));
	font.setPixelSize(13);
	font.setWeight(QFont::Normal);
	font.setStyleStrategy(QFont::PreferAntialias);
	root->setFont(font);
	const QString scope = QStringLiteral("#") + root->objectName();
	QString sheet = baseStyleTemplate();
	// A plain text replacement of all occurrences, not QString::arg, so further percent signs in a
	// rule would do no harm.
	sheet.replace(QStringLiteral("%1"), scope);
	root->setStyleSheet(sheet);
}

// Searches the whole subtree, but reaches just the combos that exist at the time of the call.
// Combos added later need another call.
void stylePopups(QWidget *root)
{
	if (!root)
		return;
	const auto combos = root->findChildren<QComboBox *>();
	for (QComboBox *combo : combos) {
		QAbstractItemView *view = combo->view();
		if (!view)
			continue;
		view->setFont(root->font());
		QPalette palette = view->palette();
		// All three groups are set so that the highlighted row keeps its colours when the window
		// loses focus or the list is disabled.
		for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
			palette.setBrush(group, QPalette::Highlight, QColor("#3d3d3d"));
			palette.setBrush(group, QPalette::HighlightedText, QColor("#dfdfdf"));
		}
		view->setPalette(palette);
		view->setStyleSheet(QString::fromUtf8(kPopupStyle));
	}
}

// Paints at three times the logical size and marks the pixmap with ratio 3, which keeps lines
// sharp on dense screens. A size of 24 gives 72×72 pixels that still count as 24×24.
QIcon icon(int kind, int size)
{
	// Zero or a negative size becomes 1, since an empty pixmap could not be painted on.
	const int side = qMax(1, size);
	QPixmap pixmap(side * 3, side * 3);
	pixmap.setDevicePixelRatio(3.0);
	pixmap.fill(Qt::transparent);
	{
		// The inner block ends the painter before the pixmap is copied into the icon; the pixmap
		// should not be shared while it is being painted.
		QPainter p(&pixmap);
		p.setRenderHint(QPainter::Antialiasing, true);
		// The pen scales along with the shape: at size 16 the 1.55 line comes out about 1.03
		// logical pixels wide.
		p.scale(side / 24.0, side / 24.0);
		QPen pen(QColor("#d0d0d4"), 1.55, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
		p.setPen(pen);
		p.setBrush(Qt::NoBrush);
		drawIcon(p, kind);
	}
	return QIcon(pixmap);
}

Switch14::Switch14(QWidget *parent) : QCheckBox(parent)
{
	setCursor(Qt::PointingHandCursor);
	setFocusPolicy(Qt::StrongFocus);
}

// Matches the fixed geometry in paintEvent, which does not stretch: in a larger widget the switch
// stays at the upper left.
QSize Switch14::sizeHint() const
{
	return QSize(38, 22);
}

// The base class accepts clicks on the area its style gives to indicator and label. This class
// paints its own shape, so the whole rectangle counts instead.
bool Switch14::hitButton(const QPoint &pos) const
{
	return rect().contains(pos);
}

// Replaces the base painting altogether, so a text set on the check box is not shown. Keyboard
// focus appears as a thicker accent outline.
void Switch14::paintEvent(QPaintEvent *)
{
	QPainter p(this);
	p.setRenderHint(QPainter::Antialiasing, true);
	const bool focused = hasFocus();
	p.setPen(QPen(focused ? accentColor : QColor("#46464d"), focused ? 2.0 : 1.0, Qt::SolidLine));
	p.setBrush(isChecked() ? accentColor : QColor("#55555b"));
	// The radius is half the height of 19, which makes the ends full half circles. The half-pixel
	// offset puts a one-pixel outline exactly on the pixel grid.
	p.drawRoundedRect(QRectF(0.5, 1.5, 37, 19), 9.5, 9.5);
	p.setPen(Qt::NoPen);
	p.setBrush(QColor("#f7f7f7"));
	// The 16-pixel knob spans x 3 to 19 when off and 19 to 35 when on, and shares the track's
	// centre line at y = 11.
	p.drawEllipse(QRectF(isChecked() ? 19 : 3, 3, 16, 16));
}

} // namespace UiTheme14

QPainterPath eyedropperPath()
{
	QPainterPath path;
	// The first subpath is the window in the barrel, the second the outer outline, and they run in
	// opposite directions. Their windings cancel to 0 inside the window, so it stays unfilled.
	// Reversing one of them would fill it.
	path.setFillRule(Qt::WindingFill);
	path.moveTo(6.45711, 18.9539);
	path.lineTo(15.0208, 10.3902);
	path.lineTo(13.6066, 8.97596);
	path.lineTo(5.04289, 17.5397);
	path.closeSubpath();

	path.moveTo(12.1924, 7.56174);
	path.lineTo(10.7782, 6.14753);
	path.lineTo(12.1924, 4.73331);
	path.lineTo(13.9602, 6.50108);
	path.lineTo(16.7886, 3.67265);
	path.cubicTo(17.1791, 3.28213, 17.8123, 3.28213, 18.2028, 3.67265);
	path.lineTo(20.3241, 5.79397);
	path.cubicTo(20.7146, 6.1845, 20.7146, 6.81766, 20.3241, 7.20819);
	path.lineTo(17.4957, 10.0366);
	path.lineTo(19.2635, 11.8044);
	path.lineTo(17.8492, 13.2186);
	path.lineTo(16.435, 11.8044);
	path.lineTo(7.24264, 20.9968);
	path.lineTo(3, 20.9968);
	path.lineTo(3, 16.7541);
	path.closeSubpath();
	return path;
}

QCursor eyedropperCursor(double devicePixelRatio)
{
	// NaN, infinity and ratios below 1 fall back to 1, so the size computed next is finite and at
	// least 28.
	const double r = std::isfinite(devicePixelRatio) ? qMax(1.0, devicePixelRatio) : 1.0;
	// Rounded up so that a fractional ratio does not cut off the edge: 1.5 gives 42 pixels, 1.1
	// gives 31 rather than 30.
	const int side = int(std::ceil(r * 28.0));
	QPixmap pixmap(side, side);
	pixmap.setDevicePixelRatio(r);
	pixmap.fill(Qt::transparent);
	{
		QPainter p(&pixmap);
		p.setRenderHint(QPainter::Antialiasing, true);
		p.scale(28.0 / 24.0, 28.0 / 24.0);
		p.setPen(QPen(QColor("#151515"), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
		p.setBrush(QColor("#ededed"));
		p.drawPath(eyedropperPath());
	}
	// The hot spot follows from the path: its tip at (3, 20.9968) times 28/24 is about (3.5,
	// 24.5). Change it together with the path or the scale.
	return QCursor(pixmap, 4, 24);
}
