// The web page: the hue/saturation web (page 0) and the two chroma/luma grids
// (page 1) of grade08_params, edited on one canvas over a cached colour field.
#pragma once

#include "grade_tools/tool_base.h"
#include "grade_tools/warper_lattice.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPushButton;
class Canvas;
struct WarperFieldJob;

// What the colour field depends on; the field is a pure function of it.
struct WarperFieldInputs {
	QSize size;
	double ratio = 1.0;
	int page = 0;
	int space = 0;
	float angle = 0.0f;
	double zoom = 1.0;
};

class Warper : public ToolBase {
public:
	Warper(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent);
	~Warper() override;

	// Drag modes.
	enum { DragNone = 0, DragNodes = 1, DragBox = 2, DragPaintSelect = 3, DragPaintLock = 4, DragPull = 5 };

	Canvas *canvas = nullptr;
	QBoxLayout *body = nullptr;
	QWidget *side = nullptr;
	QComboBox *pageCombo = nullptr;
	QComboBox *columnCountCombo = nullptr;
	QComboBox *ringCountCombo = nullptr;
	QComboBox *spaceCombo = nullptr;
	QComboBox *modeCombo = nullptr;
	QComboBox *gridCombo = nullptr;
	QComboBox *autoLockCountCombo = nullptr;
	QComboBox *autoLockDirectionCombo = nullptr;
	QCheckBox *enableBox = nullptr;
	QCheckBox *linkBox = nullptr;
	QCheckBox *chromaLumaBox = nullptr;
	QCheckBox *autoLockBox = nullptr;
	QLabel *selectionLabel = nullptr;
	QLabel *hintLabel = nullptr;
	QLabel *zoomLabel = nullptr;
	QLabel *columnCountLabel = nullptr;
	QLabel *ringCountLabel = nullptr;
	Number componentRows[3];
	QPushButton *smoothButtons[3] = {};
	QPushButton *componentResetButtons[3] = {};
	Number angleRow;
	QDoubleSpinBox *rangeLowSpin = nullptr;
	QDoubleSpinBox *rangeHighSpin = nullptr;
	QPushButton *modifyButtons[9] = {};

	int page = 0;     // 0 web, 1 grids
	int grid = 0;     // edited grid on page 1
	int toolMode = 0; // 0 select/drag, 1 paint select, 2 lock/unlock, 3 pull, 4 push
	int dragMode = DragNone;
	double zoom = 1.0;
	bool paintLockValue = true;
	QSet<int> selection;
	QSet<int> savedSelection;
	QPointF dragStart;
	QPointF dragPoint;
	// The field for previewInputs; null when dropped or while its build runs
	// on a worker.
	QImage previewImage;
	WarperFieldInputs previewInputs;
	std::vector<QPointF> sampleDots[2];

	void sync() override;
	void setSamples(const std::vector<ToolSample08> &samples) override;
	void cancel() override;
	void reset() override;
	void finishCanvasDrag() override { finishDrag(); }

	// Page (warper_page.cpp).
	void fillCountCombo(QComboBox *combo, int count, bool first);
	int primaryNode() const;
	void finishDrag();
	// Ends a running drag as a lost grab does: selection drags restore the
	// saved selection, editing drags revert.
	void cancelDrag();
	void setZoom(double z);
	void selectRange();

	// View and colours (warper_canvas.cpp).
	QRectF plotRect(int g) const;
	QPointF nodeToScreen(double x, double y, int g) const;
	std::pair<double, double> screenToNode(QPointF p, int g) const;
	void paintCanvas(QPainter &painter);
	// Makes previewImage current: keeps it when its inputs hold, else starts
	// a build on a worker; the result arrives through a queued call.
	void buildPreviewImage();
	void dropPreviewImage();
	// Blocks until the field build in flight, if any, is done and installs it.
	void waitForField();
	bool fieldPending() const { return pendingGeneration != 0; }
	// Blocks until every field build of every page has ended.
	static void waitForFieldBuilds();
	WarperFieldInputs fieldInputs() const;
	// The colour field for inputs; thread-safe, touches no page.
	static QImage renderField(const WarperFieldInputs &inputs, const std::atomic<unsigned> *generation = nullptr,
				  unsigned wanted = 0);
	static QRectF plotRectFor(QSize size, int page, int g);
	bool pickColor(const float rgb[3]);

	// Node model of the shown page, layer `grid` on page 1 (warper_canvas.cpp).
	// layer < 0: the current layer.
	warper08::Lattice lattice(int layer = -1) const;
	int nodeCount() const;
	int columnCount() const;
	int ringCount() const;
	bool isLocked(int i) const;
	QPointF nodePosition(int i, int layer = -1) const;
	QPointF restPosition(int i) const;

	// Canvas editing (warper_editing.cpp).
	void down(QMouseEvent *event);
	void drag(QMouseEvent *event);
	void key(QKeyEvent *event);
	int hitTest(QPointF p, int layer = -1) const;
	void autoLock();
	void syncNodeRows();

	// Node operations (warper_nodes.cpp).
	void modify(int op);
	void setComponent(int which, double value);
	void soften(int which, bool full);
	void resolution(int count, bool first);

protected:
	void resizeEvent(QResizeEvent *event) override;

private:
	void build();
	void localReset();
	void installField();
	// A build in flight stops at its next row and its result is dropped.
	void stopField();
	// Stops the build and the hand-back to this page (its destructor).
	void detachField();

	// colour field build
	std::shared_ptr<WarperFieldJob> fieldJob;
	unsigned pendingGeneration = 0; // 0: no build in flight
	WarperFieldInputs pendingInputs;
	QImage lastField; // shown scaled while a build runs

	// canvas editing
	// A box selection pressed with Ctrl adds to savedSelection; without it the
	// box starts empty (savedSelection still restores on cancel).
	bool boxAddsToSaved = false;
};
