// The small widgets of the tool pages: the drawing surface, the square icon
// buttons (eyedropper, curve mode glyphs), the scrolling strip of mode buttons
// and the factories of text buttons and hint labels.
#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QLabel;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

// A drawing surface that forwards its events to the page's callbacks.
class Canvas : public QWidget {
public:
	explicit Canvas(QWidget *parent);

	std::function<void(QPainter &)> onPaint;
	std::function<void(QMouseEvent *)> onPress;
	std::function<void(QMouseEvent *)> onMove;
	std::function<void(QMouseEvent *)> onRelease;
	std::function<void(QKeyEvent *)> onKey;
	// Without it a wheel turn goes on to the parent.
	std::function<void(QWheelEvent *)> onWheel;
	// The canvas lost the mouse grab.
	std::function<void()> onUngrab;

	// Clears every callback (for a page whose fields go before its children).
	void dropCallbacks();

protected:
	bool event(QEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
};

// A checkable 28×28 button drawing its own background, outline and icon.
class ToolbarIconButton : public QPushButton {
public:
	explicit ToolbarIconButton(QWidget *parent);

protected:
	void paintEvent(QPaintEvent *event) override;
	void paintBackground(QPainter &painter);
};

// The page's eyedropper: a click never changes its checked state.
class ToolPickButton : public ToolbarIconButton {
public:
	explicit ToolPickButton(QWidget *parent);

protected:
	void nextCheckState() override;
};

// One curve mode (0 tone curves, 1..6 cross curves), drawn as a glyph.
class CurveModeButton : public ToolbarIconButton {
public:
	CurveModeButton(int mode, const QString &title, QWidget *parent);

	int mode;

protected:
	void paintEvent(QPaintEvent *event) override;
};

// A horizontally scrolling strip exactly as tall as its row, plus the scroll
// bar only when the row does not fit.
class CurveToolStrip : public QScrollArea {
public:
	explicit CurveToolStrip(QWidget *row);

	bool relayoutPending = false;

	void scheduleRelayout();
	void relayout();

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
};

QPushButton *makeToolButton(const QString &text, QWidget *parent);
QPushButton *makeChannelButton(const QString &label, const QString &colour, const QString &objectName);
QLabel *makeMutedLabel(const QString &text);
