// The grading-mask panel: drawing tools, the list of protection shapes, the
// selected shape's name and feather, and the mask switches, driving a
// MaskPreview. Every user action becomes an edit of the panel's document;
// the host hears of each edit through three callbacks: beforeChange once,
// changed after every step, editFinished once at the end.
#pragma once

#include "editors/mask_document.h"
#include "editors/shape13.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class CancelSafeSlider;
class MaskPreview;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class MaskPanel : public QWidget {
public:
	MaskPanel(MaskPreview *preview, const std::function<void()> &beforeChange, const std::function<void()> &changed,
		  const std::function<void()> &editFinished, QWidget *parent = nullptr);
	~MaskPanel() override;

	QPointer<MaskPreview> preview;
	QJsonObject document; // the root without "shapes"
	QJsonArray shapes;
	std::function<void()> beforeChange;
	std::function<void()> changed;
	std::function<void()> editFinished;
	std::function<bool(bool)> pickHandler;
	bool updating = false;
	bool pending = false; // a live edit has changed the shapes
	bool sliderDragging = false;
	QJsonArray pendingSnapshot; // the shapes before the live edit
	QPushButton *toolButtons[4] = {};
	QCheckBox *enableBox = nullptr;
	QCheckBox *invertBox = nullptr;
	QListWidget *shapeList = nullptr;
	QLineEdit *nameEdit = nullptr;
	QDoubleSpinBox *featherSpin = nullptr;
	CancelSafeSlider *featherSlider = nullptr;
	QLabel *hintLabel = nullptr;

	// Replaces the document without callbacks; an identical one changes
	// nothing, a different one drops any drag first.
	void load(const MaskDocument &loaded);
	MaskDocument current() const;
	// True while the host must not overwrite the document.
	bool isBusy() const;

	// 0 select, 1 rectangle, 2 ellipse, 3 pen, 4 eyedropper.
	void setTool(int tool);
	void rebuildList();
	void refreshDetails();
	// One-step edit: fn changes the document (and may set the selection).
	void applyEdit(const std::function<void()> &fn);
	void applyLiveShapes(const std::vector<Shape13> &records);
	void revertPending();
	void finishSliderDrag();
	void cancelSliderDrag();
	// Puts the stored name and feather back into their fields and takes the
	// keyboard focus from them.
	void discardEditorInput();
	void created(int shape, QRectF bounds, QJsonArray nodes);
	void removeSelected();
	void setFeather(double feather);

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	void build();
	void connectCanvas();
	void markTool(int tool);
	// A live step that changed the shapes: the first calls beforeChange and
	// keeps a snapshot.
	void applyLiveStep(const QJsonArray &next);
	void endLiveEdit();
	bool askPick(bool on) const;
	bool validIndex(int id) const;
	static void call(const std::function<void()> &fn);
};
