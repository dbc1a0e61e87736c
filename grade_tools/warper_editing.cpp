// The web canvas's interaction: presses, drags in the five tool modes, the
// hit test, auto-lock and the keys.
#include "grade_tools/warper_tool.h"

#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_lattice.h"
#include "grade_tools/warper_view.h"
#include "workspace/qt_compat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

QPointF nodePoint(const std::pair<double, double> &p)
{
	return {p.first, p.second};
}

} // namespace

void Warper::down(QMouseEvent *event)
{
	const bool left = event->button() == Qt::LeftButton;
	if (dragMode != DragNone) {
		// Another button during a drag would close the drag's transaction under it.
		if (!left)
			return;
		// A left press while a drag runs: the drag lost the mouse without an ungrab event.
		cancelDrag();
	}
	const QPointF p = qtc::eventPos(event);
	if (page == warper08::GridPage) {
		const int g = warper08::gridAt(QRectF(canvas->rect()), p);
		if (g < 0)
			return;
		if (g != grid) {
			grid = g;
			selection.clear();
			sync();
		}
	} else if (!plotRect(0).contains(p)) {
		return;
	}
	const warper08::Lattice l = lattice();
	const int hit = hitTest(p);

	if (event->button() == Qt::RightButton) {
		if (hit >= 0)
			applyEdit([&] {
				warper08::resetNodes(l, {hit});
				l.relax();
			});
		return;
	}
	if (!left)
		return;

	dragStart = p;
	dragPoint = p;
	savedSelection = selection;
	const bool ctrl = event->modifiers() & Qt::ControlModifier;
	if (event->modifiers() & Qt::ShiftModifier) {
		if (hit >= 0)
			applyEdit([&] {
				l.setLocked(hit, !l.isLocked(hit));
				l.relax();
			});
		return;
	}
	int mode = DragNone;
	switch (toolMode) {
	case warper08::SelectMode:
		if (ctrl && hit >= 0) {
			if (selection.contains(hit))
				selection.remove(hit);
			else
				selection.insert(hit);
			sync();
			return;
		}
		if (hit < 0) {
			// The saved selection stays whole so that cancelling restores it;
			// a box without Ctrl starts from nothing.
			boxAddsToSaved = ctrl;
			if (!ctrl)
				selection.clear();
			mode = DragBox;
		} else {
			if (!selection.contains(hit))
				selection = {hit};
			beginEdit();
			autoLock();
			mode = DragNodes;
		}
		break;
	case warper08::PaintMode:
		if (hit >= 0)
			selection.insert(hit);
		mode = DragPaintSelect;
		break;
	case warper08::LockMode:
		beginEdit();
		paintLockValue = hit >= 0 ? !l.isLocked(hit) : true;
		if (hit >= 0) {
			l.setLocked(hit, paintLockValue);
			l.relax();
			notifyChanged();
		}
		mode = DragPaintLock;
		break;
	case warper08::PullMode:
	case warper08::PushMode:
		beginEdit();
		autoLock();
		mode = DragPull;
		break;
	default:
		return;
	}
	dragMode = mode;
	canvas->grabMouse();
	sync();
}

void Warper::drag(QMouseEvent *event)
{
	if (dragMode == DragNone)
		return;
	// Widgets get no ungrab event when a popup or another widget takes the
	// mouse; a move without the left button during a drag is that loss.
	if (!(event->buttons() & Qt::LeftButton)) {
		cancelDrag();
		return;
	}
	dragPoint = qtc::eventPos(event);
	const warper08::Lattice l = lattice();
	switch (dragMode) {
	case DragBox:
		selection = warper08::boxSelection(l, plotRect(page == warper08::GridPage ? grid : 0), zoom,
						   boxAddsToSaved ? savedSelection : QSet<int>(), dragStart, dragPoint);
		sync();
		break;
	case DragPaintSelect: {
		const int n = hitTest(dragPoint);
		if (n >= 0)
			selection.insert(n);
		sync();
		break;
	}
	case DragPaintLock: {
		// Only a node whose lock the stroke changes is an edit: the stroke
		// passes over each node for many moves.
		const int n = hitTest(dragPoint);
		const bool was = n >= 0 && l.isLocked(n);
		if (n >= 0)
			l.setLocked(n, paintLockValue);
		if (n >= 0 && l.isLocked(n) != was) {
			l.relax();
			notifyChanged();
		}
		syncNodeRows();
		break;
	}
	case DragNodes:
	case DragPull: {
		// Every move recomputes the drag from the record of the press.
		*params = *snapshot;
		autoLock();
		const QPointF a = nodePoint(screenToNode(dragStart, grid));
		const QPointF b = nodePoint(screenToNode(dragPoint, grid));
		if (dragMode == DragNodes)
			warper08::moveNodes(l, selection, a, b);
		else
			warper08::pullNodes(l, a, b, toolMode == warper08::PushMode ? -1.0 : 1.0);
		notifyChanged();
		syncNodeRows();
		break;
	}
	default:
		break;
	}
}

void Warper::key(QKeyEvent *event)
{
	if (event->key() == Qt::Key_Escape) {
		if (dragMode != DragNone)
			cancelDrag();
		event->accept();
		return;
	}
	const bool selectAll = event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier);
	const bool resetSelected = event->key() == Qt::Key_Delete;
	if (!selectAll && !resetSelected) {
		event->ignore();
		return;
	}
	// During a drag the operations would close its transaction under it.
	if (dragMode == DragNone)
		modify(selectAll ? warper08::SelectAllOrClear : warper08::ResetSelected);
	event->accept();
}

int Warper::hitTest(QPointF p, int layer) const
{
	const int g = page == warper08::GridPage ? (layer < 0 ? grid : layer) : 0;
	return warper08::hitTest(lattice(g), plotRect(g), zoom, p);
}

void Warper::autoLock()
{
	if (!autoLockBox || !autoLockBox->isChecked() || !autoLockCountCombo || !autoLockDirectionCombo)
		return;
	warper08::autoLock(lattice(), selection, autoLockDirectionCombo->currentIndex(),
			   autoLockCountCombo->currentIndex() + 1);
}

void Warper::syncNodeRows()
{
	const bool wasSyncing = syncing;
	syncing = true;
	const int n = primaryNode();
	if (n >= 0) {
		const auto values = warper08::rowValues(lattice(), n);
		componentRows[0].setValue(values[0]);
		componentRows[1].setValue(values[1]);
		if (page != warper08::GridPage)
			componentRows[2].setValue(values[2]);
	}
	syncing = wasSyncing;
	canvas->update();
}
