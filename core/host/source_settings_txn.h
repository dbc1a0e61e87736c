// Settings transactions: change one source's settings and read them back on
// the host's graphics task thread, with the caller waiting.
#pragma once

#include <obs.h>

#include <string>
#include <vector>

// One transaction, owned by the caller (usually on its stack). The out objects
// start null; after the call each requested snapshot is a new object (never
// null) that the caller releases.
struct source_settings_txn {
	obs_source_t *source = nullptr; // borrowed; kept alive by the caller
	obs_data_t *patch = nullptr;    // merged into the settings; borrowed
	obs_data_t *snapshot = nullptr; // out: settings after the change
	bool want_snapshot = false;
	bool with_defaults = false;                           // snapshot carries defaults as plain values
	const std::vector<std::string> *reset_keys = nullptr; // returned to their defaults before the patch
	obs_data_t *raw_snapshot = nullptr;                   // out: user values only
	bool want_raw_snapshot = false;
};

// Runs the transaction on the calling thread. Use source_settings_txn_submit
// unless already on the graphics task thread.
void source_settings_txn_run(source_settings_txn &txn);
// Runs the transaction on the graphics task queue and waits; runs it in place
// on that thread, and whenever a waited graphics task could not run (video not
// initialised, video stopped, module unloading).
void source_settings_txn_submit(source_settings_txn &txn);
// Submits {source, patch, want_snapshot, with defaults}; returns the snapshot
// (a new object) or null when none was asked for.
obs_data_t *source_settings_exchange(obs_source_t *source, obs_data_t *patch, bool want_snapshot);
// The settings with defaults of every source, index for index, in one graphics
// task; an empty object for a null or removed source. The caller releases each.
std::vector<obs_data_t *> source_settings_snapshot_all(const std::vector<obs_source_t *> &sources);
// One source's snapshot as the task above takes it, on the calling thread (the
// graphics thread, or a task of it).
obs_data_t *source_settings_snapshot_here(obs_source_t *source);

// Steps on a settings object, shared by the operations above.
// Returns each key to its default (drops the user value) or, without a
// default, erases it. False when there was nothing to reset.
bool source_settings_reset_keys(obs_data_t *settings, const std::vector<std::string> &keys);
// A new object parsed from the settings' JSON text, with or without the
// defaults; an empty object for null settings or unparsable text.
obs_data_t *source_settings_copy(obs_data_t *settings, bool with_defaults);
