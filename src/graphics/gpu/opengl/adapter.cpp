// The adapter's name and dedicated video memory, read from OpenGL before the device exists: from
// the context the device will use when a window is given, else from a short-lived probe.
#include "graphics/gpu/opengl/opengl_internal.h"

#include "platform/linux/gl_surface.h"
#include "platform/platform.h"

#include <dlfcn.h>

namespace gpu {

namespace {

constexpr GLenum kDedicatedVideoMemoryNvx = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, KiB
constexpr int kRendererAcceleratedMesa = 0x8186;     // GLX_RENDERER_ACCELERATED_MESA
constexpr int kRendererVideoMemoryMesa = 0x8187;     // GLX_RENDERER_VIDEO_MEMORY_MESA, MiB
constexpr int kRendererUnifiedMemoryMesa = 0x818F;   // GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA

// GLX_MESA_query_renderer, when the context is a GLX one (X11 without EGL). EGL has no such query.
// Only a hardware renderer with memory of its own has dedicated video memory: a software
// renderer or an integrated GPU states the system memory there.
uint64_t glxVideoMemory() {
    void* library = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return 0;
    using GetCurrentContext = void* (*)();
    using GetProcAddress = void* (*)(const unsigned char*);
    using QueryInteger = int (*)(int attribute, unsigned int* value);
    uint64_t bytes = 0;
    auto currentContext = reinterpret_cast<GetCurrentContext>(dlsym(library, "glXGetCurrentContext"));
    auto procAddress = reinterpret_cast<GetProcAddress>(dlsym(library, "glXGetProcAddressARB"));
    if (currentContext && procAddress && currentContext()) {
        auto query = reinterpret_cast<QueryInteger>(
            procAddress(reinterpret_cast<const unsigned char*>("glXQueryCurrentRendererIntegerMESA")));
        unsigned int accelerated = 0, unified = 1, megabytes = 0;
        if (query && query(kRendererAcceleratedMesa, &accelerated) && query(kRendererUnifiedMemoryMesa, &unified) &&
            accelerated && !unified && query(kRendererVideoMemoryMesa, &megabytes))
            bytes = uint64_t(megabytes) << 20;
    }
    dlclose(library);
    return bytes;
}

void readAdapter(AdapterInfo& out) {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    out.description = platform::fromUtf8(renderer ? renderer : "");
    out.dedicatedVideoMemory = 0;
    // GL_ATI_meminfo tells only free memory, which is no dedicated size: 0 unless GLX says more.
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kib = 0;
        glGetIntegerv(kDedicatedVideoMemoryNvx, &kib);
        out.dedicatedVideoMemory = uint64_t(kib > 0 ? kib : 0) << 10;
    } else {
        out.dedicatedVideoMemory = glxVideoMemory();
    }
    takeGlError();
}

}  // namespace

Status queryAdapter(AdapterInfo& out, platform::Window* window) {
    if (device.created) {
        readAdapter(out);
        return kStatusOk;
    }
    if (window) {
        if (Status status = openContext(window); failed(status)) return kStatusNotFound;
        readAdapter(out);
        return kStatusOk;
    }
    std::wstring error;
    platform::GlSurface* probe = platform::createGlSurface(nullptr, error);
    if (!probe) {
        platform::printError(L"OpenGL 3.3 core context: " + error);
        return kStatusNotFound;
    }
    ++counters.contextsCreated;
    Status status = kStatusNotFound;
    if (platform::makeGlSurfaceCurrent(probe) && epoxy_gl_version() >= 33) {
        readAdapter(out);
        status = kStatusOk;
    }
    platform::destroyGlSurface(probe);
    return status;
}

// OpenGL has no outputs of its own: the window system's list.
Status queryOutputModes(std::vector<platform::DisplayMode>& out) {
    out = platform::displayModes();
    return kStatusOk;
}

}  // namespace gpu
