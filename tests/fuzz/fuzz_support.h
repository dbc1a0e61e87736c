// Shared pieces of the fuzz targets: a check that stops the run with a message,
// the input as text and as a host settings object, and a quiet host log.
#pragma once

#include "core/host/obs_holders.h"

#include <obs.h>
#include <util/base.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken property of the reader under test: printed, then the run stops so
// that libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                                   \
	do {                                                                    \
		if (!(cond)) {                                                  \
			std::fprintf(stderr, "fuzz check failed: %s: ", #cond); \
			std::fprintf(stderr, __VA_ARGS__);                      \
			std::fputc('\n', stderr);                               \
			std::abort();                                           \
		}                                                               \
	} while (0)

namespace fuzz {

// The host logs every refused JSON text; a fuzz run would spend its time there.
inline void quietLog(int, const char *, va_list, void *) {}

struct QuietHostLog {
	QuietHostLog() { base_set_log_handler(quietLog, nullptr); }
};
inline const QuietHostLog quiet_host_log;

// The bytes as a string (NULs kept).
inline std::string inputText(const uint8_t *data, size_t size)
{
	return std::string(reinterpret_cast<const char *>(data), size);
}

// The bytes as the host reads stored settings: JSON text up to the first NUL
// through obs_data_create_from_json; null when the host refuses it.
inline r417::DataRef settingsFromInput(const uint8_t *data, size_t size)
{
	const std::string text = inputText(data, size);
	return r417::DataRef(obs_data_create_from_json(text.c_str()));
}

} // namespace fuzz
