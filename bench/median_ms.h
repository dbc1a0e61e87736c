// Medians of timings, and the median wall time of repeated runs of a job
// after one warm-up run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

// The value of "--runs N" among the arguments (at least 1), else fallback.
inline int runsOption(int argc, char **argv, int fallback)
{
	for (int i = 1; i + 1 < argc; ++i)
		if (std::strcmp(argv[i], "--runs") == 0)
			return std::max(1, std::atoi(argv[i + 1]));
	return fallback;
}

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
