/*
 * Provides a uniquely named scratch folder tied to an object's lifetime, and draws test clips by
 * running ffmpeg through the shell.
 */
#include "tests/support/test_clips.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace testenv {

TempDir::TempDir()
{
	const char *base = std::getenv("TMPDIR");
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/r417-test-XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	// mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy. On failure
	// path_ stays empty, and the destructor then removes nothing.
	if (mkdtemp(buffer.data()))
		path_ = buffer.data();
}

TempDir::~TempDir()
{
	if (path_.empty())
		return;
	std::error_code ignored;
	std::filesystem::remove_all(path_, ignored);
}

namespace {
// Single-quotes an argument for /bin/sh.
std::string quoted(const std::string &text)
{
	std::string out = "'";
	// A quote cannot be escaped inside single quotes, so each one closes the string, adds \' and
	// reopens it: it's becomes 'it'\''s'.
	for (char c : text)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}
} // namespace

bool makeClip(const std::string &file, const std::string &lavfi, double seconds)
{
	std::ostringstream command;
	command << "ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i " << quoted(lavfi) << " -t " << seconds
		<< " -c:v ffv1 -pix_fmt bgr0 " << quoted(file) << " 2>&1";
	FILE *pipe = popen(command.str().c_str(), "r");
	if (!pipe) {
		std::fprintf(stderr, "[clips] cannot run ffmpeg\n");
		return false;
	}
	char line[512];
	// Reading to the end keeps ffmpeg from blocking on a full pipe before pclose waits for it.
	while (std::fgets(line, sizeof(line), pipe))
		std::fprintf(stderr, "[clips] %s", line);
	const int status = pclose(pipe);
	if (status != 0) {
		std::fprintf(stderr, "[clips] ffmpeg failed (status %d) for %s\n", status, file.c_str());
		return false;
	}
	return std::filesystem::exists(file);
}

} // namespace testenv
