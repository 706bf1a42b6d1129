// The font factory over DirectWrite: the shared factory, the system font collection and the faces
// that family requests resolve to. A family resolves only when the collection holds it by that
// name; DirectWrite has no fallback of its own for an unknown name, so none is refused here.
#include "graphics/gpu/font/dwrite/dwrite_internal.h"

#include <algorithm>
#include <cwchar>

namespace gpu {

namespace {

// The family's name in English, else its first one.
std::wstring familyName(IDWriteFontFamily* family) {
    IDWriteLocalizedStrings* names = nullptr;
    std::wstring name;
    if (FAILED(family->GetFamilyNames(&names)) || !names) return name;
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (names->GetCount() > index && SUCCEEDED(names->GetStringLength(index, &length))) {
        name.resize(length + 1);
        if (SUCCEEDED(names->GetString(index, name.data(), length + 1))) name.resize(length);
        else name.clear();
    }
    names->Release();
    return name;
}

// The face of the font that matches the style best in the family; null when DirectWrite cannot
// make one.
IDWriteFontFace* matchingFace(IDWriteFontFamily* family, uint16_t weight, bool italic, uint8_t stretch) {
    IDWriteFont* font = nullptr;
    const auto fontStretch = static_cast<DWRITE_FONT_STRETCH>(stretch >= 1 && stretch <= 9 ? stretch : 5);
    if (FAILED(family->GetFirstMatchingFont(static_cast<DWRITE_FONT_WEIGHT>(weight), fontStretch,
                                            italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &font)) ||
        !font)
        return nullptr;
    IDWriteFontFace* face = nullptr;
    if (FAILED(font->CreateFontFace(&face))) face = nullptr;
    font->Release();
    return face;
}

}  // namespace

FontFace* openFamily(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch) {
    IDWriteFontCollection* fonts = factory.backend.systemFonts;
    const std::wstring name(family);
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(fonts->FindFamilyName(name.c_str(), &index, &exists)) || !exists) return nullptr;
    IDWriteFontFamily* found = nullptr;
    if (FAILED(fonts->GetFontFamily(index, &found)) || !found) return nullptr;
    IDWriteFontFace* fontFace = matchingFace(found, weight, italic, stretch);
    std::wstring resolved = fontFace ? familyName(found) : std::wstring();
    found->Release();
    if (!fontFace) return nullptr;

    // DirectWrite hands out one face object per font file and index.
    for (const std::unique_ptr<FontFace>& face : factory.faces)
        if (face->backend.fontFace == fontFace) {
            fontFace->Release();
            return face.get();
        }
    DWRITE_FONT_METRICS metrics{};
    fontFace->GetMetrics(&metrics);
    if (factory.faces.size() > 0xFF || metrics.designUnitsPerEm == 0) {
        fontFace->Release();
        return nullptr;
    }
    auto face = std::make_unique<FontFace>();
    face->id = static_cast<uint32_t>(factory.faces.size());
    face->family = std::move(resolved);
    face->unitsPerEm = metrics.designUnitsPerEm;
    face->ascender = metrics.ascent;
    face->descender = metrics.descent;
    face->lineGap = std::max(0, int(metrics.lineGap));
    face->backend.fontFace = fontFace;
    face->backend.factory = factory.backend.factory;
    factory.faces.push_back(std::move(face));
    return factory.faces.back().get();
}

void setFontCacheFile(const std::wstring&) {}

Status createFontFactory(uint32_t version, FontFactory*& out) {
    if (version != kFontWrapperVersion) return kStatusInvalidArgument;
    auto factory = std::make_unique<FontFactory>();
    FactoryBackend& backend = factory->backend;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(&backend.factory))) ||
        !backend.factory)
        return kStatusFail;
    if (FAILED(backend.factory->GetSystemFontCollection(&backend.systemFonts, FALSE)) || !backend.systemFonts) {
        releaseFontFactory(factory.release());
        return kStatusFail;
    }
    out = factory.release();
    return kStatusOk;
}

void releaseFontFactory(FontFactory* factory) {
    if (!factory) return;
    for (const std::unique_ptr<FontFace>& face : factory->faces) releaseDWrite(face->backend.fontFace);
    releaseDWrite(factory->backend.systemFonts);
    releaseDWrite(factory->backend.factory);
    delete factory;
}

}  // namespace gpu
