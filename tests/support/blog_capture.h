// Collects the host's log lines (blog) for tests that run without libobs
// started; restores the previous handler when it goes away.
#pragma once

#include <util/base.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace testenv {

// Keeps each log line in memory while it exists. Instances must end in reverse order of creation,
// since each restores the handler it found.
class BlogCapture {
public:
	BlogCapture()
	{
		base_get_log_handler(&previous_, &previousParam_);
		base_set_log_handler(&BlogCapture::handler, this);
	}
	~BlogCapture() { base_set_log_handler(previous_, previousParam_); }
	// The log handler holds this object's address, so a copy would not be registered.
	BlogCapture(const BlogCapture &) = delete;
	BlogCapture &operator=(const BlogCapture &) = delete;

	// Counts matching lines, not occurrences: a line containing needle twice adds one.
	int count(const std::string &needle) const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return int(std::count_if(lines_.begin(), lines_.end(),
					 [&](const std::string &l) { return l.find(needle) != std::string::npos; }));
	}

private:
	static void handler(int, const char *format, va_list args, void *param)
	{
		// Longer messages are cut to 4095 characters.
		char buffer[4096];
		vsnprintf(buffer, sizeof(buffer), format, args);
		auto *self = static_cast<BlogCapture *>(param);
		// Log calls may come from other threads.
		std::lock_guard<std::mutex> lock(self->mutex_);
		self->lines_.emplace_back(buffer);
	}

	log_handler_t previous_ = nullptr;
	void *previousParam_ = nullptr;
	mutable std::mutex mutex_;
	std::vector<std::string> lines_;
};

} // namespace testenv
