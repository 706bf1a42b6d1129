// The DirectWrite back end's members of a face and the factory. The COM types are only named
// here, so files above the back end see no Windows header.
#pragma once

#include <cstdint>
#include <vector>

struct IDWriteFactory;
struct IDWriteFontCollection;
struct IDWriteFontFace;

namespace gpu {

struct FaceBackend {
    IDWriteFontFace* fontFace = nullptr;
    IDWriteFactory* factory = nullptr;  // the factory's, not owned: glyph run analyses come from it
    // The last rendered glyph: the texture DirectWrite filled, and its coverage one byte a pixel.
    std::vector<uint8_t> texture, coverage;
};

struct FactoryBackend {
    IDWriteFactory* factory = nullptr;
    IDWriteFontCollection* systemFonts = nullptr;
    // Shaping scratch, kept so steady shaping does not allocate.
    std::vector<uint32_t> codepoints;
    std::vector<uint16_t> glyphIndices;
};

}  // namespace gpu
