// The slider of the settings rows: once an interaction is cancelled, the rest
// of the drag (moves and the release) is swallowed until the next press.
#pragma once

#include <QSlider>

class CancelSlider08 : public QSlider {
public:
	explicit CancelSlider08(QWidget *parent = nullptr);

	// Swallows the rest of the current drag and stops key or click repeats.
	void cancelDrag();

	bool cancelled = false;

protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
};
