// The depth worker framing and the runtime file: what the runtime accepts from
// a worker before anything reaches a Slot, and how it reads its data file.
#include "depth/depth08_protocol.h"
#include "depth/depth08_runtime_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// Lowest byte first, built by shifts so the result does not depend on the machine's byte order:
// 65537 gives 01 00 01 00.
QByteArray le32(uint32_t n)
{
	const char b[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char((n >> 24) & 0xff)};
	return QByteArray(b, 4);
}

} // namespace

TEST(DepthProtocol, RequestIsLengthHeaderThenImages)
{
	const QJsonObject header{{"id", "f"}, {"generation", 3}};
	const QByteArray bg(8, 'b'), fg(4, 'f');
	const QByteArray out = depth08_encode_request(header, bg, fg);
	const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
	EXPECT_EQ(out.left(4), le32(uint32_t(json.size())));
	EXPECT_EQ(out.mid(4, json.size()), json);
	// Taking everything to the end also catches stray trailing bytes. The background comes first,
	// and nothing separates it from the foreground.
	EXPECT_EQ(out.mid(4 + json.size()), bg + fg);
}

// Both ends of the range are tested with their neighbours: 0 and 65537 are refused, 1 and 65536
// accepted. A prefix of three bytes is refused as incomplete.
TEST(DepthProtocol, ReplyLengthAcceptsOneTo65536)
{
	const struct {
		QByteArray prefix;
		bool ok;
	} cases[] = {
		{le32(0), false},           {le32(1), true},
		{le32(65536), true},        {le32(65537), false},
		{le32(0xffffffffu), false}, {QByteArray("\x01\x00\x00", 3), false},
	};
	for (const auto &c : cases) {
		uint32_t m = 0;
		EXPECT_EQ(depth08_reply_length(c.prefix, &m), c.ok) << c.prefix.toHex().constData();
		if (c.ok) {
			// Encoding the decoded length again must give the same prefix, which proves the byte
			// order without a second column of expected numbers.
			EXPECT_EQ(le32(m), c.prefix);
		}
	}
}

// The largest accepted count is 1638400; one more is refused. Fractions, strings, a missing count,
// an array around the object and cut-off JSON are refused too.
TEST(DepthProtocol, ReplyHeaderNeedsAnObjectWithAWholeByteCountInRange)
{
	const struct {
		const char *json;
		bool ok;
		int64_t bytes;
	} cases[] = {
		{R"({"bytes":0})", true, 0},
		{R"({"bytes":1638400,"valid":true})", true, 1638400},
		{R"({"valid":true})", false, 0},
		{R"({"bytes":-1})", false, 0},
		{R"({"bytes":1638401})", false, 0},
		{R"({"bytes":12.5})", false, 0},
		{R"({"bytes":"16"})", false, 0},
		{R"({"bytes":1e300})", false, 0},
		{R"([{"bytes":4}])", false, 0},
		{R"({"bytes":4)", false, 0},
		{"", false, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		QJsonObject header;
		// Starts at a value no case expects, so accepting a count of 0 proves that the output was
		// really written.
		int64_t bytes = -7;
		QString reason;
		EXPECT_EQ(depth08_parse_reply_header(QByteArray(c.json), &header, &bytes, &reason), c.ok);
		if (c.ok) {
			EXPECT_EQ(bytes, c.bytes);
		} else {
			EXPECT_FALSE(reason.isEmpty());
		}
	}
}

// JSON numbers arrive as doubles, so a plain cast would turn 1.5 into 1 and has no defined result
// for -1 or 1e300. These must be refused before conversion, as must strings and null.
TEST(DepthProtocol, GenerationsAreWholeNumbersOnly)
{
	uint64_t v = 0;
	EXPECT_TRUE(depth08_json_u64(QJsonValue(42.0), &v));
	EXPECT_EQ(v, 42u);
	for (const QJsonValue &bad :
	     {QJsonValue(-1.0), QJsonValue(1.5), QJsonValue(1e300), QJsonValue("3"), QJsonValue()})
		EXPECT_FALSE(depth08_json_u64(bad, &v));
}

// A python entry without a slash stays a bare program name, while one with a slash is anchored at
// the folder. The worker is anchored even without a slash, so "-c" becomes /data/-c and cannot be
// taken for an interpreter option. Joined paths are also normalised, so "../w.py" under /data
// gives /w.py. An empty state stays empty instead of becoming the folder itself, and values of the
// wrong type count as absent.
TEST(DepthRuntimeFile, TakesStringsAndAnchorsRelativePathsAtItsFolder)
{
	const struct {
		const char *text;
		const char *python, *worker, *state;
	} cases[] = {
		{R"({"python":"python3","worker":"w/run.py","state":"st"})", "python3", "/data/w/run.py", "/data/st"},
		{R"({"python":"/usr/bin/python3","worker":"/opt/w.py","state":""})", "/usr/bin/python3", "/opt/w.py",
		 ""},
		{R"({"python":"venv/bin/python","worker":"../w.py"})", "/data/venv/bin/python", "/w.py", ""},
		{R"({"python":1,"worker":["x"],"state":null})", "", "", ""},
		{R"({"worker":"w.py"})", "", "/data/w.py", ""},
		{R"({"python":"python3","worker":"-c","state":":res"})", "python3", "/data/-c", "/data/:res"},
		{R"(["python"])", "", "", ""},
		{"not json", "", "", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const Depth08RuntimeFile f = depth08_parse_runtime_file(QByteArray(c.text), QStringLiteral("/data"));
		EXPECT_EQ(f.python, QString::fromUtf8(c.python));
		EXPECT_EQ(f.worker, QString::fromUtf8(c.worker));
		EXPECT_EQ(f.state, QString::fromUtf8(c.state));
	}
	// Oversized text and a NUL inside a program name give nothing to start.
	QByteArray big = R"({"python":"python3","pad":")" + QByteArray(70000, 'x') + "\"}";
	// The JSON itself is well formed and names a usable program, so only its length of over 70000
	// bytes can be the reason for the empty result.
	EXPECT_TRUE(depth08_parse_runtime_file(big, "/data").python.isEmpty());
	EXPECT_TRUE(depth08_parse_runtime_file(R"({"python":"py\u0000thon"})", "/data").python.isEmpty());
}

// Each failure must return an empty program together with a reason, and the reason names the path
// when there is one.
TEST(DepthRuntimeFile, MissingFileOrProgramSaysWhy)
{
	QString why;
	EXPECT_TRUE(depth08_read_runtime_file(QString(), &why).python.isEmpty());
	EXPECT_FALSE(why.isEmpty());
	why.clear();
	EXPECT_TRUE(
		depth08_read_runtime_file(QStringLiteral("/nonexistent/depth08-runtime.json"), &why).python.isEmpty());
	EXPECT_TRUE(why.contains("/nonexistent/depth08-runtime.json"));
	// A pipe in its place neither blocks the read nor is read.
	QTemporaryDir dir;
	const QString fifo = dir.filePath(QStringLiteral("depth08-runtime.json"));
	// Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
	// so a reader that skipped the file type check could hang the test.
	ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	// Cleared so that the text from the previous failure cannot satisfy the check below.
	why.clear();
	EXPECT_TRUE(depth08_read_runtime_file(fifo, &why).python.isEmpty());
	EXPECT_TRUE(why.contains(fifo));
}
