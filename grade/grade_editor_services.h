// The grade editor's page for the workspace; the calls core makes are
// declared in core/host/ui_calls.h.
#pragma once

#include "core/host/ui_calls.h"
#include "workspace/workspace_layout.h"

#include <obs.h>

// The grade editor's page for the workspace's Grading module; an empty Content
// (shown as unavailable) when refused.
WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
