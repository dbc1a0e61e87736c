// The depth panel's controls on a panel without a camera (its lens is local):
// every slider position is a lens the validation accepts, the focal range box,
// the aperture row, slider-driven spin boxes, reset, refused edits and lens files.
#include "depth/depth08_lens.h"
#include "depth/depth08_panel.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/qt_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

// Each test gets a fresh panel and drives it through its real widgets, found by object name or
// visible text, then compares them with the lens the panel reports. Because control and lens are
// read separately, a control that shows one value while the lens holds another fails the test. The
// helpers don't check their lookups, so a renamed widget shows up as a null pointer.
class DepthPanelControls : public ::testing::Test {
protected:
	void SetUp() override { panel = std::make_unique<Depth08::Panel>(nullptr, nullptr, nullptr); }

	QDoubleSpinBox *spin(const char *key)
	{
		return panel->findChild<QDoubleSpinBox *>(QStringLiteral("depth08_") + QString::fromUtf8(key));
	}
	// Climbs from the spin box to its row widget and takes the slider found there, so every row
	// must be a parent widget of its own holding one slider.
	QSlider *sliderOf(const char *key) { return spin(key)->parentWidget()->findChild<QSlider *>(); }
	QComboBox *focalRange() { return panel->findChild<QComboBox *>("depth08_focal_range"); }
	QString status() { return panel->findChild<QLabel *>("depth08_status")->text(); }
	double lens(const char *key) { return panel->currentLens().value(QString::fromUtf8(key)).toDouble(); }
	QPushButton *button(const QString &text)
	{
		// Matches the visible label exactly, so changing a button's text breaks the tests that
		// click it.
		for (QPushButton *b : panel->findChildren<QPushButton *>())
			if (b->text() == text)
				return b;
		return nullptr;
	}

	std::unique_ptr<Depth08::Panel> panel;
};

} // namespace

TEST_F(DepthPanelControls, EverySliderPositionIsAnAcceptedLens)
{
	const char *keys[] = {"aperture",  "focal_mm",     "manual_m",    "focus_seconds", "breathing_pct",
			      "sensor_mm", "background_m", "depth_scale", "roundness"};
	for (const char *key : keys) {
		// Each slider is left at its last position, so later keys are validated together with the
		// maxima of the earlier ones.
		QSlider *slider = sliderOf(key);
		ASSERT_TRUE(slider) << key;
		for (int i = slider->minimum(); i <= slider->maximum(); ++i) {
			slider->setValue(i);
			ASSERT_DOUBLE_EQ(lens(key), spin(key)->value()) << key << " position " << i;
			QJsonObject copy = panel->currentLens();
			ASSERT_TRUE(depth08_lens_validate(copy, nullptr)) << key << " position " << i;
		}
		// Catches a step count that stops short of the range's end. For the aperture, 313 steps of
		// 0.1 from 0.7 must land on 32.
		EXPECT_DOUBLE_EQ(lens(key), spin(key)->maximum()) << key << ": the last position is the maximum";
	}
}

TEST_F(DepthPanelControls, FocalRangeFollowsAndSetsTheFocalLength)
{
	// Index 0 covers 24 to 70 with both ends included, index 1 starts just above 70 and includes
	// 200, and index 2 stands for everything outside.
	const struct {
		double focal;
		int range;
	} shown[] = {{70, 0}, {24, 0}, {200, 1}, {70.5, 1}, {250, 2}, {20, 2}};
	for (const auto &c : shown) {
		spin("focal_mm")->setValue(c.focal);
		EXPECT_EQ(focalRange()->currentIndex(), c.range) << c.focal;
	}
	// A focal length outside the chosen range moves to that range's lower end, not to the nearest
	// one: 135 with range 0 becomes 24, not 70. One already inside stays, and range 2 never moves
	// it.
	const struct {
		double focal;
		int choose;
		double after;
	} chosen[] = {{50, 1, 70}, {135, 1, 135}, {135, 0, 24}, {20, 2, 20}, {250, 2, 250}};
	for (const auto &c : chosen) {
		spin("focal_mm")->setValue(c.focal);
		// Called directly because the box may already show this index, as with 135 and range 1,
		// and selecting the current index again emits no change signal.
		panel->rangeHint(c.choose);
		EXPECT_EQ(lens("focal_mm"), c.after) << c.focal << " → range " << c.choose;
	}
	EXPECT_EQ(focalRange()->toolTip(), QStringLiteral("焦段参考：12–300 mm；仍可输入 12–300 mm 自定义值"));
}

TEST_F(DepthPanelControls, ApertureRowAndSliderDrivenSpinBox)
{
	QDoubleSpinBox *aperture = spin("aperture");
	EXPECT_EQ(aperture->prefix(), QStringLiteral("f/ "));
	EXPECT_EQ(aperture->suffix(), QString());
	EXPECT_EQ(aperture->text(), QStringLiteral("f/ 1.8"));
	EXPECT_EQ(aperture->property("depthHero").toBool(), true);
	EXPECT_EQ(sliderOf("aperture")->maximum(), 313);

	QSignalSpy spinChanges(aperture, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
	sliderOf("aperture")->setValue(33); // 0.7 + 3.3
	EXPECT_DOUBLE_EQ(aperture->value(), 4.0);
	EXPECT_DOUBLE_EQ(lens("aperture"), 4.0);
	// The lens reached 4.0 without this signal, so the slider's own handler has to write the lens;
	// it can't rely on the spin box to pass the value on.
	EXPECT_EQ(spinChanges.count(), 0) << "the spin box follows the slider without reporting a change";
}

TEST_F(DepthPanelControls, ResetKeepsEnabledAndQuickPresetsWriteTheirKeys)
{
	panel->findChild<QCheckBox *>("depth08_enabled")->setChecked(true);
	spin("roundness")->setValue(0.3);
	button(QStringLiteral("浅景深"))->click();
	EXPECT_EQ(lens("focal_mm"), 85);
	EXPECT_EQ(lens("aperture"), 1.8);
	EXPECT_EQ(lens("breathing_pct"), 0.5);
	EXPECT_EQ(lens("roundness"), 0.3) << "a quick preset writes four keys only";
	button(QStringLiteral("低负载 A"))->click();
	EXPECT_EQ(panel->currentLens()["quality"].toString(), QStringLiteral("A"));

	button(QStringLiteral("重置"))->click();
	// Comparing whole objects also proves that the quality and the keys written by the quick
	// preset went back, with enabled as the one exception.
	QJsonObject expected = depth08_lens_defaults();
	expected["enabled"] = true;
	EXPECT_EQ(panel->currentLens(), expected);
	EXPECT_TRUE(panel->findChild<QCheckBox *>("depth08_enabled")->isChecked());
	EXPECT_EQ(spin("roundness")->value(), 0.8);
}

TEST_F(DepthPanelControls, ARefusedEditSaysWhyAndPutsTheControlBack)
{
	// Must come before the manual distance: 300 mm puts the limit at 0.31 m, while 50 mm would put
	// it at 0.06 m and 0.3 would pass it.
	spin("focal_mm")->setValue(300);
	button(QStringLiteral("手动对焦"))->click();
	EXPECT_FALSE(panel->currentLens()["auto_focus"].toBool());
	// isHidden is used because the panel is never shown: isVisible would be false for every child,
	// whatever the panel decided.
	EXPECT_FALSE(spin("manual_m")->parentWidget()->isHidden()) << "the manual row shows without auto focus";
	spin("manual_m")->setValue(0.3); // below 300 mm / 1000 + 0.01
	EXPECT_EQ(status(), QStringLiteral("手动对焦距离过近，请增大距离"));
	EXPECT_EQ(lens("manual_m"), 1.5);
	EXPECT_EQ(spin("manual_m")->value(), 1.5);
	EXPECT_EQ(sliderOf("manual_m")->value(), 25);

	QComboBox *blades = panel->findChild<QComboBox *>("depth08_blades");
	ASSERT_EQ(blades->count(), 4);
	testinput::choose(blades, 2);
	EXPECT_EQ(lens("blades"), 9);
	// The lens stores the blade count 9, not the index 2, so syncing has to find the item again
	// from the number.
	panel->syncControls();
	EXPECT_EQ(blades->currentIndex(), 2) << "a stored number finds its item";
}

TEST_F(DepthPanelControls, WithoutCameraTheLinesSaySo)
{
	EXPECT_EQ(panel->objectName(), QStringLiteral("depth08Panel"));
	EXPECT_TRUE(panel->findChild<QLabel *>("depth08_status")->isHidden());
	EXPECT_EQ(status(), QStringLiteral("请选择 Orvane摄像头"));
	bool sourcesLine = false;
	for (QLabel *label : panel->findChildren<QLabel *>())
		sourcesLine = sourcesLine || label->text() == QStringLiteral("未关联 Orvane摄像头");
	EXPECT_TRUE(sourcesLine);
	EXPECT_TRUE(spin("aperture")->isEnabled()) << "a panel without camera edits its local lens";
}

// ---- Lens files ---------------------------------------------------------------

namespace {

class DepthLensFile : public DepthPanelControls {
protected:
	QString path(const char *name) { return dir.filePath(QString::fromUtf8(name)); }
	// A failed assertion here only returns from this helper; the calling test goes on. The bytes
	// reach the disk when f is destroyed at the end of the function.
	void write(const QString &file, const QByteArray &bytes)
	{
		QFile f(file);
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(bytes);
	}
	QTemporaryDir dir;
};

} // namespace

TEST_F(DepthLensFile, SavedFileLoadsBackTheSameLensEnabledIncluded)
{
	panel->findChild<QCheckBox *>("depth08_enabled")->setChecked(true);
	spin("aperture")->setValue(4.5);
	const QJsonObject saved = panel->currentLens();
	panel->presetFile(true, path("lens.json"));
	EXPECT_EQ(status(), QStringLiteral("景深参数已保存"));
	QFile f(path("lens.json"));
	ASSERT_TRUE(f.open(QIODevice::ReadOnly));
	const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
	// QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
	// order in the file.
	EXPECT_EQ(root.keys(), QStringList({"format", "lens", "version"}));
	EXPECT_EQ(root["format"].toString(), QStringLiteral("orv-depth08"));
	EXPECT_EQ(root["version"].toInt(), 1);

	button(QStringLiteral("重置"))->click();
	// Reset keeps enabled, so it has to be cleared by hand; otherwise the load could not show that
	// the file brings it back.
	panel->findChild<QCheckBox *>("depth08_enabled")->setChecked(false);
	ASSERT_NE(panel->currentLens(), saved);
	panel->presetFile(false, path("lens.json"));
	EXPECT_EQ(panel->currentLens(), saved);
	EXPECT_TRUE(panel->findChild<QCheckBox *>("depth08_enabled")->isChecked()) << "a file applies its enabled";
	EXPECT_EQ(spin("aperture")->value(), 4.5);
}

TEST_F(DepthLensFile, RefusedFilesLeaveTheLensAsItWas)
{
	// Differs from the default of 1.8, so a refused file that reset the lens would be noticed too.
	spin("aperture")->setValue(2.2);
	const QJsonObject before = panel->currentLens();
	const QString invalid = QStringLiteral("景深预设无效，原参数未改动：");
	// The last two cases parse correctly and add a reason to the message. In extra.json the
	// aperture of 3 is acceptable by itself, so the unchanged lens shows that a file is applied as
	// a whole or not at all.
	const struct {
		const char *name;
		QByteArray bytes;
		QString status;
	} cases[] = {
		{"notjson.json", "{\"format\":", invalid},
		{"format.json", R"({"format":"orv-depth07","version":1,"lens":{}})", invalid},
		{"version.json", R"({"format":"orv-depth08","version":2,"lens":{}})", invalid},
		{"lens.json", R"({"format":"orv-depth08","version":1,"lens":[]})", invalid},
		{"extra.json", R"({"format":"orv-depth08","version":1,"lens":{"aperture":3,"iso":100}})",
		 invalid + QStringLiteral("预设包含未知参数")},
		{"range.json", R"({"format":"orv-depth08","version":1,"lens":{"aperture":0.5}})",
		 invalid + QStringLiteral("景深参数超出允许范围")},
	};
	for (const auto &c : cases) {
		write(path(c.name), c.bytes);
		panel->presetFile(false, path(c.name));
		EXPECT_EQ(status(), c.status) << c.name;
		EXPECT_EQ(panel->currentLens(), before) << c.name;
	}
	panel->presetFile(false, path("missing.json"));
	EXPECT_EQ(status(), QStringLiteral("无法读取景深参数"));
	// A pipe is refused at once: nothing writes to it, so a read would wait for ever.
	ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.json")).constData(), 0600), 0);
	panel->presetFile(false, path("pipe.json"));
	EXPECT_EQ(status(), QStringLiteral("无法读取景深参数"));
	// With no such folder the save can't even begin, which gives a different message from the
	// write that fails part way below.
	panel->presetFile(true, path("no/such/folder/lens.json"));
	EXPECT_EQ(status(), QStringLiteral("无法保存景深参数"));
	EXPECT_EQ(panel->currentLens(), before);
	// The disk full when the last bytes go out: the file there stays.
	write(path("kept.json"), "earlier");
	{
		// Ten bytes hold the earlier content but not a lens file. The block ends the limit's
		// lifetime before the checks that follow.
		FileSizeLimit full(10);
		ASSERT_TRUE(full.ok);
		panel->presetFile(true, path("kept.json"));
	}
	EXPECT_EQ(status(), QStringLiteral("景深参数保存失败"));
	QFile kept(path("kept.json"));
	ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
	EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
}

TEST_F(DepthLensFile, SizeLimitAndMissingKeys)
{
	// A lens with only some keys, padded with spaces to exactly 65536 bytes.
	QByteArray bytes = R"({"format":"orv-depth08","version":1,"lens":{"focal_mm":135}})";
	// Trailing spaces are legal JSON, so only the size sets this file apart from a small valid
	// one, and 65536 bytes must still load.
	const QByteArray exact = bytes + QByteArray(65536 - bytes.size(), ' ');
	write(path("exact.json"), exact);
	panel->presetFile(false, path("exact.json"));
	QJsonObject expected = depth08_lens_defaults();
	expected["focal_mm"] = 135;
	EXPECT_EQ(panel->currentLens(), expected) << "missing keys take their defaults";

	// Brings the focal length back from 135, so the final comparison would reveal the oversized
	// file being applied.
	button(QStringLiteral("重置"))->click();
	write(path("over.json"), exact + " ");
	panel->presetFile(false, path("over.json"));
	// One byte over the limit is reported as unreadable, not as an invalid preset, although the
	// JSON itself is still valid.
	EXPECT_EQ(status(), QStringLiteral("无法读取景深参数"));
	EXPECT_EQ(panel->currentLens(), depth08_lens_defaults());
}
