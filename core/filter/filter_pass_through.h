// Pass-through of a filter's input that survives the filter's removal.
#pragma once

#include <obs.h>

namespace r417 {

// Graphics thread, inside a filter's video_render: the host draws the
// filter's input unchanged. A filter that the host has detached (removed from
// its source while the frame renders) draws nothing, since the host's skip
// call reads the parent without a check.
void filterPassThrough(obs_source_t *filter);

} // namespace r417
