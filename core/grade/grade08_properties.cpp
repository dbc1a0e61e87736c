#include "core/grade/grade08_properties.h"

#include "core/host/ui_calls.h"

void grade08_properties(obs_properties_t *parent, obs_source_t *filter)
{
	if (!parent)
		return;
	obs_properties_t *group = obs_properties_create();
	obs_properties_add_bool(group, "grade08_enabled", "启用前景调色");
	obs_properties_add_button2(group, "grade08_editor", "打开调色面板 · 基础 / HSL / 曲线 / 蜘蛛网 / 蒙版",
				   grade08_editor_clicked, filter);
	// The host refuses a group whose names clash with the sheet's, and then leaves it to us.
	if (!obs_properties_add_group(parent, "grade08_group", "08 · 前景调色", OBS_GROUP_NORMAL, group))
		obs_properties_destroy(group);
}

bool grade08_editor_clicked(obs_properties_t *, obs_property_t *, void *data)
{
	try {
		return openGradeEditorForFilter(static_cast<obs_source_t *>(data));
	} catch (...) {
		return false;
	}
}
