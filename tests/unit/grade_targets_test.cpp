// Grade target snapshots (the normalised form every comparison uses) and the
// bounded undo history of snapshots.
#include "core/host/obs_holders.h"
#include "grade/grade_targets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using r417::DataRef;

namespace {

QJsonObject parse(const QByteArray &json)
{
	return QJsonDocument::fromJson(json).object();
}

// obs_data_create_from_json hands back a new reference, which goes straight into the holder, so no
// test keeps a raw pointer that it would have to release by hand.
DataRef fromJson(const char *json)
{
	return DataRef(obs_data_create_from_json(json));
}

} // namespace

TEST(GradeTargetSnapshot, MissingSubObjectGivesReaderDefaultsAndTheEmptyMask)
{
	DataRef settings(fromJson(R"({"grade08_exposure": 1.5})"));
	const QJsonObject background = parse(targetSnapshotJson(settings.get(), kGradeBackground));
	DataRef empty(obs_data_create());
	// Two different targets are compared here, background and overall, both without a sub-object:
	// equal bytes also show that a snapshot does not record which target it came from.
	EXPECT_EQ(targetSnapshotJson(settings.get(), kGradeBackground), targetSnapshotJson(empty.get(), kGradeOverall))
		<< "the root's foreground values do not leak into a missing target";
	EXPECT_EQ(background.value("grade08_exposure").toDouble(), 0.0);
	EXPECT_EQ(QJsonDocument(background.value("grade08_mask").toObject()).toJson(QJsonDocument::Compact),
		  QByteArray(R"({"enabled":false,"invert":false,"shapes":[]})"));
	// The background snapshot leaves gain out altogether, while the foreground below reports 1.0
	// for a gain that was not set.
	EXPECT_FALSE(background.contains("gain"));
	EXPECT_TRUE(background.contains("grade08_curves_enabled")) << "every grading key is present";

	const QJsonObject foreground = parse(targetSnapshotJson(settings.get(), kGradeForeground));
	EXPECT_DOUBLE_EQ(foreground.value("grade08_exposure").toDouble(), 1.5);
	EXPECT_EQ(foreground.value("gain").toDouble(), 1.0);
	EXPECT_EQ(foreground.value("saturation").toDouble(), 1.0);
}

TEST(GradeTargetSnapshot, GainAndSaturationAreClampedAndNonFiniteFallsBack)
{
	struct Case {
		// Gain is held at 0.25 or more and saturation within 0..2: 0.1 becomes 0.25, 3.5 becomes 2
		// and -1 becomes 0. A gain that is NaN or infinite is not moved to a bound; it takes the
		// fallback 1.0.
		double gain, saturation, wantGain, wantSaturation;
	} cases[] = {
		{std::numeric_limits<double>::quiet_NaN(), 3.5, 1.0, 2.0},
		{std::numeric_limits<double>::infinity(), -1.0, 1.0, 0.0},
		{0.1, 0.5, 0.25, 0.5},
		{1.75, 1.25, 1.75, 1.25},
	};
	for (const Case &c : cases) {
		DataRef settings(obs_data_create());
		obs_data_set_double(settings.get(), "gain", c.gain);
		obs_data_set_double(settings.get(), "saturation", c.saturation);
		DataRef snapshot(targetSnapshot(settings.get(), kGradeForeground));
		EXPECT_EQ(obs_data_get_double(snapshot.get(), "gain"), c.wantGain) << c.gain;
		EXPECT_EQ(obs_data_get_double(snapshot.get(), "saturation"), c.wantSaturation) << c.saturation;
	}
	EXPECT_EQ(readClampedDouble(nullptr, "gain", 0.7, 0.0, 1.0), 0.7);
	DataRef defaults(obs_data_create());
	obs_data_set_default_double(defaults.get(), "gain", 1.9);
	EXPECT_EQ(readClampedDouble(defaults.get(), "gain", 1.0, 0.25, 2.0), 1.9) << "a default value counts";
}

TEST(GradeTargetSnapshot, EqualStatesGiveEqualBytesWhateverTheKeyOrder)
{
	// The root member "other" in b lies outside the target's sub-object, so it has to leave the
	// snapshot unchanged, as does the shuffled order inside the mask.
	DataRef a(fromJson(R"({"overall_grade08": {"grade08_contrast": 12, "grade08_mask": {"invert": false,
		"enabled": true, "shapes": []}, "grade08_tint": -3}})"));
	DataRef b(fromJson(R"({"overall_grade08": {"grade08_tint": -3, "grade08_mask": {"shapes": [],
		"enabled": true, "invert": false}, "grade08_contrast": 12}, "other": 1})"));
	EXPECT_EQ(targetSnapshotJson(a.get(), kGradeOverall), targetSnapshotJson(b.get(), kGradeOverall));
	DataRef c(fromJson(R"({"overall_grade08": {"grade08_contrast": 13}})"));
	EXPECT_NE(targetSnapshotJson(a.get(), kGradeOverall), targetSnapshotJson(c.get(), kGradeOverall));
	EXPECT_EQ(settingsJson(nullptr), QByteArray("{}"));
	EXPECT_EQ(QByteArray(settingsJson(b.get())).count(' '), 0) << "compact";
}

TEST(GradeTargetSnapshot, OutOfRangeValuesAreNormalisedSoReadBackCompares)
{
	// Both snapshots must carry the same numbers: 40 counts as 5 and -1000 as -100. Otherwise raw
	// settings compared with values read back after clamping would show a change that nobody made.
	DataRef wild(fromJson(R"({"grade08_exposure": 40, "grade08_contrast": -1000})"));
	DataRef tame(fromJson(R"({"grade08_exposure": 5, "grade08_contrast": -100})"));
	EXPECT_EQ(targetSnapshotJson(wild.get(), kGradeForeground), targetSnapshotJson(tame.get(), kGradeForeground));
}

TEST(GradeHistory, PushDropsRedoStatesSkipsRepeatsAndKeepsTheNewest64)
{
	TargetHistory h;
	h.reset("s0");
	pushHistory(h, "s0");
	EXPECT_EQ(h.entries.size(), 1) << "the applied state again adds nothing";
	pushHistory(h, "s1");
	pushHistory(h, "s2");
	// The list holds s0, s1, s2 with index 2. Moving to 0 makes s1 and s2 redo states, and the
	// next push must cut them before it appends, leaving s0 and s3.
	h.index = 0; // two undos
	pushHistory(h, "s3");
	EXPECT_EQ(h.entries, (QList<QByteArray>{"s0", "s3"}));
	EXPECT_EQ(h.index, 1);

	h.reset("e0");
	// With e0 this makes 70 states against a limit of 64, so the six oldest, e0 to e5, fall off
	// the front. The index has to move down with them, or it would point past the end of the list.
	for (int i = 1; i < 70; ++i)
		pushHistory(h, "e" + QByteArray::number(i));
	ASSERT_EQ(h.entries.size(), kGradeHistoryLimit);
	EXPECT_EQ(h.entries.front(), QByteArray("e6"));
	EXPECT_EQ(h.entries.back(), QByteArray("e69"));
	EXPECT_EQ(h.index, kGradeHistoryLimit - 1);
}
