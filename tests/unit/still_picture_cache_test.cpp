// The still-image cache of the composition's background: what counts as a
// still and when its drawn picture may be shown again.
#include "core/composition/still_picture_cache.h"

#include <gtest/gtest.h>

namespace {

using r417::StillPictureCache;
using r417::StillPictureKey;

// The defaults describe one valid picture, so a case spells out arguments only up to the field it
// changes.
StillPictureKey key(uint64_t serial = 1, uint32_t w = 1280, uint32_t h = 720, int32_t fit = 0, uint32_t mw = 800,
		    uint32_t mh = 600)
{
	StillPictureKey k;
	k.serial = serial;
	k.width = w;
	k.height = h;
	k.fit = fit;
	k.media_width = mw;
	k.media_height = mh;
	return k;
}

} // namespace

// Both the kind and the file decide. Only kind 2 passes, the .gif ending is refused in either
// letter case, and a name with no ending at all is accepted.
TEST(StillPictureCache, OnlyStillImagesAreKept)
{
	struct Case {
		int kind;
		const char *file;
		bool still;
	};
	const Case cases[] = {
		{2, "/a/room.png", true},
		{2, "/a/room.JPG", true},
		{2, "/a/anim.gif", false},
		{2, "/a/ANIM.GIF", false},
		{3, "/a/clip.mp4", false},
		{3, "/a/still.png", false},
		{2, "x", true},
		{0, "/a/room.png", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		EXPECT_EQ(StillPictureCache::isStill(c.kind, c.file), c.still);
	}
}

TEST(StillPictureCache, DrawnPictureHoldsUntilItsImageSizeOrFitChanges)
{
	// Well above zero, so that t0 - 1 is an earlier time and does not wrap round in the unsigned
	// type.
	const uint64_t t0 = 5000000000ull;
	struct Case {
		const char *what;
		StillPictureKey asked;
		uint64_t at;
		bool holds;
	};
	// The time limit is exclusive: a picture asked for exactly kRefreshNs after it was drawn no
	// longer holds. The key changes are asked 1 ns later, so age cannot be what fails them.
	const Case cases[] = {
		{"same picture, next frame", key(), t0 + 33000000ull, true},
		{"another image swapped in", key(2), t0 + 1, false},
		{"frame size changed", key(1, 1920, 1080), t0 + 1, false},
		{"fit changed", key(1, 1280, 720, 1), t0 + 1, false},
		{"image's own size changed", key(1, 1280, 720, 0, 640, 480), t0 + 1, false},
		{"a second on: the file may have changed on disk", key(), t0 + StillPictureCache::kRefreshNs, false},
		{"clock went back", key(), t0 - 1, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		StillPictureCache cache;
		EXPECT_FALSE(cache.holds(key(), t0)) << "nothing drawn yet";
		cache.drawn(key(), t0);
		EXPECT_EQ(cache.holds(c.asked, c.at), c.holds);
		// After a clear, even the same key at the same time must miss.
		cache.clear();
		EXPECT_FALSE(cache.holds(key(), t0));
	}
	StillPictureCache cache;
	// Media size 0 x 0 is refused although key and time match exactly what was drawn.
	cache.drawn(key(1, 1280, 720, 0, 0, 0), t0);
	EXPECT_FALSE(cache.holds(key(1, 1280, 720, 0, 0, 0), t0)) << "an image without a picture is never kept";
}
