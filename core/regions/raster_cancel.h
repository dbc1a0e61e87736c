// Cancellation of a raster in flight, checked between shapes.
#pragma once

#include <atomic>
#include <cstdint>

namespace r417 {

// Cancelled when stop is set or the owner's generation moved past the job's.
struct raster_cancel {
	const std::atomic<uint64_t> *generation = nullptr;
	const std::atomic<bool> *stop = nullptr;
	uint64_t job_generation = 0;
	bool cancelled() const
	{
		return (stop && stop->load()) || (generation && generation->load() != job_generation);
	}
};

} // namespace r417
