/*
 * Reads a target's values out of a filter's settings, brings them to one comparable form, and
 * writes changes back through a task that the caller waits for. Snapshots pass through the grade
 * parameter reader and writer, so their JSON bytes can be compared directly, which the undo
 * history relies on to skip repeats. Objects returned as obs_data_t carry a reference that the
 * caller releases.
 */
#include "grade/grade_targets.h"

#include "core/grade/grade08_settings.h"
#include "core/host/data_json.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

using r417::DataRef;
using r417::SourceRef;

namespace {

constexpr const char *kEmptyMaskJson = "{\"enabled\":false,\"invert\":false,\"shapes\":[]}";

} // namespace

obs_source_t *grade_live_source(obs_weak_source_t *weak)
{
	obs_source_t *source = weak ? obs_weak_source_get_source(weak) : nullptr;
	// A removed source can still be held by others, so the weak lookup may succeed; the reference
	// it gave must be released.
	if (source && obs_source_removed(source)) {
		obs_source_release(source);
		return nullptr;
	}
	return source;
}

const char *gradeTargetKey(int target)
{
	switch (target) {
	case kGradeBackground:
		return "background_grade08";
	case kGradeOverall:
		return "overall_grade08";
	default:
		return nullptr;
	}
}

double readClampedDouble(obs_data_t *data, const char *key, double fallback, double min, double max)
{
	// A missing key would read as 0 and pass as a real number: an unset gain would become 0.25
	// after clamping instead of 1.0.
	if (!data || !key || (!obs_data_has_user_value(data, key) && !obs_data_has_default_value(data, key)))
		return fallback;
	const double value = obs_data_get_double(data, key);
	if (!std::isfinite(value))
		return fallback;
	return std::clamp(value, min, max);
}

QByteArray settingsJson(obs_data_t *data)
{
	if (!data)
		return QByteArrayLiteral("{}");
	const std::string json = r417::dataJson(data);
	const QJsonDocument doc =
		QJsonDocument::fromJson(json.empty() ? QByteArrayLiteral("{}") : QByteArray::fromStdString(json));
	if (!doc.isObject())
		return QByteArrayLiteral("{}");
	return doc.toJson(QJsonDocument::Compact);
}

obs_data_t *targetData(obs_data_t *settings, int target)
{
	if (!settings)
		return nullptr;
	const char *key = gradeTargetKey(target);
	if (!key) {
		// Adds a reference so that the caller can release the result the same way in both cases.
		obs_data_addref(settings);
		return settings;
	}
	return obs_data_get_obj(settings, key);
}

obs_data_t *targetSnapshot(obs_data_t *settings, int target)
{
	DataRef data(targetData(settings, target));
	obs_data_t *out = obs_data_create();
	grade08_params params;
	// Going through grade08_params into an empty object leaves behind keys that are not grade
	// parameters.
	grade08_params_read(data.get(), &params);
	grade08_params_write(out, &params);
	DataRef mask(data ? obs_data_get_obj(data.get(), "grade08_mask") : nullptr);
	if (!mask)
		mask.reset(obs_data_create_from_json(kEmptyMaskJson));
	obs_data_set_obj(out, "grade08_mask", mask.get());
	if (target == kGradeForeground) {
		obs_data_set_double(out, "gain", readClampedDouble(settings, "gain", 1.0, 0.25, 2.0));
		obs_data_set_double(out, "saturation", readClampedDouble(settings, "saturation", 1.0, 0.0, 2.0));
	}
	return out;
}

QByteArray targetSnapshotJson(obs_data_t *settings, int target, bool withoutGain)
{
	DataRef snapshot(targetSnapshot(settings, target));
	if (withoutGain) {
		obs_data_erase(snapshot.get(), "gain");
		obs_data_erase(snapshot.get(), "saturation");
	}
	return settingsJson(snapshot.get());
}

void grade_patch_run(grade_patch_task *task)
{
	if (!task)
		return;
	// Early returns below report this status unless they set another.
	task->status = kGradePatchRemoved;
	if (!task->source || obs_source_removed(task->source))
		return;
	DataRef current(obs_source_get_settings(task->source));
	if (!current)
		return;
	// obs_source_get_settings returns the live object, not a copy, so anything the patch changes
	// in it stays changed even if it then returns null.
	DataRef next(task->patch && *task->patch ? (*task->patch)(current.get()) : nullptr);
	current.reset();
	if (!next) {
		task->status = kGradePatchRefused;
		return;
	}
	// The patch is outside code, so removal is checked again right before the update.
	if (obs_source_removed(task->source))
		return;
	// The update merges: keys absent from next keep their present values.
	obs_source_update(task->source, next.get());
	next.reset();
	DataRef settings(obs_source_get_settings(task->source));
	if (!settings) {
		task->status = kGradePatchReadFailed;
		return;
	}
	task->readBack = source_settings_copy(settings.get(), true);
	task->status = task->readBack ? kGradePatchDone : kGradePatchReadFailed;
}

void grade_patch_task_cb(void *task)
{
	grade_patch_run(static_cast<grade_patch_task *>(task));
}

grade_patch_result grade_patch_submit(obs_source_t *source, const GradePatch &patch)
{
	if (!source || obs_source_removed(source))
		return {kGradePatchRemoved, nullptr};
	if (!patch)
		return {kGradePatchRefused, nullptr};
	// Holds the source for the whole wait. The task and the patch are passed by address, which
	// works only because the call returns after the task has run.
	SourceRef ref(obs_source_get_ref(source));
	if (!ref || obs_source_removed(ref.get()))
		return {kGradePatchRemoved, nullptr};
	grade_patch_task task;
	task.source = ref.get();
	task.patch = &patch;
	compat::runGraphicsTaskWait(grade_patch_task_cb, &task);
	return {task.status, task.readBack};
}

void pushHistory(TargetHistory &history, const QByteArray &snapshot)
{
	// Returns before the redo states are cut, so pushing the applied snapshot again keeps them.
	if (!history.entries.isEmpty() && history.index >= 0 && history.index < history.entries.size() &&
	    history.entries[history.index] == snapshot)
		return;
	// With 5 entries and index 2, the first 3 stay, the new one becomes the fourth, and index ends
	// at 3.
	const int keep = std::clamp(history.index + 1, 0, int(history.entries.size()));
	while (history.entries.size() > keep)
		history.entries.removeLast();
	history.entries.append(snapshot);
	history.index = int(history.entries.size()) - 1;
	while (history.entries.size() > kGradeHistoryLimit) {
		history.entries.removeFirst();
		// The index moves down with the entries: 65 entries at index 64 become 64 at index 63.
		--history.index;
	}
}
