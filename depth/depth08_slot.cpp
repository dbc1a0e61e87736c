/*
 * Checks a worker's JSON header and raw depth bytes and files them as the Slot's result. Header
 * values and payload are validated before the Slot's mutex is taken, so the lock covers just the
 * match of id and generation and the writes. A reply that matches but fails validation still
 * replaces the previous result, leaving no depth behind.
 */
#include "depth/depth08_slot.h"

#include <QJsonValue>

#include <obs.h>
#include <util/platform.h>

#include <algorithm>
#include <cmath>
#include <cstring>

const char *const kDepth08TimedOutStatus = "景深工作进程超时或退出 · 保持清晰";

double depth08_now_ms()
{
	return static_cast<double>(os_gettime_ns()) / 1000000.0;
}

namespace {

// An integer JSON number in 1..kDepth08MaxDepthSide, else 0.
int depthSide(const QJsonValue &value)
{
	// The range is tested on the double, before the cast, so a huge number cannot overflow int:
	// 640 passes, 640.5 and 641 give 0.
	if (!value.isDouble())
		return 0;
	const double v = value.toDouble();
	if (!std::isfinite(v) || v != std::floor(v) || v < 1.0 || v > kDepth08MaxDepthSide)
		return 0;
	return static_cast<int>(v);
}

// Absent: fallback. Present: must be a finite number (ok cleared otherwise).
double number(const QJsonObject &reply, const char *key, double fallback, bool &ok)
{
	const QJsonValue value = reply.value(QLatin1String(key));
	// JSON null counts as present: it is not undefined, so it fails the reply below.
	if (value.isUndefined())
		return fallback;
	if (!value.isDouble() || !std::isfinite(value.toDouble())) {
		ok = false;
		return fallback;
	}
	return value.toDouble();
}

bool distanceOk(double metres)
{
	return metres > 0.0 && metres <= kDepth08MaxDepthM;
}

bool depthValuesOk(const QByteArray &payload)
{
	const qsizetype count = payload.size() / 4;
	const char *bytes = payload.constData();
	for (qsizetype i = 0; i < count; ++i) {
		float v;
		// The byte buffer promises no float alignment, so each value is copied out.
		std::memcpy(&v, bytes + i * 4, sizeof v);
		if (!std::isfinite(v) || v <= 0.0f || v > static_cast<float>(kDepth08MaxDepthM))
			return false;
	}
	return true;
}

} // namespace

Depth08ReplyValues depth08_reply_values(const QJsonObject &reply)
{
	Depth08ReplyValues out;
	bool ok = reply.value(QLatin1String("valid")).toBool(false);
	out.width = depthSide(reply.value(QLatin1String("w")));
	out.height = depthSide(reply.value(QLatin1String("h")));
	if (out.width == 0 || out.height == 0) {
		ok = false;
		out.width = out.height = 0;
	}
	// An amount or zoom out of range is clamped and stays valid (amount 1.7 becomes 1.0), while a
	// distance out of range fails the reply.
	out.amount = std::clamp(number(reply, "amount", 0.0, ok), 0.0, 1.0);
	out.zoom = std::clamp(number(reply, "zoom", 1.0, ok), 1.0, kDepth08MaxZoom);
	out.focus = number(reply, "focus", 1.5, ok);
	out.minimum = number(reply, "minimum", 3.0, ok);
	out.maximum = number(reply, "maximum", 3.0, ok);
	// One bad distance resets all three, the good ones included.
	if (!distanceOk(out.focus) || !distanceOk(out.minimum) || !distanceOk(out.maximum)) {
		ok = false;
		out.focus = 1.5;
		out.minimum = out.maximum = 3.0;
	}
	out.target_missing = reply.value(QLatin1String("target_missing")).toBool(false);
	out.valid = ok;
	if (!ok)
		out.amount = 0.0;
	return out;
}

bool depth08_slot_store_reply(Slot &slot, uint64_t gen, QJsonObject reply, const QByteArray &payload, double stamp)
{
	const Depth08ReplyValues values = depth08_reply_values(reply);
	// Widened before multiplying; a 640 × 480 map needs 1228800 bytes. The size is compared before
	// the scan, since depthValuesOk ignores trailing bytes.
	const qint64 expected = static_cast<qint64>(values.width) * values.height * 4;
	const bool valid = values.valid && payload.size() == expected && depthValuesOk(payload);

	const QJsonValue replyGeneration = reply.value(QLatin1String("generation"));
	const QString replyId = reply.value(QLatin1String("id")).toString();
	std::lock_guard<std::mutex> lock(slot.mutex);
	// Compared under the lock, as the Slot's generation can change while the worker computes.
	if (slot.generation != gen || replyId != QString::fromStdString(slot.id) || !replyGeneration.isDouble() ||
	    replyGeneration.toDouble() != static_cast<double>(gen))
		return false;
	reply.insert(QStringLiteral("valid"), valid);
	if (reply.contains(QLatin1String("amount")))
		reply.insert(QStringLiteral("amount"), values.amount);
	if (reply.contains(QLatin1String("zoom")))
		reply.insert(QStringLiteral("zoom"), values.zoom);
	slot.result.depth = valid ? payload : QByteArray();
	slot.result.reply = reply;
	slot.result.generation = gen;
	slot.result.stamp = stamp;
	slot.status = reply.value(QLatin1String("status")).toString();
	return true;
}
