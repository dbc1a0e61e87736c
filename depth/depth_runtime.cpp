#include "depth/depth_services.h"

void shutdownDepthRuntime()
{
	stopRoutingThread();
}

void stopRoutingThread() {}

void captureFocusMatte(obs_source_t *, gs_texture_t *, uint32_t, uint32_t) {}

// The depth panel is not built yet.
QWidget *createDepthPanel(obs_source_t *, obs_source_t *, QWidget *)
{
	return nullptr;
}

void cancelDepthPanel(QWidget *) {}
