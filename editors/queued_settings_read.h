// Settings snapshots (with defaults) of a few sources, taken in one graphics
// task that the UI thread does not wait for; the UI thread takes the result
// in on a later call. Used by the region editor's periodic read-backs, which
// must not block the UI thread for a graphics tick.
#pragma once

#include "core/host/obs_holders.h"

#include <cstdint>
#include <memory>
#include <vector>

class QueuedSettingsRead {
public:
	struct Result {
		std::vector<r417::SourceRef> sources;
		std::vector<r417::DataRef> snapshots; // index for index; empty for a removed source
		uint64_t tag = 0;
	};

	QueuedSettingsRead();
	~QueuedSettingsRead();
	QueuedSettingsRead(const QueuedSettingsRead &) = delete;
	QueuedSettingsRead &operator=(const QueuedSettingsRead &) = delete;

	// UI thread. Queues the read; false (nothing queued) while an earlier one
	// has not been taken in. Runs in place when graphics tasks cannot run.
	bool request(std::vector<r417::SourceRef> sources, uint64_t tag);
	// A read queued and not yet taken in.
	bool pending() const;
	// The finished read, once; false while none is ready.
	bool take(Result *out);

	struct Mailbox;

private:
	std::shared_ptr<Mailbox> box;
	bool requested = false;
};
