// The region editor's edit arithmetic on settings objects: which keys belong
// to which undo page, the diff of one edit into a patch plus reset keys with
// its undo entry, and the per-key restore of an undo. Pure obs_data work; the
// callers run it inside settings transactions.
#pragma once

#include <obs.h>

#include "core/host/obs_holders.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

// Undo pages: 0 background (key colours, pick regions, method, clean plate),
// 1 safety regions. Shared region keys belong to both.
constexpr int kBackgroundPage = 0;
constexpr int kSafetyPage = 1;
constexpr size_t kUndoDepth = 24;

using SettingsEdit = std::function<void(obs_data_t *)>;

// One recorded change: the page's user values before and after (JSON text as
// the host writes it) and the other region family's user values before.
struct UndoEntry {
	QByteArray before;
	QByteArray after;
	QByteArray regionSnapshot;
};

// At most kUndoDepth entries; a push beyond that drops the oldest.
class UndoStack {
public:
	void push(UndoEntry entry);
	bool empty() const { return entries.empty(); }
	size_t size() const { return entries.size(); }
	const UndoEntry &top() const { return entries.back(); }
	void pop() { entries.pop_back(); }

private:
	std::vector<UndoEntry> entries;
};

bool isSharedRegionKey(const char *key);
// Whether the key belongs to the page (shared keys belong to both).
bool isPageKey(const char *key, int page);

// A new object with the page's string, number and boolean keys of src that
// have a user value, or with userOnly false also those with only a default.
obs_data_t *pageSettings(obs_data_t *src, int page, bool userOnly);
// The item names of a in a's order, then those of b not yet listed.
std::vector<std::string> unionKeys(obs_data_t *a, obs_data_t *b);
// Copies the user or default value by type (integer numbers stay integers).
void copySettingValue(obs_data_t *dst, obs_data_t *src, const char *key);
// Whether the one-key JSON texts of a and b are byte-equal (missing on both: equal).
bool sameSettingValue(obs_data_t *a, obs_data_t *b, const char *key);
// Each differing key: its new user value into the patch, or into resetKeys
// when new has none.
void buildSettingsPatch(obs_data_t *oldValues, obs_data_t *newValues, obs_data_t *patch,
			std::vector<std::string> &resetKeys);
// JSON of the other region family's user values: "region08_key…" for page 1,
// "region08_mask…" for page 0.
QByteArray snapshotRegions(obs_data_t *user, int page);

// The outcome of one edit: nothing changed, or the patch and reset keys that
// apply it and the entry that undoes it.
struct ChangeDiff {
	bool changed = false;
	r417::DataRef patch;
	std::vector<std::string> resetKeys;
	UndoEntry entry;
};
// Runs the edit on full (every value of the settings as a user value) and
// diffs the page's keys against user (the user values).
ChangeDiff diffEdit(obs_data_t *full, obs_data_t *user, const SettingsEdit &edit, int page);

// The restore of an undo entry against the current user values. Keys the
// change did not touch, keys changed again later and, when the other region
// family changed meanwhile, the shared keys are left alone.
struct UndoDiff {
	bool restored = false;
	r417::DataRef patch;
	std::vector<std::string> resetKeys;
};
UndoDiff diffUndo(obs_data_t *before, obs_data_t *after, const QByteArray &regionSnapshot, obs_data_t *current,
		  int page);
// An entry text as a settings object; null when it does not parse.
obs_data_t *parseEntryText(const QByteArray &json);
