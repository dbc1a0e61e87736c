// The matte of the frame before holds a person at lowered thresholds; what
// the person leaves behind when they step out (the room a few per cent
// brighter: auto exposure, the light; within the plain thresholds, beyond
// the lowered ones) still goes to the background within a second at 30
// frames per second, as a filter without the frames before keys it.
#include "tests/obs/plate_key_fixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platekey::noise;

constexpr int kW = 256, kH = 144;

bool inPerson(int x, int y)
{
	return x >= 72 && x < 184 && y >= 24;
}

int clampLevel(double v)
{
	return v < 0.0 ? 0 : (v > 255.0 ? 255 : int(v + 0.5));
}

// The mean alpha where the person stands, its border left out.
double meanAlpha(const testenv::Image &img)
{
	double sum = 0.0;
	int n = 0;
	for (int y = 32; y < kH - 4; ++y)
		for (int x = 80; x < 176; ++x, ++n)
			sum += img.px(uint32_t(x), uint32_t(y))[3] / 255.0;
	return sum / n;
}

} // namespace

TEST(MattingHold, WhatThePersonLeftBehindGoesToTheBackground)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	constexpr int kPersonFrames = 6, kEmptyFrames = 30;
	struct Case {
		const char *what;
		double gain;      // the room after the person left, against the plate
		bool sensorNoise; // fresh noise on every frame
	};
	const Case cases[] = {
		{"brighter", 1.025, false},
		{"brighter with sensor noise", 1.025, true},
		{"sensor noise alone", 1.0, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		QImage plate(kW, kH, QImage::Format_RGB32);
		const auto wall = [](int x, int y, uint32_t seed, double gain) {
			const int n = noise(uint32_t(x), uint32_t(y), seed);
			return qRgb(clampLevel((196 + n) * gain), clampLevel((188 + n) * gain),
				    clampLevel((170 + n) * gain));
		};
		for (int y = 0; y < kH; ++y)
			for (int x = 0; x < kW; ++x)
				plate.setPixel(x, y, wall(x, y, 1, 1.0));
		std::vector<QImage> frames;
		for (int i = 0; i < kPersonFrames + kEmptyFrames; ++i) {
			QImage f(kW, kH, QImage::Format_RGB32);
			const uint32_t seed = c.sensorNoise ? uint32_t(10 + i) : 1u;
			const bool person = i < kPersonFrames;
			for (int y = 0; y < kH; ++y)
				for (int x = 0; x < kW; ++x) {
					const int n = noise(uint32_t(x), uint32_t(y), uint32_t(10 + i));
					f.setPixel(x, y,
						   person && inPerson(x, y) ? qRgb(48 + n, 58 + n, 96 + n)
									    : wall(x, y, seed, person ? 1.0 : c.gain));
				}
			frames.push_back(f);
		}
		const std::vector<testenv::Image> outs =
			platekey::keySequence(plate, frames, dir.path(), std::to_string(&c - cases));
		ASSERT_EQ(outs.size(), frames.size());

		// Where the person stood (its border left out), first with the person
		// there, then at the last frame of the empty room.
		const double fresh = meanAlpha(platekey::keyAgainstPlate(plate, frames.back(), dir.path(),
									 "fresh" + std::to_string(&c - cases)));
		EXPECT_GT(meanAlpha(outs[kPersonFrames - 1]), 0.98) << "the person";
		EXPECT_LT(meanAlpha(outs.back()), 0.02) << "the room where the person stood";
		EXPECT_NEAR(meanAlpha(outs.back()), fresh, 0.01) << "against a filter without the frames before";
	}
}

// A frame rendered twice (a preview or projector showing the camera as the
// program does) keys as a frame rendered once: each render gives the single
// render's matte, and the hold of a person who turns camouflaged keeps its
// pace of frames.
TEST(MattingHold, ASecondRenderOfAFrameKeysAsTheFirst)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	constexpr int kDistinctFrames = 3, kCamouflagedFrames = 24;
	constexpr int kShift = 4; // the camouflaged person: within the plain thresholds of the wall
	QImage plate(kW, kH, QImage::Format_RGB32);
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			const int n = noise(uint32_t(x), uint32_t(y), 1);
			plate.setPixel(x, y, qRgb(196 + n, 188 + n, 170 + n));
		}
	std::vector<QImage> frames;
	for (int i = 0; i < kDistinctFrames + kCamouflagedFrames; ++i) {
		QImage f = plate.copy();
		for (int y = 24; y < kH; ++y)
			for (int x = 72; x < 184; ++x) {
				const int n = noise(uint32_t(x), uint32_t(y), uint32_t(10 + i));
				f.setPixel(x, y,
					   i < kDistinctFrames ? qRgb(48 + n, 58 + n, 96 + n)
							       : qRgb(196 - kShift + n, 188 + n, 170 + kShift + n));
			}
		frames.push_back(f);
	}
	const auto once = platekey::keySequenceRenders(plate, frames, dir.path(), "once", 1);
	const auto twice = platekey::keySequenceRenders(plate, frames, dir.path(), "twice", 2);
	ASSERT_EQ(once.size(), frames.size());
	ASSERT_EQ(twice.size(), frames.size());
	EXPECT_GT(meanAlpha(once[kDistinctFrames + 12][0]), 0.98) << "the hold keeps the camouflaged person";
	for (size_t i = 0; i < frames.size(); ++i)
		for (size_t k = 0; k < twice[i].size(); ++k)
			EXPECT_NEAR(meanAlpha(twice[i][k]), meanAlpha(once[i][0]), 0.02)
				<< "frame " << i << " render " << k;
}
