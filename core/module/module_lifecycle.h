// Start-up and shut-down of the module's subsystems.
#pragma once

namespace r417 {

// Registers the four source types in their fixed order and logs the load line.
bool moduleLoad();
// Starts the workspace dock.
void modulePostLoad();
// Tears the subsystems down in their fixed order and logs the unload line.
void moduleUnload();

// The shutdown steps of moduleUnload, in order; replaceable for tests.
struct UnloadSteps {
	void (*dockShutdown)();
	void (*depthShutdown)();
	void (*closeMattingSettings)();
	void (*gradeEditorShutdown)();
	void (*regionEditorShutdown)();
};
const UnloadSteps &defaultUnloadSteps();
void runUnload(const UnloadSteps &steps);

} // namespace r417
