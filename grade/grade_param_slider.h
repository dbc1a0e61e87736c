// The slider of a grade editor parameter row: an integer slider over 0..2000
// whose drag the editor can end from outside without a commit.
#pragma once

#include <QSlider>

#include <functional>

class QMouseEvent;

// Positions of a parameter slider; the row's number box holds the value.
constexpr int kParamSliderSteps = 2000;

// The value at slider position p of a row over min..max.
double param_slider_value(int position, double min, double max);
// The position that shows v, rounded half away from zero and kept in 0..2000.
int param_slider_position(double value, double min, double max);

class ParamSlider : public QSlider {
public:
	explicit ParamSlider(QWidget *parent = nullptr);

	// Ends a drag in progress: no release signal, no callback; the release
	// that follows is dropped. Nothing when no drag is in progress.
	void endDrag();

	bool swallowRelease = false;
	// A press of a button the slider acts on (it pages or sets the handle) is
	// held; onPressed runs before the slider moves, onReleased at its release.
	bool pressed = false;
	std::function<void()> onPressed;
	std::function<void()> onReleased;

protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;

private:
	Qt::MouseButton pressButton = Qt::NoButton;
};
