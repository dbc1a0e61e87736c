// The raster workers' GPU side on the host's graphics device: uploaded planes
// read back unchanged, and the bound parameters reach a shader.
#include "core/regions/grade_mask_raster.h"
#include "core/regions/grade_mask_state.h"
#include "core/host/gs_scoped.h"
#include "core/host/obs_holders.h"
#include "core/regions/safety_region_raster.h"
#include "core/regions/safety_region_state.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace r417;

namespace {

// Draws, per pixel: the safety keep channel of the region mask, the region grade
// plane, "region08_geometry" / 4 and "region08_enabled" / 2; or, for the grading
// mask, its texture, active and pending.
const char *kProbeEffect = R"(
uniform float4x4 ViewProj;
uniform int region08_geometry;
uniform int region08_enabled;
uniform int gkey09_count;
uniform texture2d region08_geometry_mask;
uniform texture2d region08_geometry_grade;
uniform bool mask_curve_active;
uniform bool mask_curve_pending;
uniform float4 mask_curve_uv_rect;
uniform texture2d mask_curve_texture;

sampler_state pointSampler {
	Filter = Point;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertData {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

VertData VSDefault(VertData v)
{
	VertData o;
	o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj);
	o.uv = v.uv;
	return o;
}

float4 PSRegions(VertData v) : TARGET
{
	return float4(region08_geometry_mask.Sample(pointSampler, v.uv).b,
		      region08_geometry_grade.Sample(pointSampler, v.uv).r,
		      float(region08_geometry) * 0.25 + float(gkey09_count) * 0.0,
		      float(region08_enabled) * 0.5);
}

float4 PSMask(VertData v) : TARGET
{
	float2 uv = (v.uv - mask_curve_uv_rect.xy) / mask_curve_uv_rect.zw;
	return float4(mask_curve_texture.Sample(pointSampler, uv).r, mask_curve_active ? 1.0 : 0.0,
		      mask_curve_pending ? 1.0 : 0.0, 1.0);
}

technique Regions { pass { vertex_shader = VSDefault(v); pixel_shader = PSRegions(v); } }
technique Mask { pass { vertex_shader = VSDefault(v); pixel_shader = PSMask(v); } }
)";

// Builds the settings key of one field of mask i through the module's own region_key, so the tests
// write the names the parser reads.
std::string maskKey(int i, const char *field)
{
	char buffer[kRegionKeySize];
	region_key(buffer, "mask", i, field);
	return buffer;
}

// Reads a float texture back (1 or 4 channels a texel).
std::vector<float> readBack(gs_texture_t *texture, gs_color_format format)
{
	const uint32_t w = gs_texture_get_width(texture), h = gs_texture_get_height(texture);
	const size_t channels = format == GS_RGBA32F ? 4 : 1;
	// The -1 fill stays when the surface cannot be mapped, so a failed read does not pass for a
	// plane of zeros.
	std::vector<float> out(size_t(w) * h * channels, -1.0f);
	gs_stagesurf_t *stage = gs_stagesurface_create(w, h, format);
	gs_stage_texture(stage, texture);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(stage, &data, &linesize)) {
		// Copied row by row, since a mapped row may be longer than its texels: 80 texels of one
		// float need 320 bytes, while linesize can be more.
		for (uint32_t y = 0; y < h; ++y)
			std::memcpy(&out[size_t(y) * w * channels], data + size_t(y) * linesize,
				    w * channels * sizeof(float));
		gs_stagesurface_unmap(stage);
	}
	gs_stagesurface_destroy(stage);
	return out;
}

// Draws the probe technique over w x h into a float target and reads it back.
std::vector<float> drawProbe(gs_effect_t *effect, const char *technique, uint32_t w, uint32_t h)
{
	// Needs the graphics context, as readBack does. The result is empty when the target could not
	// be begun, which the callers notice by its size.
	gs_texrender_t *target = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	std::vector<float> out;
	bool drawn = false;
	{
		// The inner block ends the target and restores the blend state before the texture is read
		// back below.
		r417::gfx::ScopedTarget scope(target, w, h);
		// One and zero store the shader's output as it is. The fourth channel carries data here,
		// so alpha blending would distort the other three.
		r417::gfx::ScopedBlend blend(GS_BLEND_ONE, GS_BLEND_ZERO);
		drawn = scope.ok();
		if (drawn)
			r417::gfx::drawSprite(effect, technique, nullptr, w, h);
	}
	if (drawn)
		out = readBack(gs_texrender_get_texture(target), GS_RGBA32F);
	gs_texrender_destroy(target);
	return out;
}

// Runs fn on the graphics thread inside the graphics context, as a render callback runs.
void onGraphics(const std::function<void()> &fn)
{
	// Callers capture locals by reference and read them right after, which relies on the task
	// having finished when this returns.
	testenv::runGraphicsTask([&] {
		obs_enter_graphics();
		fn();
		obs_leave_graphics();
	});
}

// Compiles the probe effect anew for each test, so no parameter bound by one test is left for the
// next.
class RasterTextures : public ::testing::Test {
protected:
	void SetUp() override
	{
		obs_enter_graphics();
		char *errors = nullptr;
		effect_ = gs_effect_create(kProbeEffect, "raster_probe.effect", &errors);
		if (errors)
			ADD_FAILURE() << errors;
		bfree(errors);
		obs_leave_graphics();
		// Checked only after leaving the graphics context, because a failed assertion returns at
		// once and would otherwise keep the context held.
		ASSERT_TRUE(effect_);
	}
	void TearDown() override
	{
		// Also runs after a failed SetUp, when effect_ is still null.
		obs_enter_graphics();
		gs_effect_destroy(effect_);
		obs_leave_graphics();
	}
	gs_effect_t *effect_ = nullptr;
};

} // namespace

TEST_F(RasterTextures, SafetyRegionTexturesHoldTheRasterAndReachTheShader)
{
	// 96 x 54 has the aspect of the 1920 x 1080 stored in the settings below, both 16:9, which the
	// regions need to stay on.
	const uint32_t W = 96, H = 54;
	safety_region_state *state = safety_region_create();
	ASSERT_TRUE(state);
	DataRef s(obs_data_create());
	safety_region_defaults(s.get());
	obs_data_set_bool(s.get(), "region08_enabled", true);
	obs_data_set_int(s.get(), "region08_width", 1920);
	obs_data_set_int(s.get(), "region08_height", 1080);
	const double rect[4] = {0.2, 0.1, 0.8, 0.9};
	const char *corners[4] = {"x0", "y0", "x1", "y1"};
	obs_data_set_double(s.get(), maskKey(0, "type").c_str(), 4); // safety keep, scope 3
	obs_data_set_double(s.get(), maskKey(0, "shape").c_str(), 1);
	obs_data_set_double(s.get(), maskKey(0, "feather").c_str(), 0.1);
	for (int i = 0; i < 4; ++i)
		obs_data_set_double(s.get(), maskKey(0, corners[i]).c_str(), rect[i]);
	safety_region_update(state, s.get());

	// The expected planes come from calling the rasterizer directly with the same settings and
	// size, so the test compares the worker's textures with that result and not with stored
	// numbers.
	safety_region_parsed parsed = safety_region_parse(s.get());
	safety_region_job job;
	job.entries = parsed.entries;
	job.keep_original = parsed.keep_original;
	job.frame_width = W;
	job.frame_height = H;
	auto expected = safety_region_raster(job);
	ASSERT_TRUE(expected);

	safety_region_frame frame;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The raster is made by a worker, so prepare is asked again until it reports state 1. The
	// sleep is on the test's thread, outside the graphics task, and does not hold up the host's
	// rendering.
	do {
		onGraphics([&] { safety_region_prepare(state, W, H, true, &frame); });
		if (frame.geometry.state != 1)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	} while (frame.geometry.state != 1 && std::chrono::steady_clock::now() < end);
	ASSERT_EQ(frame.geometry.state, 1);

	std::vector<float> probe, mask, grade, background, off;
	// Order matters: each bind sets the effect's parameters for the draw after it, so the first
	// probe has to be drawn before the second bind switches the regions off.
	onGraphics([&] {
		mask = readBack(frame.geometry.mask, GS_RGBA32F);
		background = readBack(frame.geometry.background, GS_R32F);
		grade = readBack(frame.geometry.grade, GS_R32F);
		safety_region_bind(state, effect_, W, H);
		probe = drawProbe(effect_, "Regions", W, H);
		// 96 x 74 is about 1.30 wide to high against 1.78 in the settings.
		safety_region_bind(state, effect_, W, H + 20); // another aspect: regions off
		off = drawProbe(effect_, "Regions", W, H);
	});
	// Exact equality is fair, as floats are uploaded and read back without conversion.
	EXPECT_EQ(mask, expected->mask_plane);
	EXPECT_EQ(background, expected->background_plane);
	EXPECT_EQ(grade, expected->grade_plane);

	ASSERT_EQ(probe.size(), size_t(W) * H * 4);
	double worst = 0.0;
	for (uint32_t y = 0; y < H; ++y)
		for (uint32_t x = 0; x < W; ++x) {
			const float *p = &probe[(size_t(y) * W + x) * 4];
			const size_t i = size_t(y) * W + x;
			// The mask plane holds four floats a texel, and +2 picks the blue one that the shader
			// puts in its first output channel. The grade plane holds one float a texel, hence the
			// plain index.
			worst = std::max(worst, double(std::fabs(p[0] - expected->mask_plane[i * 4 + 2])));
			worst = std::max(worst, double(std::fabs(p[1] - expected->grade_plane[i])));
			// The shader scales the integers to tell them apart: geometry 1 gives 1 * 0.25 = 0.25
			// and enabled 1 gives 1 * 0.5 = 0.5.
			ASSERT_FLOAT_EQ(p[2], 0.25f) << "region08_geometry 1";
			ASSERT_FLOAT_EQ(p[3], 0.5f) << "region08_enabled 1";
		}
	EXPECT_LT(worst, 1e-6);
	// The centre texel (48, 27) starts at float (27 * 96 + 48) * 4 = 10560. It lies well inside
	// the rectangle and clear of its feather, so keep is near 1.
	EXPECT_GT(probe[(size_t(H / 2) * W + W / 2) * 4], 0.9f);
	ASSERT_EQ(off.size(), probe.size());
	for (size_t i = 0; i < off.size(); i += 4) {
		ASSERT_FLOAT_EQ(off[i + 2], 0.0f) << "region08_geometry 0";
		ASSERT_FLOAT_EQ(off[i + 3], 0.0f) << "region08_enabled 0";
	}
	safety_region_destroy(state); // releases its textures inside the graphics context
}

TEST_F(RasterTextures, GradingMaskTextureHoldsThePlaneAndBinds)
{
	const uint32_t W = 80, H = 60;
	grade_mask_state *state = grade_mask_create();
	ASSERT_TRUE(state);
	// Each node's in and out points equal the node itself, so nothing bends the sides and the
	// shape is a plain triangle.
	const char *json = R"({"grade08_mask":{"enabled":true,"shapes":[{"type":2,"feather":0.08,"nodes":[
		{"x":0.2,"y":0.2,"in_x":0.2,"in_y":0.2,"out_x":0.2,"out_y":0.2},
		{"x":0.8,"y":0.3,"in_x":0.8,"in_y":0.3,"out_x":0.8,"out_y":0.3},
		{"x":0.5,"y":0.9,"in_x":0.5,"in_y":0.9,"out_x":0.5,"out_y":0.9}]}]}})";
	DataRef s(obs_data_create_from_json(json));
	ASSERT_TRUE(grade_mask_update(state, s.get()));

	grade_mask_binding b;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Polled like the safety region: the binding turns active once the worker's raster has
	// arrived.
	do {
		onGraphics([&] { b = grade_mask_prepare(state, W, H, 1.0f, 1.0f); });
		if (!b.active)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	} while (!b.active && std::chrono::steady_clock::now() < end);
	ASSERT_TRUE(b.active);

	// Paths read from the same settings and rasterized directly give the plane to compare with.
	grade_mask_job job;
	grade_mask_read_paths(s.get(), &job.paths, nullptr);
	job.target_width = W;
	job.target_height = H;
	auto expected = grade_mask_raster(job);
	ASSERT_TRUE(expected);

	std::vector<float> plane, probe, pending;
	grade_mask_hold_worker(state, true); // the new size's raster cannot land before its bind
	// All in one task: the texture is read and probed at its own size before the bind at double
	// size asks for another raster.
	onGraphics([&] {
		plane = readBack(b.texture, GS_R32F);
		grade_mask_bind(state, effect_, W, H, 1.0f, 1.0f);
		probe = drawProbe(effect_, "Mask", W, H);
		grade_mask_bind(state, effect_, W * 2, H * 2, 1.0f, 1.0f); // new size: pending
		pending = drawProbe(effect_, "Mask", W, H);
	});
	// Let go before the first assertion that could end the test early, and before the state is
	// destroyed.
	grade_mask_hold_worker(state, false);
	EXPECT_EQ(plane, expected->plane);
	ASSERT_EQ(probe.size(), size_t(W) * H * 4);
	// Active and pending are uniforms, equal for every pixel, so the first pixel is enough.
	EXPECT_FLOAT_EQ(probe[1], 1.0f) << "active";
	EXPECT_FLOAT_EQ(probe[2], 0.0f) << "not pending";
	// Pixel (40, 30) has uv of about (0.51, 0.51). At that height the triangle spans roughly x
	// 0.33 to 0.70, so the pixel is inside; pixel (2, 2), at about (0.03, 0.04), is far outside.
	EXPECT_GT(probe[(size_t(H) / 2 * W + W / 2) * 4], 0.9f) << "inside the shape through the uv rect";
	EXPECT_LT(probe[(size_t(2) * W + 2) * 4], 0.01f);
	EXPECT_FLOAT_EQ(pending[1], 0.0f);
	EXPECT_FLOAT_EQ(pending[2], 1.0f);
	grade_mask_destroy(state);
}
