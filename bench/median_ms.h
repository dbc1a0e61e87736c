// Medians of timings, and the median wall time of repeated runs of a job
// after one warm-up run.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
	if (values.empty())
		return 0.0;
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

inline double medianMs(const std::function<void()> &run, int runs)
{
	run();
	std::vector<double> ms;
	for (int i = 0; i < runs; ++i) {
		const auto start = std::chrono::steady_clock::now();
		run();
		ms.push_back(
			std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
	}
	return median(ms);
}

} // namespace bench
