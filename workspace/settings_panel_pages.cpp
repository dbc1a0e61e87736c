// The sections of the matting settings panel: the details page, the Advanced
// section, and the workspace form's header, five pages and footer.
#include "workspace/settings_panel.h"

#include "depth/depth_services.h"
#include "workspace/matting_file.h"
#include "workspace/scroll_sections.h"
#include "workspace/ui_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace {

// A tab widget as tall as the tab it shows: QTabWidget takes the tallest of
// its tabs (by size hint and by height for width), which stretched the short
// background page to the depth panel's height.
class ShownTabWidget final : public QTabWidget {
public:
	explicit ShownTabWidget(QWidget *parent) : QTabWidget(parent)
	{
		// The size policies depend on which tab is current, so they are set again on each change.
		connect(this, &QTabWidget::currentChanged, this, [this] { fitShownTab(); });
	}

	// Swaps the tallest page's share of the base hint for the shown page's and keeps the rest,
	// which is the tab bar and frame. With a base hint of 640 and pages of 600 and 200, showing
	// the second gives 640 - 600 + 200 = 240. Without a current page the base hint stands.
	QSize sizeHint() const override
	{
		QSize hint = QTabWidget::sizeHint();
		const QWidget *shown = currentWidget();
		if (!shown)
			return hint;
		int tallest = 0;
		for (int i = 0; i < count(); ++i)
			tallest = std::max(tallest, widget(i)->sizeHint().height());
		hint.setHeight(hint.height() - tallest + shown->sizeHint().height());
		return hint;
	}

	// The same exchange as in sizeHint(), for a given width. A negative base result means that the
	// height does not depend on the width, and is passed on unchanged.
	int heightForWidth(int width) const override
	{
		const int whole = QTabWidget::heightForWidth(width);
		const QWidget *shown = currentWidget();
		if (!shown || whole < 0)
			return whole;
		// The pages are narrower than the tab widget by the frame, so they must be measured at the
		// inner width; word-wrapped notes could otherwise come out too short.
		QStyleOptionTabWidgetFrame option;
		initStyleOption(&option);
		option.state = QStyle::State_None;
		const int pageWidth =
			width - style()->sizeFromContents(QStyle::CT_TabWidget, &option, QSize(), this).width();
		// The stack is as tall as its tallest page at that width, at least its minimum (the shown page's).
		const int shownMinimum = shown->minimumSizeHint().height();
		// A page without height for width answers -1, which std::max ignores. For a base of 530, a
		// tallest page of 500, and a shown page of 180 with a minimum of 150, the result is 530 -
		// 500 + 180 = 210.
		int tallest = shownMinimum;
		for (int i = 0; i < count(); ++i)
			tallest = std::max(tallest, widget(i)->heightForWidth(pageWidth));
		// heightForWidth() would give -1 for a page that has none, so its size hint is used
		// instead.
		const int shownHeight = shown->hasHeightForWidth() ? shown->heightForWidth(pageWidth)
								   : shown->sizeHint().height();
		return whole - tallest + std::max(shownHeight, shownMinimum);
	}

protected:
	// A tab added behind the current one emits no currentChanged, so its page gets its policy
	// here.
	void tabInserted(int) override { fitShownTab(); }

private:
	// Hidden tabs leave the minimum height to the tab shown.
	void fitShownTab()
	{
		for (int i = 0; i < count(); ++i) {
			QSizePolicy policy = widget(i)->sizePolicy();
			policy.setVerticalPolicy(i == currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
			widget(i)->setSizePolicy(policy);
		}
		// Makes the parent layout ask for the new measures.
		updateGeometry();
	}
};

QLabel *mutedNote(const QString &text, QWidget *parent = nullptr)
{
	auto *label = new QLabel(text, parent);
	label->setWordWrap(true);
	label->setProperty("muted", true);
	return label;
}

struct DetailRow {
	// The lambdas made by numeric() keep this bare pointer as long as the row exists, so a key
	// must be a string literal or live equally long.
	const char *key;
	const char *label;
	double step;
	const char *tooltip;
};

// In file order (kMattingDetailRanges holds the ranges).
const DetailRow kDetailRows[6] = {
	{"similarity", "颜色相似度", 0.001, "提高可移除更多接近背景色的像素。"},
	{"softness", "过渡柔和度", 0.001, "控制前景与透明区域之间的过渡。"},
	{"low", "透明下限", 0.001, "调整透明区域的判定下限。"},
	{"high", "保留下限", 0.001, "调整完全保留前景的判定阈值。"},
	{"edge_adjust", "边缘收放", 0.01, "负值收缩边缘，正值扩张边缘。"},
	{"despill", "背景溢色抑制", 0.01, "减轻人物边缘受到的背景色污染。"},
};

} // namespace

// Returns the layout that the caller fills. In the workspace form the section becomes a page under
// the hidden host, and the order of the calls is the order of content.pages. In the dialog it
// joins the one scrolling page, and the navigator learns of it. pageLayout and navigator must
// therefore exist before the first call in the dialog form.
QVBoxLayout *SettingsPanel::addSection(const QString &title, const QString &description)
{
	auto *section = new QWidget;
	section->setObjectName(QStringLiteral("section08"));
	auto *layout = new QVBoxLayout(section);
	layout->setContentsMargins(0, 12, 0, 10);
	layout->setSpacing(12);
	auto *heading = new QLabel(title, section);
	heading->setProperty("heading", true);
	layout->addWidget(heading);
	if (!description.isEmpty())
		layout->addWidget(mutedNote(description, section));
	layout->addSpacing(6);
	if (embedded) {
		section->setObjectName(QStringLiteral("page08"));
		section->setParent(host);
		layout->setContentsMargins(18, 12, 18, 10);
		content.pages.push_back(section);
		// The list holds a QPointer, so an entry turns null if the page is deleted elsewhere
		// first.
		lentWidgets.emplace_back(section);
	} else {
		pageLayout->addWidget(section);
		navigator->addSection(section);
	}
	return layout;
}

QVBoxLayout *SettingsPanel::addGroup(QVBoxLayout *pageLayout_)
{
	auto *group = new QWidget;
	group->setProperty("group", true);
	auto *layout = new QVBoxLayout(group);
	layout->setContentsMargins(0, 4, 0, 4);
	layout->setSpacing(2);
	pageLayout_->addWidget(group, 0);
	return layout;
}

void SettingsPanel::buildDetails()
{
	QVBoxLayout *section =
		addSection(QStringLiteral("抠像细节"),
			   embedded ? QStringLiteral("先调整背景分离，再细调边缘。效果显示在 OBS 主预览。")
				    : QStringLiteral("先调整背景分离，再细调边缘。右侧实时显示当前视图。"));
	QVBoxLayout *group = addGroup(section);
	// Row and range are paired by index alone, so an entry moved or added in one table must move
	// in the other too, or a slider gets the limits of a different key.
	for (size_t i = 0; i < 6; ++i) {
		const DetailRow &row = kDetailRows[i];
		const MattingDetailRange &range = kMattingDetailRanges[i];
		numeric(group, row.key, QString::fromUtf8(row.label), range.min, range.max, row.step,
			QString::fromUtf8(row.tooltip));
	}
	toggle(group, "desaturate", QStringLiteral("边缘去饱和"), QStringLiteral("降低边缘残留颜色的饱和度。"));

	auto *buttons = new QHBoxLayout;
	buttons->setContentsMargins(0, 8, 0, 0);
	buttons->setSpacing(8);
	auto *exportButton = new QPushButton(UiTheme14::icon(UiTheme14::kIconExport, 16), QStringLiteral("导出参数"));
	// Inside a QDialog a push button is an auto-default button, and Enter pressed in a number box
	// could trigger it.
	exportButton->setAutoDefault(false);
	auto *importButton = new QPushButton(UiTheme14::icon(UiTheme14::kIconImport, 16), QStringLiteral("导入参数"));
	importButton->setAutoDefault(false);
	buttons->addWidget(exportButton);
	buttons->addWidget(importButton);
	buttons->addStretch(1);
	group->addLayout(buttons);
	connect(exportButton, &QPushButton::clicked, this, [this] { openFileDialog(true); });
	connect(importButton, &QPushButton::clicked, this, [this] { openFileDialog(false); });
	section->addStretch(1);
}

void SettingsPanel::buildAdvanced()
{
	QVBoxLayout *section =
		addSection(QStringLiteral("高级"), QStringLiteral("管理空背景文件、检查透明效果及实验选项。"));
	QVBoxLayout *group = addGroup(section);
	// combo() stores the index of the chosen item, so the order of this list is part of the saved
	// setting: 0 is the normal view, 1 the mask and 2 the original picture.
	combo(group, "preview", QStringLiteral("OBS 输出视图"),
	      {QStringLiteral("正常抠像"), QStringLiteral("透明蒙版"), QStringLiteral("原始画面")},
	      embedded ? QStringLiteral("此项改变 OBS 实际输出；模块顶部查看模式仅影响主预览。")
		       : QStringLiteral("此项改变 OBS 实际输出；工具右侧视图仅用于观察。"));
	toggle(group, "core_stability", QStringLiteral("核心稳定实验"),
	       QStringLiteral("实验选项：尝试稳定前景核心区域。默认关闭。"));
	section->addWidget(
		mutedNote(QStringLiteral("空背景图片应与源视频尺寸一致。透明蒙版中，白色表示保留，黑色表示透明。")));
	// The stretch takes the spare height and keeps the reset button at the bottom, apart from the
	// options.
	section->addStretch(1);
	auto *reset = new QPushButton(QStringLiteral("恢复抠像默认值…"));
	reset->setAutoDefault(false);
	section->addWidget(reset, 0, Qt::AlignLeft);
	connect(reset, &QPushButton::clicked, this, [this] { confirmResetDefaults(); });
}

// Fills content in the order the workspace shows it: header, five pages, footer, then the
// callbacks. The region editor supplies several of the widgets, and each one is tested before use,
// so a part it leaves out gives an emptier page rather than a null child.
void SettingsPanel::buildWorkspace(obs_source_t *filterSource, obs_source_t *cameraSource)
{
	// Header: title, the matting switch, then the region editor's header bar.
	auto *header = new QWidget(host);
	content.header = header;
	lentWidgets.emplace_back(header);
	auto *headerLayout = new QVBoxLayout(header);
	headerLayout->setContentsMargins(12, 8, 12, 8);
	auto *firstLine = new QHBoxLayout;
	auto *title = new QLabel(QStringLiteral("抠像设置"), header);
	title->setProperty("section", true);
	firstLine->addWidget(title);
	firstLine->addStretch(1);
	firstLine->addWidget(new QLabel(QStringLiteral("开启抠像"), header));
	auto *mattingSwitch = new UiTheme14::Switch14(header);
	mattingSwitch->setObjectName(QStringLiteral("matting13_enabled"));
	mattingSwitch->setAccessibleName(QStringLiteral("抠像开关"));
	firstLine->addWidget(mattingSwitch);
	headerLayout->addLayout(firstLine);
	// The switch follows the filter like the rows do: syncRows() runs this together with the
	// syncers of the numeric, toggle and combo rows.
	rowSyncers.push_back([this, mattingSwitch](obs_data_t *s) { syncMattingSwitch(mattingSwitch, s, false); });
	connect(mattingSwitch, &QCheckBox::toggled, this,
		[this, mattingSwitch](bool on) { mattingSwitchToggled(mattingSwitch, on, false); });

	regionEditor = createEmbeddedRegionEditor(filterSource, cameraSource, this);
	if (!regionEditor.editor)
		return; // the layout refuses a record without pages and shows its label
	embeddedEditor = regionEditor.editor;
	if (regionEditor.headerBar)
		headerLayout->addWidget(regionEditor.headerBar);

	QVBoxLayout *capture =
		addSection(QStringLiteral("背景采集"), QStringLiteral("取色使用 OBS 主预览；空背景采集使用完整源帧。"));
	if (regionEditor.capturePage)
		capture->addWidget(regionEditor.capturePage);
	capture->addStretch(1);

	buildDetails();

	QVBoxLayout *safety = addSection(QStringLiteral("安全区域"), QString());
	if (regionEditor.safetyPage)
		safety->addWidget(regionEditor.safetyPage);
	safety->addStretch(1);

	QVBoxLayout *background =
		addSection(QStringLiteral("添加背景"), QStringLiteral("背景素材与当前摄像头的 OBS 分组同步。"));
	background->setContentsMargins(16, 12, 16, 10);
	background->parentWidget()->setProperty("backgroundDepthPage08", true);
	auto *tabs = new ShownTabWidget(background->parentWidget());
	tabs->setObjectName(QStringLiteral("backgroundDepthTabs08"));
	tabs->setStyleSheet(QStringLiteral(
		"QTabWidget#backgroundDepthTabs08 {background:#252525;} "
		"QTabWidget#backgroundDepthTabs08::pane {border:0;margin:0;padding:0;background:#252525;}"));
	// Created without a parent; addTab() below takes it over. When there is no depth panel its tab
	// is left out. The member is a QPointer, so cancelInteraction() passes null once the panel is
	// gone.
	depthPanel = createDepthPanel(cameraSource, filterSource, nullptr);
	// The first tab added becomes the current one, so the material page shows first when it
	// exists.
	if (regionEditor.backgroundPage)
		tabs->addTab(regionEditor.backgroundPage, QStringLiteral("背景素材"));
	if (depthPanel)
		tabs->addTab(depthPanel, QStringLiteral("景深镜头"));
	background->addWidget(tabs);
	background->addStretch(1);

	buildAdvanced();

	auto *footer = new QWidget(host);
	content.footer = footer;
	lentWidgets.emplace_back(footer);
	auto *footerLayout = new QVBoxLayout(footer);
	footerLayout->setContentsMargins(12, 6, 12, 8);
	if (regionEditor.statusBar)
		footerLayout->addWidget(regionEditor.statusBar);
	footerLayout->addWidget(mutedNote(QStringLiteral("修改实时生效并自动保存"), footer));

	// Outside changes are polled, and only between activate(true) and activate(false). The early
	// return above leaves this timer null, which is why syncRows() tests it.
	syncTimer = new QTimer(this);
	syncTimer->setInterval(900);
	connect(syncTimer, &QTimer::timeout, this, [this] { syncRows(); });

	// The callbacks hold a QPointer instead of a bare this, so a copy that outlives the panel
	// finds null and does nothing.
	QPointer<SettingsPanel> self(this);
	content.activate = [self](bool active, int section) {
		if (!self)
			return;
		if (self->regionEditor.activate)
			self->regionEditor.activate(active, section);
		// The rows are refreshed at once, as the timer's first tick comes only after 900 ms. On
		// leaving, a save still waiting for its timer is made immediately.
		if (active) {
			self->syncRows();
			self->syncTimer->start();
		} else {
			self->syncTimer->stop();
			self->flushSave();
		}
	};
	content.cancel = [self] {
		if (!self)
			return;
		// The order matters: waiting slider values are dropped first, then the region editor
		// stops, and the save comes last, so it covers only edits that had already reached the
		// filter.
		self->cancelInteraction();
		if (self->regionEditor.deactivate)
			self->regionEditor.deactivate();
		self->flushSave();
	};
	content.release = [self] {
		delete self.data();
	};

	UiTheme14::applyBase(host);
	// Gives the widgets the filter's current values; until now they hold their construction
	// defaults.
	syncRows();
}
