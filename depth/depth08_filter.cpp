/*
 * Implements the life cycle, settings and status of an OBS video filter for a depth lens effect. A
 * static object fills the source description with the callbacks when the module loads. Create and
 * update turn the settings into a Slot, which the filter shares with the depth runtime under the
 * slot's mutex; a change that matters to the depth result clears that result and raises the
 * generation. The status functions read the same Slot, one as JSON for a procedure call, the other
 * as a line of text for a camera. Destroy takes the Slot out of the runtime before it frees the
 * GPU objects and the filter.
 */
#include "depth/depth08_filter.h"

#include "depth/depth08_lens.h"

#include "core/host/callback_guard.h"
#include "core/host/data_json.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"

#include <obs-config.h>
#include <obs-module.h>

#include <QJsonDocument>
#include <QJsonValue>

#include <new>
#include <vector>

// Has static storage, so it is zeroed before any constructor runs; callbacks that the registration
// below does not set stay null.
obs_source_info orv_depth08;

namespace {

// Hosts before 29.1 issue source ids from private settings that are attached
// only after create: the Slot then joins the runtime at the first tick.
constexpr bool kIdsInCreate = LIBOBS_API_VER >= MAKE_SEMANTIC_VERSION(29, 1, 0);

const char *depth08_filter_get_name(void *)
{
	return "Orvane · 景深镜头（实验版）";
}

// Carries the lens from OBS data to Qt through JSON text. A missing or unparsable lens reaches the
// validation as an empty object. The fallback is all or nothing: one rejected value replaces the
// whole lens with the defaults, not just that value.
QJsonObject readLens(obs_data_t *settings)
{
	QJsonObject lens;
	r417::DataRef object(obs_data_get_obj(settings, "lens"));
	if (object) {
		const QJsonDocument doc =
			QJsonDocument::fromJson(QByteArray::fromStdString(r417::dataJson(object.get())));
		if (doc.isObject())
			lens = doc.object();
	}
	if (!depth08_lens_validate(lens, nullptr))
		lens = depth08_lens_defaults();
	return lens;
}

void updateSlot(DepthFilter08 *filter, obs_data_t *settings)
{
	// Parsed before the slot is locked, so that other threads do not wait on the JSON work.
	const QJsonObject lens = readLens(settings);
	// Without a runtime (after shutdown) the filter stays inactive.
	const bool haveRuntime = depth08_runtime() != nullptr;
	const std::string camera = obs_data_get_string(settings, "camera_uuid");
	const std::string matte = obs_data_get_string(settings, "matte_uuid");
	// All three must hold: a runtime, the lens switched on and the selection active. A missing
	// "enabled" counts as off.
	const bool active = haveRuntime && lens.value(QLatin1String("enabled")).toBool(false) &&
			    obs_data_get_bool(settings, "selection_active");
	const bool breathOnly = obs_data_get_bool(settings, "breath_only");

	Slot &slot = *filter->slot;
	std::lock_guard<std::mutex> lock(slot.mutex);
	// Only these inputs and the four lens keys below make the old depth result useless. Any other
	// lens change keeps the result and just raises settings_revision. From generation 4 and
	// revision 7, a new "mode" gives 5 and 8, another lens key 4 and 8, a new camera alone 5 and
	// 7.
	bool restart = camera != slot.camera_uuid || matte != slot.matte_uuid || active != slot.active;
	for (const char *key : {"background_m", "depth_scale", "mode", "auto_focus"})
		restart = restart || lens.value(QLatin1String(key)) != slot.lens.value(QLatin1String(key));
	if (lens != slot.lens)
		++slot.settings_revision;
	if (restart) {
		++slot.generation;
		slot.result = DepthResult08();
		slot.status = active ? QString::fromUtf8("景深准备中 · 保持清晰")
				     : QString::fromUtf8("未选中或已关闭 · 不进行景深运算");
	}
	// Stored last, because the comparisons above need the previous values.
	slot.lens = lens;
	slot.active = active;
	slot.breath_only = breathOnly;
	slot.camera_uuid = camera;
	slot.matte_uuid = matte;
}

// The unique_ptr owns the filter until every step is done; `out` is set last and stays null before
// that.
void *depth08_filter_create(obs_data_t *settings, obs_source_t *source)
{
	DepthFilter08 *out = nullptr;
	guardCallback(r417_log_depth, "depth filter create", [&] {
		std::unique_ptr<DepthFilter08> filter(new DepthFilter08);
		filter->source = source;
		filter->slot = std::make_shared<Slot>();
		// Where ids come later this is skipped, and the slot is still filled with settings while
		// it waits for its registration.
		if (kIdsInCreate)
			depth08_filter_register(filter.get());
		updateSlot(filter.get(), settings);
		proc_handler_add(obs_source_get_proc_handler(source), "void depth08_status(out string json)",
				 depth08_status_proc, filter.get());
		out = filter.release();
	});
	return out;
}

// The runtime may still share the Slot after the filter is gone, so the Slot is left inactive and
// with a new generation instead of being assumed dead.
void depth08_filter_destroy(void *data)
{
	auto *filter = static_cast<DepthFilter08 *>(data);
	if (!filter)
		return;
	guardCallback(r417_log_depth, "depth filter destroy", [&] {
		std::string id;
		{
			// The id is copied in a block of its own so that the mutex is free again when the
			// runtime is called and when this thread locks it a second time below; a std::mutex
			// cannot be locked twice by one thread.
			std::lock_guard<std::mutex> lock(filter->slot->mutex);
			id = filter->slot->id;
		}
		if (filter->registered.load())
			depth08_runtime_remove_slot(id);
		std::lock_guard<std::mutex> lock(filter->slot->mutex);
		filter->slot->active = false;
		++filter->slot->generation;
	});
	// Textures and effects may only be destroyed inside the graphics context, and before the
	// filter that points to them is deleted.
	obs_enter_graphics();
	depth08_release_gpu(filter);
	if (filter->effect)
		gs_effect_destroy(filter->effect);
	filter->effect = nullptr;
	obs_leave_graphics();
	delete filter;
}

void depth08_filter_get_defaults(obs_data_t *settings)
{
	// The lens is set as a default, so readLens gets this object as long as the user has stored
	// none. OBS takes its own reference, and the holder lets go of the one made here.
	guardCallback(r417_log_depth, "depth filter defaults", [&] {
		const QByteArray json = QJsonDocument(depth08_lens_defaults()).toJson(QJsonDocument::Compact);
		r417::DataRef lens(obs_data_create_from_json(json.constData()));
		if (lens)
			obs_data_set_default_obj(settings, "lens", lens.get());
	});
}

// Does its work in the constructor, at module load, so the description is complete before the
// module's code can hand it to OBS.
struct Depth08Registration {
	Depth08Registration()
	{
		orv_depth08.id = "orv_depth08";
		orv_depth08.type = OBS_SOURCE_TYPE_FILTER;
		// Custom draw tells OBS that the render callback brings its own effect; the sRGB flag says
		// that it handles linear colour.
		orv_depth08.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
		orv_depth08.get_name = depth08_filter_get_name;
		orv_depth08.create = depth08_filter_create;
		orv_depth08.destroy = depth08_filter_destroy;
		orv_depth08.get_defaults = depth08_filter_get_defaults;
		orv_depth08.update = depth08_filter_update;
		orv_depth08.video_tick = depth08_filter_video_tick;
		orv_depth08.video_render = depth08_filter_video_render;
	}
};
// Nothing reads this object, but without it orv_depth08 would keep a null id and null callbacks.
const Depth08Registration g_registration;

} // namespace

// Can be called again until it returns true. It fails while the source has no uuid or there is no
// runtime; an id once found is kept for the next try.
bool depth08_filter_register(DepthFilter08 *filter)
{
	if (filter->registered.load())
		return true;
	{
		std::lock_guard<std::mutex> lock(filter->slot->mutex);
		if (filter->slot->id.empty())
			filter->slot->id = compat::sourceUuid(filter->source);
		if (filter->slot->id.empty())
			return false;
	}
	if (!depth08_runtime())
		return false;
	depth08_runtime_add_slot(filter->slot);
	// Set only after the slot was added, since destroy takes this flag as proof that there is a
	// slot to remove.
	filter->registered.store(true);
	return true;
}

void depth08_filter_update(void *data, obs_data_t *settings)
{
	auto *filter = static_cast<DepthFilter08 *>(data);
	if (!filter || !settings)
		return;
	guardCallback(r417_log_depth, "depth filter update", [&] { updateSlot(filter, settings); });
}

void depth08_status_proc(void *data, calldata_t *cd)
{
	auto *filter = static_cast<DepthFilter08 *>(data);
	if (!filter || !cd)
		return;
	guardCallback(r417_log_depth, "depth status", [&] {
		Slot &slot = *filter->slot;
		std::lock_guard<std::mutex> lock(slot.mutex);
		// Starts from the worker's last reply; the inserts below replace keys of the same name, so
		// the filter's own values win.
		QJsonObject json = slot.result.reply;
		json.insert(QStringLiteral("status"), slot.status);
		json.insert(QStringLiteral("active"), slot.active);
		// JSON numbers are doubles here, so counters are exact up to 2^53.
		json.insert(QStringLiteral("current_generation"), static_cast<double>(slot.generation));
		json.insert(QStringLiteral("settings_revision"), static_cast<double>(slot.settings_revision));
		json.insert(QStringLiteral("submitted_jobs"), static_cast<double>(slot.submitted_jobs));
		json.insert(QStringLiteral("age_ms"), depth08_now_ms() - slot.result.stamp);
		json.insert(QStringLiteral("effect_failed"), filter->effect_failed.load());
		json.insert(QStringLiteral("gpu_resident"), filter->gpu_resident.load());
		json.insert(QStringLiteral("depth_uploads"), static_cast<double>(filter->depth_uploads.load()));
		json.insert(QStringLiteral("depth_uploads_reused"),
			    static_cast<double>(filter->depth_uploads_reused.load()));
		json.insert(QStringLiteral("idle_releases"), static_cast<double>(filter->idle_releases.load()));
		json.insert(QStringLiteral("render_amount"), filter->render_amount.load());
		json.insert(QStringLiteral("render_zoom"), filter->render_zoom.load());
		const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
		calldata_set_string(cd, "json", text.constData());
	});
}

// The first active slot of this camera with a valid reply decides the text and ends the search.
// Without one, the last matching slot visited does, and with no match the prompt to choose a
// background stays.
QString depth08_status_text(obs_source_t *camera)
{
	if (!camera)
		return QString::fromUtf8("未关联摄像头");
	const std::string cameraUuid = compat::sourceUuid(camera);
	// Held to the end of the function, as the lookup below expects the lock to be taken already.
	std::lock_guard<std::mutex> holder(depth08_runtime_holder_mutex());
	const std::shared_ptr<DepthRuntime08> runtime = depth08_runtime_existing_locked();
	if (!runtime)
		return QString::fromUtf8("已关闭");
	// The slots are copied so that the runtime's mutex is released before any slot's mutex is
	// taken; the shared pointers keep them alive meanwhile.
	std::vector<std::shared_ptr<Slot>> slots;
	{
		std::lock_guard<std::mutex> lock(runtime->mutex);
		for (const auto &entry : runtime->slots)
			slots.push_back(entry.second);
	}
	QString text = QString::fromUtf8("请选择背景图片或视频");
	const double now = depth08_now_ms();
	for (const std::shared_ptr<Slot> &slot : slots) {
		if (!slot)
			continue;
		std::lock_guard<std::mutex> lock(slot->mutex);
		if (!slot->active || slot->breath_only || slot->camera_uuid != cameraUuid)
			continue;
		// A reply too old for the render to draw says nothing about the picture,
		// which stays sharp: the worker did not answer in time.
		const double age = now - slot->result.stamp;
		// Written as a negated range so that a negative age is stale too: a reply stamped 1000 and
		// read at 990 has age -10 and counts as timed out. A slot with no reply yet skips this and
		// shows its own status.
		if (!slot->result.reply.isEmpty() && !(age >= 0.0 && age < kDepth08StaleMs)) {
			text = QString::fromUtf8(kDepth08TimedOutStatus);
			continue;
		}
		text = slot->status;
		if (slot->result.reply.value(QLatin1String("valid")).toBool(false)) {
			const double focus = slot->result.reply.value(QLatin1String("focus")).toDouble(0.0);
			// One pass: a worker's status holding "%1" or "%2" is shown as it is.
			text = QString::fromUtf8("%1 · 焦点 %2 m（估计）")
				       .arg(slot->status, QString::number(focus, 'f', 2));
			break;
		}
	}
	return text;
}
