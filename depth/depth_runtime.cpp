#include "depth/depth_services.h"

void shutdownDepthRuntime()
{
	stopRoutingThread();
}

void captureFocusMatte(obs_source_t *, gs_texture_t *, uint32_t, uint32_t) {}

// No depth panel is made (null): the workspace shows its unavailable label.
QWidget *createDepthPanel(obs_source_t *, obs_source_t *, QWidget *)
{
	return nullptr;
}

void cancelDepthPanel(QWidget *) {}
