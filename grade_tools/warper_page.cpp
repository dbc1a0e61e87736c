// The web page: its controls, what each runs, the layout switch by width and
// the refresh of every control from params.
#include "grade_tools/warper_tool.h"

#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_view.h"
#include "workspace/ui_theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

QString text(const char *utf8)
{
	return QString::fromUtf8(utf8);
}

constexpr double kTwoPi = 6.283185307179586;
// Below this page width resizeEvent moves the side column under the canvas and lifts its width
// cap.
constexpr int kNarrowWidth = 650;
constexpr int kSideWidth = 220;

// The counts whose web the link box can keep square.
bool linkableCount(int n)
{
	return n == 6 || n == 8 || n == 12 || n == 16;
}

// The angle of (x, y) as a fraction of a turn, 0 <= t < 1.
double turnOf(double x, double y)
{
	double t = std::atan2(y, x) / kTwoPi;
	t -= std::floor(t);
	// A tiny negative t minus its floor of -1 can round to exactly 1.0, which would break the
	// half-open range.
	return t >= 1.0 ? 0.0 : t;
}

} // namespace

Warper::Warper(grade08_params *params_, const GradeToolCallbacks08 &callbacks_, QWidget *parent)
	: ToolBase(params_, callbacks_, parent)
{
	stylePage(QStringLiteral("gradeWarperQt08"));
	// sync reads and sets the controls without null checks, so they have to exist first.
	build();
	sync();
	UiTheme14::stylePopups(this);
}

Warper::~Warper()
{
	detachField();
	// The canvas outlives the page's fields while the children are deleted.
	canvas->dropCallbacks();
}

// Creates the widgets first and connects their signals at the end, so start values run no handler
// here; the number rows are the exception and get theirs on creation. Combos are connected through
// activated, which Qt emits for a user's choice and not for setCurrentIndex, so sync can set them
// freely. Check boxes use toggled, which setChecked does emit, so sync has to block them.
void Warper::build()
{
	auto *root = new QVBoxLayout(this);
	root->setContentsMargins(8, 8, 8, 8);
	root->setSpacing(8);

	// Header.
	auto *header = new QHBoxLayout();
	enableBox = new QCheckBox(text("蜘蛛网"), this);
	enableBox->setObjectName(QStringLiteral("warperEnabled08"));
	header->addWidget(enableBox);
	pageCombo = new QComboBox(this);
	pageCombo->setObjectName(QStringLiteral("warperPage08"));
	pageCombo->addItem(text("色相 / 饱和度"));
	pageCombo->addItem(text("色度 / 亮度"));
	header->addWidget(pageCombo, 1);
	pickButton = new ToolPickButton(this);
	pickButton->setObjectName(QStringLiteral("warperEyedropper08"));
	pickButton->setAccessibleName(text("蜘蛛网独立吸管"));
	pickButton->setToolTip(text("蜘蛛网独立吸管"));
	header->addWidget(pickButton);
	for (QPushButton *button : moduleButtons(
		     3, this, [this] { finishDrag(); }, [this] { localReset(); }))
		header->addWidget(button);
	root->addLayout(header);

	// Body: the left column and the side column.
	body = new QBoxLayout(QBoxLayout::LeftToRight);
	auto *left = new QWidget(this);
	auto *leftLayout = new QVBoxLayout(left);
	leftLayout->setContentsMargins(0, 0, 0, 0);
	body->addWidget(left, 1);
	side = new QWidget(this);
	side->setObjectName(QStringLiteral("warperSide08"));
	auto *sideLayout = new QVBoxLayout(side);
	sideLayout->setContentsMargins(0, 0, 0, 0);
	sideLayout->setAlignment(Qt::AlignTop);
	side->setMaximumWidth(kSideWidth);
	body->addWidget(side);
	root->addLayout(body, 1);

	// Left column: zoom row, canvas, counts, hint.
	auto *zoomRow = new QHBoxLayout();
	QPushButton *fitButton = makeToolButton(text("适应"), left);
	QPushButton *zoomOutButton = makeToolButton(text("−"), left);
	zoomLabel = new QLabel(text("100%"), left);
	zoomLabel->setObjectName(QStringLiteral("warperZoom08"));
	QPushButton *zoomInButton = makeToolButton(text("+"), left);
	zoomRow->addWidget(fitButton);
	zoomRow->addWidget(zoomOutButton);
	zoomRow->addWidget(zoomLabel);
	zoomRow->addWidget(zoomInButton);
	zoomRow->addStretch(1);
	leftLayout->addLayout(zoomRow);

	canvas = new Canvas(this);
	canvas->setObjectName(QStringLiteral("warperCanvas08"));
	canvas->setAccessibleName(text("蜘蛛网控制点画布"));
	canvas->setMinimumHeight(260);
	leftLayout->addWidget(canvas, 1);

	// The count row scrolls sideways rather than holding the page wide.
	auto *countRowWidget = new QWidget();
	countRowWidget->setObjectName(QStringLiteral("warperCountRow08"));
	auto *countRow = new QHBoxLayout(countRowWidget);
	countRow->setContentsMargins(0, 0, 0, 0);
	// Keeps the row at least as wide as its contents need, so the strip has something to scroll
	// instead of squeezed controls.
	countRow->setSizeConstraint(QLayout::SetMinimumSize);
	columnCountLabel = new QLabel(text("色相数量"), left);
	columnCountCombo = new QComboBox(left);
	columnCountCombo->setObjectName(QStringLiteral("warperColumns08"));
	columnCountCombo->setAccessibleName(text("色相或色度数量"));
	ringCountLabel = new QLabel(text("饱和度数量"), left);
	ringCountCombo = new QComboBox(left);
	ringCountCombo->setObjectName(QStringLiteral("warperRings08"));
	ringCountCombo->setAccessibleName(text("饱和度或亮度数量"));
	linkBox = new QCheckBox(text("联动"), left);
	linkBox->setObjectName(QStringLiteral("warperLink08"));
	spaceCombo = new QComboBox(left);
	spaceCombo->setObjectName(QStringLiteral("warperSpace08"));
	// The item index is stored as mesh_space and read back by sync, so reordering these names
	// would change what saved records mean.
	for (const char *space : {"HSV", "HSL", "HSY", "HSP"})
		spaceCombo->addItem(text(space));
	gridCombo = new QComboBox(left);
	gridCombo->setObjectName(QStringLiteral("warperGrid08"));
	gridCombo->addItem(text("网格 1"));
	gridCombo->addItem(text("网格 2"));
	chromaLumaBox = new QCheckBox(text("启用色度亮度"), left);
	chromaLumaBox->setObjectName(QStringLiteral("warperChromaLuma08"));
	// The controls were created under left; addWidget moves them to countRowWidget, which owns
	// this layout.
	for (QWidget *w :
	     std::initializer_list<QWidget *>{columnCountLabel, columnCountCombo, ringCountLabel, ringCountCombo,
					      linkBox, spaceCombo, gridCombo, chromaLumaBox})
		countRow->addWidget(w);
	countRow->addStretch(1);
	auto *countStrip = new CurveToolStrip(countRowWidget);
	countStrip->setObjectName(QStringLiteral("warperCountScroll08"));
	leftLayout->addWidget(countStrip);
	hintLabel = makeMutedLabel(QString());
	hintLabel->setParent(left);
	hintLabel->setObjectName(QStringLiteral("warperHint08"));
	leftLayout->addWidget(hintLabel);

	// Side column: tool mode, auto-lock, the node operations.
	modeCombo = new QComboBox(side);
	modeCombo->setObjectName(QStringLiteral("warperMode08"));
	// The index becomes toolMode, which down and drag compare with the warper08 modes, so the
	// items must keep the order of those values.
	for (const char *mode : {"选择 / 拖动", "涂选", "锁定 / 解锁", "拉近", "推远"})
		modeCombo->addItem(text(mode));
	sideLayout->addWidget(modeCombo);
	autoLockBox = new QCheckBox(text("自动锁定"), side);
	autoLockBox->setObjectName(QStringLiteral("warperAutoLock08"));
	sideLayout->addWidget(autoLockBox);
	autoLockCountCombo = new QComboBox(side);
	autoLockCountCombo->setObjectName(QStringLiteral("warperAutoLockCount08"));
	// Warper::autoLock adds 1 to the index, so the first item means distance 1 and the order must
	// stay ascending without gaps.
	for (const char *count : {"1 个点", "2 个点", "3 个点"})
		autoLockCountCombo->addItem(text(count));
	sideLayout->addWidget(autoLockCountCombo);
	autoLockDirectionCombo = new QComboBox(side);
	autoLockDirectionCombo->setObjectName(QStringLiteral("warperAutoLockScope08"));
	// Same order as AutoLockScope: around, column, row.
	for (const char *scope : {"四周", "列", "行"})
		autoLockDirectionCombo->addItem(text(scope));
	sideLayout->addWidget(autoLockDirectionCombo);

	auto *operations = new QWidget(side);
	auto *operationsLayout = new QVBoxLayout(operations);
	operationsLayout->setContentsMargins(0, 0, 0, 0);
	operationsLayout->setAlignment(Qt::AlignTop);
	auto *buttonGrid = new QGridLayout();
	// The button index is passed to modify as the operation, so the texts must follow
	// NodeOperation: button 3 locks, 7 resets and 8 unlocks.
	const char *const modifyTexts[9] = {"扩大", "缩小",        "反选",     "锁定", "整列",
					    "整行", "全选 / 清除", "重置所选", "解锁"};
	for (int i = 0; i < 9; ++i) {
		modifyButtons[i] = makeToolButton(text(modifyTexts[i]), operations);
		buttonGrid->addWidget(modifyButtons[i], i / 3, i % 3);
	}
	operationsLayout->addLayout(buttonGrid);
	selectionLabel = makeMutedLabel(QString());
	selectionLabel->setParent(operations);
	selectionLabel->setObjectName(QStringLiteral("warperSelection08"));
	operationsLayout->addWidget(selectionLabel);

	auto *rangeGrid = new QGridLayout();
	rangeGrid->addWidget(new QLabel(text("颜色范围"), operations), 0, 0, 1, 2);
	rangeLowSpin = new QDoubleSpinBox(operations);
	rangeHighSpin = new QDoubleSpinBox(operations);
	for (QDoubleSpinBox *spin : {rangeLowSpin, rangeHighSpin}) {
		spin->setRange(0.0, 1.0);
		spin->setDecimals(3);
		spin->setSingleStep(0.01);
		spin->setKeyboardTracking(false);
	}
	rangeLowSpin->setValue(0.0);
	rangeHighSpin->setValue(1.0);
	rangeGrid->addWidget(rangeLowSpin, 1, 0);
	rangeGrid->addWidget(rangeHighSpin, 1, 1);
	QPushButton *rangeButton = makeToolButton(text("选择范围"), operations);
	rangeGrid->addWidget(rangeButton, 2, 0, 1, 2);
	operationsLayout->addLayout(rangeGrid);

	auto *valueGrid = new QGridLayout();
	const char *const rowTexts[3] = {"色相 ° / 色度", "饱和度 / 亮度", "亮度倍率"};
	// These are the web's limits; sync lowers the first spin's maximum to 1 on the grid page. The
	// 4 matches the luma clamp in warper08::setComponent.
	const double rowMax[3] = {360.0, 1.0, 4.0};
	for (int i = 0; i < 3; ++i) {
		componentRows[i] = number(valueGrid, 2 * i, text(rowTexts[i]), 0.0, rowMax[i], 3,
					  [this, i](double v) { setComponent(i, v); });
		smoothButtons[i] = makeToolButton(text("平滑"), operations);
		componentResetButtons[i] = makeToolButton(text("重置"), operations);
		valueGrid->addWidget(smoothButtons[i], 2 * i + 1, 0, 1, 2);
		valueGrid->addWidget(componentResetButtons[i], 2 * i + 1, 2);
	}
	angleRow = number(valueGrid, 6, text("轴角度 °"), -180.0, 180.0, 2, [this](double v) {
		params->cl_angle = static_cast<float>(v);
		dropPreviewImage();
	});
	operationsLayout->addLayout(valueGrid);
	sideLayout->addWidget(operations);

	root->addWidget(makeMutedLabel(
		text("Ctrl 多选，拖空白框选；Shift点击锁定，右键恢复单点。滚轮只缩放视图；Esc取消当前拖动。")));

	// Controls.
	connect(enableBox, &QCheckBox::toggled, this,
		[this](bool on) { applyEdit([&] { params->mesh_enabled = on ? 1 : 0; }); });
	connect(pageCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		// The drag has to end while page still names the lattice it was editing. The selection is
		// then cleared because the same index means another node on the other page; sync alone
		// would drop just the indices that are out of range.
		finishDrag();
		page = i == 1 ? 1 : 0;
		selection.clear();
		sampleDots[0].clear();
		sampleDots[1].clear();
		dropPreviewImage();
		sync();
	});
	connect(modeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		// drag reads toolMode on every move to choose between pull and push, so a running drag is
		// closed before the mode changes.
		finishDrag();
		toolMode = std::clamp(i, 0, 4);
	});
	connect(gridCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		// As with the page, the drag belongs to the old layer and must be closed before grid
		// changes.
		finishDrag();
		grid = i == 1 ? 1 : 0;
		selection.clear();
		sync();
	});
	connect(columnCountCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int i) { resolution(columnCountCombo->itemData(i).toInt(), true); });
	connect(ringCountCombo, QOverload<int>::of(&QComboBox::activated), this,
		[this](int i) { resolution(ringCountCombo->itemData(i).toInt(), false); });
	connect(linkBox, &QCheckBox::toggled, this, [this](bool on) {
		applyEdit([&] {
			if (page == 1) {
				params->cl_link = on ? 1 : 0;
				// Linking makes the lattice square by giving the second count the value of the
				// first; unlinking leaves both alone. The selection goes only when the resize
				// succeeds, because its numbers then name other places: going from 12 x 8 to 12 x
				// 12, node 90 was in the last row and no longer is.
				if (on && params->cl_cols != params->cl_rows &&
				    grade08_cl_resize(params, params->cl_cols, params->cl_cols))
					selection.clear();
			} else {
				params->mesh_link = on ? 1 : 0;
				if (on && params->mesh_hue != params->mesh_sat &&
				    grade08_mesh_resize(params, params->mesh_hue, params->mesh_hue))
					selection.clear();
			}
		});
		dropPreviewImage();
	});
	connect(spaceCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		applyEdit([&] { params->mesh_space = i; });
		dropPreviewImage();
	});
	connect(chromaLumaBox, &QCheckBox::toggled, this,
		[this](bool on) { applyEdit([&] { params->cl_enabled = on ? 1 : 0; }); });
	connect(pickButton, &QPushButton::clicked, this, [this] {
		finishDrag();
		if (callbacks.pick)
			callbacks.pick(3);
	});
	connect(fitButton, &QPushButton::clicked, this, [this] { setZoom(1.0); });
	// Dividing by the factor that zooming in multiplies by means one step each way returns to the
	// same zoom, unless a limit cut it short.
	connect(zoomOutButton, &QPushButton::clicked, this, [this] { setZoom(zoom / 1.25); });
	connect(zoomInButton, &QPushButton::clicked, this, [this] { setZoom(zoom * 1.25); });
	for (int i = 0; i < 9; ++i)
		connect(modifyButtons[i], &QPushButton::clicked, this, [this, i] { modify(i); });
	connect(rangeButton, &QPushButton::clicked, this, [this] { selectRange(); });
	for (int i = 0; i < 3; ++i) {
		connect(smoothButtons[i], &QPushButton::clicked, this, [this, i] {
			// The grids have no third component. warper08::soften would ignore it too, but the
			// test here keeps the click from opening an edit that changes nothing.
			if (page == 0 || i < 2)
				soften(i, false);
		});
		connect(componentResetButtons[i], &QPushButton::clicked, this, [this, i] {
			if (page == 0 || i < 2)
				soften(i, true);
		});
	}

	// Canvas.
	canvas->onPaint = [this](QPainter &painter) {
		paintCanvas(painter);
	};
	canvas->onPress = [this](QMouseEvent *e) {
		down(e);
	};
	canvas->onMove = [this](QMouseEvent *e) {
		drag(e);
	};
	// Letting go keeps the drag's result, while losing the grab undoes it.
	canvas->onRelease = [this](QMouseEvent *) {
		finishDrag();
	};
	canvas->onUngrab = [this] {
		cancelDrag();
	};
	canvas->onWheel = [this](QWheelEvent *e) {
		setZoom(warper08::wheelZoom(zoom, e->angleDelta().y()));
		// An accepted wheel event does not travel on to a parent widget, which might scroll.
		e->accept();
	};
	canvas->onKey = [this](QKeyEvent *e) {
		key(e);
	};
}

// Resets just the half of the record that the current page shows, both grid layers' settings or
// the web, as one edit.
void Warper::localReset()
{
	applyEdit([&] {
		if (page == 1)
			grade08_cl_reset(params);
		else
			grade08_mesh_reset(params);
		selection.clear();
	});
	dropPreviewImage();
}

void Warper::finishDrag()
{
	if (dragMode == DragNone)
		return;
	// Cleared before releaseMouse, because letting go of the grab can bring an ungrab event, and
	// onUngrab calls cancelDrag. With DragNone set that call returns at once; otherwise it would
	// revert the edit about to be committed.
	dragMode = DragNone;
	if (QWidget::mouseGrabber() == canvas)
		canvas->releaseMouse();
	// Also reached after box and paint selections, which down starts without beginEdit, so endEdit
	// must cope with no open edit.
	endEdit();
	sync();
}

void Warper::cancelDrag()
{
	if (dragMode == DragNone)
		return;
	// The mode is kept for the test below, since dragMode is cleared before the grab is released,
	// for the same reason as in finishDrag.
	const int was = dragMode;
	dragMode = DragNone;
	if (QWidget::mouseGrabber() == canvas)
		canvas->releaseMouse();
	// Box and paint drags change nothing but the selection, so it is what gets restored. After a
	// node drag the selection made by the press stays and revertEdit undoes the record.
	if (was == DragBox || was == DragPaintSelect)
		selection = savedSelection;
	revertEdit();
	sync();
}

// The result stays between kMinZoom and kMaxZoom. std::clamp would let NaN through, as comparisons
// with it are false, hence the separate test.
void Warper::setZoom(double z)
{
	// Not a number keeps the zoom as it is.
	if (!std::isnan(z))
		zoom = std::clamp(z, warper08::kMinZoom, warper08::kMaxZoom);
	dropPreviewImage();
	sync();
}

void Warper::selectRange()
{
	selection.clear();
	const double a = rangeLowSpin->value();
	const double b = rangeHighSpin->value();
	// The two fields may be filled in either order. Because they are sorted, 0.9 and 0.1 select
	// 0.1 to 0.9 and not the hues across the end of the circle.
	const double lo = std::min(a, b);
	const double hi = std::max(a, b);
	const int count = nodeCount();
	for (int i = 0; i < count; ++i) {
		// Rest positions decide, so a node is found by its original colour wherever it has been
		// dragged.
		const QPointF rest = restPosition(i);
		// On the web the key is a fraction of a turn, so 0.25 stands for 90°; on the grids it is
		// the rest x. Both ends of the range are included.
		const double key = page == 1 ? rest.x() : turnOf(rest.x(), rest.y());
		if (key >= lo && key <= hi)
			selection.insert(i);
	}
	sync();
}

int Warper::primaryNode() const
{
	return warper08::primaryNode(lattice(), selection);
}

void Warper::cancel()
{
	// This returns early when no canvas drag runs, so the revertEdit below is needed for an edit
	// opened any other way.
	cancelDrag();
	stopSliderDrags();
	revertEdit();
}

// Takes the present params as the new starting point: unlike cancel, it reverts nothing and copies
// them into snapshot. It does nothing while notifying is set.
void Warper::reset()
{
	if (notifying)
		return;
	// Both flags are cleared before the mouse is released, so an ungrab event finds no drag and
	// cancelDrag cannot put old values over the record.
	dragMode = DragNone;
	editing = false;
	stopSliderDrags();
	*snapshot = *params;
	if (QWidget::mouseGrabber() == canvas)
		canvas->releaseMouse();
	selection.clear();
	savedSelection.clear();
	sampleDots[0].clear();
	sampleDots[1].clear();
	dropPreviewImage();
	sync();
}

void Warper::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	if (width() < kNarrowWidth) {
		body->setDirection(QBoxLayout::TopToBottom);
		// Stacked under the canvas, the column may use the full page width, so the 220 cap is
		// lifted.
		side->setMaximumWidth(QWIDGETSIZE_MAX);
	} else {
		body->setDirection(QBoxLayout::LeftToRight);
		side->setMaximumWidth(kSideWidth);
	}
}

void Warper::fillCountCombo(QComboBox *combo, int count, bool first)
{
	// clear and addItem change the current index, and listeners should not take that for a choice.
	const QSignalBlocker block(combo);
	const bool grids = page == 1;
	std::vector<int> allowed;
	if (grids)
		allowed = {4, 6, 8, 12, 16, 24};
	else if (first)
		allowed = {6, 8, 12, 16, 24};
	else
		allowed = {6, 8, 12, 16};
	// A count outside the list gets an item of its own, so a loaded record shows its real density.
	// Ten rings on the web make expected 5: the four choices plus this one.
	const bool legacy = std::find(allowed.begin(), allowed.end(), count) == allowed.end();
	const int expected = static_cast<int>(allowed.size()) + (legacy ? 1 : 0);
	const QVariant mode = combo->property("clMode");
	// The list is rebuilt only when it no longer fits, as sync runs often. The item count alone
	// can't tell: a web list of five plus an extra item has six entries, just like the grid list,
	// so clMode records which page it was built for. An unset property forces the first fill.
	const bool keep = mode.isValid() && mode.toBool() == grids && combo->count() == expected &&
			  combo->findData(count) >= 0;
	if (!keep) {
		combo->clear();
		for (const int n : allowed)
			combo->addItem(QString::number(n), n);
		if (legacy)
			combo->addItem(text("%1（旧预设兼容）").arg(count), count);
		combo->setProperty("clMode", grids);
	}
	// findData succeeds here, because count is either in the list or was added as the extra item.
	combo->setCurrentIndex(combo->findData(count));
}

void Warper::sync()
{
	// The old value is saved and put back at the end, so a sync nested in another does not clear
	// the flag too early. While it is set, resolution ignores calls.
	const bool wasSyncing = syncing;
	syncing = true;
	const bool grids = page == 1;

	columnCountLabel->setText(grids ? text("色度数量") : text("色相数量"));
	ringCountLabel->setText(grids ? text("亮度数量") : text("饱和度数量"));
	componentRows[0].label->setText(grids ? text("色度") : text("色相 °"));
	componentRows[1].label->setText(grids ? text("亮度") : text("饱和度"));

	const int count = nodeCount();
	// Indices that a smaller lattice no longer has are dropped before the selection is counted and
	// shown. erase returns the next iterator, so the loop steps forward only when it keeps an
	// entry.
	for (auto it = selection.begin(); it != selection.end();) {
		if (*it < 0 || *it >= count)
			it = selection.erase(it);
		else
			++it;
	}

	{
		const QSignalBlocker b1(enableBox);
		const QSignalBlocker b2(linkBox);
		const QSignalBlocker b3(chromaLumaBox);
		const QSignalBlocker b4(spaceCombo);
		const QSignalBlocker b5(gridCombo);
		enableBox->setChecked(params->mesh_enabled != 0);
		linkBox->setChecked(grids ? params->cl_link != 0 : params->mesh_link != 0);
		// On the web both counts must be ones that the two combos share, so 24 spokes turn the box
		// off; the grids can be linked at any count.
		linkBox->setEnabled(grids || (linkableCount(params->mesh_hue) && linkableCount(params->mesh_sat)));
		chromaLumaBox->setChecked(params->cl_enabled != 0);
		spaceCombo->setCurrentIndex(params->mesh_space);
		gridCombo->setCurrentIndex(grid);
	}
	spaceCombo->setVisible(!grids);
	gridCombo->setVisible(grids);
	chromaLumaBox->setVisible(grids);

	fillCountCombo(columnCountCombo, grids ? params->cl_cols : params->mesh_hue, true);
	fillCountCombo(ringCountCombo, grids ? params->cl_rows : params->mesh_sat, false);

	const bool legacyDensity = !grids && !linkableCount(params->mesh_sat);
	hintLabel->setText(legacyDensity ? text("旧预设密度按原数据保留；选择新数量时才重采样。") : QString());
	hintLabel->setVisible(legacyDensity);
	zoomLabel->setText(QString::number(std::lround(zoom * 100.0)) + QStringLiteral("%"));
	selectionLabel->setText(
		text("%1 × %2 · 已选 %3 个点").arg(columnCount()).arg(ringCount()).arg(selection.size()));

	// The rows show the lowest selected node, though an edit in them writes to the whole
	// selection.
	const int n = primaryNode();
	{
		// Lowering the maximum clamps the value and emits valueChanged. Going from hue 200 to the
		// grid page would give 1, which must not reach the nodes as an edit.
		const QSignalBlocker block(componentRows[0].spin);
		componentRows[0].spin->setMaximum(grids ? 1.0 : 360.0);
	}
	for (int r = 0; r < 3; ++r) {
		const bool shown = r < 2 || !grids;
		const Number &row = componentRows[r];
		for (QWidget *w : std::initializer_list<QWidget *>{row.slider, row.spin, row.label, smoothButtons[r],
								   componentResetButtons[r]})
			w->setVisible(shown);
		// With nothing selected the rows are disabled and keep the last numbers shown.
		row.slider->setEnabled(n >= 0 && shown);
		row.spin->setEnabled(n >= 0 && shown);
	}
	if (n >= 0) {
		const auto values = warper08::rowValues(lattice(), n);
		// The third row is filled on the grid page as well; rowValues gives 1 there and the row is
		// hidden.
		for (int r = 0; r < 3; ++r)
			componentRows[r].setValue(values[r]);
	}
	for (QWidget *w : std::initializer_list<QWidget *>{angleRow.slider, angleRow.spin, angleRow.label})
		w->setVisible(grids);
	angleRow.slider->setEnabled(grids);
	angleRow.spin->setEnabled(grids);
	angleRow.setValue(params->cl_angle);

	canvas->update();
	syncing = wasSyncing;
}
