// The eyedropper's pixel choice and alpha-weighted average, the preview's
// accepted frame sizes, its hold on the composition's copies and its zoom steps.
#include "grade/grade_preview.h"
#include "grade/grade_sampling.h"

#include <util/bmem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace gradeSampling;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A w×h RGBA frame whose pixel (x, y) is (x·40, y·40, 200, alpha(x, y)).
struct Frame {
	int w, h, stride;
	std::vector<uint8_t> bytes;
	// The extra bytes pad the end of each row, to test readers that assume tightly packed rows.
	// The colour steps of 40 fit a byte up to index 6; at 7 the value 280 would wrap to 24.
	Frame(int width, int height, int extra = 0) : w(width), h(height), stride(width * 4 + extra)
	{
		bytes.assign(size_t(stride) * size_t(h), 0);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				set(x, y, {uint8_t(x * 40), uint8_t(y * 40), 200, 255});
	}
	// Rows are found by the stride, not by the width. There is no bounds check, so x and y must
	// lie inside the frame.
	void set(int x, int y, std::array<uint8_t, 4> px)
	{
		for (int c = 0; c < 4; ++c)
			bytes[size_t(y) * size_t(stride) + size_t(x) * 4 + size_t(c)] = px[size_t(c)];
	}
	bool average(double x, double y, float rgb[3]) const
	{
		return averageAt(bytes.data(), w, h, stride, x, y, rgb);
	}
};

} // namespace

TEST(GradeSampling, PixelIndexRoundsHalvesAwayAndClamps)
{
	struct Case {
		double t;
		int size, expected;
	};
	// The position is scaled by size - 1: 0.125 of 5 is 0.5 and gives 1, while 0.374 is 1.496 and
	// gives 1. Huge finite values clamp to an end, but NaN and infinity give 0, as does a size of
	// zero or less.
	const Case cases[] = {
		{0.0, 5, 0},   {1.0, 5, 4},  {0.125, 5, 1}, // 0.5 rounds up
		{0.375, 5, 2},                              // 1.5 → 2
		{0.374, 5, 1}, {-0.3, 5, 0}, {1.7, 5, 4},   {1e300, 5, 4}, {-1e300, 5, 0},
		{kNan, 5, 0},  {kInf, 5, 0}, {0.5, 1, 0},   {0.5, 0, 0},   {0.5, -3, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(pixelIndex(c.t, c.size), c.expected) << c.t << " of " << c.size;
}

TEST(GradeSampling, AveragesTheBlockAroundThePointCutAtTheEdges)
{
	const Frame f(5, 4);
	float rgb[3] = {};
	// Centre (2, 2 of 0..3 → 1.5 rounds to 2): pixels x 1..3, y 1..3.
	ASSERT_TRUE(f.average(0.5, 0.5, rgb));
	// Columns 1 to 3 hold 40, 80 and 120, so their mean is 80; the rows work out the same way.
	EXPECT_NEAR(rgb[0], 80 / 255.f, 1e-5);
	EXPECT_NEAR(rgb[1], 80 / 255.f, 1e-5);
	EXPECT_NEAR(rgb[2], 200 / 255.f, 1e-5);
	// A corner averages only the 2×2 pixels that exist.
	ASSERT_TRUE(f.average(0.0, 0.0, rgb));
	// Columns 0 and 1 hold 0 and 40, so the mean is 20. Counting absent pixels as black would give
	// less.
	EXPECT_NEAR(rgb[0], 20 / 255.f, 1e-5);
	EXPECT_NEAR(rgb[1], 20 / 255.f, 1e-5);
	ASSERT_TRUE(f.average(1.0, 1.0, rgb));
	// Columns 3 and 4 hold 120 and 160, mean 140; rows 2 and 3 hold 80 and 120, mean 100.
	EXPECT_NEAR(rgb[0], 140 / 255.f, 1e-5);
	EXPECT_NEAR(rgb[1], 100 / 255.f, 1e-5);
	// A frame of one pixel.
	const Frame one(1, 1);
	ASSERT_TRUE(one.average(0.7, 0.2, rgb));
	EXPECT_NEAR(rgb[2], 200 / 255.f, 1e-5);
}

TEST(GradeSampling, AlphaWeightsThePixelsAndNearlyTransparentOnesDoNotCount)
{
	Frame f(3, 3);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			f.set(x, y, {0, 0, 0, 15}); // below the threshold: ignored however dark
	// The value -1 cannot result from an average, so it reveals a write on failure.
	float rgb[3] = {-1.f, -1.f, -1.f};
	EXPECT_FALSE(f.average(0.5, 0.5, rgb));
	EXPECT_EQ(rgb[0], -1.f) << "untouched on failure";

	f.set(0, 0, {255, 0, 0, 255});
	f.set(2, 2, {0, 0, 255, 85}); // weight 1/3 of the red one
	f.set(1, 1, {0, 255, 0, 16}); // just counts: weight 16/255
	ASSERT_TRUE(f.average(0.5, 0.5, rgb));
	// The six pixels left at alpha 15 add nothing, so the sum is about 1.396 and red comes to
	// about 0.716.
	const double wr = 1.0, wb = 85 / 255.0, wg = 16 / 255.0, sum = wr + wb + wg;
	EXPECT_NEAR(rgb[0], wr / sum, 1e-5);
	EXPECT_NEAR(rgb[1], wg / sum, 1e-5);
	EXPECT_NEAR(rgb[2], wb / sum, 1e-5);
}

TEST(GradeSampling, RefusesFramesAndPointsItCannotRead)
{
	// Each row takes 4 * 4 + 8 = 24 bytes. Columns 2 and 3 average 100 and rows 0 and 1 average
	// 20; stepping by 16 bytes would read the second row from the wrong place.
	const Frame padded(4, 2, 8);
	float rgb[3] = {};
	ASSERT_TRUE(padded.average(1.0, 1.0, rgb)) << "rows are read by their stride";
	EXPECT_NEAR(rgb[0], 100 / 255.f, 1e-5);
	EXPECT_NEAR(rgb[1], 20 / 255.f, 1e-5);

	const Frame f(4, 4);
	struct Case {
		const uint8_t *rgba;
		int w, h, stride;
		double x, y;
	};
	// Each entry breaks one condition. The short stride is 15, one byte less than the 16 that four
	// pixels need.
	const Case cases[] = {
		{nullptr, 4, 4, 16, 0.5, 0.5},         {f.bytes.data(), 0, 4, 16, 0.5, 0.5},
		{f.bytes.data(), 4, -1, 16, 0.5, 0.5}, {f.bytes.data(), 4, 4, 15, 0.5, 0.5}, // short stride
		{f.bytes.data(), 4, 4, 16, kNan, 0.5}, {f.bytes.data(), 4, 4, 16, 0.5, -kInf},
	};
	for (const Case &c : cases)
		EXPECT_FALSE(averageAt(c.rgba, c.w, c.h, c.stride, c.x, c.y, rgb)) << c.w << "x" << c.h << " " << c.x;
	EXPECT_FALSE(averageAt(f.bytes.data(), 4, 4, 16, 0.5, 0.5, nullptr));
}

TEST(GradeSampling, FrameSizesAndZoom)
{
	EXPECT_TRUE(frameSizeAccepted(1, 1));
	EXPECT_TRUE(frameSizeAccepted(16384, 16384));
	EXPECT_FALSE(frameSizeAccepted(16385, 10));
	EXPECT_FALSE(frameSizeAccepted(10, 16385));
	EXPECT_FALSE(frameSizeAccepted(0, 10));
	EXPECT_FALSE(frameSizeAccepted(10, 0));

	// From the fitted view a step starts at 100 %: one "−" gives 80 %.
	EXPECT_DOUBLE_EQ(zoomStep(0.0, false), 0.8);
	// A zoom that is negative or NaN is treated like the fitted view. A step multiplies or divides
	// by 1.25, so 2.0 leads to 2.5 or 1.6.
	EXPECT_DOUBLE_EQ(zoomStep(-2.0, true), 1.25);
	EXPECT_DOUBLE_EQ(zoomStep(kNan, true), 1.25);
	EXPECT_DOUBLE_EQ(zoomStep(2.0, true), 2.5);
	EXPECT_DOUBLE_EQ(zoomStep(2.0, false), 1.6);
	EXPECT_EQ(zoomPercent(0.8), 80);
	EXPECT_EQ(zoomPercent(1.006), 101);
	EXPECT_EQ(zoomPercent(0.0), 0);
	EXPECT_EQ(zoomPercent(kNan), 0);
}

TEST(GradeSampling, PreviewCopiesAreFreedWithTheirLastImageOrAtOnceWhenRefused)
{
	// The number of live libobs allocations before the test, so that only the buffers made here
	// affect the comparisons.
	const long baseline = bnum_allocs();
	struct Case {
		uint32_t w, h;
		bool shown;
	};
	const Case cases[] = {{3, 2, true}, {16385, 1, false}, {1, 16385, false}, {0, 4, false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		// A side of 0 is raised to 1 so that there is a real buffer to hand over even for a
		// refused size.
		auto *pixels = static_cast<uint8_t *>(bzalloc(size_t(std::max(c.w, 1u)) * std::max(c.h, 1u) * 4));
		pixels[0] = 200;
		// The call takes ownership of the buffer whether or not it accepts the size; the test
		// never frees it itself.
		QImage image = grade_preview_adopt_frame(pixels, c.w, c.h);
		EXPECT_EQ(!image.isNull(), c.shown);
		if (c.shown) {
			EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
			EXPECT_EQ(image.size(), QSize(int(c.w), int(c.h)));
			EXPECT_EQ(image.constBits(), pixels) << "no copy is made";
			EXPECT_EQ(image.pixelColor(0, 0).red(), 200);
			// Copying a QImage shares its pixels, so clearing the first image must not free the
			// buffer while this one still uses it.
			QImage copy = image;
			image = QImage();
			EXPECT_EQ(bnum_allocs(), baseline + 1) << "a copy still holds the buffer";
			copy = QImage();
		}
		EXPECT_EQ(bnum_allocs(), baseline) << "the buffer is freed";
	}
	EXPECT_TRUE(grade_preview_adopt_frame(nullptr, 4, 4).isNull());
}
