// The decode of one plate file for the library's tiles: header checks first,
// then the pixels, then a thumbnail that fits 280 × 160. Runs on any thread
// and touches nothing but its path.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

struct ThumbnailResult {
	QImage thumbnail; // null on failure
	QSize size;       // decoded size; invalid on failure
	QString errorKey; // empty, "PlateLibrary.BadFile" or "PlateLibrary.DecodeFailed"
};

constexpr qint64 kThumbnailMaxPixels = 33554432;

ThumbnailResult loadThumbnail(const QString &path);
