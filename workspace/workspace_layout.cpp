/*
 * Shows the modules of one bound camera as a row of tabs, each with its own section tabs and
 * scrolling pages. bindSource loads the camera's remembered module and sections and has the
 * factory supply pages; other modules are built when first opened. Every switch runs the same
 * path: cancel running tools, change the index, remember it, then tell the modules which one is
 * active. Pages of one camera are not reused for another: showNoSource and a new bind release them
 * and create fresh hosts. The updating flag keeps tab signals from starting that path during such
 * rebuilds.
 */
#include "workspace/workspace_layout.h"

#include "workspace/ui_theme.h"

#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QVBoxLayout *bareLayout(QWidget *widget)
{
	auto *layout = new QVBoxLayout(widget);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	return layout;
}

// Starts from the object name the constructor sets, and has to change together with it.
const char *kStatusRule = "#oWorkspaceLayout08 QLabel#workspaceStatus08 {border-top:1px solid #38383e;}";
// Matches by the object name that buildModule gives to scroll areas whose page carries the
// backgroundDepthPage08 property.
const char *kDepthScrollStyle =
	"QScrollArea#backgroundDepthScroll08 QScrollBar::add-page:vertical, "
	"QScrollArea#backgroundDepthScroll08 QScrollBar::sub-page:vertical {background:#252525;}";

} // namespace

// Shared by the module tabs and the section tabs; the accent underline goes by object name to the
// module tabs alone. The unselected bottom border is transparent rather than absent, so selecting
// a tab does not change its height.
void styleWorkspaceTabs(QTabBar *tabs)
{
	if (!tabs)
		return;
	tabs->setStyleSheet(QStringLiteral(
		"QTabBar::tab {padding:9px 10px;min-height:18px;border:1px solid #38383e;border-bottom:2px solid "
		"transparent;color:#bdbdc4;font-size:12px;font-weight:400;}\n"
		"QTabBar::tab:selected {color:#f2f2f2;font-weight:600;}\n"
		"QTabBar::tab:disabled {color:#898990;}\n"
		"QTabBar#workspaceModules08::tab:selected {border-bottom:2px solid #00c1cd;}"));
}

WorkspaceLayout08::WorkspaceLayout08(Factory factory_, TextFunction text_, QWidget *parent)
	: QWidget(parent),
	  factory(std::move(factory_)),
	  textFunction(std::move(text_))
{
	// Set first, because applyBase builds its selectors from this name.
	setObjectName(QStringLiteral("oWorkspaceLayout08"));
	setMinimumSize(470, 320);
	QVBoxLayout *root = bareLayout(this);

	auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
	escape->setObjectName(QStringLiteral("workspaceCancel08"));
	// Escape works while the focus is in this widget or one of its children, and leaves the rest
	// of the host window alone.
	escape->setContext(Qt::WidgetWithChildrenShortcut);
	connect(escape, &QShortcut::activated, this, [this] { cancelTools(); });

	moduleTabs = new QTabBar(this);
	moduleTabs->setObjectName(QStringLiteral("workspaceModules08"));
	moduleTabs->setExpanding(true);
	moduleTabs->setUsesScrollButtons(false);
	moduleTabs->setAccessibleName(text("Workspace.Modules", "效果模块"));
	styleWorkspaceTabs(moduleTabs);
	// The tab order is the module index used for modules, section and the Module cast, so it must
	// stay in step with them.
	moduleTabs->addTab(text("Workspace.Matting", "抠像"));
	moduleTabs->addTab(text("Workspace.Grading", "调色"));
	moduleTabs->addTab(text("Workspace.Beauty", "美颜美体"));

	moduleStack = new QStackedWidget(this);

	status = new QLabel(this);
	status->setObjectName(QStringLiteral("workspaceStatus08"));
	status->setTextFormat(Qt::PlainText);
	status->setWordWrap(true);
	status->setProperty("muted", true);
	status->setContentsMargins(12, 8, 12, 8);

	root->addWidget(moduleTabs);
	root->addWidget(moduleStack, 1);
	root->addWidget(status);

	UiTheme14::applyBase(this);
	// Appended after applyBase, which would otherwise overwrite it.
	setStyleSheet(styleSheet() + QString::fromUtf8(kStatusRule));

	createHosts();
	connect(moduleTabs, &QTabBar::currentChanged, this, [this](int index) {
		if (!updating)
			onModuleChanged(index);
	});
	showNoSource();
}

WorkspaceLayout08::~WorkspaceLayout08()
{
	// Keeps tab signals out of the handlers while members are being taken down.
	updating = true;
	cancelTools();
	releaseModules(false);
}

QString WorkspaceLayout08::text(const char *key, const char *fallback) const
{
	if (textFunction)
		return textFunction(key, fallback);
	return fallback ? QString::fromUtf8(fallback) : QString();
}

// The number of titles is also the number of pages a factory must deliver: five, five and three.
QStringList WorkspaceLayout08::sectionTitles(int module) const
{
	switch (module) {
	case Matting:
		return {text("Workspace.Capture", "背景采集"), text("Workspace.Details", "抠像细节"),
			text("Workspace.Safety", "安全区域"), text("Workspace.Background", "添加背景"),
			text("Workspace.Advanced", "高级")};
	case Grading:
		return {text("Workspace.Basic", "基础"), text("Workspace.HSL", "HSL"), text("Workspace.Curves", "曲线"),
			text("Workspace.Warper", "蜘蛛网"), text("Workspace.Mask", "蒙版")};
	default:
		return {text("Workspace.FaceBeauty", "美颜"), text("Workspace.FaceShape", "美型"),
			text("Workspace.Body", "美体")};
	}
}

void WorkspaceLayout08::setCancelCallback(std::function<void()> callback)
{
	ownCancel = std::move(callback);
}

void WorkspaceLayout08::setStatus(const QString &text_)
{
	status->setText(text_);
}

QString WorkspaceLayout08::boundUuid() const
{
	return bound;
}

// The hosts are added in module order, so stack index and module index agree. The stack becomes
// their parent and owner.
void WorkspaceLayout08::createHosts()
{
	for (ModulePage &page : modules) {
		page.host = new QWidget;
		page.host->setObjectName(QStringLiteral("page08"));
		moduleStack->addWidget(page.host);
	}
}

// Running tools are cancelled and the state is stored while bound still names the old camera;
// after bound.clear() rememberState would have nothing to store under.
void WorkspaceLayout08::showNoSource()
{
	cancelTools();
	rememberState();
	updating = true;
	releaseModules(true);
	bound.clear();
	currentModule = 0;
	section[0] = 1;
	section[1] = 0;
	section[2] = 0;
	{
		const QSignalBlocker blocker(moduleTabs);
		moduleTabs->setCurrentIndex(0);
	}
	moduleStack->setCurrentIndex(0);
	setAccessibleDescription(text("Workspace.NoSource", "未选择 Orvane摄像头"));
	moduleTabs->setToolTip(QString());
	moduleTabs->setEnabled(false);
	setStatus(text("Workspace.SelectSource", "请在 OBS 来源列表中选择 Orvane摄像头。"));
	updating = false;
}

// For the camera already bound just the name is refreshed, which makes repeated calls from the
// sync cheap and keeps open pages and tools untouched. A new camera replaces all modules.
void WorkspaceLayout08::bindSource(const QString &uuid, const QString &name)
{
	if (uuid.isEmpty()) {
		showNoSource();
		return;
	}
	if (uuid == bound) {
		setAccessibleDescription(name);
		moduleTabs->setToolTip(name);
		return;
	}
	cancelTools();
	rememberState();
	updating = true;
	releaseModules(true);
	bound = uuid;
	const SourceState restored = memory.value(uuid, SourceState{});
	currentModule = std::clamp(restored.module, 0, 2);
	for (int m = 0; m < 3; ++m)
		section[m] = restored.section[m];
	setAccessibleDescription(name);
	moduleTabs->setToolTip(name);
	moduleTabs->setEnabled(true);
	{
		const QSignalBlocker blocker(moduleTabs);
		moduleTabs->setCurrentIndex(currentModule);
	}
	setStatus(text("Workspace.NativePreview", "画面使用 OBS 主预览"));
	// Matting is built for each newly bound camera, even when another module is restored. If the
	// restored module is matting too, the second call returns at once.
	buildModule(Matting);
	buildModule(currentModule);
	moduleStack->setCurrentIndex(currentModule);
	updating = false;
	// Comes after updating is cleared and the page is in place, so modules are activated once,
	// with the final indices.
	notifyActivation();
}

// Goes through the tab bar, so a call from outside takes the same path as a click. Choosing the
// current module again emits no signal and changes nothing.
void WorkspaceLayout08::setModule(int module)
{
	if (bound.isEmpty() || module < 0 || module > 2)
		return;
	moduleTabs->setCurrentIndex(module);
}

void WorkspaceLayout08::setSection(int index)
{
	// Null while the module is not built or shows the "unavailable" label.
	QTabBar *tabs = modules[currentModule].sections;
	if (!tabs || index < 0 || index >= tabs->count())
		return;
	tabs->setCurrentIndex(index);
}

// Checks content before the widgets are moved into layouts and scroll areas. Each must lie below
// owner, appear once and not contain another; a header that is also a page, for example, would be
// taken out of one place when put in the other.
bool WorkspaceLayout08::acceptable(const Content &content, QWidget *owner, int sectionCount) const
{
	if (int(content.pages.size()) != sectionCount)
		return false;
	auto inside = [owner](QWidget *widget) {
		return widget && widget != owner && owner->isAncestorOf(widget);
	};
	std::vector<QWidget *> all;
	for (QWidget *page : content.pages) {
		if (!inside(page))
			return false;
		all.push_back(page);
	}
	for (QWidget *extra : {content.header, content.footer}) {
		if (!extra)
			continue;
		if (!inside(extra))
			return false;
		all.push_back(extra);
	}
	for (size_t i = 0; i < all.size(); ++i) {
		// Runs over both orders of a pair because isAncestorOf looks in one direction.
		for (size_t j = 0; j < all.size(); ++j) {
			if (i == j)
				continue;
			if (all[i] == all[j] || all[i]->isAncestorOf(all[j]))
				return false;
		}
	}
	return true;
}

void WorkspaceLayout08::buildModule(int module)
{
	if (module < 0 || module > 2)
		return;
	ModulePage &page = modules[module];
	if (page.built || bound.isEmpty() || !page.host)
		return;
	// Set before the factory runs, so a nested call does not build twice. After a refusal it stays
	// set, and the module is not tried again until it is released.
	page.built = true;
	QVBoxLayout *hostLayout = bareLayout(page.host);
	// Guarded, because the factory may delete it; a null owner afterwards is treated like refused
	// content.
	QPointer<QWidget> owner = new QWidget(page.host);
	owner->setObjectName(QStringLiteral("workspaceModuleOwner08"));

	Content content = factory ? factory(bound, Module(module), owner) : Content{};
	const QStringList titles = sectionTitles(module);
	if (!owner || !acceptable(content, owner, titles.size())) {
		// Refused content still gets its release call, and before its widgets are deleted.
		if (content.release)
			content.release();
		delete owner.data();
		auto *label =
			new QLabel(text("Workspace.Unavailable", "此模块尚未接入；当前处理效果保持不变。"), page.host);
		label->setObjectName(QStringLiteral("workspaceUnavailable08"));
		label->setWordWrap(true);
		label->setProperty("muted", true);
		hostLayout->addWidget(label);
		hostLayout->addStretch(1);
		// The style sheet resets the margins of a label it polishes later.
		label->ensurePolished();
		label->setContentsMargins(16, 16, 16, 16);
		return;
	}

	hostLayout->addWidget(owner);
	page.activate = std::move(content.activate);
	page.cancel = std::move(content.cancel);
	page.release = std::move(content.release);

	QVBoxLayout *ownerLayout = bareLayout(owner);
	if (content.header)
		ownerLayout->addWidget(content.header);
	page.sections = new QTabBar(owner);
	page.sections->setObjectName(QStringLiteral("workspaceSections08"));
	page.sections->setExpanding(true);
	page.sections->setUsesScrollButtons(false);
	page.sections->setElideMode(Qt::ElideRight);
	page.sections->setAccessibleName(text("Workspace.Sections", "模块功能页"));
	styleWorkspaceTabs(page.sections);
	for (const QString &title : titles) {
		const int index = page.sections->addTab(title);
		page.sections->setTabToolTip(index, title);
	}
	ownerLayout->addWidget(page.sections);

	page.pages = new QStackedWidget(owner);
	for (QWidget *widget : content.pages) {
		auto *scroll = new QScrollArea(page.pages);
		scroll->setWidgetResizable(true);
		scroll->setFrameShape(QFrame::NoFrame);
		scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		if (widget->property("backgroundDepthPage08").toBool()) {
			scroll->setObjectName(QStringLiteral("backgroundDepthScroll08"));
			scroll->setStyleSheet(QString::fromUtf8(kDepthScrollStyle));
		}
		scroll->setWidget(widget);
		page.pages->addWidget(scroll);
	}
	ownerLayout->addWidget(page.pages, 1);
	if (content.footer)
		ownerLayout->addWidget(content.footer);

	// Keeps a remembered index within this module's titles: 4 becomes 2 for a module with three
	// sections.
	const int index = std::clamp(section[module], 0, int(titles.size()) - 1);
	section[module] = index;
	page.sections->setCurrentIndex(index);
	page.pages->setCurrentIndex(index);
	// Connected after the starting index is set, so restoring a section does not count as a change
	// by the user.
	connect(page.sections, &QTabBar::currentChanged, this, [this, module](int i) {
		if (!updating && i >= 0)
			onSectionChanged(module, i);
	});
	// Comes last, when the factory's combo boxes all sit below owner.
	UiTheme14::stylePopups(owner);
}

// For each module the order is deactivate, release, delete: the release function can still reach
// the widgets. Resetting the record also clears built, so the module can be built again.
void WorkspaceLayout08::releaseModules(bool recreate)
{
	for (ModulePage &page : modules) {
		if (page.activate) {
			auto activate = page.activate;
			activate(false, 0);
		}
		page.activate = nullptr;
		page.cancel = nullptr;
		// Moved out before the call, so a nested release finds nothing to call a second time.
		std::function<void()> release = std::move(page.release);
		page.release = nullptr;
		if (release)
			release();
		if (page.host) {
			moduleStack->removeWidget(page.host);
			delete page.host;
		}
		page = ModulePage{};
	}
	if (recreate)
		createHosts();
}

void WorkspaceLayout08::cancelTools()
{
	for (ModulePage &page : modules) {
		if (page.cancel) {
			// Called through a copy, because the callback may lead to code that clears page.cancel
			// while it is still running.
			auto cancel = page.cancel;
			cancel();
		}
	}
	if (ownCancel) {
		auto cancel = ownCancel;
		cancel();
	}
}

void WorkspaceLayout08::rememberState()
{
	if (bound.isEmpty())
		return;
	SourceState state;
	state.module = currentModule;
	for (int m = 0; m < 3; ++m)
		state.section[m] = section[m];
	memory.insert(bound, state);
}

// Tells each built module whether it is active, and at most one gets true. With module 1 open and
// visible, module 0 gets false and module 1 true with its section; a module without a callback is
// skipped. While the widget is hidden all get false.
void WorkspaceLayout08::notifyActivation()
{
	const bool live = isVisible() && !bound.isEmpty();
	for (int m = 0; m < 3; ++m) {
		if (!modules[m].activate)
			continue;
		auto activate = modules[m].activate;
		activate(live && m == currentModule, section[m]);
	}
}

void WorkspaceLayout08::onModuleChanged(int index)
{
	if (index < 0 || index > 2 || bound.isEmpty())
		return;
	// Cancels before currentModule changes, so tools of the module being left do not run on behind
	// the new page.
	cancelTools();
	currentModule = index;
	buildModule(index);
	moduleStack->setCurrentIndex(index);
	rememberState();
	notifyActivation();
}

void WorkspaceLayout08::onSectionChanged(int module, int index)
{
	cancelTools();
	section[module] = index;
	if (modules[module].pages)
		modules[module].pages->setCurrentIndex(index);
	rememberState();
	notifyActivation();
}

void WorkspaceLayout08::showEvent(QShowEvent *event)
{
	// isVisible() is already true while a show event is delivered, so the current module is
	// activated here.
	QWidget::showEvent(event);
	notifyActivation();
}

void WorkspaceLayout08::hideEvent(QHideEvent *event)
{
	// false is sent directly instead of through notifyActivation, because isVisible() stays true
	// when the window is merely minimised.
	cancelTools();
	for (ModulePage &page : modules) {
		if (page.activate) {
			auto activate = page.activate;
			activate(false, 0);
		}
	}
	QWidget::hideEvent(event);
}
