#include "core/module/module_lifecycle.h"

#include "core/camera/camera_source.h"
#include "core/filter/matting_filter.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/properties_refresh.h"
#include "core/host/ui_calls.h"
#include "core/module/module_state.h"

#include <obs-module.h>

namespace r417 {

bool moduleLoad()
{
	compat::setModuleUnloading(false);
	obs_register_source(&kMattingFilterInfo);
	obs_register_source(&kGradeOnlyFilterInfo);
	obs_register_source(&kCameraSourceInfo);
	obs_register_source(&orv_depth08);
	r417_log_filter(LOG_INFO, "loaded %s", kVersion);
	return true;
}

void modulePostLoad()
{
	workspace_register_frontend_events();
}

const UnloadSteps &defaultUnloadSteps()
{
	static const UnloadSteps steps{
		workspace_shutdown,   shutdownDepthRuntime,  closeAllMattingSettings,
		closeAllGradeEditors, closeAllRegionEditors,
	};
	return steps;
}

void runUnload(const UnloadSteps &steps)
{
	steps.dockShutdown();
	steps.depthShutdown();
	steps.closeMattingSettings();
	steps.gradeEditorShutdown();
	steps.regionEditorShutdown();
}

void moduleUnload()
{
	// Waited graphics tasks issued from here on run in place: the host has
	// already stopped its graphics thread.
	compat::setModuleUnloading(true);
	runUnload(defaultUnloadSteps());
	dropPendingPropertiesRefreshes();
	// The host destroys every source (and so every grade's worker) before it
	// unloads modules: no table build is left to help.
	grade08_lut_pool::shared().stop();
	compat::releaseSourceIndex();
	r417_log_filter(LOG_INFO, "unloaded %s", kVersion);
}

} // namespace r417
