#include "depth/depth_services.h"

void stopRoutingThread() {}

// No depth panel is made (null): the workspace shows its unavailable label.
QWidget *createDepthPanel(obs_source_t *, obs_source_t *, QWidget *)
{
	return nullptr;
}

void cancelDepthPanel(QWidget *) {}
