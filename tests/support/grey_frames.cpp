/*
 * Registers an input source that pushes a freshly built flat grey planar frame into the host on
 * each video tick, and measures how far a rendered pixel lies from an expected grey. The format
 * and size are read from the settings once, at creation, so a later settings change does not alter
 * the frames.
 */
#include "tests/support/grey_frames.h"

#include <obs.h>
#include <util/platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace testenv {
namespace {

struct GreyFrames {
	obs_source_t *source;
	video_format format;
	uint32_t width, height;
};

void outputGrey(const GreyFrames &g)
{
	const bool deep = g.format == VIDEO_FORMAT_I010;
	const size_t sample = deep ? 2 : 1;
	std::vector<uint8_t> planes[3];
	obs_source_frame2 frame{};
	for (int i = 0; i < 3; ++i) {
		// Chroma planes are halved in both directions and rounded up, so a 5 x 3 frame gets 3 x 2
		// chroma samples.
		const uint32_t pw = i ? (g.width + 1) / 2 : g.width, ph = i ? (g.height + 1) / 2 : g.height;
		planes[i].resize(size_t(pw) * ph * sample);
		for (size_t k = 0; k < size_t(pw) * ph; ++k) {
			if (deep) {
				planes[i][2 * k] = 0x00; // 512 of 1023, little-endian
				planes[i][2 * k + 1] = 0x02;
			} else {
				planes[i][k] = 128;
			}
		}
		// The frame only points into these vectors, so they have to stay alive and unresized until
		// the output call below.
		frame.data[i] = planes[i].data();
		frame.linesize[i] = uint32_t(pw * sample);
	}
	frame.width = g.width;
	frame.height = g.height;
	frame.format = g.format;
	frame.range = VIDEO_RANGE_FULL;
	frame.timestamp = os_gettime_ns();
	video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_FULL, g.format, frame.color_matrix,
					       frame.color_range_min, frame.color_range_max);
	obs_source_output_video2(g.source, &frame);
}

} // namespace

void registerGreyFramesSource()
{
	static std::mutex mutex;
	std::lock_guard<std::mutex> lock(mutex);
	// Asking the host, rather than keeping a flag, lets the type be registered again after the
	// host restarts.
	if (obs_source_get_display_name("r417_test_grey_frames"))
		return;
	obs_source_info info{};
	info.id = "r417_test_grey_frames";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) -> const char * {
		return "grey frames";
	};
	info.create = [](obs_data_t *s, obs_source_t *source) -> void * {
		obs_source_set_async_unbuffered(source, true);
		return new GreyFrames{source, video_format(obs_data_get_int(s, "format")),
				      uint32_t(obs_data_get_int(s, "width")), uint32_t(obs_data_get_int(s, "height"))};
	};
	info.destroy = [](void *d) {
		delete static_cast<GreyFrames *>(d);
	};
	info.video_tick = [](void *d, float) {
		outputGrey(*static_cast<GreyFrames *>(d));
	};
	obs_register_source(&info);
}

int greyDistance(const Image &image, uint32_t x, uint32_t y, int level)
{
	const uint8_t *p = image.px(x, y);
	// 256 exceeds the distance of any two 8-bit values, so a non-opaque pixel fails every
	// tolerance up to 255.
	if (p[3] != 255)
		return 256;
	return std::max({std::abs(p[0] - level), std::abs(p[1] - level), std::abs(p[2] - level)});
}

} // namespace testenv
