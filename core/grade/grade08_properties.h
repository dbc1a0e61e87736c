// The foreground-grade group of a filter's property sheet: the grade switch and
// the button that opens the grade editor.
#pragma once

#include <obs.h>

// Adds the group "grade08_group" to parent; filter may be null (sheet without a source).
void grade08_properties(obs_properties_t *parent, obs_source_t *filter);
// Button callback: opens the grade editor for the filter in `data`; true when it
// opened, so the host refreshes the sheet.
bool grade08_editor_clicked(obs_properties_t *props, obs_property_t *property, void *data);
