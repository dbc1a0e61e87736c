/*
 * Connects the frame poll's function slots to the filter core and turns the pixel buffers it
 * returns into images that own them.
 */
#include "editors/region_frame_access.h"

#include "core/filter/matting_filter_access.h"
#include "core/scene_background/scene_bg08_grade.h"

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
	// The group's overall grade filter composes the whole picture.
	access.overallTarget = [](obs_source_t *camera, obs_source_t *filter) {
		const scene_bg08_grade_target resolved = scene_bg08_resolve_grade_target(camera, filter, 2);
		Target target;
		// The target takes its own reference, since resolved releases its one when this function
		// returns.
		if (resolved.filter)
			target.source.reset(obs_source_get_ref(resolved.filter.get()));
		target.uuid = resolved.identity_key;
		return target;
	};
	return access;
}

QImage wrapHostPixels(uint8_t *pixels, uint32_t width, uint32_t height, QImage::Format format)
{
	if (!pixels)
		return QImage();
	// The upper limit also keeps the int conversions in range: a row is at most 16384 × 4 = 65536
	// bytes.
	if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide) {
		bfree(pixels);
		return QImage();
	}
	// The buffer is passed a second time as the cleanup argument, which is what freeHostPixels
	// receives.
	QImage image(pixels, int(width), int(height), int(width) * 4, format, freeHostPixels, pixels);
	// A null image has not taken the buffer over, so it is released here.
	if (image.isNull())
		bfree(pixels);
	return image;
}
