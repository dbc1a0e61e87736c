/*
 * Produces bad input for tests and keeps a blocked test from running on forever. The file builders
 * write into a caller's temporary directory and return the path to hand over, while the settings
 * builders attach arrays or nested objects of a chosen size to existing settings. A guard object
 * watches the scope it lives in from a second thread.
 */
#include "tests/support/hostile_files.h"

#include "tests/support/test_clips.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testenv {

const char *hostileFileName(HostileFile kind)
{
	switch (kind) {
	case HostileFile::kMissing:
		return "missing";
	case HostileFile::kEmpty:
		return "empty";
	case HostileFile::kTruncated:
		return "truncated";
	case HostileFile::kWrongExtension:
		return "wrong extension (text)";
	case HostileFile::kDirectory:
		return "a directory";
	case HostileFile::kFifo:
		return "a FIFO";
	case HostileFile::kDevZero:
		return "/dev/zero";
	case HostileFile::kNonUtf8Name:
		return "non-UTF-8 name (good file)";
	}
	return "?";
}

namespace {
std::vector<char> contentsOf(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const char *data, size_t size)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(data, std::streamsize(size));
}
} // namespace

std::string makeHostileFile(const TempDir &dir, HostileFile kind, const std::string &good, const std::string &ext)
{
	// The kind's number is part of the name, so different kinds can share one directory without
	// colliding; asking for the same kind twice there yields the same path.
	const std::string path = dir.file("hostile" + std::to_string(int(kind)) + ext);
	switch (kind) {
	case HostileFile::kMissing:
		return dir.file("nothing-here" + ext);
	case HostileFile::kEmpty:
		writeFile(path, "", 0);
		return path;
	case HostileFile::kTruncated: {
		const std::vector<char> bytes = contentsOf(good);
		// The half is rounded down: 7 bytes leave 3, and a good file of 1 byte leaves an empty
		// one.
		writeFile(path, bytes.data(), bytes.size() / 2);
		return path;
	}
	case HostileFile::kWrongExtension:
		writeFile(path, "not a picture\n", 14);
		return path;
	case HostileFile::kDirectory:
		std::filesystem::create_directory(path);
		return path;
	case HostileFile::kFifo:
		mkfifo(path.c_str(), 0600);
		return path;
	case HostileFile::kDevZero:
		return "/dev/zero";
	case HostileFile::kNonUtf8Name: {
		// The byte 0xff occurs nowhere in UTF-8, and 0xc3 would need a continuation byte where "("
		// follows.
		const std::string odd = dir.file(std::string("\xff\xfe-\xc3(") + ext);
		const std::vector<char> bytes = contentsOf(good);
		writeFile(odd, bytes.data(), bytes.size());
		return odd;
	}
	}
	return path;
}

std::string makeOversizedPng(const TempDir &dir, const std::string &name)
{
	// Signature, IHDR (8200 × 8200, 8-bit RGBA), an empty IDAT and IEND, with their CRCs.
	const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,    13,
				       'I',  'H', 'D', 'R', 0,    0,    0x20, 0x08, 0,    0, 0x20, 0x08,
				       8,    6,   0,   0,   0,    0x8d, 0x2e, 0x08, 0xc0, 0, 0,    0,
				       0,    'I', 'D', 'A', 'T',  0x35, 0xaf, 0x06, 0x1e, 0, 0,    0,
				       0,    'I', 'E', 'N', 'D',  0xae, 0x42, 0x60, 0x82};
	const std::string path = dir.file(name);
	writeFile(path, reinterpret_cast<const char *>(bytes), sizeof bytes);
	return path;
}

void replaceByFifo(const std::string &path)
{
	// mkfifo fails when the path already exists, so the old file has to go first.
	unlink(path.c_str());
	mkfifo(path.c_str(), 0600);
}

void setObjectArray(obs_data_t *settings, const char *key, int count, const Fill &member)
{
	obs_data_array_t *array = obs_data_array_create();
	for (int i = 0; i < count; ++i) {
		obs_data_t *item = obs_data_create();
		if (member)
			member(item);
		obs_data_array_push_back(array, item);
		// The array holds its own reference, so the one from obs_data_create is dropped here;
		// without this each item would leak.
		obs_data_release(item);
	}
	obs_data_set_array(settings, key, array);
	obs_data_array_release(array);
}

void setObject(obs_data_t *settings, const char *key, const Fill &fill)
{
	obs_data_t *object = obs_data_create();
	if (fill)
		fill(object);
	obs_data_set_obj(settings, key, object);
	obs_data_release(object);
}

void setNested(obs_data_t *settings, const char *key, const char *inner, int depth, const Fill &leaf)
{
	obs_data_t *object = obs_data_create();
	if (leaf)
		leaf(object);
	// Wraps from the inside out, so object is always the outermost level so far. With depth 2 the
	// leaf ends up at key.inner.inner; with depth 0 it sits directly under key.
	for (int i = 0; i < depth; ++i) {
		obs_data_t *outer = obs_data_create();
		obs_data_set_obj(outer, inner, object);
		obs_data_release(object);
		object = outer;
	}
	obs_data_set_obj(settings, key, object);
	obs_data_release(object);
}

HangGuard::HangGuard(std::string step, int seconds)
	: step_(std::move(step)),
	  thread_([this, seconds] {
		  // Sleeps in slices of 100 ms, 50 of them for 5 seconds, so a finished step is noticed
		  // within about one slice instead of after the whole limit.
		  for (int i = 0; i < seconds * 10 && !done_; ++i)
			  std::this_thread::sleep_for(std::chrono::milliseconds(100));
		  if (!done_) {
			  std::fprintf(stderr, "[hang] %s did not return in %d s\n", step_.c_str(), seconds);
			  std::fflush(stderr);
			  // Exits without running static destructors or exit handlers, which could themselves
			  // block on the step that hangs.
			  std::_Exit(3);
		  }
	  })
{
}

HangGuard::~HangGuard()
{
	// Must be set before the join: otherwise the join would last until the limit and the thread
	// would end the process.
	done_ = true;
	thread_.join();
}

} // namespace testenv
