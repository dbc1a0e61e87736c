/*
 * Formats printf-style messages and passes them to blog behind a fixed tag; each function the
 * macro generates only gathers its arguments for writeLine.
 */
#include "core/host/module_log.h"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

namespace {

void writeLine(const char *prefix, int level, const char *format, va_list args)
{
	char message[4096];
	// Output is bounded by the buffer: a 5000-character message is cut to its first 4095 plus the
	// terminating null.
	std::vsnprintf(message, sizeof(message), format, args);
	// The message is passed as an argument, not as the format, so a percent sign in it is not
	// expanded again.
	blog(level, "%s %s", prefix, message);
}

} // namespace

#define R417_LOG_HELPER(name, prefix)                   \
	void name(int level, const char *format, ...)   \
	{                                               \
		va_list args;                           \
		va_start(args, format);                 \
		writeLine(prefix, level, format, args); \
		va_end(args);                           \
	}

R417_LOG_HELPER(r417_log_filter, "[r417-direct]")
R417_LOG_HELPER(r417_log_plate, "[r417-plate]")
R417_LOG_HELPER(r417_log_composition, "[composition08]")
R417_LOG_HELPER(r417_log_grade, "[grade08]")
R417_LOG_HELPER(r417_log_regions, "[Orvane]")
R417_LOG_HELPER(r417_log_region_editor, "[regions08]")
R417_LOG_HELPER(r417_log_workspace, "[workspace08]")
R417_LOG_HELPER(r417_log_settings, "[settings08]")
R417_LOG_HELPER(r417_log_depth, "[depth08]")
R417_LOG_HELPER(r417_log_grade_preview, "[grade08-qt-preview]")

#undef R417_LOG_HELPER
