// A callbacks record for the grade tools that logs what the tool fires, in order.
#pragma once

#include "grade_tools/grade_tools.h"

#include <QString>

#include <functional>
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
