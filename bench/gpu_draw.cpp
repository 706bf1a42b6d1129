// CPU cost of a frame of boxes at 1280 x 720 on the offscreen device: drawBox (one upload of
// vertices, indices and constants and one draw per box) next to a minimal OpenGL loop that makes
// the same uploads (8 vertices, 36 indices, 288 bytes of constants) and draws directly.
//
//   brimvale-bench-gpu_draw                      (allocator tuned, as the game runs)
//   brimvale-bench-gpu_draw --default-allocator  (glibc's default trim threshold)
//
// "Thread" rows are the main thread's CPU time; "Process" rows include the rasteriser's threads.
#include <benchmark/benchmark.h>

#include "core/math.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

#include "bench_device.h"

namespace {

using bench::kHeight;
using bench::kWidth;

bool ensureDevice() {
    static int state = 0;
    if (state != 0) return state > 0;
    state = -1;
    if (!bench::startDevice(L"Brimvale GPU benchmark", graphics::initDirect3D, graphics::loadShaders,
                            graphics::loadStartingGraphics))
        return false;
    core::viewMatrix = core::lookAt({0, 12, -30}, {0, 0, 0}, {0, 1, 0});
    graphics::cameraEyePosition = {0, 12, -30};
    state = 1;
    return true;
}

// Box i of n on a grid in front of the camera.
core::Matrix boxWorld(int i) {
    const int side = 32;
    return core::translation(float(i % side) - side / 2.0f, 0.0f, float(i / side) * 1.5f - 10.0f);
}

// Pixels that are not the clear colour: both loops must draw the same picture.
double coveredPixels() {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!gpu::readBackBuffer(rgba, w, h)) return 0;
    double covered = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) covered += !(rgba[i] == 0 && rgba[i + 1] == 51 && rgba[i + 2] == 102);
    return covered;
}

void beginFrame() {
    const float clear[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    gpu::clearRenderTarget(graphics::renderTargetView, clear);
    gpu::clearDepth(graphics::depthStencilView, 1.0f);
}

void ourBoxes(benchmark::State& state) {
    if (!ensureDevice()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    const int boxes = int(state.range(0));
    for (auto _ : state) {
        beginFrame();
        graphics::bindShaderProgram(graphics::meshProgramLarge);
        for (int i = 0; i < boxes; ++i) {
            core::sceneWorld = boxWorld(i);
            graphics::drawBox(0.4f, 0.4f, 0.4f, {0.8f, 0.4f, 0.2f, 1}, {1, 1, 1, 1});
        }
        gpu::present(0);
    }
    state.counters["covered_px"] = coveredPixels();
    state.counters["us_per_box"] =
        benchmark::Counter(double(boxes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

// The same uploads and draws, straight to OpenGL: one program, one vertex array, three buffers
// re-specified with the bytes of each box.
struct MinimalLoop {
    GLuint program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, constantBuffer = 0;
    bool ready = false;

    bool init() {
        gpu::ShaderCode vs, ps;
        const std::wstring path = core::makeAssetPath(L"/Shaders/", L"plain_3D.hlsl");
        if (failed(gpu::compileShaderFromFile(path, "VShader", "vs_4_0", vs)) ||
            failed(gpu::compileShaderFromFile(path, "PShader", "ps_4_0", ps)))
            return false;
        auto compile = [](GLenum type, const std::string& text) {
            GLuint shader = glCreateShader(type);
            const char* source = text.c_str();
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            return shader;
        };
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, vs.source));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, ps.source));
        glLinkProgram(program);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, vs.constantBlocks.at(0).name.c_str()), 0);
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glGenBuffers(1, &indexBuffer);
        glGenBuffers(1, &constantBuffer);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STREAM_DRAW);
        for (const gpu::SignatureElement& input : vs.inputs) {
            const uintptr_t offset = input.semanticName == "POSITION" ? 0 : input.semanticName == "NORMAL" ? 12 : 24;
            glVertexAttribPointer(input.location, GLint(input.components), GL_FLOAT, GL_FALSE, 32,
                                  reinterpret_cast<const void*>(offset));
            glEnableVertexAttribArray(input.location);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBindVertexArray(0);
        ready = glGetError() == GL_NO_ERROR;
        return ready;
    }
};

void minimalBoxes(benchmark::State& state) {
    static MinimalLoop loop;
    if (!ensureDevice() || (!loop.ready && !loop.init())) {
        state.SkipWithError("minimal loop could not start");
        return;
    }
    using graphics::MeshVertex;
    const float h = 0.4f, n = 0.57735026f;
    const MeshVertex vertices[8] = {
        {{-h, -h, -h}, {-n, -n, -n}, 0, 0}, {{h, -h, -h}, {n, -n, -n}, 0, 0}, {{h, h, -h}, {n, n, -n}, 0, 0},
        {{-h, h, -h}, {-n, n, -n}, 0, 0},   {{-h, -h, h}, {-n, -n, n}, 0, 0}, {{h, -h, h}, {n, -n, n}, 0, 0},
        {{h, h, h}, {n, n, n}, 0, 0},       {{-h, h, h}, {-n, n, n}, 0, 0},
    };
    const uint32_t indices[36] = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4,
                                  6, 2, 3, 6, 3, 7, 6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7};
    graphics::DrawConstants constants;
    constants.view = core::transpose(core::viewMatrix);
    constants.projection = core::transpose(core::projectionMatrix);
    constants.colour = {0.8f, 0.4f, 0.2f, 1};
    constants.eyePosition = graphics::cameraEyePosition;

    const int boxes = int(state.range(0));
    for (auto _ : state) {
        beginFrame();
        glUseProgram(loop.program);
        glBindVertexArray(loop.vertexArray);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, loop.constantBuffer);
        for (int i = 0; i < boxes; ++i) {
            constants.world = core::transpose(boxWorld(i));
            glBindBuffer(GL_ARRAY_BUFFER, loop.vertexBuffer);
            glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STREAM_DRAW);
            glBindBuffer(GL_UNIFORM_BUFFER, loop.constantBuffer);
            glBufferData(GL_UNIFORM_BUFFER, sizeof(constants), &constants, GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        gpu::present(0);
    }
    state.counters["covered_px"] = coveredPixels();
    gpu::invalidateCachedState();
    graphics::forgetBoundShaderProgram();
    state.counters["us_per_box"] =
        benchmark::Counter(double(boxes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

// Ten, a hundred and a thousand boxes, five runs of each reported as their median: how the
// rasteriser's threads and the main thread share two cores moves single runs by tens of percent.
void boxCases(benchmark::internal::Benchmark* cases) {
    cases->Arg(10)->Arg(100)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ourBoxes)->Name("Ours/Thread")->Apply(boxCases);
BENCHMARK(minimalBoxes)->Name("Minimal/Thread")->Apply(boxCases);
BENCHMARK(ourBoxes)->Name("Ours/Process")->Apply(boxCases)->MeasureProcessCPUTime();
BENCHMARK(minimalBoxes)->Name("Minimal/Process")->Apply(boxCases)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--default-allocator") == 0) {
            gpu::keepDefaultAllocator = true;
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
