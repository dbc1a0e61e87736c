// The process-wide list of matting-filter instances behind the accessors of
// matting_filter_access.h. A filter links its entry at create and unlinks it
// first thing in destroy; lookups hold the list's shared lock while they run,
// so the entry they work on stays alive. The render thread never takes it.
#pragma once

#include "core/composition/composition08.h"

#include <obs.h>

#include <cstdint>
#include <mutex>
#include <type_traits>

namespace r417 {

// The input snapshot of one filter, guarded by its snapshot lock.
struct direct_filter_snapshot {
	uint8_t *pixels = nullptr; // bmalloc'd RGBA, width × 4 per row
	uint32_t width = 0;
	uint32_t height = 0;
	uint64_t taken_ns = 0;
	uint64_t requested_ns = 0;
};

struct direct_filter_entry {
	obs_source_t *source = nullptr;
	std::mutex *snapshot_lock = nullptr;
	direct_filter_snapshot *snapshot = nullptr;
	composition08_state *composition = nullptr;
	direct_filter_entry *next = nullptr;
};

// Runs fn(entry, context) on the entry of `source` under the list's shared
// lock; false when there is none.
bool direct_filter_visit(obs_source_t *source, bool (*fn)(direct_filter_entry &entry, void *context), void *context);
template<typename Fn> bool direct_filter_with_entry(obs_source_t *source, Fn &&fn)
{
	return direct_filter_visit(
		source,
		[](direct_filter_entry &e, void *c) { return (*static_cast<std::remove_reference_t<Fn> *>(c))(e); },
		&fn);
}

// Inserts at the head (exclusive lock).
void direct_filter_registry_add(direct_filter_entry *entry);
// Splices the entry out (exclusive lock); an entry not in the list is ignored.
void direct_filter_registry_remove(direct_filter_entry *entry);

// Diagnostics: the composition counters of the filter of `source`.
bool direct_filter_composition_stats(obs_source_t *source, composition08_stats *out);

} // namespace r417
