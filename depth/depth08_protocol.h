// The framing the depth worker speaks on its standard input and output:
// length-prefixed JSON headers (u32 little-endian) followed by raw images on
// the way in and by float32 depth maps on the way out.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>

constexpr uint32_t kDepth08MaxReplyHeader = 65536;
// The largest payload a reply may announce (a 640 × 640 float32 map).
constexpr int64_t kDepth08MaxPayload = 1638400;

// A JSON number that is a whole number in 0..2^53; false for anything else.
bool depth08_json_u64(const QJsonValue &value, uint64_t *out);

// One request: the header as compact UTF-8 JSON after its length, then the
// background and the foreground bytes as given.
QByteArray depth08_encode_request(const QJsonObject &header, const QByteArray &background,
				  const QByteArray &foreground);

// The reply header's length from its 4-byte prefix; false when the prefix is
// short or the length is 0 or above kDepth08MaxReplyHeader.
bool depth08_reply_length(const QByteArray &prefix, uint32_t *length);

// Parses a reply header: a JSON object whose "bytes" is a whole number in
// 0..kDepth08MaxPayload (the payload that follows). False, with a reason, for
// anything else; then the stream cannot be trusted any further. Whether the
// reply's depth map may be used is decided where it is stored
// (depth08_slot_store_reply).
bool depth08_parse_reply_header(const QByteArray &bytes, QJsonObject *header, int64_t *payloadBytes,
				QString *reason = nullptr);
