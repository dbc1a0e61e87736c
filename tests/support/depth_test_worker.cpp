// A stand-in for the external depth worker, for tests only: it speaks the
// worker protocol on stdin/stdout, computes no real depth, and misbehaves on
// request. Started as "<this> -u <options>", options = "[folder/]mode[,log=<file>]".
// Modes: ok, hang, hang-first, exit, behind-first, ignore-eof, len0,
// len65537, nobytes, garbage, hugebytes, bytes0valid, negdims, nan, neg, zero,
// huge, hugezoom, otherid, extra, extra-late (the reply again 300 ms later).
// The log file gets one line per event: "start", "env <values>", "request
// <id> <generation> <bgw>x<bgh> <fgw>x<fgh> <aperture>", "pid <n>", "stderr <target>", "eof",
// "extra" (the late copy written).
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Path of the log file; empty turns logging off.
std::string g_log;
// The file holds a delay in milliseconds and is read again for every request, so a test can change
// the delay while the worker runs.
std::string g_delayFile;

void logLine(const std::string &line)
{
	if (g_log.empty())
		return;
	// Appending keeps the lines of earlier processes, which startsLogged() depends on. Closing the
	// file each time makes a line visible to the test at once.
	std::ofstream out(g_log, std::ios::app);
	out << line << "\n";
}

// Counts earlier starts in the same log file, so it must be called before this process writes its
// own "start".
int startsLogged()
{
	std::ifstream in(g_log);
	std::string line;
	int n = 0;
	while (std::getline(in, line))
		n += line == "start";
	return n;
}

// Blocks until n bytes have arrived; false means the input ended or failed first.
bool readAll(void *buffer, size_t n)
{
	return std::fread(buffer, 1, n, stdin) == n;
}

void writeAll(const void *data, size_t n)
{
	std::fwrite(data, 1, n, stdout);
	// Output to a pipe is buffered, so without the flush the reader could wait for a reply that
	// never left this process.
	std::fflush(stdout);
}

// Lowest byte first: 300 is sent as 44, 1, 0, 0.
void writeLength(uint32_t n)
{
	const unsigned char b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
	writeAll(b, 4);
}

void sleepForever()
{
	// Bounded, so that a test process that died never leaves this behind for long.
	for (int i = 0; i < 120; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
	std::exit(0);
}

// Sends the length, the JSON and then the raw floats. The length covers the JSON only; the reader
// learns the size of the depth data from "bytes" in the header.
void reply(QJsonObject header, const std::vector<float> &depth)
{
	const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
	writeLength(uint32_t(json.size()));
	writeAll(json.constData(), size_t(json.size()));
	writeAll(depth.data(), depth.size() * 4);
}

} // namespace

int main(int argc, char **argv)
{
	const QStringList options = QString::fromUtf8(argc > 2 ? argv[2] : "ok").split(QLatin1Char(','));
	// The module anchors a relative script path at its runtime file's folder.
	QString mode = options.value(0).section(QLatin1Char('/'), -1);
	for (const QString &option : options)
		if (option.startsWith(QLatin1String("log=")))
			g_log = option.mid(4).toStdString();
		else if (option.startsWith(QLatin1String("delayfile=")))
			g_delayFile = option.mid(10).toStdString();
	// Has to stay above the "start" line below, or this process would count itself.
	const int previousStarts = g_log.empty() ? 0 : startsLogged();
	logLine("start");
	logLine("pid " + std::to_string(getpid()));
	char errTarget[256] = {};
	// readlink adds no terminator; the zeroed buffer and the size reduced by one keep the result a
	// valid string.
	if (readlink("/proc/self/fd/2", errTarget, sizeof(errTarget) - 1) < 0)
		std::strcpy(errTarget, "<none>");
	logLine(std::string("stderr ") + errTarget);
	auto env = [](const char *name) {
		const char *v = std::getenv(name);
		return std::string(name) + "=" + (v ? v : "<unset>");
	};
	logLine("env " + std::string(argc > 1 ? argv[1] : "") + " " + env("PYTHONDONTWRITEBYTECODE") + " " +
		env("PYTHONUTF8") + " " + env("HF_HUB_OFFLINE") + " " + env("TRANSFORMERS_OFFLINE") + " " +
		env("YOLO_CONFIG_DIR"));
	// Needs a log file to remember earlier starts: the first process hangs, and later ones with
	// the same log answer normally. Without a log every start counts as the first.
	if (mode == QLatin1String("hang-first"))
		mode = previousStarts == 0 ? QStringLiteral("hang") : QStringLiteral("ok");
	bool behind = mode == QLatin1String("behind-first");

	while (true) {
		unsigned char prefix[4];
		// Input ending here, between two requests, is the normal way to stop, hence exit code 0.
		// Ending inside a request returns 1 further down.
		if (!readAll(prefix, 4)) {
			logLine("eof");
			if (mode == QLatin1String("ignore-eof"))
				sleepForever();
			return 0;
		}
		const uint32_t n = uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
				   uint32_t(prefix[3]) << 24;
		QByteArray json(int(n), '\0');
		if (!readAll(json.data(), n))
			return 1;
		const QJsonObject request = QJsonDocument::fromJson(json).object();
		const int bgw = request.value("bgw").toInt(), bgh = request.value("bgh").toInt();
		const int fgw = request.value("fgw").toInt(), fgh = request.value("fgh").toInt();
		// Both images use 4 bytes per pixel, so 2x2 and 1x1 give 16 + 4 = 20 bytes. The pixels are
		// not used but must be read, or the next length prefix would be taken from image data.
		std::vector<char> images(size_t(bgw) * bgh * 4 + size_t(fgw) * fgh * 4);
		if (!images.empty() && !readAll(images.data(), images.size()))
			return 1;
		const QJsonObject lens = request.value("settings").toObject();
		logLine("request " + request.value("id").toString().toStdString() + " " +
			std::to_string(int64_t(request.value("generation").toDouble())) + " " + std::to_string(bgw) +
			"x" + std::to_string(bgh) + " " + std::to_string(fgw) + "x" + std::to_string(fgh) + " " +
			std::to_string(lens.value("aperture").toDouble()));

		// The delay comes before the mode is looked at, so it also postpones bad replies and
		// exits.
		if (!g_delayFile.empty()) {
			std::ifstream delay(g_delayFile);
			int ms = 0;
			if (delay >> ms && ms > 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(ms));
		}
		if (mode == QLatin1String("hang"))
			sleepForever();
		if (mode == QLatin1String("exit"))
			return 3;
		// The request has been read completely, so the loop can go on with the next one.
		if (mode == QLatin1String("len0")) {
			writeLength(0);
			continue;
		}
		if (mode == QLatin1String("len65537")) {
			writeLength(65537);
			continue;
		}
		if (mode == QLatin1String("garbage")) {
			// The prefix says 16, which is exactly the length of the text, so the frame is well
			// formed and only the JSON parsing fails. The terminating zero is not sent.
			const char junk[] = "\x10\x00\x00\x00not json at all!";
			writeAll(junk, sizeof(junk) - 1);
			continue;
		}

		// A request without a background still gets a 1x1 depth map.
		const int w = std::max(bgw, 1), h = std::max(bgh, 1);
		std::vector<float> depth(size_t(w) * h);
		float lo = 1e9f, hi = 0;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x) {
				// Depth grows from top to bottom, starting at 1 and staying below 5: with h = 4
				// the rows are 1, 2, 3 and 4.
				const float d = 1.0f + 4.0f * float(y) / float(h);
				depth[size_t(y) * w + x] = d;
				lo = std::min(lo, d);
				hi = std::max(hi, d);
			}
		// Built before the modes below alter anything, so "bytes", "minimum" and "maximum"
		// describe the intact map even when a bad value is then put into it. The zoom follows the
		// request: breathing_pct 5 gives 1.05.
		QJsonObject out{
			{"id", request.value("id")},
			{"generation", request.value("generation")},
			{"bytes", double(depth.size() * 4)},
			{"valid", true},
			{"w", w},
			{"h", h},
			{"status", QStringLiteral("景深就绪")},
			{"amount", 1.0},
			{"zoom", 1.0 + lens.value("breathing_pct").toDouble() / 100.0},
			{"focus", lens.value("manual_m").toDouble(1.5)},
			{"minimum", double(lo)},
			{"maximum", double(hi)},
			{"target_missing", lens.value("auto_focus").toBool() && fgw == 0},
			{"worker_note", QStringLiteral("test")},
		};
		if (behind) {
			// Only the first reply is one generation behind; later ones are correct.
			behind = false;
			out["generation"] = request.value("generation").toDouble() - 1;
		} else if (mode == QLatin1String("otherid")) {
			out["id"] = QStringLiteral("someone-else");
		} else if (mode == QLatin1String("nobytes")) {
			out.remove("bytes");
		} else if (mode == QLatin1String("hugebytes")) {
			// Only the header changes; the floats that follow keep their real size.
			out["bytes"] = 1638401;
		} else if (mode == QLatin1String("bytes0valid")) {
			out["bytes"] = 0;
			// No floats follow the header, while "valid", "w" and "h" still announce a map.
			depth.clear();
		} else if (mode == QLatin1String("negdims")) {
			// w·h·4 equals "bytes" although both sides are negative.
			out["w"] = -1;
			out["h"] = -int(depth.size());
		} else if (mode == QLatin1String("nan")) {
			depth[depth.size() / 2] = std::numeric_limits<float>::quiet_NaN();
		} else if (mode == QLatin1String("neg")) {
			depth[0] = -2.0f;
		} else if (mode == QLatin1String("zero")) {
			depth.back() = 0.0f;
		} else if (mode == QLatin1String("huge")) {
			depth[1] = 10000.5f;
		} else if (mode == QLatin1String("hugezoom")) {
			out["zoom"] = 1e9;
		}
		reply(out, depth);
		if (mode == QLatin1String("extra"))
			reply(out, depth);
		if (mode == QLatin1String("extra-late")) {
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			reply(out, depth);
			// Written after the copy was flushed, so a test that sees this line knows the copy has
			// been sent.
			logLine("extra");
		}
	}
}
