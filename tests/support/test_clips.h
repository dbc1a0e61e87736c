// Media made at test time with Debian's ffmpeg, in a scratch folder.
#pragma once

#include <string>

namespace testenv {

// A scratch folder under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

// Renders an ffmpeg lavfi graph for `seconds` into a lossless RGB clip (FFV1 in
// Matroska), so decoded pixels are the drawn ones. False, with ffmpeg's
// message on stderr, when ffmpeg is missing or fails.
bool makeClip(const std::string &file, const std::string &lavfi, double seconds);

} // namespace testenv
