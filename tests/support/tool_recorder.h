// A callbacks record for the grade tools that logs what the tool fires, in
// order, and a fixture that shows a tool page wired to one.
#pragma once

#include "core/grade/engine/grade08_params.h"
#include "grade_tools/grade_tools.h"

#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ToolRecorder {
	std::vector<std::string> events;
	QString lastStatus;
	// Run inside the matching callback, after it was logged.
	std::function<void()> onChanged;
	std::function<void(int, int)> onModuleAction;

	GradeToolCallbacks08 callbacks(bool withModuleAction = true)
	{
		GradeToolCallbacks08 c;
		c.beginEdit = [this] {
			events.push_back("begin");
		};
		c.changed = [this] {
			events.push_back("changed");
			if (onChanged)
				onChanged();
		};
		c.endEdit = [this] {
			events.push_back("end");
		};
		c.pick = [this](int module) {
			events.push_back("pick" + std::to_string(module));
		};
		c.status = [this](const QString &text) {
			events.push_back("status");
			lastStatus = text;
		};
		if (withModuleAction)
			c.moduleAction = [this](int module, int action) {
				events.push_back("action" + std::to_string(module) + "," + std::to_string(action));
				if (onModuleAction)
					onModuleAction(module, action);
			};
		return c;
	}
	std::vector<std::string> take()
	{
		std::vector<std::string> out;
		out.swap(events);
		return out;
	}
};

using Events = std::vector<std::string>;

using ToolFactory08 = QWidget *(*)(grade08_params *, const GradeToolCallbacks08 &, QWidget *);

// A Page made by Create on a reset record, its callbacks logged by rec.
template<class Page, ToolFactory08 Create> struct ToolPageFixture : ::testing::Test {
	std::unique_ptr<grade08_params> params = std::make_unique<grade08_params>();
	ToolRecorder rec;
	std::unique_ptr<QWidget> widget;
	Page *page = nullptr;

	// Shows the page at pageSize, its canvas at canvasSize unless that is
	// empty; the log starts empty.
	void showTool(QSize pageSize, QSize canvasSize = QSize(), bool withModuleAction = true)
	{
		grade08_params_reset(params.get());
		widget.reset(Create(params.get(), rec.callbacks(withModuleAction), nullptr));
		page = dynamic_cast<Page *>(widget.get());
		ASSERT_NE(page, nullptr);
		if (!canvasSize.isEmpty())
			page->canvas->setFixedSize(canvasSize);
		page->resize(pageSize);
		page->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
		rec.take();
	}
};
