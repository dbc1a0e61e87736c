// The module's writers of user files (presets and exports through
// writeFileAtomically, clean plates through plateimage::writeBmp) under a
// failing file system: a write cut short by the file-size limit, at its start
// or only when the last buffer goes out at the commit; a folder, a missing
// folder or a dangling link at the path. What was there stays as it was, no
// temporary file is left, the reason is given, and a later write succeeds.
#include "editors/plate_image.h"
#include "tests/support/file_size_limit.h"
#include "workspace/file_io.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Writer {
	const char *name;
	std::function<bool(const QString &path, QString *error)> write;
	qint64 bytes; // the size of a complete file
};

bool writeText(const QString &path, qint64 size, QString *error)
{
	return writeFileAtomically(path, QByteArray(int(size), 'p'), error);
}

bool writePlate(const QString &path, uint32_t side, QString *error)
{
	return plateimage::writeBmp(
		path, side, side, [side](uint32_t y, uint8_t *out) { std::fill(out, out + 4 * side, uint8_t(y)); },
		error);
}

const Writer kWriters[] = {
	// Held in the device's buffer until the commit.
	{"small text", [](const QString &p, QString *e) { return writeText(p, 10000, e); }, 10000},
	// Written through at once.
	{"large text", [](const QString &p, QString *e) { return writeText(p, 100000, e); }, 100000},
	// Rows of 400 bytes: whole buffers go out as it writes, the last one at the commit.
	{"plate", [](const QString &p, QString *e) { return writePlate(p, 100, e); }, 54 + 100 * 100 * 4},
};

QByteArray fileBytes(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(SaveFiles, ACutWriteNeverReplacesTheFile)
{
	for (const Writer &writer : kWriters) {
		// Cut near the end (the last buffer fails at the commit) and at the start.
		for (const qint64 cut : {writer.bytes - 1, qint64(20)}) {
			SCOPED_TRACE(std::string(writer.name) + " cut at " + std::to_string(cut));
			QTemporaryDir dir;
			ASSERT_TRUE(dir.isValid());
			const QString path = dir.filePath(QStringLiteral("保存.out"));
			const QByteArray original = "the user's earlier file\n";
			writeBytes(path, original);
			QString error;
			bool written = true;
			{
				FileSizeLimit limit{rlim_t(cut)};
				ASSERT_TRUE(limit.ok);
				written = writer.write(path, &error);
			}
			EXPECT_FALSE(written);
			EXPECT_FALSE(error.isEmpty()) << "the reason is given";
			EXPECT_TRUE(fileBytes(path) == original) << "now " << QFileInfo(path).size() << " bytes";
			EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"保存.out"})
				<< "no temporary file left";

			// Space back: the same write goes through.
			error.clear();
			EXPECT_TRUE(writer.write(path, &error)) << error.toStdString();
			EXPECT_EQ(QFileInfo(path).size(), writer.bytes);
		}
	}
}

TEST(SaveFiles, NoFileInPlaceOfAFolderOrThroughABrokenPath)
{
	for (const Writer &writer : kWriters) {
		SCOPED_TRACE(writer.name);
		QTemporaryDir dir;
		ASSERT_TRUE(dir.isValid());
		const QDir root(dir.path());
		ASSERT_TRUE(root.mkdir(QStringLiteral("folder")));
		writeBytes(root.filePath(QStringLiteral("folder/kept")), "kept");
		ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone/target")),
					root.filePath(QStringLiteral("dangling"))));
		for (const char *name : {"folder", "gone/x.out", "dangling"}) {
			SCOPED_TRACE(name);
			QString error;
			EXPECT_FALSE(writer.write(root.filePath(QString::fromUtf8(name)), &error));
			EXPECT_FALSE(error.isEmpty());
		}
		EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("folder"))).isDir());
		EXPECT_EQ(fileBytes(root.filePath(QStringLiteral("folder/kept"))), QByteArray("kept"));
		EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("dangling"))).isSymLink()) << "the link stays";
		EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
			  (QStringList{"dangling", "folder"}));

		// A link to a file yet to be made in an existing folder: written there.
		ASSERT_TRUE(root.mkdir(QStringLiteral("gone")));
		EXPECT_TRUE(writer.write(root.filePath(QStringLiteral("dangling")), nullptr));
		EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("dangling"))).isSymLink());
		EXPECT_EQ(QFileInfo(root.filePath(QStringLiteral("gone/target"))).size(), writer.bytes);
	}
}
