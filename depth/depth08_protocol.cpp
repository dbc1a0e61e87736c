/*
 * Builds requests for the depth worker and checks its replies. A reply is read in two steps:
 * depth08_reply_length turns four bytes into the header's length, then depth08_parse_reply_header
 * yields the number of payload bytes that follow. Outputs are written only once the checks have
 * passed.
 */
#include "depth/depth08_protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// Above this a double skips whole numbers: 2^53 + 1 reads back as 2^53.
constexpr double kMaxExactInteger = 9007199254740992.0; // 2^53

// A whole JSON number within [lo, hi].
bool wholeNumber(const QJsonValue &value, double lo, double hi, int64_t *out)
{
	if (!value.isDouble())
		return false;
	const double d = value.toDouble();
	// The range test comes before the cast, which would be undefined for a value outside int64_t.
	if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi)
		return false;
	*out = int64_t(d);
	return true;
}

} // namespace

bool depth08_json_u64(const QJsonValue &value, uint64_t *out)
{
	int64_t v = 0;
	if (!wholeNumber(value, 0.0, kMaxExactInteger, &v))
		return false;
	*out = uint64_t(v);
	return true;
}

QByteArray depth08_encode_request(const QJsonObject &header, const QByteArray &background, const QByteArray &foreground)
{
	const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
	const uint32_t n = uint32_t(json.size());
	QByteArray out;
	out.reserve(4 + json.size() + background.size() + foreground.size());
	// Lowest byte first: a header of 300 bytes (0x12c) gets the prefix 2c 01 00 00.
	const char prefix[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char((n >> 24) & 0xff)};
	out.append(prefix, 4);
	out.append(json);
	out.append(background);
	out.append(foreground);
	return out;
}

bool depth08_reply_length(const QByteArray &prefix, uint32_t *length)
{
	if (prefix.size() != 4)
		return false;
	const auto *b = reinterpret_cast<const unsigned char *>(prefix.constData());
	// Shifts give the same result on any host byte order, and the unsigned bytes avoid sign
	// extension: 2c 01 00 00 becomes 300.
	const uint32_t m = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	if (m == 0 || m > kDepth08MaxReplyHeader)
		return false;
	*length = m;
	return true;
}

bool depth08_parse_reply_header(const QByteArray &bytes, QJsonObject *header, int64_t *payloadBytes, QString *reason)
{
	auto fail = [&](const char *why) {
		if (reason)
			*reason = QString::fromUtf8(why);
		return false;
	};
	if (bytes.size() > qsizetype(kDepth08MaxReplyHeader))
		return fail("reply header too long");
	QJsonParseError error{};
	const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
	if (error.error != QJsonParseError::NoError || !doc.isObject())
		return fail("reply header is not a JSON object");
	const QJsonObject object = doc.object();
	int64_t n = 0;
	if (!wholeNumber(object.value(QStringLiteral("bytes")), 0.0, double(kDepth08MaxPayload), &n))
		return fail("reply header has no acceptable \"bytes\"");
	*header = object;
	*payloadBytes = n;
	return true;
}
