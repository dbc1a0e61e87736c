// The clean-plate index of one camera: its entries, the compact JSON document
// kept in the camera's private settings, its checks, and the path identity of
// plate files.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace plateindex {

constexpr int kMaxEntries = 256;
constexpr int kMaxNameLength = 48;
constexpr int kMaxNext = 1000000000;

struct Entry {
	QString id;      // random uuid, 36 characters, lower case
	QString name;    // display name, ≤ 48 UTF-16 units, no line breaks
	QString path;    // normalised path of the image file
	QString created; // UTC, "yyyy-MM-ddTHH:mm:ssZ"
	QSize size;
	QImage thumbnail;
	QString error;
	bool thumbnailQueued = false;
};

struct Document {
	bool valid = true;
	QList<Entry> entries;
	int next = 1;
};

// Absolute and cleaned, with forward slashes; empty stays empty.
QString normalisePath(const QString &path);
// Whether the platform's file systems ignore letter case (Windows, macOS).
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr bool kPathsIgnoreCase = true;
#else
constexpr bool kPathsIgnoreCase = false;
#endif
// The key under which two plate paths are compared: case-folded when the
// rule ignores case.
QString pathKey(const QString &path, bool ignoreCase = kPathsIgnoreCase);
// Whether two normalised plate paths name the same file under the rule.
bool samePath(const QString &a, const QString &b, bool ignoreCase = kPathsIgnoreCase);

// A stored name is acceptable: not blank, ≤ 48 units, no line feed or return.
bool validName(const QString &name);

// Reads stored bytes; empty bytes are a valid, empty index. Any failed check
// gives an invalid document without entries.
Document parse(const QByteArray &bytes);
// Compact JSON with sorted keys.
QByteArray serialise(const QList<Entry> &entries, int next);

// "空背景 %1"-style name with the number at least two digits.
QString defaultName(const QString &pattern, int number);
// A new entry id.
QString newId();
// The proposed file name of an exported plate: the name (or "空背景"), each of
// < > : " / \ | ? * and every control character replaced by "_", plus ".png".
QString exportFileName(const QString &name);
// A random 8-digit hexadecimal token that tells plate files of different
// editors apart.
QString fileToken();
// Now in UTC, to the second, with the zone letter Z.
QString nowStamp();

} // namespace plateindex
