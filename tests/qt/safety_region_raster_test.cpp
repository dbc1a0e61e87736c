/*
 * Checks how mask-region settings are parsed and which pixel planes are drawn from them. A test
 * fills a Region, put writes it over the defaults in an obs_data object, and safety_region_parse
 * turns that object into entries, flags and a signature. For pixel checks, jobFor wraps the parse
 * result in a job, safety_region_raster runs directly on the test thread, and mask or planeAt
 * reads single pixels. Later cases cover cancellation, injected allocation failure, and agreement
 * between the raster's reader and the effect's reader.
 */
#include "core/host/obs_holders.h"
#include "core/regions/raster_fault.h"
#include "core/regions/safety_region_raster.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

using namespace r417;

namespace {

// Returns an owning string because the buffer dies with this call. Callers use c_str() on the
// temporary, which lives until the end of the statement that passes it on.
std::string key(int i, const char *field)
{
	char buffer[kRegionKeySize];
	region_key(buffer, "mask", i, field);
	return buffer;
}

// Defaults describe a purpose-4 rectangle over the middle of the frame, hard-edged and at full
// strength. Numbers are doubles, as they are stored, so a test can also write a fraction or NaN as
// the type.
struct Region {
	double type = 4, shape = 0, scope = 0;
	bool scopeSet = false;
	double x0 = 0.25, y0 = 0.25, x1 = 0.75, y1 = 0.75;
	double feather = 0.0, strength = 1.0;
	std::string path = "[]";
};

// Leaves the "enabled" key alone, so a region switched off before this call stays off. Scope is
// written only on request; otherwise the default, or a scope from an earlier put on the same
// object, stays in force.
void put(obs_data_t *s, int i, const Region &r)
{
	obs_data_set_double(s, key(i, "type").c_str(), r.type);
	obs_data_set_double(s, key(i, "shape").c_str(), r.shape);
	if (r.scopeSet)
		obs_data_set_double(s, key(i, "scope").c_str(), r.scope);
	obs_data_set_double(s, key(i, "x0").c_str(), r.x0);
	obs_data_set_double(s, key(i, "y0").c_str(), r.y0);
	obs_data_set_double(s, key(i, "x1").c_str(), r.x1);
	obs_data_set_double(s, key(i, "y1").c_str(), r.y1);
	obs_data_set_double(s, key(i, "feather").c_str(), r.feather);
	obs_data_set_double(s, key(i, "strength").c_str(), r.strength);
	obs_data_set_string(s, key(i, "path").c_str(), r.path.c_str());
}

DataRef settings()
{
	DataRef s(obs_data_create());
	safety_region_defaults(s.get());
	return s;
}

std::string node(double x, double y)
{
	// Six %g values of at most 13 characters each plus the fixed text stay well below 200 bytes.
	// Both handles repeat the node's own position, which makes the segments straight.
	char b[200];
	std::snprintf(b, sizeof(b), "{\"x\":%g,\"y\":%g,\"in_x\":%g,\"in_y\":%g,\"out_x\":%g,\"out_y\":%g}", x, y, x, y,
		      x, y);
	return b;
}

// A polygon of straight segments (handles on their nodes).
std::string polygon(std::initializer_list<std::pair<double, double>> points)
{
	std::string s = "[";
	for (const auto &p : points)
		s += (s.size() > 1 ? "," : "") + node(p.first, p.second);
	return s + "]";
}

// Parses at the moment of the call, so a setting changed between two calls shows up in the second
// job only. The generation is fixed at 1, which the cancellation test builds on.
safety_region_job jobFor(obs_data_t *s, uint32_t w, uint32_t h)
{
	safety_region_parsed parsed = safety_region_parse(s);
	safety_region_job job;
	job.entries = parsed.entries;
	job.invert = parsed.invert;
	job.keep_original = parsed.keep_original;
	job.frame_width = w;
	job.frame_height = h;
	job.generation = 1;
	return job;
}

// Coordinates are raster pixels, not frame pixels, and must lie inside the raster. Four floats are
// interleaved per pixel, row by row: in a raster 100 wide, pixel (25, 50) channel 1 is at (50 *
// 100 + 25) * 4 + 1 = 20101.
float mask(const safety_region_raster_result &r, uint32_t x, uint32_t y, int ch)
{
	return r.mask_plane[(size_t(y) * r.raster_width + x) * 4 + size_t(ch)];
}

// Same row order as the mask plane but with one float per pixel, as the background and grade
// planes are stored.
float planeAt(const std::vector<float> &p, const safety_region_raster_result &r, uint32_t x, uint32_t y)
{
	return p[size_t(y) * r.raster_width + x];
}

} // namespace

// Covers too few nodes, too many nodes, a missing handle value, a number given as text, broken
// JSON and an object in place of the array. A refused path must leave a plain rectangle behind:
// shape 0, an empty path and no outline.
TEST(SafetyRegionParse, InvalidPenPathsCountAsRectangles)
{
	const std::string node2 = polygon({{0.1, 0.1}, {0.9, 0.1}});
	std::string node513 = "[";
	// The points lie on a circle of radius 0.3 around the middle, so their coordinates stay
	// between 0.2 and 0.8. The last angle is 512 * 0.0122 = 6.25, just under a full turn. That
	// leaves the count as the reason for refusal.
	for (int i = 0; i < 513; ++i)
		node513 += (i ? "," : "") + node(0.5 + 0.3 * std::cos(i * 0.0122), 0.5 + 0.3 * std::sin(i * 0.0122));
	node513 += "]";
	const std::string noInX = "[{\"x\":0.1,\"y\":0.1,\"in_y\":0.1,\"out_x\":0.1,\"out_y\":0.1}," + node(0.9, 0.1) +
				  "," + node(0.5, 0.9) + "]";
	const std::string textY = "[{\"x\":0.1,\"y\":\"0.1\",\"in_x\":0.1,\"in_y\":0.1,\"out_x\":0.1,\"out_y\":0.1}," +
				  node(0.9, 0.1) + "," + node(0.5, 0.9) + "]";
	const std::string bad[] = {node2, node513, noInX, textY, "not json", "{\"x\":1}"};
	for (const std::string &path : bad) {
		DataRef s = settings();
		Region r;
		r.shape = 2;
		r.path = path;
		put(s.get(), 1, r);
		const safety_region_parsed p = safety_region_parse(s.get());
		EXPECT_EQ(p.entries[1].shape, 0) << path.substr(0, 60);
		EXPECT_TRUE(p.entries[1].path.isEmpty());
		EXPECT_FALSE(p.has_outline);
		// The signature must show the shape after the fallback: entry 1 starts with purpose 4 and
		// shape 0, although shape 2 was stored.
		EXPECT_NE(p.signature.indexOf("\"1\":[4,0,3,"), -1) << p.signature.constData();
	}
	DataRef s = settings();
	Region r;
	r.shape = 2;
	r.path = polygon({{0.1, 0.1}, {0.9, 0.1}, {0.5, 1.4}}); // 1.4 clamps to 1
	put(s.get(), 1, r);
	const safety_region_parsed p = safety_region_parse(s.get());
	EXPECT_EQ(p.entries[1].shape, 2);
	EXPECT_TRUE(p.has_outline);
	EXPECT_DOUBLE_EQ(p.entries[1].path.boundingRect().bottom(), 1.0);
}

// Path texts are counted before they are parsed: more than 512 nodes are refused
// however they are written, and brackets or commas inside strings and nested
// values do not count as nodes.
TEST(SafetyRegionParse, PathTextsAreCountedBeforeTheyAreParsed)
{
	// Builds n valid nodes with extra members placed inside each one and whitespace around the
	// separators. This varies the length and punctuation of the text without changing the number
	// of nodes.
	const auto nodes = [](int n, const std::string &extra, const std::string &gap) {
		std::string s = "[" + gap;
		for (int i = 0; i < n; ++i) {
			std::string one = node(0.5 + 0.3 * std::cos(i * 0.01), 0.5 + 0.3 * std::sin(i * 0.01));
			// The last character of a node is its closing brace, so inserting one place earlier
			// adds the text as further members of the same object.
			one.insert(one.size() - 1, extra);
			s += (i ? "," + gap : "") + one;
		}
		return s + gap + "]";
	};
	// The limit is probed from both sides, 512 accepted and 513 refused, with and without
	// whitespace. The cases with commas and brackets in a name or a nested value stay at 512 and
	// must pass. An empty list and a list wrapped in another list are refused.
	struct Case {
		std::string text;
		bool valid;
	} cases[] = {
		{nodes(3, "", ""), true},
		{nodes(512, "", ""), true},
		{nodes(513, "", ""), false},
		{nodes(512, "", " \n\t"), true},
		{nodes(513, "", " \n\t"), false},
		{nodes(512, ",\"name\":\"a,b],[{\\\"\"", ""), true},
		{nodes(512, ",\"more\":[1,2,{\"c\":[3,4]}]", ""), true},
		{nodes(100000, "", ""), false},
		{"  " + nodes(3, "", ""), true},
		{"[]", false},
		{"[", false},
		{"", false},
		{"[" + nodes(3, "", "") + "]", false},
	};
	for (const Case &c : cases) {
		QPainterPath path;
		EXPECT_EQ(safety_region_path_from_text(c.text.c_str(), &path), c.valid) << c.text.substr(0, 80);
		// The path is fresh for each case, so it must be filled on success and still empty after a
		// refusal.
		EXPECT_EQ(path.isEmpty(), !c.valid);
	}
	EXPECT_FALSE(safety_region_path_from_text(nullptr, nullptr));
}

// The signature carries what is drawn, not the stored path text: a path that is
// not drawn or a reformatted one asks for no new raster.
TEST(SafetyRegionParse, SignatureHoldsTheDrawnPathOnly)
{
	const std::string tri = polygon({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}});
	std::string unused = "[";
	for (int i = 0; i < 5000; ++i)
		unused += (i ? "," : "") + node(0.5, 0.5);
	unused += "]";
	// Starts from new default settings on each call, so two signatures can differ only through the
	// Region passed in.
	const auto signatureOf = [](const Region &r) {
		DataRef s = settings();
		put(s.get(), 2, r);
		return safety_region_parse(s.get()).signature;
	};
	Region rect;
	const QByteArray plain = signatureOf(rect);
	rect.path = unused;
	EXPECT_EQ(signatureOf(rect), plain) << "a rectangle's path is not drawn";

	Region pen;
	pen.shape = 2;
	pen.path = tri;
	const QByteArray drawn = signatureOf(pen);
	// Outer whitespace changes the stored text but not the parsed nodes, so the signature must
	// stay equal.
	pen.path = " " + tri + "\n";
	EXPECT_EQ(signatureOf(pen), drawn);
	// One node moves from y 0.9 to 0.8. This is a change in what is drawn and has to ask for a new
	// raster.
	pen.path = polygon({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.8}});
	EXPECT_NE(signatureOf(pen), drawn);
	pen.path = unused;
	EXPECT_EQ(signatureOf(pen), plain) << "a refused path draws a rectangle";
}

TEST(SafetyRegionParse, OutlinesKeepOriginalAndSignature)
{
	DataRef s = settings();
	Region rect;
	// Purpose 1 keeps the flag check clean of the type's own effect: a purpose-4 region with scope
	// 3 turns keep_original on by itself, as the end of this test shows.
	rect.type = 1;
	put(s.get(), 0, rect);
	safety_region_parsed p = safety_region_parse(s.get());
	EXPECT_FALSE(p.has_outline) << "rectangles only";
	EXPECT_FALSE(p.keep_original);

	Region ellipse;
	ellipse.shape = 1;
	ellipse.type = 4;
	ellipse.scopeSet = true;
	ellipse.scope = 2; // acts on the grade only: does not force keep-original here
	put(s.get(), 3, ellipse);
	p = safety_region_parse(s.get());
	EXPECT_TRUE(p.has_outline);
	EXPECT_FALSE(p.keep_original);
	EXPECT_TRUE(p.entries[3].path.boundingRect().contains(QPointF(0.5, 0.5)));
	const QByteArray before = p.signature;
	EXPECT_EQ(safety_region_parse(s.get()).signature, before) << "same settings, same signature";

	obs_data_set_bool(s.get(), key(3, "enabled").c_str(), false);
	p = safety_region_parse(s.get());
	EXPECT_FALSE(p.has_outline) << "a disabled region has no purpose";
	EXPECT_EQ(p.entries[3].purpose, 0);
	// Region 3 is switched back on so that the settings match those behind the earlier signature.
	// The next difference can then come only from the keep-original switch, which must therefore
	// be part of the signature.
	obs_data_set_bool(s.get(), key(3, "enabled").c_str(), true);

	obs_data_set_bool(s.get(), "region13_keep_original", true);
	p = safety_region_parse(s.get());
	EXPECT_TRUE(p.keep_original);
	EXPECT_NE(p.signature, before);

	// With the switch off again, keep_original can only come from region 3, a purpose-4 region
	// whose scope now covers more than the grade.
	obs_data_set_bool(s.get(), "region13_keep_original", false);
	obs_data_set_double(s.get(), key(3, "scope").c_str(), 3);
	EXPECT_TRUE(safety_region_parse(s.get()).keep_original);
}

// The longer side is limited to 2048 and the other follows the ratio: 3840x2160 scales by 2048 /
// 3840, giving 2160 * 0.5333 = 1152. For 5000x1 the height would be about 0.41, so it is held at 1
// to avoid an empty raster.
TEST(SafetyRegionRaster, SizeCappedAt2048AndNeverScaledUp)
{
	struct Case {
		uint32_t fw, fh, w, h;
	} cases[] = {{3840, 2160, 2048, 1152},
		     {1000, 500, 1000, 500},
		     {5000, 1, 2048, 1},
		     {1920, 1080, 1920, 1080},
		     {2160, 3840, 1152, 2048}};
	for (const Case &c : cases) {
		uint32_t w = 0, h = 0;
		safety_region_raster_size(c.fw, c.fh, &w, &h);
		EXPECT_EQ(w, c.w) << c.fw << "x" << c.fh;
		EXPECT_EQ(h, c.h) << c.fw << "x" << c.fh;
	}
	DataRef s = settings();
	Region r;
	put(s.get(), 0, r);
	auto result = safety_region_raster(jobFor(s.get(), 3840, 2160));
	ASSERT_TRUE(result);
	EXPECT_EQ(result->raster_width, 2048u);
	EXPECT_EQ(result->raster_height, 1152u);
	EXPECT_EQ(result->mask_plane.size(), size_t(2048) * 1152 * 4);
	// The result keeps the frame size it was made for beside its own smaller raster size.
	EXPECT_EQ(result->frame_width, 3840u);
}

TEST(SafetyRegionRaster, RectangleFeatherRunsInwardsWithSmoothstep)
{
	DataRef s = settings();
	Region r;
	r.type = 1;
	r.x0 = 0.2;
	r.x1 = 0.8;
	r.y0 = 0.0;
	r.y1 = 1.0;
	r.feather = 0.1;
	r.strength = 0.8;
	put(s.get(), 0, r);
	// A width of 1000 gives one raster pixel per thousandth of the frame. Row 5 has its centre at
	// 0.55, which is 0.45 from the nearer horizontal edge and beyond the 0.1 feather, so only the
	// left and right edges shape the values.
	auto res = safety_region_raster(jobFor(s.get(), 1000, 10));
	ASSERT_TRUE(res);
	// Pixel x has its centre at (x + 0.5) / 1000.
	const auto at = [&](int x) {
		return mask(*res, uint32_t(x), 5, 0);
	};
	EXPECT_FLOAT_EQ(at(150), 0.0f) << "outside";
	EXPECT_NEAR(at(200), 0.0, 1e-3) << "at the edge";
	// The centre is at 0.2505, or 0.0505 inside the edge. That is 0.505 of the feather, smoothstep
	// gives about 0.5075, and strength 0.8 makes it 0.406, within the tolerance around 0.4.
	EXPECT_NEAR(at(250), 0.8 * 0.5, 1e-2) << "half a feather inside: smoothstep 0.5";
	EXPECT_NEAR(at(300), 0.8, 1e-6) << "one feather inside: full strength";
	EXPECT_NEAR(at(500), 0.8, 1e-6);
	EXPECT_NEAR(at(749), 0.8 * 0.5, 1e-2);
	EXPECT_LT(at(220), at(240));
	for (int ch : {1, 2, 3})
		EXPECT_FLOAT_EQ(mask(*res, 500, 5, ch), 0.0f);
}

// A hard rectangle decides by pixel centre and includes its edges. Here x0 is the centre of pixel
// 25 and x1 that of pixel 74, so both are fully set while their outer neighbours stay at 0.
TEST(SafetyRegionRaster, FeatherZeroIsHardForRectanglesAndAntialiasedForOutlines)
{
	DataRef s = settings();
	Region rect;
	rect.type = 1;
	rect.x0 = 0.255; // the centre of pixel 25 of 100
	rect.x1 = 0.745;
	rect.y0 = 0.0;
	rect.y1 = 1.0;
	put(s.get(), 0, rect);
	Region ellipse;
	ellipse.type = 2;
	ellipse.shape = 1;
	ellipse.x0 = 0.1;
	ellipse.y0 = 0.1;
	ellipse.x1 = 0.9;
	ellipse.y1 = 0.9;
	put(s.get(), 1, ellipse);
	auto res = safety_region_raster(jobFor(s.get(), 100, 100));
	ASSERT_TRUE(res);
	EXPECT_FLOAT_EQ(mask(*res, 24, 50, 0), 0.0f);
	EXPECT_FLOAT_EQ(mask(*res, 25, 50, 0), 1.0f) << "the edge belongs to the rectangle";
	EXPECT_FLOAT_EQ(mask(*res, 74, 50, 0), 1.0f);
	EXPECT_FLOAT_EQ(mask(*res, 75, 50, 0), 0.0f);
	// The outline keeps alpha / 255: values strictly between 0 and 1 on its rim,
	// each a multiple of 1/255 (no smoothstep).
	int partial = 0;
	for (uint32_t y = 0; y < 100; ++y)
		for (uint32_t x = 0; x < 100; ++x) {
			const float c = mask(*res, x, y, 1);
			const float steps = c * 255.0f;
			// Smoothstep would break the 1/255 steps: alpha 64 would become about 0.1574, or 40.1
			// steps instead of 64.
			ASSERT_NEAR(steps, std::round(steps), 1e-3);
			partial += c > 0.0f && c < 1.0f;
		}
	// Guards against a hard-edged outline, which would pass the check on steps with no partial
	// pixel at all.
	EXPECT_GT(partial, 20);
	EXPECT_FLOAT_EQ(mask(*res, 50, 50, 1), 1.0f);
	EXPECT_FLOAT_EQ(mask(*res, 5, 5, 1), 0.0f);
}

// The reference counts a pixel as inside from alpha 128 upwards and measures to the nearest pixel
// below that. Coverage times distance over feather, capped at 1, then goes through smoothstep and
// strength. At half a feather with full coverage this gives 0.5 * 0.9 = 0.45.
TEST(SafetyRegionRaster, FeatheredOutlineMatchesAWholeFrameReference)
{
	const uint32_t W = 60, H = 40;
	DataRef s = settings();
	Region pen;
	pen.type = 5;
	pen.shape = 2;
	pen.feather = 0.08;
	pen.strength = 0.9;
	pen.path = polygon({{0.15, 0.2}, {0.85, 0.3}, {0.55, 0.95}, {0.3, 0.7}});
	put(s.get(), 0, pen);
	auto res = safety_region_raster(jobFor(s.get(), W, H));
	ASSERT_TRUE(res);

	// Reference: the outline drawn over the whole bordered image, distances by brute force.
	const safety_region_parsed parsed = safety_region_parse(s.get());
	// The transparent border of one pixel on each side provides outside pixels even for a shape
	// that reaches the edge of the frame.
	QImage image(int(W) + 2, int(H) + 2, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	{
		// The inner block ends the painter before the image is read.
		QPainter painter(&image);
		painter.setRenderHint(QPainter::Antialiasing, true);
		// Points are scaled first and shifted second, although the calls stand the other way
		// round: x = 0.5 becomes 0.5 * 60 + 1 = 31.
		painter.translate(1, 1);
		painter.scale(W, H);
		painter.fillPath(parsed.entries[0].path, Qt::white);
	}
	const auto alpha = [&](int x, int y) {
		return qAlpha(image.pixel(x, y));
	};
	double worst = 0.0;
	for (uint32_t y = 0; y < H; ++y)
		for (uint32_t x = 0; x < W; ++x) {
			double c = alpha(int(x) + 1, int(y) + 1) / 255.0;
			if (alpha(int(x) + 1, int(y) + 1) >= 128) {
				double best = 1e300;
				for (int qy = 0; qy < image.height(); ++qy)
					for (int qx = 0; qx < image.width(); ++qx)
						if (alpha(qx, qy) < 128) {
							// Subtracting 1 removes the border offset. Each axis is divided by its
							// own size, so distances are frame fractions: three pixels are 0.05
							// across but 0.075 down.
							const double dx = (qx - int(x) - 1) / double(W);
							const double dy = (qy - int(y) - 1) / double(H);
							best = std::min(best, dx * dx + dy * dy);
						}
				c *= std::min(std::sqrt(best) / pen.feather, 1.0);
			} else {
				c = 0.0;
			}
			c = c * c * (3 - 2 * c) * pen.strength;
			worst = std::max(worst, std::fabs(c - mask(*res, x, y, 3)));
		}
	EXPECT_LT(worst, 1e-5);
	// Shows that the shape was really drawn, since two empty masks would also agree.
	EXPECT_GT(mask(*res, 30, 22, 3), 0.5f);
}

// Scope 1 feeds the purpose's own output, 2 the grade plane and 3 both. Without a stored scope,
// purpose 4 acts like 3 and the other purposes like 1. Purpose 3 goes to the background plane and
// to no mask channel. The sampled pixel lies well inside the ellipse, so outputs are exactly 0 or
// 1.
TEST(SafetyRegionRaster, OutputsByPurposeAndScope)
{
	struct Case {
		double type;
		double scope; // 0: no user value
		int channel;  // mask channel, 4 background, -1 none
		bool grade;
	} cases[] = {{1, 0, 0, false}, {2, 0, 1, false}, {3, 0, 4, false}, {4, 0, 2, true},
		     {5, 0, 3, false}, {5, 2, -1, true}, {1, 3, 0, true},  {4, 1, 2, false}};
	for (const Case &c : cases) {
		DataRef s = settings();
		Region r;
		r.type = c.type;
		r.shape = 1;
		r.scopeSet = c.scope != 0;
		r.scope = c.scope;
		put(s.get(), 0, r);
		auto res = safety_region_raster(jobFor(s.get(), 64, 64));
		ASSERT_TRUE(res);
		SCOPED_TRACE(testing::Message() << "purpose " << c.type << " scope " << c.scope);
		for (int ch = 0; ch < 4; ++ch)
			EXPECT_FLOAT_EQ(mask(*res, 32, 32, ch), ch == c.channel ? 1.0f : 0.0f) << "channel " << ch;
		EXPECT_FLOAT_EQ(planeAt(res->background_plane, *res, 32, 32), c.channel == 4 ? 1.0f : 0.0f);
		EXPECT_FLOAT_EQ(planeAt(res->grade_plane, *res, 32, 32), c.grade ? 1.0f : 0.0f);
	}
}

// Only region 0 marks outputs as used: mask channel 2 and the grade plane. The others have zero
// strength, purpose 0 or are disabled, so their channels must stay 0. Inverting an unused channel
// would fill it with 1 across the whole frame.
TEST(SafetyRegionRaster, InvertTouchesOnlyUsedOutputs)
{
	DataRef s = settings();
	obs_data_set_bool(s.get(), "region08_invert", true);
	Region keep;
	keep.type = 4;
	keep.shape = 1;
	keep.scopeSet = true;
	keep.scope = 3;
	keep.feather = 0.05;
	put(s.get(), 0, keep);
	Region silent = keep;
	silent.type = 1;
	silent.strength = 0.0; // contributes nothing, marks nothing
	put(s.get(), 1, silent);
	Region none = keep;
	none.type = 0;
	put(s.get(), 2, none);
	// Must be written as its own key, because put does not touch it and would otherwise leave the
	// region on.
	obs_data_set_bool(s.get(), key(3, "enabled").c_str(), false);
	Region off = keep;
	off.type = 5;
	put(s.get(), 3, off);

	auto inverted = safety_region_raster(jobFor(s.get(), 80, 60));
	obs_data_set_bool(s.get(), "region08_invert", false);
	auto plain = safety_region_raster(jobFor(s.get(), 80, 60));
	ASSERT_TRUE(inverted && plain);
	for (uint32_t y = 0; y < 60; ++y)
		for (uint32_t x = 0; x < 80; ++x) {
			ASSERT_FLOAT_EQ(mask(*inverted, x, y, 2), 1.0f - mask(*plain, x, y, 2));
			ASSERT_FLOAT_EQ(planeAt(inverted->grade_plane, *inverted, x, y),
					1.0f - planeAt(plain->grade_plane, *plain, x, y));
			for (int ch : {0, 1, 3})
				ASSERT_FLOAT_EQ(mask(*inverted, x, y, ch), 0.0f);
			ASSERT_FLOAT_EQ(planeAt(inverted->background_plane, *inverted, x, y), 0.0f);
		}
	EXPECT_FLOAT_EQ(mask(*inverted, 0, 0, 2), 1.0f);
	EXPECT_FLOAT_EQ(mask(*inverted, 40, 30, 2), 0.0f);
}

// A raster gives up with an empty result when the shared generation differs from the job's or the
// stop flag is set. An allocation failure is reported differently, as std::bad_alloc, so a caller
// can tell the two apart.
TEST(SafetyRegionRaster, CancelledAndFailedAllocations)
{
	DataRef s = settings();
	Region r;
	r.shape = 1;
	put(s.get(), 0, r);
	safety_region_job job = jobFor(s.get(), 320, 180);
	std::atomic<uint64_t> generation{job.generation + 1};
	std::atomic<bool> stop{false};
	raster_cancel cancel{&generation, &stop, job.generation};
	EXPECT_FALSE(safety_region_raster(job, cancel)) << "generation moved on";
	generation = job.generation;
	stop = true;
	EXPECT_FALSE(safety_region_raster(job, cancel)) << "stopped";
	stop = false;
	EXPECT_TRUE(safety_region_raster(job, cancel));

	// A count of 1 makes one allocation fail, after which the same job succeeds without being
	// armed again.
	raster_fault_arm(raster_fault_site::safety_raster, 1);
	EXPECT_THROW(safety_region_raster(job), std::bad_alloc);
	EXPECT_TRUE(safety_region_raster(job)) << "one armed failure only";
	raster_fault_arm(raster_fault_site::safety_raster, 0);
}

// The effect's record and the raster read a mask region through one reader:
// for any stored value they agree on the purpose, the corners and the keep flag.
TEST(SafetyRegionParse, EffectRecordAndRasterReadTheSameRegion)
{
	// The value 3.9999999999 becomes 4 when narrowed to float, so a reader that narrows before
	// truncating would report 4 where the other reports 3. Values above the range end at 5, and
	// NaN becomes 0.
	struct Case {
		const char *name;
		double type;
		double x0, x1;
		int purpose; // both readers
	};
	const Case cases[] = {
		{"whole purpose", 4.0, 0.25, 0.75, 4},
		{"fraction truncates", 4.7, 0.25, 0.75, 4},
		{"just under a whole number (rounds up in single precision)", 3.9999999999, 0.25, 0.75, 3},
		{"above the range", 9.0, 0.25, 0.75, 5},
		{"not a number", std::nan(""), 0.25, 0.75, 0},
		{"corners out of order and out of range", 5.0, 1.5, -0.5, 5},
	};
	for (const Case &c : cases) {
		DataRef s = settings();
		obs_data_set_bool(s.get(), "region08_enabled", true);
		Region r;
		r.type = c.type;
		r.x0 = c.x0;
		r.x1 = c.x1;
		put(s.get(), 2, r);
		const safety_region_params effect = safety_region_read_params(s.get());
		const safety_region_parsed raster = safety_region_parse(s.get());
		const region_shape_entry &e = raster.entries[2];
		EXPECT_EQ(e.purpose, c.purpose) << c.name;
		EXPECT_EQ(int(effect.mask_controls[2][0]), c.purpose) << c.name;
		// The effect stores corners as float, so the raster's doubles are narrowed before the
		// exact comparison. The two readers are checked against each other here, not against fixed
		// corner values.
		EXPECT_EQ(effect.mask_rects[2][0], float(e.x0)) << c.name;
		EXPECT_EQ(effect.mask_rects[2][2], float(e.x1)) << c.name;
		EXPECT_EQ(effect.keep_original, raster.keep_original) << c.name;
	}
}
