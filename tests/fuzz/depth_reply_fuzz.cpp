// A depth worker's reply stream (length prefix, header, payload) through the
// runtime's framing checks and into a Slot: whatever gets stored as valid is a
// depth map of 1..640 × 1..640 finite depths in (0, 10000] m, and the values
// the render reads stay in their ranges.
#include "depth/depth08_protocol.h"
#include "depth/depth08_slot.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
	uint32_t m = 0;
	if (!depth08_reply_length(stream.left(4), &m))
		return 0;
	FUZZ_CHECK(m >= 1 && m <= kDepth08MaxReplyHeader, "header length %u", m);
	if (stream.size() < 4 + qsizetype(m))
		return 0;
	QJsonObject header;
	int64_t bytes = -1;
	if (!depth08_parse_reply_header(stream.mid(4, m), &header, &bytes))
		return 0;
	FUZZ_CHECK(bytes >= 0 && bytes <= kDepth08MaxPayload, "payload %lld", (long long)bytes);
	const QByteArray payload = stream.mid(4 + m, qsizetype(bytes));
	if (payload.size() != bytes)
		return 0;

	Slot slot;
	slot.id = "f";
	if (!depth08_slot_store_reply(slot, 1, header, payload, 5.0))
		return 0;
	const QJsonObject &reply = slot.result.reply;
	const QByteArray &depth = slot.result.depth;
	const Depth08ReplyValues v = depth08_reply_values(reply);
	FUZZ_CHECK(v.amount >= 0 && v.amount <= 1, "amount %g", v.amount);
	FUZZ_CHECK(v.zoom >= 1 && v.zoom <= kDepth08MaxZoom, "zoom %g", v.zoom);
	for (double d : {v.focus, v.minimum, v.maximum})
		FUZZ_CHECK(std::isfinite(d) && d > 0 && d <= kDepth08MaxDepthM, "distance %g", d);
	if (!reply.value("valid").toBool()) {
		FUZZ_CHECK(depth.isEmpty(), "invalid reply kept %lld bytes", (long long)depth.size());
		return 0;
	}
	FUZZ_CHECK(v.valid, "stored valid, read back invalid");
	FUZZ_CHECK(v.width >= 1 && v.width <= kDepth08MaxDepthSide && v.height >= 1 && v.height <= kDepth08MaxDepthSide,
		   "size %dx%d", v.width, v.height);
	FUZZ_CHECK(depth.size() == qsizetype(v.width) * v.height * 4, "depth bytes %lld", (long long)depth.size());
	for (qsizetype i = 0; i < depth.size() / 4; ++i) {
		float f;
		std::memcpy(&f, depth.constData() + i * 4, 4);
		FUZZ_CHECK(std::isfinite(f) && f > 0 && f <= float(kDepth08MaxDepthM), "depth %g", double(f));
	}
	return 0;
}
