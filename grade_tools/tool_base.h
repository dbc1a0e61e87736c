// The shared base of the two tool pages: the edit transaction on the editor's
// grade08_params, the notify guard, the slider rows, Esc cancel and stopping
// slider drags.
#pragma once

#include "grade_tools/grade_tools.h"

#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class ToolPickButton;

using ToolSample08 = std::array<float, 3>;

class ToolBase : public QWidget {
public:
	// One labelled value row.
	struct Number {
		QSlider *slider = nullptr;
		QDoubleSpinBox *spin = nullptr;
		QLabel *label = nullptr;
		// Shows v without emitting anything.
		void setValue(double v) const;
	};

	ToolBase(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent);
	~ToolBase() override;

	ToolPickButton *pickButton = nullptr;
	grade08_params *params;
	GradeToolCallbacks08 callbacks;
	bool syncing = false;
	bool notifying = false;
	bool editing = false;
	// The params as they were when the open transaction began, or at the last reset.
	std::unique_ptr<grade08_params> snapshot;
	// Sliders whose drag was stopped: their remaining moves and release are swallowed.
	QSet<QObject *> swallowedSliders;

	// Refreshes every control from params with syncing set, and repaints.
	virtual void sync() = 0;
	// The colour samples of the current frame (RGB 0..1 each).
	virtual void setSamples(const std::vector<ToolSample08> &samples) = 0;
	// Stops slider drags, then reverts the open transaction.
	virtual void cancel();
	// Re-bases on params changed from outside; ignored while notifying.
	virtual void reset();
	// Ends a running canvas drag, keeping its changes, so that a change made
	// meanwhile by another control (a wheel turn over it, the eyedropper) is
	// an edit of its own instead of closing the drag's edit under it.
	virtual void finishCanvasDrag() {}

	void beginEdit();
	// One complete transaction for a discrete change (joins an open one and closes it).
	void applyEdit(const std::function<void()> &edit);
	void endEdit();
	void revertEdit();
	void notifyChanged();
	void stopSliderDrags();

	Number number(QGridLayout *grid, int row, const QString &label, double min, double max, int decimals,
		      const std::function<void(double)> &onValue);
	// The reset, save and import buttons of the module's header, named
	// gradeModule<module>Reset, ...Save and ...Import. Each hands its action to
	// the editor; without one, reset runs localReset. stopDrag runs before
	// the editor's reset.
	std::array<QPushButton *, 3> moduleButtons(int module, QWidget *parent, const std::function<void()> &stopDrag,
						   const std::function<void()> &localReset);

protected:
	// Names the page and gives it the workspace's look on its dark ground.
	void stylePage(const QString &name);
	bool eventFilter(QObject *watched, QEvent *event) override;
	// Fires a transaction callback with notifying set.
	void notify(const std::function<void()> &callback);
};
