// The device and swap chain over OpenGL: the context on the window, the off-screen back buffer,
// the depth texture, the fixed states, clears, present and read-back.
#include "graphics/gpu/opengl/opengl_internal.h"

#include "platform/linux/gl_surface.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

#include <malloc.h>

namespace gpu {

// Creates the OpenGL context, textures and state records, and brings finished frames to the
// window. openContext makes a surface, createDeviceAndSwapChain moves it into state, and
// releaseDevice destroys it. In between, the setters translate Direct3D-style descriptions into
// OpenGL calls and keep in state what the clears and present put back afterwards. The setters,
// clears, present and read-back call issueDeferredDraws before anything else, so that draws held
// back go out under the old state. Frames are drawn into framebuffer 0 or an off-screen target,
// and present chooses again from the window's size.
Device device;
Context context;
SwapChain swapChain;
DeviceState state;
Counters counters;
// Read once, in createDeviceAndSwapChain, so it has to be set before the device is made; true
// leaves malloc's trim threshold alone.
bool keepDefaultAllocator = false;
// Makes boundFramesInFlight also wait for the fence of the frame just presented, not only for the
// oldest one.
bool finishEveryPresent = false;
OpenedContext openedContext;

// OpenGL can hold several error flags and glGetError hands out one at a time, so the loop runs
// until none is left. The first error fetched decides the status; later ones are only cleared.
// Errors other than out of memory come back as kStatusInvalidArgument. An error left by an earlier
// call is reported here too.
Status takeGlError() {
    Status status = kStatusOk;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (status != kStatusOk) continue;
        status = error == GL_OUT_OF_MEMORY ? kStatusOutOfMemory : kStatusInvalidArgument;
    }
    return status;
}

namespace {

// The fixed set-up that a Direct3D pipeline assumes and OpenGL does not: depth 0..1 comes from
// the shaders, so the depth range is the plain one; lines and fills as D3D rasterizes them.
void setUpFixedPipeline() {
    // The core profile draws nothing without a vertex array bound, so one is bound from the start;
    // the spare one takes turns with it.
    glGenVertexArrays(1, &state.vertexArray);
    glGenVertexArrays(1, &state.spareVertexArray);
    glBindVertexArray(state.vertexArray);
    glDisable(GL_DITHER);
    glDisable(GL_MULTISAMPLE);
    // Clockwise front faces and culled back faces are what Direct3D has by default;
    // setRasterizerState replaces both.
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

GLenum glComparison(Comparison c) {
    switch (c) {
    case Comparison::Never: return GL_NEVER;
    case Comparison::Less: return GL_LESS;
    case Comparison::Equal: return GL_EQUAL;
    case Comparison::LessEqual: return GL_LEQUAL;
    case Comparison::Greater: return GL_GREATER;
    case Comparison::NotEqual: return GL_NOTEQUAL;
    case Comparison::GreaterEqual: return GL_GEQUAL;
    case Comparison::Always: return GL_ALWAYS;
    }
    // Reached only by a value outside the enumeration, which is treated as Less.
    return GL_LESS;
}

GLenum glBlendFactor(Blend b) {
    switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha: 0xF writes all four, 0x7 leaves the
// target's alpha as it is.
void applyColourMask(uint8_t mask) { glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0); }

// Copies the off-screen target into the window at its present size.
void stretchIntoWindow(const platform::Size& window) {
    const GLint w = GLint(swapChain.desc.width), h = GLint(swapChain.desc.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state.backBufferFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test would clip the blit as it clips draws, so it is switched off for the copy
    // and put back after it.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A window without area, such as a minimised one, gets no copy.
    if (window.width > 0 && window.height > 0) {
        // At equal sizes each pixel maps to one pixel and needs no filter; any other size is
        // scaled with linear filtering.
        const GLenum filter = (window.width == w && window.height == h) ? GL_NEAREST : GL_LINEAR;
        glBlitFramebuffer(0, 0, w, h, 0, 0, window.width, window.height, GL_COLOR_BUFFER_BIT, filter);
    }
    applyColourMask(state.colourMask);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // GL_FRAMEBUFFER sets the read and the draw binding together, which undoes both binds above.
    glBindFramebuffer(GL_FRAMEBUFFER, state.currentFramebuffer);
}

// The back buffer's pixels as OpenGL gives them, bottom row first.
void readFramebuffer(GLuint framebuffer, std::vector<uint8_t>& rgba) {
    // Four bytes a pixel with no padding between rows: 1280 x 720 takes 3,686,400 bytes.
    // readBackBuffer compares against this size to tell whether an image was kept.
    rgba.resize(size_t(swapChain.desc.width) * 4 * swapChain.desc.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(swapChain.desc.width), GLsizei(swapChain.desc.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, state.currentFramebuffer);
}

// Resolved at each use and not stored, because the framebuffer behind kBackBufferTarget changes
// when the window's size does.
GLuint framebufferOf(const RenderTargetView& target) {
    return target.framebuffer == kBackBufferTarget ? state.backBufferFramebuffer : GLuint(target.framebuffer);
}

// A depth texture made while the back buffer was the window's has no storage yet.
void giveDepthStorage(const Texture2D& depth) {
    std::vector<GLuint>& pending = state.depthWithoutStorage;
    const auto found = std::find(pending.begin(), pending.end(), GLuint(depth.handle));
    // Textures not on the list have their storage already; specifying it again would throw their
    // contents away.
    if (found == pending.end()) return;
    pending.erase(found);
    glBindTexture(GL_TEXTURE_2D, depth.handle);
    // Level 0 is enough, as createTexture2D refuses depth textures with more than one level.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, GLsizei(depth.desc.width), GLsizei(depth.desc.height), 0,
                 GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
}

// The window's framebuffer brings its own depth buffer; depth textures attach to ours only.
void bindTarget(GLuint framebuffer, const Texture2D* depth) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Framebuffer 0 belongs to the window system and accepts no attachments. For the others a null
    // depth attaches texture 0, which detaches the depth texture of an earlier bind.
    if (framebuffer != 0) {
        if (depth) giveDepthStorage(*depth);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth ? depth->handle : 0, 0);
    }
    state.currentFramebuffer = framebuffer;
}

// Makes the target at most once; later calls return at the first line. On failure both objects are
// deleted and their names zeroed, so a later call starts afresh.
Status makeOffScreenTarget() {
    if (state.offScreenFramebuffer) return kStatusOk;
    glGenTextures(1, &state.offScreenTexture);
    glBindTexture(GL_TEXTURE_2D, state.offScreenTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(swapChain.desc.width), GLsizei(swapChain.desc.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &state.offScreenFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state.offScreenFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, state.offScreenTexture, 0);
    // The check concerns the framebuffer bound at this moment, so it has to come before the old
    // binding is restored.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, state.currentFramebuffer);
    const Status status = takeGlError();
    if (complete && !failed(status)) return kStatusOk;
    glDeleteFramebuffers(1, &state.offScreenFramebuffer);
    glDeleteTextures(1, &state.offScreenTexture);
    state.offScreenFramebuffer = state.offScreenTexture = 0;
    // An OpenGL error is the more exact reason; without one, the framebuffer was merely
    // incomplete.
    return failed(status) ? status : kStatusUnsupported;
}

// Chooses the back buffer for the frames that follow: the window's framebuffer while the window
// has its size (nothing to copy at present), else the off-screen target. A failure leaves the
// choice as it was.
Status followWindowSize(const platform::Size& window) {
    // With a 1280 x 720 swap chain, a 1280 x 720 window is drawn into directly, while a 1600 x 900
    // one goes through the off-screen target.
    const bool intoWindow = window.width == int(swapChain.desc.width) && window.height == int(swapChain.desc.height);
    if (intoWindow == swapChain.drawsIntoWindow) return kStatusOk;
    if (!intoWindow)
        if (Status status = makeOffScreenTarget(); failed(status)) return status;
    // Only a bound back buffer is rebound to its new place; if another target is bound, it stays.
    // The remembered boundDepth goes along, so the off-screen target gets the depth texture that
    // framebuffer 0 could not take.
    const GLuint previous = state.backBufferFramebuffer;
    swapChain.drawsIntoWindow = intoWindow;
    state.backBufferFramebuffer = intoWindow ? 0 : state.offScreenFramebuffer;
    if (state.currentFramebuffer == previous) bindTarget(state.backBufferFramebuffer, state.boundDepth);
    return kStatusOk;
}

// Off screen nothing waits for the driver (a pbuffer's swap returns at once): llvmpipe's
// rasteriser threads would fall ever further behind, each queued frame holding its memory. So
// each present waits for the one kFramesInFlight presents before it; a window's swap waits anyway.
void boundFramesInFlight() {
    // The fences form a ring. With two slots, the third present finds the first one's fence in
    // slot 0, waits for it and puts its own there. The slots are null for the first presents,
    // which therefore do not wait.
    GLsync& oldest = state.presentFences[state.nextPresentFence];
    if (oldest) {
        constexpr GLuint64 kAtMostNs = 1000000000;  // a stuck driver costs a second a frame, not a hang
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kAtMostNs);
        glDeleteSync(oldest);
    }
    oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The newest fence covers every frame before it.
    if (finishEveryPresent && oldest &&
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) != GL_WAIT_FAILED)
        ++counters.finishedPresents;
    // Moves on to the slot that now holds the oldest fence.
    state.nextPresentFence = (state.nextPresentFence + 1) % kFramesInFlight;
}

}  // namespace

Status openContext(platform::Window* window) {
    // Only one context is kept waiting for a device, so one opened on another window is destroyed
    // first.
    if (openedContext.surface && openedContext.window != window) {
        platform::destroyGlSurface(openedContext.surface);
        openedContext = OpenedContext{};
    }
    if (!openedContext.surface) {
        std::wstring error;
        platform::GlSurface* surface = platform::createGlSurface(window, error);
        if (!surface) {
            platform::printError(L"OpenGL 3.3 core context: " + error);
            return kStatusUnsupported;
        }
        ++counters.contextsCreated;
        openedContext = {surface, window};
    }
    // The version can be asked only of a current context, hence the order of the tests. epoxy
    // counts 3.3 as 33. A context that fails is dropped, so the next call makes a new one.
    if (!makeGlSurfaceCurrent(openedContext.surface) || epoxy_gl_version() < 33 || !epoxy_is_desktop_gl()) {
        platform::printError(L"OpenGL 3.3 core is not available.");
        platform::destroyGlSurface(openedContext.surface);
        openedContext = OpenedContext{};
        return kStatusUnsupported;
    }
    return kStatusOk;
}

// The created flags are set only after everything that can fail. On failure releaseDevice undoes
// the work so far, which it can because it goes by state.surface and not by device.created.
Status createDeviceAndSwapChain(const SwapChainDesc& desc) {
    if (device.created) return kStatusInvalidCall;
    if (!desc.outputWindow || desc.width == 0 || desc.height == 0) return kStatusInvalidCall;
    if (desc.format != Format::R8G8B8A8Unorm) return kStatusInvalidArgument;

    if (Status status = openContext(desc.outputWindow); failed(status)) return status;
    platform::GlSurface* surface = openedContext.surface;
    // The surface now has one owner, state. Left here as well, releaseDevice would destroy it
    // twice.
    openedContext = OpenedContext{};
    // glibc then keeps up to 128 MiB of free memory at the top of the heap instead of handing it
    // back to the system after large frees.
    if (!keepDefaultAllocator) mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    state = DeviceState{};
    state.surface = surface;
    setUpFixedPipeline();

    swapChain = SwapChain{};
    swapChain.desc = desc;
    // Matches the zeroed state, in which framebuffer 0 is the back buffer, so followWindowSize has
    // work only when the window's size differs.
    swapChain.drawsIntoWindow = true;
    Status status = takeGlError();
    if (!failed(status)) status = followWindowSize(platform::glDrawableSize(surface));
    if (failed(status)) {
        releaseDevice();
        return status;
    }
    // setViewport needs the target's height even when no render target has been set yet.
    state.targetWidth = desc.width;
    state.targetHeight = desc.height;
    swapChain.created = true;
    device.created = true;
    context.created = true;
    if (!desc.windowed) setFullscreenState(true);
    return kStatusOk;
}

// Can be called again or without a device: with no surface held, only the records are reset. The
// counters are not reset. Buffers released after this only clear their record, as releaseBuffer
// checks device.created.
void releaseDevice() {
    issueDeferredDraws();
    if (openedContext.surface) platform::destroyGlSurface(openedContext.surface);
    openedContext = OpenedContext{};
    // The deletions below act on the current context, so the device's own has to be current first,
    // and its surface goes last.
    if (state.surface && makeGlSurfaceCurrent(state.surface)) {
        resetPipeline();
        releaseTimestamps();
        for (GLuint texture : state.ownedTextures) glDeleteTextures(1, &texture);
        for (GLuint sampler : state.ownedSamplers) glDeleteSamplers(1, &sampler);
        for (GLsync fence : state.presentFences)
            if (fence) glDeleteSync(fence);
        if (state.offScreenFramebuffer) glDeleteFramebuffers(1, &state.offScreenFramebuffer);
        if (state.offScreenTexture) glDeleteTextures(1, &state.offScreenTexture);
        if (state.vertexArray) glDeleteVertexArrays(1, &state.vertexArray);
        if (state.spareVertexArray) glDeleteVertexArrays(1, &state.spareVertexArray);
        platform::destroyGlSurface(state.surface);
    }
    // Clears every name and pointer, so that a new device starts from the defaults and not from
    // names of the old context.
    state = DeviceState{};
    device = Device{};
    context = Context{};
    swapChain = SwapChain{};
}

// out is written only on success. The device owns the texture from then on and deletes it in
// releaseDevice.
Status createTexture2D(const TextureDesc& desc, Texture2D& out) {
    if (!device.created) return kStatusInvalidCall;
    // At most 32 levels keeps the shifts by level below at 31 or less, within the width of a
    // 32-bit size.
    if (desc.width == 0 || desc.height == 0 || desc.mipLevels == 0 || desc.mipLevels > 32 ||
        (desc.mipLevels > 1 && desc.format == Format::D32Float))
        return kStatusInvalidArgument;
    GLenum internal = 0, format = 0, type = 0;
    switch (desc.format) {
    case Format::D32Float: internal = GL_DEPTH_COMPONENT32F, format = GL_DEPTH_COMPONENT, type = GL_FLOAT; break;
    case Format::R8G8B8A8Unorm: internal = GL_RGBA8, format = GL_RGBA, type = GL_UNSIGNED_BYTE; break;
    case Format::R8Unorm: internal = GL_R8, format = GL_RED, type = GL_UNSIGNED_BYTE; break;
    case Format::R32G32B32A32Float: internal = GL_RGBA32F, format = GL_RGBA, type = GL_FLOAT; break;
    default: return kStatusInvalidArgument;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Drawing straight into the window, the window's own depth buffer serves: no storage for a depth
    // texture until the off-screen target needs it (at 1280 x 720, 3.7 MB the driver would clear at
    // start-up).
    const bool unattachedDepth = desc.format == Format::D32Float && swapChain.drawsIntoWindow;
    // Each level halves the one before, down to 1 at least: 8 x 2 with four levels gives 8 x 2, 4
    // x 1, 2 x 1 and 1 x 1.
    if (!unattachedDepth)
        for (uint32_t level = 0; level < desc.mipLevels; ++level)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(internal), GLsizei(std::max(1u, desc.width >> level)),
                         GLsizei(std::max(1u, desc.height >> level)), 0, format, type, nullptr);
    // The levels made are the levels there are: a sampler asking for mipmaps finds them complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(desc.mipLevels - 1));
    // A sampler object bound to the unit overrides these two filters; they count only where none
    // is bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (Status status = takeGlError(); failed(status)) {
        glDeleteTextures(1, &texture);
        return status;
    }
    state.ownedTextures.push_back(texture);
    // giveDepthStorage looks the texture up here when it is first attached to a framebuffer other
    // than the window's.
    if (unattachedDepth) state.depthWithoutStorage.push_back(texture);
    out.handle = texture;
    out.desc = desc;
    return kStatusOk;
}

Status createDepthStencilView(const Texture2D& texture, DepthStencilView& out) {
    if (!device.created) return kStatusInvalidCall;
    if (texture.handle == 0 || texture.desc.format != Format::D32Float) return kStatusInvalidArgument;
    // The view keeps a pointer, and setRenderTarget stores it in state.boundDepth, so the
    // Texture2D must stay alive and at its address while either is in use.
    out.texture = &texture;
    return kStatusOk;
}

Status createBackBufferView(RenderTargetView& out) {
    if (!swapChain.created) return kStatusInvalidCall;
    // A placeholder and not a framebuffer name, so the view stays valid when the back buffer
    // moves; framebufferOf resolves it.
    out.framebuffer = kBackBufferTarget;
    out.width = swapChain.desc.width;
    out.height = swapChain.desc.height;
    return kStatusOk;
}

// Only records the description, like the two functions after it; OpenGL hears of it when the state
// is set.
Status createDepthStencilState(const DepthStencilDesc& desc, DepthStencilState& out) {
    if (!device.created) return kStatusInvalidCall;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

Status createRasterizerState(const RasterizerDesc& desc, RasterizerState& out) {
    if (!device.created) return kStatusInvalidCall;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

Status createBlendState(const BlendDesc& desc, BlendState& out) {
    if (!device.created) return kStatusInvalidCall;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

// A null target means the back buffer. The depth texture is remembered even when framebuffer 0
// cannot take it, for followWindowSize to attach later.
void setRenderTarget(const RenderTargetView* target, const DepthStencilView* depth) {
    issueDeferredDraws();
    if (!device.created) return;
    state.boundDepth = depth ? depth->texture : nullptr;
    bindTarget(target ? framebufferOf(*target) : state.backBufferFramebuffer, state.boundDepth);
    // setViewport flips against this height, so the target has to be set before a viewport meant
    // for it.
    state.targetWidth = target ? target->width : swapChain.desc.width;
    state.targetHeight = target ? target->height : swapChain.desc.height;
}

void setDepthStencilState(const DepthStencilState* s, uint32_t) {
    issueDeferredDraws();
    if (!device.created) return;
    // Null selects the default description, as in the two setters below.
    const DepthStencilDesc desc = s ? s->desc : DepthStencilDesc{};
    // As in Direct3D, a disabled depth test also stops depth writes.
    if (desc.depthEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glComparison(desc.depthFunc));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(desc.depthWriteAll ? GL_TRUE : GL_FALSE);
    // clearDepth forces the depth mask on and restores it from this value.
    state.depthWrites = desc.depthWriteAll;
}

void setRasterizerState(const RasterizerState* s) {
    issueDeferredDraws();
    if (!device.created) return;
    const RasterizerDesc desc = s ? s->desc : RasterizerDesc{};
    // The core profile accepts no other face argument than GL_FRONT_AND_BACK.
    glPolygonMode(GL_FRONT_AND_BACK, desc.fill == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (desc.cull == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(desc.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    glFrontFace(desc.frontCounterClockwise ? GL_CCW : GL_CW);
    // The two switches are opposites: OpenGL clips at the near and far planes unless clamping is
    // on, so clipping enabled means clamping disabled.
    if (desc.depthClipEnable) glDisable(GL_DEPTH_CLAMP);
    else glEnable(GL_DEPTH_CLAMP);
    if (desc.scissorEnable) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
}

void setBlendState(const BlendState* s, const float* blendFactor, uint32_t) {
    issueDeferredDraws();
    if (!device.created) return;
    const BlendDesc desc = s ? s->desc : BlendDesc{};
    if (desc.blendEnable) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glBlendFuncSeparate(glBlendFactor(desc.src), glBlendFactor(desc.dest), glBlendFactor(desc.srcAlpha),
                        glBlendFactor(desc.destAlpha));
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    if (blendFactor) glBlendColor(blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]);
    else glBlendColor(1, 1, 1, 1);
    // Kept because clearRenderTarget and stretchIntoWindow change the mask and put this one back.
    state.colourMask = desc.writeMask;
    applyColourMask(desc.writeMask);
}

void setViewport(const Viewport& v) {
    issueDeferredDraws();
    if (!device.created) return;
    // OpenGL counts rows from the bottom of the target.
    const float y = float(state.targetHeight) - (v.y + v.height);
    // In a target 720 rows high, a viewport at y 100 with height 200 starts at 720 - 300 = row 420
    // from the bottom. The casts drop fractions.
    glViewport(GLint(v.x), GLint(y), GLsizei(v.width), GLsizei(v.height));
    glDepthRange(v.minDepth, v.maxDepth);
}

void setTopology(Topology topology) {
    issueDeferredDraws();
    state.topology = topology;
}

void clearRenderTarget(const RenderTargetView& target, const float rgba[4]) {
    issueDeferredDraws();
    if (!device.created) return;
    // Clears ignore the write mask and the scissor, as Direct3D's do.
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferOf(target));
    applyColourMask(0xF);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    applyColourMask(state.colourMask);
    // Notes the totals at this clear; subtracting them from the running counters gives the draws
    // and uploads since. Clears of other targets do not count.
    if (framebufferOf(target) == state.backBufferFramebuffer) {
        counters.drawsAtLastClear = counters.draws;
        counters.uploadsAtLastClear = counters.uploads;
    }
    // The target cleared need not be the one bound, so the bound one is put back.
    glBindFramebuffer(GL_FRAMEBUFFER, state.currentFramebuffer);
}

// glClear works on the bound framebuffer, so the view's target has to be bound with
// setRenderTarget beforehand.
void clearDepth(const DepthStencilView& view, float depth) {
    issueDeferredDraws();
    if (!device.created || !view.texture) return;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and would leave the depth unchanged if the last state had
    // writes off.
    glDepthMask(GL_TRUE);
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(state.depthWrites ? GL_TRUE : GL_FALSE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

Status present(uint32_t syncInterval) {
    issueDeferredDraws();
    if (!swapChain.created) return kStatusInvalidCall;
    // Every interval above 0 becomes 1. state.swapInterval starts at -1, so the first present
    // always sets it.
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != state.swapInterval) {
        platform::setGlSwapInterval(interval);
        state.swapInterval = interval;
    }
    const platform::Size window = platform::glDrawableSize(state.surface);
    if (swapChain.drawsIntoWindow) {
        // Read before the swap, after which the contents of the window's back buffer are
        // undefined.
        if (state.keepNextImage) readFramebuffer(0, state.presentedImage);
        platform::swapGlSurface(state.surface);
    } else {
        stretchIntoWindow(window);
        platform::swapGlSurface(state.surface);
        // The off-screen target keeps the image until the next frame draws.
        state.presentedImage.clear();
    }
    state.keepNextImage = false;
    ++counters.presents;
    boundFramesInFlight();
    // The status is not needed: on failure the frames go on to the same place as before.
    followWindowSize(window);
    return kStatusOk;
}

// Holds for one present, which resets it. Only a present straight from the window's framebuffer
// makes a copy; the off-screen target still has its image.
void keepNextPresentedImage() { state.keepNextImage = true; }

bool readBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    issueDeferredDraws();
    if (!swapChain.created) return false;
    width = int(swapChain.desc.width);
    height = int(swapChain.desc.height);
    const size_t rowBytes = size_t(width) * 4;
    // A kept image has exactly this size and is used; a cleared one is empty and leads to a read
    // of the current back buffer.
    if (state.presentedImage.size() == rowBytes * size_t(height)) rgba = state.presentedImage;
    else readFramebuffer(state.backBufferFramebuffer, rgba);
    // OpenGL gives the bottom row first.
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from the outside in. With 5 rows, y runs over 0 and 1, and the middle row stays
    // where it is.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = rgba.data() + size_t(y) * rowBytes;
        uint8_t* bottom = rgba.data() + size_t(height - 1 - y) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
    return takeGlError() == kStatusOk;
}

}  // namespace gpu
