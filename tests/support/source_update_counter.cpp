/*
 * Keeps a mutex-guarded tally keyed by source pointer and bumps it before the real update runs.
 */
#include "tests/support/source_update_counter.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<obs_source_t *, int> g_counts;

} // namespace

extern "C" void obs_source_update(obs_source_t *source, obs_data_t *settings)
{
	using Update = void (*)(obs_source_t *, obs_data_t *);
	static const Update host = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "obs_source_update"));
	{
		// Released before the host call, because std::mutex is not recursive and an update that
		// triggers another on this thread would deadlock.
		std::lock_guard<std::mutex> guard(g_lock);
		++g_counts[source];
	}
	host(source, settings);
}

namespace testenv {

int sourceUpdateCount(obs_source_t *source)
{
	std::lock_guard<std::mutex> guard(g_lock);
	auto it = g_counts.find(source);
	return it == g_counts.end() ? 0 : it->second;
}

} // namespace testenv
