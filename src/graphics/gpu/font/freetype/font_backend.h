// The fontconfig / FreeType / HarfBuzz back end's members of a face and the factory.
#pragma once

#include "graphics/gpu/font/freetype/font_match_cache.h"

#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct _FcConfig;
struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace gpu {

struct FaceBackend {
    std::string path;
    int index = 0;
    FT_FaceRec_* ftFace = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
};

struct FactoryBackend {
    FT_LibraryRec_* freetype = nullptr;
    _FcConfig* fontconfig = nullptr;  // loaded when a request has no saved match
    std::vector<FontMatch> savedMatches;
    hb_buffer_t* shapingBuffer = nullptr;
    // What fontconfig substitutes for any unknown family (lower case, no blanks).
    std::vector<std::string> fallbackFamilies;
};

}  // namespace gpu
