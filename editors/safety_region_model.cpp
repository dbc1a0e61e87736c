/*
 * Turns the filter's flat settings keys into region records, page texts and edits. Reads and
 * writes build their per-slot names through region08_key, and a slot's type decides whether it
 * holds a region: 0 is free, other values are in use. The writers store geometry first, then the
 * slot's other fields, and end with stampRegionFrame, whose size regionFrameMatches later compares
 * with the current frame. No state is kept here between calls; the only memory is the path cache
 * that a caller may pass to regionShapes.
 */
#include "editors/safety_region_model.h"

#include "core/regions/safety_region_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>

// The loops and the cache arrays are sized by kRegionSlots, so a different slot count in the
// filter has to stop the build.
static_assert(kRegionSlots == r417::kSafetyRegionCount, "one slot per safety region of the filter");

// The array order is only the combo order. The first number of a row is what gets stored as the
// slot's type, so rows may move, but changing a number gives saved regions another meaning.
const RegionPurpose kRegionPurposes[5] = {
	{4, "安全保留（不抠像）", "区域内保留原始画面，包括绿色。"},
	{1, "旧预设 · 细节保护", "限制误删，不把半透明物体强制变成实心。"},
	{2, "旧预设 · 发丝保护", "与人物／物体保护使用相同算法；保留旧预设用途值，不强制不透明。"},
	{3, "高级 · 确认背景", "标记确认属于空背景的范围。"},
	{5, "高级 · 强制删除", "高级：明确删除此范围。"},
};
const char *const kKeepOriginalTooltip = "安全保留（区域内不抠像）";
const char *const kPurposeComboTooltip = "安全保留：区域内不抠像，包括绿色；其余用途见下方说明。";
// The values are bits: 1 for keying, 2 for grading, 3 for both. regionSummaryText tests them that
// way.
const RegionScope kRegionScopes[3] = {
	{3, "抠像 + 前景调色"},
	{1, "仅抠像"},
	{2, "仅前景调色"},
};

namespace {

double field(obs_data_t *settings, unsigned slot, const char *name)
{
	return region08_get(settings, kRegionMask, slot, name);
}

void setField(obs_data_t *settings, unsigned slot, const char *name, double value)
{
	region08_set(settings, kRegionMask, slot, name, value);
}

void setBool(obs_data_t *settings, unsigned slot, const char *name, bool value)
{
	obs_data_set_bool(settings, region08_key(kRegionMask, slot, name).constData(), value);
}

void setString(obs_data_t *settings, unsigned slot, const char *name, const QByteArray &value)
{
	obs_data_set_string(settings, region08_key(kRegionMask, slot, name).constData(), value.constData());
}

// The corners as the filter reads them: within 0..1, anything else 0.
double corner(obs_data_t *settings, unsigned slot, const char *name)
{
	return r417::region_clamp_double(field(settings, slot, name), 0.0, 1.0);
}

QRectF storedRect(obs_data_t *settings, unsigned slot)
{
	const QPointF a(corner(settings, slot, "x0"), corner(settings, slot, "y0"));
	const QPointF b(corner(settings, slot, "x1"), corner(settings, slot, "y1"));
	// Corners may be stored in either order: x0 0.8 and x1 0.2 give a left edge of 0.2 and a width
	// of 0.6.
	return QRectF(a, b).normalized();
}

// A stored path's numbers within 0..1, as the filter draws it (a canvas path
// far outside the picture would take a dashed stroke for good).
QJsonArray clampedPath(const QJsonArray &nodes)
{
	QJsonArray out;
	for (const QJsonValue &value : nodes) {
		QJsonObject node = value.toObject();
		for (const char *key : {"x", "y", "in_x", "in_y", "out_x", "out_y"}) {
			const auto it = node.find(QLatin1String(key));
			if (it != node.end() && it.value().isDouble())
				it.value() = r417::region_clamp_double(it.value().toDouble(), 0.0, 1.0);
		}
		// An element that is not an object passes through unchanged, so the node count and the
		// indices stay those of the stored path.
		out.append(value.isObject() ? QJsonValue(node) : value);
	}
	return out;
}

uint32_t storedSize(obs_data_t *settings, const char *key)
{
	const long long v = obs_data_get_int(settings, key);
	// An absent, negative or oversized value becomes 0, which sameAspect refuses, so settings
	// without a usable reference size match no frame.
	return v > 0 && v <= UINT32_MAX ? uint32_t(v) : 0;
}

} // namespace

QByteArray region08_key(const char *prefix, unsigned index, const char *field)
{
	// For example kRegionMask, 2 and "feather" give "region08_mask2_feather".
	return QByteArray("region08_") + prefix + QByteArray::number(index) + '_' + field;
}

double region08_get(obs_data_t *settings, const char *prefix, unsigned index, const char *field)
{
	// The temporary key lives until the end of the full expression, so its constData() stays valid
	// during the call.
	return obs_data_get_double(settings, region08_key(prefix, index, field).constData());
}

void region08_set(obs_data_t *settings, const char *prefix, unsigned index, const char *field, double value)
{
	obs_data_set_double(settings, region08_key(prefix, index, field).constData(), value);
}

int regionWhole(double value)
{
	// Tested before the conversion, because converting a double outside the int range is
	// undefined. The limits lie one beyond that range since the fraction is cut off: 2147483647.9
	// still gives 2147483647, while 2147483648.0 gives 0.
	if (!std::isfinite(value) || value <= double(INT_MIN) - 1.0 || value >= double(INT_MAX) + 1.0)
		return 0;
	return int(std::trunc(value));
}

bool regionSlotInUse(obs_data_t *settings, unsigned slot)
{
	return field(settings, slot, "type") != 0.0;
}

int firstFreeRegionSlot(obs_data_t *settings)
{
	for (int i = 0; i < kRegionSlots; ++i)
		if (!regionSlotInUse(settings, unsigned(i)))
			return i;
	return -1;
}

bool anyRegionAboveZero(obs_data_t *settings)
{
	for (unsigned i = 0; i < kRegionSlots; ++i)
		if (field(settings, i, "type") > 0.0)
			return true;
	return false;
}

bool regionCounted(obs_data_t *settings, unsigned slot)
{
	const double type = field(settings, slot, "type");
	return type >= 1.0 && type <= 5.0 && field(settings, slot, "x1") > field(settings, slot, "x0") &&
	       field(settings, slot, "y1") > field(settings, slot, "y0");
}

bool regionEnabled(obs_data_t *settings, unsigned slot)
{
	const QByteArray key = region08_key(kRegionMask, slot, "enabled");
	// The user value is asked for first because obs_data_get_bool alone reads false for a key that
	// was never set, which would switch such a region off.
	return !obs_data_has_user_value(settings, key.constData()) || obs_data_get_bool(settings, key.constData());
}

int effectiveScope(obs_data_t *settings, unsigned slot)
{
	const QByteArray key = region08_key(kRegionMask, slot, "scope");
	// The number alone cannot tell an absent scope from a stored one, so the presence flag goes
	// along with it.
	return r417::region_scope_default(regionWhole(field(settings, slot, "type")),
					  obs_data_has_user_value(settings, key.constData()),
					  obs_data_get_double(settings, key.constData()));
}

bool sameAspect(uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2)
{
	return r417::region_frame_matches(w1, h1, w2, h2);
}

bool regionFrameMatches(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight)
{
	return sameAspect(storedSize(settings, "region08_width"), storedSize(settings, "region08_height"), frameWidth,
			  frameHeight);
}

QString defaultRegionName(int slot)
{
	return QStringLiteral("安全区 %1").arg(slot + 1, 2, 10, QLatin1Char('0'));
}

QString purposeHintText(int purpose, const QString &scopeText)
{
	QString text;
	for (const RegionPurpose &p : kRegionPurposes)
		if (p.value == purpose)
			text = QString::fromUtf8(p.hint);
	if (!scopeText.isEmpty())
		text += QStringLiteral(" 当前：%1。").arg(scopeText);
	return text;
}

QString regionSummaryText(obs_data_t *settings, bool boxChecked, bool frameKnown, uint32_t frameWidth,
			  uint32_t frameHeight)
{
	// The counts overlap: with three counted regions, two of them enabled with scopes 3 and 1, the
	// text reports 2 / 3, keying 2 and grading 1. The returns below run from the most basic
	// obstacle to the normal case, so the first that applies is the one shown.
	int counted = 0, enabled = 0, keying = 0, grading = 0;
	for (unsigned i = 0; i < kRegionSlots; ++i) {
		if (!regionCounted(settings, i))
			continue;
		++counted;
		if (!regionEnabled(settings, i))
			continue;
		++enabled;
		const int scope = effectiveScope(settings, i);
		keying += (scope & 1) ? 1 : 0;
		grading += (scope & 2) ? 1 : 0;
	}
	if (counted == 0)
		return QStringLiteral("尚未绘制安全区域；开关不会产生空保护。");
	if (!boxChecked)
		return QStringLiteral("已保存 %1 个区域，当前未启用。").arg(counted);
	if (frameKnown && !regionFrameMatches(settings, frameWidth, frameHeight))
		return QStringLiteral("源画面比例已变化，安全区已停用；请重画或导入匹配预设。");
	// An absent matting switch counts as on. With matting off the keying count is shown as 0,
	// whatever the scopes say.
	const bool matting = !obs_data_has_user_value(settings, "matting13_enabled") ||
			     obs_data_get_bool(settings, "matting13_enabled");
	const QString tail = obs_data_get_bool(settings, "region08_invert") ? QStringLiteral("按各保护通道分别反选。")
									    : QStringLiteral("区域外正常处理。");
	return QStringLiteral("已启用 %1 / %2 个区域：抠像 %3，前景调色 %4。%5")
		.arg(enabled)
		.arg(counted)
		.arg(matting ? keying : 0)
		.arg(grading)
		.arg(tail);
}

std::vector<Shape13> regionShapes(obs_data_t *settings, RegionPathCache *cache)
{
	std::vector<Shape13> shapes;
	for (unsigned i = 0; i < kRegionSlots; ++i) {
		if (!regionSlotInUse(settings, i))
			continue;
		Shape13 s;
		// The id is the slot, not the position in the result; free slots leave gaps, so the two
		// can differ.
		s.id = int(i);
		s.shape = std::clamp(regionWhole(field(settings, i, "shape")), 0, 2);
		s.purpose = regionWhole(field(settings, i, "type"));
		s.rect = storedRect(settings, i);
		const QByteArray path = obs_data_get_string(settings, region08_key(kRegionMask, i, "path").constData());
		// Compares the raw stored text, so a hit skips both parsing and clamping.
		if (cache && cache->text[i] == path) {
			s.path = cache->nodes[i];
		} else {
			// Text that is not a JSON array yields an empty path, and that result is cached too.
			s.path = clampedPath(QJsonDocument::fromJson(path).array());
			if (cache) {
				cache->text[i] = path;
				cache->nodes[i] = s.path;
			}
		}
		s.name = QString::fromUtf8(
			obs_data_get_string(settings, region08_key(kRegionMask, i, "name").constData()));
		// The default name goes only into the record; the stored name stays empty.
		if (s.name.isEmpty())
			s.name = defaultRegionName(int(i));
		s.enabled = regionEnabled(settings, i);
		shapes.push_back(std::move(s));
	}
	return shapes;
}

QString regionRowText(const Shape13 &shape)
{
	return shape.name + QStringLiteral(" · ") + shapeKindName(shape.shape);
}

int regionAt(obs_data_t *settings, QPointF point)
{
	// Runs downward so that the higher slot wins where rectangles overlap. Circles and pen paths
	// are hit by their bounding rectangle as well.
	for (int i = kRegionSlots - 1; i >= 0; --i) {
		if (!regionSlotInUse(settings, unsigned(i)))
			continue;
		const QRectF r = storedRect(settings, unsigned(i));
		if (r.width() > 0.0 && r.height() > 0.0 && point.x() >= r.left() && point.x() <= r.right() &&
		    point.y() >= r.top() && point.y() <= r.bottom())
			return i;
	}
	return -1;
}

RegionSlotChoice chooseNewRegionSlot(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight)
{
	RegionSlotChoice choice;
	bool anyInUse = false;
	for (unsigned i = 0; i < kRegionSlots; ++i)
		anyInUse = anyInUse || regionSlotInUse(settings, i);
	const int free = firstFreeRegionSlot(settings);
	// The size matters only while a region exists, so the first one can be drawn on any frame.
	// This test precedes the one for a full set, so its message wins when both apply.
	if (anyInUse && !regionFrameMatches(settings, frameWidth, frameHeight)) {
		choice.message = QStringLiteral("源画面比例已变化，请删除旧区域后重新绘制。");
		return choice;
	}
	if (free < 0) {
		choice.message = QStringLiteral("最多 8 个安全区域，请先删除不需要的区域。");
		return choice;
	}
	choice.slot = free;
	return choice;
}

void stampRegionFrame(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight)
{
	// There is one reference size for all slots, so a stamp applies to the regions already stored
	// too.
	obs_data_set_bool(settings, "region08_enabled", true);
	obs_data_set_int(settings, "region08_width", frameWidth);
	obs_data_set_int(settings, "region08_height", frameHeight);
}

void writeNewRegion(obs_data_t *settings, const Shape13 &shape, double feather, uint32_t frameWidth,
		    uint32_t frameHeight)
{
	if (!settings || shape.id < 0 || shape.id >= kRegionSlots)
		return;
	const unsigned slot = unsigned(shape.id);
	writeRegionGeometry(settings, shape);
	setField(settings, slot, "type", 4.0);
	setField(settings, slot, "scope", 3.0);
	obs_data_set_bool(settings, "region13_keep_original", true);
	setField(settings, slot, "feather", feather);
	setField(settings, slot, "strength", 1.0);
	setBool(settings, slot, "enabled", true);
	setString(settings, slot, "name", defaultRegionName(shape.id).toUtf8());
	stampRegionFrame(settings, frameWidth, frameHeight);
}

void writeCommittedRect(obs_data_t *settings, int slot, const QRectF &rect, double feather, int purpose, int scope,
			uint32_t frameWidth, uint32_t frameHeight)
{
	if (!settings || slot < 0 || slot >= kRegionSlots)
		return;
	const unsigned s = unsigned(slot);
	// Must be read before the type is written below, or a new slot would look used and get neither
	// its switch nor its name.
	const bool wasFree = !regionSlotInUse(settings, s);
	Shape13 box;
	box.id = slot;
	box.shape = 0;
	box.rect = rect;
	writeRegionGeometry(settings, box);
	setField(settings, s, "feather", feather);
	setField(settings, s, "type", double(purpose));
	setField(settings, s, "scope", double(scope));
	// Other purposes leave keep-original as it is; this never clears it.
	if (purpose == 4)
		obs_data_set_bool(settings, "region13_keep_original", true);
	setField(settings, s, "strength", 1.0);
	if (wasFree) {
		setBool(settings, s, "enabled", true);
		setString(settings, s, "name", defaultRegionName(slot).toUtf8());
	}
	stampRegionFrame(settings, frameWidth, frameHeight);
}

void deleteRegions(obs_data_t *settings, const std::vector<int> &slots)
{
	for (int slot : slots) {
		if (slot < 0 || slot >= kRegionSlots)
			continue;
		setField(settings, unsigned(slot), "type", 0.0);
		setField(settings, unsigned(slot), "scope", 0.0);
	}
	// Asked after the loop, when the slots are already free. Inversion is cleared here because
	// stampRegionFrame does not touch it, and it would otherwise carry over to the next region
	// drawn.
	if (!anyRegionAboveZero(settings)) {
		obs_data_set_bool(settings, "region08_enabled", false);
		obs_data_set_bool(settings, "region08_invert", false);
	}
}
