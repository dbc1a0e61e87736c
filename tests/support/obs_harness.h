// Headless libobs for tests and benchmarks: start-up under X11/EGL with
// libobs-opengl, the built module loaded from its file, rendering to RGBA,
// graphics ticks and tasks, and captured log lines.
#pragma once

#include <obs.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testenv {

struct Options {
	uint32_t width = 64;
	uint32_t height = 64;
	uint32_t fps = 30;
	bool loadModule = true;  // the module under test (R417_MODULE_SO)
	bool hostFilters = true; // obs-filters (chroma key, Apply LUT)
	bool hostFfmpeg = false; // obs-ffmpeg (ffmpeg_source)
};

// Starts libobs and loads the modules; false (with a reason on stderr) on failure.
bool start(const Options &options = {});
// Shuts libobs down; returns the number of bmem allocations left.
long stop();
bool running();

// Opens and initialises a module file with its data folder.
obs_module_t *loadModule(const char *file, const char *dataDir);
obs_module_t *moduleUnderTest();

// Pipe descriptor that start() writes one byte to once libobs is up (see obs_main).
void setReadyFd(int fd);

struct Image {
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<uint8_t> rgba;
	uint32_t at(uint32_t x, uint32_t y) const; // 0xAABBGGRR
	const uint8_t *px(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Renders the source into a width×height RGBA target (cleared to transparent
// black) and reads it back.
Image render(obs_source_t *source, uint32_t width, uint32_t height);
// Runs `draw` inside a cleared width×height RGBA target with a pixel
// projection, then reads the target back; works on any thread.
Image renderWith(uint32_t width, uint32_t height, const std::function<void()> &draw);

// Waits for n graphics ticks (video-source updates are applied on a tick).
void waitTicks(int n);
// Runs fn on the graphics thread and waits for it.
void runGraphicsTask(const std::function<void()> &fn);

// Log lines seen since construction.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	std::vector<std::string> lines() const;
	int count(const std::string &needle) const;
	bool contains(const std::string &needle) const { return count(needle) > 0; }
	void clear();

	void add(const std::string &line);

private:
	mutable std::mutex mutex_;
	std::vector<std::string> lines_;
};

// Registers a tiny input source type "r417_test_solid" (settings "color"
// 0xAABBGGRR, "width", "height") that draws a solid colour with alpha.
void registerSolidSource();

} // namespace testenv
