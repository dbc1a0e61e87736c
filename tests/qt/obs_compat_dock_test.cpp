#include "core/host/obs_compat.h"
#include "tests/support/fake_frontend.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <obs-config.h>

#if LIBOBS_API_VER < MAKE_SEMANTIC_VERSION(30, 0, 0)

// Hosts before 30 have no dock ids: the dock is made, docked and removed here.
TEST(CompatDock, AddedDockedListedAndRemoved)
{
	fakefe::reset();
	QMainWindow *main = fakefe::mainWindow();
	QPointer<QLabel> content = new QLabel("内容");
	ASSERT_TRUE(compat::addDockById("orv-test-dock", "测试", content));
	auto *dock = main->findChild<QDockWidget *>("orv-test-dock");
	ASSERT_TRUE(dock);
	QPointer<QDockWidget> dockGuard = dock;
	EXPECT_EQ(dock->windowTitle(), "测试");
	EXPECT_EQ(dock->widget(), content.data());
	EXPECT_EQ(content->parentWidget(), dock);
	EXPECT_EQ(main->dockWidgetArea(dock), Qt::RightDockWidgetArea);
	ASSERT_EQ(fakefe::addedDocks().size(), 1u);
	EXPECT_EQ(fakefe::addedDocks()[0], dock);
	ASSERT_EQ(fakefe::docksMenu()->actions().size(), 1);

	// The id is taken: refused, the widget left to the caller.
	auto *second = new QLabel("第二");
	EXPECT_FALSE(compat::addDockById("orv-test-dock", "测试", second));
	EXPECT_EQ(second->parent(), nullptr);
	EXPECT_EQ(fakefe::addedDocks().size(), 1u);
	delete second;

	compat::removeDock("orv-test-dock");
	EXPECT_TRUE(dockGuard.isNull());
	EXPECT_TRUE(content.isNull());
	EXPECT_TRUE(fakefe::docksMenu()->actions().isEmpty()) << "the Docks-menu entry goes too";
	compat::removeDock("orv-test-dock"); // unknown now: nothing
	compat::removeDock(nullptr);

	// The id is free again.
	auto *again = new QLabel("再次");
	EXPECT_TRUE(compat::addDockById("orv-test-dock", "测试", again));
	compat::removeDock("orv-test-dock");
	fakefe::teardown();
}

TEST(CompatDock, RefusedWithoutMainWindowOrWidget)
{
	fakefe::teardown();
	auto *widget = new QLabel;
	EXPECT_FALSE(compat::addDockById("orv-test-dock", "t", widget));
	EXPECT_EQ(widget->parent(), nullptr);
	fakefe::reset();
	EXPECT_FALSE(compat::addDockById("orv-test-dock", "t", nullptr));
	EXPECT_FALSE(compat::addDockById("", "t", widget));
	delete widget;
	// A dock the main window already has under that name (another plug-in).
	auto *foreign = new QDockWidget(fakefe::mainWindow());
	foreign->setObjectName("orv-test-dock");
	auto *mine = new QLabel;
	EXPECT_FALSE(compat::addDockById("orv-test-dock", "t", mine));
	delete mine;
	fakefe::teardown();
}

// A dock deleted behind our back (the main window went first) is not touched again.
TEST(CompatDock, DockDeletedWithTheMainWindow)
{
	fakefe::reset();
	ASSERT_TRUE(compat::addDockById("orv-test-dock", "t", new QLabel));
	fakefe::teardown();
	compat::removeDock("orv-test-dock");
	fakefe::reset();
	EXPECT_TRUE(compat::addDockById("orv-test-dock", "t", new QLabel));
	compat::removeDock("orv-test-dock");
	fakefe::teardown();
}

#endif

TEST(CompatUserConfig, IsTheFrontEndsPerUserConfig)
{
	fakefe::reset();
	ASSERT_TRUE(fakefe::globalConfig());
	EXPECT_EQ(compat::userConfig(), fakefe::globalConfig());
	fakefe::teardown();
	EXPECT_EQ(compat::userConfig(), nullptr);
}
