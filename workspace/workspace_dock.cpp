#include "workspace/workspace_dock.h"

namespace {
bool g_shuttingDown = false;
}

void workspace_register_frontend_events() {}

void workspace_shutdown()
{
	g_shuttingDown = true;
}

bool workspace_show_for_source(obs_source_t *, int, int)
{
	return false;
}
