// The curve page: the four tone curves Y, R, G, B with a strength each and
// an RGB soft clip, and the six cross curves, edited on one canvas.
#pragma once

#include "grade_tools/tool_base.h"

#include <QPointF>

#include <cstdint>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPushButton;
class Canvas;
class CurveModeButton;

class Curves : public ToolBase {
public:
	Curves(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent);
	~Curves() override;

	static constexpr int kModes = 7;

	int mode = 0;    // 0 tone curves; 1..6 secondary[mode - 1]
	int channel = 0; // tone channel 0 Y, 1 R, 2 G, 3 B
	int selected = -1;
	int activeHandle = -1; // -1 the anchor, 0 in-handle, 1 out-handle
	int softChannel = 0;   // 0 R, 1 G, 2 B
	bool intensityLink = true;
	bool dragging = false;
	bool pressPending = false;
	QPointF pressPos;
	Canvas *canvas = nullptr;
	QComboBox *modeCombo = nullptr;
	QCheckBox *enableBox = nullptr;
	QCheckBox *bezierBox = nullptr;
	QCheckBox *intensityLinkBox = nullptr;
	QCheckBox *rgbLinkBox = nullptr;
	CurveModeButton *modeButtons[kModes] = {};
	QPushButton *channelButtons[4] = {};
	QPushButton *softChannelButtons[3] = {};
	QWidget *inspectorBody = nullptr;
	QWidget *inspector = nullptr;
	QWidget *moduleActions = nullptr;
	QBoxLayout *mainRow = nullptr;
	QDoubleSpinBox *inputSpin = nullptr;
	QDoubleSpinBox *outputSpin = nullptr;
	QLabel *inputLabel = nullptr;
	QLabel *outputLabel = nullptr;
	Number strengthRows[4];
	Number softClipRows[4];
	uint32_t histogram[256] = {};
	bool showHistogram = true;

	void sync() override;
	void setSamples(const std::vector<ToolSample08> &samples) override;
	void cancel() override;
	void reset() override;
	void finishCanvasDrag() override { endDrag(false); }

	grade08_curve &currentCurve() const;
	bool isHueMode() const { return mode >= 1 && mode <= 3; }
	// 360 in the hue modes, else 1.
	double inputScale() const;
	// The light refresh during canvas drags: spin box values and a repaint.
	void syncInspector();

	// Plot mapping: the canvas inset 28 left, 14 top, 14 right, 28 bottom.
	QRectF plotRect() const;
	QPointF valueToPlot(float x, float y) const;
	std::pair<float, float> plotToValue(QPointF p) const;
	void paintCanvas(QPainter &painter);

	// Canvas interaction.
	void down(QMouseEvent *event);
	void drag(QMouseEvent *event);
	void endDrag(bool revert);
	void key(QKeyEvent *event);
	bool snapAnchor(QMouseEvent *event, int hit);
	bool moveSelected(float x, float y);
	int nearestAnchor(float x, float y) const;
	bool pickColor(const float rgb[3]);

protected:
	void resizeEvent(QResizeEvent *event) override;

private:
	void build();
	void selectMode(int m);
	void selectChannel(int c);
	void setStrength(int row, double percent);
	void setSoftClip(int row, double shown);
	void setRgbLink(bool on);
	void localReset();
	// The curve's value at x as drawn (tone or cross curve).
	float curveValue(const grade08_curve &curve, float x) const;
};
