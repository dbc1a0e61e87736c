/*
 * Changes a source's settings and copies them out in one graphics task, or in place when the
 * caller is on that thread or no task can run. A transaction resets keys, applies its patch, then
 * takes its snapshots. The submitting call waits, so transactions and task parameters can live on
 * its stack. Returned data objects are references the caller must release.
 */
#include "core/host/source_settings_txn.h"

#include "core/host/data_json.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"

namespace {

struct SnapshotAllTask {
	const std::vector<obs_source_t *> *sources;
	std::vector<obs_data_t *> *out;
};

void runTxn(void *param)
{
	source_settings_txn_run(*static_cast<source_settings_txn *>(param));
}

void runSnapshotAll(void *param)
{
	auto *task = static_cast<SnapshotAllTask *>(param);
	task->out->reserve(task->sources->size());
	for (obs_source_t *source : *task->sources)
		task->out->push_back(source_settings_snapshot_here(source));
}

} // namespace

bool source_settings_reset_keys(obs_data_t *settings, const std::vector<std::string> &keys)
{
	if (!settings || keys.empty())
		return false;
	for (const std::string &key : keys) {
		// Unsetting drops only the user value, so the default shows through again; erasing would
		// remove the default too.
		if (obs_data_has_default_value(settings, key.c_str()))
			obs_data_unset_user_value(settings, key.c_str());
		else
			obs_data_erase(settings, key.c_str());
	}
	return true;
}

obs_data_t *source_settings_copy(obs_data_t *settings, bool with_defaults)
{
	obs_data_t *copy = nullptr;
	if (settings) {
		if (with_defaults) {
			const std::string json = compat::dataJsonWithDefaults(settings);
			copy = json.empty() ? nullptr : obs_data_create_from_json(json.c_str());
		} else {
			copy = r417::dataCopy(settings);
		}
	}
	// Never null: null settings or JSON that does not parse give an empty object.
	return copy ? copy : obs_data_create();
}

void source_settings_txn_run(source_settings_txn &txn)
{
	bool reset = false;
	if (txn.source && txn.reset_keys && !txn.reset_keys->empty()) {
		r417::DataRef settings(obs_source_get_settings(txn.source));
		reset = source_settings_reset_keys(settings.get(), *txn.reset_keys);
	}
	// Runs after the reset, so a key in both lists ends with the patch's value. A reset alone
	// still updates, with a null patch, so the source learns of it.
	if (txn.source && (txn.patch || reset))
		obs_source_update(txn.source, txn.patch);
	if (txn.want_snapshot || txn.want_raw_snapshot) {
		r417::DataRef settings(txn.source ? obs_source_get_settings(txn.source) : nullptr);
		if (txn.want_snapshot)
			txn.snapshot = source_settings_copy(settings.get(), txn.with_defaults);
		if (txn.want_raw_snapshot)
			txn.raw_snapshot = source_settings_copy(settings.get(), false);
	}
}

void source_settings_txn_submit(source_settings_txn &txn)
{
	compat::runGraphicsTaskWait(runTxn, &txn);
}

obs_data_t *source_settings_exchange(obs_source_t *source, obs_data_t *patch, bool want_snapshot)
{
	source_settings_txn txn;
	txn.source = source;
	txn.patch = patch;
	txn.want_snapshot = want_snapshot;
	txn.with_defaults = true;
	source_settings_txn_submit(txn);
	return txn.snapshot;
}

obs_data_t *source_settings_snapshot_here(obs_source_t *source)
{
	// A null or removed source still yields an object, which keeps snapshot_all's results at the
	// same index as their sources.
	if (!source || obs_source_removed(source))
		return obs_data_create();
	r417::DataRef settings(obs_source_get_settings(source));
	return source_settings_copy(settings.get(), true);
}

std::vector<obs_data_t *> source_settings_snapshot_all(const std::vector<obs_source_t *> &sources)
{
	std::vector<obs_data_t *> out;
	SnapshotAllTask task{&sources, &out};
	// Stays empty if the host shuts down before the queued task runs.
	compat::runGraphicsTaskWait(runSnapshotAll, &task);
	return out;
}
