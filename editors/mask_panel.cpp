/*
 * Edits the colour protection masks through a form that shares its state with a preview canvas.
 * The panel holds the JSON (document and shapes), while the canvas holds the records derived from
 * it and the selection. One-shot edits pass through applyEdit, which calls beforeChange, changed
 * and editFinished in that order. Drags on the canvas or the feather slider pass through
 * applyLiveStep: beforeChange once, changed per step, then endLiveEdit or revertPending to close.
 * The updating flag is raised while widgets are filled from the state, so that their signals do
 * not come back as edits.
 */
#include "editors/mask_panel.h"

#include "editors/cancel_safe_slider.h"
#include "editors/mask_preview.h"
#include "workspace/ui_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kEnabled = QStringLiteral("enabled");
const QString kInvert = QStringLiteral("invert");
const QString kName = QStringLiteral("name");
const QString kFeather = QStringLiteral("feather");

// UTF-8 literals, converted with fromUtf8 when setTool shows one.
const char *const kHintSelect = "点击选区，Ctrl 多选；拖动移动或调整控制点。";
const char *const kHintBox = "在左侧预览拖动绘制；支持多个蒙版。";
const char *const kHintBoxHost = "在 OBS 主预览拖动绘制；支持多个蒙版。";
const char *const kHintPen = "逐点绘制，拖动创建曲线手柄；右键结束或点击起点闭合。Esc 取消。";
const char *const kHintPick = "点击完整视频画面取色。";

bool contains(const std::vector<int> &ids, int id)
{
	return std::find(ids.begin(), ids.end(), id) != ids.end();
}

QLabel *mutedLabel(const QString &text, QWidget *parent)
{
	auto *label = new QLabel(text, parent);
	label->setWordWrap(true);
	label->setTextFormat(Qt::PlainText);
	label->setProperty("muted", true);
	return label;
}

QPushButton *plainButton(const QString &text, QWidget *parent)
{
	auto *button = new QPushButton(text, parent);
	// In a dialog, Enter in the name field would otherwise press an auto-default button.
	button->setAutoDefault(false);
	return button;
}

QLabel *rowLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
	auto *label = new QLabel(text, parent);
	label->setFixedWidth(88);
	if (buddy)
		label->setBuddy(buddy);
	return label;
}

} // namespace

// The order matters: rebuildList fills widgets that build creates, and it does nothing without a
// canvas.
MaskPanel::MaskPanel(MaskPreview *canvas, const std::function<void()> &before, const std::function<void()> &change,
		     const std::function<void()> &finished, QWidget *parent)
	: QWidget(parent),
	  preview(canvas),
	  document(MaskDocument().root),
	  beforeChange(before),
	  changed(change),
	  editFinished(finished)
{
	setObjectName(QStringLiteral("gradeMaskPanel08"));
	setProperty("group", true);
	build();
	connectCanvas();
	UiTheme14::applyBase(this);
	// setStyleSheet replaces the whole sheet, so the text already set is put in front of the
	// addition.
	setStyleSheet(styleSheet() + QStringLiteral("\n#gradeMaskPanel08 {background:#252525;}"));
	UiTheme14::stylePopups(this);
	rebuildList();
}

MaskPanel::~MaskPanel()
{
	// The edit in progress is dropped without host callbacks: the host may be
	// going away itself.
	updating = true;
	if (!preview)
		return;
	// Runs while the callbacks are still attached; with updating raised, applyLiveShapes and
	// revertPending return at once if it triggers them.
	preview->cancelDrawing();
	preview->created = nullptr;
	preview->shapesChanging = nullptr;
	preview->shapesEdited = nullptr;
	preview->commitRequested = nullptr;
	preview->selectionChanged = nullptr;
	preview->deleteRequested = nullptr;
	preview->owner = nullptr;
}

void MaskPanel::build()
{
	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(20, 20, 20, 20);
	layout->setSpacing(8);

	auto *heading = new QLabel(QStringLiteral("颜色保护蒙版"), this);
	heading->setProperty("heading", true);
	layout->addWidget(heading);
	QLabel *intro = mutedLabel(QStringLiteral("选区内保留原颜色，透明度保持不变。"), this);
	intro->setWordWrap(false);
	layout->addWidget(intro);

	QPushButton *help = plainButton(QStringLiteral("使用说明 ▸"), this);
	help->setCheckable(true);
	help->setProperty("tool15", true);
	help->setFixedHeight(30);
	layout->addWidget(help);
	QLabel *helpText = mutedLabel(QStringLiteral("颜色保护范围固定，不自动跟随物体运动。最多 8 个蒙版；Ctrl "
						     "多选，勾选框控制蒙版启用，整行高亮表示当前选中。"),
				      this);
	helpText->hide();
	layout->addWidget(helpText);
	connect(help, &QPushButton::toggled, this, [help, helpText](bool on) {
		helpText->setVisible(on);
		help->setText(on ? QStringLiteral("使用说明 ▾") : QStringLiteral("使用说明 ▸"));
	});

	auto *tools = new QHBoxLayout;
	tools->setSpacing(4);
	const QString toolNames[4] = {QStringLiteral("选择"), QStringLiteral("矩形"), QStringLiteral("圆形"),
				      QStringLiteral("钢笔")};
	// The index serves as icon offset, button slot and setTool argument alike, so the order of the
	// names is fixed.
	for (int i = 0; i < 4; ++i) {
		QPushButton *button = plainButton(toolNames[i], this);
		button->setIcon(UiTheme14::icon(UiTheme14::kIconPointer + i, 16));
		button->setIconSize(QSize(16, 16));
		button->setCheckable(true);
		button->setFixedHeight(34);
		button->setProperty("tool15", true);
		tools->addWidget(button, 1);
		toolButtons[i] = button;
		// Connected to clicked rather than toggled, so markTool can set the check marks without
		// starting a tool change.
		connect(button, &QPushButton::clicked, this, [this, i] {
			if (pickHandler && !pickHandler(true)) {
				// The click has already flipped the button, so a refused change must restore the
				// marks of the tool still in use.
				if (preview)
					markTool(preview->tool);
				return;
			}
			setTool(i);
		});
	}
	toolButtons[0]->setChecked(true);
	layout->addLayout(tools);

	enableBox = new QCheckBox(QStringLiteral("启用颜色保护蒙版"), this);
	layout->addWidget(enableBox);
	hintLabel = mutedLabel(QString(), this);
	layout->addWidget(hintLabel);

	shapeList = new QListWidget(this);
	shapeList->setObjectName(QStringLiteral("safetyList13"));
	shapeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
	shapeList->setFixedHeight(130);
	shapeList->setAccessibleName(QStringLiteral("颜色保护蒙版列表，Ctrl 多选"));
	layout->addWidget(shapeList);

	auto *nameRow = new QHBoxLayout;
	nameRow->setSpacing(8);
	nameEdit = new QLineEdit(this);
	nameEdit->setMaxLength(80);
	nameEdit->setPlaceholderText(QStringLiteral("选中蒙版后填写备注名称"));
	nameEdit->setAccessibleName(QStringLiteral("颜色保护蒙版名称"));
	nameRow->addWidget(rowLabel(QStringLiteral("蒙版名称"), nameEdit, this));
	nameRow->addWidget(nameEdit, 1);
	layout->addLayout(nameRow);

	auto *purposeRow = new QHBoxLayout;
	purposeRow->setSpacing(8);
	auto *purpose = new QComboBox(this);
	purpose->addItem(QStringLiteral("颜色保护（保留原颜色）"));
	purpose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
	purpose->setMinimumContentsLength(12);
	purpose->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
	purposeRow->addWidget(rowLabel(QStringLiteral("蒙版用途"), nullptr, this));
	purposeRow->addWidget(purpose, 1);
	layout->addLayout(purposeRow);
	layout->addWidget(mutedLabel(QStringLiteral("保护范围内保留当前对象调色前的颜色，透明度保持不变。"), this));

	auto *featherRow = new QHBoxLayout;
	featherRow->setSpacing(8);
	featherSlider = new CancelSafeSlider(Qt::Horizontal, this);
	// Thousandths of the spin box value: 0 to 500 stands for 0.000 to 0.500.
	featherSlider->setRange(0, 500);
	featherSlider->setAccessibleName(QStringLiteral("羽化比例"));
	// eventFilter needs the slider's Escape and focus loss to end a drag.
	featherSlider->installEventFilter(this);
	featherSpin = new QDoubleSpinBox(this);
	featherSpin->setRange(0.0, 0.5);
	featherSpin->setDecimals(3);
	featherSpin->setSingleStep(0.001);
	// Typed digits take effect on commit, so entering 0.125 is one edit and not one per key.
	featherSpin->setKeyboardTracking(false);
	featherSpin->setFixedWidth(96);
	featherSpin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	featherSpin->setAccessibleName(QStringLiteral("羽化比例"));
	featherRow->addWidget(rowLabel(QStringLiteral("羽化比例"), featherSpin, this));
	featherRow->addWidget(featherSlider, 1);
	featherRow->addWidget(featherSpin);
	layout->addLayout(featherRow);

	invertBox = new QCheckBox(QStringLiteral("反选保护范围"), this);
	layout->addWidget(invertBox);
	QPushButton *remove = plainButton(QStringLiteral("删除选中蒙版"), this);
	remove->setProperty("danger", true);
	layout->addWidget(remove);
	QPushButton *finish = plainButton(QStringLiteral("完成／取消绘制"), this);
	layout->addWidget(finish);
	layout->addStretch(1);

	// The lambdas only change the members; applyEdit compares before and after and runs the
	// callbacks.
	connect(enableBox, &QCheckBox::toggled, this, [this](bool on) { applyEdit([&] { document[kEnabled] = on; }); });
	connect(invertBox, &QCheckBox::toggled, this, [this](bool on) { applyEdit([&] { document[kInvert] = on; }); });
	connect(shapeList, &QListWidget::itemSelectionChanged, this, [this] {
		if (updating || !preview)
			return;
		std::vector<int> ids;
		for (QListWidgetItem *item : shapeList->selectedItems())
			ids.push_back(item->data(Qt::UserRole).toInt());
		// Stored before setTool and refreshDetails, which work from the canvas selection.
		preview->selection = ids;
		if (!ids.empty() && askPick(true))
			setTool(0);
		refreshDetails();
		preview->update();
	});
	// Clicking a row that is already selected changes no selection, so the return to the select
	// tool needs this signal as well.
	connect(shapeList, &QListWidget::itemClicked, this, [this] {
		if (updating || !preview)
			return;
		if (askPick(true))
			setTool(0);
	});
	connect(shapeList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
		if (updating || !preview)
			return;
		const bool checked = item->checkState() == Qt::Checked;
		const int id = item->data(Qt::UserRole).toInt();
		// A tick on a selected row applies to the whole selection. With 0 and 2 selected, ticking
		// 2 sets both, while ticking 1 sets only 1.
		const std::vector<int> targets = contains(preview->selection, id) ? preview->selection
										  : std::vector<int>{id};
		applyEdit([&] {
			for (int t : targets) {
				if (!validIndex(t))
					continue;
				QJsonObject shape = shapes.at(t).toObject();
				shape[kEnabled] = checked;
				// at() returned a copy, so the changed object has to be stored back.
				shapes[t] = shape;
			}
		});
	});
	// Fires on Enter and again on focus loss; the second time the name is unchanged and applyEdit
	// stays silent.
	connect(nameEdit, &QLineEdit::editingFinished, this, [this] {
		if (updating || !preview || preview->selection.size() != 1)
			return;
		const int id = preview->selection.front();
		const QString name = nameEdit->text().trimmed();
		applyEdit([&] {
			if (!validIndex(id))
				return;
			QJsonObject shape = shapes.at(id).toObject();
			shape[kName] = name;
			shapes[id] = shape;
		});
	});
	// From here setFeather treats value changes as steps of one live edit, until release, cancel
	// or focus loss.
	connect(featherSlider, &QSlider::sliderPressed, this, [this] {
		if (!updating)
			sliderDragging = true;
	});
	connect(featherSlider, &QSlider::sliderReleased, this, [this] { finishSliderDrag(); });
	connect(featherSlider, &QSlider::valueChanged, this, [this](int v) {
		if (updating)
			return;
		{
			// Keeps the spin box from answering with its own valueChanged, which would set the
			// feather a second time.
			const QSignalBlocker block(featherSpin);
			featherSpin->setValue(v / 1000.0);
		}
		setFeather(v / 1000.0);
	});
	connect(featherSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double d) {
		if (updating)
			return;
		{
			const QSignalBlocker block(featherSlider);
			// Rounded, because a product just below a whole number would lose a step if truncated.
			featherSlider->setValue(int(std::lround(d * 1000.0)));
		}
		setFeather(d);
	});
	connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
	connect(finish, &QPushButton::clicked, this, [this] {
		setTool(0);
		if (pickHandler)
			pickHandler(false);
	});
}

void MaskPanel::connectCanvas()
{
	if (!preview)
		return;
	// The callbacks live in the canvas, which can outlast the panel; the guarded pointer turns
	// late calls into no-ops.
	const QPointer<MaskPanel> self(this);
	preview->created = [self](int shape, QRectF bounds, QJsonArray nodes) {
		if (self)
			self->created(shape, bounds, nodes);
	};
	preview->shapesChanging = [self](std::vector<Shape13> records) {
		if (self)
			self->applyLiveShapes(records);
	};
	preview->shapesEdited = [self](std::vector<Shape13> records) {
		if (!self)
			return;
		// The final geometry goes in as one more live step before the edit is closed. If nothing
		// changed at all, no edit is pending and endLiveEdit does nothing.
		self->applyLiveShapes(records);
		self->endLiveEdit();
	};
	preview->commitRequested = [self] {
		// A live edit still open at this point is rolled back to its snapshot.
		if (self)
			self->revertPending();
	};
	preview->selectionChanged = [self](std::vector<int>) {
		if (self)
			self->refreshDetails();
	};
	preview->deleteRequested = [self] {
		if (self)
			self->removeSelected();
	};
	preview->owner = this;
}

void MaskPanel::call(const std::function<void()> &fn)
{
	if (fn)
		fn();
}

// A missing handler counts as a refusal here, while the tool buttons go ahead without one.
bool MaskPanel::askPick(bool on) const
{
	return pickHandler && pickHandler(on);
}

bool MaskPanel::validIndex(int id) const
{
	return id >= 0 && id < int(shapes.size());
}

MaskDocument MaskPanel::current() const
{
	MaskDocument d;
	d.root = document;
	d.shapes = shapes;
	return d;
}

void MaskPanel::load(const MaskDocument &loaded)
{
	// Reloading an identical document must not disturb a drawing or a drag in progress.
	if (loaded.root == document && loaded.shapes == shapes)
		return;
	// Stops the two cancel calls below from reporting edits of the state that is about to be
	// replaced.
	updating = true;
	sliderDragging = false;
	featherSlider->cancelDrag();
	if (preview)
		preview->cancelDrawing();
	// The pending edit is dropped without restoring its snapshot or calling the host, since the
	// loaded document takes over.
	pending = false;
	pendingSnapshot = QJsonArray();
	document = loaded.root;
	shapes = loaded.shapes;
	updating = false;
	rebuildList();
}

// True while some input is unsettled: a drawing, a live edit, a held slider, or a field with focus
// whose text may not be committed yet.
bool MaskPanel::isBusy() const
{
	return (preview && preview->isDrawing()) || pending || sliderDragging || featherSlider->isSliderDown() ||
	       nameEdit->hasFocus() || featherSpin->hasFocus();
}

void MaskPanel::markTool(int tool)
{
	// Tool 4, colour picking, has no button, so it leaves all four unchecked.
	for (int i = 0; i < 4; ++i)
		toolButtons[i]->setChecked(i == tool);
}

void MaskPanel::setTool(int tool)
{
	if (!preview)
		return;
	if (sliderDragging) {
		// Cleared before the rollback, so that a release signal arriving later finds no drag to
		// finish.
		sliderDragging = false;
		revertPending();
		featherSlider->cancelDrag();
	}
	// Ends the old tool's drawing before the tool number changes.
	preview->cancelDrawing();
	preview->tool = tool;
	preview->rectMode = false;
	preview->pickMode = tool == 4;
	preview->pickCursor = tool == 4;
	preview->updateCursor(QPointF(preview->mapFromGlobal(QCursor::pos())));
	markTool(tool);
	const char *hint = tool == 3            ? kHintPen
			   : tool == 4          ? kHintPick
			   : tool < 1           ? kHintSelect
			   : preview->hostInput ? kHintBoxHost
						: kHintBox;
	hintLabel->setText(QString::fromUtf8(hint));
	preview->update();
}

// Derives the list rows and canvas records from the JSON again. It is called after each completed
// edit, rollback or load, but not during live steps.
void MaskPanel::rebuildList()
{
	if (!preview)
		return;
	updating = true;
	preview->shapes.clear();
	{
		const QSignalBlocker blockEnable(enableBox), blockInvert(invertBox);
		enableBox->setChecked(document.value(kEnabled).toBool(false));
		invertBox->setChecked(document.value(kInvert).toBool(false));
	}
	preview->active = enableBox->isChecked();
	preview->inverted = invertBox->isChecked();

	// Filling the rows would otherwise emit itemChanged and itemSelectionChanged.
	const bool listBlocked = shapeList->blockSignals(true);
	// Clearing the list loses the scroll position, so it is put back once the rows exist.
	const int scroll = shapeList->verticalScrollBar()->value();
	shapeList->clear();
	for (Shape13 &record : readMaskShapes(shapes)) {
		auto *item = new QListWidgetItem(maskShapeDisplayName(record) + QStringLiteral(" · ") +
						 shapeKindName(record.shape));
		// The stored index, not the row number; the two differ as soon as an unreadable entry was
		// skipped.
		item->setData(Qt::UserRole, record.id);
		item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
		item->setCheckState(record.enabled ? Qt::Checked : Qt::Unchecked);
		shapeList->addItem(item);
		preview->shapes.push_back(std::move(record));
	}
	std::vector<int> &selection = preview->selection;
	// Drops ids whose shape is gone or no longer shown, so later edits do not address them.
	selection.erase(std::remove_if(selection.begin(), selection.end(),
				       [&](int id) {
					       return std::none_of(preview->shapes.begin(), preview->shapes.end(),
								   [id](const Shape13 &s) { return s.id == id; });
				       }),
			selection.end());

	shapeList->verticalScrollBar()->setValue(scroll);
	updating = false;
	refreshDetails();
	preview->update();
	// Unblocked only after refreshDetails has set the row highlights.
	shapeList->blockSignals(listBlocked);
}

void MaskPanel::refreshDetails()
{
	if (!preview)
		return;
	updating = true;
	const bool listBlocked = shapeList->blockSignals(true);
	const std::vector<int> ids = preview->selection;
	for (int row = 0; row < shapeList->count(); ++row) {
		QListWidgetItem *item = shapeList->item(row);
		item->setSelected(contains(ids, item->data(Qt::UserRole).toInt()));
	}
	nameEdit->setEnabled(ids.size() == 1);
	// Text being typed is not overwritten; discardEditorInput is the way to reset it.
	if (!nameEdit->hasFocus()) {
		const QSignalBlocker block(nameEdit);
		nameEdit->setText(ids.size() == 1 && validIndex(ids.front())
					  ? shapes.at(ids.front()).toObject().value(kName).toString()
					  : QString());
	}
	// With several shapes selected, the last one's feather is shown. With none, the old value
	// stays and becomes the feather of the next shape drawn.
	if (!ids.empty() && validIndex(ids.back())) {
		const double f = shapes.at(ids.back()).toObject().value(kFeather).toDouble(0.0);
		const QSignalBlocker blockSpin(featherSpin), blockSlider(featherSlider);
		featherSpin->setValue(f);
		featherSlider->setValue(int(std::lround(f * 1000.0)));
	}
	updating = false;
	shapeList->blockSignals(listBlocked);
}

// Runs fn as one complete edit. fn may change document, shapes and the canvas selection; only the
// first two are compared and rolled back.
void MaskPanel::applyEdit(const std::function<void()> &fn)
{
	if (updating)
		return;
	const QJsonObject oldDocument = document;
	const QJsonArray oldShapes = shapes;
	fn();
	// An edit that changes nothing, such as committing the same name, reaches no host callback.
	if (document == oldDocument && shapes == oldShapes)
		return;
	const QJsonObject newDocument = document;
	const QJsonArray newShapes = shapes;
	// The old state is put back for the duration of beforeChange, so a host calling current()
	// there still gets the state before the edit.
	document = oldDocument;
	shapes = oldShapes;
	call(beforeChange);
	document = newDocument;
	shapes = newShapes;
	rebuildList();
	call(changed);
	call(editFinished);
}

void MaskPanel::applyLiveStep(const QJsonArray &next)
{
	// Only the first step announces the edit, while shapes still holds the old state. A drag over
	// 50 values thus gives one beforeChange and up to 50 changed calls.
	if (!pending) {
		call(beforeChange);
		pendingSnapshot = shapes;
		pending = true;
	}
	shapes = next;
	call(changed);
}

void MaskPanel::applyLiveShapes(const std::vector<Shape13> &records)
{
	if (updating)
		return;
	// Only the shapes whose geometry the edit changed are written, so the
	// others keep their stored form. (Comparing whole arrays would walk every
	// node of every shape: Qt compares nested JSON by value.)
	QJsonArray next = shapes;
	bool any = false;
	for (const Shape13 &record : records) {
		// The id is an index into the stored array, so one that no longer fits is skipped.
		if (record.id < 0 || record.id >= int(next.size()))
			continue;
		const QJsonObject stored = next.at(record.id).toObject();
		if (sameStoredGeometry(stored, record))
			continue;
		QJsonObject shape = stored;
		// Passed as not new, so an old polygon can keep its "points" form.
		writeMaskShape(shape, record, false);
		if (shape == stored)
			continue;
		next[record.id] = shape;
		any = true;
	}
	if (any)
		applyLiveStep(next);
}

void MaskPanel::endLiveEdit()
{
	// Without a live step there is nothing to close, so a press without movement does not report a
	// finished edit.
	if (!pending)
		return;
	pending = false;
	pendingSnapshot = QJsonArray();
	// Live steps leave the list and canvas records alone, so they are brought up to date here.
	rebuildList();
	call(editFinished);
}

void MaskPanel::revertPending()
{
	if (updating || !pending)
		return;
	shapes = pendingSnapshot;
	pendingSnapshot = QJsonArray();
	pending = false;
	rebuildList();
	// The host has already seen the intermediate steps, so it must be told about the restored
	// state before the edit is closed.
	call(changed);
	call(editFinished);
}

void MaskPanel::finishSliderDrag()
{
	if (!sliderDragging)
		return;
	sliderDragging = false;
	endLiveEdit();
}

void MaskPanel::cancelSliderDrag()
{
	if (!sliderDragging)
		return;
	sliderDragging = false;
	// The rollback refreshes the slider from the stored feather; the drag itself is ended after
	// that.
	revertPending();
	featherSlider->cancelDrag();
}

void MaskPanel::discardEditorInput()
{
	const bool wasUpdating = updating;
	updating = true;
	// Half-typed text lives in the spin box's inner line edit, and setting an equal value need not
	// replace it.
	auto *spinEdit = featherSpin->findChild<QLineEdit *>();
	const QSignalBlocker blockName(nameEdit), blockSpin(featherSpin), blockSlider(featherSlider);
	const bool spinEditBlocked = spinEdit && spinEdit->blockSignals(true);
	const std::vector<int> ids = preview ? preview->selection : std::vector<int>();
	nameEdit->setText(ids.size() == 1 && validIndex(ids.front())
				  ? shapes.at(ids.front()).toObject().value(kName).toString()
				  : QString());
	// Without a usable selection the spin box keeps its last committed value.
	double f = featherSpin->value();
	if (!ids.empty() && validIndex(ids.back()))
		f = shapes.at(ids.back()).toObject().value(kFeather).toDouble(0.0);
	featherSpin->setValue(f);
	featherSlider->setValue(int(std::lround(featherSpin->value() * 1000.0)));
	// Rebuilds the visible text from the value, overwriting whatever was typed.
	if (spinEdit)
		spinEdit->setText(featherSpin->prefix() + featherSpin->textFromValue(featherSpin->value()) +
				  featherSpin->suffix());
	// Focus goes last: losing it commits the field, and by now the text equals the stored state.
	nameEdit->clearFocus();
	if (spinEdit)
		spinEdit->clearFocus();
	featherSpin->clearFocus();
	if (spinEdit)
		spinEdit->blockSignals(spinEditBlocked);
	// Restores the earlier flag instead of clearing it, so a call made during another update does
	// not reopen the handlers.
	updating = wasUpdating;
}

void MaskPanel::created(int shape, QRectF bounds, QJsonArray nodes)
{
	if (!preview || shapes.size() >= kMaskShapesShown)
		return;
	// The new shape is appended, so the current size is its index.
	const int n = int(shapes.size());
	Shape13 record;
	record.id = n;
	record.shape = shape;
	// Purpose is not written to the JSON; after the rebuild the record is read back with purpose
	// 4.
	record.purpose = 1;
	record.rect = bounds;
	record.path = nodes;
	applyEdit([&] {
		// The number in the name has at least two digits: the first shape is "蒙版 01". The feather
		// comes from the spin box.
		QJsonObject object{{kEnabled, true},
				   {kName, QStringLiteral("蒙版 %1").arg(n + 1, 2, 10, QLatin1Char('0'))},
				   {kFeather, featherSpin->value()}};
		writeMaskShape(object, record, true);
		shapes.append(object);
		// Drawing a shape also switches the mask on.
		document[kEnabled] = true;
		// Set inside the edit, so the rebuild that follows finds the new id and highlights its
		// row.
		preview->selection = {n};
	});
}

void MaskPanel::removeSelected()
{
	if (!preview || preview->selection.empty())
		return;
	preview->cancelDrawing();
	// Copied because the lambda clears the selection it came from.
	const std::vector<int> targets = preview->selection;
	applyEdit([&] {
		QJsonArray kept;
		for (int i = 0; i < int(shapes.size()); ++i)
			if (!contains(targets, i))
				kept.append(shapes.at(i));
		shapes = kept;
		// Removing index 1 of three turns the old 2 into 1, so the remaining ids would point at
		// other shapes.
		preview->selection.clear();
	});
}

void MaskPanel::setFeather(double feather)
{
	if (!preview || preview->selection.empty())
		return;
	const std::vector<int> targets = preview->selection;
	// Whether any target's feather changed.
	const auto set = [&](QJsonArray &array) {
		bool any = false;
		for (int t : targets) {
			if (t < 0 || t >= int(array.size()))
				continue;
			QJsonObject shape = array.at(t).toObject();
			// Equal values are skipped so that an unchanged feather does not count as a step.
			if (shape.value(kFeather) == QJsonValue(feather))
				continue;
			shape[kFeather] = feather;
			array[t] = shape;
			any = true;
		}
		return any;
	};
	if (sliderDragging) {
		// A drag works on a copy, because applyLiveStep must still find the old shapes for its
		// snapshot.
		QJsonArray next = shapes;
		if (set(next))
			applyLiveStep(next);
	} else {
		applyEdit([&] { set(shapes); });
	}
}

bool MaskPanel::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == featherSlider && sliderDragging) {
		if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
			cancelSliderDrag();
			// Escape is used up here, so a surrounding dialog does not close on it.
			event->accept();
			return true;
		}
		if (event->type() == QEvent::FocusOut) {
			// Losing focus keeps the value reached, unlike Escape. The edit is closed first, and
			// the event still goes on to the slider.
			finishSliderDrag();
			featherSlider->cancelDrag();
		}
	}
	return QWidget::eventFilter(watched, event);
}
