// Float4 array parameters reach the shader element by element on OpenGL.
#include "core/host/effect_vec4_array.h"
#include "tests/support/obs_harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Four columns, each painted with one element of "vals"; "vals3" is not
// declared, so its column shows the "spare" colour.
const char *kEffect = R"(
uniform float4x4 ViewProj;
uniform float4 vals0 = {0.0, 0.0, 0.0, 0.0};
uniform float4 vals1 = {0.0, 0.0, 0.0, 0.0};
uniform float4 vals2 = {0.0, 0.0, 0.0, 0.0};
uniform float4 spare = {0.0, 0.0, 0.0, 1.0};
struct V { float4 pos : POSITION; float2 uv : TEXCOORD0; };
V VS(V v) { V o; o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj); o.uv = v.uv; return o; }
float4 PS(V v) : TARGET
{
	if (v.uv.x < 0.25) return vals0;
	if (v.uv.x < 0.5) return vals1;
	if (v.uv.x < 0.75) return vals2;
	return spare;
}
technique Draw { pass { vertex_shader = VS(v); pixel_shader = PS(v); } }
)";

// The caller must be inside the graphics context. Returns 16 x 4 RGBA pixels packed at 64 bytes a
// row, or zeros if the target could not be drawn or mapped.
std::vector<uint8_t> drawColumns(gs_effect_t *effect)
{
	std::vector<uint8_t> out(16 * 4 * 4, 0);
	gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(16, 4, GS_RGBA);
	const bool fb = gs_framebuffer_srgb_enabled();
	// With sRGB encoding off, a shader value v is stored as about v * 255; the previous state is
	// put back at the end.
	gs_enable_framebuffer_srgb(false);
	if (gs_texrender_begin(target, 16, 4)) {
		vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, 16.0f, 0.0f, 4.0f, -100.0f, 100.0f);
		gs_blend_state_push();
		// Source times one plus target times zero replaces the pixel, so an alpha of 0.5 is stored
		// without changing the colour.
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(nullptr, 0, 16, 4);
		gs_blend_state_pop();
		gs_texrender_end(target);
		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			// linesize may be larger than 64 bytes, so rows are copied one at a time.
			for (int y = 0; y < 4; ++y)
				std::memcpy(&out[size_t(y) * 64], data + size_t(y) * linesize, 64);
			gs_stagesurface_unmap(stage);
		}
	}
	gs_enable_framebuffer_srgb(fb);
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	return out;
}

} // namespace

TEST(EffectVec4Array, ElementsReachTheShader)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString path = QDir(dir.path()).filePath("columns.effect");
	{
		// The inner scope closes the file, so the whole text is written before the effect is
		// loaded.
		QFile file(path);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(kEffect);
	}
	const float values[4 * 4] = {
		0.2f, 0.4f, 0.6f, 1.0f, //
		1.0f, 0.0f, 0.8f, 1.0f, //
		0.0f, 1.0f, 0.0f, 0.5f, //
		0.9f, 0.9f, 0.9f, 0.9f, // no parameter for this one
	};
	obs_enter_graphics();
	char *error = nullptr;
	gs_effect_t *effect = gs_effect_create_from_file(path.toUtf8().constData(), &error);
	ASSERT_NE(effect, nullptr) << (error ? error : "");
	bfree(error);
	EXPECT_TRUE(r417::effectHasVec4Array(effect, "vals"));
	EXPECT_FALSE(r417::effectHasVec4Array(effect, "other"));
	// Four elements are offered, but only vals0 to vals2 exist, so the count is 3.
	EXPECT_EQ(r417::effectSetVec4Array(effect, "vals", values, 4), 3u);
	EXPECT_EQ(r417::effectSetVec4Array(effect, "other", values, 4), 0u);
	// A null array sets nothing, and the picture drawn next must still show the values of the
	// first call.
	EXPECT_EQ(r417::effectSetVec4Array(effect, "vals", nullptr, 4), 0u);
	const std::vector<uint8_t> out = drawColumns(effect);
	gs_effect_destroy(effect);
	obs_leave_graphics();

	for (int column = 0; column < 4; ++column) {
		SCOPED_TRACE(column);
		// For column 2 the offset is 64 + (2 * 4 + 1) * 4 = 100, the pixel at x = 9, inside the
		// column that spans x = 8 to 11.
		const uint8_t *p = &out[size_t(64 + (column * 4 + 1) * 4)]; // row 1
		const float expected[4] = {column < 3 ? values[column * 4] : 0.0f,
					   column < 3 ? values[column * 4 + 1] : 0.0f,
					   column < 3 ? values[column * 4 + 2] : 0.0f,
					   column < 3 ? values[column * 4 + 3] : 1.0f};
		// The tolerance of 1 covers rounding: 0.5 * 255 = 127.5 may be stored as 127 or 128.
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR(p[c], std::lround(expected[c] * 255.0f), 1) << "channel " << c;
	}
}
