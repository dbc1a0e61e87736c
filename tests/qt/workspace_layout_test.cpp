/*
 * Drives a WorkspaceLayout08 through a fake page factory and checks the exact order in which it
 * calls back. Each Recorder hands its factory to a layout; the records it returns write "factory",
 * "activate", "cancel" and "release" lines into one shared log. Tests act on the layout, then
 * compare and empty the log with take(), so an expectation covers only the steps since the
 * previous take(). Since callbacks keep a pointer to the Recorder and also fire while the layout
 * is destroyed, the Recorder has to outlive the layout.
 */
#include "workspace/workspace_layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Content = WorkspaceLayout08::Content;

namespace {

// Number of pages a record needs to be accepted: three for module 2, five for modules 0 and 1.
int sectionCount(int module)
{
	return module == 2 ? 3 : 5;
}

// A page factory that logs every call of the contract.
struct Recorder {
	std::vector<std::string> log;
	// Guarded pointers turn null when the layout deletes a page, which lets tests detect the
	// deletion without touching freed memory.
	std::vector<QPointer<QWidget>> pages[3];
	// Replaces the record of a module; receives the owner.
	std::function<Content(int module, QWidget *owner)> custom[3];
	// Written by the release callback; true means that the pages still existed at that moment.
	bool pagesAliveAtRelease[3] = {false, false, false};

	void add(const std::string &entry) { log.push_back(entry); }
	// Returns the entries so far and leaves the log empty, so the next comparison starts from
	// nothing.
	std::vector<std::string> take()
	{
		std::vector<std::string> out;
		out.swap(log);
		return out;
	}

	// Logs the call first, then builds the record or takes it from custom, and finally attaches
	// the logging callbacks. These overwrite whatever callbacks a custom record brought along, so
	// refused records are logged as well.
	Content make(const QString &uuid, int module, QWidget *owner)
	{
		add("factory " + std::to_string(module) + " " + uuid.toStdString());
		Content content = custom[module] ? custom[module](module, owner) : Content{};
		// A custom factory must fill pages[module] itself if its test needs that list; only the
		// default branch does it here.
		if (!custom[module]) {
			// Rebinding builds the module again, so pointers to the previous source's deleted
			// pages are dropped first.
			pages[module].clear();
			for (int i = 0; i < sectionCount(module); ++i) {
				auto *page = new QLineEdit(owner);
				page->setObjectName(QString("page%1_%2").arg(module).arg(i));
				pages[module].push_back(page);
				content.pages.push_back(page);
			}
		}
		content.activate = [this, module](bool active, int section) {
			add("activate " + std::to_string(module) + (active ? " on " : " off ") +
			    std::to_string(section));
		};
		content.cancel = [this, module] {
			add("cancel " + std::to_string(module));
		};
		content.release = [this, module] {
			// An empty list counts as not alive, so a custom record that never filled
			// pages[module] cannot report true by accident.
			bool alive = !pages[module].empty();
			for (auto &page : pages[module])
				alive = alive && page;
			pagesAliveAtRelease[module] = alive;
			add("release " + std::to_string(module));
		};
		return content;
	}

	WorkspaceLayout08::Factory factory()
	{
		return [this](const QString &uuid, WorkspaceLayout08::Module module, QWidget *owner) {
			return make(uuid, int(module), owner);
		};
	}
};

// Looks at direct children only, because the module hosts contain stacked widgets of their own.
// Returns null if there is no stack or no such index.
QWidget *host(WorkspaceLayout08 &layout, int module)
{
	auto *stack = layout.findChildren<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0);
	return stack ? stack->widget(module) : nullptr;
}

// Null when the module has no section bar, as with a refused record.
QTabBar *sections(WorkspaceLayout08 &layout, int module)
{
	QWidget *h = host(layout, module);
	return h ? h->findChild<QTabBar *>("workspaceSections08") : nullptr;
}

QTabBar *modules(WorkspaceLayout08 &layout)
{
	return layout.findChild<QTabBar *>("workspaceModules08");
}

// The label shown in place of the pages; null if the module has none.
QLabel *unavailable(WorkspaceLayout08 &layout, int module)
{
	QWidget *h = host(layout, module);
	return h ? h->findChild<QLabel *>("workspaceUnavailable08") : nullptr;
}

using Log = std::vector<std::string>;

} // namespace

// Checks the state before the first bindSource: modules are disabled, the hint text is visible and
// the factory has not been called.
TEST(WorkspaceLayout, WidgetTreeAndNoSourceState)
{
	Recorder rec;
	WorkspaceLayout08 layout(rec.factory(), nullptr);
	EXPECT_EQ(layout.objectName(), "oWorkspaceLayout08");
	EXPECT_EQ(layout.minimumSize(), QSize(470, 320));
	EXPECT_TRUE(layout.styleSheet().contains(
		"#oWorkspaceLayout08 QLabel#workspaceStatus08 {border-top:1px solid #38383e;}"));
	QTabBar *tabs = modules(layout);
	ASSERT_TRUE(tabs);
	EXPECT_EQ(tabs->count(), 3);
	EXPECT_EQ(tabs->tabText(0), "抠像");
	EXPECT_EQ(tabs->tabText(1), "调色");
	EXPECT_EQ(tabs->tabText(2), "美颜美体");
	EXPECT_EQ(tabs->accessibleName(), "效果模块");
	EXPECT_FALSE(tabs->isEnabled());
	EXPECT_EQ(layout.accessibleDescription(), "未选择 Orvane摄像头");
	auto *status = layout.findChild<QLabel *>("workspaceStatus08");
	ASSERT_TRUE(status);
	EXPECT_EQ(status->text(), "请在 OBS 来源列表中选择 Orvane摄像头。");
	EXPECT_TRUE(status->property("muted").toBool());
	auto *escape = layout.findChild<QShortcut *>("workspaceCancel08");
	ASSERT_TRUE(escape);
	EXPECT_EQ(escape->context(), Qt::WidgetWithChildrenShortcut);
	for (int m = 0; m < 3; ++m)
		EXPECT_EQ(host(layout, m)->objectName(), "page08");
	EXPECT_TRUE(rec.log.empty()) << "nothing is built without a source";

	// Without a source the request must leave both the tab and the log untouched.
	layout.setModule(1);
	EXPECT_EQ(tabs->currentIndex(), 0) << "setModule does nothing without a source";
	EXPECT_TRUE(rec.log.empty());
}

// Covers the lookup of texts, its fallback, and a layout that has no factory at all.
TEST(WorkspaceLayout, TextFunctionAndFallbacks)
{
	// Translates a single key and returns the fallback for others, so one layout shows both
	// outcomes side by side.
	auto text = [](const char *key, const char *fallback) {
		return QString(key) == "Workspace.Grading" ? QString("Grading") : QString::fromUtf8(fallback);
	};
	WorkspaceLayout08 layout(nullptr, text);
	EXPECT_EQ(modules(layout)->tabText(1), "Grading");
	EXPECT_EQ(modules(layout)->tabText(0), "抠像");
	EXPECT_EQ(layout.text("Workspace.Grading", "x"), "Grading");
	WorkspaceLayout08 plain(nullptr, nullptr);
	EXPECT_EQ(plain.text("Any.Key", "回退"), "回退");
	// A null fallback must give an empty string.
	EXPECT_EQ(plain.text("Any.Key", nullptr), "");
	// No factory: every module is unavailable.
	plain.resize(500, 400);
	plain.show();
	plain.bindSource("u", "n");
	ASSERT_TRUE(unavailable(plain, 0));
	EXPECT_EQ(unavailable(plain, 0)->text(), "此模块尚未接入；当前处理效果保持不变。");
	EXPECT_TRUE(unavailable(plain, 0)->property("muted").toBool());
	// Lets pending show and layout events run before the margins are read.
	QApplication::processEvents();
	EXPECT_EQ(unavailable(plain, 0)->contentsMargins(), QMargins(16, 16, 16, 16));
	EXPECT_EQ(plain.findChild<QLabel *>("workspaceStatus08")->contentsMargins(), QMargins(12, 8, 12, 8));
}

// Feeds module 0 one malformed record after another. For each the layout must call release exactly
// once, never activate or cancel, and show the unavailable label instead.
TEST(WorkspaceLayout, RefusedRecordsReleaseOnceAndNeverActivate)
{
	struct Case {
		const char *name;
		// Builds the bad record. Widgets created without the owner also go into strays, because
		// the test has to delete those itself.
		std::function<Content(QWidget *owner, std::vector<QPointer<QWidget>> &strays)> make;
	};
	auto pages = [](QWidget *owner, int n) {
		std::vector<QWidget *> out;
		for (int i = 0; i < n; ++i)
			out.push_back(new QWidget(owner));
		return out;
	};
	const std::vector<Case> cases = {
		{"four pages",
		 [&](QWidget *o, auto &) {
			 // Module 0 needs five pages, so four is one short. The callbacks can stay empty
			 // because Recorder::make sets them afterwards.
			 return Content{nullptr, pages(o, 4), nullptr, {}, {}, {}};
		 }},
		{"six pages",
		 [&](QWidget *o, auto &) {
			 return Content{nullptr, pages(o, 6), nullptr, {}, {}, {}};
		 }},
		{"no pages",
		 [&](QWidget *, auto &) {
			 return Content{};
		 }},
		{"page outside the owner",
		 [&](QWidget *o, auto &strays) {
			 // Four owned pages plus the stray make five, so the count is right and only the
			 // parent is wrong.
			 Content c{nullptr, pages(o, 4), nullptr, {}, {}, {}};
			 auto *stray = new QWidget;
			 strays.push_back(stray);
			 c.pages.push_back(stray);
			 return c;
		 }},
		{"page inside another page",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, pages(o, 4), nullptr, {}, {}, {}};
			 // The fifth page does descend from the owner, but through page 0, so the two could
			 // not be placed separately.
			 c.pages.push_back(new QWidget(c.pages[0]));
			 return c;
		 }},
		{"header equal to a page",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, pages(o, 5), nullptr, {}, {}, {}};
			 c.header = c.pages[2];
			 return c;
		 }},
		{"same page twice",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, pages(o, 4), nullptr, {}, {}, {}};
			 // Five entries but only four distinct widgets; a check of the count alone would
			 // accept this.
			 c.pages.push_back(c.pages[0]);
			 return c;
		 }},
		{"null page",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, pages(o, 4), nullptr, {}, {}, {}};
			 c.pages.push_back(nullptr);
			 return c;
		 }},
		{"owner as a page",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, pages(o, 4), nullptr, {}, {}, {}};
			 c.pages.push_back(o);
			 return c;
		 }},
		{"footer outside the owner",
		 [&](QWidget *o, auto &strays) {
			 // The five pages are valid here, so the refusal must come from the footer.
			 Content c{nullptr, pages(o, 5), nullptr, {}, {}, {}};
			 auto *stray = new QWidget;
			 strays.push_back(stray);
			 c.footer = stray;
			 return c;
		 }},
		{"header containing a page",
		 [&](QWidget *o, auto &) {
			 Content c{nullptr, {}, nullptr, {}, {}, {}};
			 c.header = new QWidget(o);
			 c.pages = pages(o, 4);
			 // The count is five and every widget is below the owner; the fault is that the last
			 // page lives inside the header.
			 c.pages.push_back(new QWidget(c.header));
			 return c;
		 }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Recorder rec;
		std::vector<QPointer<QWidget>> strays;
		std::vector<QPointer<QWidget>> made;
		// Remembers the listed pages so their deletion can be checked later. A null page simply
		// yields a null pointer, which passes that check.
		rec.custom[0] = [&](int, QWidget *owner) {
			Content content = c.make(owner, strays);
			for (QWidget *w : content.pages)
				made.push_back(w);
			return content;
		};
		{
			WorkspaceLayout08 layout(rec.factory(), nullptr);
			layout.show();
			layout.bindSource("A", "Cam A");
			ASSERT_TRUE(unavailable(layout, 0));
			EXPECT_FALSE(sections(layout, 0));
			// The whole exchange for a refused record: one factory call and one release, with no
			// activation between them.
			EXPECT_EQ(rec.take(), (Log{"factory 0 A", "release 0"}));
			// The stray is skipped, since it is not below the owner and must survive. Every other
			// recorded widget must be gone, including the owner itself where it was passed as a
			// page.
			for (auto &w : made)
				if (!strays.empty() && w == strays.front())
					continue;
				else
					EXPECT_TRUE(w.isNull()) << "the owner took its widgets with it";
			// The other modules keep working; the refused one is never called.
			layout.setModule(1);
			// Switching away from the refused module would log "cancel 0" and "activate 0 off" if
			// it had been accepted.
			EXPECT_EQ(rec.take(), (Log{"factory 1 A", "activate 1 on 0"}));
			layout.hide();
			layout.show();
			layout.setModule(0);
			layout.showNoSource();
			// Entries of module 1 are expected here, so the loop searches for module 0 instead of
			// comparing the whole log. A second "release 0" would fail too.
			for (const std::string &entry : rec.take()) {
				EXPECT_EQ(entry.find("activate 0"), std::string::npos) << entry;
				EXPECT_EQ(entry.find("cancel 0"), std::string::npos) << entry;
				EXPECT_EQ(entry.find("release 0"), std::string::npos) << entry;
			}
		}
		// The layout is already destroyed at this point, so this also shows that its destructor
		// left the strays alone.
		for (auto &stray : strays) {
			EXPECT_FALSE(stray.isNull()) << "widgets outside the owner are the factory's";
			delete stray.data();
		}
	}
}

// Follows one source through switching, hiding, showing, unbinding and destruction, and pins the
// order of callbacks for each step.
TEST(WorkspaceLayout, ActivationCancelAndReleaseOrder)
{
	Recorder rec;
	// QPointer does not own the layout; the test deletes it by hand so it can read what
	// destruction logs.
	QPointer<WorkspaceLayout08> layout = new WorkspaceLayout08(rec.factory(), nullptr);
	layout->resize(500, 400);
	layout->show();
	layout->bindSource("A", "Cam A");
	// Matting is always built; a fresh source opens on Matting, section 1.
	EXPECT_EQ(rec.take(), (Log{"factory 0 A", "activate 0 on 1"}));
	EXPECT_EQ(sections(*layout, 0)->currentIndex(), 1);
	EXPECT_EQ(sections(*layout, 0)->tabText(1), "抠像细节");
	EXPECT_EQ(sections(*layout, 0)->tabToolTip(1), "抠像细节");
	EXPECT_TRUE(modules(*layout)->isEnabled());
	EXPECT_EQ(layout->findChild<QLabel *>("workspaceStatus08")->text(), "画面使用 OBS 主预览");

	layout->setModule(1);
	// Cancel comes before anything is built or switched. Then every built module is activated in
	// module order, on or off, with its own remembered section: module 0 is off but still carries
	// 1.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "factory 1 A", "activate 0 off 1", "activate 1 on 0"}));
	layout->setSection(2);
	// setSection applies to the current module only, yet the cancel reaches module 0 as well.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1", "activate 0 off 1", "activate 1 on 2"}));
	// Module 1 has sections 0 to 4, so 7 and -1 must be ignored without even a cancel.
	layout->setSection(7); // out of range
	layout->setSection(-1);
	EXPECT_TRUE(rec.take().empty());

	layout->hide();
	// Hiding reports section 0 for each module rather than the remembered one.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1", "activate 0 off 0", "activate 1 off 0"}));
	layout->show();
	// The remembered sections 1 and 2 return, so the zeros sent by hide() did not overwrite them.
	EXPECT_EQ(rec.take(), (Log{"activate 0 off 1", "activate 1 on 2"}));

	// The layout's own cancel callback runs last.
	layout->setCancelCallback([&rec] { rec.add("cancel layout"); });
	layout->setModule(2);
	// The layout callback runs after the modules' cancels but before the factory, so cancelling is
	// complete when the new module is built.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1", "cancel layout", "factory 2 A", "activate 0 off 1",
				   "activate 1 off 2", "activate 2 on 0"}));
	// Cleared so that the logs below contain module entries only.
	layout->setCancelCallback(nullptr);

	// Release: activate(false, 0), then release; pages deleted right after.
	std::vector<QPointer<QWidget>> pages;
	for (auto &list : rec.pages)
		pages.insert(pages.end(), list.begin(), list.end());
	layout->showNoSource();
	// All cancels come first; after that each module is switched off and released before the next
	// one is touched.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1", "cancel 2", "activate 0 off 0", "release 0",
				   "activate 1 off 0", "release 1", "activate 2 off 0", "release 2"}));
	EXPECT_TRUE(rec.pagesAliveAtRelease[0] && rec.pagesAliveAtRelease[1] && rec.pagesAliveAtRelease[2]);
	// No events are processed in between, so the pages must be deleted at once and not queued for
	// later deletion.
	for (auto &page : pages)
		EXPECT_TRUE(page.isNull());
	EXPECT_FALSE(modules(*layout)->isEnabled());

	// Destruction releases without re-creating.
	layout->bindSource("B", "Cam B");
	rec.take();
	delete layout.data();
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "activate 0 off 0", "release 0"}));
}

// Checks that each uuid keeps its own module and section, and that binding the same uuid again
// rebuilds nothing.
TEST(WorkspaceLayout, PerSourceMemoryAndSameUuidRebind)
{
	Recorder rec;
	WorkspaceLayout08 layout(rec.factory(), nullptr);
	layout.show();
	layout.bindSource("A", "Cam A");
	layout.setModule(1);
	// Source A now remembers module 1, section 3, which the return to A below relies on.
	layout.setSection(3);
	rec.take();

	// The same uuid again only renews the name.
	layout.bindSource("A", "Renamed A");
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(layout.accessibleDescription(), "Renamed A");
	EXPECT_EQ(modules(layout)->toolTip(), "Renamed A");

	layout.bindSource("B", "Cam B");
	// A is released completely before the factory sees B. B is new, so it starts on module 0,
	// section 1, and module 1 is not built.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1", "activate 0 off 0", "release 0", "activate 1 off 0",
				   "release 1", "factory 0 B", "activate 0 on 1"}));
	EXPECT_EQ(modules(layout)->currentIndex(), 0);
	EXPECT_EQ(sections(layout, 0)->currentIndex(), 1);
	EXPECT_EQ(layout.boundUuid(), "B");

	layout.bindSource("A", "Cam A");
	// Two factory calls: module 0 is built for every source, module 1 because A remembers it. Only
	// module 1 ends up on, at section 3.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "activate 0 off 0", "release 0", "factory 0 A", "factory 1 A",
				   "activate 0 off 1", "activate 1 on 3"}));
	EXPECT_EQ(modules(layout)->currentIndex(), 1);
	EXPECT_EQ(sections(layout, 1)->currentIndex(), 3);
	// The inner stack that holds the pages must follow the section bar.
	auto *stack = host(layout, 1)->findChild<QStackedWidget *>();
	ASSERT_TRUE(stack);
	EXPECT_EQ(stack->currentIndex(), 3);

	// An empty uuid leaves the layout unbound.
	layout.bindSource("", "");
	EXPECT_TRUE(layout.boundUuid().isEmpty());
}

TEST(WorkspaceLayout, EscCancelsEveryModuleAndSwitchesNothing)
{
	Recorder rec;
	WorkspaceLayout08 layout(rec.factory(), nullptr);
	layout.resize(500, 400);
	layout.show();
	layout.bindSource("A", "Cam A");
	layout.setModule(1);
	layout.activateWindow();
	// The shortcut works only while focus is inside the layout, so the window must be active
	// before a key is sent.
	ASSERT_TRUE(QTest::qWaitForWindowActive(&layout));
	QWidget *page = rec.pages[1][0];
	ASSERT_TRUE(page);
	layout.setSection(0);
	page->setFocus();
	ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasFocus(); }, 2000));
	// Drops the entries of the setup, leaving only what Escape causes.
	rec.take();
	QTest::keyClick(page, Qt::Key_Escape);
	// No activate entry may appear, as Escape must not change module or section.
	EXPECT_EQ(rec.take(), (Log{"cancel 0", "cancel 1"}));
	EXPECT_EQ(modules(layout)->currentIndex(), 1);
}

// Checks where accepted headers, footers and pages end up, and that the page marked as depth page
// gets the specially named scroll area.
TEST(WorkspaceLayout, HeaderFooterAndDepthPageScroll)
{
	Recorder rec;
	QPointer<QWidget> header, footer;
	rec.custom[0] = [&](int, QWidget *owner) {
		Content c;
		header = new QLabel("头部", owner);
		footer = new QLabel("底部", owner);
		c.header = header;
		c.footer = footer;
		for (int i = 0; i < 5; ++i) {
			auto *page = new QWidget(owner);
			// Only page 3 carries the mark as true; the others set it to false, so the property's
			// value has to be read, not just its presence.
			page->setProperty("backgroundDepthPage08", i == 3);
			c.pages.push_back(page);
			rec.pages[0].push_back(page);
		}
		return c;
	};
	WorkspaceLayout08 layout(rec.factory(), nullptr);
	layout.bindSource("A", "Cam A");
	auto *owner = host(layout, 0)->findChild<QWidget *>("workspaceModuleOwner08");
	ASSERT_TRUE(owner);
	ASSERT_TRUE(header && footer);
	EXPECT_TRUE(owner->isAncestorOf(header));
	auto *depth = owner->findChild<QScrollArea *>("backgroundDepthScroll08");
	ASSERT_TRUE(depth);
	EXPECT_EQ(depth->widget(), rec.pages[0][3].data());
	EXPECT_TRUE(depth->styleSheet().contains("QScrollArea#backgroundDepthScroll08 QScrollBar::add-page:vertical"));
	// One scroll area for each of the five pages, the depth page included.
	EXPECT_EQ(owner->findChildren<QScrollArea *>().size(), 5);
	EXPECT_EQ(sections(layout, 0)->accessibleName(), "模块功能页");
	layout.showNoSource();
	EXPECT_TRUE(header.isNull() && footer.isNull());
}
