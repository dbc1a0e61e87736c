// The matting-parameter file: the validator's ordered checks and messages,
// the bounded reader, and the exported values.
#include "core/host/obs_holders.h"
#include "workspace/matting_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace {

// with() searches this text, so each member must stay written as quoted name, colon, one space,
// value.
const std::string kValidParameters = R"("similarity": 0.2, "softness": 0.05, "low": 0.3, "high": 0.8,
	"edge_adjust": -0.25, "despill": 1.5, "desaturate": true)";

// The second argument replaces the schema and version members, for files that are wrong outside
// "parameters".
std::string file(const std::string &parameters,
		 const std::string &top = R"("schema": "orv08-matting-details", "version": 1)")
{
	return "{" + top + ", \"parameters\": {" + parameters + "}}";
}

// The valid parameter object with one member's text replaced.
std::string with(const std::string &key, const std::string &value)
{
	std::string p = kValidParameters;
	// The four added characters are two quotes, the colon and the space: for "low" the value
	// starts seven characters after the match. The key must occur in the text, as the result of
	// find is not checked.
	const size_t start = p.find("\"" + key + "\": ") + key.size() + 4;
	// The last member has no comma after it; find then gives npos, and min turns that into the end
	// of the text.
	const size_t end = std::min(p.find(',', start), p.size());
	return p.replace(start, end - start, value);
}

QByteArray bytes(const std::string &s)
{
	return QByteArray(s.data(), int(s.size()));
}

// A valid file padded with spaces to exactly `size` bytes.
QByteArray validOfSize(int size)
{
	QByteArray b = bytes(file(kValidParameters));
	// Blanks after the opening brace are legal JSON, so only the size changes. The size asked for
	// must not be below the length of the unpadded file.
	b.insert(1, QByteArray(size - b.size(), ' '));
	return b;
}

} // namespace

TEST(MattingFile, ChecksRunInOrderWithTheirMessages)
{
	const QString badValue = QStringLiteral("参数值无效：%1");
	const QString format = QStringLiteral("参数文件格式无效。");
	const QString schema = QStringLiteral("参数文件 schema 或 version 不受支持。");
	const QString count = QStringLiteral("参数文件必须完整包含 7 个抠像细节参数。");
	// The cases pin the order of the checks: size, JSON syntax, unknown top-level members, then
	// schema, version and the type of "parameters", the count of seven, unknown parameter names,
	// the numbers, the boolean, and last low below high.
	const struct {
		const char *name;
		// 65,537 bytes of garbage get the reading message, not the format message, so the size is
		// tested before the parser runs. In the same way eight parameters fail on the count and
		// not on the name "zzz".
		QByteArray content;
		// The numbers are checked in a fixed order: with despill 9 and similarity 9 the message
		// names similarity, although despill comes first both in the text and in the alphabet. The
		// upper bound is inclusive, as softness 0.5 passes and 0.5001 fails.
		QString message; // empty: accepted
	} cases[] = {
		{"valid", bytes(file(kValidParameters)), {}},
		{"65,536 bytes are read", validOfSize(65536), {}},
		{"65,537 bytes are refused unparsed", validOfSize(65537), QStringLiteral("无法读取参数文件。")},
		{"65,537 bytes of garbage", QByteArray(65537, 'x'), QStringLiteral("无法读取参数文件。")},
		{"not JSON", bytes("{\"schema\":"), format},
		{"empty", QByteArray(), format},
		{"top level an array", bytes("[1, 2]"), format},
		{"extra top-level member, even with the rest valid",
		 bytes(file(kValidParameters, R"("comment": "x", "schema": "orv08-matting-details", "version": 1)")),
		 QStringLiteral("参数文件包含不支持的字段：comment")},
		{"extra member named before a wrong schema",
		 bytes(file(kValidParameters, R"("aaa": 1, "schema": "other", "version": 1)")),
		 QStringLiteral("参数文件包含不支持的字段：aaa")},
		{"version 1.0",
		 bytes(file(kValidParameters, R"("schema": "orv08-matting-details", "version": 1.0)")),
		 {}},
		{"version \"1\"", bytes(file(kValidParameters, R"("schema": "orv08-matting-details", "version": "1")")),
		 schema},
		{"version 1.5", bytes(file(kValidParameters, R"("schema": "orv08-matting-details", "version": 1.5)")),
		 schema},
		{"version 2", bytes(file(kValidParameters, R"("schema": "orv08-matting-details", "version": 2)")),
		 schema},
		{"version missing", bytes(file(kValidParameters, R"("schema": "orv08-matting-details")")), schema},
		{"other schema", bytes(file(kValidParameters, R"("schema": "orv08-matting", "version": 1)")), schema},
		{"parameters an array",
		 bytes(R"({"schema": "orv08-matting-details", "version": 1, "parameters": [1,2,3,4,5,6,7]})"), schema},
		{"six of the seven", bytes(file(R"("similarity": 0.2, "softness": 0.05, "low": 0.3, "high": 0.8,
			"edge_adjust": 0, "despill": 1)")),
		 count},
		{"seven plus an eighth: the count comes first", bytes(file(kValidParameters + R"(, "zzz": 1)")), count},
		{"seven with one unknown name",
		 bytes(file(R"("similarity": 0.2, "softness": 0.05, "low": 0.3, "high": 0.8, "edge_adjust": 0,
			"despill": 1, "desat": true)")),
		 QStringLiteral("参数文件包含不支持的字段：desat")},
		{"softness 0", bytes(file(with("softness", "0"))), badValue.arg("softness")},
		{"softness 0.001", bytes(file(with("softness", "0.001"))), {}},
		{"softness 0.5", bytes(file(with("softness", "0.5"))), {}},
		{"softness 0.5001", bytes(file(with("softness", "0.5001"))), badValue.arg("softness")},
		{"similarity -0.0001", bytes(file(with("similarity", "-0.0001"))), badValue.arg("similarity")},
		{"despill 2.01", bytes(file(with("despill", "2.01"))), badValue.arg("despill")},
		{"edge_adjust as the string 0.2", bytes(file(with("edge_adjust", "\"0.2\""))),
		 badValue.arg("edge_adjust")},
		{"edge_adjust -1 and despill 2", bytes(file(with("edge_adjust", "-1"))), {}},
		{"large number", bytes(file(with("high", "1e300"))), badValue.arg("high")},
		{"null value", bytes(file(with("low", "null"))), badValue.arg("low")},
		{"first bad number in file order wins",
		 bytes(file(
			 R"("despill": 9, "similarity": 9, "softness": 0.05, "low": 0.3, "high": 0.8, "edge_adjust": 0,
			"desaturate": true)")),
		 badValue.arg("similarity")},
		{"desaturate 0", bytes(file(with("desaturate", "0"))), QStringLiteral("参数类型无效：desaturate")},
		{"numbers before the boolean",
		 bytes(file(R"("similarity": 0.2, "softness": 0, "low": 0.3, "high": 0.8, "edge_adjust": 0, "despill": 1,
			"desaturate": "yes")")),
		 badValue.arg("softness")},
		{"low 0.999 with high 1",
		 bytes(file(R"("similarity": 0.2, "softness": 0.05, "low": 0.999, "high": 1.0,
			"edge_adjust": 0, "despill": 1, "desaturate": false)")),
		 {}},
		{"low equal to high", bytes(file(R"("similarity": 0.2, "softness": 0.05, "low": 0.5, "high": 0.5,
			"edge_adjust": 0, "despill": 1, "desaturate": false)")),
		 QStringLiteral("透明下限必须小于保留下限。")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const MattingFileCheck check = parseMattingFile(c.content);
		// An empty message stands for acceptance, so a case needs no separate flag.
		EXPECT_EQ(check.ok, c.message.isEmpty());
		EXPECT_EQ(check.message.toStdString(), c.message.toStdString());
	}
}

TEST(MattingFile, AcceptedValuesAreTheFilesValues)
{
	const MattingFileCheck check = parseMattingFile(bytes(file(kValidParameters)));
	ASSERT_TRUE(check.ok);
	// Exact comparison works because the literal here and the number in the file are the same
	// decimal, rounded to the same double.
	EXPECT_EQ(check.values.similarity, 0.2);
	EXPECT_EQ(check.values.softness, 0.05);
	EXPECT_EQ(check.values.low, 0.3);
	EXPECT_EQ(check.values.high, 0.8);
	EXPECT_EQ(check.values.edge_adjust, -0.25);
	EXPECT_EQ(check.values.despill, 1.5);
	EXPECT_TRUE(check.values.desaturate);
}

// The export writes what the filter renders, so the module's own import takes
// every file the module writes, whatever the stored values are.
TEST(MattingFile, ExportedValuesAreClampedAndAcceptedByTheImport)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const struct {
		const char *name;
		double similarity, softness, low, high, edge, despill;
		// Low is limited to 0..0.999 first, then high is raised to at least low + 0.001: low 5
		// gives 0.999 and 1.0, and two values of 0.5 give 0.5 and 0.501. NaN ends at the lower
		// bound, so similarity turns to 0 and high to 0.001.
		MattingDetails expected;
	} cases[] = {
		{"in range: unchanged", 0.2, 0.05, 0.3, 0.8, -0.25, 1.5, {0.2, 0.05, 0.3, 0.8, -0.25, 1.5, true}},
		{"low equal to high, softness 0",
		 0.08,
		 0.0,
		 0.5,
		 0.5,
		 0.0,
		 0.0,
		 {0.08, 0.001, 0.5, 0.501, 0.0, 0.0, true}},
		{"low above high", 0.08, 0.05, 0.9, 0.2, 0.0, 0.0, {0.08, 0.05, 0.9, 0.901, 0.0, 0.0, true}},
		{"low at its top", 0.08, 0.05, 5.0, 0.0, 0.0, 0.0, {0.08, 0.05, 0.999, 1.0, 0.0, 0.0, true}},
		{"out of range and not numbers", nan, 9.0, -3.0, nan, 7.0, -1.0, {0.0, 0.5, 0.0, 0.001, 1.0, 0.0, true}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		r417::DataRef settings(obs_data_create());
		obs_data_set_double(settings.get(), "similarity", c.similarity);
		obs_data_set_double(settings.get(), "softness", c.softness);
		obs_data_set_double(settings.get(), "low", c.low);
		obs_data_set_double(settings.get(), "high", c.high);
		obs_data_set_double(settings.get(), "edge_adjust", c.edge);
		obs_data_set_double(settings.get(), "despill", c.despill);
		obs_data_set_bool(settings.get(), "desaturate", true);
		const MattingDetails v = renderedMattingDetails(settings.get());
		EXPECT_DOUBLE_EQ(v.similarity, c.expected.similarity);
		EXPECT_DOUBLE_EQ(v.softness, c.expected.softness);
		EXPECT_DOUBLE_EQ(v.low, c.expected.low);
		EXPECT_DOUBLE_EQ(v.high, c.expected.high);
		EXPECT_DOUBLE_EQ(v.edge_adjust, c.expected.edge_adjust);
		EXPECT_DOUBLE_EQ(v.despill, c.expected.despill);

		const QByteArray document = mattingFileDocument(v);
		// The written document goes through the same parser as any other file. Since that parser
		// refuses low equal to high, the gap of 0.001 has to survive the conversion to text.
		const MattingFileCheck check = parseMattingFile(document);
		ASSERT_TRUE(check.ok) << check.message.toStdString() << "\n" << document.constData();
		EXPECT_EQ(check.values.low, v.low);
		EXPECT_EQ(check.values.high, v.high);
		EXPECT_EQ(check.values.similarity, v.similarity) << "numbers are written to round-trip exactly";
	}
}

TEST(MattingFile, DocumentIsSortedIndentedWithIntegerVersion)
{
	const QByteArray document = mattingFileDocument({0.08, 0.05, 0.383, 0.82, 0.0, 0.0, true});
	const int parameters = document.indexOf("\"parameters\"");
	const int schema = document.indexOf("\"schema\"");
	const int version = document.indexOf("\"version\": 1\n");
	// indexOf gives -1 for a missing text. Testing only parameters against 0 is enough, since the
	// strict comparisons put the other two above it. The newline searched for after the 1 rules
	// out both 1.0 and a following member.
	EXPECT_TRUE(parameters >= 0 && parameters < schema && schema < version) << document.constData();
	EXPECT_LT(document.indexOf("\"desaturate\""), document.indexOf("\"despill\""));
	EXPECT_TRUE(document.contains("\n    \"parameters\": {\n        \"desaturate\": true"));
}

// The size limit is a bounded read: pipes and devices are refused before any
// read, so none can stall the UI thread or grow memory.
TEST(MattingFile, ReaderTakesOnlyRegularFilesAndAtMostOneByteOverTheLimit)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString big = dir.filePath("big.json");
	{
		// The inner block ends the life of f, which closes it and writes out its buffer before
		// readMattingFile opens the path.
		QFile f(big);
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(QByteArray(1 << 20, ' '));
	}
	QByteArray read;
	ASSERT_TRUE(readMattingFile(big, &read));
	EXPECT_EQ(read.size(), kMattingFileLimit + 1) << "one byte over the limit tells that it is too large";
	// The content is nothing but blanks, which would be a format error, so this message shows that
	// the size test came first.
	EXPECT_EQ(parseMattingFile(read).message.toStdString(), "无法读取参数文件。");

	const QString exact = dir.filePath("exact.json");
	{
		QFile f(exact);
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(validOfSize(65536));
	}
	ASSERT_TRUE(readMattingFile(exact, &read));
	EXPECT_TRUE(parseMattingFile(read).ok);

	const QString fifo = dir.filePath("pipe.json");
	// Opening a FIFO for reading normally waits for a writer, so the reader has to learn the file
	// type without such a wait.
	ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	EXPECT_FALSE(readMattingFile(fifo, &read)) << "a FIFO without a writer must neither block nor be read";
	// /dev/zero delivers bytes without end. A directory and a missing path give false as well.
	EXPECT_FALSE(readMattingFile(QStringLiteral("/dev/zero"), &read));
	EXPECT_FALSE(readMattingFile(dir.path(), &read));
	EXPECT_FALSE(readMattingFile(dir.filePath("missing.json"), &read));

	const QString link = dir.filePath("zero.json");
	// The link has an ordinary name, so the type test must look at the target and not at the link
	// itself.
	ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
	EXPECT_FALSE(readMattingFile(link, &read)) << "a link to a device is refused too";
}
