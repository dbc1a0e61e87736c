// Files that a user or a broken tool may hand the module where it expects an
// image or a video, builders of hostile settings, and a guard that ends the
// process when a step hangs.
#pragma once

#include <obs.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testenv {

class TempDir;

enum class HostileFile {
	kMissing,        // nothing at the path
	kEmpty,          // a file of 0 bytes
	kTruncated,      // the first half of a good file
	kWrongExtension, // text under the expected extension
	kDirectory,
	kFifo,        // blocks whoever opens it for reading
	kDevZero,     // never ends
	kNonUtf8Name, // a good file whose name is not UTF-8
};
constexpr HostileFile kHostileFiles[] = {
	HostileFile::kMissing,   HostileFile::kEmpty, HostileFile::kTruncated, HostileFile::kWrongExtension,
	HostileFile::kDirectory, HostileFile::kFifo,  HostileFile::kDevZero,   HostileFile::kNonUtf8Name,
};

const char *hostileFileName(HostileFile kind);
// Makes the file in `dir` with the extension `ext` (".png"); `good` is a good
// file of the expected kind (copied for kTruncated and kNonUtf8Name).
std::string makeHostileFile(const TempDir &dir, HostileFile kind, const std::string &good, const std::string &ext);
// A PNG of 8200 × 8200 pixels by its header, with no pixel data (a few bytes).
std::string makeOversizedPng(const TempDir &dir, const std::string &name);
// Replaces the file at `path` by a FIFO.
void replaceByFifo(const std::string &path);

// ---- Settings ---------------------------------------------------------------

using Fill = std::function<void(obs_data_t *)>;
// settings[key] = an array of `count` objects, each filled by `member`.
void setObjectArray(obs_data_t *settings, const char *key, int count, const Fill &member = {});
// settings[key] = an object filled by `fill`.
void setObject(obs_data_t *settings, const char *key, const Fill &fill);
// settings[key] = an object nested `depth` levels deep through the member
// `inner` (the innermost one filled by `leaf`).
void setNested(obs_data_t *settings, const char *key, const char *inner, int depth, const Fill &leaf = {});

// Ends the process (exit 3, naming the step) when it lives longer than
// `seconds`: a hang would otherwise stall the whole suite.
class HangGuard {
public:
	HangGuard(std::string step, int seconds);
	~HangGuard();
	HangGuard(const HangGuard &) = delete;
	HangGuard &operator=(const HangGuard &) = delete;

private:
	std::atomic<bool> done_{false};
	std::string step_;
	std::thread thread_;
};

} // namespace testenv
