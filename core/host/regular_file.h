// Opening a file the module reads from outside input: only a regular file, and
// never blocking on a pipe or device (a FIFO without a writer would hold the
// opening thread for good).
#pragma once

#include <QFile>
#include <QString>

namespace r417 {

// Opens `path` read-only into `file` when it is a regular file (links are
// followed); false, with `file` closed, otherwise.
bool openRegularFile(const QString &path, QFile &file);

} // namespace r417
