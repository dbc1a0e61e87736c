// A test module with its own scene-background worker: the test posts prewarms
// through the two exports below, and the module stops the worker in its
// unload, when the host's graphics thread has already stopped.
#include "core/scene_background/scene_bg08_worker.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()

MODULE_EXPORT bool obs_module_load(void)
{
	scene_bg08_worker_enable();
	return true;
}

MODULE_EXPORT bool scene_bg_probe_post(obs_source_t *source)
{
	return scene_bg08_prewarm_source(source);
}

MODULE_EXPORT uint64_t scene_bg_probe_finished(void)
{
	return scene_bg08_worker_stats().finished;
}

MODULE_EXPORT void obs_module_unload(void)
{
	scene_bg08_worker_stop();
	const auto stats = scene_bg08_worker_stats();
	blog(LOG_INFO, "[bg-probe] stopped: queued=%llu finished=%llu rendered=%llu targets=%llu",
	     (unsigned long long)stats.queued, (unsigned long long)stats.finished, (unsigned long long)stats.rendered,
	     (unsigned long long)stats.targets_created);
}
