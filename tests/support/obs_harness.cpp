#include "tests/support/obs_harness.h"

#include "core/host/obs_compat.h"
#include "tests/support/linked_module.h"

// Weak: a program whose code never indexes sources nor links the module's
// filters does not pull those objects (and the front-end they need) in.
namespace compat {
void releaseSourceIndex() __attribute__((weak));
}
namespace testenv {
void forgetLinkedModules() __attribute__((weak));
}
void stopRoutingThread() __attribute__((weak));

#include <obs-module.h>
#include <obs-nix-platform.h>
#include <util/base.h>
#include <util/bmem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define R417_HARNESS_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define R417_HARNESS_ASAN 1
#endif

#if R417_HARNESS_ASAN
// Under LeakSanitizer the libraries that the host and Mesa open stay loaded to
// the end of the process: what they keep at exit is then reported with their
// frames, which the suppressions of third-party code match. (A closed library's
// frames show only as "<unknown module>".) This dlclose takes the place of the
// C library's for the whole process.
extern "C" int dlclose(void *)
{
	return 0;
}
#endif

namespace testenv {
namespace {

std::mutex g_logMutex;
std::vector<LogCapture *> g_captures;
bool g_running = false;
int g_readyFd = -1;
obs_module_t *g_module = nullptr;
bool g_logInstalled = false;

void logHandler(int level, const char *format, va_list args, void *)
{
	char buffer[8192];
	vsnprintf(buffer, sizeof(buffer), format, args);
	const char *tag = level <= LOG_ERROR     ? "error"
			  : level <= LOG_WARNING ? "warning"
			  : level <= LOG_INFO    ? "info"
						 : "debug";
	std::fprintf(stderr, "[obs %s] %s\n", tag, buffer);
	std::lock_guard<std::mutex> lock(g_logMutex);
	for (LogCapture *capture : g_captures)
		capture->add(buffer);
}

bool openHostModule(const char *name)
{
	const std::string file = std::string(R417_HOST_PLUGINS) + "/" + name + ".so";
	const std::string data = std::string(R417_HOST_PLUGIN_DATA) + "/" + name;
	return loadModule(file.c_str(), data.c_str()) != nullptr;
}

} // namespace

uint32_t Image::at(uint32_t x, uint32_t y) const
{
	const uint8_t *p = px(x, y);
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void setReadyFd(int fd)
{
	g_readyFd = fd;
}

obs_module_t *loadModule(const char *file, const char *dataDir)
{
	obs_module_t *module = nullptr;
	const int rc = obs_open_module(&module, file, dataDir);
	if (rc != MODULE_SUCCESS) {
		std::fprintf(stderr, "[harness] cannot open module %s (%d)\n", file, rc);
		return nullptr;
	}
	if (!obs_init_module(module)) {
		std::fprintf(stderr, "[harness] cannot initialise module %s\n", file);
		return nullptr;
	}
	return module;
}

obs_module_t *moduleUnderTest()
{
	return g_module;
}

bool start(const Options &options)
{
	if (g_running)
		return true;
	if (!g_logInstalled) {
		base_set_log_handler(logHandler, nullptr);
		g_logInstalled = true;
	}
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	// Many test processes connect to one Xvfb at once, and a connection is now
	// and then refused: retry for a while before giving up.
	static Display *display = nullptr;
	for (int i = 0; !display && i < 100; ++i) {
		display = XOpenDisplay(nullptr);
		if (!display)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	if (!display) {
		std::fprintf(stderr, "[harness] cannot open the X display %s\n",
			     getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
		return false;
	}
	obs_set_nix_platform_display(display);
	if (!obs_startup("en-US", nullptr, nullptr)) {
		std::fprintf(stderr, "[harness] obs_startup failed (is an X server on $DISPLAY?)\n");
		return false;
	}
	obs_video_info ovi{};
	ovi.graphics_module = "libobs-opengl.so.1";
	ovi.fps_num = options.fps;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = options.width;
	ovi.base_height = ovi.output_height = options.height;
	ovi.output_format = VIDEO_FORMAT_RGBA;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_SRGB;
	ovi.range = VIDEO_RANGE_FULL;
	ovi.scale_type = OBS_SCALE_BILINEAR;
	const int rc = obs_reset_video(&ovi);
	if (rc != OBS_VIDEO_SUCCESS) {
		std::fprintf(stderr, "[harness] obs_reset_video failed (%d)\n", rc);
		obs_shutdown();
		return false;
	}
	if (g_readyFd >= 0) {
		const char ready = 1;
		(void)!write(g_readyFd, &ready, 1);
		close(g_readyFd);
		g_readyFd = -1;
	}
	bool ok = openHostModule("image-source");
	if (options.hostFilters)
		ok = openHostModule("obs-filters") && ok;
	if (options.hostFfmpeg)
		ok = openHostModule("obs-ffmpeg") && ok;
	if (options.loadModule) {
		g_module = loadModule(R417_MODULE_SO, R417_MODULE_DATA);
		ok = g_module && ok;
	}
	obs_post_load_modules();
	g_running = true;
	// Let the graphics thread run its first frames before a test renders.
	waitTicks(2);
	return ok;
}

long stop()
{
	if (g_running) {
		// The linked depth routing writes its last passes while the host's
		// graphics thread still runs, as the host's dock teardown has it.
		if (stopRoutingThread)
			stopRoutingThread();
		// Without audio the host's own wait for its destruction queue returns at
		// once, and a source whose destroy releases more sources would still be
		// going away while obs_shutdown frees the types: drain the queue a few
		// rounds (each round covers the destroys queued by the one before).
		for (int round = 0; round < 4; ++round)
			obs_queue_task(
				OBS_TASK_DESTROY, [](void *) {}, nullptr, true);
		obs_shutdown();
		// The module's linked code keeps a source id index that only its unload
		// releases, after the host destroyed every source: a routing pass or a
		// destroy may still look an id up (and index its source) until then.
		// Tests that link the code do not unload it.
		if (compat::releaseSourceIndex)
			compat::releaseSourceIndex();
		if (forgetLinkedModules)
			forgetLinkedModules();
		g_running = false;
		g_module = nullptr;
	}
	return bnum_allocs();
}

bool running()
{
	return g_running;
}

Image render(obs_source_t *source, uint32_t width, uint32_t height)
{
	return renderWith(width, height, [source] {
		gs_blend_state_push();
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		if (source)
			obs_source_video_render(source);
		gs_blend_state_pop();
	});
}

Image renderWith(uint32_t width, uint32_t height, const std::function<void()> &draw)
{
	Image image;
	image.width = width;
	image.height = height;
	image.rgba.assign(size_t(width) * height * 4, 0);
	obs_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(width, height, GS_RGBA);
	if (gs_texrender_begin(target, width, height)) {
		vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
		draw();
		gs_texrender_end(target);
		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			for (uint32_t y = 0; y < height; ++y)
				std::memcpy(&image.rgba[size_t(y) * width * 4], data + size_t(y) * linesize,
					    size_t(width) * 4);
			gs_stagesurface_unmap(stage);
		}
	}
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	obs_leave_graphics();
	return image;
}

namespace {
struct TickWait {
	std::mutex mutex;
	std::condition_variable cv;
	int remaining;
};

void onTick(void *param, float)
{
	auto *wait = static_cast<TickWait *>(param);
	std::lock_guard<std::mutex> lock(wait->mutex);
	if (wait->remaining > 0 && --wait->remaining == 0)
		wait->cv.notify_all();
}
} // namespace

void waitTicks(int n)
{
	if (n <= 0)
		return;
	TickWait wait;
	wait.remaining = n;
	obs_add_tick_callback(onTick, &wait);
	bool ticked = false;
	{
		std::unique_lock<std::mutex> lock(wait.mutex);
		ticked = wait.cv.wait_for(lock, std::chrono::seconds(10), [&] { return wait.remaining == 0; });
	}
	obs_remove_tick_callback(onTick, &wait);
	// Tick callbacks run before the sources' own ticks: a graphics task runs
	// after them, so a render made next sees every source ticked.
	if (ticked)
		runGraphicsTask([] {});
}

void runGraphicsTask(const std::function<void()> &fn)
{
	auto call = [](void *param) {
		(*static_cast<const std::function<void()> *>(param))();
	};
	obs_queue_task(OBS_TASK_GRAPHICS, call, const_cast<std::function<void()> *>(&fn), true);
}

LogCapture::LogCapture()
{
	std::lock_guard<std::mutex> lock(g_logMutex);
	g_captures.push_back(this);
}

LogCapture::~LogCapture()
{
	std::lock_guard<std::mutex> lock(g_logMutex);
	g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

void LogCapture::add(const std::string &line)
{
	std::lock_guard<std::mutex> lock(mutex_);
	lines_.push_back(line);
}

std::vector<std::string> LogCapture::lines() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lines_;
}

int LogCapture::count(const std::string &needle) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return int(std::count_if(lines_.begin(), lines_.end(),
				 [&](const std::string &line) { return line.find(needle) != std::string::npos; }));
}

void LogCapture::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	lines_.clear();
}

// ---- A solid colour source with alpha ----------------------------------------

namespace {
// Updated on the graphics thread (the host's deferred update), read there and
// by tests asking the source's size from theirs.
struct Solid {
	std::atomic<uint32_t> color{0xFFFFFFFF};
	std::atomic<uint32_t> width{16};
	std::atomic<uint32_t> height{16};
};

void *solidCreate(obs_data_t *settings, obs_source_t *)
{
	auto *solid = new Solid;
	solid->color = uint32_t(obs_data_get_int(settings, "color"));
	solid->width = uint32_t(obs_data_get_int(settings, "width"));
	solid->height = uint32_t(obs_data_get_int(settings, "height"));
	return solid;
}

void solidUpdate(void *data, obs_data_t *settings)
{
	auto *solid = static_cast<Solid *>(data);
	solid->color = uint32_t(obs_data_get_int(settings, "color"));
	solid->width = uint32_t(obs_data_get_int(settings, "width"));
	solid->height = uint32_t(obs_data_get_int(settings, "height"));
}

void solidDefaults(obs_data_t *settings)
{
	obs_data_set_default_int(settings, "color", 0xFFFFFFFF);
	obs_data_set_default_int(settings, "width", 16);
	obs_data_set_default_int(settings, "height", 16);
}

void solidRender(void *data, gs_effect_t *)
{
	auto *solid = static_cast<Solid *>(data);
	gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_SOLID);
	gs_eparam_t *color = gs_effect_get_param_by_name(effect, "color");
	vec4 value;
	vec4_from_rgba(&value, solid->color);
	gs_effect_set_vec4(color, &value);
	while (gs_effect_loop(effect, "Solid"))
		gs_draw_sprite(nullptr, 0, solid->width, solid->height);
}
} // namespace

namespace {
void registerSolidSourceType()
{
	obs_source_info info{};
	info.id = "r417_test_solid";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) -> const char * {
		return "test solid";
	};
	info.create = solidCreate;
	info.destroy = [](void *data) {
		delete static_cast<Solid *>(data);
	};
	info.update = solidUpdate;
	info.get_defaults = solidDefaults;
	info.get_width = [](void *data) -> uint32_t {
		return static_cast<Solid *>(data)->width.load();
	};
	info.get_height = [](void *data) -> uint32_t {
		return static_cast<Solid *>(data)->height.load();
	};
	info.video_render = solidRender;
	obs_register_source(&info);
}
} // namespace

void registerSolidSource()
{
	// Tests call this from their own threads too, and libobs may have been
	// restarted since the last call: register when this libobs lacks the type.
	static std::mutex mutex;
	std::lock_guard<std::mutex> lock(mutex);
	if (!obs_source_get_display_name("r417_test_solid"))
		registerSolidSourceType();
}

} // namespace testenv
