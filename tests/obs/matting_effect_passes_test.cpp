// The matting effect's stages drawn as the filter draws them, on a small key
// frame: Final places its passes by regions and grade (the region passes only
// over the regions' bounds, all of the frame when they are inverted; the
// graded passes only while a grade is active), so a region acts exactly where
// it lies and nowhere else.
#include "core/filter/matting_settings.h"
#include "core/filter/matting_stage.h"
#include "core/host/gs_scoped.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kW = 64, kH = 32;

// Key-green frame with a red block (the person) over columns 16…47, rows 8…23.
bool inPerson(uint32_t x, uint32_t y)
{
	return x >= 16 && x < 48 && y >= 8 && y < 24;
}

gs_texture_t *createFrame()
{
	std::vector<uint8_t> px(size_t(kW) * kH * 4);
	for (uint32_t y = 0; y < kH; ++y)
		for (uint32_t x = 0; x < kW; ++x) {
			uint8_t *p = &px[(size_t(y) * kW + x) * 4];
			const bool person = inPerson(x, y);
			p[0] = person ? 200 : 0x59;
			p[1] = person ? 40 : 0xAF;
			p[2] = person ? 30 : 0x67;
			p[3] = 255;
		}
	const uint8_t *planes[1] = {px.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

// The key-green frame without the person: the clean plate.
gs_texture_t *createPlate()
{
	std::vector<uint8_t> px(size_t(kW) * kH * 4);
	for (size_t i = 0; i < px.size(); i += 4) {
		px[i] = 0x59;
		px[i + 1] = 0xAF;
		px[i + 2] = 0x67;
		px[i + 3] = 255;
	}
	const uint8_t *planes[1] = {px.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

// A 33³ table that maps every colour to blue.
gs_texture_t *createBlueLut()
{
	std::vector<uint8_t> texels(size_t(1089) * 33 * 4);
	for (size_t i = 0; i < texels.size(); i += 4) {
		texels[i + 2] = 255;
		texels[i + 3] = 255;
	}
	const uint8_t *planes[1] = {texels.data()};
	return gs_texture_create(1089, 33, GS_RGBA, 1, planes, 0);
}

struct Region {
	float rect[4]; // x0, y0, x1, y1 in texture coordinates
	int purpose;   // 3 confirm background, 4 safety keep, 5 force delete
};

struct Case {
	const char *name;
	std::vector<Region> regions;
	bool invert;
	bool grade;
};

using r417::gfx::setInt;
using r417::gfx::setTexture;
using r417::gfx::setVec4;

void setVec4(gs_effect_t *e, const std::string &name, float a, float b, float c, float d)
{
	setVec4(e, name.c_str(), a, b, c, d);
}

// The filter's stage values at their defaults: keyed on the frame's green, or
// against the plate when one is given.
void setParams(gs_effect_t *e, const Case &c, gs_texture_t *frame, gs_texture_t *lut, gs_texrender_t *const *stages,
	       gs_texture_t *plate = nullptr)
{
	r417::MattingStageParams params;
	r417::matting_stage_params_load(e, &params);
	r417::MattingStageInputs in;
	in.image = frame;
	in.clean_plate = plate ? plate : frame;
	in.initial = gs_texrender_get_texture(stages[0]);
	in.payload = gs_texrender_get_texture(stages[1]);
	in.hint = gs_texrender_get_texture(stages[2]);
	in.width = kW;
	in.height = kH;
	in.use_key_color = plate == nullptr;
	r417::matting_stage_bind(params, r417::MattingSettings{}, in);
	setInt(e, "grade08_only", 0);
	setInt(e, "gkey09_count", 0);
	if (gs_eparam_t *p = gs_effect_get_param_by_name(e, "grade08_active"))
		gs_effect_set_bool(p, c.grade);
	setTexture(e, "grade08_lut", lut);
	setInt(e, "region08_enabled", c.regions.empty() ? 0 : 1);
	setInt(e, "region08_invert", c.invert ? 1 : 0);
	setInt(e, "region08_geometry", 0);
	setInt(e, "region13_keep_original", 0);
	for (int i = 0; i < 8; ++i) {
		const bool on = size_t(i) < c.regions.size();
		const Region r = on ? c.regions[size_t(i)] : Region{{0, 0, 0, 0}, 0};
		setVec4(e, "region08_masks" + std::to_string(i), r.rect[0], r.rect[1], r.rect[2], r.rect[3]);
		// purpose, feather, strength, scope (1: the matte)
		setVec4(e, "region08_controls" + std::to_string(i), float(r.purpose), 1e-4f, on ? 1.0f : 0.0f, 1.0f);
	}
	for (int i = 0; i < 4; ++i)
		setVec4(e, "region08_key_controls" + std::to_string(i), 0.0f, 0.0f, 0.0f, 0.0f);
}

struct Bind {
	gs_effect_t *e;
	const Case *c;
	gs_texture_t *frame;
	gs_texture_t *lut;
	gs_texrender_t *const *stages;
	gs_texture_t *plate;
	bool hint; // "stage_hint" is bound (the filter binds none: it skips "Hint")
};

void bindStage(void *context)
{
	const Bind &b = *static_cast<const Bind *>(context);
	setParams(b.e, *b.c, b.frame, b.lut, b.stages, b.plate);
	if (!b.hint)
		setTexture(b.e, "stage_hint", nullptr);
}

std::vector<float> readFloats(gs_texture_t *texture)
{
	std::vector<float> out;
	gs_stagesurf_t *surface = gs_stagesurface_create(kW, kH, GS_RGBA32F);
	gs_stage_texture(surface, texture);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(surface, &data, &linesize)) {
		for (uint32_t y = 0; y < kH; ++y) {
			const float *row = reinterpret_cast<const float *>(data + size_t(y) * linesize);
			out.insert(out.end(), row, row + kW * 4);
		}
		gs_stagesurface_unmap(surface);
	}
	gs_stagesurface_destroy(surface);
	return out;
}

// Fills the target with `value`.
void fill(gs_texrender_t *target, float r, float g, float b, float a)
{
	r417::gfx::ScopedTarget scope(target, kW, kH, r417::gfx::TargetClear::kKeep);
	if (scope.ok()) {
		vec4 value;
		vec4_set(&value, r, g, b, a);
		gs_clear(GS_CLEAR_COLOR, &value, 0.0f, 0);
	}
}

// Draws Initial, Payload, Hint and Final with the filter's stage draw, each
// target cleared first; returns Final's RGBA floats.
std::vector<float> drawStages(gs_effect_t *e, const Case &c, gs_texture_t *frame, gs_texture_t *lut,
			      gs_texture_t *plate = nullptr)
{
	gs_texrender_t *stages[4];
	for (gs_texrender_t *&t : stages)
		t = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	const char *const techniques[4] = {"Initial", "Payload", "Hint", "Final"};
	for (int s = 0; s < 4; ++s) {
		fill(stages[s], 0.0f, 0.0f, 0.0f, 0.0f);
		Bind bind{e, &c, frame, lut, stages, plate, true};
		r417::matting_stage_draw(e, stages[s], techniques[s], frame, kW, kH, bindStage, &bind);
	}
	std::vector<float> out = readFloats(gs_texrender_get_texture(stages[3]));
	for (gs_texrender_t *t : stages)
		gs_texrender_destroy(t);
	return out;
}

// The filter's road: no target cleared (each holds garbage from an earlier
// frame) and "Hint" not drawn. Returns Final's RGBA floats as drawStages does.
std::vector<float> drawShortRoad(gs_effect_t *e, const Case &c, gs_texture_t *frame, gs_texture_t *lut,
				 gs_texture_t *plate)
{
	gs_texrender_t *stages[4];
	for (gs_texrender_t *&t : stages) {
		t = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
		fill(t, 3.5f, -2.0f, 1e6f, 7.0f);
	}
	const int drawn[3] = {0, 1, 3};
	for (int s : drawn) {
		Bind bind{e, &c, frame, lut, stages, plate, false};
		r417::matting_stage_draw(e, stages[s], s == 0 ? "Initial" : (s == 1 ? "Payload" : "Final"), frame, kW,
					 kH, bindStage, &bind);
	}
	std::vector<float> out = readFloats(gs_texrender_get_texture(stages[3]));
	for (gs_texrender_t *t : stages)
		gs_texrender_destroy(t);
	return out;
}

// Texture coordinates of the pixel edges x0…x1, y0…y1.
Region pixels(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int purpose)
{
	return Region{{float(x0) / kW, float(y0) / kH, float(x1) / kW, float(y1) / kH}, purpose};
}

// The module's matting effect, compiled in the current graphics context; null
// when it does not compile.
gs_effect_t *loadEffect()
{
	char *error = nullptr;
	const std::string path = std::string(R417_MODULE_DATA) + "/r417_direct.effect";
	gs_effect_t *effect = gs_effect_create_from_file(path.c_str(), &error);
	bfree(error);
	return effect;
}

} // namespace

TEST(MattingEffectPasses, RegionsActWhereTheyLieAndTheGradeWhileActive)
{
	// Force delete over the person's left half; safety keep over background
	// on the right (columns 52…59, rows 2…9).
	const Region deleteLeft = pixels(16, 8, 32, 24, 5);
	const Region keepCorner = pixels(52, 2, 60, 10, 4);
	const Case cases[] = {
		{"no regions", {}, false, false},
		{"force delete and safety keep", {deleteLeft, keepCorner}, false, false},
		{"inverted force delete", {deleteLeft}, true, false},
		{"inverted safety keep", {keepCorner}, true, false},
		{"active grade", {}, false, true},
		{"active grade with force delete", {deleteLeft}, false, true},
	};

	obs_enter_graphics();
	gs_effect_t *effect = loadEffect();
	gs_texture_t *frame = createFrame();
	gs_texture_t *lut = createBlueLut();
	std::vector<std::vector<float>> results;
	if (effect)
		for (const Case &c : cases)
			results.push_back(drawStages(effect, c, frame, lut));
	gs_texture_destroy(lut);
	gs_texture_destroy(frame);
	gs_effect_destroy(effect);
	obs_leave_graphics();
	ASSERT_NE(effect, nullptr);

	for (size_t k = 0; k < results.size(); ++k) {
		const Case &c = cases[k];
		SCOPED_TRACE(c.name);
		ASSERT_EQ(results[k].size(), size_t(kW) * kH * 4);
		// Sample pixels away from the block's edges (the matte's soft edge).
		for (uint32_t y = 2; y < kH - 2; y += 3)
			for (uint32_t x = 2; x < kW - 2; x += 3) {
				const float *p = &results[k][(size_t(y) * kW + x) * 4];
				const bool person = x >= 20 && x < 44 && y >= 11 && y < 21;
				const bool background = !inPerson(x, y) && (x < 13 || x >= 51 || y < 5 || y >= 27);
				if (!person && !background)
					continue;
				bool inDelete = x >= 16 && x < 32 && y >= 8 && y < 24;
				bool inKeep = x >= 52 && x < 60 && y >= 2 && y < 10;
				bool deleted = false, kept = false;
				for (const Region &r : c.regions) {
					const bool inside = r.purpose == 5 ? inDelete : inKeep;
					if (inside != c.invert)
						(r.purpose == 5 ? deleted : kept) = true;
				}
				float expected = person ? 1.0f : 0.0f;
				if (deleted)
					expected = 0.0f;
				if (kept)
					expected = 1.0f;
				EXPECT_NEAR(p[3], expected, 0.02f) << "alpha at " << x << "," << y;
				if (person && expected > 0.5f) {
					// Premultiplied linear colour: red, or blue through the grade.
					EXPECT_NEAR(p[0], c.grade ? 0.0f : 0.578f, 0.03f) << "red at " << x << "," << y;
					EXPECT_NEAR(p[2], c.grade ? 1.0f : 0.013f, 0.03f)
						<< "blue at " << x << "," << y;
				}
			}
	}
}

// The filter clears no stage target (every pass set overwrites each pixel)
// and skips "Hint" (nothing reads it): Final is the same, bit for bit, as on
// the road that clears every target and draws every stage.
TEST(MattingEffectPasses, UnclearedTargetsAndNoHintGiveTheSameFinal)
{
	const Region deleteLeft = pixels(16, 8, 32, 24, 5);
	const Region keepCorner = pixels(52, 2, 60, 10, 4);
	const Case cases[] = {
		{"no regions", {}, false, false},
		{"regions", {deleteLeft, keepCorner}, false, false},
		{"inverted regions", {deleteLeft}, true, false},
		{"grade with regions", {keepCorner}, false, true},
	};
	obs_enter_graphics();
	gs_effect_t *effect = loadEffect();
	gs_texture_t *frame = createFrame();
	gs_texture_t *plate = createPlate();
	gs_texture_t *lut = createBlueLut();
	struct Result {
		std::string what;
		std::vector<float> full, shortcut;
	};
	std::vector<Result> results;
	if (effect)
		for (const Case &c : cases)
			for (gs_texture_t *p : {static_cast<gs_texture_t *>(nullptr), plate})
				results.push_back({std::string(c.name) + (p ? " (plate)" : " (key)"),
						   drawStages(effect, c, frame, lut, p),
						   drawShortRoad(effect, c, frame, lut, p)});
	gs_texture_destroy(lut);
	gs_texture_destroy(plate);
	gs_texture_destroy(frame);
	gs_effect_destroy(effect);
	obs_leave_graphics();
	ASSERT_NE(effect, nullptr);
	for (const Result &r : results) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(r.full.size(), size_t(kW) * kH * 4);
		ASSERT_EQ(r.shortcut.size(), r.full.size());
		EXPECT_EQ(std::memcmp(r.full.data(), r.shortcut.data(), r.full.size() * sizeof(float)), 0);
	}
}

namespace {

// A flat grey plate, and a frame whose right half differs from it by a change
// of colour between the lowered and the plain low threshold.
gs_texture_t *createGrey(bool shifted)
{
	std::vector<uint8_t> px(size_t(kW) * kH * 4);
	for (uint32_t y = 0; y < kH; ++y)
		for (uint32_t x = 0; x < kW; ++x) {
			uint8_t *p = &px[(size_t(y) * kW + x) * 4];
			const int shift = shifted && x >= kW / 2 ? 3 : 0;
			p[0] = uint8_t(128 + shift);
			p[1] = uint8_t(128 - shift);
			p[2] = 128;
			p[3] = 255;
		}
	const uint8_t *planes[1] = {px.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

struct HistoryBind {
	Bind stage;
	gs_texture_t *history; // bound as "stage_payload"; null binds no texture
};

void bindHistory(void *context)
{
	const HistoryBind &b = *static_cast<const HistoryBind *>(context);
	bindStage(const_cast<Bind *>(&b.stage));
	setTexture(b.stage.e, "stage_payload", b.history);
}

} // namespace

// Initial reads Payload's target as the matte of the frame before: where it
// called the pixel person, a colour a little short of the low threshold stays
// person; where it called it background, or holds nothing Payload writes
// (no texture, zeros, garbage), the thresholds are the plain ones. A pixel
// held so (person by three quarters or more, the hold not at its end) is flagged for
// Payload in both halves.
TEST(MattingEffectPasses, InitialHoldsWhatThePreviousMatteCalledPerson)
{
	struct HistoryCase {
		const char *what;
		bool bound;
		float value[4];
		float expected; // first matte in the shifted half
		float age;      // frames the hold has gone unrenewed (both halves)
		bool held;      // flagged as held (both halves)
	};
	const HistoryCase cases[] = {
		{"no texture", false, {0, 0, 0, 0}, 0.0f, 0.0f, false},
		{"zeros", true, {0, 0, 0, 0}, 0.0f, 0.0f, false},
		{"garbage", true, {3.5f, -2.0f, 1e6f, 7.0f}, 0.0f, 0.0f, false},
		{"certain background", true, {0, 0, 0, 2.0f}, 0.0f, 0.0f, false},
		{"certain person", true, {0, 0, 0, 3.0f}, 1.0f, 1.0f, true},
		{"refined person", true, {1000.0f, 2000.0f, 3000.0f, 1.0f}, 1.0f, 1.0f, true},
		{"certain person held 5 frames", true, {0, 0, 0, 23.0f}, 1.0f, 6.0f, true},
		{"certain person held to the end", true, {0, 0, 0, 83.0f}, 0.0f, 20.0f, false},
		{"refined person held to the end", true, {1000.0f, 2000.0f, 3000.0f, 81.0f}, 0.0f, 20.0f, false},
		{"age beyond the end", true, {0, 0, 0, 87.0f}, 0.0f, 0.0f, false},
		{"background where a hold ended", true, {0, 0, 0, 82.0f}, 0.0f, 20.0f, false},
	};
	const Case plain{"plain", {}, false, false};
	obs_enter_graphics();
	gs_effect_t *effect = loadEffect();
	gs_texture_t *frame = createGrey(true);
	gs_texture_t *plate = createGrey(false);
	std::vector<std::vector<float>> results;
	if (effect)
		for (const HistoryCase &c : cases) {
			gs_texrender_t *stages[4];
			for (gs_texrender_t *&t : stages)
				t = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
			fill(stages[1], c.value[0], c.value[1], c.value[2], c.value[3]);
			HistoryBind bind{{effect, &plain, frame, nullptr, stages, plate, false},
					 c.bound ? gs_texrender_get_texture(stages[1]) : nullptr};
			r417::matting_stage_draw(effect, stages[0], "Initial", frame, kW, kH, bindHistory, &bind);
			results.push_back(readFloats(gs_texrender_get_texture(stages[0])));
			for (gs_texrender_t *t : stages)
				gs_texrender_destroy(t);
		}
	gs_texture_destroy(plate);
	gs_texture_destroy(frame);
	gs_effect_destroy(effect);
	obs_leave_graphics();
	ASSERT_NE(effect, nullptr);
	for (size_t k = 0; k < results.size(); ++k) {
		SCOPED_TRACE(cases[k].what);
		ASSERT_EQ(results[k].size(), size_t(kW) * kH * 4);
		// .g: the first matte, plus 2 per frame of the hold's age, plus 64
		// where the pixel is held.
		const auto held = [&](uint32_t x, uint32_t y) {
			return results[k][(size_t(y) * kW + x) * 4 + 1] >= 64.0f;
		};
		const auto unflagged = [&](uint32_t x, uint32_t y) {
			return results[k][(size_t(y) * kW + x) * 4 + 1] - (held(x, y) ? 64.0f : 0.0f);
		};
		const auto age = [&](uint32_t x, uint32_t y) {
			return std::floor(unflagged(x, y) / 2.0f);
		};
		const auto a0 = [&](uint32_t x, uint32_t y) {
			return unflagged(x, y) - 2.0f * age(x, y);
		};
		EXPECT_NEAR(a0(3 * kW / 4, kH / 2), cases[k].expected, 0.02f) << "shifted half";
		EXPECT_NEAR(a0(kW / 4, kH / 2), 0.0f, 0.02f) << "half that is the plate";
		EXPECT_EQ(age(3 * kW / 4, kH / 2), cases[k].age) << "shifted half";
		EXPECT_EQ(age(kW / 4, kH / 2), cases[k].age) << "half that is the plate";
		EXPECT_EQ(held(3 * kW / 4, kH / 2), cases[k].held) << "shifted half";
		EXPECT_EQ(held(kW / 4, kH / 2), cases[k].held) << "half that is the plate";
	}
}

namespace {

float toLinear(float c)
{
	return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

uint8_t toByte(float linear)
{
	const float l = std::fmin(std::fmax(linear, 0.0f), 1.0f);
	const float e = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
	return uint8_t(std::lround(e * 255.0f));
}

// The key-green screen on the left, a person on the right (skin in the top
// half, an olive shirt in the bottom half) over a soft edge of sixteen
// columns (20…35, wider than the first matte's threshold band, so the person's
// colour nearby takes in some screen), mixed in linear light; near the edge
// the screen's light spills onto the person.
gs_texture_t *createSpillFrame()
{
	const float key[3] = {toLinear(0x59 / 255.0f), toLinear(0xAF / 255.0f), toLinear(0x67 / 255.0f)};
	const float skin[3] = {toLinear(200 / 255.0f), toLinear(140 / 255.0f), toLinear(110 / 255.0f)};
	const float olive[3] = {toLinear(90 / 255.0f), toLinear(140 / 255.0f), toLinear(50 / 255.0f)};
	std::vector<uint8_t> px(size_t(kW) * kH * 4);
	for (uint32_t y = 0; y < kH; ++y)
		for (uint32_t x = 0; x < kW; ++x) {
			const float cover = std::fmin(std::fmax((float(x) - 19.5f) / 16.0f, 0.0f), 1.0f);
			const float spill = x < 40 ? 0.25f * cover : 0.0f;
			const float *person = y < kH / 2 ? skin : olive;
			uint8_t *p = &px[(size_t(y) * kW + x) * 4];
			for (int c = 0; c < 3; ++c)
				p[c] = toByte(cover * person[c] + (1.0f - cover) * key[c] + spill * key[c]);
			p[3] = 255;
		}
	const uint8_t *planes[1] = {px.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

// A person in a fine grey pattern (2-pixel checks of 50 and 80, a rough
// knit or stone print) beside the key-green screen (columns 0…23, a soft edge
// over 24…27), with the sensor's noise (±4 levels, fixed seed).
gs_texture_t *createTexturedPersonFrame()
{
	const float key[3] = {toLinear(0x59 / 255.0f), toLinear(0xAF / 255.0f), toLinear(0x67 / 255.0f)};
	std::mt19937 noise(7);
	std::vector<uint8_t> px(size_t(kW) * kH * 4);
	for (uint32_t y = 0; y < kH; ++y)
		for (uint32_t x = 0; x < kW; ++x) {
			const float cover = std::fmin(std::fmax((float(x) - 23.5f) / 4.0f, 0.0f), 1.0f);
			const float grey = ((x / 2 + y / 2) % 2 ? 80.0f : 50.0f) / 255.0f;
			const float person[3] = {toLinear(grey), toLinear(grey), toLinear(grey * 1.05f)};
			uint8_t *p = &px[(size_t(y) * kW + x) * 4];
			for (int c = 0; c < 3; ++c) {
				const int v =
					toByte(cover * person[c] + (1.0f - cover) * key[c]) + int(noise() % 9) - 4;
				p[c] = uint8_t(std::min(std::max(v, 0), 255));
			}
			p[3] = 255;
		}
	const uint8_t *planes[1] = {px.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

// Final's RGBA floats of the stages keyed (on the frame's green) over the
// frame `create` makes; empty where the effect does not load.
std::vector<float> keyedFinal(gs_texture_t *(*create)())
{
	const Case plain{"plain", {}, false, false};
	obs_enter_graphics();
	gs_effect_t *effect = loadEffect();
	gs_texture_t *frame = create();
	std::vector<float> out;
	if (effect)
		out = drawStages(effect, plain, frame, nullptr);
	gs_texture_destroy(frame);
	gs_effect_destroy(effect);
	obs_leave_graphics();
	return out;
}

} // namespace

// Key mode: in the edge the screen's light leaves the person's colour (the
// key's channel no larger than the other two), while inside the person an
// olive shirt keeps its green.
TEST(MattingEffectPasses, KeyEdgesLoseTheScreensSpill)
{
	const std::vector<float> out = keyedFinal(createSpillFrame);
	ASSERT_EQ(out.size(), size_t(kW) * kH * 4) << "effect or draw failed";
	int edge = 0;
	for (uint32_t y = 2; y < kH - 2; ++y)
		for (uint32_t x = 0; x < kW; ++x) {
			const float *p = &out[(size_t(y) * kW + x) * 4];
			if (p[3] <= 0.05f || p[3] >= 0.95f)
				continue;
			// Premultiplied linear colour: straight here.
			const float r = p[0] / p[3], g = p[1] / p[3], b = p[2] / p[3];
			EXPECT_LE(g, std::fmax(r, b) + 0.005f) << "edge green at " << x << "," << y;
			++edge;
		}
	EXPECT_GT(edge, 0) << "no soft edge";
	for (uint32_t x = 48; x < kW; x += 4) {
		const float *p = &out[(size_t(kH - 4) * kW + x) * 4];
		EXPECT_NEAR(p[3], 1.0f, 0.01f);
		EXPECT_NEAR(p[1], toLinear(140 / 255.0f), 0.01f) << "olive green at " << x;
	}
}

// Key mode: two pixels past the edge a textured person is whole; its own
// shading and the noise are no coverage (they left grey patches that
// flickered).
TEST(MattingEffectPasses, KeyTexturedPersonBesideTheEdgeStaysWhole)
{
	const std::vector<float> out = keyedFinal(createTexturedPersonFrame);
	ASSERT_EQ(out.size(), size_t(kW) * kH * 4) << "effect or draw failed";
	for (uint32_t y = 4; y < kH - 4; ++y)
		for (uint32_t x = 30; x < 44; ++x)
			EXPECT_GE(out[(size_t(y) * kW + x) * 4 + 3], 0.97f) << "person at " << x << "," << y;
	for (uint32_t y = 4; y < kH - 4; ++y)
		for (uint32_t x = 0; x < 16; ++x)
			EXPECT_LE(out[(size_t(y) * kW + x) * 4 + 3], 0.02f) << "screen at " << x << "," << y;
}
