// The grade objects of the editor's scene as one set (foreground, every
// background, overall grade), each with the source that holds its grade and
// its current parameters, and the one graphics task that writes a full preset
// to all of them, verifies it and rolls back on any difference.
#pragma once

#include "core/scene_background/scene_bg08_grade.h"
#include "grade/grade_full_preset.h"

#include <obs.h>

#include <QByteArray>
#include <QJsonObject>

#include <vector>

class GradeEditor;
struct scene_bg08_background_entry;

struct GradeObjectSet08 {
	FullPreset08 state;
	std::vector<scene_bg08_grade_target> targets;
	std::vector<int> roles;   // 0 foreground, 1 background, 2 overall
	bool sceneLinked = false; // grades in their own grade sources, else in the filter's settings
};

// Appends one object read from its grade source; false (nothing appended)
// when the record's grade source is null or removed.
bool addGradeObject(GradeObjectSet08 &set, const scene_bg08_grade_target &target, int role,
		    const scene_bg08_background_entry *item);
// An object's parameters as its grade source's settings hold them now: the
// target snapshot of its role, with "grade08_mask".
QJsonObject readGradeObjectParams(obs_source_t *gradeSource, int role, bool sceneLinked);
// File parameters in the form the sources give them back (each value through
// the settings reader and writer), so that a verified load compares like with like.
QJsonObject normalizedObjectParams(const QJsonObject &params, bool foreground);
// A new settings object from JSON text (an empty one when the text is refused).
obs_data_t *settingsFromJson(const QByteArray &json);
// Writes the preset's parameters, object i to the grade source of object i.
void grade_objects_apply(const GradeObjectSet08 &set, const FullPreset08 &preset);

struct FullPresetLoadJob08 {
	GradeEditor *editor = nullptr;
	const GradeObjectSet08 *current = nullptr; // read before, in the order of the sources
	const FullPreset08 *preset = nullptr;      // what to write, in the same order
	bool applied = false;
	bool rollbackConfirmed = true;
};

// On the graphics task thread: checks that every source still holds current,
// writes preset, reads it back and rolls back to current on any difference.
void grade_objects_load_run(FullPresetLoadJob08 *job);
void grade_objects_load_task_cb(void *job);
