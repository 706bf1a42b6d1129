// The font factory: FreeType, the fontconfig configuration and the faces that family requests
// resolve to. A family resolves to an installed font only when fontconfig matches the family
// itself, one of the aliases its rules give the family or one of ours; a match that fontconfig
// found only through the fallback it gives every unknown name counts as no font. Its answers are
// kept between starts (font_match_cache.h), and its configuration loads only when one is missing.
#include "graphics/gpu/font/font_internal.h"
#include "graphics/gpu/font/freetype/font_match_cache.h"

#include "platform/platform.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cwctype>

namespace gpu {

namespace {

std::string matchCacheFile;

// Metric-compatible stand-ins for the Windows families, for systems whose fontconfig does not
// alias them: same advances, so layouts keep their widths.
struct FamilyAliases {
    const wchar_t* family;
    const char* aliases[3];
};
constexpr FamilyAliases kAliases[] = {
    {L"Arial", {"Liberation Sans", "Arimo", nullptr}},
    {L"Consolas", {"DejaVu Sans Mono", "Liberation Mono", nullptr}},
};

bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// fontconfig compares family names ignoring case and blanks.
std::string familyKey(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

int fontconfigWidth(uint8_t stretch) {
    constexpr int kWidths[] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                               FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                               FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};
    return stretch >= 1 && stretch <= 9 ? kWidths[stretch - 1] : FC_WIDTH_NORMAL;
}

struct FontFile {
    std::string path;
    int index = 0;
};

// The families fontconfig substitutes for a family it knows nothing of: its generic fallback.
std::vector<std::string> substitutedFamilies(FcConfig* config, FcPattern* pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<std::string> keys;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        keys.push_back(familyKey(reinterpret_cast<const char*>(value)));
    return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The font file for the request, or an empty path when only the generic fallback would answer.
FontFile matchFamily(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch) {
    FcConfig* config = factory.backend.fontconfig;
    std::vector<std::string>& fallbackFamilies = factory.backend.fallbackFamilies;
    if (fallbackFamilies.empty()) {
        FcPattern* unknown = FcPatternCreate();
        FcPatternAddString(unknown, FC_FAMILY, reinterpret_cast<const FcChar8*>("brimvale-unknown-family"));
        fallbackFamilies = substitutedFamilies(config, unknown);
        FcPatternDestroy(unknown);
    }

    // The families that answer for this request: the family itself, our aliases, and whatever
    // fontconfig's rules add for it beyond the generic fallback (its metric aliases, say).
    std::vector<std::string> accepted;
    FcPattern* pattern = FcPatternCreate();
    const std::string name = platform::toUtf8(std::wstring(family));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    accepted.push_back(familyKey(name));
    for (const FamilyAliases& entry : kAliases) {
        if (!equalNoCase(entry.family, family)) continue;
        for (const char* alias : entry.aliases) {
            if (!alias) continue;
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(alias));
            accepted.push_back(familyKey(alias));
        }
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, fontconfigWidth(stretch));
    for (const std::string& key : substitutedFamilies(config, pattern))
        if (!contains(fallbackFamilies, key)) accepted.push_back(key);

    FontFile file;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return file;
    bool answers = false;
    FcChar8* value = nullptr;
    for (int i = 0; !answers && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        answers = contains(accepted, familyKey(reinterpret_cast<const char*>(value)));
    FcChar8* path = nullptr;
    int index = 0;
    if (answers && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file.path = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) file.index = index;
    }
    FcPatternDestroy(match);
    return file;
}

void destroyFace(FaceBackend& face) {
    if (face.hbFont) hb_font_destroy(face.hbFont);
    if (face.hbFace) hb_face_destroy(face.hbFace);
    if (face.ftFace) FT_Done_Face(face.ftFace);
    face.hbFont = nullptr;
    face.hbFace = nullptr;
    face.ftFace = nullptr;
}

// Opens the file for rasterising (FreeType) and shaping (HarfBuzz); null when either fails.
FontFace* openFace(FontFactory& factory, const FontFile& file) {
    for (const std::unique_ptr<FontFace>& face : factory.faces)
        if (face->backend.path == file.path && face->backend.index == file.index) return face.get();

    auto face = std::make_unique<FontFace>();
    FaceBackend& backend = face->backend;
    face->id = static_cast<uint32_t>(factory.faces.size());
    backend.path = file.path;
    backend.index = file.index;
    if (face->id > 0xFF || FT_New_Face(factory.backend.freetype, file.path.c_str(), file.index, &backend.ftFace) != 0) {
        backend.ftFace = nullptr;
        return nullptr;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
    if (!blob) {
        destroyFace(backend);
        return nullptr;
    }
    backend.hbFace = hb_face_create(blob, static_cast<unsigned>(file.index));
    hb_blob_destroy(blob);
    backend.hbFont = hb_font_create(backend.hbFace);
    face->unitsPerEm = static_cast<int>(hb_face_get_upem(backend.hbFace));
    if (face->unitsPerEm <= 0) face->unitsPerEm = 1000;
    hb_font_set_scale(backend.hbFont, face->unitsPerEm, face->unitsPerEm);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(backend.hbFont, &extents);
    face->ascender = std::max(0, static_cast<int>(extents.ascender));
    face->descender = std::max(0, -static_cast<int>(extents.descender));
    face->lineGap = std::max(0, static_cast<int>(extents.line_gap));
    if (backend.ftFace->family_name) face->family = platform::fromUtf8(backend.ftFace->family_name);
    factory.faces.push_back(std::move(face));
    return factory.faces.back().get();
}

bool sameRequest(const FontMatch& match, const std::string& family, uint16_t weight, bool italic, uint8_t stretch) {
    return match.family == family && match.weight == weight && match.italic == italic && match.stretch == stretch;
}

}  // namespace

void setFontCacheFile(const std::wstring& path) { matchCacheFile = path.empty() ? "" : platform::toUtf8(path); }

FontFace* openFamily(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch) {
    FactoryBackend& backend = factory.backend;
    const std::string name = platform::toUtf8(std::wstring(family));
    auto saved = std::find_if(backend.savedMatches.begin(), backend.savedMatches.end(),
                              [&](const FontMatch& m) { return sameRequest(m, name, weight, italic, stretch); });
    if (saved != backend.savedMatches.end()) {
        if (FontFace* face = openFace(factory, {saved->path, saved->index})) return face;
        backend.savedMatches.erase(saved);  // a file that no longer opens: ask fontconfig
    }

    if (!backend.fontconfig) backend.fontconfig = FcInitLoadConfigAndFonts();
    if (!backend.fontconfig) return nullptr;
    const FontFile file = matchFamily(factory, family, weight, italic, stretch);
    if (file.path.empty()) return nullptr;
    FontFace* face = openFace(factory, file);
    if (face) {
        backend.savedMatches.push_back({name, weight, italic, stretch, file.path, file.index});
        writeFontMatches(matchCacheFile, backend.fontconfig, backend.savedMatches);
    }
    return face;
}

Status createFontFactory(uint32_t version, FontFactory*& out) {
    if (version != kFontWrapperVersion) return kStatusInvalidArgument;
    auto factory = std::make_unique<FontFactory>();
    FactoryBackend& backend = factory->backend;
    if (FT_Init_FreeType(&backend.freetype) != 0) return kStatusFail;
    backend.savedMatches = readFontMatches(matchCacheFile);
    backend.shapingBuffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(backend.shapingBuffer)) {
        releaseFontFactory(factory.release());
        return kStatusFail;
    }
    out = factory.release();
    return kStatusOk;
}

void releaseFontFactory(FontFactory* factory) {
    if (!factory) return;
    for (const std::unique_ptr<FontFace>& face : factory->faces) destroyFace(face->backend);
    FactoryBackend& backend = factory->backend;
    if (backend.shapingBuffer) hb_buffer_destroy(backend.shapingBuffer);
    if (backend.fontconfig) FcConfigDestroy(backend.fontconfig);
    if (backend.freetype) FT_Done_FreeType(backend.freetype);
    delete factory;
}

}  // namespace gpu
