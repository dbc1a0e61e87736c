/*
 * Keeps a singly linked list of filter entries behind one shared mutex: lookups share it, while
 * adding and removing take it exclusively. The list links entries but neither allocates nor frees
 * them.
 */
#include "core/filter/matting_registry.h"

#include <shared_mutex>

namespace r417 {
namespace {

std::shared_mutex g_list_lock;
direct_filter_entry *g_head = nullptr;

} // namespace

// The result of fn is passed through, so false does not tell a missing entry from a callback that
// failed. As fn runs with the lock held, it must not add or remove entries.
bool direct_filter_visit(obs_source_t *source, bool (*fn)(direct_filter_entry &entry, void *context), void *context)
{
	if (!source || !fn)
		return false;
	std::shared_lock<std::shared_mutex> guard(g_list_lock);
	for (direct_filter_entry *e = g_head; e; e = e->next)
		if (e->source == source)
			return fn(*e, context);
	return false;
}

void direct_filter_registry_add(direct_filter_entry *entry)
{
	if (!entry)
		return;
	std::unique_lock<std::shared_mutex> guard(g_list_lock);
	entry->next = g_head;
	g_head = entry;
}

void direct_filter_registry_remove(direct_filter_entry *entry)
{
	if (!entry)
		return;
	std::unique_lock<std::shared_mutex> guard(g_list_lock);
	// Walks the links instead of the entries, so removing the head needs no special case.
	for (direct_filter_entry **link = &g_head; *link; link = &(*link)->next) {
		if (*link == entry) {
			*link = entry->next;
			entry->next = nullptr;
			return;
		}
	}
}

bool direct_filter_composition_stats(obs_source_t *source, composition08_stats *out)
{
	return direct_filter_with_entry(source, [&](direct_filter_entry &e) {
		return composition08_get_stats(e.composition, out);
	});
}

} // namespace r417
