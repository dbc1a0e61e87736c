// Clean-plate image files: the 32-bit top-down BMP with its fixed 54-byte
// header that captures write, a reader of exactly that format (which needs no
// image-reader allocation limit), and the header-then-pixels reads of any
// plate or imported picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

namespace plateimage {

constexpr int kHeaderBytes = 54;
constexpr int kMaxSide = 16384;

// The header of a width × height plate; empty when the file size would not
// fit in 32 bits or a side is not positive.
QByteArray bmpHeader(uint32_t width, uint32_t height);
// The size a plate header describes (the file's total size must be given to
// check it); invalid when the bytes are not exactly our format.
QSize parseBmpHeader(const QByteArray &header, qint64 fileSize);

// Writes a plate through an atomic save file: `row(y, out)` fills row y as
// width × 4 bytes B, G, R, A. False at the first failure (the reason in error
// when given); the file appears under its name only when complete, and an
// existing one stays as it was otherwise.
bool writeBmp(const QString &path, uint32_t width, uint32_t height,
	      const std::function<void(uint32_t y, uint8_t *out)> &row, QString *error = nullptr);

// Every read below takes only a regular file (a pipe at the path neither
// blocks it nor is read).
// The picture size the file's header gives, the height taken positive
// (a top-down BMP reports it negative); invalid when unreadable.
QSize headerSize(const QString &path);
// Decodes the file: our plate format by its own reader, anything else through
// the image reader with a limit that covers 16384 × 16384 pictures. A null
// image when unreadable.
QImage read(const QString &path);

// The size the file decodes to, without decoding our own plates (whose
// checked header and exact file size leave nothing to fail); invalid when it
// does not decode.
QSize decodedSize(const QString &path);

// Raises the image reader's allocation limit to cover a 16384 × 16384 ARGB
// picture (Qt 6; Qt 5 has no limit). Idempotent.
void raiseReaderLimit();

} // namespace plateimage
