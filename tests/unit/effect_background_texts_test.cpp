// The effect background page's texts and numbers: the status line, the image
// load report (as the host's image source would hand it over), the seek
// slider and the packed colour words.
#include "editors/effect_background_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using effectbg::StatusInput;

namespace {

// Input that meets the conditions of the playback line. The group cases below start from it and
// change one thing, so each shows what that one thing overrides.
StatusInput groupVideo(int64_t time, int64_t duration)
{
	StatusInput in;
	in.groupMode = true;
	in.transport = true;
	in.mediaFound = true;
	in.timeMs = time;
	in.durationMs = duration;
	return in;
}

} // namespace

TEST(EffectBackgroundTexts, StatusLineTakesTheFirstMatchingCase)
{
	struct Case {
		const char *name;
		StatusInput in;
		const char *text;
	};
	// Carries a model message too, so the row proves that the tool preview text wins over the
	// message.
	StatusInput toolPreview = groupVideo(30250, 90500);
	toolPreview.toolPreviewKind = 1;
	toolPreview.modelMessage = QStringLiteral("当前场景中没有此摄像头");
	StatusInput message = groupVideo(30250, 90500);
	message.modelMessage = QStringLiteral("当前场景中没有此摄像头");
	// Both the media text and the enabled composition are set; the media text has to win over the
	// output line.
	StatusInput filterMedia;
	filterMedia.mediaText = QStringLiteral("请选择背景图片或视频");
	filterMedia.compositionEnabled = true;
	StatusInput filterOutput;
	filterOutput.compositionEnabled = true;
	StatusInput filterPreview;
	StatusInput filterToolKind; // a tool-preview kind only counts in group mode
	filterToolKind.toolPreviewKind = 0;
	// A missing file and a missing transport lead to the same hint, since there is no playback
	// time to show in either case.
	StatusInput notFound = groupVideo(30250, 90500);
	notFound.mediaFound = false;
	StatusInput noTransport = groupVideo(30250, 90500);
	noTransport.transport = false;
	// Times are cut to whole seconds, not rounded: 999 ms reads 0, 1999 ms reads 1 and 90500 ms
	// reads 90.
	const Case cases[] = {
		{"tool preview first", toolPreview, "纯色与棋盘格仅用于工具预览；OBS 输出仍按来源列表显示。"},
		{"model message", message, "当前场景中没有此摄像头"},
		{"filter media message", filterMedia, "请选择背景图片或视频"},
		{"filter output on", filterOutput, "已应用到当前 Orvane来源输出"},
		{"filter preview only", filterPreview, "仅工具预览；不改变 OBS 输出"},
		{"filter with a tool kind", filterToolKind, "仅工具预览；不改变 OBS 输出"},
		{"group video in whole seconds", groupVideo(30250, 90500), "30 / 90 秒 · 静音 · 显隐与 OBS 来源同步"},
		{"group video under a second", groupVideo(999, 1999), "0 / 1 秒 · 静音 · 显隐与 OBS 来源同步"},
		// A file without a duration (a still picture as the video): the host's
		// unknown time and duration read as 0.
		{"group video of unknown duration", groupVideo(-1, INT64_MIN / 1000),
		 "0 / 0 秒 · 静音 · 显隐与 OBS 来源同步"},
		{"group media not found", notFound, "勾选切换显隐；选中素材后调色，仅作用于该素材。"},
		{"group without transport", noTransport, "勾选切换显隐；选中素材后调色，仅作用于该素材。"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(effectbg::statusText(c.in).toStdString(), c.text) << c.name;
}

TEST(EffectBackgroundTexts, ImageLoadReportTable)
{
	struct Case {
		const char *name;
		int state;
		const char *requested;
		// The picture still on show, which can differ from the requested one while a new file
		// loads or after it failed.
		const char *committed;
		bool visible;
		// False just for the idle row with a committed picture, where text and tooltip are empty
		// as well.
		bool replaces;
		const char *text;
		const char *toolTip;
	};
	// This is the entry's path in each row. A requested file that differs from it means the state
	// belongs to an earlier request, so even a failure (3) reads as waiting. The idle rows (0)
	// have an empty request and still get their own texts.
	const char *file = "/m/new.png";
	const Case cases[] = {
		{"request not yet taken", 1, "/m/other.png", "", true, true, "图片请求已更新，正在等待加载状态。", ""},
		{"request differs when failed", 3, "/m/other.png", "/m/old.png", true, true,
		 "图片请求已更新，正在等待加载状态。", ""},
		{"loading, nothing shown", 1, file, "", true, true, "正在加载图片…", ""},
		{"loading over an old picture", 1, file, "/m/old.png", true, true,
		 "正在加载新图片，完成前继续显示旧图。", ""},
		{"loaded", 2, file, file, true, true, "图片已加载；显隐与 OBS 来源同步，调色仅作用于选中素材。", ""},
		{"failed, nothing shown", 3, file, "", true, true, "图片加载失败，尚未显示图片；请重新选择。",
		 "bad header"},
		{"failed over an old picture", 3, file, "/m/old.png", true, true,
		 "图片加载失败，仍显示旧图；请重新选择有效图片。",
		 "bad header 当前显示：/m/old.png 旧图仅保留在本次运行中，请更换为有效文件后保存。"},
		{"idle with a picture", 0, "", "/m/old.png", true, false, "", ""},
		{"idle, hidden", 0, "", "", false, true, "图片已隐藏，显示时重新加载。", ""},
		{"idle, visible", 0, "", "", true, true, "尚未加载图片。", ""},
		{"unknown state, visible", 7, file, "", true, true, "尚未加载图片。", ""},
	};
	for (const Case &c : cases) {
		scene_bg08_background_entry entry;
		entry.kind = SCENE_BG08_KIND_IMAGE;
		entry.path = file;
		entry.visible = c.visible;
		entry.image_load_state.supported = true;
		entry.image_load_state.state = c.state;
		entry.image_load_state.requested_file = c.requested;
		entry.image_load_state.committed_file = c.committed;
		// Set for all rows, so the empty tooltips prove that the error is shown for a failure of
		// the current request and not otherwise.
		entry.image_load_state.error = "bad header";
		const effectbg::ImageLoadText out = effectbg::imageLoadText(entry);
		EXPECT_EQ(out.replaces, c.replaces) << c.name;
		EXPECT_EQ(out.text.toStdString(), c.text) << c.name;
		EXPECT_EQ(out.toolTip.toStdString(), c.toolTip) << c.name;
	}
}

TEST(EffectBackgroundTexts, SeekSliderAndSeekTime)
{
	struct Case {
		int64_t time, duration;
		int value;
	};
	// The slider runs from 0 to 1000 and drops fractions: 30250 / 90500 gives 334.25, so 334.
	// Times outside the clip stop at the ends (120 of 100 gives 1000), and a duration of 0 or -1
	// gives 0 instead of a division.
	const Case positions[] = {{30250, 90500, 334}, {0, 0, 0},     {5, -1, 0},
				  {120, 100, 1000},    {-20, 100, 0}, {1, 3, 333}};
	for (const Case &c : positions)
		EXPECT_EQ(effectbg::seekSliderValue(c.time, c.duration), c.value) << c.time << " of " << c.duration;
	// 500 / 1000 of 7 ms is 3.5, cut to 3.
	EXPECT_EQ(effectbg::seekTimeMs(500, 7), 3);
	EXPECT_EQ(effectbg::seekTimeMs(1000, 90500), 90500);
	EXPECT_EQ(effectbg::seekTimeMs(0, 90500), 0);
}

TEST(EffectBackgroundTexts, ColourWordsHoldRedLowAndAlphaHigh)
{
	// Red 255 fills the lowest byte (FF), green 128 the next (80), blue 0 the third and alpha 255
	// the top.
	EXPECT_EQ(effectbg::packColour(QColor(255, 128, 0, 255)), 0xFF0080FFu);
	EXPECT_EQ(effectbg::packColour(QColor(1, 2, 3, 4)), 0x04030201u);
	const QColor back = effectbg::unpackColour(0xFF303030u);
	EXPECT_EQ(back, QColor(48, 48, 48, 255));
	// The grey above would survive a swap of red and blue; here the four bytes differ, so a
	// swapped channel fails.
	EXPECT_EQ(effectbg::unpackColour(0x80102030u), QColor(0x30, 0x20, 0x10, 0x80));
}

TEST(EffectBackgroundTexts, RowsNameTheKind)
{
	scene_bg08_background_entry entry;
	entry.name = "Orvane · 背景";
	// The name has a separator of its own and must come through whole behind the kind. The other
	// kind shares the label of the plain colour.
	const std::pair<int, const char *> kinds[] = {{SCENE_BG08_KIND_VIDEO, "视频 · Orvane · 背景"},
						      {SCENE_BG08_KIND_IMAGE, "图片 · Orvane · 背景"},
						      {SCENE_BG08_KIND_COLOR, "纯色 · Orvane · 背景"},
						      {SCENE_BG08_KIND_OTHER, "纯色 · Orvane · 背景"}};
	for (const auto &[kind, text] : kinds) {
		entry.kind = kind;
		EXPECT_EQ(effectbg::rowText(entry).toStdString(), text);
	}
}
