// The count of waited graphics tasks (compat::runGraphicsTaskWait) called on
// the application's thread. A binary that uses it links with
// -Wl,--wrap=_ZN6compat19runGraphicsTaskWaitEPFvPvES0_ and
// tests/support/graphics_wait_count.cpp.
#pragma once

namespace testenv {

int uiGraphicsWaits();

} // namespace testenv
