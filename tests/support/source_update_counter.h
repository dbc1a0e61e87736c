// Counts obs_source_update calls per source: the test binary's own definition
// of the host call stands in front of the host's and forwards to it.
#pragma once

#include <obs.h>

namespace testenv {

int sourceUpdateCount(obs_source_t *source);

} // namespace testenv
