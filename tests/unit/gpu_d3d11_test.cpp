// The Direct3D 11 device through the calls the graphics code makes: a small swap chain on a
// window, clears, the flat-colour shader, one triangle, text over it and the back buffer read
// back. Windows only.
#ifdef _WIN32
#include "d3d11_test_device.h"
#include "graphics/gpu/d3d11/d3d11_internal.h"
#include "graphics/gpu/font/font_wrapper.h"
#include "graphics/gpu/gpu.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

using d3d11test::ensureDevice;
using d3d11test::kHeight;
using d3d11test::kWidth;

// The string is a function-local static, built on the first call and kept until the program ends.
// The tables below rely on this: they store the address of the returned reference and read it
// later in their loops.
const std::wstring& plainShader() {
    static const std::wstring path = platform::fromUtf8(BRIMVALE_BUILD_DIR) + L"/Shaders/plain.hlsl";
    return path;
}

// The channels are ints rather than bytes, so a failed comparison prints them as numbers through
// the operator below and not as characters. Equality covers all four channels, alpha included.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& p) {
        return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
    }
};

// The image is tightly packed rows of kWidth pixels, top row first, four bytes a pixel: column 2
// of row 1 starts at byte (kWidth + 2) * 4. Nothing checks the bounds here, so the tests assert
// the image's size before they call it.
Rgba pixel(const std::vector<uint8_t>& image, int column, int row) {
    const uint8_t* p = image.data() + (size_t(row) * kWidth + size_t(column)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Presents, keeping the image, and reads it back.
std::vector<uint8_t> presentAndRead() {
    // The request concerns the next present, so it has to come before it. The checks are EXPECTs
    // because an ASSERT cannot leave a function that returns a value. After a failure the caller
    // therefore still gets a vector, possibly empty, and must check its size.
    gpu::keepNextPresentedImage();
    EXPECT_EQ(gpu::present(0), kStatusOk);
    std::vector<uint8_t> image;
    int width = 0, height = 0;
    EXPECT_TRUE(gpu::readBackBuffer(image, width, height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return image;
}

TEST(D3d11Device, ClearsTheBackBufferToExactColours) {
    ASSERT_TRUE(ensureDevice());
    gpu::RenderTargetView target;
    ASSERT_EQ(gpu::createBackBufferView(target), kStatusOk);
    const struct {
        float rgba[4];
        Rgba expected;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, {255, 255, 255, 255}},
        {{1, 0, 0, 1}, {255, 0, 0, 255}},  // red first: the channel order of R8G8B8A8
        {{0, 0.2f, 0.4f, 0}, {0, 51, 102, 0}},
    };
    // The clear goes to the view it is given, so no target, shader or state is bound for this
    // test. A channel is expected at its value times 255: 0.2 gives 51 and 0.4 gives 102. Every
    // pixel is compared, which would also show a row read back at the wrong pitch.
    for (const auto& c : cases) {
        gpu::clearRenderTarget(target, c.rgba);
        const std::vector<uint8_t> image = presentAndRead();
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * 4);
        for (int row = 0; row < kHeight; ++row)
            for (int column = 0; column < kWidth; ++column)
                ASSERT_EQ(pixel(image, column, row), c.expected) << column << ", " << row;
    }
}

// Read-back rows of a back buffer 33,000 pixels wide lie past 4 GiB from row 32,538 on.
TEST(D3d11Device, ReadBackRowsPast4GiBAreNotWrapped) {
    // A row takes 132,000 bytes. Row 32,537 starts at 4,294,884,000, still below 2^32 =
    // 4,294,967,296, and the next row starts above it. Multiplied in 32 bits, row 32,999 would
    // come out at 60,900,704, inside the image but far from its place.
    constexpr UINT kPitch = 33'000 * 4;
    EXPECT_EQ(gpu::mappedRowOffset(32'537, kPitch), 4'294'884'000u);
    EXPECT_EQ(gpu::mappedRowOffset(32'999, kPitch), 4'355'868'000u);
    // The largest row and pitch together: (2^32 - 1) squared is 2^64 - 2^33 + 1, so the product of
    // two 32-bit values cannot overflow the 64-bit result.
    EXPECT_EQ(gpu::mappedRowOffset(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFE00000001u);
}

TEST(D3d11Device, ReportsAnAdapter) {
    ASSERT_TRUE(ensureDevice());
    gpu::AdapterInfo info;
    ASSERT_EQ(gpu::queryAdapter(info), kStatusOk);
    EXPECT_FALSE(info.description.empty());

    // The hardware lines log a rate for every mode of the desktop's size: it must be listed, and
    // once per rate although DXGI repeats a mode for each scaling.
    std::vector<platform::DisplayMode> modes;
    ASSERT_EQ(gpu::queryOutputModes(modes), kStatusOk);
    const platform::Size desktop = platform::desktopSize();
    int desktopModes = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width == desktop.width && modes[i].height == desktop.height) ++desktopModes;
        // Each mode is compared with the ones before it, so every pair is looked at once. Rates
        // count as equal only when numerator and denominator both match: 60/1 and 60000/1000 would
        // pass as two modes.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(modes[j].width == modes[i].width && modes[j].height == modes[i].height &&
                         modes[j].refreshNumerator == modes[i].refreshNumerator &&
                         modes[j].refreshDenominator == modes[i].refreshDenominator)
                << "mode " << i << " repeats mode " << j;
    }
    EXPECT_GE(desktopModes, 1) << desktop.width << " x " << desktop.height << " among " << modes.size() << " modes";
}

TEST(D3d11Shaders, CompileBothEntryPointsAndReflectTheirInterface) {
    // Compiling and reflecting take no device, so those checks come first; only creating and
    // linking the shaders further down needs one.
    gpu::ShaderCode vertex, pixel;
    ASSERT_EQ(gpu::compileShaderFromFile(plainShader(), "VShader", "vs_4_0", vertex), kStatusOk);
    ASSERT_EQ(gpu::compileShaderFromFile(plainShader(), "PShader", "ps_4_0", pixel), kStatusOk);
    EXPECT_EQ(vertex.stage, gpu::ShaderStage::Vertex);
    EXPECT_EQ(pixel.stage, gpu::ShaderStage::Pixel);
    ASSERT_EQ(vertex.inputs.size(), 2u);
    // The inputs are told apart by semantic name because their order in the list is not part of
    // what is checked. Any third name fails, and the two must also sit at different locations, or
    // one attribute would be fed with the other's data.
    for (const gpu::SignatureElement& input : vertex.inputs) {
        EXPECT_EQ(input.semanticIndex, 0u);
        EXPECT_EQ(input.kind, gpu::ScalarKind::Float);
        if (input.semanticName == "POSITION") EXPECT_EQ(input.components, 3u);
        else if (input.semanticName == "COLOR") EXPECT_EQ(input.components, 4u);
        else ADD_FAILURE() << "unexpected input " << input.semanticName;
    }
    EXPECT_NE(vertex.inputs[0].location, vertex.inputs[1].location);
    // The pixel shader reads no constants; the vertex shader's buffer sits at b0.
    ASSERT_EQ(vertex.constantBlocks.size(), 1u);
    EXPECT_EQ(vertex.constantBlocks[0].slot, 0u);
    EXPECT_TRUE(pixel.inputs.empty());
    EXPECT_TRUE(vertex.textureSlots.empty());
    EXPECT_TRUE(pixel.textureSlots.empty());
    // The skinned vertex shader reads its bone palette at t0.
    gpu::ShaderCode skinned;
    ASSERT_EQ(gpu::compileShaderFromFile(platform::fromUtf8(BRIMVALE_BUILD_DIR) + L"/Shaders/skinned_3D.hlsl",
                                         "VShader", "vs_4_0", skinned),
              kStatusOk);
    EXPECT_EQ(skinned.textureSlots, std::vector<uint32_t>{0u});

    ASSERT_TRUE(ensureDevice());
    gpu::VertexShader vs;
    gpu::PixelShader ps;
    EXPECT_EQ(gpu::createVertexShader(vertex, vs), kStatusOk);
    EXPECT_EQ(gpu::createPixelShader(pixel, ps), kStatusOk);
    // The link check has to come before the two refusals below, since those pass the same vs and
    // ps as their outputs.
    EXPECT_EQ(gpu::linkShaderStages(vs, ps), kStatusOk);
    // A stage's code does not make the other stage's shader.
    EXPECT_EQ(gpu::createVertexShader(pixel, vs), kStatusInvalidArgument);
    EXPECT_EQ(gpu::createPixelShader(vertex, ps), kStatusInvalidArgument);
}

TEST(D3d11Shaders, StagesLinkOnlyWhenThePixelInputsAreWritten) {
    ASSERT_TRUE(ensureDevice());
    const std::wstring flat3D = platform::fromUtf8(BRIMVALE_BUILD_DIR) + L"/Shaders/plain_3D.hlsl";
    // Index 0 is the flat shader pair and index 1 the lit one. Both pairs are created before any
    // linking so that the table can cross them, the vertex shader of one with the pixel shader of
    // the other.
    gpu::VertexShader vs[2];
    gpu::PixelShader ps[2];
    const std::wstring* paths[2] = {&plainShader(), &flat3D};
    for (int i = 0; i < 2; ++i) {
        gpu::ShaderCode vertex, pixel;
        ASSERT_EQ(gpu::compileShaderFromFile(*paths[i], "VShader", "vs_4_0", vertex), kStatusOk);
        ASSERT_EQ(gpu::compileShaderFromFile(*paths[i], "PShader", "ps_4_0", pixel), kStatusOk);
        ASSERT_EQ(gpu::createVertexShader(vertex, vs[i]), kStatusOk);
        ASSERT_EQ(gpu::createPixelShader(pixel, ps[i]), kStatusOk);
    }
    const struct {
        int vertex, pixel;
        Status expected;
    } cases[] = {
        {0, 0, kStatusOk},
        {1, 1, kStatusOk},
        {0, 1, kStatusFail},  // no NORMAL or TEXCOORD from the flat vertex shader
        {1, 0, kStatusFail},  // no COLOR from the lit one
    };
    for (const auto& c : cases) {
        // The counter is read before the first of two identical calls. The first must raise it by
        // one and the second must answer from the remembered result, success or failure, without
        // raising it. This holds because the shaders were created in this test, so no pair has
        // been linked earlier.
        const uint64_t links = gpu::counters.programLinks;
        EXPECT_EQ(gpu::linkShaderStages(vs[c.vertex], ps[c.pixel]), c.expected) << c.vertex << c.pixel;
        // Once per pair, a failed one too.
        EXPECT_EQ(gpu::linkShaderStages(vs[c.vertex], ps[c.pixel]), c.expected) << c.vertex << c.pixel;
        EXPECT_EQ(gpu::counters.programLinks, links + 1) << c.vertex << c.pixel;
    }
}

TEST(D3d11Shaders, FailuresAreStatusesNotCompilerMessages) {
    const std::wstring missing = platform::fromUtf8(BRIMVALE_BUILD_DIR) + L"/Shaders/missing.hlsl";
    // The first case names a valid stage but an entry point the source does not have, so it is a
    // compile failure. The geometry target and the empty entry name are refused as arguments
    // instead, and a file that does not exist has a status of its own.
    const struct {
        const std::wstring* path;
        const char* entry;
        const char* target;
        Status expected;
    } cases[] = {
        {&plainShader(), "NoSuchEntry", "vs_4_0", kStatusFail},
        {&plainShader(), "VShader", "gs_4_0", kStatusInvalidArgument},
        {&plainShader(), "", "vs_4_0", kStatusInvalidArgument},
        {&missing, "VShader", "vs_4_0", kStatusFileNotFound},
    };
    for (const auto& c : cases) {
        gpu::ShaderCode code;
        // A marker in the output shows that a failed compile leaves the caller's code as it was,
        // so a caller can keep using what it had compiled before.
        code.source = "untouched";
        EXPECT_EQ(gpu::compileShaderFromFile(*c.path, c.entry, c.target, code), c.expected)
            << c.entry << " " << c.target;
        EXPECT_EQ(code.source, "untouched");
    }
}

TEST(D3d11Shaders, InputLayoutMustFeedExactlyTheVertexInputs) {
    ASSERT_TRUE(ensureDevice());
    gpu::ShaderCode vertex;
    ASSERT_EQ(gpu::compileShaderFromFile(plainShader(), "VShader", "vs_4_0", vertex), kStatusOk);
    using gpu::Format;
    // The position takes 12 bytes, so an appended colour starts at offset 12 and a normal appended
    // after the four-float colour at 28. The colour's semantic is written in lower case on
    // purpose: matching has to ignore case, as Direct3D does.
    const gpu::InputElementDesc position{"POSITION", 0, Format::R32G32B32Float, 0, 0};
    const gpu::InputElementDesc colour{"color", 0, Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement};
    const gpu::InputElementDesc uintColour{"COLOR", 0, Format::R32Uint, 0, gpu::kAppendAlignedElement};
    const gpu::InputElementDesc normal{"NORMAL", 0, Format::R32G32B32Float, 0, gpu::kAppendAlignedElement};
    const struct {
        const char* name;
        std::vector<gpu::InputElementDesc> elements;
        Status expected;
    } cases[] = {
        {"both inputs (semantics in any case)", {position, colour}, kStatusOk},
        {"colour missing", {position}, kStatusInvalidArgument},
        {"colour of another scalar kind", {position, uintColour}, kStatusInvalidArgument},
        {"an element that feeds nothing", {position, colour, normal}, kStatusInvalidArgument},
    };
    for (const auto& c : cases) {
        // A new layout for each case, so that its created flag can only come from this call and
        // not from an earlier case that succeeded.
        gpu::InputLayout layout;
        EXPECT_EQ(gpu::createInputLayout(c.elements.data(), uint32_t(c.elements.size()), vertex, layout), c.expected)
            << c.name;
        EXPECT_EQ(layout.created, c.expected == kStatusOk) << c.name;
    }
}

// The member order and the absence of padding are what the input layout in make() describes:
// position at offset 0, colour at 12, 28 bytes in all. The same size is bound as the stride, so a
// change here needs a matching change there.
struct Vertex {
    float x, y, z;
    float r, g, b, a;
};

// The flat-colour shader with identity matrices and a white tint, as start-up binds it.
struct FlatColour {
    gpu::VertexShader vs;
    gpu::PixelShader ps;
    gpu::InputLayout layout;
    gpu::Buffer constants, vertices;
    gpu::RasterizerState rasterizer;
    gpu::DepthStencilState depth;
    gpu::BlendState blend;

    // The calls are chained with &&, so the first failure stops the rest and leaves the object
    // partly filled. The order matters: the shaders and the input layout are made from the
    // compiled code, which must exist by then.
    bool make() {
        gpu::ShaderCode vertex, pixel;
        const gpu::InputElementDesc elements[] = {
            {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0},
            {"COLOR", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement},
        };
        // 72 floats are 288 bytes, a multiple of 16 as Direct3D 11 requires of a constant buffer.
        // The matrices take floats 0 to 63, the tint 64 to 67, and the eye position with its
        // padding stays zero.
        float block[72] = {};  // World, View, Projection, NormalMatrix, Tint, EyePosition + padding
        // Steps of 5 walk the diagonal of a 4 x 4 matrix: elements 0, 5, 10 and 15 become 1. With
        // all of the matrices identity, vertex positions are already clip-space positions, which
        // lets the tests predict the pixels.
        for (int m = 0; m < 4; ++m)
            for (int i = 0; i < 4; ++i) block[m * 16 + i * 5] = 1;
        for (int i = 0; i < 4; ++i) block[64 + i] = 1;
        // Without a depth test the triangles show whatever depth they have, so the tests using
        // this state can bind a target with no depth view. The depth test creates its own state
        // instead.
        gpu::DepthStencilDesc noDepth;
        noDepth.depthEnable = false;
        return succeeded(gpu::compileShaderFromFile(plainShader(), "VShader", "vs_4_0", vertex)) &&
               succeeded(gpu::compileShaderFromFile(plainShader(), "PShader", "ps_4_0", pixel)) &&
               succeeded(gpu::createVertexShader(vertex, vs)) && succeeded(gpu::createPixelShader(pixel, ps)) &&
               succeeded(gpu::createInputLayout(elements, 2, vertex, layout)) &&
               succeeded(gpu::createBuffer({uint32_t(sizeof block), gpu::BindFlag::ConstantBuffer, false}, block,
                                           constants)) &&
               succeeded(gpu::createBuffer({uint32_t(3 * sizeof(Vertex)), gpu::BindFlag::VertexBuffer, true}, nullptr,
                                           vertices)) &&
               succeeded(gpu::createRasterizerState({}, rasterizer)) &&
               succeeded(gpu::createDepthStencilState(noDepth, depth)) && succeeded(gpu::createBlendState({}, blend));
    }
};

// Made once on each device, after it.
FlatColour* flatColour() {
    static FlatColour flat;
    static uint64_t madeOn = 0;  // the device generation; 0: not made
    if (!ensureDevice()) return nullptr;
    // Objects of one device cannot be used with another, so a changed generation discards the
    // whole set and makes it again. The generation is noted only after make() succeeds, so after a
    // failure the next call starts afresh instead of handing out a partly filled set.
    if (madeOn != gputest::deviceGeneration) {
        flat = FlatColour{};
        if (!flat.make()) return nullptr;
        madeOn = gputest::deviceGeneration;
    }
    return &flat;
}

// Taking the array by reference keeps its length in the type, so sizeof corners is the full 84
// bytes and not the size of a pointer. A failed map returns from this helper only: the calling
// test goes on with its draw.
void writeVertices(gpu::Buffer& buffer, const Vertex (&corners)[3]) {
    void* data = nullptr;
    ASSERT_EQ(gpu::mapDiscard(buffer, data), kStatusOk);
    std::memcpy(data, corners, sizeof corners);
    gpu::unmap(buffer, sizeof corners);
}

// The render target and the depth state are left to the caller, as they differ between tests. It
// also binds the set's own vertex buffer, so a test that draws from another one has to bind that
// after this call.
void bindFlatColour(FlatColour& flat) {
    gpu::setVertexShader(&flat.vs);
    gpu::setPixelShader(&flat.ps);
    gpu::setInputLayout(&flat.layout);
    gpu::setConstantBuffer(gpu::ShaderStage::Vertex, 0, &flat.constants);
    gpu::setVertexBuffer(&flat.vertices, sizeof(Vertex), 0);
    gpu::setTopology(gpu::Topology::TriangleList);
    gpu::setViewport({0, 0, float(kWidth), float(kHeight), 0, 1});
    gpu::setRasterizerState(&flat.rasterizer);
    gpu::setBlendState(&flat.blend, nullptr, 0xFFFFFFFFu);
}

TEST(D3d11Draw, TriangleLandsWhereClipSpaceSaysAndBackFacesAreCulled) {
    FlatColour* flatPointer = flatColour();
    ASSERT_NE(flatPointer, nullptr);
    FlatColour& flat = *flatPointer;
    gpu::RenderTargetView target;
    ASSERT_EQ(gpu::createBackBufferView(target), kStatusOk);

    // The top-left quarter's triangle: clockwise on screen (y up) is the front face.
    const Vertex topLeft{-1, 1, 0.5f, 1, 0, 0, 1}, topMiddle{0, 1, 0.5f, 1, 0, 0, 1},
        middleLeft{-1, 0, 0.5f, 1, 0, 0, 1};
    const struct {
        const char* name;
        Vertex corners[3];
        bool drawn;
    } cases[] = {
        {"clockwise", {topLeft, topMiddle, middleLeft}, true},
        {"counter-clockwise", {topLeft, middleLeft, topMiddle}, false},
    };
    const float clear[4] = {0, 0.2f, 0.4f, 0};
    const Rgba clearColour{0, 51, 102, 0}, red{255, 0, 0, 255};
    for (const auto& c : cases) {
        gpu::setRenderTarget(&target, nullptr);
        gpu::clearRenderTarget(target, clear);
        bindFlatColour(flat);
        gpu::setDepthStencilState(&flat.depth, 0);
        // The buffer is mapped by hand here so that a second map can be tried while the first is
        // open. The refusal must not disturb the first: its pointer is still the one written
        // through, and the triangle must appear from it.
        void* data = nullptr;
        ASSERT_EQ(gpu::mapDiscard(flat.vertices, data), kStatusOk);
        void* again = nullptr;
        EXPECT_EQ(gpu::mapDiscard(flat.vertices, again), gpu::kStatusInvalidCall) << "mapped twice";
        std::memcpy(data, c.corners, sizeof c.corners);
        // An upload is counted when the buffer is unmapped, so the counter is read after the map
        // and just before the unmap.
        const uint64_t uploads = gpu::counters.uploads;
        gpu::unmap(flat.vertices, sizeof c.corners);
        EXPECT_EQ(gpu::counters.uploads, uploads + 1);
        gpu::draw(3, 0);
        const std::vector<uint8_t> image = presentAndRead();
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * 4);
        // Inside the triangle near the top-left corner, and the other three corners.
        EXPECT_EQ(pixel(image, 2, 2), c.drawn ? red : clearColour) << c.name;
        EXPECT_EQ(pixel(image, kWidth - 3, 2), clearColour) << c.name;
        EXPECT_EQ(pixel(image, 2, kHeight - 3), clearColour) << c.name;
        EXPECT_EQ(pixel(image, kWidth - 3, kHeight - 3), clearColour) << c.name;
    }
}

// Dynamic vertex and index buffers are rings: each map writes a new window while the draws of the
// earlier ones are still pending, the bound buffers follow the window, and a full ring starts
// again. Forty triangles in one frame, each mapped on its own, must all land with their colours.
TEST(D3d11Draw, EveryMappedWindowDrawsWhatWasWrittenToIt) {
    FlatColour* flatPointer = flatColour();
    ASSERT_NE(flatPointer, nullptr);
    FlatColour& flat = *flatPointer;
    // The buffer is asked for with room for four triangles, 336 bytes, while the loop writes 84
    // bytes at a time and 3,360 in total.
    constexpr uint32_t kWindowTriangles = 4;  // the ring holds a few windows: it wraps several times
    gpu::Buffer vertices, indices;
    ASSERT_EQ(gpu::createBuffer({uint32_t(kWindowTriangles * 3 * sizeof(Vertex)), gpu::BindFlag::VertexBuffer, true},
                                nullptr, vertices),
              kStatusOk);
    ASSERT_EQ(gpu::createBuffer({kWindowTriangles * 3 * 4, gpu::BindFlag::IndexBuffer, true}, nullptr, indices),
              kStatusOk);
    gpu::RenderTargetView target;
    ASSERT_EQ(gpu::createBackBufferView(target), kStatusOk);
    const float clear[4] = {0, 0, 0, 0};
    gpu::setRenderTarget(&target, nullptr);
    gpu::clearRenderTarget(target, clear);
    bindFlatColour(flat);
    gpu::setDepthStencilState(&flat.depth, 0);
    // These two bindings must follow bindFlatColour(), which binds the set's own vertex buffer.
    // They are made once, before the loop: the maps inside it have to move the bound windows along
    // by themselves.
    gpu::setVertexBuffer(&vertices, sizeof(Vertex), 0);
    gpu::setIndexBuffer(&indices, gpu::Format::R32Uint, 0);

    constexpr int kColumns = 8, kRows = 5;
    // Red rises and green falls by 4 per triangle, from (8, 255, 128) for the first to (164, 99,
    // 128) for the last. No two are alike, so a draw that read another triangle's window shows up
    // as a wrong colour.
    auto colourOf = [](int i) { return Rgba{4 * i + 8, 255 - 4 * i, 128, 255}; };
    for (int i = 0; i < kColumns * kRows; ++i) {
        // A triangle covering the top-left half of cell i.
        const float left = -1 + 2.0f * float(i % kColumns) / kColumns, top = 1 - 2.0f * float(i / kColumns) / kRows;
        const float right = left + 2.0f / kColumns, bottom = top - 2.0f / kRows;
        const Rgba c = colourOf(i);
        const float r = float(c.r) / 255, g = float(c.g) / 255, b = float(c.b) / 255;
        const Vertex corners[3] = {
            {left, top, 0.5f, r, g, b, 1}, {right, top, 0.5f, r, g, b, 1}, {left, bottom, 0.5f, r, g, b, 1}};
        void* data = nullptr;
        ASSERT_EQ(gpu::mapDiscard(vertices, data), kStatusOk);
        std::memcpy(data, corners, sizeof corners);
        gpu::unmap(vertices, sizeof corners);
        // The indices are 0, 1, 2 for every triangle and the draw adds no base vertex, so only the
        // moving vertex window tells one draw from the next.
        const uint32_t order[3] = {0, 1, 2};
        ASSERT_EQ(gpu::mapDiscard(indices, data), kStatusOk);
        std::memcpy(data, order, sizeof order);
        gpu::unmap(indices, sizeof order);
        gpu::drawIndexed(3, 0, 0);
    }
    const std::vector<uint8_t> image = presentAndRead();
    ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * 4);
    for (int i = 0; i < kColumns * kRows; ++i) {
        // Two pixels in from the cell's top-left corner, which is the right-angled corner of its
        // triangle. Multiplying before dividing keeps the cell's edge right when the size is not a
        // multiple of the number of cells.
        const int column = (i % kColumns) * kWidth / kColumns + 2, row = (i / kColumns) * kHeight / kRows + 2;
        EXPECT_EQ(pixel(image, column, row), colourOf(i)) << "triangle " << i;
    }
    gpu::releaseBuffer(vertices);
    gpu::releaseBuffer(indices);
}

// The text pipeline binds its own shaders, vertices and states and puts back what it found: a
// draw right after the text, without binding anything again, is the flat-colour one as before.
TEST(D3d11Draw, TextLeavesThePipelineAsItFoundIt) {
    FlatColour* flatPointer = flatColour();
    ASSERT_NE(flatPointer, nullptr);
    FlatColour& flat = *flatPointer;
    gpu::FontFactory* factory = nullptr;
    ASSERT_EQ(gpu::createFontFactory(gpu::kFontWrapperVersion, factory), kStatusOk);
    gpu::FontWrapper* font = nullptr;
    ASSERT_EQ(gpu::createFontWrapper(factory, &gpu::device, L"Consolas", font), kStatusOk);
    gpu::RenderTargetView target;
    ASSERT_EQ(gpu::createBackBufferView(target), kStatusOk);

    // Half transparent: with the text's blending left on it would mix with the clear colour.
    const Vertex topLeft{-1, 1, 0.5f, 1, 0, 0, 0.5f}, topMiddle{0, 1, 0.5f, 1, 0, 0, 0.5f},
        middleLeft{-1, 0, 0.5f, 1, 0, 0, 0.5f};
    const struct {
        const char* name;
        Vertex corners[3];
        bool drawn;  // back faces stay culled although text culls nothing
    } cases[] = {
        {"clockwise", {topLeft, topMiddle, middleLeft}, true},
        {"counter-clockwise", {topLeft, middleLeft, topMiddle}, false},
    };
    const float clear[4] = {0, 0.2f, 0.4f, 0};
    const Rgba clearColour{0, 51, 102, 0};
    for (const auto& c : cases) {
        gpu::setRenderTarget(&target, nullptr);
        gpu::clearRenderTarget(target, clear);
        bindFlatColour(flat);
        gpu::setDepthStencilState(&flat.depth, 0);
        // The vertices go in before the text, so that nothing at all is bound or written between
        // the text and the draw that tests what it left behind.
        writeVertices(flat.vertices, c.corners);
        // In the bottom-right quarter, away from the triangle.
        gpu::drawString(font, &gpu::context, L"\x2588", 16, 40, 26, 0xFFFFFFFFu, 0);
        gpu::draw(3, 0);
        const std::vector<uint8_t> image = presentAndRead();
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * 4);
        const Rgba corner = pixel(image, 2, 2);
        // Alpha is set to 0 on both sides because 0.5 may be stored as 127 or 128. The colour is
        // enough: with ordinary alpha blending still on, the pixel would be about (128, 26, 51)
        // instead of pure red.
        if (c.drawn) EXPECT_EQ(Rgba({corner.r, corner.g, corner.b, 0}), Rgba({255, 0, 0, 0})) << c.name;
        else EXPECT_EQ(corner, clearColour) << c.name;
        EXPECT_EQ(pixel(image, 44, 34), Rgba({255, 255, 255, 255})) << c.name << ": the block shows";
    }
    // The font goes before the factory it was created from.
    gpu::releaseFontWrapper(font);
    gpu::releaseFontFactory(factory);
}

TEST(D3d11Draw, DepthTestAndIndexedDrawsFollowTheBoundState) {
    FlatColour* flatPointer = flatColour();
    ASSERT_NE(flatPointer, nullptr);
    FlatColour& flat = *flatPointer;
    gpu::Texture2D depthTexture;
    gpu::DepthStencilView depthView;
    gpu::DepthStencilState depthLess;
    ASSERT_EQ(gpu::createTexture2D({kWidth, kHeight, gpu::Format::D32Float}, depthTexture), kStatusOk);
    ASSERT_EQ(gpu::createDepthStencilView(depthTexture, depthView), kStatusOk);
    ASSERT_EQ(gpu::createDepthStencilState({}, depthLess), kStatusOk);
    // Indices far from the vertices: only the base vertex brings them back to 0..2.
    const uint32_t indices[] = {7, 8, 9};
    gpu::Buffer indexBuffer;
    ASSERT_EQ(gpu::createBuffer({uint32_t(sizeof indices), gpu::BindFlag::IndexBuffer, false}, indices, indexBuffer),
              kStatusOk);
    gpu::RenderTargetView target;
    ASSERT_EQ(gpu::createBackBufferView(target), kStatusOk);

    // The whole of clip space at depth 0.5, clockwise.
    const Vertex corners[3] = {{-1, -1, 0.5f, 0, 1, 0, 1}, {-1, 3, 0.5f, 0, 1, 0, 1}, {3, -1, 0.5f, 0, 1, 0, 1}};
    const struct {
        const char* name;
        float clearDepth;
        bool indexed;
        bool drawn;
    } cases[] = {
        {"nearer than the cleared depth", 1.0f, false, true},
        {"behind the cleared depth", 0.25f, false, false},
        {"indexed with a base vertex", 1.0f, true, true},
        {"indexed, behind", 0.25f, true, false},
    };
    const float clear[4] = {0, 0, 0, 1};
    const Rgba green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // The triangle's depth of 0.5 passes against a cleared 1.0 and fails against 0.25. Depth is
    // cleared again for every case, since a triangle that passed has written its own depth and
    // would decide the next result.
    for (const auto& c : cases) {
        gpu::setRenderTarget(&target, &depthView);
        gpu::clearRenderTarget(target, clear);
        gpu::clearDepth(depthView, c.clearDepth);
        bindFlatColour(flat);
        gpu::setDepthStencilState(&depthLess, 0);
        writeVertices(flat.vertices, corners);
        gpu::setIndexBuffer(&indexBuffer, gpu::Format::R32Uint, 0);
        const uint64_t draws = gpu::counters.draws;
        if (c.indexed) gpu::drawIndexed(3, 0, -7);
        else gpu::draw(3, 0);
        EXPECT_EQ(gpu::counters.draws, draws + 1) << c.name;
        const std::vector<uint8_t> image = presentAndRead();
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(pixel(image, kWidth / 2, kHeight / 2), c.drawn ? green : black) << c.name;
    }
    // Binding the target without depth takes this test's depth view out of the pipeline before the
    // view goes out of scope.
    gpu::setRenderTarget(&target, nullptr);
    gpu::releaseBuffer(indexBuffer);
}

}  // namespace
#endif
