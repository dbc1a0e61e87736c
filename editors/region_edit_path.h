// The region editor's single way of changing the matting filter's settings:
// each edit is read, run, diffed and written in one settings transaction on
// the host's graphics task queue (the UI thread waiting), recorded as one undo
// entry of its page, and followed by a deferred save of the scene collection.
// Live edits (a slider being dragged) are queued without waiting; their
// results come back to the UI thread in order.
#pragma once

#include "editors/region_edit_diff.h"

#include <obs.h>

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

struct RegionLiveMailbox;

class RegionEditPath : public QObject {
public:
	static constexpr int kSaveDelayMs = 350;

	// UI thread. Holds a weak reference to the filter.
	RegionEditPath(obs_source_t *filter, QObject *parent = nullptr);
	~RegionEditPath() override;
	RegionEditPath(const RegionEditPath &) = delete;
	RegionEditPath &operator=(const RegionEditPath &) = delete;

	enum class Result { FilterGone, Unchanged, Changed };

	// The filter, or null when it is gone or removed.
	r417::SourceRef filter() const;

	// One change. The edit runs inside the transaction: on the graphics task
	// thread while the UI thread waits (in place when graphics tasks cannot
	// run), so it may touch only the settings it is given and what it
	// captured. `snapshot` receives the settings with defaults afterwards.
	Result change(const SettingsEdit &edit, int page, r417::DataRef *snapshot);
	// The same without waiting; false (nothing queued) when the filter is gone.
	// Falls back to change() where a queued task could not run. Its result
	// reaches `liveApplied` through the UI thread's event loop.
	bool changeLive(SettingsEdit edit, int page);
	// Waits for queued live changes and takes their results in.
	void settle();
	size_t liveInFlight() const;

	enum class UndoResult { Nothing, FilterGone, Unparsable, Restored, Stale };
	// Restores the page's last change key by key; the entry is used up unless
	// it does not parse. `snapshot` receives the settings afterwards.
	UndoResult undo(int page, r417::DataRef *snapshot);

	// Settings with defaults, or null when the filter is gone.
	r417::DataRef readSnapshot();
	// User values only, or null when the filter is gone.
	r417::DataRef readUserSettings();

	// Marks a save due and (re)starts the 350 ms timer.
	void requestSave();
	// Runs a due save now: obs_frontend_save while the filter exists.
	void flushPendingSave();
	bool savePending() const { return pending; }

	std::array<UndoStack, 2> undoStacks;
	QTimer saveTimer;
	// After queued live changes landed: the settings with defaults after the last.
	std::function<void(obs_data_t *snapshot)> liveApplied;

private:
	void waitForLive();
	void takeLiveResults(bool notify);

	obs_weak_source_t *filterRef = nullptr;
	bool pending = false;
	std::shared_ptr<RegionLiveMailbox> mailbox;
};
