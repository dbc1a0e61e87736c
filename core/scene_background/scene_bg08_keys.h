// Private-settings keys and the names of what the scene-background manager
// creates in a scene.
#pragma once

namespace scene_bg08 {

// Private settings of the camera-and-background group's source.
constexpr const char *kCameraKey = "scene_background08_camera";     // camera's id
constexpr const char *kSelectedKey = "scene_background08_selected"; // item key of the selected background
constexpr const char *kMigratedKey = "scene_background08_migrated"; // the filter's background was moved in
// Private settings of a background scene item: 1 cover, 0 contain.
constexpr const char *kFitKey = "scene_background08_fit";
// Private settings of a private grade-only filter: "<id>:overall" or "<id>:background".
constexpr const char *kGradeOwnerKey = "scene_background08_grade_owner";

constexpr const char *kOverallSuffix = ":overall";
constexpr const char *kBackgroundSuffix = ":background";

constexpr const char *kGroupName = "Orvane · 摄像头与背景";
constexpr const char *kColourName = "Orvane · 纯色背景";
constexpr const char *kMediaName = "Orvane · 背景";
constexpr const char *kReplaceSuffix = " · 替换";
constexpr const char *kGradeFilterName = "Orvane · 独立调色";

} // namespace scene_bg08
