/*
 * Turns background state into the texts the page shows and converts seek positions and colours
 * between widget and stored form. The functions keep no state, so a result depends on the
 * arguments alone. The page shows statusText first and lets imageLoadText override it for a
 * selected image. The seek and colour functions come in opposite pairs, so a change to one must be
 * matched in the other.
 */
#include "editors/effect_background_texts.h"

#include <algorithm>

namespace effectbg {

// The first match wins: tool preview, model message, then the texts of the current mode.
QString statusText(const StatusInput &in)
{
	if (in.groupMode && in.toolPreviewKind >= 0)
		return QStringLiteral("纯色与棋盘格仅用于工具预览；OBS 输出仍按来源列表显示。");
	if (!in.modelMessage.isEmpty())
		return in.modelMessage;
	if (!in.groupMode) {
		if (!in.mediaText.isEmpty())
			return in.mediaText;
		if (in.compositionEnabled)
			return QStringLiteral("已应用到当前 Orvane来源输出");
		return QStringLiteral("仅工具预览；不改变 OBS 输出");
	}
	// The host reports a time or duration it does not know as negative.
	if (in.transport && in.mediaFound)
		return QStringLiteral("%1 / %2 秒 · 静音 · 显隐与 OBS 来源同步")
			.arg(qlonglong(std::max<int64_t>(in.timeMs, 0) / 1000))
			.arg(qlonglong(std::max<int64_t>(in.durationMs, 0) / 1000));
	return QStringLiteral("勾选切换显隐；选中素材后调色，仅作用于该素材。");
}

// A result with replaces false leaves the text of statusText in place.
ImageLoadText imageLoadText(const scene_bg08_background_entry &entry)
{
	const struct scene_bg08_image_load_state &load = entry.image_load_state;
	const bool shown = !load.committed_file.empty();
	const QString error = QString::fromStdString(load.error);
	// A state about another file than the entry's path is out of date, so its outcome is not
	// reported.
	if (load.state != 0 && load.requested_file != entry.path)
		return {true, QStringLiteral("图片请求已更新，正在等待加载状态。"), QString()};
	switch (load.state) {
	case 1:
		return {true,
			shown ? QStringLiteral("正在加载新图片，完成前继续显示旧图。")
			      : QStringLiteral("正在加载图片…"),
			QString()};
	case 2:
		return {true, QStringLiteral("图片已加载；显隐与 OBS 来源同步，调色仅作用于选中素材。"), QString()};
	case 3:
		if (!shown)
			return {true, QStringLiteral("图片加载失败，尚未显示图片；请重新选择。"), error};
		return {true, QStringLiteral("图片加载失败，仍显示旧图；请重新选择有效图片。"),
			error + QStringLiteral(" 当前显示：") + QString::fromStdString(load.committed_file) +
				QStringLiteral(" 旧图仅保留在本次运行中，请更换为有效文件后保存。")};
	default:
		break;
	}
	// No load is reported and a picture is already shown, so there is nothing to add.
	if (shown)
		return {false, QString(), QString()};
	if (!entry.visible)
		return {true, QStringLiteral("图片已隐藏，显示时重新加载。"), QString()};
	return {true, QStringLiteral("尚未加载图片。"), QString()};
}

QString rowText(const scene_bg08_background_entry &entry)
{
	const QString kind = entry.kind == SCENE_BG08_KIND_VIDEO   ? QStringLiteral("视频")
			     : entry.kind == SCENE_BG08_KIND_IMAGE ? QStringLiteral("图片")
								   : QStringLiteral("纯色");
	return kind + QStringLiteral(" · ") + QString::fromStdString(entry.name);
}

int seekSliderValue(int64_t timeMs, int64_t durationMs)
{
	if (durationMs <= 0)
		return 0;
	// 30000 of 120000 ms gives 250. The clamp covers a negative time or one past the end.
	return int(std::clamp<int64_t>(timeMs * 1000 / durationMs, 0, 1000));
}

int64_t seekTimeMs(int sliderValue, int64_t durationMs)
{
	return int64_t(sliderValue) * durationMs / 1000;
}

// Alpha is the top byte and red the lowest: opaque pure red packs to 0xff0000ff.
uint32_t packColour(const QColor &colour)
{
	return uint32_t(colour.alpha()) << 24 | uint32_t(colour.blue()) << 16 | uint32_t(colour.green()) << 8 |
	       uint32_t(colour.red());
}

QColor unpackColour(uint32_t packed)
{
	return QColor(int(packed & 0xff), int((packed >> 8) & 0xff), int((packed >> 16) & 0xff), int(packed >> 24));
}

// All three fields count, because OBS item ids are unique only within their scene.
bool sameItem(const scene_bg08_item_ref &a, const scene_bg08_item_ref &b)
{
	return a.item_id == b.item_id && a.scene_uuid == b.scene_uuid && a.source_uuid == b.source_uuid;
}

} // namespace effectbg
