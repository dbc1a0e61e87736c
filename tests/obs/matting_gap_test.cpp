// A narrow gap of room between two limbs stays background in plate mode at
// webcam sizes (720p and 1080p): the person's majority around it fills holes only where the
// frame differs from the plate.
#include "tests/obs/plate_key_fixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platekey::noise;

QRgb wall(int x, int y, uint32_t seed)
{
	const int n = noise(uint32_t(x), uint32_t(y), seed);
	return qRgb(196 + n, 188 + n, 170 + n);
}

// A torso over two legs that stand `gap` pixels apart; the gap is room.
struct Figure {
	int width, height, gap;
	int legW() const { return height / 6; }
	int left0() const { return width / 2 - gap / 2 - legW(); }
	int right0() const { return left0() + legW() + gap; }
	int hip() const { return height * 2 / 5; }
	bool person(int x, int y) const
	{
		const bool torso = y >= height / 8 && y < hip() && x >= left0() && x < right0() + legW();
		const bool legs = y >= hip() &&
				  ((x >= left0() && x < left0() + legW()) || (x >= right0() && x < right0() + legW()));
		return torso || legs;
	}
};

} // namespace

TEST(MattingGap, NarrowGapBetweenLimbsStaysKeyedAtWebcamSizes)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	struct Case {
		int width, height, gap;
	};
	for (const Case &c : {Case{1280, 720, 5}, Case{1280, 720, 7}, Case{1280, 720, 9}, Case{1920, 1080, 7}}) {
		const int W = c.width, H = c.height, gap = c.gap;
		SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " gap " + std::to_string(gap));
		const Figure fig{W, H, gap};
		QImage plate(W, H, QImage::Format_RGB32), frame(W, H, QImage::Format_RGB32);
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x) {
				plate.setPixel(x, y, wall(x, y, 1));
				const int n = noise(uint32_t(x), uint32_t(y), 2);
				frame.setPixel(x, y, fig.person(x, y) ? qRgb(48 + n, 58 + n, 96 + n) : wall(x, y, 2));
			}
		const testenv::Image out = platekey::keyAgainstPlate(plate, frame, dir.path(),
								     std::to_string(W) + "_" + std::to_string(gap));

		// The gap's inner columns over the legs' height (the rows next to the
		// hip and the frame's edge left out), and the legs' cores.
		int kept = 0, gapPixels = 0, holes = 0;
		double alphaSum = 0.0;
		for (int y = fig.hip() + 20; y < H - 20; y += 2) {
			for (int x = fig.left0() + fig.legW() + 1; x < fig.right0() - 1; ++x) {
				++gapPixels;
				const uint8_t a = out.px(uint32_t(x), uint32_t(y))[3];
				kept += a > 64;
				alphaSum += a / 255.0;
			}
			for (int x : {fig.left0() + fig.legW() / 2, fig.right0() + fig.legW() / 2})
				holes += out.px(uint32_t(x), uint32_t(y))[3] < 250;
		}
		ASSERT_GT(gapPixels, 0);
		// A lone noise pixel may cross; a filled gap is a share of it.
		EXPECT_LE(kept * 200, gapPixels) << kept << " gap pixels kept as person, of " << gapPixels;
		EXPECT_LT(alphaSum / gapPixels, 0.02) << "mean alpha in the gap";
		EXPECT_EQ(holes, 0) << "holes in the legs";
	}
}
