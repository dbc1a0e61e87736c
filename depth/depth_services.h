// What the filter core and the dock call in the depth subsystem.
#pragma once

#include <obs.h>

class QWidget;

// The depth filter's source-type record, filled before the host calls any export.
extern obs_source_info orv_depth08;

// Module unload: stops the routing worker, then the depth runtime; safe when
// neither ever started.
void shutdownDepthRuntime();
// Stops the depth routing worker; safe when it never started.
void stopRoutingThread();
// Graphics thread, inside the matting filter's frame: hands the captured input
// to the depth filter that uses this matting filter for its focus.
void captureFocusMatte(obs_source_t *filter, gs_texture_t *input, uint32_t width, uint32_t height);
// The depth panel for a camera and its matting filter, a child of parent (null:
// the caller re-parents it); null when it cannot be made.
QWidget *createDepthPanel(obs_source_t *camera, obs_source_t *filter, QWidget *parent);
// Ends what the user is doing in a depth panel; any other widget or null: nothing.
void cancelDepthPanel(QWidget *widget);
