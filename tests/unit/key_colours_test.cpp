// Key colours: the 9 × 9 median sample, the brightness-free distance, the
// replace / add / remove-nearest rules with their messages, and the hex field.
#include "core/host/obs_holders.h"
#include "editors/key_colours.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace keycolours;
using r417::DataRef;

namespace {

QImage frameOf(int w, int h, const std::function<QColor(int x, int y)> &colour)
{
	QImage frame(w, h, QImage::Format_RGBX8888);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			frame.setPixelColor(x, y, colour(x, y));
	return frame;
}

// Red is the lowest byte, so packed(0, 0, 255) is 0xFF0000; the hex field test below relies on the
// same order for "#0000FF".
uint32_t packed(int r, int g, int b)
{
	return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

TEST(KeyColourSample, WindowCutAtEdgesAndMedianPerChannel)
{
	// Red holds the column and green the row, so a result names the window's
	// middle column and row.
	const QImage grid = frameOf(20, 20, [](int x, int y) { return QColor(x, y, 90); });
	// Rows 0-2 red, 3-5 green, 6-8 blue: every channel's median is 0.
	const QImage bands = frameOf(9, 9, [](int, int y) {
		// Of the 81 samples each channel has 27 at 255 and 54 at 0, so the middle one is 0 and the
		// result is black, a colour no pixel has.
		return y < 3 ? QColor(255, 0, 0) : y < 6 ? QColor(0, 255, 0) : QColor(0, 0, 255);
	});
	// The window reaches four pixels each way and is cut at the frame. Point y 0.05 of 20 rows is
	// row 1, giving rows 0-5 and columns 0-4. Sorted, each row number occurs five times, so index
	// 15 is row 3; each column number occurs six times, so index 15 is column 2.
	const struct {
		const char *name;
		const QImage &frame;
		QPointF point;
		uint32_t expected;
	} cases[] = {
		{"corner (0, 0): 5 × 5 window, middle column and row 2", grid, {0.0, 0.0}, packed(2, 2, 90)},
		{"(1, 1) maps to the last pixel: columns and rows 15-19", grid, {1.0, 1.0}, packed(17, 17, 90)},
		{"5 columns × 6 rows (30 px): index 15 is the upper middle", grid, {0.0, 0.05}, packed(2, 3, 90)},
		{"inside: the full 9 × 9 window", grid, {0.5, 0.5}, packed(10, 10, 90)},
		{"medians per channel need not be one pixel", bands, {0.5, 0.5}, packed(0, 0, 0)},
		{"an empty frame gives 0", QImage(), {0.5, 0.5}, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(sampleColour(c.frame, c.point), c.expected);
	}
}

TEST(KeyColourDistance, BrightnessShiftsAreAtZero)
{
	// Adding 40 to each channel alters brightness only, so the distance is 0 up to rounding;
	// swapping red and green has to exceed 0.3.
	EXPECT_NEAR(keyColourDistance(packed(20, 120, 40), packed(60, 160, 80)), 0.0, 1e-12);
	EXPECT_GT(keyColourDistance(packed(20, 120, 40), packed(120, 20, 40)), 0.3);
	EXPECT_DOUBLE_EQ(keyColourDistance(packed(1, 2, 3), packed(200, 9, 30)),
			 keyColourDistance(packed(200, 9, 30), packed(1, 2, 3)));
}

class KeyColourPick : public ::testing::Test {
protected:
	void SetUp() override
	{
		// These are defaults, not stored values, so a test sees mode 0 until something writes it.
		// 6795097 is 0x67AF59, that is red 89, green 175, blue 103.
		obs_data_set_default_int(s.get(), "key_color", 6795097);
		obs_data_set_default_int(s.get(), "background_mode", 0);
	}
	// Slots past the new count keep their former colours, so setExtras({}) only sets the count to
	// 0. extras() reads through the count too, and the old slots do not show there.
	void setExtras(const std::vector<uint32_t> &colours)
	{
		for (size_t i = 0; i < colours.size(); ++i)
			obs_data_set_int(s.get(), extraColourKey(int(i)).toUtf8().constData(), colours[i]);
		obs_data_set_int(s.get(), "gkey09_count", int(colours.size()));
	}
	std::vector<uint32_t> extras()
	{
		std::vector<uint32_t> out;
		for (int i = 0; i < extraColourCount(s.get()); ++i)
			out.push_back(storedColour(s.get(), i));
		return out;
	}
	long long mode() { return obs_data_get_int(s.get(), "background_mode"); }
	DataRef s{obs_data_create()};
};

const uint32_t kRed = packed(200, 30, 30), kGreen = packed(30, 200, 30), kBlue = packed(30, 30, 200);

TEST_F(KeyColourPick, ReplaceClearsTheCountAndKeepsTheSlots)
{
	setExtras({kRed, kGreen});
	// The second argument of applyPick chooses the rule: 0 replaces the main colour, 1 adds an
	// extra and -1 removes the nearest extra. In storedColour, index -1 is the main colour and
	// extras count from 0.
	const PickOutcome out = applyPick(s.get(), 0, kBlue, 1);
	EXPECT_TRUE(out.wrote);
	EXPECT_EQ(out.message, QStringLiteral("主背景色已更新，附加色已清空。"));
	EXPECT_EQ(out.selected, -1);
	EXPECT_EQ(storedColour(s.get(), -1), kBlue);
	EXPECT_EQ(extraColourCount(s.get()), 0);
	EXPECT_EQ(obs_data_get_int(s.get(), "gkey09_color1"), kGreen) << "slots beyond the count stay";
	EXPECT_EQ(mode(), 2);
}

TEST_F(KeyColourPick, AddRefusesDuplicatesAndANinthColour)
{
	const uint32_t main = uint32_t(obs_data_get_int(s.get(), "key_color"));
	// No channel overflows its byte (89, 175 and 103 become 109, 195 and 123), so adding the
	// packed numbers equals adding 20 per channel.
	const uint32_t lighterMain = main + packed(20, 20, 20);
	PickOutcome out = applyPick(s.get(), 1, lighterMain, -1);
	EXPECT_FALSE(out.wrote) << "a brighter main colour is a duplicate";
	EXPECT_EQ(out.message, QStringLiteral("该颜色已在采样中，无需重复添加。"));
	EXPECT_EQ(mode(), 0) << "nothing written";

	out = applyPick(s.get(), 1, kRed, -1);
	EXPECT_TRUE(out.wrote);
	EXPECT_EQ(out.selected, 0);
	EXPECT_EQ(out.message, QStringLiteral("已添加背景色：1 / 8。"));
	EXPECT_EQ(extras(), std::vector<uint32_t>{kRed});
	EXPECT_EQ(mode(), 2);

	std::vector<uint32_t> eight;
	for (int i = 0; i < 8; ++i)
		eight.push_back(packed(255, i * 30, 0));
	setExtras(eight);
	out = applyPick(s.get(), 1, kBlue, -1);
	EXPECT_FALSE(out.wrote);
	EXPECT_EQ(out.message, QStringLiteral("已添加 8 个附加色，请先移除不需要的颜色。"));
	out = applyPick(s.get(), 1, eight[5], -1);
	EXPECT_EQ(out.message, QStringLiteral("该颜色已在采样中，无需重复添加。")) << "the duplicate test comes first";
	EXPECT_EQ(extras(), eight);
}

TEST_F(KeyColourPick, RemoveNearestShiftsTheLaterColours)
{
	setExtras({kRed, kGreen, kBlue});
	// (40, 190, 40) lies nearest to green at index 1. Blue moves from slot 2 to slot 1 and the
	// count drops to 2.
	PickOutcome out = applyPick(s.get(), -1, packed(40, 190, 40), 2);
	EXPECT_TRUE(out.wrote);
	EXPECT_EQ(out.message, QStringLiteral("已移除最近的附加背景色，主色保持不变。"));
	EXPECT_EQ(out.selected, -1);
	EXPECT_EQ(extras(), (std::vector<uint32_t>{kRed, kBlue}));
	EXPECT_EQ(obs_data_get_int(s.get(), "gkey09_color2"), kBlue) << "the slot past the count is left as it was";
	EXPECT_EQ(storedColour(s.get(), -1), 6795097u);

	// Red at 0 and 2 lies equally near: the lower index goes.
	setExtras({kRed, kGreen, kRed});
	applyPick(s.get(), -1, kRed, -1);
	EXPECT_EQ(extras(), (std::vector<uint32_t>{kGreen, kRed}));

	setExtras({});
	// Mode 1 is neither the default 0 nor the 2 a successful pick writes, so finding it again
	// shows that the refusal left the mode alone.
	obs_data_set_int(s.get(), "background_mode", 1);
	out = applyPick(s.get(), -1, kRed, -1);
	EXPECT_FALSE(out.wrote);
	EXPECT_EQ(out.message, QStringLiteral("没有可移除的附加色；主色请用普通吸管重新选择。"));
	EXPECT_EQ(mode(), 1);
}

TEST(KeyColourHex, OnlyHashAndSixDigits)
{
	const struct {
		const char *text;
		bool accepted;
		uint32_t value;
	} cases[] = {
		{"#00ff00", true, 0x00FF00}, {"#00FF00", true, 0x00FF00},
		{"#0000FF", true, 0xFF0000}, {"#59AF67", true, 6795097},
		{"00FF00", false, 0},        {"#0F0", false, 0},
		{"green", false, 0},         {"#GG0000", false, 0},
		{"#00ff00 ", false, 0},      {"", false, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// The value is compared for accepted text only. hexName gives capitals, so "#00ff00" comes
		// back as "#00FF00".
		uint32_t value = 0xDEAD;
		EXPECT_EQ(parseHexColour(QString::fromUtf8(c.text), &value), c.accepted);
		if (c.accepted) {
			EXPECT_EQ(value, c.value);
			EXPECT_EQ(hexName(value), QString::fromUtf8(c.text).toUpper());
		}
	}
}

} // namespace
