// A host callback's body that throws is stopped at the guard: the exception
// never reaches the caller (libobs' C frames), and one error line says which
// callback failed and why.
#include "core/host/callback_guard.h"
#include "core/host/module_log.h"
#include "tests/support/blog_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

TEST(CallbackGuard, ExceptionsStopAtTheGuardWithOneLine)
{
	struct Case {
		const char *name;
		std::function<void()> body;
		const char *line; // null: nothing logged
	};
	const Case cases[] = {
		{"allocation failure", [] { throw std::bad_alloc(); },
		 "[r417-direct] filter update failed: std::bad_alloc"},
		{"standard exception", [] { throw std::runtime_error("no room"); },
		 "[r417-direct] filter update failed: no room"},
		{"anything else", [] { throw 7; }, "[r417-direct] filter update failed"},
		{"no exception", [] {}, nullptr},
	};
	for (const Case &c : cases) {
		testenv::BlogCapture log;
		bool escaped = false;
		try {
			guardCallback(r417_log_filter, "filter update", c.body);
		} catch (...) {
			escaped = true;
		}
		EXPECT_FALSE(escaped) << c.name;
		EXPECT_EQ(log.count("[r417-direct]"), c.line ? 1 : 0) << c.name;
		if (c.line) {
			EXPECT_EQ(log.count(c.line), 1) << c.name;
		}
	}
}
