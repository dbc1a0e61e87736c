// The module's scene-background worker: renders a posted background source, or
// a camera-and-background group, once off screen on the host's graphics
// thread, so that its filters run while it is not on the program output.
// Posts never wait; while one render is in flight further posts are counted
// and dropped.
#pragma once

#include <obs.h>

#include <cstdint>

struct scene_bg08_worker_stats {
	uint64_t posted = 0;          // posts accepted while running
	uint64_t queued = 0;          // jobs handed to the thread
	uint64_t coalesced = 0;       // posts dropped while a job was in flight
	uint64_t finished = 0;        // jobs rendered, skipped or dropped
	uint64_t rendered = 0;        // jobs that drew their source
	uint64_t targets_created = 0; // creations of the render target
	uint64_t render_ns = 0;       // time spent in render tasks
};

// Posts are accepted from now on.
void scene_bg08_worker_enable();
// Posts one prewarm of a colour, image or video source or of a camera group;
// true when taken or dropped because a job is in flight. Not from the
// graphics thread.
bool scene_bg08_prewarm_source(obs_source_t *source);
// Stops and joins the thread and frees the render target; posts are refused
// until enabled again. Safe when the worker never started, and at module
// unload, when the host's graphics thread has already stopped.
void scene_bg08_worker_stop();
struct scene_bg08_worker_stats scene_bg08_worker_stats();

// The render target's size for a source of this size: at most 640 wide, the
// aspect kept, at least 1 high.
void scene_bg08_prewarm_size(uint32_t width, uint32_t height, uint32_t *target_width, uint32_t *target_height);
