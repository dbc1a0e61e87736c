/*
 * Exercises the functions that keep safety regions in the filter's flat settings, where eight
 * numbered slots each have their own keys. The tests start from snapshotSettings(), change slots
 * through the model or by writing raw keys, and read the result back through regionShapes(),
 * regionAt() or the text functions. A purpose ("type") of 0 marks a slot as free, while its other
 * keys may remain. Raw writes serve to store values the model would not write itself: reversed
 * corners, fractions in whole-number fields, numbers far out of range.
 */
#include "editors/safety_region_model.h"

#include "core/host/obs_holders.h"
#include "core/regions/safety_region_settings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using r417::DataRef;

namespace {

// The filter's defaults with every value copied in as a user value, as the
// editor's snapshots hold them.
DataRef snapshotSettings()
{
	// obs_data keeps defaults apart from user values. Copying each one by its type gives a data
	// object in which the values read as set by the user, which matters to code that asks whether
	// a value was set, such as effectiveScope().
	DataRef defaults(obs_data_create());
	r417::safety_region_defaults(defaults.get());
	DataRef s(obs_data_create());
	// obs_data_first() returns a counted reference, and obs_data_item_next() releases it while
	// stepping on. Running to the end therefore leaves nothing to release; leaving the loop early
	// would leak an item.
	for (obs_data_item_t *item = obs_data_first(defaults.get()); item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		switch (obs_data_item_gettype(item)) {
		case OBS_DATA_BOOLEAN:
			obs_data_set_bool(s.get(), name, obs_data_item_get_default_bool(item));
			break;
		case OBS_DATA_STRING:
			obs_data_set_string(s.get(), name, obs_data_item_get_default_string(item));
			break;
		case OBS_DATA_NUMBER:
			// Integers and doubles are copied with their own setters, so the stored number type
			// stays that of the default.
			if (obs_data_item_numtype(item) == OBS_DATA_NUM_INT)
				obs_data_set_int(s.get(), name, obs_data_item_get_default_int(item));
			else
				obs_data_set_double(s.get(), name, obs_data_item_get_default_double(item));
			break;
		default:
			break;
		}
	}
	return s;
}

double get(obs_data_t *s, int slot, const char *field)
{
	return region08_get(s, kRegionMask, unsigned(slot), field);
}

std::string str(obs_data_t *s, int slot, const char *field)
{
	// The text belongs to the settings object and may go away with the next change, so it is
	// copied into a std::string before returning.
	return obs_data_get_string(s, region08_key(kRegionMask, unsigned(slot), field).constData());
}

bool flag(obs_data_t *s, int slot, const char *field)
{
	return obs_data_get_bool(s, region08_key(kRegionMask, unsigned(slot), field).constData());
}

// QRectF takes position and size, whereas the settings store corners. Kinds are 0 for a rectangle,
// 1 for an ellipse and 2 for a pen path.
Shape13 box(int slot, QRectF rect, int kind = 0)
{
	Shape13 s;
	s.id = slot;
	s.shape = kind;
	s.rect = rect;
	return s;
}

// The nodes span 0.2..0.8 both ways, which matches the QRectF(0.2, 0.2, 0.6, 0.6) that the tests
// pair with them.
QJsonArray triangle()
{
	return QJsonArray{makePathNode({0.2, 0.2}), makePathNode({0.8, 0.2}), makePathNode({0.5, 0.8})};
}

// A region of purpose 4 in the slot, drawn on 1920 x 1080.
void addRegion(obs_data_t *s, int slot, QRectF rect = QRectF(0.1, 0.1, 0.3, 0.3))
{
	// Besides the region this stamps 1920 x 1080 as the drawn size, which later aspect checks
	// compare with. The default rect is stored as the corners 0.1 and 0.4.
	writeNewRegion(s, box(slot, rect), 0.025, 1920, 1080);
}

} // namespace

TEST(SafetyRegionModel, KeysAreBuiltFromPrefixIndexAndField)
{
	EXPECT_EQ(region08_key(kRegionMask, 3, "feather"), QByteArray("region08_mask3_feather"));
	EXPECT_EQ(region08_key(kRegionPick, 0, "on"), QByteArray("region08_key0_on"));
	DataRef s(obs_data_create());
	region08_set(s.get(), kRegionMask, 7, "type", 2.0);
	// The lookup returns a counted reference, hence the release below.
	obs_data_item_t *item = obs_data_item_byname(s.get(), "region08_mask7_type");
	EXPECT_EQ(obs_data_item_numtype(item), OBS_DATA_NUM_DOUBLE) << "whole-number fields are stored as doubles";
	obs_data_item_release(&item);
	EXPECT_EQ(region08_get(s.get(), kRegionMask, 7, "type"), 2.0);

	struct Row {
		double stored;
		// Truncation is toward zero, so -2.7 becomes -2 and not -3. Converting NaN or a number
		// beyond the range of int is undefined in C++, so those must be caught before the cast and
		// read as 0.
		int whole;
	} const rows[] = {{3.9, 3}, {-2.7, -2}, {0.0, 0}, {1e300, 0}, {-1e300, 0}, {std::nan(""), 0}};
	for (const Row &row : rows)
		EXPECT_EQ(regionWhole(row.stored), row.whole) << row.stored;
}

TEST(SafetyRegionModel, SameAspectWithinTwoThousandths)
{
	// The tolerance is relative. 1920/1080 is 1.7778 and 1920/1082 is 1.7745: 0.0033 apart, but
	// only 0.18 percent, so they match. A zero side matches nothing, not even another 0 x 0. The
	// product of two sides of 4294967295 just fits an unsigned 64-bit integer and would overflow a
	// signed one.
	struct Row {
		uint32_t w1, h1, w2, h2;
		bool same;
	} const rows[] = {
		{1920, 1080, 1920, 1080, true},
		{1920, 1080, 1920, 1082, true},  // about 0.0018
		{1920, 1080, 1920, 1083, false}, // about 0.0028
		{1920, 1080, 1280, 720, true},
		{1920, 1080, 1440, 1080, false},
		{0, 1080, 1920, 1080, false},
		{1920, 0, 1920, 1080, false},
		{1920, 1080, 0, 1080, false},
		{1920, 1080, 1920, 0, false},
		{0, 0, 0, 0, false},
		// Products above 32 bits: a 32-bit product would wrap.
		{4000000000u, 2000000000u, 2000000000u, 1000000000u, true},
		{4294967295u, 4294967295u, 4294967295u, 4294967294u, true},
		{4294967295u, 1u, 1u, 4294967295u, false},
	};
	for (const Row &r : rows)
		EXPECT_EQ(sameAspect(r.w1, r.h1, r.w2, r.h2), r.same)
			<< r.w1 << "x" << r.h1 << " vs " << r.w2 << "x" << r.h2;
}

TEST(SafetyRegionModel, EffectiveScopeTakesOnlyUserValuesOneToThree)
{
	// The scope is truncated before its range is checked, so 3.7 counts as 3. Anything outside
	// 1..3, or never set by the user, falls back on the purpose: 3 for purpose 4, otherwise 1.
	struct Row {
		const char *name;
		double type;
		bool setScope;
		double scope;
		int effective;
	} const rows[] = {
		{"stored 2", 1, true, 2, 2},
		{"stored 1 on purpose 4", 4, true, 1, 1},
		{"stored 3.7 truncates", 1, true, 3.7, 3},
		{"default 0, purpose 4", 4, false, 0, 3},
		{"default 0, purpose 1", 1, false, 0, 1},
		{"user 0, purpose 5", 5, true, 0, 1},
		{"user 4, purpose 4", 4, true, 4, 3},
		{"user -1, purpose 2", 2, true, -1, 1},
		{"purpose 4.9 truncates to 4", 4.9, true, 0, 3},
	};
	for (const Row &row : rows) {
		// Unlike snapshotSettings(), this leaves the defaults as defaults, which the two "default
		// 0" rows depend on.
		DataRef defaults(obs_data_create());
		r417::safety_region_defaults(defaults.get());
		region08_set(defaults.get(), kRegionMask, 2, "type", row.type);
		if (row.setScope)
			region08_set(defaults.get(), kRegionMask, 2, "scope", row.scope);
		EXPECT_EQ(effectiveScope(defaults.get(), 2), row.effective) << row.name;
	}
}

// Slots 0, 1 and 3 in use: the next shape goes into slot 2 as 安全区 03, and a
// new region is purpose 4, scope 3, keep-original, enabled, with the feather
// it was given, and stamps the frame.
TEST(SafetyRegionModel, NewRegionTakesTheLowestFreeSlot)
{
	DataRef s = snapshotSettings();
	addRegion(s.get(), 0);
	addRegion(s.get(), 1);
	addRegion(s.get(), 3);
	// Both switches are turned off here, so the checks below prove that writing a new region turns
	// them on.
	obs_data_set_bool(s.get(), "region13_keep_original", false);
	obs_data_set_bool(s.get(), "region08_enabled", false);

	// Choosing and writing are separate steps: the chosen slot reaches writeNewRegion() as the id
	// of the shape.
	const RegionSlotChoice choice = chooseNewRegionSlot(s.get(), 1920, 1080);
	ASSERT_EQ(choice.slot, 2);
	EXPECT_TRUE(choice.message.isEmpty());
	// The frame differs from the 1920 x 1080 of the other regions, to show that the stamp follows
	// the latest write. The corners become 0.4 + 0.2 and 0.5 + 0.1, both 0.6.
	writeNewRegion(s.get(), box(2, QRectF(0.4, 0.5, 0.2, 0.1), 1), 0.123, 1280, 720);
	EXPECT_EQ(get(s.get(), 2, "type"), 4.0);
	EXPECT_EQ(get(s.get(), 2, "scope"), 3.0);
	EXPECT_EQ(get(s.get(), 2, "shape"), 1.0);
	EXPECT_EQ(get(s.get(), 2, "feather"), 0.123);
	EXPECT_EQ(get(s.get(), 2, "strength"), 1.0);
	EXPECT_DOUBLE_EQ(get(s.get(), 2, "x1"), 0.6);
	EXPECT_DOUBLE_EQ(get(s.get(), 2, "y1"), 0.6);
	// The default name counts from 1, so slot 2 is shown as 03.
	EXPECT_EQ(str(s.get(), 2, "name"), "安全区 03");
	EXPECT_EQ(str(s.get(), 2, "path"), "[]");
	EXPECT_TRUE(flag(s.get(), 2, "enabled"));
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region13_keep_original"));
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region08_enabled"));
	EXPECT_EQ(obs_data_get_int(s.get(), "region08_width"), 1280);
	EXPECT_EQ(obs_data_get_int(s.get(), "region08_height"), 720);

	const std::vector<Shape13> shapes = regionShapes(s.get());
	ASSERT_EQ(shapes.size(), 4u);
	EXPECT_EQ(shapes[2].id, 2);
	EXPECT_EQ(regionRowText(shapes[2]).toStdString(), "安全区 03 · 圆形");
	// The gap is filled, so the next free slot lies after the used ones.
	EXPECT_EQ(chooseNewRegionSlot(s.get(), 1920, 1080).slot, 4);
}

TEST(SafetyRegionModel, NewRegionRefusedForAnotherAspectBeforeAFullSet)
{
	DataRef s = snapshotSettings();
	// Without regions there is nothing that a different aspect could distort.
	EXPECT_EQ(chooseNewRegionSlot(s.get(), 1440, 1080).slot, 0) << "no region in use: any frame is accepted";
	addRegion(s.get(), 0); // stamps 1920 x 1080
	EXPECT_EQ(chooseNewRegionSlot(s.get(), 1280, 720).slot, 1) << "same aspect";
	const RegionSlotChoice wrong = chooseNewRegionSlot(s.get(), 1440, 1080);
	EXPECT_EQ(wrong.slot, -1);
	EXPECT_EQ(wrong.message.toStdString(), "源画面比例已变化，请删除旧区域后重新绘制。");

	// Slot 0 is already in use; this fills the rest.
	for (int i = 1; i < kRegionSlots; ++i)
		addRegion(s.get(), i);
	const RegionSlotChoice full = chooseNewRegionSlot(s.get(), 1920, 1080);
	EXPECT_EQ(full.slot, -1);
	EXPECT_EQ(full.message.toStdString(), "最多 8 个安全区域，请先删除不需要的区域。");
	EXPECT_EQ(chooseNewRegionSlot(s.get(), 1440, 1080).message.toStdString(),
		  "源画面比例已变化，请删除旧区域后重新绘制。")
		<< "the aspect message wins over the full one";

	DataRef unstamped = snapshotSettings();
	// Writing the purpose directly puts the slot in use without stamping a frame size.
	region08_set(unstamped.get(), kRegionMask, 5, "type", 1.0);
	EXPECT_EQ(chooseNewRegionSlot(unstamped.get(), 1920, 1080).message.toStdString(),
		  "源画面比例已变化，请删除旧区域后重新绘制。")
		<< "regions without a stored size match no frame";
	// This lookup does not consider the aspect, so it still finds a slot where
	// chooseNewRegionSlot() refuses.
	EXPECT_EQ(firstFreeRegionSlot(unstamped.get()), 0);
}

// A rectangle committed into a slot that held a pen path is stored as a
// rectangle; a freed slot comes back enabled under its default name.
TEST(SafetyRegionModel, CommittedRectReplacesShapePathAndStaleIdentity)
{
	DataRef s = snapshotSettings();
	Shape13 pen = box(3, QRectF(0.2, 0.2, 0.6, 0.6), 2);
	pen.path = triangle();
	writeNewRegion(s.get(), pen, 0.025, 1920, 1080);
	// Name, switch and pen path stay behind when slot 3 is freed below, so the rectangle written
	// later has to replace them.
	obs_data_set_string(s.get(), "region08_mask3_name", "旧的钢笔");
	obs_data_set_bool(s.get(), "region08_mask3_enabled", false);
	addRegion(s.get(), 5);
	Shape13 pen5 = pen;
	pen5.id = 5;
	// Slot 5 gets the same pen geometry but stays in use. The two slots differ in that one
	// respect, which decides whether name and switch are kept.
	writeRegionGeometry(s.get(), pen5);
	obs_data_set_string(s.get(), "region08_mask5_name", "门框");
	obs_data_set_bool(s.get(), "region08_mask5_enabled", false);
	deleteRegions(s.get(), {3});

	// After the rect come the feather, the purpose, the scope and the frame size. The type was 0
	// at this point, so the slot counts as new.
	writeCommittedRect(s.get(), 3, QRectF(0.1, 0.2, 0.3, 0.4), 0.05, 1, 2, 1280, 720);
	EXPECT_EQ(get(s.get(), 3, "shape"), 0.0);
	EXPECT_EQ(str(s.get(), 3, "path"), "[]");
	EXPECT_TRUE(flag(s.get(), 3, "enabled")) << "a freed slot's stale switch does not come back";
	EXPECT_EQ(str(s.get(), 3, "name"), "安全区 04");
	EXPECT_EQ(get(s.get(), 3, "type"), 1.0);
	EXPECT_EQ(get(s.get(), 3, "scope"), 2.0);
	EXPECT_EQ(get(s.get(), 3, "feather"), 0.05);
	EXPECT_DOUBLE_EQ(get(s.get(), 3, "x1"), 0.4);
	EXPECT_DOUBLE_EQ(get(s.get(), 3, "y1"), 0.6);
	EXPECT_EQ(obs_data_get_int(s.get(), "region08_width"), 1280);

	// The purpose is not 0 here, so only the shape and path must give way, while what the user
	// named and switched off is respected.
	writeCommittedRect(s.get(), 5, QRectF(0.5, 0.5, 0.2, 0.2), 0.01, 4, 3, 1280, 720);
	EXPECT_EQ(get(s.get(), 5, "shape"), 0.0);
	EXPECT_EQ(str(s.get(), 5, "path"), "[]");
	EXPECT_EQ(str(s.get(), 5, "name"), "门框") << "a slot in use keeps its name";
	EXPECT_FALSE(flag(s.get(), 5, "enabled")) << "and its switch";

	const std::vector<Shape13> shapes = regionShapes(s.get());
	ASSERT_EQ(shapes.size(), 2u);
	for (const Shape13 &shape : shapes) {
		EXPECT_EQ(shape.shape, 0) << shape.id;
		EXPECT_TRUE(shape.path.isEmpty()) << shape.id;
	}
}

// Stored numbers far outside the picture (a remote tool, a hand-edited
// collection) reach the canvas as the filter applies them: corners and path
// nodes within 0..1. Drawn as they were, a disabled region's dashed outline
// kept the UI thread stroking for good.
TEST(SafetyRegionModel, ShapesReadStoredGeometryAsTheFilterDoes)
{
	DataRef s = snapshotSettings();
	addRegion(s.get(), 0);
	// Each corner is clamped to 0..1 and the pair is then put in order: x goes from 1e308 and 0.25
	// to 1 and 0.25, giving left 0.25 and right 1, while y goes from -1e308 and 7 to 0 and 1.
	region08_set(s.get(), kRegionMask, 0, "x0", 1e308);
	region08_set(s.get(), kRegionMask, 0, "y0", -1e308);
	region08_set(s.get(), kRegionMask, 0, "x1", 0.25);
	region08_set(s.get(), kRegionMask, 0, "y1", 7.0);
	addRegion(s.get(), 1);
	region08_set(s.get(), kRegionMask, 1, "shape", 2.0);
	// The first node has x too high, y too low and in_y too high, so both ends of the clamp are
	// covered for points and handles. The second and third nodes are in range and must come
	// through unchanged.
	obs_data_set_string(s.get(), "region08_mask1_path",
			    "[{\"x\":1e300,\"y\":-5,\"in_x\":0.5,\"in_y\":2,\"out_x\":0.5,\"out_y\":0.5,\"tag\":9},"
			    "{\"x\":0.8,\"y\":0.2,\"in_x\":0.8,\"in_y\":0.2,\"out_x\":0.8,\"out_y\":0.2},"
			    "{\"x\":0.5,\"y\":0.8,\"in_x\":0.5,\"in_y\":0.8,\"out_x\":0.5,\"out_y\":0.8}]");

	RegionPathCache cache;
	// A cached path has to be as clamped as a freshly parsed one; caching the raw nodes and
	// returning them on the second pass would fail here.
	for (int pass = 0; pass < 2; ++pass) { // the second from the cache
		const std::vector<Shape13> shapes = regionShapes(s.get(), &cache);
		ASSERT_EQ(shapes.size(), 2u);
		EXPECT_EQ(shapes[0].rect, QRectF(QPointF(0.25, 0.0), QPointF(1.0, 1.0))) << pass;
		const QJsonObject node = shapes[1].path.at(0).toObject();
		EXPECT_EQ(node.value("x").toDouble(), 1.0) << pass;
		EXPECT_EQ(node.value("y").toDouble(), 0.0) << pass;
		EXPECT_EQ(node.value("in_y").toDouble(), 1.0) << pass;
		EXPECT_EQ(node.value("in_x").toDouble(), 0.5) << pass;
		EXPECT_EQ(node.value("tag").toDouble(), 9.0) << "other members are kept";
		EXPECT_EQ(shapes[1].path.at(1).toObject().value("x").toDouble(), 0.8) << pass;
		EXPECT_LE(shapeBounds(shapes[1]).right(), 1.0) << pass;
	}
}

TEST(SafetyRegionModel, DeleteFreesSlotsAndSwitchesOffWithTheLast)
{
	DataRef s = snapshotSettings();
	addRegion(s.get(), 1);
	addRegion(s.get(), 4);
	obs_data_set_bool(s.get(), "region08_invert", true);
	obs_data_set_string(s.get(), "region08_mask1_name", "窗");

	deleteRegions(s.get(), {1});
	// Freeing a slot means zeroing its purpose and scope. Leftover geometry and names are harmless
	// because readers check the purpose first, but code that reuses a slot must overwrite them.
	EXPECT_EQ(get(s.get(), 1, "type"), 0.0);
	EXPECT_EQ(get(s.get(), 1, "scope"), 0.0);
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region08_enabled")) << "one region is left";
	EXPECT_TRUE(obs_data_get_bool(s.get(), "region08_invert"));
	EXPECT_EQ(str(s.get(), 1, "name"), "窗") << "the other keys of a freed slot stay";
	EXPECT_DOUBLE_EQ(get(s.get(), 1, "x1"), 0.4);
	ASSERT_EQ(regionShapes(s.get()).size(), 1u);
	EXPECT_EQ(regionShapes(s.get())[0].id, 4);

	// 4 is the last region in use, so the main switch and the inversion go off with it. The ids 9
	// and -1 name no slot and are ignored.
	deleteRegions(s.get(), {4, 9, -1});
	EXPECT_FALSE(obs_data_get_bool(s.get(), "region08_enabled"));
	EXPECT_FALSE(obs_data_get_bool(s.get(), "region08_invert"));
	EXPECT_TRUE(regionShapes(s.get()).empty());
	// The box is off as well, but having no regions comes first and gives its own text.
	EXPECT_EQ(regionSummaryText(s.get(), false, true, 1920, 1080).toStdString(),
		  "尚未绘制安全区域；开关不会产生空保护。");
}

TEST(SafetyRegionModel, SummaryCountsByScopeBits)
{
	// Bit 1 of the scope stands for matting and bit 2 for foreground colour. Scope 1 sets the
	// first and scope 3 both, so matting counts two regions and colour one.
	const auto two = [] {
		DataRef s = snapshotSettings();
		addRegion(s.get(), 0);
		addRegion(s.get(), 2);
		region08_set(s.get(), kRegionMask, 0, "scope", 1.0);
		region08_set(s.get(), kRegionMask, 2, "scope", 3.0);
		return s;
	};
	const char *const onText = "已启用 2 / 2 个区域：抠像 2，前景调色 1。区域外正常处理。";
	struct Row {
		const char *name;
		std::function<void(obs_data_t *)> change;
		bool box;
		// When this is false the sizes are not compared. The row with 0 x 0 depends on it, as
		// sameAspect() accepts no zero side.
		bool frameKnown;
		uint32_t w, h;
		const char *text;
	} const rows[] = {
		{"two regions on", [](obs_data_t *) {}, true, true, 1920, 1080, onText},
		{"no frame counts as matching", [](obs_data_t *) {}, true, false, 0, 0, onText},
		{"same aspect", [](obs_data_t *) {}, true, true, 1280, 720, onText},
		{"matting off", [](obs_data_t *s) { obs_data_set_bool(s, "matting13_enabled", false); }, true, true,
		 1920, 1080, "已启用 2 / 2 个区域：抠像 0，前景调色 1。区域外正常处理。"},
		{"inverted", [](obs_data_t *s) { obs_data_set_bool(s, "region08_invert", true); }, true, true, 1920,
		 1080, "已启用 2 / 2 个区域：抠像 2，前景调色 1。按各保护通道分别反选。"},
		{"one disabled", [](obs_data_t *s) { obs_data_set_bool(s, "region08_mask2_enabled", false); }, true,
		 true, 1920, 1080, "已启用 1 / 2 个区域：抠像 1，前景调色 0。区域外正常处理。"},
		{"box off", [](obs_data_t *) {}, false, true, 1920, 1080, "已保存 2 个区域，当前未启用。"},
		{"another aspect", [](obs_data_t *) {}, true, true, 1440, 1080,
		 "源画面比例已变化，安全区已停用；请重画或导入匹配预设。"},
		{"a region of no width is not counted",
		 [](obs_data_t *s) { region08_set(s, kRegionMask, 2, "x1", 0.1); }, false, true, 1920, 1080,
		 "已保存 1 个区域，当前未启用。"},
		{"purpose 6 is not counted", [](obs_data_t *s) { region08_set(s, kRegionMask, 0, "type", 6.0); }, false,
		 true, 1920, 1080, "已保存 1 个区域，当前未启用。"},
	};
	for (const Row &row : rows) {
		// Each row gets its own settings, as the changes are not undone.
		DataRef s = two();
		row.change(s.get());
		EXPECT_EQ(regionSummaryText(s.get(), row.box, row.frameKnown, row.w, row.h).toStdString(), row.text)
			<< row.name;
	}
}

TEST(SafetyRegionModel, CanvasRecordsAndRows)
{
	DataRef s = snapshotSettings();
	// A purpose of 2.9 truncates to 2, while kind 7 is clamped to 2 rather than rejected.
	region08_set(s.get(), kRegionMask, 6, "type", 2.9);
	region08_set(s.get(), kRegionMask, 6, "shape", 7.0);
	// Left and right are stored the wrong way round; the shape must still come out as 0.2..0.8.
	region08_set(s.get(), kRegionMask, 6, "x0", 0.8);
	region08_set(s.get(), kRegionMask, 6, "x1", 0.2);
	region08_set(s.get(), kRegionMask, 6, "y0", 0.1);
	region08_set(s.get(), kRegionMask, 6, "y1", 0.5);
	// Well-formed JSON with an object as its root, so parsing succeeds and it is the type check
	// that has to reject it.
	obs_data_set_string(s.get(), "region08_mask6_path", "{\"x\":1}");
	// With neither a value nor a default, obs_data_get_bool() returns false, so the reader has to
	// notice that the key is absent to treat the region as enabled.
	obs_data_erase(s.get(), "region08_mask6_enabled");
	// Any whole purpose other than 0 keeps a slot on the canvas, even -1. The summary is stricter
	// and leaves out purposes such as 6.
	region08_set(s.get(), kRegionMask, 1, "type", -1.0);
	obs_data_set_string(s.get(), "region08_mask1_name", "桌面");
	obs_data_set_bool(s.get(), "region08_mask1_enabled", false);
	Shape13 pen = box(1, QRectF(0.2, 0.2, 0.6, 0.6), 2);
	pen.path = triangle();
	// Writes shape, corners and path and leaves purpose, name and switch alone, which the checks
	// on slot 1 rely on.
	writeRegionGeometry(s.get(), pen);

	const std::vector<Shape13> shapes = regionShapes(s.get());
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_EQ(shapes[0].id, 1);
	EXPECT_EQ(shapes[0].purpose, -1);
	EXPECT_EQ(shapes[0].path.size(), 3);
	EXPECT_FALSE(shapes[0].enabled);
	EXPECT_EQ(regionRowText(shapes[0]).toStdString(), "桌面 · 钢笔");
	EXPECT_EQ(shapes[1].id, 6);
	EXPECT_EQ(shapes[1].shape, 2) << "kinds clamp to 0..2";
	EXPECT_EQ(shapes[1].purpose, 2);
	EXPECT_EQ(shapes[1].rect, QRectF(0.2, 0.1, 0.6, 0.4).normalized());
	EXPECT_DOUBLE_EQ(shapes[1].rect.left(), 0.2);
	EXPECT_TRUE(shapes[1].path.isEmpty()) << "a path that is not an array reads empty";
	EXPECT_TRUE(shapes[1].enabled) << "no stored switch: enabled";
	EXPECT_EQ(regionRowText(shapes[1]).toStdString(), "安全区 07 · 钢笔");
	EXPECT_EQ(shapeKindName(0).toStdString(), "矩形");
}

TEST(SafetyRegionModel, PathCacheParsesOnlyChangedPaths)
{
	DataRef s = snapshotSettings();
	Shape13 pen = box(4, QRectF(0.2, 0.2, 0.6, 0.6), 2);
	pen.path = triangle();
	writeNewRegion(s.get(), pen, 0.025, 1920, 1080);
	RegionPathCache cache;
	const std::vector<Shape13> first = regionShapes(s.get(), &cache);
	ASSERT_EQ(first.size(), 1u);
	EXPECT_EQ(first[0].path, triangle());
	// A stand-in in the cache for the same text shows that it is not parsed again.
	cache.nodes[4] = QJsonArray{makePathNode({0.9, 0.9})};
	EXPECT_EQ(regionShapes(s.get(), &cache)[0].path.size(), 1);
	pen.path.append(makePathNode({0.3, 0.7}));
	// The stored text now differs from the remembered one, which is what makes the cache drop its
	// entry; nothing has to invalidate it by hand.
	writeRegionGeometry(s.get(), pen);
	EXPECT_EQ(regionShapes(s.get(), &cache)[0].path.size(), 4) << "a changed text is parsed";
	// Without a cache the path is parsed directly and must give the same nodes.
	EXPECT_EQ(regionShapes(s.get())[0].path.size(), 4);
}

TEST(SafetyRegionModel, PointHitsTheHighestSlotByBoundingRect)
{
	DataRef s = snapshotSettings();
	// Slot 1 covers 0.1..0.6 and slot 5 covers 0.3..0.8, so (0.4, 0.4) lies in both and the higher
	// slot wins.
	addRegion(s.get(), 1, QRectF(0.1, 0.1, 0.5, 0.5));
	addRegion(s.get(), 5, QRectF(0.3, 0.3, 0.5, 0.5));
	addRegion(s.get(), 6, QRectF(0.9, 0.9, 0.0, 0.05)); // no width
	// Covers the whole picture and keeps its corners after being freed. A hit test that did not
	// look at the purpose would return 7 for all the points below.
	addRegion(s.get(), 7, QRectF(0.0, 0.0, 1.0, 1.0));
	deleteRegions(s.get(), {7});
	// Reversed corners must be put in order before testing: the region spans 0.85..0.95 across and
	// 0.05..0.15 down, so (0.9, 0.1) hits it.
	region08_set(s.get(), kRegionMask, 2, "type", 1.0); // reversed corners
	region08_set(s.get(), kRegionMask, 2, "x0", 0.95);
	region08_set(s.get(), kRegionMask, 2, "x1", 0.85);
	region08_set(s.get(), kRegionMask, 2, "y0", 0.15);
	region08_set(s.get(), kRegionMask, 2, "y1", 0.05);
	struct Row {
		// Points on a border count as hits, but a region without area is never hit, even by a
		// point on its line such as (0.9, 0.92).
		QPointF p;
		int slot;
	} const rows[] = {
		{{0.4, 0.4}, 5}, {{0.2, 0.2}, 1}, {{0.1, 0.1}, 1} /* corner */,    {{0.6, 0.2}, 1} /* edge */,
		{{0.8, 0.8}, 5}, {{0.9, 0.1}, 2}, {{0.9, 0.92}, -1} /* no area */, {{0.99, 0.99}, -1} /* freed */,
	};
	for (const Row &row : rows)
		EXPECT_EQ(regionAt(s.get(), row.p), row.slot) << row.p.x() << "," << row.p.y();
}

TEST(SafetyRegionModel, PurposeHints)
{
	EXPECT_EQ(purposeHintText(2, QStringLiteral("仅抠像")).toStdString(),
		  "与人物／物体保护使用相同算法；保留旧预设用途值，不强制不透明。 当前：仅抠像。");
	EXPECT_EQ(purposeHintText(4, QStringLiteral("抠像 + 前景调色")).toStdString(),
		  "区域内保留原始画面，包括绿色。 当前：抠像 + 前景调色。");
	// An empty scope name drops the whole "current" part, not just the name.
	EXPECT_EQ(purposeHintText(5, QString()).toStdString(), "高级：明确删除此范围。");
	EXPECT_EQ(purposeHintText(0, QString()).toStdString(), "");
	// An unknown purpose has no text of its own, but the scope part is still appended with its
	// leading space.
	EXPECT_EQ(purposeHintText(9, QStringLiteral("仅前景调色")).toStdString(), " 当前：仅前景调色。");
	EXPECT_EQ(kRegionPurposes[0].value, 4) << "the first purpose is the default";
	EXPECT_EQ(kRegionScopes[0].value, 3);
}
