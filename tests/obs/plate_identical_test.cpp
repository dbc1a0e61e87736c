// A frame that is exactly its clean plate keys away completely, sharp edges
// and all: nothing of the room may stay as outlines.
#include "core/filter/matting_filter.h"
#include "tests/support/obs_harness.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(CleanPlateIdentical, FrameEqualToItsPlateKeysToNothing)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	// A room with hard, high-contrast edges: frames, a window, thin lines.
	QImage room(160, 90, QImage::Format_RGB32);
	room.fill(QColor(120, 130, 140));
	QPainter painter(&room);
	painter.fillRect(20, 10, 40, 30, QColor(240, 235, 220));
	painter.fillRect(24, 14, 32, 22, QColor(30, 40, 60));
	painter.fillRect(100, 8, 44, 50, QColor(180, 210, 240));
	painter.setPen(QColor(20, 20, 20));
	// Twenty-three thin lines from x 0 to 154, seven pixels apart, each leaning three pixels
	// right; the last ends at x 157, still inside the picture.
	for (int x = 0; x < 160; x += 7)
		painter.drawLine(x, 70, x + 3, 89);
	// Painting ends before the save, so the file holds every stroke.
	painter.end();
	const QString path = dir.filePath("room.png");
	ASSERT_TRUE(room.save(path));

	obs_data_t *imageSettings = obs_data_create();
	// Source and plate read the same file, so frame and plate cannot differ by a single pixel.
	obs_data_set_string(imageSettings, "file", path.toUtf8().constData());
	obs_source_t *source = obs_source_create("image_source", "room", imageSettings, nullptr);
	obs_data_release(imageSettings);
	obs_data_t *s = obs_data_create();
	obs_data_set_string(s, "clean_plate_path", path.toUtf8().constData());
	obs_source_t *filter = obs_source_create_private(r417::kMattingFilterId, "matte", s);
	obs_data_release(s);
	obs_source_filter_add(source, filter);

	testenv::Image out;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// At least one round runs. Status 2 is the ready state waited for, and the deadline keeps a
	// plate that never loads from hanging the test.
	do {
		testenv::waitTicks(1);
		out = testenv::render(source, 160, 90);
	} while (direct_filter_plate_status(obs_obj_get_data(filter)) != 2 && std::chrono::steady_clock::now() < end);
	ASSERT_EQ(direct_filter_plate_status(obs_obj_get_data(filter)), 2) << "plate not ready";
	// Rendered once more, because the status may have turned 2 only after the loop's last picture
	// was drawn.
	out = testenv::render(source, 160, 90);

	int kept = 0;
	// A fourth-channel value of 2 or less still counts as keyed away; 3 already counts as kept.
	for (uint32_t y = 0; y < out.height; ++y)
		for (uint32_t x = 0; x < out.width; ++x)
			kept += out.px(x, y)[3] > 2;
	EXPECT_EQ(kept, 0) << "pixels of the room left in the matte";

	obs_source_filter_remove(source, filter);
	obs_source_release(filter);
	obs_source_release(source);
}
