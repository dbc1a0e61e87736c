// stage_bench: GPU time of each pass of the matting filter's frame road at
// 1280×720 in headless libobs, one pass at a time, so that a change to one
// stage can be weighed on its own.
//
// The passes draw as the filter draws them (same targets, formats, blend
// states and parameters) over a camera-like frame and its plate: the capture
// (the host's DrawAlphaDivide into the 8-bit target), Initial, Payload, Hint,
// Final (float targets) and Present (onto an 8-bit output). Reference passes
// give the floor of a pass: "copy" (one texel into a float target), "clear"
// (the coordinates into a float target) and the same into a GS_RGBA16F, a
// GS_RGBA and a half-size GS_RGBA32F target. Every timed pass starts on a
// drained GPU and is forced to finish inside the timed span (a 1×1 read-back
// of its target). Several effect files alternate round by round; each prints
// its median per pass, and the second and later ones their median per-round
// ratio of the whole road to the first. Besides wall time each pass reports
// the CPU time of the process over the same span ("cpu", all rasteriser
// threads): on a software rasteriser it is the work done, and it moves far
// less than wall time while other programs load the machine.
//
// It also prints, per effect, the share of pixels that Payload marks certain
// and the share of 4×4 blocks certain throughout: the pixels (blocks) that
// take the stages' short roads.
//
//   stage_bench [--effect E.effect ...] [--frame F.png --plate P.png]
//               [--mode plate|key] [--settings S.json] [--rounds N] [--reps N]
//               [--certain-map OUT.pgm]   (the first effect's certain pixels, white)
//               [--grade]                 (a 33³ lookup table bound and active)
#include "bench/gl_finish.h"
#include "core/filter/matting_settings.h"
#include "core/filter/matting_stage.h"
#include "core/host/gs_scoped.h"
#include "tests/support/obs_harness.h"

#include <QImage>

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;

using bench::GlFinish;
using bench::findGlFinish;

const char *const kReference =
	"uniform float4x4 ViewProj;\n"
	"uniform texture2d image;\n"
	"sampler_state point_clamp { Filter = Point; AddressU = Clamp; AddressV = Clamp; };\n"
	"struct VertData { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
	"VertData VSDefault(VertData v_in) { VertData o; o.pos = mul(float4(v_in.pos.xyz, 1.0), ViewProj);"
	" o.uv = v_in.uv; return o; }\n"
	"float4 PSCopy(VertData v_in) : TARGET { return image.Sample(point_clamp, v_in.uv); }\n"
	"float4 PSClear(VertData v_in) : TARGET { return float4(v_in.uv, 0.5, 1.0); }\n"
	"technique Copy { pass { vertex_shader = VSDefault(v_in); pixel_shader = PSCopy(v_in); } }\n"
	"technique Clear { pass { vertex_shader = VSDefault(v_in); pixel_shader = PSClear(v_in); } }\n";

enum Pass {
	kCaptureP,
	kInitialP,
	kPayloadP,
	kHintP,
	kFinalP,
	kPresentP,
	kCopyP,
	kClearP,
	kClear16P,
	kClear8P,
	kClearHalfP,
	kPassCount
};
const char *const kPassNames[kPassCount] = {"capture", "initial", "payload", "hint",   "final",    "present",
					    "copy",    "clear",   "clear16", "clear8", "clearhalf"};
constexpr int kRoadPasses = kPresentP + 1; // capture … present

struct Variant {
	std::string path;
	gs_effect_t *effect = nullptr;
	std::vector<double> times[kPassCount];
	std::vector<double> cpu[kPassCount];
	std::vector<double> roads;
	std::vector<double> cpuRoads;
	std::pair<double, double> certain{-1.0, -1.0};
	double createMs = 0.0;    // gs_effect_create_from_file
	double firstRoadMs = 0.0; // the first road drawn (shaders are built on first use)
};

double cpuMs()
{
	rusage u{};
	getrusage(RUSAGE_SELF, &u);
	return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
	       double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Bench {
	gs_texture_t *frame = nullptr;
	gs_texture_t *plate = nullptr;
	gs_texrender_t *capture = nullptr;
	gs_texrender_t *stages[4] = {}; // Initial, Payload, Hint, Final
	gs_texrender_t *output = nullptr;
	gs_texrender_t *half16 = nullptr;  // clear16
	gs_texrender_t *halfRes = nullptr; // clearhalf
	gs_texrender_t *tiny = nullptr;
	gs_stagesurf_t *stage = nullptr;
	gs_effect_t *reference = nullptr;
	GlFinish glFinish = nullptr;
	r417::MattingSettings settings;
	bool key = false;
	gs_texture_t *lut = nullptr; // bound and active when set
};

// A 33³ table in the effect's layout (33 slices of 33 × 33 along x, one per
// blue step): a slight warm tint.
gs_texture_t *createLut()
{
	std::vector<uint8_t> texels(size_t(33 * 33) * 33 * 4);
	for (int g = 0; g < 33; ++g)
		for (int b = 0; b < 33; ++b)
			for (int r = 0; r < 33; ++r) {
				uint8_t *t = &texels[(size_t(g) * 1089 + size_t(b) * 33 + size_t(r)) * 4];
				t[0] = uint8_t(std::min(255, r * 255 / 32 + 6));
				t[1] = uint8_t(g * 255 / 32);
				t[2] = uint8_t(std::max(0, b * 255 / 32 - 6));
				t[3] = 255;
			}
	const uint8_t *planes[1] = {texels.data()};
	return gs_texture_create(1089, 33, GS_RGBA, 1, planes, 0);
}

gs_texture_t *loadTexture(const std::string &file)
{
	QImage image(QString::fromStdString(file));
	if (image.isNull())
		return nullptr;
	image = image.scaled(int(kW), int(kH), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
			.convertToFormat(QImage::Format_RGBA8888);
	std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
	for (uint32_t y = 0; y < kH; ++y)
		std::memcpy(&pixels[size_t(y) * kW * 4], image.constScanLine(int(y)), size_t(kW) * 4);
	const uint8_t *planes[1] = {pixels.data()};
	return gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
}

void drain(const Bench &b)
{
	gs_flush();
	if (b.glFinish)
		b.glFinish();
}

void finish(const Bench &b, gs_texture_t *texture)
{
	gs_texrender_reset(b.tiny);
	if (gs_texrender_begin(b.tiny, 1, 1)) {
		gs_ortho(0.0f, 1.0f, 0.0f, 1.0f, -100.0f, 100.0f);
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(texture, 0, 1, 1);
		gs_texrender_end(b.tiny);
	}
	gs_stage_texture(b.stage, gs_texrender_get_texture(b.tiny));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(b.stage, &data, &linesize))
		gs_stagesurface_unmap(b.stage);
}

// The parameters the filter sets on every stage draw: its stage binder, then
// the grade and the regions as this bench has them.
void setStageParams(const Bench &b, gs_effect_t *e)
{
	r417::MattingStageParams params;
	r417::matting_stage_params_load(e, &params);
	r417::MattingStageInputs in;
	in.image = gs_texrender_get_texture(b.capture);
	in.clean_plate = b.plate;
	in.initial = gs_texrender_get_texture(b.stages[0]);
	in.payload = gs_texrender_get_texture(b.stages[1]);
	in.hint = gs_texrender_get_texture(b.stages[2]);
	in.width = kW;
	in.height = kH;
	in.use_key_color = b.key;
	r417::matting_stage_bind(params, b.settings, in);
	r417::gfx::setInt(e, "grade08_only", 0);
	r417::gfx::setBool(e, "grade08_active", b.lut != nullptr);
	r417::gfx::setTexture(e, "grade08_lut", b.lut);
	r417::gfx::setInt(e, "region08_enabled", 0);
	r417::gfx::setInt(e, "region08_invert", 0);
	r417::gfx::setInt(e, "region08_geometry", 0);
	r417::gfx::setInt(e, "region13_keep_original", 0);
	r417::gfx::setInt(e, "gkey09_count", 0);
}

struct StageBind {
	const Bench *b;
	gs_effect_t *e;
};

void bindStage(void *context)
{
	const StageBind &s = *static_cast<const StageBind *>(context);
	setStageParams(*s.b, s.e);
}

bool drawInto(gs_texrender_t *target, gs_effect_t *e, const char *tech, gs_texture_t *sprite, gs_blend_type src,
	      gs_blend_type dst, uint32_t w = kW, uint32_t h = kH)
{
	r417::gfx::ScopedBlend blend(src, dst);
	r417::gfx::ScopedTarget scope(target, w, h);
	return scope.ok() && r417::gfx::drawSprite(e, tech, sprite, w, h);
}

// Draws one pass; returns its target's texture.
gs_texture_t *runPass(const Bench &b, gs_effect_t *e, int pass)
{
	gs_texture_t *capture = gs_texrender_get_texture(b.capture);
	switch (pass) {
	case kCaptureP: {
		gs_effect_t *base = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		gs_effect_set_texture(gs_effect_get_param_by_name(base, "image"), b.frame);
		drawInto(b.capture, base, "DrawAlphaDivide", b.frame, GS_BLEND_ONE, GS_BLEND_ZERO);
		return gs_texrender_get_texture(b.capture);
	}
	case kInitialP:
	case kPayloadP:
	case kHintP:
	case kFinalP: {
		static const char *const techs[] = {"Initial", "Payload", "Hint", "Final"};
		const int i = pass - kInitialP;
		StageBind bind{&b, e};
		r417::matting_stage_draw(e, b.stages[i], techs[i], capture, kW, kH, bindStage, &bind);
		return gs_texrender_get_texture(b.stages[i]);
	}
	case kPresentP: {
		gs_effect_set_texture(gs_effect_get_param_by_name(e, "output_image"),
				      gs_texrender_get_texture(b.stages[3]));
		drawInto(b.output, e, "Present", capture, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		return gs_texrender_get_texture(b.output);
	}
	case kCopyP:
	case kClearP: {
		gs_effect_set_texture(gs_effect_get_param_by_name(b.reference, "image"), capture);
		drawInto(b.stages[3], b.reference, pass == kCopyP ? "Copy" : "Clear", capture, GS_BLEND_ONE,
			 GS_BLEND_ZERO);
		return gs_texrender_get_texture(b.stages[3]);
	}
	case kClear16P:
	case kClear8P:
	case kClearHalfP: {
		gs_texrender_t *t = pass == kClear16P ? b.half16 : (pass == kClear8P ? b.output : b.halfRes);
		const uint32_t div = pass == kClearHalfP ? 2 : 1;
		drawInto(t, b.reference, "Clear", capture, GS_BLEND_ONE, GS_BLEND_ZERO, kW / div, kH / div);
		return gs_texrender_get_texture(t);
	}
	default:
		return nullptr;
	}
}

// Share of certain pixels and of certain 4×4 blocks in the Payload target.
std::pair<double, double> certainShares(const Bench &b, const std::string &mapFile)
{
	gs_stagesurf_t *surface = gs_stagesurface_create(kW, kH, GS_RGBA32F);
	std::pair<double, double> shares{-1.0, -1.0};
	if (!surface)
		return shares;
	gs_stage_texture(surface, gs_texrender_get_texture(b.stages[1]));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(surface, &data, &linesize)) {
		auto certain = [&](uint32_t x, uint32_t y) {
			// Payload's .a: the alpha, plus 2 where the pixel is certain.
			return reinterpret_cast<const float *>(data + size_t(y) * linesize)[x * 4 + 3] >= 1.5f;
		};
		size_t pixels = 0, blocks = 0;
		for (uint32_t y = 0; y < kH; ++y)
			for (uint32_t x = 0; x < kW; ++x)
				pixels += certain(x, y);
		for (uint32_t by = 0; by < kH / 4; ++by)
			for (uint32_t bx = 0; bx < kW / 4; ++bx) {
				bool all = true;
				for (uint32_t k = 0; k < 16 && all; ++k)
					all = certain(bx * 4 + k % 4, by * 4 + k / 4);
				blocks += all;
			}
		shares = {double(pixels) / (double(kW) * kH), double(blocks) / (double(kW / 4) * (kH / 4))};
		if (!mapFile.empty()) {
			if (FILE *out = std::fopen(mapFile.c_str(), "wb")) {
				std::fprintf(out, "P5\n%u %u\n255\n", kW, kH);
				for (uint32_t y = 0; y < kH; ++y)
					for (uint32_t x = 0; x < kW; ++x)
						std::fputc(certain(x, y) ? 255 : 0, out);
				std::fclose(out);
			}
		}
		gs_stagesurface_unmap(surface);
	}
	gs_stagesurface_destroy(surface);
	return shares;
}

double median(std::vector<double> v)
{
	if (v.empty())
		return 0.0;
	std::sort(v.begin(), v.end());
	const size_t n = v.size();
	return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

int main(int argc, char **argv)
{
	std::vector<std::string> effects;
	// The matte development set lies beside the source tree.
	std::string frameIn = R417_SOURCE_DIR "/../shared/matte/dev/plate_07/frame.png";
	std::string plateIn = R417_SOURCE_DIR "/../shared/matte/dev/plate_07/plate.png";
	std::string settingsIn, mode = "plate", certainMap;
	int rounds = 9, reps = 3;
	bool grade = false;
	for (int i = 1; i < argc; ++i) {
		const std::string key = argv[i];
		if (key == "--grade") {
			grade = true;
			continue;
		}
		if (i + 1 >= argc)
			break;
		const std::string value = argv[++i];
		if (key == "--effect")
			effects.push_back(value);
		else if (key == "--frame")
			frameIn = value;
		else if (key == "--plate")
			plateIn = value;
		else if (key == "--mode")
			mode = value;
		else if (key == "--settings")
			settingsIn = value;
		else if (key == "--rounds")
			rounds = std::max(1, std::atoi(value.c_str()));
		else if (key == "--reps")
			reps = std::max(1, std::atoi(value.c_str()));
		else if (key == "--certain-map")
			certainMap = value;
	}

	testenv::Options options;
	options.width = kW;
	options.height = kH;
	options.fps = 60;
	if (!testenv::start(options))
		return 1;
	if (effects.empty()) {
		char *path = obs_find_module_file(testenv::moduleUnderTest(), "r417_direct.effect");
		if (path)
			effects.push_back(path);
		bfree(path);
	}

	Bench b;
	b.key = mode == "key";
	{
		obs_data_t *settings = settingsIn.empty() ? obs_data_create()
							  : obs_data_create_from_json_file(settingsIn.c_str());
		if (!settings)
			settings = obs_data_create();
		r417::mattingKeyDefaults(settings);
		b.settings = r417::readMattingSettings(settings);
		obs_data_release(settings);
	}

	std::vector<Variant> variants(effects.size());
	bool ok = true;
	obs_enter_graphics();
	b.frame = loadTexture(frameIn);
	b.plate = loadTexture(plateIn);
	if (grade)
		b.lut = createLut();
	b.capture = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	for (gs_texrender_t *&t : b.stages)
		t = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	b.output = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	b.half16 = gs_texrender_create(GS_RGBA16F, GS_ZS_NONE);
	b.halfRes = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	b.tiny = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	b.stage = gs_stagesurface_create(1, 1, GS_RGBA);
	b.glFinish = findGlFinish();
	char *error = nullptr;
	b.reference = gs_effect_create(kReference, "stage_bench_reference", &error);
	if (!b.reference)
		std::fprintf(stderr, "stage_bench: reference effect: %s\n", error ? error : "?");
	bfree(error);
	for (size_t v = 0; v < effects.size(); ++v) {
		variants[v].path = effects[v];
		error = nullptr;
		const uint64_t c0 = os_gettime_ns();
		variants[v].effect = gs_effect_create_from_file(effects[v].c_str(), &error);
		variants[v].createMs = double(os_gettime_ns() - c0) / 1e6;
		if (!variants[v].effect) {
			std::fprintf(stderr, "stage_bench: %s: %s\n", effects[v].c_str(), error ? error : "?");
			ok = false;
		}
		bfree(error);
	}
	ok = ok && b.frame && b.plate && b.reference && !variants.empty();
	obs_leave_graphics();
	if (!ok) {
		std::fprintf(stderr, "stage_bench: set-up failed\n");
		testenv::stop();
		return 1;
	}
	std::printf("drain %s, mode %s%s, %d rounds x %d reps\n", b.glFinish ? "gs_flush+glFinish" : "gs_flush only",
		    mode.c_str(), b.lut ? ", grade active" : "", rounds, reps);

	for (int r = -1; r < rounds; ++r) { // round -1 warms up
		for (Variant &v : variants) {
			obs_enter_graphics();
			double road = 0.0, cpuRoad = 0.0;
			for (int pass = 0; pass < kPassCount; ++pass) {
				std::vector<double> t, c;
				for (int k = 0; k < reps; ++k) {
					drain(b);
					const double c0 = cpuMs();
					const uint64_t t0 = os_gettime_ns();
					finish(b, runPass(b, v.effect, pass));
					t.push_back(double(os_gettime_ns() - t0) / 1e6);
					c.push_back(cpuMs() - c0);
					if (r < 0 && k == 0 && pass < kRoadPasses)
						v.firstRoadMs += t.back();
				}
				const double m = median(t), mc = median(c);
				if (r >= 0) {
					v.times[pass].push_back(m);
					v.cpu[pass].push_back(mc);
				}
				if (pass < kRoadPasses) {
					road += m;
					cpuRoad += mc;
				}
			}
			if (r >= 0) {
				v.roads.push_back(road);
				v.cpuRoads.push_back(cpuRoad);
			} else {
				v.certain = certainShares(b, &v == &variants[0] ? certainMap : std::string());
			}
			obs_leave_graphics();
		}
	}

	for (size_t i = 0; i < variants.size(); ++i) {
		Variant &v = variants[i];
		std::printf("effect %zu %s\n", i, v.path.c_str());
		for (int pass = 0; pass < kPassCount; ++pass)
			std::printf("  %-9s %7.3f ms  cpu %7.2f ms\n", kPassNames[pass], median(v.times[pass]),
				    median(v.cpu[pass]));
		std::printf("  road      %7.3f ms  cpu %7.2f ms\n", median(v.roads), median(v.cpuRoads));
		std::printf("  certain   pixels %.3f  4x4 blocks %.3f\n", v.certain.first, v.certain.second);
		std::printf("  create    %7.1f ms  first road %.1f ms\n", v.createMs, v.firstRoadMs);
		if (i > 0) {
			std::vector<double> ratios, cpuRatios;
			for (size_t r = 0; r < v.roads.size(); ++r) {
				ratios.push_back(v.roads[r] / variants[0].roads[r]);
				cpuRatios.push_back(v.cpuRoads[r] / variants[0].cpuRoads[r]);
			}
			std::printf("  road_vs_effect0 %.3f  cpu %.3f\n", median(ratios), median(cpuRatios));
		}
	}

	obs_enter_graphics();
	for (Variant &v : variants)
		gs_effect_destroy(v.effect);
	gs_effect_destroy(b.reference);
	gs_stagesurface_destroy(b.stage);
	gs_texrender_destroy(b.tiny);
	gs_texrender_destroy(b.output);
	gs_texrender_destroy(b.half16);
	gs_texrender_destroy(b.halfRes);
	for (gs_texrender_t *t : b.stages)
		gs_texrender_destroy(t);
	gs_texrender_destroy(b.capture);
	gs_texture_destroy(b.plate);
	gs_texture_destroy(b.lut);
	gs_texture_destroy(b.frame);
	obs_leave_graphics();
	testenv::stop();
	return 0;
}
