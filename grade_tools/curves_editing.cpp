// The curve canvas's interaction: anchors, handles, Ctrl snap, keys, the
// eyedropper, the histogram of the preview samples, cancel and reset.
#include "grade_tools/curves_tool.h"

#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "grade_tools/tool_widgets.h"
#include "workspace/qt_compat.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Lets anchors on the plot's border be pressed from slightly outside it.
constexpr double kPressMargin = 8.0;
constexpr double kHitRadius = 9.0;
constexpr double kDragThreshold = 4.0;
constexpr double kSnapDistance = 12.0;
// One twelfth of the axis, which is 30° in the hue modes.
constexpr float kPickSpread = 1.0f / 12.0f;
constexpr float kPickMatch = 0.006f;

float frac(float x)
{
	// Rounding down rather than towards zero makes negative values wrap too: -0.1 becomes 0.9.
	return x - std::floor(x);
}

double distance(QPointF a, QPointF b)
{
	return QLineF(a, b).length();
}

} // namespace

void Curves::down(QMouseEvent *event)
{
	// A left press while a left press is still held means its release went
	// elsewhere: the earlier gesture lost the mouse.
	if ((dragging || pressPending) && event->button() == Qt::LeftButton)
		endDrag(true);
	const QPointF p = qtc::eventPos(event);
	if (!plotRect().adjusted(-kPressMargin, -kPressMargin, kPressMargin, kPressMargin).contains(p))
		return;
	activeHandle = -1;
	pressPending = false;
	grade08_curve &curve = currentCurve();
	const bool hue = isHueMode();
	const int count = std::clamp(curve.count, 0, GRADE08_CURVE_POINTS);
	int hit = -1;
	double best = kHitRadius;

	// Handles belong to the selected anchor, so no others are tested. If both lie within reach,
	// the out-handle wins because it is tested last.
	if (event->button() == Qt::LeftButton && curve.bezier && count >= 2 && selected >= 0 && selected < count) {
		if ((hue || selected > 0) &&
		    distance(p, valueToPlot(curve.in_handle[selected].x, curve.in_handle[selected].y)) < kHitRadius)
			activeHandle = 0;
		if ((hue || selected < count - 1) &&
		    distance(p, valueToPlot(curve.out_handle[selected].x, curve.out_handle[selected].y)) < kHitRadius)
			activeHandle = 1;
	}
	// Finds the nearest anchor strictly closer than kHitRadius; on a tie the lower index stays.
	for (int i = 0; i < count; ++i) {
		const double d = distance(p, valueToPlot(curve.point[i].x, curve.point[i].y));
		if (d < best) {
			hit = i;
			best = d;
		}
	}

	if (event->button() == Qt::RightButton) {
		if (hit >= 0)
			applyEdit([&] {
				grade08_curve_remove_point(&currentCurve(), hit, hue);
				// Removal shifts later indices, so the old selection could name a different
				// anchor.
				selected = -1;
			});
		return;
	}
	if (event->button() != Qt::LeftButton)
		return;
	// Comes before the handle and anchor handling below, so a Ctrl press never starts a drag.
	if (snapAnchor(event, hit))
		return;

	// A grabbed handle keeps the selection, since drag() moves the handle of the selected anchor.
	if (activeHandle < 0) {
		selected = hit;
		if (hit < 0) {
			// A press on empty space inserts an anchor and drags it at once, without the
			// threshold. The edit stays open until endDrag, so insertion and drag are closed or
			// reverted together. A negative index means nothing was inserted, and the edit is
			// closed here.
			beginEdit();
			const auto value = plotToValue(p);
			selected = grade08_curve_insert_point(&curve, value.first, value.second, hue);
			if (selected >= 0) {
				notifyChanged();
				dragging = true;
				canvas->grabMouse();
			} else {
				endEdit();
			}
			sync();
			return;
		}
	}
	// A press on an existing anchor or handle waits for kDragThreshold of movement, so a plain
	// click selects without opening an edit.
	pressPos = p;
	pressPending = true;
	dragging = false;
	canvas->grabMouse();
	sync();
}

void Curves::drag(QMouseEvent *event)
{
	// Widgets get no ungrab event when a popup or another widget takes the
	// mouse; a move without the left button during a press is that loss.
	if ((dragging || pressPending) && !(event->buttons() & Qt::LeftButton)) {
		endDrag(true);
		return;
	}
	const QPointF p = qtc::eventPos(event);
	if (pressPending) {
		if (distance(p, pressPos) < kDragThreshold)
			return;
		dragging = true;
		pressPending = false;
		// Opened before the first move changes the curve, so that endDrag(true) has an edit to
		// revert.
		beginEdit();
	}
	if (!dragging)
		return;
	grade08_curve &curve = currentCurve();
	if (selected < 0 || selected >= curve.count)
		return;
	const auto value = plotToValue(p);
	if (activeHandle >= 0)
		grade08_curve_move_handle(&curve, selected, activeHandle == 0, value.first, value.second, isHueMode());
	else
		moveSelected(value.first, value.second);
	notifyChanged();
	// The full sync() waits for endDrag.
	syncInspector();
}

void Curves::endDrag(bool revert)
{
	if (dragging) {
		// The flags are cleared before the mouse is released: if the release leads to onUngrab,
		// the nested endDrag(true) finds nothing to do and cannot revert a finished drag.
		dragging = false;
		pressPending = false;
		if (QWidget::mouseGrabber() == canvas)
			canvas->releaseMouse();
		if (revert)
			revertEdit();
		else
			endEdit();
		// A pending press has opened no edit, so the branch below neither ends nor reverts one.
		sync();
	} else if (pressPending) {
		dragging = false;
		pressPending = false;
		if (QWidget::mouseGrabber() == canvas)
			canvas->releaseMouse();
		sync();
	}
}

void Curves::key(QKeyEvent *event)
{
	if (event->key() == Qt::Key_Escape) {
		endDrag(true);
		event->accept();
		return;
	}
	const bool remove = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
	if (remove && selected >= 0 && selected < currentCurve().count) {
		applyEdit([&] {
			grade08_curve_remove_point(&currentCurve(), selected, isHueMode());
			selected = -1;
		});
		event->accept();
		return;
	}
	// Unused keys are left for the parent widget.
	event->ignore();
}

// Returns true when the press is used up, which is so for any press with Ctrl held, even one that
// hits nothing.
bool Curves::snapAnchor(QMouseEvent *event, int hit)
{
	if (!(event->modifiers() & Qt::ControlModifier))
		return false;
	if (hit >= 0) {
		selected = hit;
		sync();
		if (callbacks.status)
			callbacks.status(QString::fromUtf8("已选择曲线锚点。"));
		return true;
	}
	const QPointF p = qtc::eventPos(event);
	grade08_curve &curve = currentCurve();
	// Takes x from the pointer and y from the curve, so inside the plot the test below measures
	// the vertical gap: 10 pixels off snaps, 13 does not.
	const float x = plotToValue(p).first;
	const float y = curveValue(curve, x);
	if (distance(p, valueToPlot(x, y)) > kSnapDistance) {
		canvas->update();
		return true;
	}
	beginEdit();
	selected = grade08_curve_insert_point(&curve, x, y, isHueMode());
	if (selected >= 0)
		notifyChanged();
	endEdit();
	sync();
	if (selected >= 0 && callbacks.status)
		callbacks.status(QString::fromUtf8("已贴合曲线建立锚点。"));
	return true;
}

bool Curves::moveSelected(float x, float y)
{
	grade08_curve &curve = currentCurve();
	if (selected < 0 || selected >= curve.count)
		return false;
	if (!grade08_curve_move_point(&curve, selected, x, y, isHueMode()))
		return false;
	// In the hue modes x is circular and the move may change the anchor's index, so the anchor is
	// found again by its target position. A drag to x = 1 looks near 0.
	if (isHueMode())
		selected = nearestAnchor(frac(x), std::clamp(y, 0.0f, 1.0f));
	return true;
}

int Curves::nearestAnchor(float x, float y) const
{
	const grade08_curve &curve = currentCurve();
	const int count = std::clamp(curve.count, 0, GRADE08_CURVE_POINTS);
	int best = -1;
	float bestScore = 0.0f;
	for (int i = 0; i < count; ++i) {
		float dx = std::fabs(x - curve.point[i].x);
		// The shorter way round the circle: 0.98 and 0.02 are 0.04 apart, not 0.96.
		if (isHueMode())
			dx = std::min(dx, 1.0f - dx);
		const float score = std::fabs(y - curve.point[i].y) + dx;
		if (best < 0 || score < bestScore) {
			best = i;
			bestScore = score;
		}
	}
	return best;
}

bool Curves::pickColor(const float rgb[3])
{
	float x = 0.0f;
	// Probing comes first, so a colour without a usable position leaves the curve and any open
	// drag untouched.
	if (!rgb || !grade08_probe(params, rgb, mode, channel, &x) || !std::isfinite(x))
		return false;
	finishCanvasDrag();
	beginEdit();
	grade08_curve &curve = currentCurve();
	const bool hue = isHueMode();
	auto xDistance = [hue](float a, float b) {
		float d = std::fabs(a - b);
		if (hue)
			d = std::min(d, 1.0f - d);
		return d;
	};
	// Adds the picked position and a neighbour on either side. In a hue mode x = 0.05 gives 0.05,
	// 0.967 (wrapped from -0.033) and 0.133; elsewhere the second is clamped to 0.
	for (const float t : {x, x - kPickSpread, x + kPickSpread}) {
		const float at = hue ? frac(t) : std::clamp(t, 0.0f, 1.0f);
		bool taken = false;
		for (int i = 0; i < curve.count && !taken; ++i)
			taken = xDistance(curve.point[i].x, at) < kPickMatch;
		// The value is read from the curve as it stands after the earlier inserts, so the new
		// anchor starts on it.
		if (!taken)
			grade08_curve_insert_point(&curve, at, curveValue(curve, at), hue);
	}
	// Inserts can shift indices, and a position already taken adds no anchor, so the centre is
	// selected by distance.
	selected = -1;
	float best = 1.0f;
	for (int i = 0; i < curve.count; ++i) {
		const float d = xDistance(curve.point[i].x, x);
		if (d < best) {
			best = d;
			selected = i;
		}
	}
	notifyChanged();
	if (editing) {
		editing = false;
		notify(callbacks.endEdit);
	}
	sync();
	return true;
}

void Curves::setSamples(const std::vector<ToolSample08> &samples)
{
	std::fill(std::begin(histogram), std::end(histogram), 0u);
	grade08_evaluator *ev = grade08_evaluator_create(params);
	if (!ev)
		return;
	for (const ToolSample08 &rgb : samples) {
		float v = 0.0f;
		// NaN passes through std::clamp, and converting it to int is undefined, so it is dropped
		// first.
		if (!grade08_probe_prepared(ev, rgb.data(), mode, channel, &v) || std::isnan(v))
			continue;
		// 0.5 gives 127.5 and falls in bin 127; bin 255 takes values of 1 and above.
		const int bin = std::clamp(static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f), 0, 255);
		++histogram[bin];
	}
	grade08_evaluator_free(ev);
	canvas->update();
}

void Curves::cancel()
{
	endDrag(true);
	stopSliderDrags();
	// Covers an edit that did not come from a canvas drag, such as one left open by a slider.
	revertEdit();
	activeHandle = -1;
}

void Curves::reset()
{
	if (notifying)
		return;
	// Clears the state directly instead of calling endDrag, so nothing is reverted: the current
	// parameters become the new snapshot.
	pressPending = false;
	dragging = false;
	editing = false;
	stopSliderDrags();
	*snapshot = *params;
	if (QWidget::mouseGrabber() == canvas)
		canvas->releaseMouse();
	selected = -1;
	activeHandle = -1;
	std::fill(std::begin(histogram), std::end(histogram), 0u);
	sync();
}
