// The clean plate of the matting filter: loading on the frame, its status
// against the frame size, its log lines and the property-sheet refresh.
#include "core/filter/matting_filter.h"
#include "tests/support/obs_harness.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Never reset, so a test compares two readings of it. The handler may run on a thread other than
// the test's, hence the atomic.
std::atomic<int> g_uiTasks{0};

// Runs the task inline on the calling thread, which satisfies a waiting caller and a non-waiting
// one alike, so the wait flag is ignored.
void countingUiHandler(obs_task_t task, void *param, bool)
{
	++g_uiTasks;
	task(param); // no application object here: the task's window check says no
}

class CleanPlate : public ::testing::Test {
protected:
	void SetUp() override
	{
		obs_set_ui_task_handler(countingUiHandler);
		ASSERT_TRUE(dir_.isValid());
		testenv::registerSolidSource();
		source_ = makeSource(64, 36);
		obs_data_t *s = obs_data_create();
		filter_ = obs_source_create_private(r417::kMattingFilterId, "matte", s);
		obs_data_release(s);
		obs_source_filter_add(source_, filter_);
	}
	// The filter is detached before the fixture gives up its own references to both objects.
	void TearDown() override
	{
		obs_source_filter_remove(source_, filter_);
		obs_source_release(filter_);
		obs_source_release(source_);
	}

	// Returns a reference the caller must release.
	static obs_source_t *makeSource(int w, int h)
	{
		obs_data_t *s = obs_data_create();
		obs_data_set_int(s, "color", 0xFF0000FF);
		obs_data_set_int(s, "width", w);
		obs_data_set_int(s, "height", h);
		obs_source_t *source = obs_source_create("r417_test_solid", "solid", s, nullptr);
		obs_data_release(s);
		return source;
	}

	// QImage takes the file format from the suffix of the name, and an existing file of that name
	// is overwritten.
	std::string writePlate(const char *name, int w, int h, QColor colour = QColor(40, 90, 200))
	{
		QImage image(w, h, QImage::Format_RGB32);
		image.fill(colour);
		const QString path = dir_.filePath(name);
		EXPECT_TRUE(image.save(path));
		return path.toStdString();
	}

	// The file closes when the function returns, so the bytes are written out before the filter
	// looks.
	std::string writeBytes(const char *name, const char *bytes)
	{
		const QString path = dir_.filePath(name);
		QFile file(path);
		EXPECT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(bytes);
		return path.toStdString();
	}

	// The filter's update callback, run at once (the host defers its own).
	void setPath(const std::string &path)
	{
		// The settings are edited in place, and the reference is dropped after the callback has
		// read them.
		obs_data_t *s = obs_source_get_settings(filter_);
		obs_data_set_string(s, "clean_plate_path", path.c_str());
		r417::kMattingFilterInfo.update(obs_obj_get_data(filter_), s);
		obs_data_release(s);
	}

	int status() { return direct_filter_plate_status(obs_obj_get_data(filter_)); }
	r417::MattingFilterStats stats()
	{
		r417::MattingFilterStats s;
		EXPECT_TRUE(r417::mattingFilterStats(filter_, &s));
		return s;
	}
	void frames(int n, uint32_t w = 64, uint32_t h = 36)
	{
		for (int i = 0; i < n; ++i)
			testenv::render(source_, w, h);
	}
	// The wait lets a source update that the host defers to a tick take effect before the next
	// frames are drawn.
	void resizeSource(int w, int h)
	{
		obs_data_t *s = obs_data_create();
		obs_data_set_int(s, "width", w);
		obs_data_set_int(s, "height", h);
		obs_source_update(source_, s);
		obs_data_release(s);
		testenv::waitTicks(2);
	}

	QTemporaryDir dir_;
	obs_source_t *source_ = nullptr;
	obs_source_t *filter_ = nullptr;
};

} // namespace

TEST_F(CleanPlate, OutcomesOfALoad)
{
	struct Case {
		const char *what;
		int w, h; // 0: no file
		bool garbage;
		int status;
		const char *line;
		int use_key;
	};
	// The source is 64x36, so only the first plate fits; the 32x18 one ends in status 5 with the
	// key colour used.
	const Case cases[] = {
		{"ready", 64, 36, false, 2, "[r417-plate] custom ready path=", 0},
		{"size mismatch", 32, 18, false, 5, "reason=size-mismatch", 1},
		{"missing", 0, 0, false, 3, "reason=file-not-found", 1},
		{"undecodable", 0, 0, true, 4, "reason=decode-or-texture-failed", 1},
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A new name per case keeps the path a changed one and the log search for it unambiguous.
		const std::string name = "plate" + std::to_string(n++) + ".png";
		std::string path = c.garbage ? writeBytes(name.c_str(), "not an image at all")
				   : c.w     ? writePlate(name.c_str(), c.w, c.h)
					     : dir_.filePath(name.c_str()).toStdString();
		testenv::LogCapture log;
		const uint64_t loads = stats().plate_loads;
		setPath(path);
		EXPECT_EQ(status(), 1) << "pending until the next frame";
		// Four frames with one line and one load show that an outcome is not retried or logged
		// again on each frame.
		frames(4);
		EXPECT_EQ(status(), c.status);
		EXPECT_EQ(log.count("[r417-plate]"), 1) << "one line per outcome";
		EXPECT_EQ(log.count(c.line), 1);
		EXPECT_TRUE(log.contains(path));
		EXPECT_EQ(stats().plate_loads, loads + 1);
		EXPECT_EQ(stats().use_key_color, c.use_key);
	}

	testenv::LogCapture log;
	setPath("");
	EXPECT_EQ(status(), 0) << "an empty path is Default at once";
	frames(2);
	EXPECT_EQ(
		log.count("[r417-plate] no custom plate; fallback=key-color path=built-in key-color fallback size=1x1"),
		1);
}

TEST_F(CleanPlate, FollowsTheFrameSizeWithoutReloading)
{
	const std::string path = writePlate("big.png", 64, 36);
	resizeSource(32, 18);
	setPath(path);
	testenv::LogCapture log;
	// The baseline comes after setPath, so any refresh from that call is left out. The two counted
	// at the end are status 1 to 5 and then 5 to 2.
	const int tasks = g_uiTasks;
	frames(3, 32, 18);
	EXPECT_EQ(status(), 5);
	EXPECT_EQ(log.count("plate=64x36 input=32x18"), 1);
	EXPECT_EQ(stats().use_key_color, 1);
	const uint64_t loads = stats().plate_loads;

	resizeSource(64, 36);
	frames(3);
	EXPECT_EQ(status(), 2);
	EXPECT_EQ(stats().use_key_color, 0);
	EXPECT_EQ(stats().plate_loads, loads) << "no reload";
	EXPECT_EQ(log.count("[r417-plate]"), 1) << "no new line";
	EXPECT_EQ(g_uiTasks - tasks, 2) << "one sheet refresh per status change";
}

TEST_F(CleanPlate, LastOfTwoQuickPathChangesWins)
{
	const std::string a = writePlate("a.png", 64, 36);
	const std::string b = writePlate("b.png", 32, 18);
	testenv::LogCapture log;
	const uint64_t loads = stats().plate_loads;
	// No frame is drawn between the two changes. Status 5 shows which plate won: b is 32x18
	// against a 64x36 frame, while a would have given 2.
	setPath(a);
	setPath(b);
	frames(3);
	EXPECT_EQ(stats().plate_loads, loads + 1);
	EXPECT_EQ(status(), 5);
	EXPECT_FALSE(log.contains(a));
	EXPECT_EQ(log.count(b), 1);
}

TEST_F(CleanPlate, TheSamePathReloadsOnlyWhenTheFileChanged)
{
	const std::string path = writePlate("capture.bmp", 64, 36);
	setPath(path);
	frames(2);
	ASSERT_EQ(status(), 2);
	const uint64_t loads = stats().plate_loads;

	setPath(path);
	frames(2);
	EXPECT_EQ(stats().plate_loads, loads) << "unchanged file: no reload";

	// A new capture overwrites the file; importing it again sets the same path.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// The smaller size makes a reload visible, as the old 64x36 plate would still give status 2.
	writePlate("capture.bmp", 32, 18, QColor(10, 200, 30));
	testenv::LogCapture log;
	setPath(path);
	EXPECT_EQ(status(), 1);
	frames(2);
	EXPECT_EQ(stats().plate_loads, loads + 1);
	EXPECT_EQ(status(), 5) << "the new file was loaded";
	EXPECT_EQ(log.count("plate=32x18 input=64x36"), 1);

	// A missing file that appears later counts as changed too.
	const std::string late = dir_.filePath("late.png").toStdString();
	// The first attempt must end as missing, so that the second call with the same string has a
	// failed load to compare against.
	setPath(late);
	frames(2);
	EXPECT_EQ(status(), 3);
	writePlate("late.png", 64, 36);
	setPath(late);
	frames(2);
	EXPECT_EQ(status(), 2);
}

TEST_F(CleanPlate, ModeDecidesTheKeyColourOverAMatchingPlate)
{
	setPath(writePlate("fit.png", 64, 36));
	frames(2);
	EXPECT_EQ(stats().use_key_color, 0);
	obs_data_t *s = obs_source_get_settings(filter_);
	// The plate still fits, so only the mode can turn the key colour on.
	obs_data_set_int(s, "background_mode", 2);
	r417::kMattingFilterInfo.update(obs_obj_get_data(filter_), s);
	obs_data_release(s);
	frames(1);
	EXPECT_EQ(stats().use_key_color, 1);
}
