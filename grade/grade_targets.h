// The three grade targets of a grading filter, the snapshot that compares and
// stores one target's values, the patch task that writes a target on the
// graphics task queue and reads the settings back, and the undo history of
// snapshots.
#pragma once

#include <obs.h>

#include <QByteArray>
#include <QList>

#include <functional>

enum GradeTarget08 : int {
	kGradeForeground = 0,
	kGradeBackground = 1,
	kGradeOverall = 2,
};

// The sub-object of the filter's settings that holds a target; null for the
// foreground, which lives at the root.
const char *gradeTargetKey(int target);

// Default when data is null, the key has no value and no default, or the
// stored number is not finite; else the number clamped to [min, max].
double readClampedDouble(obs_data_t *data, const char *key, double fallback, double min, double max);
// "{}" for null; else the settings' JSON (user values) in compact form with
// the keys of every object sorted, so equal states give equal bytes.
QByteArray settingsJson(obs_data_t *data);
// The object of the settings that holds the target (a new reference; null
// when a sub-object is missing).
obs_data_t *targetData(obs_data_t *settings, int target);
// A new object with exactly the target's values, normalised: every grade08_
// key, "grade08_mask" (the empty mask when missing) and, for the foreground,
// "gain" and "saturation".
obs_data_t *targetSnapshot(obs_data_t *settings, int target);
// settingsJson of targetSnapshot; for the background and overall targets of a
// grade-only filter (read at its root) "gain" and "saturation" are left out.
QByteArray targetSnapshotJson(obs_data_t *settings, int target, bool withoutGain = false);

// A new reference of a weak source that is still alive, or null.
obs_source_t *grade_live_source(obs_weak_source_t *weak);

// ---- Patch task --------------------------------------------------------------

enum GradePatchStatus : int {
	kGradePatchDone = 0,       // applied; readBack holds the settings with defaults
	kGradePatchRefused = 1,    // the patch is empty or returned null
	kGradePatchRemoved = 2,    // the source is gone, or its settings are not available
	kGradePatchReadFailed = 3, // applied, but the settings could not be read back
};

using GradePatch = std::function<obs_data_t *(obs_data_t *settings)>;

struct grade_patch_task {
	obs_source_t *source = nullptr; // a reference held by the submitter
	const GradePatch *patch = nullptr;
	int status = kGradePatchRemoved;
	obs_data_t *readBack = nullptr;
};

struct grade_patch_result {
	int status = kGradePatchRemoved;
	obs_data_t *readBack = nullptr; // owned by the caller
};

// The task body: the patch gets the source's current settings and returns the
// object to update the source with (a new reference), or null to refuse.
void grade_patch_run(grade_patch_task *task);
void grade_patch_task_cb(void *task);
// Runs the patch on the graphics task queue and waits; in place on the
// graphics thread and whenever a waited task could not run (video not
// initialised or stopped, module unloading).
grade_patch_result grade_patch_submit(obs_source_t *source, const GradePatch &patch);

// ---- Undo history --------------------------------------------------------------

constexpr int kGradeHistoryLimit = 64;

// Snapshots of one target; entries[index] is applied, later entries are the
// redo states.
struct TargetHistory {
	QList<QByteArray> entries;
	int index = 0;

	void reset(const QByteArray &snapshot)
	{
		entries = {snapshot};
		index = 0;
	}
};

// Appends a snapshot (nothing when it equals the applied one), dropping the
// redo states and the oldest entry beyond the limit.
void pushHistory(TargetHistory &history, const QByteArray &snapshot);
