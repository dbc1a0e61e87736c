// A horizontal slider whose drag can be ended from outside: after
// cancelDrag() the rest of the mouse gesture (moves, the release) is swallowed
// until the next press.
#pragma once

#include <QSlider>

class CancelSafeSlider : public QSlider {
public:
	explicit CancelSafeSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

	bool cancelled = false;

	// Ends a drag in progress: not down (emits sliderReleased when it was),
	// no repeat action, the mouse grab released.
	void cancelDrag();

protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
};
