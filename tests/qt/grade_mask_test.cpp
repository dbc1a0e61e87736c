/*
 * Tests the path of a pen-drawn grading mask from JSON settings to a texture. Helpers build
 * settings text, the reader turns it into paths and a signature, and the rasteriser turns a job
 * into a plane of float coverage with a margin around the unit square. The fixture then drives the
 * stateful side, where an update supplies shapes, a bind names the target size and extents, and a
 * worker thread makes the raster. Until a raster for exactly that mask and target is uploaded, the
 * binding reports pending. Fault counters and a fake texture store let allocation failures and
 * leaks be checked without a GPU.
 */
#include "core/regions/grade_mask_raster.h"
#include "core/regions/grade_mask_state.h"
#include "core/host/obs_holders.h"
#include "core/regions/raster_fault.h"
#include "tests/support/blog_capture.h"
#include "tests/support/fake_raster_textures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace r417;
using testenv::FakeRasterTextures;
using Clock = std::chrono::steady_clock;

namespace {

// Both texts must equal the logged messages, since the failure tests count them.
constexpr const char *kRasterWarning = "grading mask raster allocation failed";
constexpr const char *kTextureWarning = "grading mask GPU texture allocation failed";

// Both handles sit on the point itself, so the segments between such nodes are straight lines and
// the expected outline is easy to calculate.
std::string node(double x, double y)
{
	char b[200];
	std::snprintf(b, sizeof(b), "{\"x\":%g,\"y\":%g,\"in_x\":%g,\"in_y\":%g,\"out_x\":%g,\"out_y\":%g}", x, y, x, y,
		      x, y);
	return b;
}

std::string square(double a, double b)
{
	return "[" + node(a, a) + "," + node(b, a) + "," + node(b, b) + "," + node(a, b) + "]";
}

// extra is pasted in as raw JSON after the nodes, so it has to begin with a comma.
std::string penShape(const std::string &nodes, double feather, const std::string &extra = "")
{
	char f[64];
	std::snprintf(f, sizeof(f), "%g", feather);
	return "{\"type\":2,\"feather\":" + std::string(f) + ",\"nodes\":" + nodes + extra + "}";
}

DataRef maskSettings(const std::vector<std::string> &shapes, bool enabled = true)
{
	std::string list;
	for (const std::string &s : shapes)
		list += (list.empty() ? "" : ",") + s;
	const std::string json = std::string("{\"grade08_mask\":{\"enabled\":") + (enabled ? "true" : "false") +
				 ",\"shapes\":[" + list + "]}}";
	return DataRef(obs_data_create_from_json(json.c_str()));
}

// Reads through the same entry point as production settings; a null signature means the caller
// does not want one.
size_t pathCount(const std::vector<std::string> &shapes, QByteArray *signature = nullptr)
{
	DataRef s = maskSettings(shapes);
	std::vector<grade_mask_path> paths;
	grade_mask_read_paths(s.get(), &paths, signature);
	return paths.size();
}

grade_mask_job jobFor(const std::vector<std::string> &shapes, uint32_t w, uint32_t h, float ex = 1, float ey = 1)
{
	DataRef s = maskSettings(shapes);
	grade_mask_job job;
	grade_mask_read_paths(s.get(), &job.paths, nullptr);
	// The cancellation test relies on this value: a current generation of 2 makes the job
	// outdated.
	job.generation = 1;
	job.target_width = w;
	job.target_height = h;
	job.extent_x = ex;
	job.extent_y = ey;
	return job;
}

// Coverage at normalised (u, v) of the mask's area, bilinear between pixel centres.
double coverageAt(const grade_mask_raster_result &r, double u, double v)
{
	// The plane covers -margin to 1 + margin, and pixel centres lie at half-integers. With margin
	// 0.5 and width 200 the span is 2, so u = 0 gives 0.5 * 200 / 2 - 0.5 = 49.5, halfway between
	// pixels 49 and 50. The sample reads the next column and row too, so (u, v) must stay clear of
	// the raster's border.
	const double span = 1.0 + 2.0 * r.margin;
	const double fx = (u + r.margin) * r.raster_width / span - 0.5;
	const double fy = (v + r.margin) * r.raster_height / span - 0.5;
	const int x = int(std::floor(fx)), y = int(std::floor(fy));
	const double ax = fx - x, ay = fy - y;
	const auto at = [&](int px, int py) {
		return double(r.plane[size_t(py) * r.raster_width + size_t(px)]);
	};
	return (1 - ay) * ((1 - ax) * at(x, y) + ax * at(x + 1, y)) +
	       ay * ((1 - ax) * at(x, y + 1) + ax * at(x + 1, y + 1));
}

} // namespace

// The reader looks at the stored shapes in place and stops at the limits: what
// lies beyond the first eight shapes is never copied or serialised, so a ninth
// entry that the settings text could not carry (nested deeper than a JSON parser
// follows) does not cost the first shape.
TEST(GradeMaskReader, StopsAtTheLimitsBeforeCopying)
{
	DataRef settings = maskSettings({penShape(square(0.2, 0.8), 0.1)});
	// The object and the array are references to the data inside settings, so the entries pushed
	// below become part of what the reader sees.
	DataRef mask(obs_data_get_obj(settings.get(), "grade08_mask"));
	DataArrayRef shapes(obs_data_get_array(mask.get(), "shapes"));
	// With the good shape in front there are nine entries. The seven deep ones within the limit
	// have type 2 but no nodes, so they must be turned down without being serialised as well.
	for (int i = 0; i < 8; ++i) {
		DataRef deep(obs_data_create());
		for (int level = 0; level < 3000; ++level) {
			DataRef outer(obs_data_create());
			// The outer object holds its own reference to the inner one, which keeps the chain
			// alive when deep is reassigned.
			obs_data_set_obj(outer.get(), "nested", deep.get());
			deep = std::move(outer);
		}
		obs_data_set_int(deep.get(), "type", 2);
		obs_data_array_push_back(shapes.get(), deep.get());
	}
	std::vector<grade_mask_path> paths;
	QByteArray signature;
	grade_mask_read_paths(settings.get(), &paths, &signature);
	ASSERT_EQ(paths.size(), 1u);
	EXPECT_DOUBLE_EQ(paths[0].feather, 0.1);
	EXPECT_LT(signature.size(), 1000) << "holds the accepted shape only";

	// The same shape after an oversized one: the big one is refused by its count.
	std::string huge = "[";
	for (int i = 0; i < 20000; ++i)
		huge += (i ? "," : "") + node(0.5, 0.5);
	huge += "]";
	EXPECT_EQ(pathCount({penShape(huge, 0.1), penShape(square(0.2, 0.8), 0.1)}), 1u);
}

TEST(GradeMaskReader, RefusalRules)
{
	const std::string good = square(0.2, 0.8);
	// A single coordinate of 1.2 refuses the whole shape; it is not clamped as feather is.
	const std::string bigValue = "[" + node(0.2, 0.2) + "," + node(1.2, 0.2) + "," + node(0.5, 0.8) + "]";
	const std::string noOutY = "[{\"x\":0.2,\"y\":0.2,\"in_x\":0.2,\"in_y\":0.2,\"out_x\":0.2}," + node(0.8, 0.2) +
				   "," + node(0.5, 0.8) + "]";
	// The points lie on a circle of radius 0.3 around 0.5, so their coordinates stay between 0.2
	// and 0.8 and the node count is the reason for the refusal.
	std::string nodes513 = "[";
	for (int i = 0; i < 513; ++i)
		nodes513 += (i ? "," : "") + node(0.5 + 0.3 * std::cos(i * 0.0122), 0.5 + 0.3 * std::sin(i * 0.0122));
	nodes513 += "]";
	struct Case {
		std::string shape;
		size_t paths;
	} cases[] = {
		{penShape(good, 0.1), 1},
		{penShape(bigValue, 0.1), 0},
		{penShape(noOutY, 0.1), 0},
		{penShape("[" + node(0.2, 0.2) + "," + node(0.8, 0.8) + "]", 0.1), 0},
		{penShape(nodes513, 0.1), 0},
		{"{\"type\":2.5,\"nodes\":" + good + "}", 0},
		{"{\"type\":\"2\",\"nodes\":" + good + "}", 0},
		{"{\"type\":2,\"points\":[]}", 0}, // no nodes: drawn analytically
		{penShape(good, 0.1, ",\"enabled\":false"), 0},
		{penShape(good, 0.1, ",\"enabled\":\"yes\""), 1}, // not a boolean: counts as enabled
	};
	for (const Case &c : cases)
		EXPECT_EQ(pathCount({c.shape}), c.paths) << c.shape.substr(0, 80);

	// Only the first eight entries are looked at, whatever their type.
	std::vector<std::string> nine(8, "{\"type\":0,\"points\":[{\"x\":0,\"y\":0},{\"x\":1,\"y\":1}]}");
	// A valid pen shape in ninth place, which would give one path if the entries before it were
	// skipped without being counted.
	nine.push_back(penShape(good, 0.0));
	EXPECT_EQ(pathCount(nine), 0u);

	QByteArray signature;
	EXPECT_EQ(pathCount({"{\"type\":0,\"points\":[]}"}, &signature), 0u);
	EXPECT_EQ(signature, QByteArray("[]")) << "enabled without pen shapes";
	DataRef off = maskSettings({penShape(good, 0.1)}, false);
	std::vector<grade_mask_path> paths;
	grade_mask_read_paths(off.get(), &paths, &signature);
	EXPECT_TRUE(paths.empty());
	// An empty signature means the mask is off, while "[]" means it is on without pen shapes.
	EXPECT_TRUE(signature.isEmpty());

	// Feather 3.0 is clamped to 1 and a string counts as 0; neither refuses the shape. The
	// signature carries the clamped value, so it describes what is drawn.
	DataRef clamped = maskSettings({penShape(good, 3.0), "{\"type\":2,\"feather\":\"x\",\"nodes\":" + good + "}"});
	grade_mask_read_paths(clamped.get(), &paths, &signature);
	ASSERT_EQ(paths.size(), 2u);
	EXPECT_DOUBLE_EQ(paths[0].feather, 1.0);
	EXPECT_DOUBLE_EQ(paths[1].feather, 0.0);
	EXPECT_NE(signature.indexOf("\"feather\":1"), -1) << signature.constData();
}

TEST(GradeMaskRaster, SizeWithMargin)
{
	grade_mask_raster_size g = grade_mask_raster_geometry(1920, 1080, 1, 1, 0.02);
	EXPECT_EQ(g.base_width, 1536u);
	EXPECT_EQ(g.base_height, 864u);
	// The margin is two base pixels plus the feather, 2 / 864 + 0.02 = 0.0223, on both sides. The
	// span is then 1.0446, and 1536 * 1.0446 = 1604.5 and 864 * 1.0446 = 902.6 become 1605 and
	// 903.
	EXPECT_NEAR(g.margin, 2.0 / 864 + 0.02, 1e-12);
	EXPECT_EQ(g.raster_width, 1605u);
	EXPECT_EQ(g.raster_height, 903u);

	g = grade_mask_raster_geometry(1920, 1080, 0.5f, 0.25f, 0.0); // a background placement
	EXPECT_EQ(g.base_width, 960u);
	EXPECT_EQ(g.base_height, 270u);
	// A zero feather still counts as half a pixel. That half pixel is measured on the full target
	// height of 1080, while the two-pixel part uses the reduced base height of 270.
	EXPECT_NEAR(g.margin, 2.0 / 270 + 0.5 / 1080, 1e-12);

	g = grade_mask_raster_geometry(1, 1, 1, 1, 0.0); // margin 2 + 0.5 on a one-pixel base
	EXPECT_EQ(g.raster_width, 6u);

	auto r = grade_mask_raster(jobFor({penShape(square(0.3, 0.7), 0.02)}, 1920, 1080));
	ASSERT_TRUE(r);
	EXPECT_EQ(r->raster_width, 1605u);
	EXPECT_EQ(r->raster_height, 903u);
	EXPECT_EQ(r->plane.size(), size_t(1605) * 903);
}

TEST(GradeMaskRaster, FeatherIsSymmetricAboutTheOutline)
{
	const double f = 0.05;
	auto r = grade_mask_raster(jobFor({penShape(square(0.3, 0.7), f)}, 800, 800));
	ASSERT_TRUE(r);
	EXPECT_NEAR(coverageAt(*r, 0.3, 0.5), 0.5, 0.02) << "0.5 on the outline";
	EXPECT_NEAR(coverageAt(*r, 0.7, 0.5), 0.5, 0.02);
	EXPECT_NEAR(coverageAt(*r, 0.3 + f, 0.5), 1.0, 0.01) << "full at f inside";
	EXPECT_NEAR(coverageAt(*r, 0.3 - f, 0.5), 0.0, 0.01) << "none at f outside";
	// The falloff is a smoothstep, whose halves mirror each other. At d = 0.02 and f = 0.05 the
	// outside point has t = 0.07 / 0.1 = 0.7 and coverage 0.216; the inside point has t = 0.3 and
	// coverage 0.784.
	for (double d : {0.01, 0.02, 0.035})
		EXPECT_NEAR(coverageAt(*r, 0.3 + d, 0.5) + coverageAt(*r, 0.3 - d, 0.5), 1.0, 0.02) << d;
	EXPECT_FLOAT_EQ(float(coverageAt(*r, 0.5, 0.5)), 1.0f);
	EXPECT_FLOAT_EQ(float(coverageAt(*r, 0.05, 0.05)), 0.0f);
}

TEST(GradeMaskRaster, HardEdgeBelowHalfAPixel)
{
	for (double feather : {0.0, 0.0004}) { // half a pixel of 1000 is 0.0005
		auto r = grade_mask_raster(jobFor({penShape(square(0.3, 0.7), feather)}, 1000, 1000));
		ASSERT_TRUE(r);
		int partial = 0;
		for (float c : r->plane) {
			// A hard edge takes the painter's 8-bit alpha directly, so each value is a whole
			// number of 255ths. A distance-based falloff would give values in between.
			ASSERT_NEAR(c * 255.0f, std::round(c * 255.0f), 1e-3) << "alpha / 255";
			partial += c > 0.0f && c < 1.0f;
		}
		// The margin is 0.0025, so the edge at 0.3 falls near pixel position 302.5. Partly covered
		// pixels must therefore appear, which shows that antialiasing is on.
		EXPECT_GT(partial, 0);
		EXPECT_FLOAT_EQ(float(coverageAt(*r, 0.5, 0.5)), 1.0f);
		EXPECT_FLOAT_EQ(float(coverageAt(*r, 0.29, 0.5)), 0.0f) << "no feather outside";
	}
}

TEST(GradeMaskRaster, SoftEdgeMatchesAWholeRasterReference)
{
	const std::string tri = "[" + node(0.2, 0.15) + "," + node(0.9, 0.5) + "," + node(0.35, 0.85) + "]";
	const std::string quad = square(0.05, 0.3);
	// The target is tiny because the reference compares each pixel with all the others, for each
	// shape.
	const grade_mask_job job = jobFor({penShape(tri, 0.12), penShape(quad, 0.04)}, 48, 32);
	auto r = grade_mask_raster(job);
	ASSERT_TRUE(r);
	const int W = int(r->raster_width), H = int(r->raster_height);
	const double span = 1 + 2 * r->margin, px = W / span, py = H / span;
	// sx and sy are the pixel steps in normalised units and may differ. d is half the smaller one:
	// the outline is taken to lie that much nearer than the closest pixel centre on the other
	// side.
	const double sx = 1 / px, sy = 1 / py, d = 0.5 * std::min(sx, sy);
	std::vector<double> want(size_t(W) * H, 0.0);
	for (const grade_mask_path &p : job.paths) {
		QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
		image.fill(Qt::transparent);
		QPainter painter(&image);
		painter.setRenderHint(QPainter::Antialiasing, true);
		painter.scale(px, py);
		// Painter transforms apply to points in reverse order of the calls, so a point is moved by
		// the margin first and scaled to pixels afterwards.
		painter.translate(r->margin, r->margin);
		painter.fillPath(p.path, Qt::white);
		painter.end();
		// Feather has a floor of half a target pixel, here 0.5 / 32 = 0.0156, which also keeps the
		// division by 2 * f below valid.
		const double f = std::max(0.5 / 32, p.feather);
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x) {
				// Inside and outside are decided at half alpha; the antialiased value plays no
				// further part.
				const bool in = qAlpha(image.pixel(x, y)) >= 128;
				double best = 1e300;
				for (int qy = 0; qy < H; ++qy)
					for (int qx = 0; qx < W; ++qx)
						if ((qAlpha(image.pixel(qx, qy)) >= 128) != in) {
							const double dx = (qx - x) * sx, dy = (qy - y) * sy;
							best = std::min(best, dx * dx + dy * dy);
						}
				// Signed distance, negative inside. On the outline s = 0 gives t = 0.5 and
				// coverage 0.5; at s = -f the coverage is 1 and at s = f it is 0.
				const double s = in ? -std::max(std::sqrt(best) - d, 0.0)
						    : std::max(std::sqrt(best) - d, 0.0);
				const double t = std::min(std::max((s + f) / (2 * f), 0.0), 1.0);
				// Shapes combine by the larger coverage, so overlapping soft edges do not add up.
				want[size_t(y) * W + x] = std::max(want[size_t(y) * W + x], 1 - t * t * (3 - 2 * t));
			}
	}
	double worst = 0;
	for (size_t i = 0; i < want.size(); ++i)
		worst = std::max(worst, std::fabs(want[i] - r->plane[i]));
	EXPECT_LT(worst, 1e-5);
}

TEST(GradeMaskRaster, CancelledAndFailedAllocations)
{
	const grade_mask_job job = jobFor({penShape(square(0.3, 0.7), 0.05)}, 320, 180);
	std::atomic<uint64_t> generation{2};
	std::atomic<bool> stop{false};
	// The job has generation 1 and the current one is 2, so the result is empty. Cancelling is
	// reported that way, while a failed allocation throws.
	EXPECT_FALSE(grade_mask_raster(job, raster_cancel{&generation, &stop, job.generation}));
	// A count of 1 makes just the next allocation fail, so the second call below succeeds with the
	// same job.
	raster_fault_arm(raster_fault_site::mask_raster, 1);
	EXPECT_THROW(grade_mask_raster(job), std::bad_alloc);
	EXPECT_TRUE(grade_mask_raster(job));
}

namespace {

class GradeMaskState : public ::testing::Test {
protected:
	void SetUp() override
	{
		state_ = grade_mask_create(FakeRasterTextures::ops());
		ASSERT_TRUE(state_);
	}
	void TearDown() override
	{
		// The state has to go before the live count is read, since it may still hold a texture.
		// The faults are process-wide and are disarmed here so that a test which stops early does
		// not affect the next one.
		grade_mask_destroy(state_);
		raster_fault_arm(raster_fault_site::mask_raster, 0);
		raster_fault_arm(raster_fault_site::mask_texture, 0);
		EXPECT_EQ(FakeRasterTextures::live(), 0u);
	}
	bool update(const std::vector<std::string> &shapes, bool enabled = true)
	{
		DataRef s = maskSettings(shapes, enabled);
		return grade_mask_update(state_, s.get());
	}
	grade_mask_binding bind(uint32_t w = 320, uint32_t h = 180, float ex = 1, float ey = 1)
	{
		return grade_mask_prepare(state_, w, h, ex, ey);
	}
	// Polls with bind, because that call both asks for the target and reports the result. A
	// timeout is recorded as a failure but does not stop the test, and the inactive binding is
	// returned.
	grade_mask_binding waitActive(uint32_t w = 320, uint32_t h = 180, float ex = 1, float ey = 1, int ms = 10000)
	{
		const auto end = Clock::now() + std::chrono::milliseconds(ms);
		grade_mask_binding b = bind(w, h, ex, ey);
		while (!b.active && Clock::now() < end) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			b = bind(w, h, ex, ey);
		}
		EXPECT_TRUE(b.active);
		return b;
	}
	grade_mask_stats stats() { return grade_mask_get_stats(state_); }

	grade_mask_state *state_ = nullptr;
	const std::string shape_ = penShape(square(0.3, 0.7), 0.05);
};

} // namespace

TEST_F(GradeMaskState, PendingUntilTheMatchingRasterIsUploaded)
{
	EXPECT_TRUE(update({shape_}));
	EXPECT_FALSE(stats().thread_started) << "no target yet: no job, no thread";
	// Held, the thread cannot finish a raster between a post and the bind that
	// made it.
	grade_mask_hold_worker(state_, true);
	grade_mask_binding b = bind();
	EXPECT_FALSE(b.active);
	EXPECT_TRUE(b.pending);
	EXPECT_EQ(b.texture, nullptr);
	grade_mask_hold_worker(state_, false);
	b = waitActive();
	ASSERT_TRUE(b.texture);
	const testenv::FakeTexture *t = FakeRasterTextures::get(b.texture);
	EXPECT_EQ(t->format, GS_R32F);
	const grade_mask_raster_size g = grade_mask_raster_geometry(320, 180, 1, 1, 0.05);
	EXPECT_EQ(t->width, g.raster_width);
	EXPECT_EQ(t->height, g.raster_height);
	// The rectangle maps the texture onto the mask's area: it starts at -margin and is 1 + 2 *
	// margin wide. Here the margin is 2 / 180 + 0.05 = 0.0611, so the values are about -0.0611 and
	// 1.1222.
	EXPECT_FLOAT_EQ(b.uv_rect[0], float(-g.margin));
	EXPECT_FLOAT_EQ(b.uv_rect[2], float(1 + 2 * g.margin));
	// Rasterising the same job directly must give identical floats, so the upload neither converts
	// nor shifts them.
	auto expected = grade_mask_raster(jobFor({shape_}, 320, 180));
	EXPECT_EQ(t->texels, expected->plane);

	// The same shapes again: no new raster.
	const uint64_t jobs = stats().jobs_posted;
	EXPECT_TRUE(update({shape_}));
	EXPECT_TRUE(bind().active);
	EXPECT_EQ(stats().jobs_posted, jobs);

	// A new frame size: pending at once, the old texture not reused.
	grade_mask_hold_worker(state_, true);
	b = bind(640, 360);
	EXPECT_FALSE(b.active);
	EXPECT_TRUE(b.pending);
	grade_mask_hold_worker(state_, false);
	b = waitActive(640, 360);
	EXPECT_EQ(FakeRasterTextures::get(b.texture)->width,
		  grade_mask_raster_geometry(640, 360, 1, 1, 0.05).raster_width);
	// The texture for the earlier size has been released by the time its replacement is active.
	EXPECT_EQ(FakeRasterTextures::live(), 1u);

	// New extents are a new target too.
	grade_mask_hold_worker(state_, true);
	EXPECT_TRUE(bind(640, 360, 0.5f, 1).pending);
	grade_mask_hold_worker(state_, false);
	waitActive(640, 360, 0.5f, 1);
}

TEST_F(GradeMaskState, InactiveWithoutShapesOrWithABadTarget)
{
	EXPECT_FALSE(update({shape_}, false));
	grade_mask_binding b = bind();
	EXPECT_FALSE(b.active);
	EXPECT_FALSE(b.pending);
	EXPECT_FALSE(update({"{\"type\":1,\"points\":[]}"}));
	EXPECT_FALSE(bind().pending);
	EXPECT_EQ(stats().jobs_posted, 0u);

	EXPECT_TRUE(update({shape_}));
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Zero, NaN and negative extents must not count as pending, as no raster could ever end the
	// wait. The binding keeps the unit rectangle instead.
	for (const auto &target :
	     {std::make_pair(0.0f, 1.0f), std::make_pair(1.0f, nan), std::make_pair(-1.0f, 1.0f)}) {
		b = bind(320, 180, target.first, target.second);
		EXPECT_FALSE(b.active);
		EXPECT_FALSE(b.pending);
		EXPECT_FLOAT_EQ(b.uv_rect[2], 1.0f);
	}
	EXPECT_FALSE(bind(0, 180).pending);
	EXPECT_FALSE(grade_mask_prepare(nullptr, 320, 180, 1, 1).pending);
	EXPECT_FALSE(grade_mask_update(nullptr, nullptr));
	grade_mask_destroy(nullptr);
}

TEST_F(GradeMaskState, ANewerMaskCancelsTheOlderRaster)
{
	// Eight overlapping shapes with a wide feather, all within the reader's limit, make a raster
	// slow enough to be overtaken.
	std::vector<std::string> heavy;
	for (int i = 0; i < 8; ++i)
		heavy.push_back(penShape(square(0.05 + 0.02 * i, 0.6 + 0.04 * i), 0.3));
	EXPECT_TRUE(update(heavy));
	EXPECT_TRUE(bind(1920, 1080).pending);
	// Replaces the mask before another bind, so the raster in progress belongs to an outdated
	// generation.
	EXPECT_TRUE(update({shape_}));
	const grade_mask_binding b = waitActive(1920, 1080, 1, 1, 20000);
	EXPECT_EQ(stats().uploads, 1u) << "the older raster is never uploaded";
	EXPECT_EQ(FakeRasterTextures::get(b.texture)->texels, grade_mask_raster(jobFor({shape_}, 1920, 1080))->plane);
}

TEST_F(GradeMaskState, FailedRasterStaysPendingRetriesAndLogsOncePerGeneration)
{
	testenv::BlogCapture log;
	// A count of -1 keeps every attempt failing until the fault is disarmed.
	raster_fault_arm(raster_fault_site::mask_raster, -1);
	EXPECT_TRUE(update({shape_}));
	std::vector<Clock::time_point> posts;
	uint64_t seen = 0;
	const auto end = Clock::now() + std::chrono::milliseconds(1800);
	while (Clock::now() < end) {
		// Taken before the bind that may post a job, so the measured gaps can differ slightly from
		// the real ones.
		const Clock::time_point before = Clock::now();
		const grade_mask_binding b = bind();
		EXPECT_TRUE(b.pending);
		EXPECT_FALSE(b.active);
		if (stats().jobs_posted != seen) {
			seen = stats().jobs_posted;
			posts.push_back(before);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// Posts 490 ms apart would fall at 0, 490, 980 and 1470 ms, so the 1800 ms window leaves one
	// to spare.
	ASSERT_GE(posts.size(), 3u);
	for (size_t i = 1; i < posts.size(); ++i)
		EXPECT_GE(posts[i] - posts[i - 1], std::chrono::milliseconds(490)) << "retry " << i;
	// The retries share one mask generation, so several failures produce a single warning, and
	// recovery below adds none.
	EXPECT_EQ(log.count(kRasterWarning), 1);
	raster_fault_arm(raster_fault_site::mask_raster, 0);
	waitActive(320, 180, 1, 1, 5000);
	EXPECT_EQ(log.count(kRasterWarning), 1);
}

TEST_F(GradeMaskState, FailedTextureLeavesTheMaskPendingAndRetries)
{
	testenv::BlogCapture log;
	EXPECT_TRUE(update({shape_}));
	gs_texture_t *old = waitActive().texture;
	// Armed after the first texture is in use, so the next two uploads, both for the new size, are
	// the ones that fail.
	raster_fault_arm(raster_fault_site::mask_texture, 2);
	grade_mask_binding b = bind(640, 360);
	const auto end = Clock::now() + std::chrono::milliseconds(3000);
	while (!b.active && Clock::now() < end) {
		EXPECT_TRUE(b.pending);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		b = bind(640, 360);
	}
	EXPECT_TRUE(b.active);
	EXPECT_NE(b.texture, old);
	// One job for the first size, two whose uploads failed and one that succeeded make four.
	EXPECT_GE(stats().jobs_posted, 4u) << "re-rastered after each failed upload";
	EXPECT_EQ(log.count(kTextureWarning), 1);
}

TEST_F(GradeMaskState, DestroyWhileRasterising)
{
	std::vector<std::string> heavy;
	for (int i = 0; i < 8; ++i)
		heavy.push_back(penShape(square(0.05 + 0.02 * i, 0.6 + 0.04 * i), 0.3));
	EXPECT_TRUE(update(heavy));
	// The test ends with this large raster probably still running. TearDown then destroys the
	// state, which has to stop the worker and leave no texture behind.
	EXPECT_TRUE(bind(3840, 2160).pending);
	EXPECT_TRUE(stats().thread_started);
}
