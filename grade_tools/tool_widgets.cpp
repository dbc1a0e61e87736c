/*
 * Supplies the drawing surface, icon buttons, scrolling strip and small factories from which the
 * tool pages are built. Canvas holds no drawing or editing logic: it passes paint, mouse, key and
 * wheel events to functions the page has set. The icon buttons share one background painter and
 * draw their picture over it, either from an icon or as line art chosen by mode. The strip fixes
 * its own height from its row's size hints, at once on a resize and through a queued call when the
 * row itself changes.
 */
#include "grade_tools/tool_widgets.h"

#include "workspace/ui_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

Canvas::Canvas(QWidget *parent) : QWidget(parent)
{
	setFocusPolicy(Qt::StrongFocus);
	// Moves arrive with no button held as well, so onMove has to check the buttons itself if it
	// wants drags only.
	setMouseTracking(true);
	setMinimumSize(280, 290);
	setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Canvas::dropCallbacks()
{
	// The functions may refer to page fields, and child widgets are deleted only in the QWidget
	// destructor, after those fields are gone; an event reaching the canvas in between would then
	// call into them.
	onPaint = nullptr;
	onPress = nullptr;
	onMove = nullptr;
	onRelease = nullptr;
	onKey = nullptr;
	onWheel = nullptr;
	onUngrab = nullptr;
}

bool Canvas::event(QEvent *event)
{
	// The page hears of the lost grab first, and the event still goes on to QWidget.
	if (event->type() == QEvent::UngrabMouse && onUngrab)
		onUngrab();
	return QWidget::event(event);
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
	setFocus(Qt::OtherFocusReason);
	// The base handler is not called, as it would ignore the event: a press stays accepted and
	// does not travel on to the parent, even with no callback set.
	if (onPress)
		onPress(event);
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
	if (onRelease)
		onRelease(event);
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
	if (onMove)
		onMove(event);
}

void Canvas::wheelEvent(QWheelEvent *event)
{
	if (onWheel)
		onWheel(event);
	else
		event->ignore();
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
	if (onKey)
		onKey(event);
	else
		QWidget::keyPressEvent(event);
}

void Canvas::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.fillRect(rect(), UiTheme14::panelColor);
	painter.setRenderHint(QPainter::Antialiasing, true);
	painter.setRenderHint(QPainter::TextAntialiasing, true);
	if (onPaint)
		onPaint(painter);
}

ToolbarIconButton::ToolbarIconButton(QWidget *parent) : QPushButton(parent)
{
	setCheckable(true);
	// A widget's own sheet wins over one set on an ancestor, so page rules for push buttons cannot
	// pad or widen this one.
	setStyleSheet(QStringLiteral("QPushButton {min-width:28px;max-width:28px;min-height:28px;max-height:28px;"
				     "padding:0px;border:0px;}"));
	setFixedSize(28, 28);
	setFocusPolicy(Qt::StrongFocus);
	// Inside a dialog, Enter would otherwise click the button.
	setAutoDefault(false);
}

void ToolbarIconButton::paintBackground(QPainter &painter)
{
	// The half-pixel offsets let the one-pixel outline cover whole pixels: at 28×28 the box runs
	// from 1.5 to 26.5 across and from 2.5 to 25.5 down.
	const QRectF box(1.5, 2.5, width() - 3, height() - 5);
	painter.setPen(Qt::NoPen);
	QColor fill = UiTheme14::panelColor;
	if (isChecked())
		fill = QColor(0x36, 0x36, 0x3d);
	else if (underMouse())
		fill = QColor(0x30, 0x30, 0x35);
	painter.setBrush(fill);
	painter.drawRoundedRect(box, 3, 3);
	// The outline tells two states apart: accent colour when checked, muted when the button only
	// has the focus.
	if (isChecked() || hasFocus()) {
		painter.setBrush(Qt::NoBrush);
		painter.setPen(QPen(isChecked() ? UiTheme14::accentColor : UiTheme14::mutedColor, 1.0));
		painter.drawRoundedRect(box, 3, 3);
	}
}

void ToolbarIconButton::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing, true);
	paintBackground(painter);
	const QRect square((width() - 24) / 2, (height() - 24) / 2, 24, 24);
	// The icon is asked for its Off picture even when the button is checked; the background alone
	// shows that state.
	icon().paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
}

ToolPickButton::ToolPickButton(QWidget *parent) : ToolbarIconButton(parent)
{
	QPixmap pixmap(72, 72);
	// 72 pixels at ratio 3 make a 24-unit drawing area that stays sharp on screens scaled up to
	// three times.
	pixmap.setDevicePixelRatio(3.0);
	pixmap.fill(Qt::transparent);
	{
		// The inner block ends the painter before the pixmap is handed to the icon.
		QPainter painter(&pixmap);
		painter.setRenderHint(QPainter::Antialiasing, true);
		painter.fillPath(eyedropperPath(), QColor(0xd0, 0xd0, 0xd4));
	}
	setIcon(QIcon(pixmap));
	setIconSize(QSize(24, 24));
}

// clicked is still emitted; the state moves through setChecked(), as in setToolPickChecked08().
void ToolPickButton::nextCheckState() {}

CurveModeButton::CurveModeButton(int mode_, const QString &title, QWidget *parent)
	: ToolbarIconButton(parent),
	  mode(mode_)
{
	setObjectName(QStringLiteral("curveMode%1").arg(mode));
	setToolTip(title);
	setAccessibleName(title);
}

namespace {

// The glyph helpers draw in a 100×100 space centred on (50, 50), which
// CurveModeButton::paintEvent() scales to the button.
void drawRingTicks(QPainter &p)
{
	static const QLineF ticks[] = {{50, 12, 50, 21}, {77, 23, 70, 29}, {88, 50, 79, 50}, {77, 77, 70, 71},
				       {50, 88, 50, 79}, {23, 77, 30, 71}, {12, 50, 21, 50}, {23, 23, 30, 29}};
	for (const QLineF &line : ticks)
		p.drawLine(line);
}

void drawSunRays(QPainter &p)
{
	static const QLineF rays[] = {{50, 10, 50, 25}, {90, 50, 75, 50}, {50, 90, 50, 75}, {10, 50, 25, 50},
				      {78, 22, 68, 32}, {78, 78, 68, 68}, {22, 78, 32, 68}, {22, 22, 32, 32}};
	for (const QLineF &line : rays)
		p.drawLine(line);
}

// Six straight edges about (x, y), 27.2 units wide and 46.4 tall, or roughly 6 by 10 pixels on the
// button.
void drawDrop(QPainter &p, double x, double y)
{
	QPainterPath path;
	path.moveTo(x, y - 22.4);
	path.lineTo(x + 13.6, y + 2.4);
	path.lineTo(x + 8, y + 19.2);
	path.lineTo(x, y + 24);
	path.lineTo(x - 8, y + 19.2);
	path.lineTo(x - 13.6, y + 2.4);
	path.closeSubpath();
	p.drawPath(path);
}

void drawRings(QPainter &p)
{
	p.drawEllipse(QPointF(50, 50), 34, 34);
	p.drawEllipse(QPointF(50, 50), 25, 25);
	drawRingTicks(p);
}

} // namespace

void CurveModeButton::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing, true);
	// Must come before the transform below, because it works in widget coordinates.
	paintBackground(painter);
	painter.translate(3, 3);
	// 100 units become 22 pixels, which with the offset of 3 leaves an equal margin in a 28-pixel
	// button. The pen of 5 units comes out 1.1 pixels wide.
	painter.scale(0.22, 0.22);
	const QColor colour = isChecked() ? UiTheme14::textColor : QColor(0x8b, 0x8b, 0x92);
	painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
	painter.setBrush(Qt::NoBrush);
	switch (mode) {
	case 0:
		painter.drawRect(QRectF(18, 18, 64, 64));
		painter.drawLine(QLineF(25, 75, 75, 25));
		break;
	case 1:
		drawRings(painter);
		painter.drawLine(QLineF(35, 50, 65, 50));
		break;
	case 2:
		drawRings(painter);
		painter.drawLine(QLineF(50, 50, 76, 50));
		painter.setBrush(colour);
		painter.drawEllipse(QPointF(50, 50), 6, 6);
		break;
	case 3:
		drawRings(painter);
		painter.drawLine(QLineF(50, 28, 50, 72));
		painter.drawLine(QLineF(40, 50, 60, 50));
		break;
	case 4:
		painter.drawEllipse(QPointF(50, 50), 18, 18);
		drawSunRays(painter);
		break;
	case 5:
		drawDrop(painter, 35, 50);
		drawDrop(painter, 65, 50);
		break;
	case 6:
		drawDrop(painter, 32, 51);
		painter.drawEllipse(QPointF(50, 50), 18, 18);
		drawSunRays(painter);
		break;
	default:
		break;
	}
}

CurveToolStrip::CurveToolStrip(QWidget *row) : QScrollArea(nullptr)
{
	setObjectName(QStringLiteral("curveToolScroll08"));
	setFrameShape(QFrame::NoFrame);
	setWidgetResizable(true);
	setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
	setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Ignored lets the strip be narrower than its row, so a long row scrolls instead of widening
	// the page.
	setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
	// The scroll area takes ownership of the row and turns its autoFillBackground on, so the call
	// that turns it off has to follow.
	setWidget(row);
	row->setStyleSheet(QStringLiteral(
		"#curveToolRow08 {background:#252525;} #curveToolRow08 QPushButton, #curveBezier08 {margin:0px;}"));
	row->setAutoFillBackground(false);
	viewport()->setAutoFillBackground(false);
	row->installEventFilter(this);
	scheduleRelayout();
}

void CurveToolStrip::scheduleRelayout()
{
	if (relayoutPending)
		return;
	relayoutPending = true;
	// A burst of events leads to one relayout when the event loop runs again. With the strip as
	// context, the call is dropped if the strip is deleted first. The flag is cleared before
	// relayout() so that changes caused by it can queue another.
	QTimer::singleShot(0, this, [this] {
		relayoutPending = false;
		relayout();
	});
}

bool CurveToolStrip::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == widget()) {
		// These events can change the row's size hint without the strip being resized, so
		// resizeEvent() alone would miss them.
		switch (event->type()) {
		case QEvent::LayoutRequest:
		case QEvent::StyleChange:
		case QEvent::FontChange:
		case QEvent::Show:
			scheduleRelayout();
			break;
		default:
			break;
		}
	}
	return QScrollArea::eventFilter(watched, event);
}

void CurveToolStrip::resizeEvent(QResizeEvent *event)
{
	QScrollArea::resizeEvent(event);
	relayout();
}

void CurveToolStrip::relayout()
{
	QWidget *row = widget();
	if (!row)
		return;
	// Applies pending layout changes first; the hints read below would otherwise be stale.
	if (row->layout())
		row->layout()->activate();
	const QSize m = row->minimumSizeHint();
	// A row at least 400 wide in a strip of 320 gets the bar: with a 12-pixel bar and a 28-pixel
	// row the height is 40. If the row fits, it is 28.
	const int bar = m.width() > contentsRect().width() ? horizontalScrollBar()->sizeHint().height() : 0;
	const int h = bar + std::max(row->sizeHint().height(), m.height());
	// Setting the height brings another resizeEvent() and so another relayout(); the test ends
	// that loop once the height is right.
	if (h + 2 * frameWidth() != height())
		setFixedHeight(h + 2 * frameWidth());
	// A row resized while its layout held an older geometry keeps its
	// items where they were; put them on the row as it is now.
	if (row->layout() && row->layout()->geometry() != row->rect())
		row->layout()->setGeometry(row->rect());
}

QPushButton *makeToolButton(const QString &text, QWidget *parent)
{
	auto *button = new QPushButton(text, parent);
	button->setAutoDefault(false);
	button->setProperty("tool15", true);
	button->setMinimumHeight(30);
	return button;
}

QPushButton *makeChannelButton(const QString &label, const QString &colour, const QString &objectName)
{
	// Created without a parent, so the caller has to place it in a layout or delete it.
	QPushButton *button = makeToolButton(label, nullptr);
	button->setObjectName(objectName);
	button->setAccessibleName(label + QStringLiteral(" 通道"));
	button->setCheckable(true);
	button->setFixedSize(32, 28);
	button->setMinimumHeight(28);
	QString sheet = QStringLiteral(
		"QPushButton {padding:0;background:#303034;border:1px solid #57575d;border-radius:3px;color:%1;"
		"font-weight:600;} QPushButton:hover {background:#414147;} QPushButton:checked {background:%1;"
		"color:#151518;border:2px solid #f2f2f2;} QPushButton:focus {border:2px solid #00c1cd;}");
	// The channel colour fills both places: the text while unchecked and the background when
	// checked.
	sheet.replace(QStringLiteral("%1"), colour);
	button->setStyleSheet(sheet);
	return button;
}

QLabel *makeMutedLabel(const QString &text)
{
	auto *label = new QLabel(text);
	label->setProperty("muted", true);
	label->setWordWrap(true);
	return label;
}
