// The region editor's writes of safety-region keys.
#pragma once

#include "editors/shape13.h"

#include <obs.h>

// Writes x0, y0, x1, y1 (the rect's edges), shape (the kind, as a double) and
// path (the nodes as compact JSON, "[]" when empty) of the region in the
// shape's slot; nothing for a slot outside 0..7.
void writeRegionGeometry(obs_data_t *settings, const Shape13 &shape);
