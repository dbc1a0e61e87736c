/*
 * Keeps a count of failures still due for each site; arming overwrites it and taking counts it
 * down.
 */
#include "core/regions/raster_fault.h"

#include <atomic>

namespace r417 {
namespace {
std::atomic<int> g_armed[4];

std::atomic<int> &slot(raster_fault_site site)
{
	return g_armed[static_cast<int>(site) & 3];
}
} // namespace

void raster_fault_arm(raster_fault_site site, int times)
{
	slot(site).store(times, std::memory_order_relaxed);
}

bool raster_fault_take(raster_fault_site site)
{
	std::atomic<int> &armed = slot(site);
	int value = armed.load(std::memory_order_relaxed);
	while (value != 0) {
		if (value < 0)
			return true;
		// A failed exchange reloads value, so two threads cannot both take the last failure.
		if (armed.compare_exchange_weak(value, value - 1, std::memory_order_relaxed))
			return true;
	}
	return false;
}

} // namespace r417
