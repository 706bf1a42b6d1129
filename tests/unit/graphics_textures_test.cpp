// Mesh textures: the mip chain, the sampler the settings ask for, and what a textured draw shows
// on the offscreen device with each filter and with or without mipmaps.
#include <gtest/gtest.h>

#include "core/math.h"
#include "core/paths.h"
#include "core/settings.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace graphics;
using gputest::Image;
using gputest::Pixel;

namespace {

TEST(MeshTextures, MipChainLevelsAndBoxFilter) {
    struct Levels {
        uint32_t width, height, levels;
    } levels[] = {{1, 1, 1}, {2, 2, 2}, {64, 64, 7}, {64, 1, 7}, {5, 3, 3}, {8192, 4, 14}};
    for (const Levels& l : levels) EXPECT_EQ(mipLevelCount(l.width, l.height), l.levels) << l.width << "x" << l.height;

    std::vector<uint8_t> out;
    // 2 x 2 to one texel: the rounded mean of each channel.
    const uint8_t square[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    halveImage(square, 2, 2, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 128, 128, 191}));
    // A side of 1 stays 1; an odd side drops its last column.
    const uint8_t column[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 40, 40, 40, 40};
    halveImage(column, 1, 4, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{50, 50, 50, 50, 120, 120, 120, 120}));
    const uint8_t row[12] = {10, 10, 10, 10, 30, 30, 30, 30, 90, 90, 90, 90};
    halveImage(row, 3, 1, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{20, 20, 20, 20}));
}

TEST(MeshTextures, SamplerOfTheSettings) {
    struct Case {
        uint8_t filtering, mipMap;
        gpu::Filter filter;
        bool mipmaps;
        uint32_t anisotropy;
    } cases[] = {
        {0, 1, gpu::Filter::Linear, true, 1},         {0, 0, gpu::Filter::Linear, false, 1},
        {1, 1, gpu::Filter::Point, true, 1},          {1, 0, gpu::Filter::Point, false, 1},
        {2, 1, gpu::Filter::Anisotropic, true, 2},    {16, 1, gpu::Filter::Anisotropic, true, 16},
        {200, 7, gpu::Filter::Anisotropic, true, 16},
    };
    for (const Case& c : cases) {
        const gpu::SamplerDesc d = meshSamplerDesc(c.filtering, c.mipMap);
        EXPECT_EQ(d.filter, c.filter) << int(c.filtering);
        EXPECT_EQ(d.mipmaps, c.mipmaps) << int(c.mipMap);
        EXPECT_EQ(d.maxAnisotropy, c.anisotropy) << int(c.filtering);
    }
}

class TexturedDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gputest::ensureDevice()) << "no OpenGL 3.3 core context";
        if (!texturedProgram.loaded || !whiteTexture.handle) {
            const std::wstring folder = std::exchange(core::baseFolder, platform::fromUtf8(BRIMVALE_BUILD_DIR));
            const Status status = loadTexturedShader();
            core::baseFolder = folder;
            ASSERT_TRUE(succeeded(status));
        }
        core::viewMatrix = core::lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
        core::projectionMatrix = core::perspective(core::kPi / 4, core::settings.aspectRatio, 0.001f, 10000.0f);
        cameraEyePosition = {0, 0, -1};
    }
    void TearDown() override {
        gpu::setSampler(gpu::ShaderStage::Pixel, kDiffuseTextureRegister, &meshSampler);
        bindMeshTexture(nullptr);
        bindShaderProgram(colorProgram);
        for (gpu::SamplerState& s : samplers) gpu::releaseSamplerState(s);
    }
    std::vector<gpu::SamplerState> samplers;

    // A square of half-side `half` facing the camera, texel (s, t) = (0, 0) at its top-left,
    // drawn with the texture and a sampler of the settings.
    Image draw(const MeshTexture& texture, uint8_t filtering, uint8_t mipMap, float half) {
        gpu::SamplerState& sampler = samplers.emplace_back();
        EXPECT_TRUE(succeeded(gpu::createSamplerState(meshSamplerDesc(filtering, mipMap), sampler)));
        gputest::beginTestFrame();
        bindShaderProgram(texturedProgram);
        bindMeshTexture(&texture);
        gpu::setSampler(gpu::ShaderStage::Pixel, kDiffuseTextureRegister, &sampler);
        // The program samples (1 - u, 1 - v): the meshes keep u mirrored, images are top row first.
        MeshVertex v[4] = {{{-half, half, 0}, {0, 0, -1}, 1, 1},
                           {{half, half, 0}, {0, 0, -1}, 0, 1},
                           {{half, -half, 0}, {0, 0, -1}, 0, 0},
                           {{-half, -half, 0}, {0, 0, -1}, 1, 0}};
        const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both windings
        drawMesh(v, 4, indices, 12, core::identityWorld, Color{1, 1, 1, 1});
        return gputest::endTestFrame();
    }
};

// The drawn pixels' box: the pixel at fractions (fx, fy) of it from its top-left.
Pixel within(const Image& image, float fx, float fy) {
    int x0 = image.width, x1 = -1, y0 = image.height, y1 = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!gputest::isClearColour(image.at(x, y))) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return image.at(x0 + int(fx * float(x1 - x0)), y0 + int(fy * float(y1 - y0)));
}

bool reddish(const Pixel& p) { return p.r > p.g + 40 && p.r > p.b + 40; }
bool greenish(const Pixel& p) { return p.g > p.r + 40 && p.g > p.b + 40; }
bool bluish(const Pixel& p) { return p.b > p.r + 40 && p.b > p.g + 40; }

TEST_F(TexturedDraw, TexelsLandWhereTheCoordinatesPutThem) {
    // Rows from the top: red, green / blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    MeshTexture texture;
    ASSERT_TRUE(succeeded(createMeshTexture(texels, 2, 2, true, texture)));
    EXPECT_EQ(texture.levels, 2u);
    // Linear, point and anisotropic samplers all make (the anisotropic ones where the driver has them).
    for (uint8_t filtering : {uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(16)}) {
        SCOPED_TRACE(int(filtering));
        const Image image = draw(texture, filtering, 0, 0.3f);
        EXPECT_TRUE(reddish(within(image, 0.1f, 0.1f)));
        EXPECT_TRUE(greenish(within(image, 0.9f, 0.1f)));
        EXPECT_TRUE(bluish(within(image, 0.1f, 0.9f)));
    }
    // Point filtering keeps a texel's colour up to its edge; linear blends the four at the middle.
    const Pixel pointMiddle = within(draw(texture, 1, 0, 0.3f), 0.45f, 0.45f);
    const Pixel linearMiddle = within(draw(texture, 0, 0, 0.3f), 0.5f, 0.5f);
    EXPECT_TRUE(reddish(pointMiddle));
    EXPECT_FALSE(reddish(linearMiddle) || greenish(linearMiddle) || bluish(linearMiddle));
    gpu::releaseTexture(texture.texture);
}

// A checkerboard of red and green texels seen from far away: without mipmaps a point sample
// picks one of the two; with them the smaller levels hold their mean, red and green alike.
TEST_F(TexturedDraw, MipmapsAverageWhatAPixelCovers) {
    std::vector<uint8_t> board(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* t = &board[size_t(y * 64 + x) * 4];
            const bool red = (x + y) % 2 == 0;
            t[0] = red ? 255 : 0, t[1] = red ? 0 : 255, t[2] = 0, t[3] = 255;
        }
    MeshTexture texture;
    ASSERT_TRUE(succeeded(createMeshTexture(board.data(), 64, 64, true, texture)));
    EXPECT_EQ(texture.levels, 7u);
    const Pixel without = within(draw(texture, 1, 0, 0.004f), 0.5f, 0.5f);
    const Pixel with = within(draw(texture, 1, 1, 0.004f), 0.5f, 0.5f);
    EXPECT_TRUE(reddish(without) || greenish(without)) << without.r << " " << without.g;
    EXPECT_LT(std::abs(with.r - with.g), 40) << with.r << " " << with.g;
    EXPECT_GT(with.r, 40);
    gpu::releaseTexture(texture.texture);
}

}  // namespace
