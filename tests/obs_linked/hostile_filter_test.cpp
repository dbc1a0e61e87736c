// Hostile input for the matting filter and the grade-only filter: settings of
// the wrong type, non-finite and extreme numbers, extreme counts and enums,
// huge arrays, deep nesting, and clean plates and background files that are
// missing, broken, huge or not files at all. Every case must leave a frame
// that is the input passed through, the last good picture or the documented
// fallback, with a log line where something was refused, without a hang and
// without memory that grows frame after frame. Each case prints one
// "[hostile]" row: the table of outcomes.
#include "core/filter/matting_filter.h"
#include "core/filter/matting_settings.h"
#include "core/host/obs_holders.h"
#include "tests/support/filter_chain.h"
#include "tests/support/hostile_files.h"
#include "tests/support/obs_harness.h"
#include "tests/support/test_clips.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>

using r417::DataRef;
using testenv::Chain;
using testenv::HostileFile;

namespace {

constexpr uint32_t kW = 64, kH = 36;
constexpr uint32_t kKeyAbgr = 0xFF67AF59; // keyed away by the default key colour
constexpr uint32_t kRedAbgr = 0xFF0000FF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testenv::Fill;
using testenv::setNested;
using testenv::setObject;
using testenv::setObjectArray;

void row(const char *component, const std::string &input, const std::string &outcome)
{
	std::printf("[hostile] %s | %s | %s\n", component, input.c_str(), outcome.c_str());
	std::fflush(stdout);
}

// Allocations the host's allocator holds after `frames` more frames, less
// those it held before: a bounded state stays within a few allocations that
// other threads hold at the moment of counting. The frames are drawn from
// this thread, without waiting for the graphics thread's frames.
long allocGrowth(const Chain &chain, int frames)
{
	for (int i = 0; i < 5; ++i)
		testenv::render(chain.source, chain.w, chain.h);
	obs_wait_for_destroy_queue();
	testenv::waitTicks(2);
	const long before = bnum_allocs();
	for (int i = 0; i < frames; ++i)
		testenv::render(chain.source, chain.w, chain.h);
	return bnum_allocs() - before;
}
constexpr int kGrowthFrames = 60;
constexpr long kGrowthSlack = 30; // less than one allocation per frame

bool redOpaque(const testenv::Image &image)
{
	const uint8_t *p = image.px(kW / 2, kH / 2);
	return p[3] == 255 && p[0] > 100 && p[0] > p[1] + 40 && p[0] > p[2] + 40;
}

bool near(const uint8_t *p, int r, int g, int b)
{
	return std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6 && p[3] == 255;
}

std::string describe(const testenv::Image &image)
{
	const uint8_t *p = image.px(kW / 2, kH / 2);
	char text[64];
	std::snprintf(text, sizeof(text), "rgba(%d,%d,%d,%d)", p[0], p[1], p[2], p[3]);
	return text;
}

struct SettingsCase {
	const char *name;
	Fill fill;
};

// Settings cases shared by both filter types (the grade-only filter ignores
// the matting keys but reads the same settings object).
const std::vector<SettingsCase> &settingsCases()
{
	static const std::vector<SettingsCase> cases = {
		{"wrong types (strings, objects, arrays, bools for numbers and back)",
		 [](obs_data_t *s) {
			 obs_data_set_string(s, "low", "0.5");
			 setObject(s, "high", [](obs_data_t *o) { obs_data_set_int(o, "x", 1); });
			 setObjectArray(s, "similarity", 3);
			 obs_data_set_bool(s, "gain", true);
			 obs_data_set_string(s, "preview", "2");
			 obs_data_set_string(s, "background_mode", "2");
			 obs_data_set_string(s, "key_color", "green");
			 obs_data_set_int(s, "clean_plate_path", 5);
			 obs_data_set_string(s, "matting13_enabled", "no");
			 obs_data_set_string(s, "grade08_exposure", "bright");
			 obs_data_set_string(s, "grade08_mesh", "web");
			 obs_data_set_string(s, "composition08_enabled", "yes");
			 obs_data_set_string(s, "background08_kind", "2");
			 obs_data_set_int(s, "background08_file", 7);
			 obs_data_set_double(s, "background_grade08", 3.0);
			 setObjectArray(s, "overall_grade08", 2);
			 obs_data_set_string(s, "grade08_mask", "mask");
			 setObjectArray(s, "region08_enabled", 1);
		 }},
		{"NaN, +Inf, -Inf, +1e308, -1e308 in every number",
		 [](obs_data_t *s) {
			 const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308};
			 int i = 0;
			 for (const char *key :
			      {"low", "high", "gain", "saturation", "similarity", "softness", "despill", "edge_adjust",
			       "grade08_exposure", "grade08_contrast", "grade08_saturation", "grade08_temperature",
			       "grade08_tint", "grade08_cl_angle", "region08_mask0_x0", "region08_mask0_feather"})
				 obs_data_set_double(s, key, values[i++ % 5]);
			 obs_data_set_bool(s, "region08_enabled", true);
			 obs_data_set_double(s, "region08_mask0_type", kNaN);
			 setObject(s, "grade08_mask", [](obs_data_t *m) {
				 obs_data_set_bool(m, "enabled", true);
				 setObjectArray(m, "shapes", 1, [](obs_data_t *shape) {
					 obs_data_set_int(shape, "type", 0);
					 obs_data_set_double(shape, "feather", kInf);
					 setObjectArray(shape, "points", 2, [](obs_data_t *p) {
						 obs_data_set_double(p, "x", kNaN);
						 obs_data_set_double(p, "y", -kInf);
					 });
				 });
			 });
		 }},
		{"negative and huge counts and enums",
		 [](obs_data_t *s) {
			 obs_data_set_int(s, "background_mode", -5);
			 obs_data_set_int(s, "preview", -4294967296ll);
			 obs_data_set_int(s, "picker_status", 1ll << 62);
			 obs_data_set_int(s, "key_color", -1);
			 obs_data_set_int(s, "background08_kind", 1000000000000000000ll);
			 obs_data_set_int(s, "background08_fit", -1);
			 obs_data_set_int(s, "grade08_mesh_hue", -1);
			 obs_data_set_int(s, "grade08_mesh_sat", 1ll << 40);
			 obs_data_set_int(s, "grade08_mesh_model", 1ll << 33);
			 obs_data_set_int(s, "grade08_mesh_space", -7);
			 obs_data_set_int(s, "grade08_cl_cols", 1000000000000ll);
			 obs_data_set_int(s, "grade08_cl_rows", -3);
			 obs_data_set_int(s, "gkey09_count", 1000000000);
			 obs_data_set_int(s, "region08_width", -1);
			 obs_data_set_int(s, "region08_height", 1ll << 40);
			 obs_data_set_bool(s, "region08_enabled", true);
			 obs_data_set_int(s, "region08_mask0_type", 1ll << 50);
			 obs_data_set_int(s, "region08_mask0_shape", -9);
		 }},
		{"gkey09_count -1 with key mode",
		 [](obs_data_t *s) {
			 obs_data_set_int(s, "background_mode", 2);
			 obs_data_set_int(s, "gkey09_count", -1);
		 }},
		{"arrays of 100000 elements (web, HSL bands, mask shapes)",
		 [](obs_data_t *s) {
			 setObjectArray(s, "grade08_mesh", 100000, [](obs_data_t *n) {
				 obs_data_set_double(n, "x", 0.5);
				 obs_data_set_double(n, "y", 0.5);
			 });
			 setObjectArray(s, "grade08_hsl_custom", 100000,
					[](obs_data_t *b) { obs_data_set_double(b, "hue", 0.3); });
			 setObject(s, "grade08_mask", [](obs_data_t *m) {
				 obs_data_set_bool(m, "enabled", true);
				 setObjectArray(m, "shapes", 100000,
						[](obs_data_t *shape) { obs_data_set_int(shape, "type", 1); });
			 });
		 }},
		{"nesting 2000 deep under the grade and mask objects",
		 [](obs_data_t *s) {
			 for (const char *key :
			      {"grade08_mask", "background_grade08", "overall_grade08", "background08_assets"})
				 setNested(s, key, "grade08_mask", 2000, [](obs_data_t *leaf) {
					 obs_data_set_double(leaf, "grade08_exposure", 4.0);
				 });
		 }},
	};
	return cases;
}

// The settings table: applied at create and again by an update; the red
// input stays red and opaque (values clamp or fall back to their defaults).
void runSettingsTable(const char *component, const char *id)
{
	for (const SettingsCase &c : settingsCases()) {
		SCOPED_TRACE(c.name);
		testenv::HangGuard guard(std::string(component) + ": " + c.name, 120);
		DataRef settings(obs_data_create());
		c.fill(settings.get());
		Chain chain(kRedAbgr, settings.get(), kW, kH, id);
		testenv::Image out = chain.render();
		chain.update(settings.get());
		out = chain.render();
		EXPECT_TRUE(redOpaque(out)) << describe(out);
		const long growth = allocGrowth(chain, kGrowthFrames);
		EXPECT_LE(growth, kGrowthSlack);
		row(component, c.name,
		    std::string("input kept: ") + describe(out) +
			    ", values clamped or defaulted, no line; alloc growth " + std::to_string(growth) +
			    " over " + std::to_string(kGrowthFrames) + " frames");
	}
}

int32_t plateStatus(const Chain &chain)
{
	return direct_filter_plate_status(obs_obj_get_data(chain.filter));
}

// Settings objects made directly: a path that is not UTF-8 has no JSON form.
DataRef plateSettings(const std::string &path)
{
	DataRef d(obs_data_create());
	obs_data_set_string(d.get(), "clean_plate_path", path.c_str());
	return d;
}

DataRef backgroundSettings(const std::string &file)
{
	DataRef d(obs_data_create());
	obs_data_set_bool(d.get(), "composition08_enabled", true);
	obs_data_set_int(d.get(), "background08_kind", 2);
	obs_data_set_string(d.get(), "background08_file", file.c_str());
	return d;
}

// Writes a new picture to `path` with a modification time the host's image
// source sees as changed (it compares whole seconds).
void rewrite(const std::string &path, const std::function<void()> &write)
{
	const auto stamp = std::filesystem::last_write_time(path);
	std::filesystem::remove(path);
	write();
	std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));
}

// A PNG header that announces 16384 × 16384 pixels (1 bit deep, so the file
// stays small); decoded it would take 1 GiB.
std::string writeHugeImage(const testenv::TempDir &dir)
{
	QImage image(16384, 16384, QImage::Format_Mono);
	image.fill(0);
	const std::string path = dir.file("huge.png");
	EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
	return path;
}

struct FileCase {
	std::string name;
	std::string path;
	int32_t status;   // CleanPlateStatus expected
	const char *line; // a log line that names the outcome
	bool shown;       // the file's picture is used
};

} // namespace

TEST(HostileInput, MattingFilter)
{
	runSettingsTable("matting filter", r417::kMattingFilterId);

	// ---- Clean plates: the input is red; a plate that matches keys it away. ----
	testenv::TempDir dir;
	const std::string good = testenv::writeImage(dir, "plate.png", kW, kH, QColor(255, 0, 0));
	std::vector<FileCase> plates;
	for (HostileFile kind : testenv::kHostileFiles) {
		const std::string path = testenv::makeHostileFile(dir, kind, good, ".png");
		const char *lines[] = {"reason=file-not-found",           "reason=decode-or-texture-failed",
				       "reason=decode-or-texture-failed", "reason=decode-or-texture-failed",
				       "reason=not-a-regular-file",       "reason=not-a-regular-file",
				       "reason=not-a-regular-file",       "[r417-plate] custom ready"};
		const int32_t statuses[] = {r417::kPlateMissing,    r417::kPlateLoadFailed, r417::kPlateLoadFailed,
					    r417::kPlateLoadFailed, r417::kPlateLoadFailed, r417::kPlateLoadFailed,
					    r417::kPlateLoadFailed, r417::kPlateReady};
		const int i = int(kind);
		plates.push_back({testenv::hostileFileName(kind), path, statuses[i], lines[i],
				  kind == HostileFile::kNonUtf8Name});
	}
	const std::string jpeg_named = dir.file("plate-really-png.jpg");
	std::filesystem::copy_file(good, jpeg_named);
	plates.push_back({"wrong extension (a PNG named .jpg)", jpeg_named, r417::kPlateReady,
			  "[r417-plate] custom ready", true});
	plates.push_back({"1x1", testenv::writeImage(dir, "one.png", 1, 1, QColor(255, 0, 0)), r417::kPlateSizeMismatch,
			  "reason=size-mismatch", false});
	plates.push_back({"16384x16384", writeHugeImage(dir), r417::kPlateLoadFailed, "reason=image-too-large", false});

	for (const FileCase &c : plates) {
		SCOPED_TRACE("plate: " + c.name);
		testenv::HangGuard guard("matting filter plate: " + c.name, 120);
		testenv::LogCapture log;
		Chain chain(kRedAbgr, plateSettings(c.path).get(), kW, kH, r417::kMattingFilterId);
		const testenv::Image out = chain.render();
		EXPECT_EQ(plateStatus(chain), c.status);
		EXPECT_TRUE(log.contains(c.line)) << c.line;
		if (c.shown)
			EXPECT_EQ(out.px(kW / 2, kH / 2)[3], 0) << "keyed against the plate: " << describe(out);
		else
			EXPECT_TRUE(redOpaque(out)) << "key-colour fallback: " << describe(out);
		const long growth = allocGrowth(chain, kGrowthFrames);
		EXPECT_LE(growth, kGrowthSlack);
		row("matting filter", "clean plate " + c.name,
		    std::string("status ") + r417::clean_plate_status_name(plateStatus(chain)) + ", line '" + c.line +
			    "', " + (c.shown ? "plate used" : "key-colour fallback") + " " + describe(out) +
			    "; alloc growth " + std::to_string(growth));
	}

	// A plate in use replaced by a FIFO, then by a file of another size; the
	// same path is asked for again (any settings change does that).
	{
		testenv::HangGuard guard("matting filter plate replaced in use", 120);
		testenv::LogCapture log;
		const std::string path = testenv::writeImage(dir, "replaced.png", kW, kH, QColor(255, 0, 0));
		Chain chain(kRedAbgr, plateSettings(path).get(), kW, kH, r417::kMattingFilterId);
		chain.render();
		ASSERT_EQ(plateStatus(chain), r417::kPlateReady);
		testenv::replaceByFifo(path);
		chain.update(plateSettings(path).get());
		testenv::Image out = chain.render();
		EXPECT_EQ(plateStatus(chain), r417::kPlateLoadFailed);
		EXPECT_TRUE(log.contains("reason=not-a-regular-file"));
		EXPECT_TRUE(redOpaque(out));
		row("matting filter", "clean plate replaced by a FIFO while in use",
		    "status LoadFailed, line 'reason=not-a-regular-file', key-colour fallback " + describe(out));
		std::filesystem::remove(path);
		testenv::writeImage(dir, "replaced.png", 1, 1, QColor(255, 0, 0));
		chain.update(plateSettings(path).get());
		out = chain.render();
		EXPECT_EQ(plateStatus(chain), r417::kPlateSizeMismatch);
		row("matting filter", "clean plate replaced by another image while in use",
		    "reloaded: status SizeMismatch, line 'reason=size-mismatch', key-colour fallback " + describe(out));
	}

	// ---- Background files: the input is keyed away entirely, so the frame is
	// the background. A blue image is shown first; a bad file keeps it. ----
	const std::string blue = testenv::writeImage(dir, "blue.png", kW, kH, QColor(0, 0, 255));
	const std::string green = testenv::writeImage(dir, "green.png", kW, kH, QColor(0, 255, 0));
	std::vector<FileCase> backgrounds;
	for (HostileFile kind : testenv::kHostileFiles) {
		const bool good_file = kind == HostileFile::kNonUtf8Name;
		const char *line = kind == HostileFile::kMissing ? "(no file at the path)"
				   : kind == HostileFile::kDirectory || kind == HostileFile::kFifo ||
						   kind == HostileFile::kDevZero
					   ? "(not a regular file)"
					   : "(the image could not be decoded)";
		backgrounds.push_back({testenv::hostileFileName(kind),
				       testenv::makeHostileFile(dir, kind, green, ".png"), 0,
				       good_file ? nullptr : line, good_file});
	}
	const std::string green_jpg = dir.file("green-really-png.jpg");
	std::filesystem::copy_file(green, green_jpg);
	backgrounds.push_back({"wrong extension (a PNG named .jpg)", green_jpg, 0, nullptr, true});
	backgrounds.push_back(
		{"1x1", testenv::writeImage(dir, "green1.png", 1, 1, QColor(0, 255, 0)), 0, nullptr, true});
	backgrounds.push_back({"16384x16384", writeHugeImage(dir), 0, "(image too large, 16384x16384)", false});

	for (const FileCase &c : backgrounds) {
		SCOPED_TRACE("background: " + c.name);
		testenv::HangGuard guard("matting filter background: " + c.name, 120);
		Chain chain(kKeyAbgr, backgroundSettings(blue).get(), kW, kH, r417::kMattingFilterId);
		ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));
		testenv::LogCapture log;
		chain.update(backgroundSettings(c.path).get());
		testenv::Image out;
		if (c.shown) {
			EXPECT_TRUE(chain.renderUntil([&] {
				out = chain.render();
				return near(out.px(kW / 2, kH / 2), 0, 255, 0);
			})) << describe(out);
		} else {
			EXPECT_TRUE(chain.renderUntil([&] { return !chain.status().empty(); }));
			out = chain.render();
			EXPECT_EQ(chain.status(), "背景媒体无法打开，保留上一份可用背景");
			EXPECT_TRUE(log.contains(std::string("[composition08] background media not opened ") + c.line))
				<< c.line;
			EXPECT_TRUE(near(out.px(kW / 2, kH / 2), 0, 0, 255))
				<< "the last good picture: " << describe(out);
		}
		const long growth = allocGrowth(chain, kGrowthFrames);
		EXPECT_LE(growth, kGrowthSlack);
		row("matting filter", "background " + c.name,
		    (c.shown ? std::string("shown ")
			     : "status '" + chain.status() + "', line 'background media not opened " + c.line +
				       "', last picture kept ") +
			    describe(out) + "; alloc growth " + std::to_string(growth));
	}

	// A background image in use replaced by another one, then by a file the
	// host cannot decode: the host's image source reloads it within a second.
	{
		testenv::HangGuard guard("matting filter background replaced in use", 120);
		const std::string path = testenv::writeImage(dir, "shown.png", kW, kH, QColor(0, 0, 255));
		Chain chain(kKeyAbgr, backgroundSettings(path).get(), kW, kH, r417::kMattingFilterId);
		ASSERT_TRUE(chain.renderUntil([&] { return chain.stats().media_kind == 2; }));
		rewrite(path, [&] { testenv::writeImage(dir, "shown.png", 32, 18, QColor(0, 255, 0)); });
		testenv::Image out;
		EXPECT_TRUE(chain.renderUntil([&] {
			out = chain.render();
			return near(out.px(kW / 2, kH / 2), 0, 255, 0);
		})) << describe(out);
		row("matting filter", "background replaced by another image while shown",
		    "the host's image source reloads it: " + describe(out));
		testenv::LogCapture log;
		rewrite(path, [&] { std::ofstream(path, std::ios::binary | std::ios::trunc); });
		EXPECT_TRUE(chain.renderUntil([&] { return log.contains("background media gives no picture"); }));
		out = chain.render();
		EXPECT_TRUE(near(out.px(kW / 2, kH / 2), 0, 255, 0)) << describe(out);
		row("matting filter", "background emptied while shown",
		    "line 'background media gives no picture; keeping its last', last picture kept " + describe(out));
	}
}

TEST(HostileInput, GradeOnlyFilter)
{
	runSettingsTable("grade-only filter", r417::kGradeOnlyFilterId);
	testenv::TempDir dir;
	const std::string blue = testenv::writeImage(dir, "blue.png", kW, kH, QColor(0, 0, 255));
	for (HostileFile kind : {HostileFile::kFifo, HostileFile::kDevZero, HostileFile::kMissing}) {
		SCOPED_TRACE(testenv::hostileFileName(kind));
		testenv::HangGuard guard(std::string("grade-only background: ") + testenv::hostileFileName(kind), 120);
		Chain chain(kRedAbgr, backgroundSettings(testenv::makeHostileFile(dir, kind, blue, ".png")).get(), kW,
			    kH, r417::kGradeOnlyFilterId);
		EXPECT_TRUE(chain.renderUntil([&] { return !chain.status().empty(); }));
		const testenv::Image out = chain.render();
		EXPECT_EQ(chain.status(), "背景媒体无法打开，保留上一份可用背景");
		EXPECT_TRUE(redOpaque(out)) << describe(out);
		row("grade-only filter", std::string("background ") + testenv::hostileFileName(kind),
		    "status '" + chain.status() + "', the graded input " + describe(out));
	}
}
