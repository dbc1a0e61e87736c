/*
 * Checks the size in a picture's header before decoding it, so that an unreadable or oversized
 * file is turned away early, and reports which step failed.
 */
#include "editors/plate_thumbnail.h"

#include "editors/plate_image.h"

ThumbnailResult loadThumbnail(const QString &path)
{
	ThumbnailResult result;
	const QSize header = plateimage::headerSize(path);
	// The pixel limit admits 8192 × 4096 exactly, so two sides within kMaxSide can still fail.
	if (header.width() <= 0 || header.height() <= 0 || header.width() > plateimage::kMaxSide ||
	    header.height() > plateimage::kMaxSide || qint64(header.width()) * header.height() > kThumbnailMaxPixels) {
		result.errorKey = QStringLiteral("PlateLibrary.BadFile");
		return result;
	}
	const QImage image = plateimage::read(path);
	if (image.isNull() || image.size() != header) {
		result.errorKey = QStringLiteral("PlateLibrary.DecodeFailed");
		return result;
	}
	result.size = image.size();
	result.thumbnail = image.scaled(280, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
	return result;
}
