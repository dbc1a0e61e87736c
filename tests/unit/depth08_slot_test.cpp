/*
 * Follows a depth reply from its JSON header and raw float payload into a Slot. A reply whose id
 * or generation does not match is refused, and the status and stored reply stay as they were. One
 * that matches but has unusable sizes, depths or numbers is still stored, marked invalid and
 * without its depth. The fixture fixes the slot at filter-a, generation 7, and the tests vary the
 * reply around it.
 */
#include "depth/depth08_slot.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Copies the floats as raw bytes in host order, 4 per value, so two floats give the 8 bytes that a
// 2 × 1 header asks for.
QByteArray floats(const std::vector<float> &values)
{
	QByteArray out(static_cast<int>(values.size() * 4), '\0');
	std::memcpy(out.data(), values.data(), out.size());
	return out;
}

// Malformed JSON yields an empty object here, so a typo in a literal shows up as missing members
// and not as a parse error.
QJsonObject parse(const char *json)
{
	return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct DepthSlot : ::testing::Test {
	Slot slot;
	void SetUp() override
	{
		slot.id = "filter-a";
		slot.generation = 7;
	}
	// A 2 × 1 reply for generation 7 with extra header members.
	QJsonObject reply(const char *extra = "")
	{
		// extra is spliced in before the closing brace, so it must be empty or begin with a comma.
		QByteArray json =
			QByteArray(R"({"id":"filter-a","generation":7,"valid":true,"w":2,"h":1,"status":"ok")") +
			extra + "}";
		return QJsonDocument::fromJson(json).object();
	}
};

} // namespace

TEST_F(DepthSlot, StoresAUsableReply)
{
	ASSERT_TRUE(depth08_slot_store_reply(slot, 7, reply(R"(,"amount":0.5,"zoom":1.01)"), floats({1.f, 2.f}), 42.0));
	EXPECT_TRUE(slot.result.reply.value("valid").toBool());
	EXPECT_EQ(slot.result.depth.size(), 8);
	EXPECT_EQ(slot.result.generation, 7u);
	EXPECT_EQ(slot.result.stamp, 42.0);
	EXPECT_EQ(slot.status, QStringLiteral("ok"));
}

TEST_F(DepthSlot, DropsRepliesOfAnotherGenerationOrFilter)
{
	// The reply carries status "ok", so a kept "before" proves that a refused reply writes no
	// status.
	slot.status = QStringLiteral("before");
	const QByteArray depth = floats({1.f, 2.f});
	// Here the header still says 7 and the generation argument is behind; further down the
	// argument is right and the header is behind.
	EXPECT_FALSE(depth08_slot_store_reply(slot, 6, reply(), depth, 1.0)) << "the Slot moved on";
	QJsonObject other = reply();
	other.insert("id", "filter-b");
	EXPECT_FALSE(depth08_slot_store_reply(slot, 7, other, depth, 1.0));
	QJsonObject behind = reply();
	behind.insert("generation", 6);
	EXPECT_FALSE(depth08_slot_store_reply(slot, 7, behind, depth, 1.0));
	QJsonObject noGeneration = reply();
	noGeneration.remove("generation");
	EXPECT_FALSE(depth08_slot_store_reply(slot, 7, noGeneration, depth, 1.0));
	EXPECT_EQ(slot.status, QStringLiteral("before"));
	EXPECT_TRUE(slot.result.reply.isEmpty());
}

// Hostile replies are stored without depth: the render then stays sharp.
TEST_F(DepthSlot, HostileRepliesAreStoredInvalid)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char *name;
		QJsonObject header;
		QByteArray depth;
	};
	// (-1) × (-2) = 2 matches the two floats, so a test of the product alone would let this
	// through.
	QJsonObject negative = reply();
	negative.insert("w", -1);
	negative.insert("h", -2);
	// 65536 × 65536 is 2^32, which wraps to 0 in 32 bits and would then agree with the empty
	// payload.
	QJsonObject huge = reply();
	huge.insert("w", 65536);
	huge.insert("h", 65536);
	// 1.5 × 2 = 3 agrees with three floats, so the width itself has to be checked for being whole.
	QJsonObject fractional = reply();
	fractional.insert("w", 1.5);
	fractional.insert("h", 2);
	QJsonObject notValid = reply();
	notValid.insert("valid", "true");
	const Case cases[] = {
		{"negative sizes with a positive product", negative, floats({1.f, 2.f})},
		{"sides above 640 whose product wraps in 32 bits", huge, QByteArray()},
		{"fractional width", fractional, floats({1.f, 2.f, 3.f})},
		{"payload shorter than w x h", reply(), floats({1.f})},
		{"payload longer than w x h", reply(), floats({1.f, 2.f, 3.f})},
		{"NaN depth", reply(), floats({1.f, nan})},
		{"zero depth", reply(), floats({0.f, 2.f})},
		{"negative depth", reply(), floats({-1.f, 2.f})},
		{"depth above 10000 m", reply(), floats({1.f, 10001.f})},
		{"\"valid\" not a bool", notValid, floats({1.f, 2.f})},
		{"focus 0", reply(R"(,"focus":0)"), floats({1.f, 2.f})},
		{"minimum negative", reply(R"(,"minimum":-1)"), floats({1.f, 2.f})},
		{"maximum 1e300", reply(R"(,"maximum":1e300)"), floats({1.f, 2.f})},
		{"amount a string", reply(R"(,"amount":"1")"), floats({1.f, 2.f})},
		{"zoom null", reply(R"(,"zoom":null)"), floats({1.f, 2.f})},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Id and generation match in these cases, so the store succeeds; the rejection shows in
		// the stored header and the emptied depth.
		ASSERT_TRUE(depth08_slot_store_reply(slot, 7, c.header, c.depth, 5.0));
		EXPECT_FALSE(slot.result.reply.value("valid").toBool());
		EXPECT_TRUE(slot.result.depth.isEmpty());
		EXPECT_FALSE(depth08_reply_values(slot.result.reply).valid);
	}
}

TEST(DepthReplyValues, DefaultsAndClamps)
{
	const Depth08ReplyValues absent = depth08_reply_values(parse(R"({"valid":true,"w":4,"h":3})"));
	EXPECT_TRUE(absent.valid);
	EXPECT_EQ(absent.width, 4);
	EXPECT_EQ(absent.height, 3);
	EXPECT_EQ(absent.amount, 0.0);
	EXPECT_EQ(absent.zoom, 1.0);
	EXPECT_EQ(absent.focus, 1.5);
	EXPECT_EQ(absent.minimum, 3.0);
	EXPECT_EQ(absent.maximum, 3.0);

	// Amount and zoom out of range are pulled to their limits and leave the reply valid, whereas a
	// focus of 0 invalidates it.
	const Depth08ReplyValues wild =
		depth08_reply_values(parse(R"({"valid":true,"w":640,"h":640,"amount":7,"zoom":1e9,"focus":2})"));
	EXPECT_TRUE(wild.valid);
	EXPECT_EQ(wild.amount, 1.0);
	EXPECT_EQ(wild.zoom, kDepth08MaxZoom);
	const Depth08ReplyValues shrink =
		depth08_reply_values(parse(R"({"valid":true,"w":1,"h":1,"zoom":0.5,"amount":-2})"));
	EXPECT_EQ(shrink.zoom, 1.0);
	EXPECT_EQ(shrink.amount, 0.0);
}

TEST_F(DepthSlot, StoresClampedAmountAndZoom)
{
	// The clamped numbers are written into the stored header, so its readers see amount 1.0 and
	// not the 3 that was sent.
	ASSERT_TRUE(depth08_slot_store_reply(slot, 7, reply(R"(,"amount":3,"zoom":50)"), floats({1.f, 2.f}), 1.0));
	EXPECT_TRUE(slot.result.reply.value("valid").toBool());
	EXPECT_EQ(slot.result.reply.value("amount").toDouble(), 1.0);
	EXPECT_EQ(slot.result.reply.value("zoom").toDouble(), kDepth08MaxZoom);
}
