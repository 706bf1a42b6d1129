// Writes the GLSL of the programs the game makes at start-up, for brimvale-startup-floor: the
// device and the start-up's graphics steps run as the game runs them, then every distinct pair of
// compiled stages goes to DIR/<n>.vert and DIR/<n>.frag. Pairs linked at start-up come first; the
// stages left over (the text pipeline's, linked at their first draw) are paired in the order they
// were made.
//
//   brimvale-floor-programs DIR
#include "graphics/gpu/opengl/opengl_internal.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_device.h"

namespace {

const gpu::ShaderBlocks* made(GLuint shader) {
    for (const gpu::ShaderBlocks& entry : gpu::state.shaderBlocks)
        if (entry.shader == shader && !entry.source.empty()) return &entry;
    return nullptr;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return bool(file << text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale-floor-programs DIR\n");
        return 2;
    }
    if (!bench::startDevice(L"Brimvale floor programs", graphics::initDirect3D, graphics::loadShaders,
                            graphics::loadFonts, graphics::loadStartingGraphics)) {
        std::fprintf(stderr, "floor-programs: the start-up steps failed\n");
        return 1;
    }
    std::vector<std::pair<const gpu::ShaderBlocks*, const gpu::ShaderBlocks*>> pairs;
    std::vector<GLuint> paired;
    for (const gpu::LinkedProgram& program : gpu::state.programs) {
        const gpu::ShaderBlocks* vertex = made(program.vertexShader);
        const gpu::ShaderBlocks* pixel = made(program.pixelShader);
        if (!vertex || !pixel || program.program == 0) continue;
        pairs.emplace_back(vertex, pixel);
        paired.push_back(program.vertexShader);
        paired.push_back(program.pixelShader);
    }
    auto isPaired = [&](GLuint shader) {
        for (GLuint p : paired)
            if (p == shader) return true;
        return false;
    };
    std::vector<const gpu::ShaderBlocks*> vertexLeft, pixelLeft;
    for (const gpu::ShaderBlocks& entry : gpu::state.shaderBlocks) {
        if (entry.source.empty() || isPaired(entry.shader)) continue;
        (entry.type == GL_VERTEX_SHADER ? vertexLeft : pixelLeft).push_back(&entry);
    }
    for (size_t i = 0; i < vertexLeft.size() && i < pixelLeft.size(); ++i)
        pairs.emplace_back(vertexLeft[i], pixelLeft[i]);

    const std::string dir = argv[1];
    for (size_t i = 0; i < pairs.size(); ++i) {
        const std::string stem = std::string(dir).append("/").append(std::to_string(i));
        if (!writeText(stem + ".vert", pairs[i].first->source) || !writeText(stem + ".frag", pairs[i].second->source)) {
            std::fprintf(stderr, "floor-programs: cannot write %s\n", stem.c_str());
            return 1;
        }
    }
    std::printf("%zu programs\n", pairs.size());
    return pairs.empty() ? 1 : 0;
}
