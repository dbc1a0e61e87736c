// What the region editor's frame poll reads from the matting filter: its input
// snapshots, its composition previews and, for a camera in its background
// group, the group's overall grade target. Host buffers are wrapped, not
// copied, into images that free them with the host allocator.
#pragma once

#include "core/host/obs_holders.h"

#include <obs.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

struct RegionFrameAccess {
	// A newer input snapshot than `since` (RGBA, stride width × 4; the caller
	// owns the buffer), see direct_filter_get_input_snapshot.
	std::function<bool(obs_source_t *filter, uint8_t **pixels, uint32_t *width, uint32_t *height, uint64_t since,
			   uint64_t *stamp)>
		inputSnapshot;
	// A composition preview of `view` (0 matte, 2 composite) whose stamp
	// differs from *stamp; stamp is in/out.
	std::function<bool(obs_source_t *source, uint32_t view, bool full, uint8_t **pixels, uint32_t *width,
			   uint32_t *height, uint64_t *stamp)>
		preview;
	// The source whose composite a camera's background group shows, with its
	// id; an empty source and id when nothing resolves.
	struct Target {
		r417::SourceRef source;
		std::string uuid;
	};
	std::function<Target(obs_source_t *camera, obs_source_t *filter)> overallTarget;

	// The filter core's accessors.
	static RegionFrameAccess host();
};

// The largest picture side a snapshot may have.
constexpr uint32_t kMaxFrameSide = 16384;

// Takes over a host-allocated buffer of width × height × 4 bytes as an image
// of `format` that calls bfree when its last copy goes. A null image (the
// buffer freed at once) for a null buffer or a size outside 1..16384.
QImage wrapHostPixels(uint8_t *pixels, uint32_t width, uint32_t height, QImage::Format format);
