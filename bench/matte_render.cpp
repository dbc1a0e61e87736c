// matte_render: runs a keying filter in headless libobs on image files and
// writes its output as an RGBA PNG with straight alpha.
//
//   matte_render --frame F.png [--plate P.png] [--settings S.json]
//                [--module M.so [--module-data DIR]] [--filter-id ID] --out O.png
//   matte_render --clip LIST [--settings S.json] ...
//
// --clip runs one filter over a sequence, as a live source feeds it: LIST
// holds one "FRAME.png<TAB>OUT.png" pair a line (paths may hold spaces); the first frame is rendered
// --frames times (the plate loads meanwhile), every later one once.
//
// Without --filter-id the module's matting filter runs. --plate sets
// "clean_plate_path". --module loads another module first (the host's own
// obs-filters is loaded already, so its chroma_key_filter_v2 needs only
// --filter-id).
#include "tests/support/obs_harness.h"

#include <QImage>

#include <obs-module.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Args {
	std::string frame, plate, settings, module, moduleData, out, clip;
	std::string filterId = "r417_direct_filter_isolated_candidate";
	int frames = 4;
};

void usage()
{
	std::fprintf(stderr, "usage: matte_render --frame F.png [--plate P.png] [--settings S.json] "
			     "[--module M.so [--module-data DIR]] [--filter-id ID] [--frames N] --out O.png\n"
			     "       matte_render --clip LIST [same options]\n");
}

bool parse(int argc, char **argv, Args &a)
{
	for (int i = 1; i < argc; ++i) {
		const std::string key = argv[i];
		if (i + 1 >= argc)
			return false;
		const std::string value = argv[++i];
		if (key == "--frame")
			a.frame = value;
		else if (key == "--plate")
			a.plate = value;
		else if (key == "--settings")
			a.settings = value;
		else if (key == "--module")
			a.module = value;
		else if (key == "--module-data")
			a.moduleData = value;
		else if (key == "--filter-id")
			a.filterId = value;
		else if (key == "--frames")
			a.frames = std::max(1, std::atoi(value.c_str()));
		else if (key == "--out")
			a.out = value;
		else if (key == "--clip")
			a.clip = value;
		else
			return false;
	}
	return !a.clip.empty() || (!a.frame.empty() && !a.out.empty());
}

struct ClipFrame {
	std::string frame, out;
};

bool readClip(const std::string &path, std::vector<ClipFrame> &clip)
{
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		const size_t tab = line.find('\t');
		if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
			continue;
		clip.push_back({line.substr(0, tab), line.substr(tab + 1)});
	}
	return in.eof() && !clip.empty();
}

double s2l(double x)
{
	return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double l2s(double x)
{
	return x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// The target holds sRGB-encoded premultiplied linear colour: undo both.
QImage toStraight(const testenv::Image &image)
{
	QImage out(int(image.width), int(image.height), QImage::Format_RGBA8888);
	for (uint32_t y = 0; y < image.height; ++y) {
		uchar *row = out.scanLine(int(y));
		for (uint32_t x = 0; x < image.width; ++x) {
			const uint8_t *p = image.px(x, y);
			uchar *o = row + x * 4;
			const double a = p[3] / 255.0;
			if (p[3] == 0) {
				o[0] = o[1] = o[2] = o[3] = 0;
				continue;
			}
			for (int c = 0; c < 3; ++c) {
				const double lin = std::min(1.0, s2l(p[c] / 255.0) / a);
				o[c] = uchar(std::lround(std::min(1.0, std::max(0.0, l2s(lin))) * 255.0));
			}
			o[3] = p[3];
		}
	}
	return out;
}

void runUiTask(obs_task_t task, void *param, bool)
{
	task(param);
}

std::string baseName(const std::string &path)
{
	const size_t slash = path.find_last_of('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	const size_t dot = name.find_last_of('.');
	return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

int main(int argc, char **argv)
{
	Args args;
	if (!parse(argc, argv, args)) {
		usage();
		return 2;
	}
	std::vector<ClipFrame> clip;
	if (!args.clip.empty()) {
		if (!readClip(args.clip, clip)) {
			std::fprintf(stderr, "matte_render: cannot read clip %s\n", args.clip.c_str());
			return 1;
		}
	} else {
		clip.push_back({args.frame, args.out});
	}
	args.frame = clip.front().frame;
	const QImage probe(QString::fromStdString(args.frame));
	if (probe.isNull()) {
		std::fprintf(stderr, "matte_render: cannot read %s\n", args.frame.c_str());
		return 1;
	}
	testenv::Options options;
	options.width = uint32_t(probe.width());
	options.height = uint32_t(probe.height());
	if (!testenv::start(options)) {
		std::fprintf(stderr, "matte_render: libobs did not start\n");
		return 1;
	}
	obs_set_ui_task_handler(runUiTask);
	if (!args.module.empty() && baseName(args.module) != "obs-filters") {
		const std::string data = args.moduleData.empty()
						 ? std::string(R417_HOST_PLUGIN_DATA) + "/" + baseName(args.module)
						 : args.moduleData;
		if (!testenv::loadModule(args.module.c_str(), data.c_str())) {
			testenv::stop();
			return 1;
		}
	}

	obs_data_t *imageSettings = obs_data_create();
	obs_data_set_string(imageSettings, "file", args.frame.c_str());
	obs_source_t *source = obs_source_create("image_source", "frame", imageSettings, nullptr);
	obs_data_release(imageSettings);

	obs_data_t *settings = args.settings.empty() ? obs_data_create()
						     : obs_data_create_from_json_file(args.settings.c_str());
	if (!settings) {
		std::fprintf(stderr, "matte_render: cannot read settings %s\n", args.settings.c_str());
		obs_source_release(source);
		testenv::stop();
		return 1;
	}
	if (!args.plate.empty())
		obs_data_set_string(settings, "clean_plate_path", args.plate.c_str());
	obs_source_t *filter = obs_source_create_private(args.filterId.c_str(), "matte", settings);
	obs_data_release(settings);
	int rc = 1;
	if (source && filter) {
		obs_source_filter_add(source, filter);
		rc = 0;
		for (size_t n = 0; n < clip.size() && rc == 0; ++n) {
			if (n > 0) {
				obs_data_t *next = obs_data_create();
				obs_data_set_string(next, "file", clip[n].frame.c_str());
				obs_source_update(source, next);
				obs_data_release(next);
				// The host applies a video source's update at its next tick
				// and the image loads there.
				testenv::waitTicks(2);
			}
			testenv::Image image;
			for (int i = 0; i < (n == 0 ? args.frames : 1); ++i) {
				testenv::waitTicks(1);
				image = testenv::render(source, options.width, options.height);
			}
			if (!toStraight(image).save(QString::fromStdString(clip[n].out), "PNG")) {
				std::fprintf(stderr, "matte_render: cannot write %s\n", clip[n].out.c_str());
				rc = 1;
			}
		}
		obs_source_filter_remove(source, filter);
	} else {
		std::fprintf(stderr, "matte_render: cannot create the source or the filter %s\n",
			     args.filterId.c_str());
	}
	obs_source_release(filter);
	obs_source_release(source);
	testenv::stop();
	return rc;
}
