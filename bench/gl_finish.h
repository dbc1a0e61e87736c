// glFinish of the host's OpenGL back end, for benchmarks that drain the GPU
// before and inside a timed span (gs_flush alone does not wait).
#pragma once

#include <dlfcn.h>
#include <initializer_list>

namespace bench {

using GlFinish = void (*)();

inline GlFinish findGlFinish()
{
	if (void *sym = dlsym(RTLD_DEFAULT, "glFinish"))
		return reinterpret_cast<GlFinish>(sym);
	for (const char *lib : {"libGL.so.1", "libOpenGL.so.0", "libGLESv2.so.2"}) {
		if (void *handle = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD))
			if (void *sym = dlsym(handle, "glFinish"))
				return reinterpret_cast<GlFinish>(sym);
	}
	return nullptr;
}

} // namespace bench
