#pragma once
// Whether the composition's media target still holds the picture of a still
// image: a still is drawn once per change of image, frame size, fit or the
// image's own size, and again once a second (the host's image source reloads
// a file that changed on disk at that pace). Animated GIFs play, as videos do:
// they are drawn every frame.
#include <cctype>
#include <cstdint>
#include <string>

namespace r417 {

struct StillPictureKey {
	uint64_t serial = 0; // counts swaps of the shown media
	uint32_t width = 0, height = 0;
	uint32_t media_width = 0, media_height = 0;
	int32_t fit = 0;

	bool operator==(const StillPictureKey &o) const
	{
		return serial == o.serial && width == o.width && height == o.height && media_width == o.media_width &&
		       media_height == o.media_height && fit == o.fit;
	}
};

class StillPictureCache {
public:
	static constexpr uint64_t kRefreshNs = 1000000000ull;

	static bool isStill(int32_t media_kind, const std::string &file)
	{
		if (media_kind != 2)
			return false;
		if (file.size() < 4)
			return true;
		std::string ext = file.substr(file.size() - 4);
		for (char &c : ext)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return ext != ".gif";
	}

	// True when the target drawn for `key` at `drawn_ns` may be shown at `now`.
	bool holds(const StillPictureKey &key, uint64_t now) const
	{
		return valid_ && key_ == key && key.media_width && key.media_height && now >= drawn_ns_ &&
		       now - drawn_ns_ < kRefreshNs;
	}
	void drawn(const StillPictureKey &key, uint64_t now)
	{
		key_ = key;
		drawn_ns_ = now;
		valid_ = true;
	}
	void clear() { valid_ = false; }

private:
	StillPictureKey key_;
	uint64_t drawn_ns_ = 0;
	bool valid_ = false;
};

} // namespace r417
