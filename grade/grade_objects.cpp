/*
 * Collects the grade objects an editor works on, with their parameters, and loads a full preset
 * into them. Each object is kept as a state entry, a target and a role at the same index of three
 * lists, and reading, writing and comparing go by that index. A load checks that the live settings
 * still equal the collected state, writes the preset, reads it back and returns to the collected
 * state if the two differ. Scene-linked objects have their own grade sources; otherwise one filter
 * holds the three roles.
 */
#include "grade/grade_objects.h"

#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_bg08_group.h"
#include "core/scene_background/scene_bg08_model.h"
#include "grade/grade_editor.h"
#include "grade/grade_targets.h"

#include <QJsonDocument>

#include <string>

using r417::DataRef;
using r417::SourceRef;

namespace {

// A removed source can stay in memory while references to it exist, so a non-null pointer is not
// enough.
bool alive(obs_source_t *source)
{
	return source && !obs_source_removed(source);
}

QJsonObject parseObject(const QByteArray &json)
{
	QJsonObject object = QJsonDocument::fromJson(json).object();
	// Added when missing, so that a snapshot without a mask equals one with an empty mask when
	// whole objects are compared.
	if (!object.contains(QStringLiteral("grade08_mask")))
		object.insert(QStringLiteral("grade08_mask"), QJsonObject());
	return object;
}

// The object's parameters from its grade source's settings (with defaults).
QJsonObject snapshotParams(obs_data_t *settings, int role, bool sceneLinked)
{
	// A scene-linked source is read at the foreground place whatever its role; in the shared
	// filter the role selects the part. grade_objects_apply makes the same split when writing.
	const QByteArray json = sceneLinked ? targetSnapshotJson(settings, kGradeForeground, role != kGradeForeground)
					    : targetSnapshotJson(settings, role);
	return parseObject(json);
}

QString qtString(const std::string &text)
{
	return QString::fromStdString(text);
}

// What an object needs before its settings are read. item is borrowed, so the scene model it
// points into must outlive the pending list.
struct PendingObject {
	scene_bg08_grade_target target;
	int role = 0;
	const scene_bg08_background_entry *item = nullptr;
	QString name; // overrides the owner's name when set
};

// Appends the object with its parameters from settings already read.
void appendObject(GradeObjectSet08 &set, const PendingObject &pending, obs_data_t *settings)
{
	const scene_bg08_grade_target &target = pending.target;
	obs_source_t *owner = target.target_source.get();
	FullPresetObject08 object;
	object.role = fullPresetRoleText(pending.role);
	object.key = qtString(target.identity_key);
	object.sourceId = qtString(compat::sourceUuid(owner ? owner : target.filter.get()));
	// The name falls back in steps: pending.name if set, then the scene item's name if there is an
	// item, then the owner's name, then the role text.
	const char *ownerName = owner ? obs_source_get_name(owner) : nullptr;
	object.name = ownerName ? QString::fromUtf8(ownerName) : object.role;
	if (const scene_bg08_background_entry *item = pending.item) {
		object.sceneItem = item->ref.item_id;
		object.name = qtString(item->name);
		object.materialPath = qtString(item->path);
		object.materialKind = item->kind;
	}
	if (!pending.name.isEmpty())
		object.name = pending.name;
	object.params = snapshotParams(settings, pending.role, set.sceneLinked);
	// The three lists must grow together, or later loops would pair a target with another object's
	// parameters.
	set.state.objects.push_back(std::move(object));
	set.targets.push_back(target);
	set.roles.push_back(pending.role);
}

// Reads the settings of every pending object in one graphics task and builds
// the objects; false when a grade source is missing or removed.
bool appendAll(GradeObjectSet08 &set, const std::vector<PendingObject> &pending)
{
	std::vector<obs_source_t *> sources;
	for (const PendingObject &p : pending) {
		// Checked before the first append, so a false result leaves set as it came.
		if (!alive(p.target.filter.get()))
			return false;
		sources.push_back(p.target.filter.get());
	}
	std::vector<obs_data_t *> snapshots = source_settings_snapshot_all(sources);
	// A list of another length could pair settings with the wrong object, so nothing is appended
	// then.
	const bool complete = snapshots.size() == pending.size();
	for (size_t i = 0; complete && i < pending.size(); ++i)
		appendObject(set, pending[i], snapshots[i]);
	// The snapshots are owned here and released on both outcomes.
	for (obs_data_t *data : snapshots)
		obs_data_release(data);
	return complete;
}

// The objects' parameters read again from their sources (on the graphics
// task thread) equal expected; compareAll reads every object even after a difference.
bool sourcesHold(const GradeObjectSet08 &set, const FullPreset08 &expected, bool compareAll)
{
	if (set.targets.size() != expected.objects.size())
		return false;
	bool same = true;
	for (size_t i = 0; i < set.targets.size(); ++i) {
		const QJsonObject now =
			readGradeObjectParams(set.targets[i].filter.get(), set.roles[i], set.sceneLinked);
		if (now != expected.objects[i].params) {
			same = false;
			if (!compareAll)
				break;
		}
	}
	return same;
}

} // namespace

QJsonObject readGradeObjectParams(obs_source_t *gradeSource, int role, bool sceneLinked)
{
	// Null in place of values makes this a read; DataRef releases the settings that come back.
	DataRef settings(source_settings_exchange(gradeSource, nullptr, true));
	return snapshotParams(settings.get(), role, sceneLinked);
}

bool addGradeObject(GradeObjectSet08 &set, const scene_bg08_grade_target &target, int role,
		    const scene_bg08_background_entry *item)
{
	if (!alive(target.filter.get()))
		return false;
	DataRef settings(source_settings_exchange(target.filter.get(), nullptr, true));
	appendObject(set, PendingObject{target, role, item, QString()}, settings.get());
	return true;
}

// Sends the parameters through the same snapshot and mask step as live settings, so that the
// results can be compared like for like.
QJsonObject normalizedObjectParams(const QJsonObject &params, bool foreground)
{
	DataRef data(settingsFromJson(QJsonDocument(params).toJson(QJsonDocument::Compact)));
	return parseObject(targetSnapshotJson(data.get(), kGradeForeground, !foreground));
}

// The caller owns the result. Unreadable JSON gives empty settings instead of null.
obs_data_t *settingsFromJson(const QByteArray &json)
{
	obs_data_t *data = obs_data_create_from_json(json.constData());
	return data ? data : obs_data_create();
}

void grade_objects_apply(const GradeObjectSet08 &set, const FullPreset08 &preset)
{
	const size_t n = std::min(set.targets.size(), preset.objects.size());
	for (size_t i = 0; i < n; ++i) {
		obs_source_t *source = set.targets[i].filter.get();
		// A dead source is skipped without a report; grade_objects_load_run learns the outcome by
		// reading the sources back.
		if (!alive(source))
			continue;
		DataRef values(
			settingsFromJson(QJsonDocument(preset.objects[i].params).toJson(QJsonDocument::Compact)));
		const int role = set.roles[i];
		if (set.sceneLinked || role == kGradeForeground) {
			DataRef none(source_settings_exchange(source, values.get(), false));
			continue;
		}
		// The filter keeps this grade in a sub-object: merged into what it holds now.
		const char *key = gradeTargetKey(role);
		// Read inside the loop, since unlinked targets share one filter and an earlier round may
		// just have written to it.
		DataRef current(source_settings_exchange(source, nullptr, true));
		DataRef sub(current ? obs_data_get_obj(current.get(), key) : nullptr);
		DataRef merged(source_settings_copy(sub.get(), false));
		// Laying the values over the copy keeps members they do not mention: a 1 and b 2 with a
		// new b 3 become a 1 and b 3.
		obs_data_apply(merged.get(), values.get());
		DataRef patch(obs_data_create());
		obs_data_set_obj(patch.get(), key, merged.get());
		DataRef none(source_settings_exchange(source, patch.get(), false));
	}
}

void grade_objects_load_run(FullPresetLoadJob08 *job)
{
	if (!job || !job->current || !job->preset)
		return;
	const GradeObjectSet08 &current = *job->current;
	const FullPreset08 &preset = *job->preset;
	job->applied = false;
	// Nothing has been written yet, so the early returns below leave nothing to roll back.
	job->rollbackConfirmed = true;
	// The whole set is checked before the first write, so that a source already gone cannot leave
	// the load half done.
	for (const scene_bg08_grade_target &target : current.targets)
		if (!alive(target.filter.get()))
			return;
	// A difference means the settings changed after they were collected. Stopping here keeps that
	// change, which both the preset and a rollback would overwrite.
	if (!sourcesHold(current, current.state, false))
		return;
	grade_objects_apply(current, preset);
	job->applied = sourcesHold(current, preset, false);
	if (job->applied)
		return;
	// One mismatch puts the collected state back on the whole set. If applied and
	// rollbackConfirmed are both false, neither state could be confirmed in the sources.
	grade_objects_apply(current, current.state);
	job->rollbackConfirmed = sourcesHold(current, current.state, true);
}

void grade_objects_load_task_cb(void *job)
{
	// job must point to a FullPresetLoadJob08 that stays alive, with its current and preset, until
	// this returns; the outcome is stored in it.
	grade_objects_load_run(static_cast<FullPresetLoadJob08 *>(job));
}

// ---- The editor's grade objects ------------------------------------------------

bool GradeEditor::collectGradeObjects(GradeObjectSet08 &out)
{
	SourceRef filter(grade_live_source(filterRef));
	if (!filter)
		return false;
	SourceRef cam(grade_live_source(cameraRef));
	// Without a camera the model stays empty. The unlinked case can go on, with the filter's id in
	// place of the camera's.
	const scene_bg08_scene_model model = cam ? scene_bg08_build_scene_model(cam.get()) : scene_bg08_scene_model();

	// Filled aside and moved into out at the end, so a failed collection leaves out unchanged.
	GradeObjectSet08 set;
	set.sceneLinked = sceneLinked;
	set.state.sceneId = qtString(model.scene_uuid);
	set.state.groupId = model.in_group ? qtString(model.group_uuid) : QString();
	set.state.cameraId = qtString(compat::sourceUuid(cam ? cam.get() : filter.get()));

	std::vector<PendingObject> pending;
	if (!sceneLinked) {
		// One read of the filter's settings; the material is taken from it, so
		// that a material changed since the editor's last look changes the key.
		DataRef settings(source_settings_exchange(filter.get(), nullptr, true));
		const int kind = int(obs_data_get_int(settings.get(), "background08_kind"));
		const char *fileText = obs_data_get_string(settings.get(), "background08_file");
		const std::string file = fileText ? fileText : "";
		const std::string uuid = compat::sourceUuid(filter.get());
		const std::shared_ptr<obs_source_t> shared = scene_bg08_share_ref(filter.get());
		// Kind 2 with file a.png gives a background key ending in ":1:2:a.png", so another
		// material gives another key. The other two keys depend on the filter alone.
		const std::string keys[3] = {uuid + ":0", uuid + ":1:" + std::to_string(kind) + ":" + file,
					     uuid + ":2"};
		// Roles are appended in the order 0, 1, 2, which is why index 1 below is the background.
		for (int role = 0; role < 3; ++role)
			appendObject(set,
				     PendingObject{scene_bg08_grade_target{shared, shared, keys[role]}, role, nullptr,
						   role == kGradeBackground ? QStringLiteral("内置背景") : QString()},
				     settings.get());
		// The built-in background has no scene item; its material is the filter's.
		FullPresetObject08 &object = set.state.objects[1];
		object.materialPath = QString::fromStdString(file);
		object.materialKind = kind;
		object.sceneItem = -1;
		out = std::move(set);
		return true;
	}

	if (!cam || !model.in_group)
		return false;
	// The order is foreground, backgrounds as the model lists them, then overall. It has to be
	// stable, because fullPresetStillCurrent compares positions.
	pending.push_back(PendingObject{scene_bg08_resolve_grade_target(cam.get(), filter.get(), kGradeForeground),
					kGradeForeground, nullptr, QString()});
	for (const scene_bg08_background_entry &item : model.backgrounds)
		pending.push_back(PendingObject{scene_bg08_resolve_background_target(cam.get(), filter.get(), item),
						kGradeBackground, &item, QString()});
	pending.push_back(PendingObject{scene_bg08_resolve_grade_target(cam.get(), filter.get(), kGradeOverall),
					kGradeOverall, nullptr, QString()});
	if (!appendAll(set, pending))
		return false;
	out = std::move(set);
	return true;
}

bool GradeEditor::prepareGradeObjects()
{
	if (!sceneLinked)
		return true;
	std::string error;
	SourceRef filter(grade_live_source(filterRef));
	SourceRef cam(grade_live_source(cameraRef));
	bool ready = filter && cam && scene_bg08_build_scene_model(cam.get()).in_group;
	// Migration is tried only for a camera inside a group; a missing source or group goes straight
	// to the status message.
	if (ready)
		ready = scene_bg08_migrate_camera(cam.get(), filter.get(), &error);
	if (!ready)
		setStatus(QStringLiteral("无法准备全部调色对象：") + QString::fromStdString(error));
	return ready;
}

bool GradeEditor::fullPresetStillCurrent(const FullPreset08 &expected, GradeObjectSet08 &current)
{
	// current is filled here and stays filled even if a later comparison returns false.
	if (!collectGradeObjects(current))
		return false;
	const FullPreset08 &now = current.state;
	if (now.sceneId != expected.sceneId || now.cameraId != expected.cameraId || now.groupId != expected.groupId)
		return false;
	std::vector<size_t> mapping;
	QString message;
	if (!matchFullPresetObjects(expected, now, mapping, message))
		return false;
	// Loading pairs objects by index, so finding them is not enough: a mapping of 0, 2, 1 is
	// refused.
	for (size_t i = 0; i < mapping.size(); ++i)
		if (mapping[i] != i)
			return false;
	return true;
}
