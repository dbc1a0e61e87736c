// Reading and writing the module's small user files: a bounded read of a
// regular file that never blocks on a pipe or device, and an atomic replace.
#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Reads at most limit + 1 bytes of a regular file into bytes, so that one
// byte over the limit tells a file that is too large. False (bytes empty)
// when the path is not a regular file (links are followed), cannot be opened
// or a read fails.
bool readRegularFile(const QString &path, qint64 limit, QByteArray *bytes);
// Replaces the file only on a complete write and commit; false leaves an
// existing file as it was, with the reason in error when given.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Ends an open save file written by its caller (written: every write of it
// succeeded): flushes its buffer, then commits. QSaveFile::commit() ignores a
// write that fails only when the buffer goes out there (disk full, file-size
// limit) and would put the cut file in place. False cancels it (an existing
// file stays as it was), with the reason in error when given.
bool commitSaveFile(QSaveFile &file, bool written, QString *error = nullptr);
