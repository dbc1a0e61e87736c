// The foreground grade and the safety and key regions reaching the picture:
// colours drawn through the filters on the host's graphics device, against the
// grade evaluator and the regions' intent.
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/grade08_lut_worker.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_settings.h"
#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "core/regions/safety_region_settings.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// An input source that draws a fixed RGBA image (straight, 8-bit, as given).
struct Picture {
	uint32_t width = 0, height = 0;
	gs_texture_t *texture = nullptr;
};
std::vector<uint8_t> g_nextPixels;
uint32_t g_nextWidth = 0, g_nextHeight = 0;

void registerPictureSource()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	obs_source_info info{};
	info.id = "r417_test_picture";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) -> const char * {
		return "picture";
	};
	info.create = [](obs_data_t *, obs_source_t *) -> void * {
		auto *p = new Picture;
		p->width = g_nextWidth;
		p->height = g_nextHeight;
		const uint8_t *planes[1] = {g_nextPixels.data()};
		obs_enter_graphics();
		p->texture = gs_texture_create(p->width, p->height, GS_RGBA, 1, planes, 0);
		obs_leave_graphics();
		return p;
	};
	info.destroy = [](void *data) {
		auto *p = static_cast<Picture *>(data);
		obs_enter_graphics();
		gs_texture_destroy(p->texture);
		obs_leave_graphics();
		delete p;
	};
	info.get_width = [](void *data) {
		return static_cast<Picture *>(data)->width;
	};
	info.get_height = [](void *data) {
		return static_cast<Picture *>(data)->height;
	};
	info.video_render = [](void *data, gs_effect_t *) {
		auto *p = static_cast<Picture *>(data);
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), p->texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(p->texture, 0, p->width, p->height);
	};
	obs_register_source(&info);
}

// A picture source with one filter on it.
struct Chain {
	obs_source_t *source = nullptr;
	obs_source_t *filter = nullptr;
	uint32_t width, height;
	Chain(const std::vector<uint8_t> &rgba, uint32_t w, uint32_t h, const char *id, obs_data_t *settings)
		: width(w),
		  height(h)
	{
		registerPictureSource();
		g_nextPixels = rgba;
		g_nextWidth = w;
		g_nextHeight = h;
		source = obs_source_create("r417_test_picture", "picture", nullptr, nullptr);
		filter = obs_source_create_private(id, "filter", settings);
		obs_source_filter_add(source, filter);
	}
	~Chain()
	{
		obs_source_filter_remove(source, filter);
		obs_source_release(filter);
		obs_source_release(source);
	}
	testenv::Image render() const { return testenv::render(source, width, height); }
	// Renders until `done` holds for the picture (the worker thread builds or
	// rasterises meanwhile) or 10 s pass; returns the last picture.
	template<typename Done> testenv::Image renderUntil(Done done) const
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		testenv::Image out = render();
		while (!done(out) && std::chrono::steady_clock::now() < end) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			out = render();
		}
		return out;
	}
};

std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint32_t abgr)
{
	std::vector<uint8_t> px(size_t(w) * h * 4);
	for (size_t i = 0; i < size_t(w) * h; ++i)
		std::memcpy(&px[i * 4], &abgr, 4);
	return px;
}

// Exposure, a master tone curve and one HSL band (red, hue and saturation).
void nonTrivialGrade(grade08_params *p)
{
	grade08_params_reset(p);
	p->exposure = 0.3f;
	ASSERT_GE(grade08_curve_insert_point(&p->curve[0], 0.3f, 0.25f, false), 0);
	ASSERT_GE(grade08_curve_insert_point(&p->curve[0], 0.7f, 0.76f, false), 0);
	p->hue[0] = 4.f;
	p->sat[0] = 15.f;
	p->lum[0] = -5.f;
	ASSERT_FALSE(grade08_params_is_identity(p));
}

struct Errors {
	double mean = 0, max = 0;
};

// Largest channel error per pixel, in code values, of the picture against the
// evaluator on the input colours.
Errors gradeErrors(const grade08_evaluator *e, const std::vector<uint8_t> &in, const testenv::Image &out)
{
	Errors err;
	const size_t n = in.size() / 4;
	for (size_t i = 0; i < n; ++i) {
		const float c[3] = {in[i * 4] / 255.f, in[i * 4 + 1] / 255.f, in[i * 4 + 2] / 255.f};
		float want[3];
		grade08_grade_color_prepared(e, c, want);
		double worst = 0;
		for (int k = 0; k < 3; ++k) {
			const double w = std::clamp(double(want[k]), 0.0, 1.0) * 255.0;
			worst = std::max(worst, std::fabs(double(out.rgba[i * 4 + k]) - w));
		}
		err.mean += worst;
		err.max = std::max(err.max, worst);
	}
	err.mean /= double(n);
	return err;
}

} // namespace

TEST(GradeLut, FilterGradeMatchesTheEvaluator)
{
	auto p = std::make_unique<grade08_params>();
	nonTrivialGrade(p.get());
	r417::DataRef settings(obs_data_create());
	grade08_params_write(settings.get(), p.get());
	// What the filter reads back is what the evaluator is prepared from.
	auto read = std::make_unique<grade08_params>();
	grade08_params_read(settings.get(), read.get());
	grade08_evaluator *e = grade08_evaluator_create(read.get());
	ASSERT_NE(e, nullptr);

	// Every lattice colour (k / 32 in 8 bits) once, in a 192 x 188 picture.
	const uint32_t w = 192, h = 188;
	std::vector<uint8_t> lattice(size_t(w) * h * 4, 255);
	size_t i = 0;
	for (int g = 0; g < 33; ++g)
		for (int b = 0; b < 33; ++b)
			for (int r = 0; r < 33; ++r, ++i) {
				lattice[i * 4] = uint8_t(std::lround(r * 255.0 / 32.0));
				lattice[i * 4 + 1] = uint8_t(std::lround(g * 255.0 / 32.0));
				lattice[i * 4 + 2] = uint8_t(std::lround(b * 255.0 / 32.0));
			}
	for (; i < size_t(w) * h; ++i)
		lattice[i * 4] = lattice[i * 4 + 1] = lattice[i * 4 + 2] = 128;
	// Random colours between lattice points.
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> byte(0, 255);
	std::vector<uint8_t> random(size_t(w) * h * 4, 255);
	for (size_t j = 0; j < size_t(w) * h; ++j)
		for (int k = 0; k < 3; ++k)
			random[j * 4 + k] = uint8_t(byte(rng));

	for (const char *id : {r417::kGradeOnlyFilterId, r417::kMattingFilterId}) {
		SCOPED_TRACE(id);
		obs_data_set_bool(settings.get(), "matting13_enabled", false);
		Chain onLattice(lattice, w, h, id, settings.get());
		const testenv::Image out = onLattice.renderUntil(
			[&](const testenv::Image &o) { return gradeErrors(e, lattice, o).max <= 2.0; });
		const Errors atLattice = gradeErrors(e, lattice, out);
		EXPECT_LE(atLattice.max, 2.0) << "at lattice colours, in code values";

		Chain onRandom(random, w, h, id, settings.get());
		onRandom.renderUntil([&](const testenv::Image &o) { return gradeErrors(e, random, o).mean <= 1.0; });
		const Errors between = gradeErrors(e, random, onRandom.render());
		std::printf("grade_lut_error %s lattice mean %.3f max %.3f; random mean %.3f max %.3f (code values)\n",
			    id, atLattice.mean, atLattice.max, between.mean, between.max);
		EXPECT_LE(between.mean, 1.0);
	}
	grade08_evaluator_free(e);
}

TEST(GradeLut, IdentityGradeLeavesColoursAlone)
{
	r417::DataRef settings(obs_data_create());
	const std::vector<uint8_t> px = solid(16, 16, 0xFF3C8AD2);
	Chain chain(px, 16, 16, r417::kGradeOnlyFilterId, settings.get());
	const testenv::Image out = chain.render();
	for (int k = 0; k < 4; ++k)
		EXPECT_NEAR(out.px(8, 8)[k], px[k], 1) << k;
}

namespace {

constexpr uint32_t kW = 64, kH = 36;
constexpr uint32_t kKeyAbgr = 0xFF67AF59; // the default key colour
constexpr uint32_t kRedAbgr = 0xFF0000FF;

std::string maskKey(int i, const char *field)
{
	char buffer[r417::kRegionKeySize];
	r417::region_key(buffer, "mask", i, field);
	return buffer;
}
std::string keyKey(int i, const char *field)
{
	char buffer[r417::kRegionKeySize];
	r417::region_key(buffer, "key", i, field);
	return buffer;
}

r417::DataRef regionSettings()
{
	r417::DataRef s(obs_data_create());
	obs_data_set_bool(s.get(), "region08_enabled", true);
	obs_data_set_int(s.get(), "region08_width", kW);
	obs_data_set_int(s.get(), "region08_height", kH);
	return s;
}

void putMask(obs_data_t *s, int i, double type, double shape, double x0, double y0, double x1, double y1)
{
	obs_data_set_double(s, maskKey(i, "type").c_str(), type);
	obs_data_set_double(s, maskKey(i, "shape").c_str(), shape);
	obs_data_set_double(s, maskKey(i, "x0").c_str(), x0);
	obs_data_set_double(s, maskKey(i, "y0").c_str(), y0);
	obs_data_set_double(s, maskKey(i, "x1").c_str(), x1);
	obs_data_set_double(s, maskKey(i, "y1").c_str(), y1);
	obs_data_set_double(s, maskKey(i, "feather").c_str(), 0.0);
}

bool opaqueAs(const testenv::Image &out, uint32_t x, uint32_t y, uint32_t abgr)
{
	const uint8_t *p = out.px(x, y);
	const auto *want = reinterpret_cast<const uint8_t *>(&abgr);
	for (int k = 0; k < 4; ++k)
		if (std::abs(int(p[k]) - int(want[k])) > 2)
			return false;
	return true;
}

bool clear(const testenv::Image &out, uint32_t x, uint32_t y)
{
	return out.px(x, y)[3] <= 2;
}

} // namespace

TEST(SafetyRegions, KeepRegionShowsTheInputThere)
{
	// The key colour keys out everywhere except in the keep region (left half).
	r417::DataRef s = regionSettings();
	putMask(s.get(), 0, 4, 0, 0.0, 0.0, 0.5, 1.0);
	Chain chain(solid(kW, kH, kKeyAbgr), kW, kH, r417::kMattingFilterId, s.get());
	const testenv::Image out = chain.render();
	EXPECT_TRUE(opaqueAs(out, 8, kH / 2, kKeyAbgr)) << std::hex << out.at(8, kH / 2);
	EXPECT_TRUE(clear(out, kW - 8, kH / 2)) << std::hex << out.at(kW - 8, kH / 2);

	// A frame of another aspect ratio: the regions are off.
	r417::DataRef other = regionSettings();
	putMask(other.get(), 0, 4, 0, 0.0, 0.0, 0.5, 1.0);
	obs_data_set_int(other.get(), "region08_height", kW);
	Chain off(solid(kW, kH, kKeyAbgr), kW, kH, r417::kMattingFilterId, other.get());
	EXPECT_TRUE(clear(off.render(), 8, kH / 2));
}

TEST(SafetyRegions, EllipseReachesThePictureThroughTheRaster)
{
	// An ellipse keep region over the whole frame: its centre is kept, the
	// corners of its rectangle (outside the ellipse) are keyed once the raster is in.
	r417::DataRef s = regionSettings();
	putMask(s.get(), 0, 4, 1, 0.0, 0.0, 1.0, 1.0);
	Chain chain(solid(kW, kH, kKeyAbgr), kW, kH, r417::kMattingFilterId, s.get());
	const testenv::Image out = chain.renderUntil([](const testenv::Image &o) { return clear(o, 1, 1); });
	EXPECT_TRUE(clear(out, 1, 1)) << "corner outside the ellipse";
	EXPECT_TRUE(clear(out, kW - 2, kH - 2));
	EXPECT_TRUE(opaqueAs(out, kW / 2, kH / 2, kKeyAbgr)) << std::hex << out.at(kW / 2, kH / 2);
}

TEST(SafetyRegions, GradeScopeHoldsTheGradeOff)
{
	// Red stays (not the key colour); a grade brightens it except inside a
	// detail-protection region of grade scope on the right half.
	r417::DataRef s = regionSettings();
	putMask(s.get(), 0, 1, 0, 0.5, 0.0, 1.0, 1.0);
	obs_data_set_double(s.get(), maskKey(0, "scope").c_str(), 2);
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	p->exposure = -1.f;
	grade08_params_write(s.get(), p.get());
	Chain chain(solid(kW, kH, kRedAbgr), kW, kH, r417::kMattingFilterId, s.get());
	const testenv::Image out = chain.renderUntil([](const testenv::Image &o) { return o.px(8, kH / 2)[0] < 200; });
	EXPECT_LT(out.px(8, kH / 2)[0], 200) << "graded outside the region";
	EXPECT_TRUE(opaqueAs(out, kW - 8, kH / 2, kRedAbgr)) << std::hex << out.at(kW - 8, kH / 2);
}

TEST(KeyRegions, KeyRegionKeysItsOwnColour)
{
	// Red is far from the key colour; a key region of red on the right half keys it there.
	r417::DataRef s = regionSettings();
	// An active mask is needed for the regions to be on: a tiny confirm-background one.
	putMask(s.get(), 0, 3, 0, 0.0, 0.0, 0.01, 0.01);
	obs_data_set_double(s.get(), keyKey(0, "x0").c_str(), 0.5);
	obs_data_set_double(s.get(), keyKey(0, "y0").c_str(), 0.0);
	obs_data_set_double(s.get(), keyKey(0, "x1").c_str(), 1.0);
	obs_data_set_double(s.get(), keyKey(0, "y1").c_str(), 1.0);
	obs_data_set_double(s.get(), keyKey(0, "on").c_str(), 1.0);
	obs_data_set_double(s.get(), keyKey(0, "feather").c_str(), 0.0);
	obs_data_set_int(s.get(), keyKey(0, "color").c_str(), 0x0000FF);
	Chain chain(solid(kW, kH, kRedAbgr), kW, kH, r417::kMattingFilterId, s.get());
	const testenv::Image out = chain.render();
	EXPECT_TRUE(opaqueAs(out, 8, kH / 2, kRedAbgr)) << std::hex << out.at(8, kH / 2);
	EXPECT_TRUE(clear(out, kW - 8, kH / 2)) << std::hex << out.at(kW - 8, kH / 2);
}
