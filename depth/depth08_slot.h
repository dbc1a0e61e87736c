// The record one depth filter shares with the depth runtime and its pending
// jobs: the filter's settings as the worker needs them, and the last result.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <mutex>
#include <string>

// One stored worker reply: float32 depth in metres (w × h × 4 bytes, rows top
// to bottom), the reply header, the request generation and the capture time of
// the request's background image (ms).
struct DepthResult08 {
	QByteArray depth;
	QJsonObject reply;
	uint64_t generation = 0;
	double stamp = 0;
};

struct Slot {
	std::mutex mutex; // guards every other field
	std::string id;
	std::string camera_uuid;
	std::string matte_uuid;
	QJsonObject lens;
	bool active = false;
	bool breath_only = false;
	uint64_t generation = 1;
	uint64_t settings_revision = 0;
	uint64_t submitted_jobs = 0;
	DepthResult08 result;
	QString status = QStringLiteral("已关闭");
	double zoom = 1.0;
	double zoom_stamp = 0;
	uint64_t zoom_generation = 0;
};

// The depth subsystem's clock: the host's monotonic clock in ms.
double depth08_now_ms();

// A result whose background was captured this long ago (ms) or longer is no
// longer drawn.
constexpr double kDepth08StaleMs = 550.0;

// The status of a filter whose worker did not answer in time or ended.
extern const char *const kDepth08TimedOutStatus;

// Bounds of a usable depth map and of the reply values the render uses.
constexpr int kDepth08MaxDepthSide = 640;
constexpr double kDepth08MaxDepthM = 10000.0;
constexpr double kDepth08MaxZoom = 1.2;

// Reply values as the render uses them: defaults for absent keys, amount in
// 0..1, zoom in 1..kDepth08MaxZoom, distances finite in (0, kDepth08MaxDepthM].
struct Depth08ReplyValues {
	bool valid = false; // "valid" true and every value below usable
	int width = 0;
	int height = 0;
	double amount = 0.0;
	double zoom = 1.0;
	double focus = 1.5;
	double minimum = 3.0;
	double maximum = 3.0;
	bool target_missing = false;
};
// Reads and checks a reply header. valid is false when "valid" is not true,
// "w" or "h" is not an integer in 1..kDepth08MaxDepthSide, or "amount", "zoom",
// "focus", "minimum" or "maximum" is present but not a finite number, or a
// distance lies outside (0, kDepth08MaxDepthM]; the other fields then still
// hold safe values.
Depth08ReplyValues depth08_reply_values(const QJsonObject &reply);

// Stores a worker reply for the request of generation gen whose background was
// captured at stamp (ms), under the Slot's mutex. Dropped (false, nothing
// changed) when the Slot has moved to another generation or the reply names
// another filter or generation. Otherwise the reply is stored (true) with its
// "valid" rewritten: true only when depth08_reply_values accepts it, the
// payload holds exactly w × h float32 values and each is finite, above 0 and
// at most kDepth08MaxDepthM; "amount" and "zoom" are stored clamped. An
// invalid reply is stored without depth. The Slot's status becomes the reply's
// "status" text.
bool depth08_slot_store_reply(Slot &slot, uint64_t gen, QJsonObject reply, const QByteArray &payload, double stamp);
