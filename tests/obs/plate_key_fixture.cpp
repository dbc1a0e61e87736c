/*
 * Runs synthetic pictures through the real matting filter and hands back what it renders.
 * keySequenceRenders does the work: it saves the images as files, puts the filter on an image
 * source, renders until the plate is ready, then swaps the source's file frame by frame. One
 * source and one filter serve the whole sequence, so whatever the filter carries from frame to
 * frame is part of the result. keySequence and keyAgainstPlate are narrower forms of the same run.
 */
#include "tests/obs/plate_key_fixture.h"

#include "core/filter/matting_filter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platekey {

// Hashes position and seed in wrapping unsigned arithmetic, so equal arguments give equal noise.
// The remainder by 7 is 0 to 6, shifted to -3 to 3; for x, y and seed all 0 the hash is 0 and the
// result -3.
int noise(uint32_t x, uint32_t y, uint32_t seed)
{
	uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
	h = (h ^ (h >> 13)) * 1274126177u;
	return int((h ^ (h >> 16)) % 7u) - 3;
}

std::vector<std::vector<testenv::Image>> keySequenceRenders(const QImage &plate, const std::vector<QImage> &frames,
							    const QString &dir, const std::string &tag, int renders)
{
	std::vector<std::vector<testenv::Image>> outs;
	// Must come before frames[0] is read for the size below.
	if (frames.empty())
		return outs;
	const QString platePath = dir + "/plate_" + QString::fromStdString(tag) + ".png";
	EXPECT_TRUE(plate.save(platePath));
	const auto framePath = [&](size_t i) {
		return dir + "/frame_" + QString::fromStdString(tag) + "_" + QString::number(i) + ".png";
	};
	for (size_t i = 0; i < frames.size(); ++i)
		EXPECT_TRUE(frames[i].save(framePath(i)));
	// The first frame sets the render size for the whole sequence.
	const uint32_t W = uint32_t(frames[0].width()), H = uint32_t(frames[0].height());

	obs_data_t *imageSettings = obs_data_create();
	obs_data_set_string(imageSettings, "file", framePath(0).toUtf8().constData());
	obs_source_t *source = obs_source_create("image_source", "frames", imageSettings, nullptr);
	obs_data_release(imageSettings);
	obs_data_t *s = obs_data_create();
	obs_data_set_string(s, "clean_plate_path", platePath.toUtf8().constData());
	obs_data_set_bool(s, "core_stability", true);
	obs_source_t *filter = obs_source_create_private(r417::kMattingFilterId, "matte", s);
	obs_data_release(s);
	obs_source_filter_add(source, filter);

	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (direct_filter_plate_status(obs_obj_get_data(filter)) != 2 && std::chrono::steady_clock::now() < end) {
		testenv::waitTicks(1);
		testenv::render(source, W, H);
	}
	// Does not end the function, so the source and filter are still released when the plate fails.
	EXPECT_EQ(direct_filter_plate_status(obs_obj_get_data(filter)), 2) << "plate not ready";
	// On the graphics thread between its renders and its next tick: all
	// renders fall within one frame.
	const auto renderFrame = [&] {
		std::vector<testenv::Image> views;
		testenv::runGraphicsTask([&] {
			for (int k = 0; k < renders; ++k)
				views.push_back(testenv::render(source, W, H));
		});
		outs.push_back(std::move(views));
	};
	testenv::waitTicks(1);
	renderFrame();
	for (size_t i = 1; i < frames.size(); ++i) {
		obs_data_t *next = obs_data_create();
		obs_data_set_string(next, "file", framePath(i).toUtf8().constData());
		obs_source_update(source, next);
		obs_data_release(next);
		// The host applies a video source's new settings on a later tick, not inside the update
		// call, so a render right away could still show the previous file.
		testenv::waitTicks(2);
		renderFrame();
	}

	obs_source_filter_remove(source, filter);
	obs_source_release(filter);
	obs_source_release(source);
	return outs;
}

std::vector<testenv::Image> keySequence(const QImage &plate, const std::vector<QImage> &frames, const QString &dir,
					const std::string &tag)
{
	std::vector<testenv::Image> outs;
	// With one render asked for, each inner list holds exactly one image, which makes front()
	// valid.
	for (std::vector<testenv::Image> &views : keySequenceRenders(plate, frames, dir, tag, 1))
		outs.push_back(std::move(views.front()));
	return outs;
}

testenv::Image keyAgainstPlate(const QImage &plate, const QImage &frame, const QString &dir, const std::string &tag)
{
	std::vector<testenv::Image> outs = keySequence(plate, {frame}, dir, tag);
	return outs.empty() ? testenv::Image() : outs.front();
}

} // namespace platekey
