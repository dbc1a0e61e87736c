// Plate mode tells a shadow from a dark object by the surface it darkens: a
// darkening that keeps the wall's colour on a lit wall is a shadow, even a deep
// one; on a dark surface (a picture's frame) a darker colour of the same hue is
// the person (dark hair passing in front of it).
#include "tests/obs/plate_key_fixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using platekey::keyAgainstPlate;
using platekey::noise;

QRgb scaled(QRgb c, double gain, int n)
{
	auto ch = [&](int v) {
		return std::clamp(int(v * gain + 0.5) + n, 0, 255);
	};
	return qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
}

struct Rect {
	int x0, y0, x1, y1;
	bool in(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

double meanAlpha(const testenv::Image &out, const Rect &r)
{
	double sum = 0.0;
	int n = 0;
	for (int y = r.y0; y < r.y1; ++y)
		for (int x = r.x0; x < r.x1; ++x, ++n)
			sum += out.px(uint32_t(x), uint32_t(y))[3] / 255.0;
	return n ? sum / n : 0.0;
}

} // namespace

TEST(MattingShadow, DeepShadowOnALitWallIsBackgroundAndDarkHairOnADarkFrameIsPerson)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const int W = 1280, H = 720;
	const QRgb wall = qRgb(196, 188, 170);
	const QRgb frameWood = qRgb(70, 56, 44);
	const QRgb hair = qRgb(58, 40, 30);
	const QRgb shirt = qRgb(48, 58, 96);
	// A torso; right of it the wall darkened to 0.68 of its light (the colour
	// kept), its edge a soft ramp; on the left a dark picture frame with the
	// figure's dark hair in front of its lower half.
	const Rect torso{520, 200, 760, H};
	const Rect shadow{760, 240, 1000, H};
	const Rect picture{120, 120, 420, 520};
	const Rect hairBlock{200, 320, 340, 520};
	const Rect face{200, 520, 340, 640};
	// A second picture with a thin frame (12 px, the demo room's at 720p)
	// round a light print; hair crosses its lower edge.
	const Rect thinFrame{1040, 80, 1240, 300}, print{1052, 92, 1228, 288};
	const Rect hair2{1080, 260, 1200, 340};
	const Rect face2{1080, 340, 1200, 420};
	QImage plate(W, H, QImage::Format_RGB32), frame(W, H, QImage::Format_RGB32);
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x) {
			const QRgb bg = picture.in(x, y) || (thinFrame.in(x, y) && !print.in(x, y))
						? frameWood
						: (print.in(x, y) ? qRgb(214, 192, 150) : wall);
			plate.setPixel(x, y, scaled(bg, 1.0, noise(uint32_t(x), uint32_t(y), 1)));
			const int n = noise(uint32_t(x), uint32_t(y), 2);
			double gain = 1.0;
			if (shadow.in(x, y)) {
				const double ramp = std::clamp((shadow.x1 - x) / 80.0, 0.0, 1.0) *
						    std::clamp((y - shadow.y0) / 80.0, 0.0, 1.0);
				gain = 1.0 - 0.32 * ramp;
			}
			QRgb c = scaled(bg, gain, n);
			if (torso.in(x, y))
				c = scaled(shirt, 1.0, n);
			else if (hairBlock.in(x, y))
				c = scaled(hair, 1.0, n);
			else if (hair2.in(x, y))
				c = scaled(hair, 1.0, n);
			else if (face.in(x, y) || face2.in(x, y))
				c = scaled(qRgb(200, 150, 120), 1.0, n);
			frame.setPixel(x, y, c);
		}
	const testenv::Image out = keyAgainstPlate(plate, frame, dir.path(), "shadow_hair");
	ASSERT_EQ(out.width, uint32_t(W));

	struct Probe {
		const char *what;
		Rect area;
		bool person;
	};
	// Inner parts only: the edges of each area are left to the soft matte.
	for (const Probe &p : {Probe{"deep shadow core", {790, 300, 900, H - 20}, false},
			       Probe{"shadow ramp", {900, 300, 990, H - 20}, false},
			       Probe{"dark hair over the dark frame", {215, 335, 325, 505}, true},
			       Probe{"torso", {540, 220, 740, H - 20}, true},
			       Probe{"dark frame beside the hair", {140, 140, 400, 300}, false},
			       Probe{"dark hair over the thin frame", {1090, 290, 1190, 298}, true},
			       Probe{"thin frame beside the hair", {1043, 120, 1049, 280}, false}}) {
		SCOPED_TRACE(p.what);
		const double a = meanAlpha(out, p.area);
		if (p.person)
			EXPECT_GT(a, 0.95) << "mean alpha";
		else
			EXPECT_LT(a, 0.02) << "mean alpha";
	}
}
