/*
 * Pins down how depth08_lens_validate treats a JSON lens preset: unknown keys are refused first,
 * missing keys are then filled in, and the values are checked last. The validator edits the object
 * it is given, so the tests look at the object's contents as well as the result. Messages are
 * compared word for word, so rewording one in the validator means changing it here too.
 */
#include "depth/depth08_lens.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Text that does not parse to an object yields an empty one, which the validator accepts as all
// defaults, so a malformed case would pass as a valid preset.
QJsonObject parse(const char *json)
{
	return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(DepthLens, EmptyObjectBecomesTheDefaults)
{
	QJsonObject lens;
	QString error = QStringLiteral("untouched");
	EXPECT_TRUE(depth08_lens_validate(lens, &error));
	EXPECT_EQ(lens, depth08_lens_defaults());
	EXPECT_EQ(lens.size(), 15);
	// Success must leave the caller's message alone, which the preset text makes visible.
	EXPECT_EQ(error, QStringLiteral("untouched"));
	QJsonObject defaults = depth08_lens_defaults();
	EXPECT_TRUE(depth08_lens_validate(defaults, nullptr));
}

TEST(DepthLens, UnknownKeyIsRefusedBeforeAnythingIsAdded)
{
	QJsonObject lens = parse(R"({"aperture": 2.8, "vignette": 1})");
	QString error;
	EXPECT_FALSE(depth08_lens_validate(lens, &error));
	EXPECT_EQ(error, QString::fromUtf8("预设包含未知参数"));
	// Still the two keys from the input: the refusal came before any default was added.
	EXPECT_EQ(lens.size(), 2);
}

TEST(DepthLens, MissingKeysStayAddedWhenALaterRuleFails)
{
	QJsonObject lens = parse(R"({"mode": "cinema"})");
	QString error;
	EXPECT_FALSE(depth08_lens_validate(lens, &error));
	EXPECT_EQ(error, QString::fromUtf8("虚化关系无效"));
	// A refused object is not rolled back: the defaults added before the failing check remain, so
	// callers cannot take it as unchanged.
	EXPECT_EQ(lens.value("quality").toString(), QStringLiteral("B"));
	EXPECT_EQ(lens.size(), 15);
}

TEST(DepthLens, RulesAndBounds)
{
	const char *range = "景深参数超出允许范围";
	struct Case {
		const char *lens;
		const char *error; // null: accepted
	};
	// Each case sets only the keys under test and leaves the rest to the defaults. Limits are
	// probed from both sides where it matters: aperture 0.7 passes and 0.69 fails. The manual
	// distance also depends on the focal length: at 300 mm, 0.3 m is refused and 0.31 m passes,
	// while 0.25 m is fine at 50 mm.
	const Case cases[] = {
		{R"({"aperture": 0.7})", nullptr},
		{R"({"aperture": 32})", nullptr},
		{R"({"aperture": 0.69})", range},
		{R"({"aperture": "2.8"})", range},
		{R"({"focal_mm": 301})", range},
		{R"({"sensor_mm": 9.99})", range},
		{R"({"background_m": 50.5})", range},
		{R"({"depth_scale": 0})", range},
		{R"({"focus_seconds": 1.6})", range},
		{R"({"breathing_pct": -0.1})", range},
		{R"({"roundness": 1.01})", range},
		{R"({"manual_m": 31})", range},
		{R"({"manual_m": null})", range},
		{R"({"enabled": 1})", "景深开关参数无效"},
		{R"({"auto_focus": "true"})", "景深开关参数无效"},
		{R"({"quality": "a"})", "景深质量无效"},
		{R"({"quality": "A"})", nullptr},
		{R"({"mode": "presentation"})", nullptr},
		{R"({"breathing_direction": "Far"})", "呼吸方向无效"},
		{R"({"breathing_direction": "far"})", nullptr},
		{R"({"blades": 8})", "散景光圈无效"},
		{R"({"blades": "7"})", "散景光圈无效"},
		{R"({"blades": 7.0})", nullptr},
		{R"({"blades": 11})", nullptr},
		{R"({"focal_mm": 300, "manual_m": 0.3})", "手动对焦距离过近，请增大距离"},
		{R"({"focal_mm": 300, "manual_m": 0.31})", nullptr},
		{R"({"focal_mm": 50, "manual_m": 0.25})", nullptr},
		// The first failing rule decides the message.
		{R"({"aperture": 100, "quality": "C"})", range},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.lens);
		QJsonObject lens = parse(c.lens);
		QString error;
		const bool ok = depth08_lens_validate(lens, &error);
		EXPECT_EQ(ok, c.error == nullptr);
		if (c.error) {
			EXPECT_EQ(error, QString::fromUtf8(c.error));
		}
	}
}

TEST(DepthLens, NonFiniteNumbersAreRefused)
{
	// JSON text cannot spell these values, so they are inserted directly. NaN compares false with
	// everything, so a check written only as "below minimum or above maximum" would let it
	// through.
	for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
		QJsonObject lens;
		lens.insert("aperture", bad);
		EXPECT_FALSE(depth08_lens_validate(lens, nullptr));
	}
}
