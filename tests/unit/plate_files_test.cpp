// Clean-plate files: the plate index document and its checks, path identity
// under each letter-case rule, export names and file tokens; the plate BMP
// (header, pixels, its own reader), the eight-frame average with its motion
// check and memory guard, and the thumbnail decode's limits.
#include "editors/plate_accumulator.h"
#include "editors/plate_image.h"
#include "editors/plate_index.h"
#include "editors/plate_thumbnail.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// The strings go in without JSON escaping, so callers write escapes themselves: the line feed case
// passes a backslash and an n. A raw control character would break the JSON and be rejected for
// the wrong reason.
QByteArray entryJson(const QString &id, const QString &name, const QString &path)
{
	return QStringLiteral(
		       R"({"created":"2026-01-02T03:04:05Z","height":4,"id":"%1","name":"%2","path":"%3","width":6})")
		.arg(id, name, path)
		.toUtf8();
}

// The tail holds everything after the entries, so a case can change or drop the version without
// rebuilding the rest.
QByteArray indexJson(const QList<QByteArray> &entries, const QByteArray &tail = "\"next\":3,\"version\":1")
{
	QByteArray out = "{\"entries\":[";
	for (int i = 0; i < entries.size(); ++i)
		out += (i ? "," : "") + entries[i];
	return out + "]," + tail + "}";
}

TEST(PlateIndex, ValidityChecksRejectTheWholeIndex)
{
	// Every entry has its own id and path, so only the count can reject the list of 257; its first
	// 256 are accepted.
	QList<QByteArray> many;
	for (int i = 0; i < 257; ++i)
		many.push_back(entryJson(QStringLiteral("id%1").arg(i), QStringLiteral("n"),
					 QStringLiteral("/p/%1.bmp").arg(i)));
	const QByteArray a = entryJson("a", "one", "/plates/a.bmp");
	// The invalid rows are each meant to break one rule. A missing "next" is not such a rule, as
	// the next test shows, so the rows without it fail for another reason. The path with dots
	// resolves to /plates/a.bmp and so repeats the first entry. The last row's result follows the
	// platform's letter-case rule.
	const struct {
		const char *name;
		QByteArray bytes;
		bool valid;
	} cases[] = {
		{"empty bytes: a valid, empty index", QByteArray(), true},
		{"one entry", indexJson({a}), true},
		{"256 entries", indexJson(many.mid(0, 256)), true},
		{"257 entries", indexJson(many), false},
		{"version 2", indexJson({a}, "\"next\":3,\"version\":2"), false},
		{"no version", indexJson({a}, "\"next\":3"), false},
		{"no entries", "{\"next\":3,\"version\":1}", false},
		{"entries not an array", "{\"entries\":{},\"version\":1}", false},
		{"not JSON", "{\"entries\":[", false},
		{"an array document", "[]", false},
		{"duplicate id", indexJson({a, entryJson("a", "two", "/plates/b.bmp")}), false},
		{"empty id", indexJson({entryJson("", "one", "/plates/a.bmp")}), false},
		{"blank name", indexJson({entryJson("a", "  ", "/plates/a.bmp")}), false},
		{"48-unit name", indexJson({entryJson("a", QString(48, QLatin1Char('x')), "/plates/a.bmp")}), true},
		{"49-unit name", indexJson({entryJson("a", QString(49, QLatin1Char('x')), "/plates/a.bmp")}), false},
		{"line feed in the name", indexJson({entryJson("a", "x\\ny", "/plates/a.bmp")}), false},
		{"carriage return in the name", indexJson({entryJson("a", "x\\ry", "/plates/a.bmp")}), false},
		{"empty path", indexJson({entryJson("a", "one", "")}), false},
		{"one file twice through . and //", indexJson({a, entryJson("b", "two", "/plates/./x/..//a.bmp")}),
		 false},
		{"paths differing in case only", indexJson({a, entryJson("b", "two", "/plates/A.bmp")}),
		 !plateindex::kPathsIgnoreCase},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const plateindex::Document doc = plateindex::parse(c.bytes);
		EXPECT_EQ(doc.valid, c.valid);
		if (!c.valid) {
			// A rejected index yields no entries at all, not the ones read before the bad one.
			EXPECT_TRUE(doc.entries.isEmpty());
		}
	}
}

TEST(PlateIndex, NextIsAWholeNumberClampedTo1To1e9)
{
	// Two kinds of bad number are told apart. Whole numbers that fit in an int are clamped, so
	// 2147483647 becomes 1000000000. Anything else, such as 2147483648, 1.5, a string or null,
	// falls back to 1.
	const struct {
		const char *next;
		int expected;
	} cases[] = {{"7", 7},
		     {"0", 1},
		     {"-5", 1},
		     {"1000000001", 1000000000},
		     {"2147483647", 1000000000},
		     {"2147483648", 1},
		     {"1.5", 1},
		     {"\"7\"", 1},
		     {"null", 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.next);
		const QByteArray bytes = QByteArray("{\"entries\":[],\"next\":") + c.next + ",\"version\":1}";
		const plateindex::Document doc = plateindex::parse(bytes);
		// A bad counter never makes the document invalid; the entries would still be usable.
		EXPECT_TRUE(doc.valid);
		EXPECT_EQ(doc.next, c.expected);
	}
	EXPECT_EQ(plateindex::parse("{\"entries\":[],\"version\":1}").next, 1);
}

TEST(PlateIndex, WrittenCompactWithSortedKeysAndReadBack)
{
	plateindex::Entry e;
	e.id = QStringLiteral("0c4c1d7e-0000-4000-8000-000000000001");
	e.name = QStringLiteral("空背景 01");
	e.path = QStringLiteral("/plates/a.bmp");
	e.created = QStringLiteral("2026-01-02T03:04:05Z");
	e.size = QSize(1920, 1080);
	const QByteArray bytes = plateindex::serialise({e}, 2);
	EXPECT_EQ(bytes,
		  QStringLiteral(
			  R"({"entries":[{"created":"2026-01-02T03:04:05Z","height":1080,)"
			  R"("id":"0c4c1d7e-0000-4000-8000-000000000001","name":"空背景 01","path":"/plates/a.bmp",)"
			  R"("width":1920}],"next":2,"version":1})")
			  .toUtf8());
	const plateindex::Document doc = plateindex::parse(bytes);
	ASSERT_TRUE(doc.valid);
	ASSERT_EQ(doc.entries.size(), 1);
	EXPECT_EQ(doc.entries[0].name, e.name);
	EXPECT_EQ(doc.entries[0].size, e.size);
	EXPECT_EQ(doc.next, 2);
	// The stamp is cut to whole seconds and ends in Z, the same form as the created field above.
	EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
			    .match(plateindex::nowStamp())
			    .hasMatch());
	// Lower-case hex without the braces that QUuid adds by default.
	EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
			    .match(plateindex::newId())
			    .hasMatch());
}

TEST(PlatePaths, EachCaseRule)
{
	// Normalising resolves doubled slashes and dot segments but keeps the letter case. Whether
	// case matters is decided later by the third argument of samePath, so both rules can be tested
	// on any platform.
	const QString a = plateindex::normalisePath(QStringLiteral("/plates/Plate.bmp"));
	const QString b = plateindex::normalisePath(QStringLiteral("/plates//x/../plate.bmp"));
	EXPECT_EQ(b, QStringLiteral("/plates/plate.bmp"));
	EXPECT_TRUE(plateindex::samePath(a, b, true)) << "Windows and macOS: one file";
	EXPECT_FALSE(plateindex::samePath(a, b, false)) << "elsewhere: two files";
	EXPECT_TRUE(plateindex::samePath(a, plateindex::normalisePath(QStringLiteral("/plates/./Plate.bmp")), false));
	// An empty path stays empty, while a relative one becomes absolute. Without this exception "no
	// path" could turn into the working directory.
	EXPECT_TRUE(plateindex::normalisePath(QString()).isEmpty());
	EXPECT_TRUE(QDir::isAbsolutePath(plateindex::normalisePath(QStringLiteral("relative.bmp"))));
}

TEST(PlateNames, ExportNamesDefaultNamesAndTokens)
{
	// Every forbidden character becomes one underscore, so the nine in the third row give nine;
	// control characters such as the tab are replaced too. An empty name gets a fallback instead
	// of a bare extension.
	const struct {
		const char *name;
		const char *file;
	} cases[] = {{"a/b:c", "a_b_c.png"},
		     {"", "空背景.png"},
		     {"<>:\"/\\|?*", "_________.png"},
		     {"tab\there", "tab_here.png"},
		     {"空背景 03", "空背景 03.png"}};
	for (const auto &c : cases)
		EXPECT_EQ(plateindex::exportFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
	// The number is padded to at least two digits and never cut, so 123 keeps all three.
	EXPECT_EQ(plateindex::defaultName(QStringLiteral("空背景 %1"), 1), QStringLiteral("空背景 01"));
	EXPECT_EQ(plateindex::defaultName(QStringLiteral("空背景 %1"), 12), QStringLiteral("空背景 12"));
	EXPECT_EQ(plateindex::defaultName(QStringLiteral("空背景 %1"), 123), QStringLiteral("空背景 123"));
	// File names carry a random token, never an address.
	QSet<QString> tokens;
	for (int i = 0; i < 16; ++i) {
		const QString token = plateindex::fileToken();
		EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(token).hasMatch())
			<< token.toStdString();
		tokens.insert(token);
	}
	// Only more than one distinct token is required: a constant token fails, while a chance repeat
	// does not.
	EXPECT_GT(tokens.size(), 1);
}

// Frames for the accumulator: every pixel `base`, with per-pixel changes.
QImage solid(int w, int h, QColor colour)
{
	// This format stores red first, whereas the BMP stores blue first, so the capture has to
	// reorder the channels on the way out.
	QImage frame(w, h, QImage::Format_RGBX8888);
	frame.fill(colour);
	return frame;
}

TEST(PlateCapture, EightFramesGiveTheExactBmp)
{
	QTemporaryDir dir;
	PlateAccumulator capture;
	const int w = 5, h = 3;
	for (int i = 0; i < 8; ++i) {
		QImage frame = solid(w, h, QColor(10, 20, 30));
		frame.setPixelColor(4, 2, QColor(250, 0, 128));
		// Pixel 1 is not sampled by the motion check: its red sums to 1607.
		frame.setPixelColor(1, 0, QColor(i == 7 ? 207 : 200, 7, 9));
		ASSERT_EQ(capture.add(frame), PlateAccumulator::Step::Added) << i;
	}
	// The ninth frame is refused and must not change the sums: the file written next still has to
	// match eight frames.
	EXPECT_EQ(capture.add(solid(w, h, QColor(10, 20, 30))), PlateAccumulator::Step::Full);
	const QString path = dir.filePath(QStringLiteral("plate.bmp"));
	ASSERT_TRUE(capture.write(path));
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	const QByteArray bytes = file.readAll();

	// The header is built by hand from the BMP layout instead of calling bmpHeader, so a mistake
	// there cannot hide in the expected bytes. For 5×3 pixels the file size is 60 + 54 = 114.
	uchar hd[54] = {};
	hd[0] = 'B';
	hd[1] = 'M';
	qToLittleEndian<uint32_t>(w * h * 4 + 54, hd + 2);
	qToLittleEndian<uint32_t>(54, hd + 10);
	qToLittleEndian<uint32_t>(40, hd + 14);
	qToLittleEndian<int32_t>(w, hd + 18);
	// A negative height marks the rows as stored from the top down, so the pixels below are laid
	// out in the same order as the frame.
	qToLittleEndian<int32_t>(-h, hd + 22);
	qToLittleEndian<uint16_t>(1, hd + 26);
	qToLittleEndian<uint16_t>(32, hd + 28);
	qToLittleEndian<uint32_t>(w * h * 4, hd + 34);
	QByteArray expected(reinterpret_cast<const char *>(hd), 54);
	for (int i = 0; i < w * h; ++i) {
		const char pixel[4] = {30, 20, 10, char(255)};
		expected.append(pixel, 4);
	}
	const auto setPixel = [&](int x, int y, int b, int g, int r) {
		// At 32 bits per pixel the rows need no padding, so the offset is direct: pixel (4, 2)
		// starts at 54 + (2 × 5 + 4) × 4 = 110.
		char *p = expected.data() + 54 + (y * w + x) * 4;
		p[0] = char(b);
		p[1] = char(g);
		p[2] = char(r);
	};
	setPixel(4, 2, 128, 0, 250);
	// 1607 / 8 is 200.875, so this pixel shows that the average is cut down to 200; rounding to
	// nearest would give 201.
	setPixel(1, 0, 9, 7, 200); // 1607 >> 3
	EXPECT_EQ(bytes, expected);

	// It reads back, through its own reader and the image reader alike.
	EXPECT_EQ(plateimage::headerSize(path), QSize(w, h));
	const QImage own = plateimage::read(path);
	ASSERT_EQ(own.size(), QSize(w, h));
	EXPECT_EQ(own.pixel(1, 0), qRgb(200, 7, 9));
	EXPECT_EQ(own.pixel(4, 2), qRgb(250, 0, 128));
	QImageReader reader(path);
	EXPECT_EQ(reader.size(), QSize(w, -h)) << "a top-down BMP reports a negative height";
	EXPECT_EQ(reader.read().convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
}

TEST(PlateCapture, MotionAboveSixCancelsAndSizeChangesAreCaught)
{
	// 74 pixels: samples 0 and 37 (2 samples, 6 channel values).
	const int w = 74, h = 1;
	const QImage reference = solid(w, h, QColor(100, 100, 100));
	QImage six = solid(w, h, QColor(106, 106, 106));
	// One channel of one sample is a single step higher: (5 × 6 + 7) / 6 = 6.17, the smallest
	// excess these two samples can show.
	QImage above = six;
	above.setPixelColor(37, 0, QColor(107, 106, 106));
	QImage unsampled = solid(w, h, QColor(100, 100, 100));
	// Pixel 36 lies just before the second sample, so even a jump to white there goes unseen.
	unsampled.setPixelColor(36, 0, QColor(255, 255, 255));
	EXPECT_DOUBLE_EQ(PlateAccumulator::motionMean(reference, six), 6.0);
	EXPECT_DOUBLE_EQ(PlateAccumulator::motionMean(reference, unsampled), 0.0);
	const struct {
		const char *name;
		QImage frame;
		PlateAccumulator::Step step;
	} cases[] = {
		{"mean exactly 6.0", six, PlateAccumulator::Step::Added},
		{"6.0 + 1/6", above, PlateAccumulator::Step::Motion},
		{"a change between samples", unsampled, PlateAccumulator::Step::Added},
		{"another size", solid(73, 1, QColor(100, 100, 100)), PlateAccumulator::Step::SizeChanged},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// A fresh capture for each row: its first frame has nothing to be compared with and is
		// always expected to be added.
		PlateAccumulator capture;
		ASSERT_EQ(capture.add(reference), PlateAccumulator::Step::Added);
		EXPECT_EQ(capture.add(c.frame), c.step);
	}
}

TEST(PlateCapture, NotEnoughMemoryIsRefusedBeforeAllocating)
{
	// The memory query is a static, replaceable function shared by every capture, so it is saved
	// here and put back below. The checks in between are all EXPECT, which do not leave the test
	// early.
	const auto saved = PlateAccumulator::availableMemory;
	const QImage frame = solid(64, 36, QColor(1, 2, 3));
	// Twelve bytes per pixel: 64 × 36 × 12 = 27648.
	EXPECT_EQ(PlateAccumulator::bytesNeeded(frame.size()), uint64_t(64 * 36 * 12));
	const uint64_t need = PlateAccumulator::bytesNeeded(frame.size());
	// One byte short is refused and the exact amount is accepted, which pins the comparison to
	// "less than needed".
	PlateAccumulator::availableMemory = [need] {
		return need - 1;
	};
	PlateAccumulator refused;
	EXPECT_EQ(refused.add(frame), PlateAccumulator::Step::OutOfMemory);
	// A refusal leaves the capture as if no frame had been offered: no count and no size.
	EXPECT_EQ(refused.count(), 0);
	EXPECT_TRUE(refused.size().isEmpty());
	PlateAccumulator::availableMemory = [need] {
		return need;
	};
	PlateAccumulator taken;
	EXPECT_EQ(taken.add(frame), PlateAccumulator::Step::Added);
	PlateAccumulator::availableMemory = saved;
	// A frame at the limit (16384²) needs 3 GiB: a real figure for the check.
	EXPECT_EQ(PlateAccumulator::bytesNeeded(QSize(16384, 16384)), uint64_t(16384) * 16384 * 12);
	// The real figure varies by machine, so only zero is ruled out; with zero every capture would
	// be refused.
	EXPECT_GT(PlateAccumulator::systemAvailableMemory(), uint64_t(0));
}

TEST(PlateImage, OwnPlatesNeedNoReaderLimitAndImportsGetTheFrameLimit)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("own.bmp"));
	// The callback fills one row at a time in the file's own order of blue, green, red, alpha.
	// Blue carries x and green carries y, so a swapped row, column or channel shows in the pixel
	// check below.
	ASSERT_TRUE(plateimage::writeBmp(path, 3, 2, [](uint32_t y, uint8_t *out) {
		for (int x = 0; x < 3; ++x) {
			out[x * 4 + 0] = uint8_t(x);
			out[x * 4 + 1] = uint8_t(y);
			out[x * 4 + 2] = 77;
			out[x * 4 + 3] = 255;
		}
	}));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	// A reader refusing every picture stands for one refusing a 16384² plate.
	const int limit = QImageReader::allocationLimit();
	QImageReader::setAllocationLimit(0);
	QImageReader::setAllocationLimit(1);
#endif
	const QImage image = plateimage::read(path);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	// The limit belongs to the whole process, so it is restored before the ASSERT, which could
	// leave the test.
	QImageReader::setAllocationLimit(limit);
#endif
	ASSERT_EQ(image.size(), QSize(3, 2));
	// Pixel (2, 1) was written as blue 2, green 1, red 77, and qRgb takes red first.
	EXPECT_EQ(image.pixel(2, 1), qRgb(77, 1, 2));
	plateimage::raiseReaderLimit();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
	// Qt counts this limit in megabytes: a 16384 × 16384 picture at four bytes per pixel needs
	// 1024 of them.
	EXPECT_GE(qint64(QImageReader::allocationLimit()) * 1024 * 1024, qint64(16384) * 16384 * 4);
#endif
	// 54 bytes whose sizes disagree with the file are not taken for a plate.
	EXPECT_FALSE(plateimage::parseBmpHeader(plateimage::bmpHeader(3, 2), 54).isValid());
	// A header is accepted only together with the matching file length: 54 + 3 × 2 × 4 = 78 bytes.
	EXPECT_EQ(plateimage::parseBmpHeader(plateimage::bmpHeader(3, 2), 54 + 24), QSize(3, 2));
	EXPECT_TRUE(plateimage::bmpHeader(16384, 16384).size() == 54) << "1073741878 bytes fit in 32 bits";
	// 40000 × 30000 × 4 is 4.8 billion bytes, more than the 32-bit size field can hold, so no
	// header is produced.
	EXPECT_TRUE(plateimage::bmpHeader(40000, 30000).isEmpty());
}

// A pipe at a plate's path (a tool or a hand-edited collection can put one
// there): no read opens it for good, each finds no picture.
TEST(PlateImage, APipeIsNoPictureAndBlocksNoRead)
{
	QTemporaryDir dir;
	const QString fifo = dir.filePath(QStringLiteral("plate.png"));
	// Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
	// that lost its protection would therefore hang the test rather than fail a check.
	ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	EXPECT_FALSE(plateimage::headerSize(fifo).isValid());
	EXPECT_TRUE(plateimage::read(fifo).isNull());
	EXPECT_FALSE(plateimage::decodedSize(fifo).isValid());
	EXPECT_EQ(loadThumbnail(fifo).errorKey, QStringLiteral("PlateLibrary.BadFile"));
	EXPECT_FALSE(plateimage::headerSize(dir.path()).isValid()) << "a folder";
}

// A BMP header alone (no pixels): the size is read, the pixels cannot be.
QString headerOnly(const QTemporaryDir &dir, const char *name, uint32_t w, uint32_t h)
{
	const QString path = dir.filePath(QString::fromUtf8(name));
	QFile file(path);
	// EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
	// function that returns one.
	EXPECT_TRUE(file.open(QIODevice::WriteOnly));
	file.write(plateimage::bmpHeader(w, h));
	return path;
}

QString pngOf(const QTemporaryDir &dir, const char *name, int w, int h)
{
	// A real, decodable picture, for the cases where loading has to get as far as the pixels.
	const QString path = dir.filePath(QString::fromUtf8(name));
	QImage image(w, h, QImage::Format_RGB32);
	image.fill(qRgb(40, 80, 120));
	EXPECT_TRUE(image.save(path, "PNG"));
	return path;
}

TEST(PlateThumbnail, LimitsAndSizes)
{
	QTemporaryDir dir;
	// Thumbnails fit a 280×160 box and keep their proportions: 2048 × 280 / 16384 = 35, and a
	// square is held to 160 by the height. The oversized files are bare headers and still report
	// BadFile rather than DecodeFailed, so the size is judged before the pixels. On failure the
	// size is an invalid QSize, while a null image reports 0×0, hence the two different empty
	// values.
	const struct {
		const char *name;
		QString path;
		const char *errorKey;
		QSize size, thumbnail;
	} cases[] = {
		{"16384 × 2048: exactly 33554432 px",
		 pngOf(dir, "limit.png", 16384, 2048),
		 "",
		 {16384, 2048},
		 {280, 35}},
		{"16384 × 2049", headerOnly(dir, "tall.bmp", 16384, 2049), "PlateLibrary.BadFile", {}, {0, 0}},
		{"16385 × 100", headerOnly(dir, "wide.bmp", 16385, 100), "PlateLibrary.BadFile", {}, {0, 0}},
		{"no file", dir.filePath(QStringLiteral("missing.png")), "PlateLibrary.BadFile", {}, {0, 0}},
		{"a header without its pixels",
		 headerOnly(dir, "short.bmp", 64, 36),
		 "PlateLibrary.DecodeFailed",
		 {},
		 {0, 0}},
		{"100 × 50 is scaled up", pngOf(dir, "small.png", 100, 50), "", {100, 50}, {280, 140}},
		{"1000 × 1000", pngOf(dir, "square.png", 1000, 1000), "", {1000, 1000}, {160, 160}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const ThumbnailResult r = loadThumbnail(c.path);
		EXPECT_EQ(r.errorKey, QString::fromUtf8(c.errorKey));
		EXPECT_EQ(r.size, c.size);
		EXPECT_EQ(r.thumbnail.size(), c.thumbnail);
	}
	const ThumbnailResult hd = loadThumbnail(pngOf(dir, "hd.png", 1920, 1080));
	EXPECT_EQ(hd.thumbnail.width(), 280);
	// 1080 × 280 / 1920 is 157.5, so only the upper bound is checked and the rounding is left
	// open.
	EXPECT_LE(hd.thumbnail.height(), 160);
}

} // namespace
