// Draw primitives on the offscreen device: where their pixels land, the fixed states, and what
// each draw uploads.
#include <gtest/gtest.h>

#include "core/math.h"
#include "core/paths.h"
#include "core/settings.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

using namespace graphics;
using gputest::Image;
using gputest::Pixel;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kRed{1, 0, 0, 1};

class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gputest::ensureDevice()) << "no OpenGL 3.3 core context";
        gputest::beginTestFrame();
        // The camera as start-up leaves it: the world's tests move it, and where they run first
        // (MinGW's programs run the tests in reverse link order) the boxes would be out of view.
        core::viewMatrix = core::lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
        core::projectionMatrix = core::perspective(core::kPi / 4, core::settings.aspectRatio, 0.001f, 10000.0f);
        cameraEyePosition = {0, 0, -1};
    }
};

bool isRed(const Pixel& p) { return p.r == 255 && p.g == 0 && p.b == 0; }

// Every pixel centre of the screen area [x0, x1) x [y0, y1) (y up) is red, and the ring of
// pixels just outside it is not.
void expectRedArea(const Image& image, int x0, int x1, int y0, int y1) {
    int wrongInside = 0, wrongOutside = 0;
    for (int y = y0 - 1; y <= y1; ++y) {
        for (int x = x0 - 1; x <= x1; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool red = isRed(image.atScreen(x + 0.5f, y + 0.5f));
            if (inside && !red) ++wrongInside;
            if (!inside && red) ++wrongOutside;
        }
    }
    EXPECT_EQ(wrongInside, 0) << "unpainted pixels inside";
    EXPECT_EQ(wrongOutside, 0) << "painted pixels outside";
}

int countRed(const Image& image) {
    int n = 0;
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) n += isRed(image.at(col, row));
    return n;
}

}  // namespace

TEST_F(Primitives, TimestampsComeBackForTheMarksWrittenOnce) {
    uint64_t frame = 0;
    double ms[gpu::kTimestampMarks];
    while (gpu::readTimestamps(frame, ms)) {
    }
    ASSERT_TRUE(gpu::beginTimestamps(77));
    gpu::writeTimestamp(0);
    graphics::drawScreenRect(100, 100, -50, 50, kRed, kWhite);
    gpu::writeTimestamp(1);
    gpu::writeTimestamp(3);
    gpu::endTimestamps();
    gputest::endTestFrame();  // reads the frame back, so the work is done
    bool got = false;
    for (int i = 0; i < 500 && !got; ++i) {
        got = gpu::readTimestamps(frame, ms);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(got) << "no results";
    EXPECT_EQ(frame, 77u);
    EXPECT_EQ(ms[0], 0.0);
    EXPECT_GE(ms[1], 0.0);
    EXPECT_LT(ms[2], 0.0) << "mark 2 was not written";
    EXPECT_GE(ms[3], ms[1]);
    EXPECT_LT(ms[4], 0.0);
    EXPECT_FALSE(gpu::readTimestamps(frame, ms)) << "a set is read once";
    gputest::beginTestFrame();
}

TEST_F(Primitives, ClearColourAndRectCoverage) {
    EXPECT_TRUE(gpu::swapChain.drawsIntoWindow) << "a window of the back buffer's size is drawn into directly";
    drawScreenRect(100, 20, -50, 10, kRed, kWhite);
    Image image = gputest::endTestFrame();
    ASSERT_EQ(image.width, gputest::kWidth);
    EXPECT_TRUE(gputest::isClearColour(image.at(0, 0)));
    EXPECT_TRUE(gputest::isClearColour(image.at(image.width - 1, image.height - 1)));
    // Columns -50..50, rows -10..10 in y-up screen units.
    expectRedArea(image, -50, 50, -10, 10);
    EXPECT_EQ(countRed(image), 100 * 20);
}

TEST_F(Primitives, ScreenLines) {
    struct Case {
        const char* name;
        float thickness, x1, y1, x2, y2;
        int x0, x1Area, yLow, yHigh;  // expected area, y up
    };
    const Case cases[] = {
        {"horizontal", 4, 0, 0, 100, 0, 0, 100, -2, 2},
        {"right to left", 2, 60, 30, -40, 30, -40, 60, -31, -29},
        // y grows downward in the arguments: from 20 above the centre to 30 below it.
        {"vertical", 2, 10, -20, 10, 30, 9, 11, -30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gputest::beginTestFrame();
        drawScreenLine(c.thickness, c.x1, c.y1, c.x2, c.y2, kRed, kRed, kWhite);
        expectRedArea(gputest::endTestFrame(), c.x0, c.x1Area, c.yLow, c.yHigh);
    }
    gputest::beginTestFrame();
    drawScreenLine(4, 10, 10, 10, 10, kRed, kRed, kWhite);
    EXPECT_EQ(countRed(gputest::endTestFrame()), 0) << "a line with equal end points shows nothing";
}

TEST_F(Primitives, LineBlendsFromStartToEndColour) {
    drawScreenLine(4, -100, 0, 100, 0, Color{1, 0, 0, 1}, Color{0, 0, 1, 1}, kWhite);
    Image image = gputest::endTestFrame();
    Pixel start = image.atScreen(-99.5f, 0.5f), middle = image.atScreen(0.5f, 0.5f), end = image.atScreen(99.5f, 0.5f);
    EXPECT_GT(start.r, 250);
    EXPECT_GT(end.b, 250);
    EXPECT_NEAR(middle.r, 128, 3);
    EXPECT_NEAR(middle.b, 128, 3);
}

TEST_F(Primitives, RectOutlineClosesItsCorners) {
    // A 40 x 20 rectangle with its lower-left corner at (-20, 10): x -20..20, y up -10..10.
    drawScreenRectOutline(40, 20, -20, 10, 2, kRed, kWhite);
    Image image = gputest::endTestFrame();
    // Bands of 2 centred on each edge, the corners filled out to 1 beyond the edges.
    for (auto [x, y] : {std::pair{-20.5f, 0.5f},
                        {19.5f, 0.5f},
                        {0.5f, 10.5f},
                        {0.5f, -10.5f},
                        {-20.5f, 10.5f},
                        {20.5f, 10.5f},
                        {-20.5f, -10.5f},
                        {20.5f, -10.5f}})
        EXPECT_TRUE(isRed(image.atScreen(x, y))) << x << ", " << y;
    for (auto [x, y] : {std::pair{0.5f, 0.5f},
                        {-21.5f, 0.5f},
                        {21.5f, 0.5f},
                        {0.5f, 11.5f},
                        {0.5f, -11.5f},
                        {-21.5f, 11.5f},
                        {21.5f, -11.5f}})
        EXPECT_FALSE(isRed(image.atScreen(x, y))) << x << ", " << y;
    EXPECT_EQ(countRed(image), 42 * 22 - 38 * 18);
}

TEST_F(Primitives, DiscIsAnEllipseAroundItsCentre) {
    // Radii 10 and 5 at (30, 20): centred on (30, -20) with y up.
    drawScreenDisc(10, 5, 30, 20, kRed, kWhite);
    Image image = gputest::endTestFrame();
    EXPECT_TRUE(isRed(image.atScreen(30, -20)));
    EXPECT_TRUE(isRed(image.atScreen(30 + 9.4f, -20)));
    EXPECT_TRUE(isRed(image.atScreen(30 - 9.4f, -20)));
    EXPECT_TRUE(isRed(image.atScreen(30, -20 + 4.4f)));
    EXPECT_TRUE(isRed(image.atScreen(30, -20 - 4.4f)));
    EXPECT_FALSE(isRed(image.atScreen(30 + 10.6f, -20)));
    EXPECT_FALSE(isRed(image.atScreen(30, -20 + 5.6f)));
    EXPECT_FALSE(isRed(image.atScreen(30 + 8, -20 + 4)));  // outside the ellipse, inside its box
    // About pi x 10 x 5 pixels (a 40-gon is a little smaller).
    EXPECT_NEAR(countRed(image), 157, 8);
}

TEST_F(Primitives, DepthStatesHideOrShowTheBoxBehind) {
    auto drawScene = [] {
        bindShaderProgram(meshProgramLarge);
        core::sceneWorld = core::translation(0, 0, 2);
        drawBox(0.3f, 0.3f, 0.3f, Color{1, 0, 0, 1}, kWhite);  // near, red
        core::sceneWorld = core::translation(0, 0, 4);
        drawBox(1, 1, 1, Color{0, 1, 0, 1}, kWhite);  // far, green, drawn last
    };
    gpu::setDepthStencilState(&depthOnState, 1);
    drawScene();
    Pixel hidden = gputest::endTestFrame().atScreen(0.5f, 0.5f);
    EXPECT_GT(hidden.r, hidden.g) << "depth test on: the near red box stays in front";

    gputest::beginTestFrame();
    gpu::setDepthStencilState(&depthOffState, 1);
    drawScene();
    Pixel shown = gputest::endTestFrame().atScreen(0.5f, 0.5f);
    EXPECT_GT(shown.g, shown.r) << "depth test off: the far box drawn last covers it";
}

TEST_F(Primitives, WireframeDrawsEdgesOnly) {
    gpu::setRasterizerState(&wireframeRasterizerState);
    drawScreenRect(100, 100, -50, 50, kRed, kWhite);
    gpu::setRasterizerState(&solidRasterizerState);
    Image image = gputest::endTestFrame();
    // Inside both triangles (away from the diagonal), nothing.
    EXPECT_TRUE(gputest::isClearColour(image.atScreen(-25, 25)));
    EXPECT_TRUE(gputest::isClearColour(image.atScreen(25, -25)));
    // Each edge leaves a line.
    auto lineNear = [&](float x, float y, bool vertical) {
        for (int d = -1; d <= 1; ++d)
            if (isRed(vertical ? image.atScreen(x + d, y) : image.atScreen(x, y + d))) return true;
        return false;
    };
    EXPECT_TRUE(lineNear(-50, 0.5f, true));
    EXPECT_TRUE(lineNear(49.5f, 0.5f, true));
    EXPECT_TRUE(lineNear(0.5f, 49.5f, false));
    EXPECT_TRUE(lineNear(0.5f, -50, false));
    EXPECT_LT(countRed(image), 800);
}

// A fill of what a buffer already holds uploads nothing; but when a held-back draw would fill the
// same buffer first, the draw goes first and the fill then uploads, so that what is drawn next
// finds its own bytes.
DrawConstants heldFill;
void fillHeld() { fillBuffer(immediateContext, drawConstantBuffer, &heldFill, sizeof heldFill); }

TEST_F(Primitives, RepeatedFillsUploadNothingAndKeepTheDrawsInOrder) {
    DrawConstants mine;
    mine.colour = {0.25f, 0, 0, 1};
    heldFill.colour = {0.75f, 0, 0, 1};
    ASSERT_EQ(fillBuffer(immediateContext, drawConstantBuffer, &mine, sizeof mine), kStatusOk);
    gpu::Counters before = gpu::counters;
    ASSERT_EQ(fillBuffer(immediateContext, drawConstantBuffer, &mine, sizeof mine), kStatusOk);
    EXPECT_EQ(gpu::counters.uploads - before.uploads, 0u) << "the same bytes again";
    gpu::deferDraws(fillHeld);
    before = gpu::counters;
    ASSERT_EQ(fillBuffer(immediateContext, drawConstantBuffer, &mine, sizeof mine), kStatusOk);
    gpu::issueHeldDraws();
    EXPECT_EQ(gpu::counters.uploads - before.uploads, 2u) << "the held draw's fill, then this one";
    // The OpenGL device keeps a copy of what it last uploaded.
    if (!drawConstantBuffer.staging.empty()) {
        DrawConstants held;
        std::memcpy(&held, drawConstantBuffer.staging.data(), sizeof held);
        EXPECT_EQ(held.colour.r, 0.25f);
    }
}

TEST_F(Primitives, AlphaBlendingMixesWithTheTarget) {
    drawScreenRect(20, 20, 0, 0, Color{1, 0, 0, 1}, Color{1, 1, 1, 0.5f});
    Pixel p = gputest::endTestFrame().atScreen(10, 10);
    // Half red over the clear colour (0, 51, 102).
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.g, 26, 1);
    EXPECT_NEAR(p.b, 51, 1);
}

// More boxes than one draw takes: frame after frame the same boxes upload nothing, and a box that
// moves uploads the share of its own draw only, and shows where it went.
TEST_F(Primitives, BoxesBeyondOneDrawUploadOnlyTheShareThatChanged) {
    bindShaderProgram(meshProgramLarge);
    constexpr uint32_t kBoxes = 4096 + 2;
    // Hidden behind the eye but the last, which sits in the middle of the screen.
    auto frame = [&](float lastX, float firstY) {
        const uint64_t before = gpu::counters.uploadedBytes;
        for (uint32_t i = 0; i < kBoxes; ++i) {
            const bool last = i == kBoxes - 1;
            const core::Matrix world =
                last ? core::translation(lastX, 0, 1) : core::translation(float(i % 64), i == 0 ? firstY : 0, -5);
            queueBoxInstance(boxInstance(world, 0.1f, 0.1f, 0.1f, kRed, kWhite));
        }
        Image image = gputest::endTestFrame();
        const uint64_t bytes = gpu::counters.uploadedBytes - before;
        gputest::beginTestFrame();
        return std::make_pair(std::move(image), bytes);
    };
    frame(0, 0);
    const auto [still, stillBytes] = frame(0, 0);
    const auto [moved, movedBytes] = frame(0.2f, 0);
    const auto [firstMoved, firstMovedBytes] = frame(0.2f, 1);
    EXPECT_EQ(frame(0.2f, 1).second, stillBytes) << "at rest again";
    const uint64_t box = sizeof(BoxInstance);
    EXPECT_EQ(movedBytes - stillBytes, 2 * box) << "the second draw's two boxes";
    EXPECT_EQ(firstMovedBytes - stillBytes, 4096 * box) << "the first draw's share";
    const float shift = 0.2f * float(gputest::kWidth) / (2 * std::tan(core::kPi / 8) * 2 * core::settings.aspectRatio);
    auto drawn = [](const Image& image, float x) { return !gputest::isClearColour(image.atScreen(x, 0)); };
    EXPECT_TRUE(drawn(still, 0));
    EXPECT_FALSE(drawn(moved, 0));
    EXPECT_TRUE(drawn(moved, -shift) || drawn(moved, shift));
}

TEST_F(Primitives, BoxUploadsOnlyWhatItDraws) {
    // A shape first, so that the shared index buffer holds other indices than a box's, whatever
    // the tests before left in it.
    drawScreenRect(1, 1, 0, 0, kRed, kWhite);
    issuePendingDraws();
    bindShaderProgram(meshProgramLarge);
    gpu::Counters before = gpu::counters;
    core::sceneWorld = core::multiply(core::scaling(2, 2, 2), core::translation(1, 2, 3));
    // Of a size no other test draws, so that its vertices are new to the buffer.
    drawBox(1.25f, 1, 1, Color{0.5f, 1, 1, 1}, Color{1, 0.5f, 1, 1});
    EXPECT_EQ(gpu::counters.draws - before.draws, 1u);
    EXPECT_EQ(gpu::counters.instances - before.instances, 1u);
    EXPECT_EQ(gpu::counters.uploads - before.uploads, 4u);
    // 8 vertices, 36 indices, one instance, the constants: never the whole index buffer.
    EXPECT_EQ(gpu::counters.uploadedBytes - before.uploadedBytes, 8u * 32 + 36 * 4 + 144 + 288);

    // A program whose world comes from the constants takes it there, with the colour.
    ShaderProgram perDraw;
    const std::wstring base = core::baseFolder;
    core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);  // where the device found its shaders
    const bool loaded =
        loadShaderProgram(perDraw, meshVertexElements, 3, sizeof(MeshVertex), 512, L"plain_3D", kPlainRegisters);
    core::baseFolder = base;
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(perDraw.worldPerInstance);
    bindShaderProgram(perDraw);
    before = gpu::counters;
    drawBox(1.25f, 1, 1, Color{0.5f, 1, 1, 1}, Color{1, 0.5f, 1, 1});
    // The box's indices, the same as the first box's, are already in the shared index buffer.
    EXPECT_EQ(gpu::counters.uploads - before.uploads, 2u);
    EXPECT_EQ(gpu::counters.uploadedBytes - before.uploadedBytes, 8u * 32 + 288);
    EXPECT_EQ(gpu::counters.instances - before.instances, 0u);
    bindShaderProgram(meshProgramLarge);

    // The Direct3D device maps the driver's memory and keeps no copy of what was written: the
    // constants can be read back from the OpenGL device's staging copy only.
    if (drawConstantBuffer.staging.empty()) return;
    DrawConstants written;
    std::memcpy(&written, drawConstantBuffer.staging.data(), sizeof(written));
    EXPECT_FLOAT_EQ(written.colour.r, 0.5f);
    EXPECT_FLOAT_EQ(written.colour.g, 0.5f);
    EXPECT_FLOAT_EQ(written.colour.b, 1.0f);
    EXPECT_FLOAT_EQ(written.colour.a, 1.0f);
    // Matrices go up transposed: the translation lands in the fourth column.
    EXPECT_FLOAT_EQ(written.world.m[3], 1.0f);
    EXPECT_FLOAT_EQ(written.world.m[7], 2.0f);
    EXPECT_FLOAT_EQ(written.world.m[11], 3.0f);
    // A uniform scale leaves only the rotation (none here) in the normal matrix.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(written.normalMatrix.m[i], Matrix{}.m[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(written.eyePosition.z, cameraEyePosition.z);
}

// A quad placed far off the screen, every vertex following one palette slot whose matrix alone
// brings it in front of the camera: each slot of the palette, the last too, reaches the shader.
TEST_F(Primitives, SkinnedDrawReadsEveryPaletteSlot) {
    if (!skinnedProgram.loaded) {
        const std::wstring folder = std::exchange(core::baseFolder, platform::fromUtf8(BRIMVALE_BUILD_DIR));
        const Status status = loadSkinnedShader();
        core::baseFolder = folder;
        ASSERT_TRUE(succeeded(status));
    }
    std::vector<Matrix> palette(kMaxPaletteBones, core::translation(0, 50, 0));
    for (uint32_t slot : {0u, 255u, 256u, 700u, kMaxPaletteBones - 1}) {
        SCOPED_TRACE(slot);
        SkinnedVertex vertices[4];
        const float corners[4][2] = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].mesh.position = {corners[i][0] + 100, corners[i][1], 0};
            vertices[i].mesh.normal = {0, 0, -1};
            vertices[i].bones[0] = float(slot);
        }
        const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both windings
        palette[slot] = core::translation(-100, 0, 2);
        gputest::beginTestFrame();
        bindShaderProgram(skinnedProgram);
        drawSkinnedMesh(vertices, 4, indices, 12, palette.data(), kMaxPaletteBones, core::identityWorld, kWhite);
        EXPECT_FALSE(gputest::isClearColour(gputest::endTestFrame().atScreen(0.5f, 0.5f)));
        palette[slot] = core::translation(0, 50, 0);
    }
    bindShaderProgram(colorProgram);
}

TEST(NormalMatrix, IsTheRotationOfTheWorldMatrix) {
    const Matrix rotation = core::rotationNormal(core::normalize({1, 1, 0}), 0.8f);
    const Matrix world = core::multiply(multiply(core::scaling(2, 2, 2), rotation), core::translation(4, 5, 6));
    const Matrix n = normalMatrixOf(world);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(n.m[i], rotation.m[i], 1e-5f) << i;
}

TEST_F(Primitives, OversizedFillIsReportedOnceAndItsDrawSkipped) {
    std::vector<ColorVertex> tooMany(1000);  // 28,000 bytes into 14,336
    const size_t boxesBefore = platform::shownMessageBoxes().size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(fillBuffer(immediateContext, colorProgram.vertexBuffer, tooMany.data(), 28000),
                  kStatusDispBufferTooSmall);
        EXPECT_FALSE(colorProgram.vertexBuffer.mapped);
    }
    ASSERT_EQ(platform::shownMessageBoxes().size(), boxesBefore + 1) << "one box, not one per fill";
    EXPECT_EQ(platform::shownMessageBoxes().back(),
              L"Unable to fill buffer with data.\nError code: Buffer too small. (0x80020013)");

    // A mesh larger than the bound program's buffer: no draw of stale data, every frame.
    bindShaderProgram(meshProgram);
    std::vector<MeshVertex> vertices(600);
    std::vector<uint32_t> indices(600, 0);
    const uint64_t drawsBefore = gpu::counters.draws;
    drawMesh(vertices.data(), 600, indices.data(), 600, core::identityWorld, kWhite);
    drawMesh(vertices.data(), 600, indices.data(), 600, core::identityWorld, kWhite);
    EXPECT_EQ(gpu::counters.draws, drawsBefore);
    EXPECT_EQ(platform::shownMessageBoxes().size(), boxesBefore + 2);

    // The buffer still works for data that fits.
    bindShaderProgram(colorProgram);
    drawScreenRect(10, 10, 0, 0, kRed, kWhite);
    issuePendingDraws();
    EXPECT_EQ(gpu::counters.draws, drawsBefore + 1);
    EXPECT_EQ(countRed(gputest::endTestFrame()), 100);
}

// Shapes of any tint share one draw until something else reaches the GPU layer; what lands on
// screen keeps the order of the calls, inside a batch and across the draws a state change splits.
TEST_F(Primitives, ShapesShareADrawAndKeepTheirOrder) {
    const Color kGreen{0, 1, 0, 1};
    gpu::setDepthStencilState(&depthOffState, 1);  // as the overlays draw: the later shape wins
    uint64_t before = gpu::counters.draws;
    drawScreenRect(40, 40, -20, 20, kRed, kWhite);
    drawScreenRect(20, 20, -10, 10, kWhite, kGreen);  // green through its tint, over the red
    drawScreenDisc(3, 3, 15, -15, kRed, kWhite);
    issuePendingDraws();
    EXPECT_EQ(gpu::counters.draws - before, 1u);

    // A line list between two shapes: three draws. The line crosses the first rectangle and lies
    // under the second.
    before = gpu::counters.draws;
    drawScreenRect(20, 20, 40, 10, kRed, kWhite);  // x 40..60, y -10..10
    drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix, {30, 0.5f, 0}, {90, 0.5f, 0},
             kGreen, kGreen, kWhite);
    gpu::setBlendState(&alphaBlendState, nullptr, 0xFFFFFFFFu);  // any call issues what is held
    EXPECT_EQ(gpu::counters.draws - before, 2u);
    drawScreenRect(10, 10, 75, 5, kRed, kWhite);  // x 75..85, y -5..5
    issuePendingDraws();
    EXPECT_EQ(gpu::counters.draws - before, 3u);

    const Image image = gputest::endTestFrame();
    const gputest::Pixel centre = image.atScreen(0.5f, 0.5f), corner = image.atScreen(15.5f, 15.5f);
    EXPECT_TRUE(centre.r == 0 && centre.g == 255 && centre.b == 0)
        << "the later rectangle on top: " << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_TRUE(isRed(corner));
    EXPECT_FALSE(isRed(image.atScreen(50.5f, 0.5f))) << "the line over the first rectangle";
    EXPECT_TRUE(isRed(image.atScreen(80.5f, 0.5f))) << "the second rectangle over the line";
}
