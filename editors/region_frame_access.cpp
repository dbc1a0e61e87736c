#include "editors/region_frame_access.h"

#include "core/filter/matting_filter_access.h"

#include <util/bmem.h>

namespace {

void freeHostPixels(void *pixels)
{
	bfree(pixels);
}

} // namespace

RegionFrameAccess RegionFrameAccess::host()
{
	RegionFrameAccess access;
	access.inputSnapshot = direct_filter_get_input_snapshot;
	access.preview = [](obs_source_t *source, uint32_t view, bool full, uint8_t **pixels, uint32_t *width,
			    uint32_t *height, uint64_t *stamp) {
		return direct_filter_get_composition_preview(source, view, 0, 0, full, pixels, width, height, stamp);
	};
	// The camera-and-background groups are not kept by this build: no group
	// has an overall grade target to show.
	access.overallTarget = [](obs_source_t *, obs_source_t *) { return Target{}; };
	return access;
}

QImage wrapHostPixels(uint8_t *pixels, uint32_t width, uint32_t height, QImage::Format format)
{
	if (!pixels)
		return QImage();
	if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide) {
		bfree(pixels);
		return QImage();
	}
	QImage image(pixels, int(width), int(height), int(width) * 4, format, freeHostPixels, pixels);
	if (image.isNull())
		bfree(pixels);
	return image;
}
