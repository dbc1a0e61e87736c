// Host callbacks run libobs' C code on both sides: an exception (an
// allocation that fails inside std::string, std::vector, ...) must never
// unwind into it. guardCallback runs a callback's body, and an exception that
// leaves it is logged through `log` ("<what> failed: <reason>") and stops
// there; the callback then returns as if it had nothing to do.
#pragma once

#include <util/base.h>

#include <exception>
#include <utility>

using callback_log_fn = void (*)(int level, const char *format, ...);

template<class Body> void guardCallback(callback_log_fn log, const char *what, Body &&body) noexcept
{
	try {
		std::forward<Body>(body)();
	} catch (const std::exception &e) {
		log(LOG_ERROR, "%s failed: %s", what, e.what());
	} catch (...) {
		log(LOG_ERROR, "%s failed", what);
	}
}
