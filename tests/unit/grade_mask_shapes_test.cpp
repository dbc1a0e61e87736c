/*
 * Feeds JSON mask settings to grade08_mask_read and checks the arrays that come out: which shapes
 * are taken, how values are clamped, and what remains when the mask is off or absent.
 * settingsWithMask wraps a mask text in a settings object, and points builds the lists whose
 * length decides whether a shape is usable. The second test reads three settings into one struct,
 * so it also checks that a read clears earlier results.
 */
#include "core/regions/grade_mask_shapes.h"
#include "core/host/obs_holders.h"

#include <gtest/gtest.h>

#include <string>

using namespace r417;

namespace {

DataRef settingsWithMask(const std::string &maskJson)
{
	return DataRef(obs_data_create_from_json(("{\"grade08_mask\":" + maskJson + "}").c_str()));
}

std::string points(int n)
{
	std::string s = "[";
	for (int i = 0; i < n; ++i)
		s += (i ? "," : "") + std::string("{\"x\":0.25,\"y\":0.5}");
	return s + "]";
}

} // namespace

TEST(GradeMaskShapes, ShapesTakenAndRefused)
{
	const std::string shapes =
		"[" +
		// taken: rectangle, 2 points, feather 3 clamps to 1
		std::string("{\"type\":0,\"points\":") + points(2) + ",\"feather\":3}," +
		// refused: pen polygon with 2 points
		"{\"type\":2,\"points\":" + points(2) + "}," +
		// refused: 33 points
		"{\"type\":1,\"points\":" + points(33) + "}," +
		// refused: has nodes (drawn by the raster)
		"{\"type\":2,\"points\":" + points(3) + ",\"nodes\":[]}," +
		// refused: disabled; type 2.5
		"{\"type\":1,\"enabled\":false,\"points\":" + points(4) + "}," +
		"{\"type\":2.5,\"points\":" + points(4) + "}," +
		// taken: polygon with 3 points, an out-of-range point clamps
		"{\"type\":2,\"points\":[{\"x\":-1,\"y\":0.5},{\"x\":2,\"y\":0.1},{\"x\":0.3,\"y\":0.7}]}]";
	DataRef s = settingsWithMask("{\"enabled\":true,\"invert\":true,\"shapes\":" + shapes + "}");
	grade08_mask_arrays a;
	grade08_mask_read(s.get(), &a);
	EXPECT_TRUE(a.invert);
	EXPECT_FALSE(a.has_raster);
	// Taken shapes are packed without gaps: the seventh shape of the input lands at index 1. The
	// assert stops here because the checks below read both entries.
	ASSERT_EQ(a.count, 2);
	EXPECT_FLOAT_EQ(a.meta[0][0], 0.0f);
	EXPECT_FLOAT_EQ(a.meta[0][1], 2.0f);
	EXPECT_FLOAT_EQ(a.meta[0][2], 1.0f);
	EXPECT_FLOAT_EQ(a.points[0][1][0], 0.25f);
	EXPECT_FLOAT_EQ(a.points[0][2][0], 0.0f) << "slots beyond the count stay 0";
	EXPECT_FLOAT_EQ(a.meta[1][0], 2.0f);
	EXPECT_FLOAT_EQ(a.meta[1][1], 3.0f);
	// The x values -1 and 2 clamp to 0 and 1.
	EXPECT_FLOAT_EQ(a.points[1][0][0], 0.0f);
	EXPECT_FLOAT_EQ(a.points[1][1][0], 1.0f);
	EXPECT_FLOAT_EQ(a.points[1][2][1], 0.7f);
}

TEST(GradeMaskShapes, NinthUsableShapeIgnoredAndDisabledMaskEmpty)
{
	std::string shapes = "[";
	for (int i = 0; i < 9; ++i)
		shapes += (i ? "," : "") + std::string("{\"type\":1,\"points\":") + points(2) + "}";
	shapes += "]";
	grade08_mask_arrays a;
	DataRef on = settingsWithMask("{\"enabled\":true,\"shapes\":" + shapes + "}");
	grade08_mask_read(on.get(), &a);
	EXPECT_EQ(a.count, 8);
	DataRef off = settingsWithMask("{\"enabled\":false,\"invert\":true,\"shapes\":" + shapes + "}");
	grade08_mask_read(off.get(), &a);
	// The struct still held eight shapes from the read before, and the JSON asks for invert, yet a
	// disabled mask leaves both cleared.
	EXPECT_EQ(a.count, 0);
	EXPECT_FALSE(a.invert);
	EXPECT_FLOAT_EQ(a.meta[0][1], 0.0f);
	DataRef none(obs_data_create());
	grade08_mask_read(none.get(), &a);
	EXPECT_EQ(a.count, 0);
}
