// Mesh textures: the white default, the sampler of the game's texture settings, images uploaded
// with their mip chains, and the textured program for a character of one's own.
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"
#include "graphics/graphics_internal.h"

#include <algorithm>

namespace graphics {

// Uploads RGBA images as GPU textures with an optional mip chain, and keeps the white fallback and
// the sampler that mesh drawing shares. loadTexturedShader loads the program first, then remakes
// both defaults and binds them to the diffuse register of the pixel stage. After that
// bindMeshTexture changes only the texture, so the one sampler filters whichever image is bound.
// createMeshTexture fills a record that owns its GPU texture until destroyMeshTexture releases it.
gpu::Texture2D whiteTexture;
gpu::SamplerState meshSampler;
ShaderProgram texturedProgram;

gpu::SamplerDesc meshSamplerDesc(uint8_t texFiltering, uint8_t texMipMap) {
    gpu::SamplerDesc d;
    d.mipmaps = texMipMap != 0;
    // A value of 0 takes neither branch and keeps the filter SamplerDesc starts with. From 2 up
    // the value is the anisotropy itself: 8 gives 8, while 32 is cut to 16, the Direct3D maximum.
    if (texFiltering == 1) d.filter = gpu::Filter::Point;
    else if (texFiltering >= 2) {
        d.filter = gpu::Filter::Anisotropic;
        d.maxAnisotropy = std::min<uint32_t>(texFiltering, 16);
    }
    return d;
}

// Counts halvings of the longer side down to 1, rounding down as halveImage does: 5 x 3 goes 5, 2,
// 1 and gives 3 levels.
uint32_t mipLevelCount(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

// Averages 2 x 2 blocks, each channel on its own. An odd side above 1 loses its last row or
// column: width 5 gives 2 texels, read from columns 0 to 3. The source must not lie in out, which
// is resized before the reading starts.
void halveImage(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
    out.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // A side of 1 stays 1: its texel is taken twice.
            const uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            for (uint32_t c = 0; c < 4; ++c) {
                auto at = [&](uint32_t tx, uint32_t ty) { return uint32_t(rgba[(size_t(ty) * width + tx) * 4 + c]); };
                const uint32_t sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
                // Adding 2 rounds to nearest instead of down; the largest sum, 1020, still gives
                // 255 and fits the byte.
                out[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
}

// Expects tightly packed rows, width * height * 4 bytes in all. out is written only on success and
// its old contents are not released, so pass a record that owns no texture.
Status createMeshTexture(const uint8_t* rgba, uint32_t width, uint32_t height, bool mipmaps, MeshTexture& out) {
    if (!rgba || width == 0 || height == 0) return kStatusInvalidArgument;
    MeshTexture made;
    gpu::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gpu::Format::R8G8B8A8Unorm;
    desc.mipLevels = mipmaps ? mipLevelCount(width, height) : 1;
    if (Status s = gpu::createTexture2D(desc, made.texture); failed(s)) return s;
    // From here the texture exists, so a failure is kept in status and reaches the release below
    // instead of returning at once.
    Status status = gpu::updateTexture(made.texture, 0, 0, width, height, rgba, width * 4, 0);
    // Made once per image at load: the levels' memory is the load's, not a frame's.
    std::vector<uint8_t> above(rgba, rgba + size_t(width) * height * 4), below;
    uint32_t w = width, h = height;
    for (uint32_t level = 1; level < desc.mipLevels && succeeded(status); ++level) {
        halveImage(above.data(), w, h, below);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        status = gpu::updateTexture(made.texture, 0, 0, w, h, below.data(), w * 4, level);
        // The level just uploaded becomes the source of the next one, and the older buffer is
        // reused for its output.
        above.swap(below);
    }
    if (failed(status)) {
        gpu::releaseTexture(made.texture);
        return status;
    }
    made.levels = desc.mipLevels;
    out = made;
    return kStatusOk;
}

// Deletes the record as well, so it must have been allocated with new.
void destroyMeshTexture(MeshTexture* texture) {
    if (!texture) return;
    gpu::releaseTexture(texture->texture);
    delete texture;
}

void bindMeshTexture(const MeshTexture* texture) {
    gpu::setTexture(gpu::ShaderStage::Pixel, kDiffuseTextureRegister, texture ? &texture->texture : &whiteTexture);
}

namespace {

// The white texel and the sampler. Made afresh by each step that needs them (at most two 1 x 1
// textures a start): a record left from an earlier device would name a texture of the old one.
Status makeTextureDefaults() {
    gpu::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.format = gpu::Format::R8G8B8A8Unorm;
    const uint8_t white[4] = {255, 255, 255, 255};
    if (Status s = gpu::createTexture2D(desc, whiteTexture); failed(s)) return s;
    if (Status s = gpu::updateTexture(whiteTexture, 0, 0, 1, 1, white, 4); failed(s)) return s;
    const core::Settings& settings = core::settings;
    // The settings are read only here; a later change of filtering shows once this step runs
    // again.
    if (Status s = gpu::createSamplerState(meshSamplerDesc(settings.texFiltering, settings.texMipMap), meshSampler);
        failed(s))
        return s;
    gpu::setTexture(gpu::ShaderStage::Pixel, kDiffuseTextureRegister, &whiteTexture);
    gpu::setSampler(gpu::ShaderStage::Pixel, kDiffuseTextureRegister, &meshSampler);
    return kStatusOk;
}

}  // namespace

Status loadMeshTextureDefaults() {
    core::lastStatus = makeTextureDefaults();
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create texture.\nError code: %s (0x%X)", core::lastStatus);
    return kStatusOk;
}

Status loadTexturedShader() {
    core::writeLog(core::LogPlain, true, L"Loading the character's textured shader...");
    // The loader's result only tells success from failure, so the code to return is taken from
    // lastStatus.
    if (!loadShaderProgram(texturedProgram, meshVertexElements, 3, sizeof(MeshVertex), 2018, L"textured_3D",
                           kTexturedRegisters))
        return core::lastStatus;
    if (Status s = loadMeshTextureDefaults(); failed(s)) return s;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

}  // namespace graphics
