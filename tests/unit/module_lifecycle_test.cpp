/*
 * Checks that unloading runs five shutdown steps in a fixed order, from the dock to the region
 * editors. Recording callbacks prove the order, and a second test ties each slot of the default
 * table to its real function. The last test runs those real functions with nothing started.
 */
#include "core/module/module_lifecycle.h"
#include "depth/depth_services.h"
#include "editors/region_editor_services.h"
#include "grade/grade_editor_services.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/workspace_dock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Global because the steps are plain function pointers: a lambda that captured a local list could
// not be stored in them.
std::vector<std::string> g_calls;
}

TEST(ModuleUnload, RunsTheShutdownStepsInOrder)
{
	g_calls.clear();
	const r417::UnloadSteps steps{
		[] { g_calls.push_back("dock"); },
		[] { g_calls.push_back("depth"); },
		[] { g_calls.push_back("matting-settings"); },
		[] { g_calls.push_back("grade-editors"); },
		[] { g_calls.push_back("region-editors"); },
	};
	r417::runUnload(steps);
	EXPECT_EQ(g_calls,
		  (std::vector<std::string>{"dock", "depth", "matting-settings", "grade-editors", "region-editors"}));
}

TEST(ModuleUnload, DefaultStepsAreTheSubsystemShutdowns)
{
	const r417::UnloadSteps &steps = r417::defaultUnloadSteps();
	EXPECT_EQ(steps.dockShutdown, &workspace_shutdown);
	EXPECT_EQ(steps.depthShutdown, &shutdownDepthRuntime);
	EXPECT_EQ(steps.closeMattingSettings, &closeAllMattingSettings);
	EXPECT_EQ(steps.gradeEditorShutdown, &closeAllGradeEditors);
	EXPECT_EQ(steps.regionEditorShutdown, &closeAllRegionEditors);
}

TEST(ModuleUnload, ShutdownStepsAreSafeWhenNothingStarted)
{
	// Twice: every step is idempotent.
	for (int i = 0; i < 2; ++i)
		r417::runUnload(r417::defaultUnloadSteps());
	// After shutdown, a null filter or source is refused with false.
	EXPECT_FALSE(openGradeEditorForFilter(nullptr));
	EXPECT_FALSE(workspace_show_for_source(nullptr, 0, -1));
}
