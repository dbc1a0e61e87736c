#include "depth/depth_services.h"

void shutdownDepthRuntime()
{
	stopRoutingThread();
}

void captureFocusMatte(obs_source_t *, gs_texture_t *, uint32_t, uint32_t) {}
