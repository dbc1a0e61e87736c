// What the dock calls in the depth subsystem: its panel and the routing
// worker; the calls core makes are declared in core/host/ui_calls.h.
#pragma once

#include "core/host/ui_calls.h"

#include <obs.h>

class QWidget;

// Stops the depth routing worker for good, after its queued passes; safe when
// it never started.
void stopRoutingThread();
// The depth panel for a camera and its matting filter, a child of parent (null:
// the caller re-parents it).
QWidget *createDepthPanel(obs_source_t *camera, obs_source_t *filter, QWidget *parent);
// Cancels what the user is doing in a depth panel (typed text, a drag) and
// commits nothing; any other widget or null: nothing. Same as flushDepthPanel.
void cancelDepthPanel(QWidget *widget);
void flushDepthPanel(QWidget *widget);
