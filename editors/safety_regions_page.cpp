// RegionEditor: the safety-regions page. Up to eight regions drawn on the
// canvas, each with a purpose, a scope, a feather, a name and a switch; every
// edit is one undoable change of the safety page through the edit path, and
// the page shows nothing but what the refresh reads from the settings.
#include "editors/region_editor.h"

#include "editors/safety_preview13.h"
#include "editors/safety_region_model.h"
#include "workspace/native_preview.h"
#include "workspace/ui_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using r417::DataRef;

namespace {

// The index is the tool number that setRegionTool takes, and also the offset from kIconPointer, so
// names, icons and tools must keep the same order.
const char *const kToolNames[5] = {"选择", "矩形", "圆形", "钢笔", "吸管"};

bool contains(const std::vector<int> &ids, int id)
{
	return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

uint32_t RegionEditor::frameWidth() const
{
	// Without a frame both sizes are 0. That matches no stored reference size, which is why the
	// summary is told separately whether a frame is known.
	return canvas->frame.isNull() ? 0u : uint32_t(canvas->frame.width());
}

uint32_t RegionEditor::frameHeight() const
{
	return canvas->frame.isNull() ? 0u : uint32_t(canvas->frame.height());
}

// Creates the widgets and connects them once; their values come later from the refresh functions.
// Toggle boxes, list and spin box also signal when the program changes them, so the refreshes
// block those signals. The combos use activated, which only a user's choice fires.
void RegionEditor::buildRegions()
{
	QVBoxLayout *page = addSection(QString(), QString());

	QLabel *intro = makeMutedLabel(QStringLiteral("选区内保留原画，区域外正常抠像。"));
	intro->setWordWrap(false);
	page->addWidget(intro);
	auto *usage = new QPushButton(QStringLiteral("使用说明 ▸"));
	usage->setCheckable(true);
	usage->setAutoDefault(false);
	usage->setFixedHeight(30);
	usage->setProperty("tool15", true);
	page->addWidget(usage);
	QLabel *usageText = makeMutedLabel(QStringLiteral(
		"选区内的绿色也保留。安全区位置固定，不自动跟随物体运动。最多 8 个区域；Ctrl 多选，勾选框控制区域启用，整行高亮表示当前选中。"));
	usageText->hide();
	page->addWidget(usageText);
	connect(usage, &QPushButton::toggled, this, [usage, usageText](bool checked) {
		usageText->setVisible(checked);
		usage->setText(checked ? QStringLiteral("使用说明 ▾") : QStringLiteral("使用说明 ▸"));
	});

	auto *tools = new QHBoxLayout();
	tools->setSpacing(4);
	for (int i = 0; i < 5; ++i) {
		auto *button = new QPushButton(UiTheme14::icon(UiTheme14::kIconPointer + i, 16),
					       QString::fromUtf8(kToolNames[i]));
		button->setIconSize(QSize(16, 16));
		button->setCheckable(true);
		button->setAutoDefault(false);
		button->setFixedHeight(34);
		button->setProperty("tool15", true);
		tools->addWidget(button, 1);
		toolButtons[size_t(i)] = button;
		// Uses clicked and not toggled, so checking a button from code, as below, does not start
		// the tool again.
		connect(button, &QPushButton::clicked, this, [this, i] { setRegionTool(i); });
	}
	toolButtons[0]->setChecked(true);
	page->addLayout(tools);

	regionsEnabledBox = new QCheckBox(QStringLiteral("启用安全区域"));
	page->addWidget(regionsEnabledBox);
	connect(regionsEnabledBox, &QCheckBox::toggled, this, [this](bool checked) { regionsEnabledToggled(checked); });
	regionSummary = makeMutedLabel(QString());
	page->addWidget(regionSummary);

	// A hidden combo whose index is the slot the page currently shows. It supplies the slot when
	// nothing is selected, and it is the slot commitRect writes to.
	currentSlot = new QComboBox(this);
	for (int i = 0; i < kRegionSlots; ++i)
		currentSlot->addItem(QString::number(i));
	currentSlot->hide();

	auto *list = new QListWidget();
	list->setObjectName(QStringLiteral("safetyList13"));
	list->setSelectionMode(QAbstractItemView::ExtendedSelection);
	list->setFixedHeight(130);
	list->setAccessibleName(QStringLiteral("安全区域列表，Ctrl 多选"));
	list->setToolTip(QStringLiteral("选中安全区后按 Delete 删除；Ctrl 可多选，删除后可撤销。"));
	page->addWidget(list);
	safetyList = list;
	// Key events arrive at the list and mouse events at its viewport, so the filter has to sit on
	// both.
	list->installEventFilter(this);
	list->viewport()->installEventFilter(this);
	connect(list, &QListWidget::itemSelectionChanged, this, [this] { regionSelectionChanged(); });
	// Clicking a row that is already selected changes no selection, so this connection is what
	// brings the select tool back in that case.
	connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *) {
		if (!regionListUpdating)
			resetToSelectTool();
	});
	connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { regionRowChanged(item); });

	auto *nameRow = new QHBoxLayout();
	nameRow->setSpacing(8);
	auto *nameLabel = new QLabel(QStringLiteral("区域名称"));
	nameLabel->setFixedWidth(88);
	regionName = new QLineEdit();
	regionName->setMaxLength(80);
	regionName->setPlaceholderText(QStringLiteral("选中区域后填写备注名称"));
	regionName->setAccessibleName(QStringLiteral("安全区域名称"));
	nameLabel->setBuddy(regionName);
	nameRow->addWidget(nameLabel);
	nameRow->addWidget(regionName, 1);
	page->addLayout(nameRow);
	// Fires on Return or loss of focus, giving one edit per finished name and not one per
	// keystroke.
	connect(regionName, &QLineEdit::editingFinished, this, [this] { regionNameFinished(); });

	purposeCombo = new QComboBox();
	for (const RegionPurpose &purpose : kRegionPurposes) {
		// The purpose travels as item data, so handlers and findData do not depend on the row
		// order.
		purposeCombo->addItem(QString::fromUtf8(purpose.text), purpose.value);
		if (purpose.value == 4)
			purposeCombo->setItemData(purposeCombo->count() - 1, QString::fromUtf8(kKeepOriginalTooltip),
						  Qt::ToolTipRole);
	}
	purposeCombo->setToolTip(QString::fromUtf8(kPurposeComboTooltip));
	addComboRow(page, QStringLiteral("区域用途"), purposeCombo);
	purposeHint = makeMutedLabel(QString());
	page->addWidget(purposeHint);
	connect(purposeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { purposeActivated(); });

	scopeCombo = new QComboBox();
	for (const RegionScope &scope : kRegionScopes)
		scopeCombo->addItem(QString::fromUtf8(scope.text), scope.value);
	addComboRow(page, QStringLiteral("保护范围"), scopeCombo);
	connect(scopeCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { scopeActivated(); });

	addSliderRow(page, QStringLiteral("羽化比例"), 0.0, 0.5, &featherSpin, &featherSlider,
		     [this](double value) { featherChanged(value); });

	invertBox = new QCheckBox(QStringLiteral("反选保护范围"));
	page->addWidget(invertBox);
	connect(invertBox, &QCheckBox::toggled, this, [this](bool checked) {
		change([checked](obs_data_t *settings) { obs_data_set_bool(settings, "region08_invert", checked); },
		       kSafetyPage);
	});

	deleteRegionsButton = addActionButton(
		page, QStringLiteral("删除选中区域"), [this] { deleteShapes13(); }, false);
	deleteRegionsButton->setProperty("danger", true);
	addActionButton(
		page, QStringLiteral("完成／取消绘制"), [this] { finishDrawing(); }, false);
	page->addStretch(1);
}

// ---- Handlers ----------------------------------------------------------------------

void RegionEditor::regionsEnabledToggled(bool checked)
{
	// Carries the answer out of the edit: the lambda's copies share one bool, which the test after
	// the call reads. That test relies on the edit having run by the time change returns.
	auto found = std::make_shared<bool>(false);
	change(
		[checked, found](obs_data_t *settings) {
			*found = checked && anyRegionAboveZero(settings);
			// The box cannot be switched on without a region. The search and the write use the
			// same settings object inside one edit, so they cannot disagree.
			obs_data_set_bool(settings, "region08_enabled", checked && *found);
		},
		kSafetyPage);
	if (checked && !*found)
		setStatus(QStringLiteral("请先绘制安全区域，再启用保护。"));
}

void RegionEditor::regionSelectionChanged()
{
	// refreshRegionList selects rows itself; without this test, its own updates would come back
	// here as user selections.
	if (regionListUpdating || !safetyList)
		return;
	std::vector<int> ids;
	// Takes the slot from the item data, because row numbers differ from slots as soon as a lower
	// slot is free.
	for (QListWidgetItem *item : safetyList->selectedItems())
		ids.push_back(item->data(Qt::UserRole).toInt());
	canvas->selection = ids;
	if (!ids.empty()) {
		{
			const QSignalBlocker block(currentSlot);
			currentSlot->setCurrentIndex(ids.back());
		}
		resetToSelectTool();
	}
	// Needed even after resetToSelectTool, which returns without a refresh when the page is not
	// embedded or a capture runs, and which is not called for an empty selection.
	refresh(false, false);
}

void RegionEditor::regionRowChanged(QListWidgetItem *item)
{
	if (regionListUpdating || !item)
		return;
	const int slot = item->data(Qt::UserRole).toInt();
	const bool checked = item->checkState() == Qt::Checked;
	// A tick on a selected row applies to the whole selection, on another row to that row alone.
	// With slots 1 and 3 selected, ticking 3 sets both, while ticking 5 sets only 5.
	const std::vector<int> targets = contains(canvas->selection, slot) ? canvas->selection : std::vector<int>{slot};
	change(
		[targets, checked](obs_data_t *settings) {
			for (int target : targets)
				if (target >= 0 && target < kRegionSlots)
					obs_data_set_bool(
						settings,
						region08_key(kRegionMask, unsigned(target), "enabled").constData(),
						checked);
		},
		kSafetyPage);
}

void RegionEditor::regionNameFinished()
{
	// A name belongs to one region, so nothing is written for none or several.
	if (regionListUpdating || canvas->selection.size() != 1)
		return;
	const int slot = canvas->selection.front();
	if (slot < 0 || slot >= kRegionSlots)
		return;
	// A name of blanks only is stored empty, and the list then shows the default name of the slot.
	const QByteArray name = regionName->text().trimmed().toUtf8();
	change(
		[slot, name](obs_data_t *settings) {
			obs_data_set_string(settings, region08_key(kRegionMask, unsigned(slot), "name").constData(),
					    name.constData());
		},
		kSafetyPage);
}

void RegionEditor::purposeActivated()
{
	// Copied because the edit works on its own list, independent of later changes to the canvas
	// selection. With nothing selected no slot is written, but the combo's choice still counts:
	// commitRect gives it to the next rectangle.
	const std::vector<int> targets = canvas->selection;
	const int purpose = purposeCombo->currentData().toInt();
	change(
		[targets, purpose](obs_data_t *settings) {
			for (int target : targets)
				if (target >= 0 && target < kRegionSlots)
					region08_set(settings, kRegionMask, unsigned(target), "type", double(purpose));
			if (purpose == 4)
				obs_data_set_bool(settings, "region13_keep_original", true);
		},
		kSafetyPage);
	// The hint follows the combos and not the settings, so it is updated here whether or not a
	// slot was written.
	updatePurposeHint();
}

void RegionEditor::scopeActivated()
{
	if (canvas->selection.empty())
		return;
	const std::vector<int> targets = canvas->selection;
	const int scope = scopeCombo->currentData().toInt();
	change(
		[targets, scope](obs_data_t *settings) {
			for (int target : targets)
				if (target >= 0 && target < kRegionSlots)
					region08_set(settings, kRegionMask, unsigned(target), "scope", double(scope));
		},
		kSafetyPage);
	updatePurposeHint();
}

void RegionEditor::featherChanged(double value)
{
	// Without a selection the value goes to the current slot. That slot may be free and stays so,
	// since only the type marks a slot as used.
	std::vector<int> targets = canvas->selection;
	if (targets.empty())
		targets.push_back(currentSlot->currentIndex());
	change(
		[targets, value](obs_data_t *settings) {
			for (int target : targets)
				if (target >= 0 && target < kRegionSlots)
					region08_set(settings, kRegionMask, unsigned(target), "feather", value);
		},
		kSafetyPage);
}

void RegionEditor::finishDrawing()
{
	if (embedded)
		cancelEmbedded();
	else
		endPick();
	selectTool(0);
}

void RegionEditor::setRegionTool(int tool)
{
	// Tool numbers beyond 4 have no button, and a running capture must not lose its tool.
	if (capturing() || tool < 0 || tool > 4)
		return;
	endPick();
	// The drawing tools of an embedded editor work on the host preview. If attaching fails, the
	// method leaves before the tool is switched. The pick tool skips this step.
	if (embedded && tool <= 3) {
		if (!attachHostPreview(true))
			return;
		// Set before the refresh below, because refreshRegionList makes an embedded canvas
		// editable only while this flag is on.
		hostToolAttached = true;
	}
	selectTool(tool);
	if (tool == 4) {
		pickMode = 0;
		beginPick();
		return;
	}
	// True for rectangle, circle and pen; commitRect ignores rectangles while it is false.
	regionDrawing = tool > 0;
	refresh(false, false);
	// Four texts are enough, as tool 4 has already returned above.
	static const char *const hints[4] = {
		"点击选区，Ctrl 多选；拖动移动或调整控制点。",
		"在 OBS 主预览拖动绘制；支持多个区域。",
		"在 OBS 主预览拖动绘制；支持多个区域。",
		"逐点绘制，拖动创建曲线手柄；右键结束或点击起点闭合。Esc 取消。",
	};
	setStatus(QString::fromUtf8(hints[tool]));
}

// ---- Shapes from the canvas --------------------------------------------------------

void RegionEditor::createShape13(int shape, QRectF rect, QJsonArray path)
{
	if (capturing() || canvas->frame.isNull() || !filterSource())
		return;
	const uint32_t width = frameWidth(), height = frameHeight();
	RegionSlotChoice choice;
	{
		// The snapshot is held only for choosing the slot and is released before the edit begins.
		DataRef settings = editPath->readSnapshot();
		if (!settings)
			return;
		choice = chooseNewRegionSlot(settings.get(), width, height);
	}
	if (choice.slot < 0) {
		setStatus(choice.message);
		return;
	}
	Shape13 record;
	record.id = choice.slot;
	record.shape = shape;
	record.rect = rect;
	record.path = path;
	// Set before the edit so that a refresh following it finds the new slot selected.
	// refreshRegionList keeps a selected slot only if it is in use, so a refresh before the write
	// would drop it.
	canvas->selection = {choice.slot};
	{
		const QSignalBlocker block(currentSlot);
		currentSlot->setCurrentIndex(choice.slot);
	}
	// Read before the edit, because a refresh sets the spin box to the feather stored in the
	// current slot.
	const double feather = featherSpin->value();
	change([record, feather, width,
		height](obs_data_t *settings) { writeNewRegion(settings, record, feather, width, height); },
	       kSafetyPage);
	setStatus(QStringLiteral("区域已保存。可修改名称，使用选择工具调整形状。"));
}

void RegionEditor::commitRect(QRectF rect)
{
	if (capturing() || canvas->frame.isNull() || !regionDrawing)
		return;
	// Writes to the current slot, not to a free one. A region already there gets the new geometry,
	// purpose, scope and feather but keeps its name and switch.
	const int slot = currentSlot->currentIndex();
	const double feather = featherSpin->value();
	const int purpose = purposeCombo->currentData().toInt();
	const int scope = scopeCombo->currentData().toInt();
	const uint32_t width = frameWidth(), height = frameHeight();
	change(
		[=](obs_data_t *settings) {
			writeCommittedRect(settings, slot, rect, feather, purpose, scope, width, height);
		},
		kSafetyPage);
	endPick();
	setStatus(QStringLiteral("区域已保存并启用，按固定源坐标生效。"));
}

void RegionEditor::deleteShapes13()
{
	// The copy must come before the selection is cleared, since the edit deletes from this list.
	const std::vector<int> targets = canvas->selection;
	if (targets.empty())
		return;
	canvas->cancelDrawing();
	canvas->selection.clear();
	change([targets](obs_data_t *settings) { deleteRegions(settings, targets); }, kSafetyPage);
	setStatus(QStringLiteral("已删除选中区域，可撤销。"));
}

void RegionEditor::selectRegionAt(QPointF point)
{
	if (capturing() || !safetyPageShown() || !filterSource())
		return;
	int hit = -1;
	{
		DataRef settings = editPath->readSnapshot();
		if (!settings)
			return;
		hit = regionAt(settings.get(), point);
	}
	if (hit < 0)
		return;
	{
		const QSignalBlocker block(currentSlot);
		currentSlot->setCurrentIndex(hit);
	}
	setStatus(QStringLiteral("当前区域：%1 / 8；可调整用途和羽化。").arg(hit + 1));
}

void RegionEditor::resetToSelectTool()
{
	if (!embedded || !safetyPageShown() || capturing())
		return;
	// With the host preview attached and the select tool active there is nothing to switch, so
	// dropping an unfinished shape and refreshing is enough. The pointer is tested before
	// isAttached is called on it.
	if (hostToolAttached && nativePreview && nativePreview->isAttached() && !picking && canvas->tool == 0) {
		canvas->cancelDrawing();
		refresh(false, false);
		return;
	}
	endPick();
	selectTool(0);
	if (!attachHostPreview(true))
		return;
	hostToolAttached = true;
	refresh(false, false);
	setStatus(QStringLiteral("点击选区，Ctrl 多选；拖动移动或调整控制点。"));
}

// ---- Showing the settings ------------------------------------------------------------

void RegionEditor::updatePurposeHint()
{
	purposeHint->setText(purposeHintText(purposeCombo->currentData().toInt(), scopeCombo->currentText()));
}

void RegionEditor::refreshSafetyPage(obs_data_t *settings, bool force)
{
	{
		// Blocked because setChecked would otherwise run regionsEnabledToggled and turn a mere
		// display of the settings into an edit.
		const QSignalBlocker block(regionsEnabledBox);
		regionsEnabledBox->setChecked(obs_data_get_bool(settings, "region08_enabled"));
	}
	// A combo without a current item reports -1, which becomes slot 0 here.
	const unsigned slot = unsigned(std::clamp(currentSlot->currentIndex(), 0, kRegionSlots - 1));
	const double feather = region08_get(settings, kRegionMask, slot, "feather");
	{
		const QSignalBlocker blockSpin(featherSpin);
		const QSignalBlocker blockSlider(featherSlider);
		featherSpin->setValue(feather);
		// The slider counts thousandths: a feather of 0.125 stands at 125. A stored value that is
		// not finite has no defined rounding, so it shows as 0.
		featherSlider->setValue(std::isfinite(feather) ? int(std::lround(feather * 1000)) : 0);
	}
	const int purpose = regionWhole(region08_get(settings, kRegionMask, slot, "type"));
	// A free slot leaves both combos alone, so the purpose and scope picked for the next rectangle
	// survive a refresh. With force they go to 4 and 3, the values writeNewRegion stores.
	if (purpose != 0 || force) {
		const QSignalBlocker blockPurpose(purposeCombo);
		const QSignalBlocker blockScope(scopeCombo);
		// findData returns -1 for a purpose that is not in the table, which leaves the combo
		// without a selected item.
		purposeCombo->setCurrentIndex(purposeCombo->findData(purpose != 0 ? purpose : 4));
		scopeCombo->setCurrentIndex(scopeCombo->findData(purpose != 0 ? effectiveScope(settings, slot) : 3));
	}
	updatePurposeHint();
	// Comes after the enable box has been set, because the text depends on its state.
	regionSummary->setText(regionSummaryText(settings, regionsEnabledBox->isChecked(), !canvas->frame.isNull(),
						 frameWidth(), frameHeight()));
	deleteRegionsButton->setEnabled(!capturing() && !canvas->selection.empty());
}

void RegionEditor::refreshRegionList(obs_data_t *settings, bool editable)
{
	// Replacing the canvas records in the middle of a drag would pull the dragged shape away.
	// Leaving here, before the flag is set, also means the flag cannot stay on.
	if (canvas->dragging || !safetyList)
		return;
	QListWidget *list = safetyList.data();
	canvas->shapes.clear();
	// The blocker silences the list alone, while the flag also covers handlers of other widgets:
	// disabling the focused name field below can fire editingFinished, which regionNameFinished
	// then ignores.
	regionListUpdating = true;
	const QSignalBlocker block(list);

	// Drops selected slots that are no longer in use, for example after a deletion, so later edits
	// cannot reach them through the selection.
	std::vector<int> kept;
	for (int id : canvas->selection)
		if (id >= 0 && id < kRegionSlots && regionSlotInUse(settings, unsigned(id)))
			kept.push_back(id);
	canvas->selection = kept;
	// Enabled regions still count as inactive when the frame has another aspect or there is no
	// frame.
	canvas->active = obs_data_get_bool(settings, "region08_enabled") &&
			 regionFrameMatches(settings, frameWidth(), frameHeight());
	canvas->shapes = regionShapes(settings, &regionPaths);

	const std::vector<Shape13> &records = canvas->shapes;
	// Rows are recreated only when their number, slots or texts differ. A rename rebuilds the
	// list; a changed tick or selection is written into the existing rows.
	bool rebuild = list->count() != int(records.size());
	for (int i = 0; !rebuild && i < list->count(); ++i) {
		const QListWidgetItem *row = list->item(i);
		rebuild = row->data(Qt::UserRole).toInt() != records[size_t(i)].id ||
			  row->text() != regionRowText(records[size_t(i)]);
	}
	// Read before clear(), which resets the scroll position.
	const int scroll = list->verticalScrollBar()->value();
	if (rebuild)
		list->clear();
	for (size_t i = 0; i < records.size(); ++i) {
		const Shape13 &record = records[i];
		QListWidgetItem *row = rebuild ? new QListWidgetItem(regionRowText(record), list) : list->item(int(i));
		row->setData(Qt::UserRole, record.id);
		row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
		row->setCheckState(record.enabled ? Qt::Checked : Qt::Unchecked);
		row->setSelected(contains(kept, record.id));
	}
	if (rebuild) {
		// The old position comes first; scrollToItem then moves the list only if the last kept
		// region is out of view.
		list->verticalScrollBar()->setValue(scroll);
		if (!kept.empty())
			for (int i = 0; i < list->count(); ++i)
				if (list->item(i)->data(Qt::UserRole).toInt() == kept.back())
					list->scrollToItem(list->item(i), QAbstractItemView::EnsureVisible);
	}

	// While the user is typing, the field is left alone so that a refresh does not overwrite the
	// unfinished name. Otherwise it shows the stored name, not the default one, and is empty
	// unless exactly one region is selected.
	if (!regionName->hasFocus()) {
		const QSignalBlocker blockName(regionName);
		regionName->setText(
			kept.size() == 1
				? QString::fromUtf8(obs_data_get_string(
					  settings,
					  region08_key(kRegionMask, unsigned(kept.front()), "name").constData()))
				: QString());
	}
	regionName->setEnabled(kept.size() == 1);
	scopeCombo->setEnabled(!kept.empty());
	{
		const QSignalBlocker blockInvert(invertBox);
		invertBox->setChecked(obs_data_get_bool(settings, "region08_invert"));
	}
	// Taken from the box, so it must follow the update just above.
	canvas->inverted = invertBox->isChecked();
	canvas->editable = editable && !capturing() && !picking && (!embedded || hostToolAttached);
	// Cleared last, after every widget change that could call back into a handler.
	regionListUpdating = false;
}
